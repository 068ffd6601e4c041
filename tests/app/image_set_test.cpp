// Sets of images in scene files: files and folders relative to the scene file, one bitmap
// texture per file in the map's table, the set kept when the scene is written back, and the
// mistakes a scene can make with them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/scene/image_set.h"
#include "app/scene/scene.h"
#include "host/bitmap_texture.h"
#include "tests/app/scene_test_map.h"

namespace varnex {
namespace {

namespace fs = std::filesystem;

class ImageSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        scenetest::registerSceneTestMap();
        dir = fs::path(::testing::TempDir()) / "image_set_test" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir / "set");
        for (const char* n : {"c.png", "a.jpg", "b.exr", "notes.txt"}) std::ofstream(dir / "set" / n) << "x";
        fs::create_directories(dir / "set" / "inner.png");  // a folder, whatever its name
        fs::create_directories(dir / "empty");
    }
    std::unique_ptr<Scene> read(const std::string& images) {
        const std::string text = R"({"maps": {"m": {"class": "SceneTestMap", "images": )" + images + "}}}";
        std::ofstream(dir / "scene.json") << text;
        return readScene((dir / "scene.json").string());
    }
    std::string error(const std::string& images) {
        try {
            read(images);
        } catch (const SceneError& e) {
            return e.what();
        }
        return "";
    }
    fs::path dir;
};

TEST_F(ImageSetTest, FilesAndFoldersBecomeBitmapsInOrder) {
    const auto scene = read(R"(["set/", "set/a.jpg", ")" + (dir / "elsewhere.png").string() + R"("])");
    Texmap* m = scene->find("m");
    ASSERT_NE(m, nullptr);
    IParamBlock2* pb = m->GetParamBlockByID(1);
    ASSERT_NE(pb, nullptr);
    const ParamID table = scenetest::p_maps;
    ASSERT_EQ(pb->Count(table), 5);
    const char* expected[] = {"set/a.jpg", "set/b.exr", "set/c.png", "set/a.jpg", "elsewhere.png"};
    for (int i = 0; i < 5; ++i) {
        BitmapTex* b = asBitmapTex(pb->GetTexmap(table, 0, i));
        ASSERT_NE(b, nullptr) << i;
        EXPECT_EQ(std::string(b->GetMapName()), (dir / expected[i]).string()) << i;
        EXPECT_EQ(b->GetName(), fs::path(expected[i]).filename().string()) << i;
    }
}

