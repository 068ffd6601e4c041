// Sets of images in scene files: files and folders relative to the scene file, one bitmap
// texture per file in the map's table, and the mistakes a scene can make with them.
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

TEST_F(ImageSetTest, MistakesAreNamedWithTheLine) {
    EXPECT_NE(error(R"("set/")").find(":1: map \"m\": \"images\" is a list of image files and folders"), std::string::npos)
        << error(R"("set/")");
    EXPECT_NE(error(R"(["empty"])").find("holds no image files"), std::string::npos);
    EXPECT_NE(error(R"([3])").find("lists file and folder names, not 3"), std::string::npos);
    EXPECT_NE(error(R"([""])").find("lists file and folder names"), std::string::npos);
}

}  // namespace
}  // namespace varnex