// A scene written back keeps a set as its "images": relative to the written file's folder where
// they lie under it, else absolute (and a name given absolute stays so), after the maps given
// by name. Read again, it gives the
// same bitmaps. A set whose bitmaps have changed is written as maps of their own.
TEST_F(ImageSetTest, WritingTheSceneBackKeepsTheSet) {
    using ojson = nlohmann::ordered_json;
    std::ofstream(dir / "scene.json") << R"({"maps": {
        "m": {"class": "SceneTestMap", "maps": {"maps": ["given"]},
              "images": ["set/", "set/a.jpg", ")" << (dir / "elsewhere.png").string() << R"("]},
        "given": {"class": "Bitmap", "params": {"fileName": "given.png"}}}})";
    const auto scene = readScene((dir / "scene.json").string());
    const auto files = [](const Scene& s) {
        std::vector<std::string> out;
        IParamBlock2* pb = s.find("m")->GetParamBlockByID(1);
        for (int i = 0; i < pb->Count(scenetest::p_maps); ++i)
            out.push_back(asBitmapTex(pb->GetTexmap(scenetest::p_maps, 0, i))->GetMapName());
        return out;
    };
    const std::vector<std::string> read = files(*scene);
    ASSERT_EQ(read.size(), 6u);
    const auto written = [&](const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::string error;
        EXPECT_TRUE(writeScene(*scene, file.string(), error)) << error;
        std::ifstream in(file);
        return ojson::parse(in);
    };
    struct Case {
        fs::path file;
        std::vector<std::string> images;
    };
    const Case cases[] = {
        {dir / "copy.json", {"set/", "set/a.jpg", (dir / "elsewhere.png").string()}},
        {dir / "sub" / "copy.json",
         {(dir / "set").string() + "/", (dir / "set" / "a.jpg").string(), (dir / "elsewhere.png").string()}},
    };
    for (const Case& c : cases) {
        const ojson j = written(c.file);
        EXPECT_EQ(j["maps"]["m"]["images"], ojson(c.images)) << j.dump(1);
        EXPECT_EQ(j["maps"]["m"]["maps"]["maps"], ojson::array({"given"})) << j.dump(1);
        EXPECT_EQ(j["maps"].size(), 2u) << j.dump(1);  // m and given, no map per file of the set
        EXPECT_EQ(files(*readScene(c.file.string())), read) << c.file;
    }

    // The filtering and blur a map hands to every bitmap of its set (as a Quiltex does) are its
    // own to give again: the set still stands.
    IParamBlock2* pb = scene->find("m")->GetParamBlockByID(1);
    for (int i = 1; i < 6; ++i) {
        BitmapTex* b = asBitmapTex(pb->GetTexmap(scenetest::p_maps, 0, i));
        b->SetFilterType(FILTER_SAT);
        static_cast<StdUVGen*>(b->GetTheUVGen())->SetBlur(0.25f, 0);
    }
    EXPECT_EQ(written(dir / "handed.json")["maps"].size(), 2u);
    // A bitmap whose file has changed: the set is written as maps.
    BitmapTex* other = asBitmapTex(pb->GetTexmap(scenetest::p_maps, 0, 2));
    other->GetParamBlock(0)->SetValue(bmtex_filename, 0, (dir / "other.png").c_str());
    const ojson changed = written(dir / "changed.json");
    EXPECT_FALSE(changed["maps"]["m"].contains("images")) << changed.dump(1);
    EXPECT_EQ(changed["maps"].size(), 7u) << changed.dump(1);
    EXPECT_EQ(files(*readScene((dir / "changed.json").string())), files(*scene));
}

TEST_F(ImageSetTest, MistakesAreNamedWithTheLine) {
    EXPECT_NE(error(R"("set/")").find(":1: map \"m\": \"images\" is a list of image files and folders"), std::string::npos)
        << error(R"("set/")");
    EXPECT_NE(error(R"(["empty"])").find("holds no image files"), std::string::npos);
    EXPECT_NE(error(R"([3])").find("lists file and folder names, not 3"), std::string::npos);
    EXPECT_NE(error(R"([""])").find("lists file and folder names"), std::string::npos);
}

// A set holds at most MAX_SET_IMAGES images, its folders' files counted one by one: at the
// bound it reads; one more, as a file of its own or in a folder, is refused at its line.
TEST_F(ImageSetTest, ASetHoldsAtMostTheBoundOfImages) {
    fs::create_directories(dir / "many");
    for (size_t i = 0; i < MAX_SET_IMAGES; ++i) std::ofstream(dir / "many" / ("i" + std::to_string(i) + ".png"));
    const auto scene = read(R"(["many/"])");
    EXPECT_EQ(scene->find("m")->GetParamBlockByID(1)->Count(scenetest::p_maps), static_cast<int>(MAX_SET_IMAGES));

    const std::string bound = std::to_string(MAX_SET_IMAGES);
    EXPECT_NE(error("[\"many/\",\n\"set/a.jpg\"]").find(":2: map \"m\": \"images\" has more than " + bound + " images"),
              std::string::npos)
        << error("[\"many/\",\n\"set/a.jpg\"]");
    const std::string afterFile = error("[\"set/a.jpg\",\n\"many/\"]");
    EXPECT_NE(afterFile.find(":2: map \"m\": \"images\" has more than " + bound + " images with those of the folder " +
                             (dir / "many").string()),
              std::string::npos)
        << afterFile;
    std::ofstream(dir / "many" / "one more.png");
    EXPECT_NE(error(R"(["many/"])").find(":1: map \"m\": \"images\" has more than " + bound), std::string::npos)
        << error(R"(["many/"])");
}

}  // namespace
}  // namespace varnex
