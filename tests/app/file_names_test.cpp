// File names of a scene written back: a scene read from a path relative to the working folder,
// written beside itself, elsewhere and to standard output, names the same image and mesh
// files when it is read again, from any working folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <OpenImageIO/imageio.h>

#include "app/scene/image_set.h"
#include "app/scene/scene.h"
#include "host/bitmap_texture.h"
#include "tests/app/scene_test_map.h"

namespace varnex {
namespace {

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

void writePng(const fs::path& file) {
    fs::create_directories(file.parent_path());
    auto out = OIIO::ImageOutput::create(file.string());
    ASSERT_TRUE(out);
    const std::vector<unsigned char> px(4 * 4 * 3, 200);
    ASSERT_TRUE(out->open(file.string(), OIIO::ImageSpec(4, 4, 3, OIIO::TypeDesc::UINT8)) &&
                out->write_image(OIIO::TypeDesc::UINT8, px.data()) && out->close());
}

class FileNamesTest : public ::testing::Test {
protected:
    // root/proj/scene.json names images/a.png, ../shared/b.png, an absolute name of a file
    // under its folder, a set of a folder and a file, and the mesh meshes/t.obj. The working
    // folder is root; the scene is read as proj/scene.json.
    void SetUp() override {
        scenetest::registerSceneTestMap();
        root = fs::path(::testing::TempDir()) / "file_names_test" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(root);
        for (const char* f : {"proj/images/a.png", "proj/images/c.png", "proj/images/set/s1.png",
                              "proj/images/set/s2.png", "shared/b.png"})
            writePng(root / f);
        fs::create_directories(root / "proj/meshes");
        std::ofstream(root / "proj/meshes/t.obj") << "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3\n";
        std::ofstream(root / "proj/scene.json") << R"({"maps": {
            "a": {"class": "Bitmap", "params": {"fileName": "images/a.png"}},
            "up": {"class": "Bitmap", "params": {"fileName": "../shared/b.png"}},
            "whole": {"class": "Bitmap", "params": {"fileName": ")" << (root / "proj/images/c.png").string() << R"("}},
            "set": {"class": "SceneTestMap", "images": ["images/set/", "./images/a.png"]}},
          "scene": {"objects": [{"type": "mesh", "name": "m", "file": "meshes/t.obj"}]}})";
        home = fs::current_path();
        fs::current_path(root);
    }
    void TearDown() override { fs::current_path(home); }

    // The whole paths of every bitmap's file and of the mesh, each bitmap's file shown.
    static std::vector<std::string> found(Scene& scene) {
        std::vector<std::string> out;
        std::vector<Texmap*> bitmaps;
        for (const auto& [name, map] : scene.maps()) {
            if (name == "a" || name == "up" || name == "whole") bitmaps.push_back(map);
            IParamBlock2* pb = name == "set" ? map->GetParamBlockByID(1) : nullptr;
            for (int i = 0; pb && i < pb->Count(scenetest::p_maps); ++i) bitmaps.push_back(pb->GetTexmap(scenetest::p_maps, 0, i));
        }
        for (Texmap* t : bitmaps) {
            BitmapTex* b = asBitmapTex(t);
            Interval valid = FOREVER;
            b->Update(0, valid);
            EXPECT_EQ(b->GetLoadError(), "") << b->GetMapName();
            out.push_back(fs::absolute(b->GetMapName()).lexically_normal().string());
        }
        const ViewDesc& v = *scene.customView;
        EXPECT_TRUE(v.objects.at(0).mesh);
        out.push_back(fs::absolute(v.objects.at(0).meshPath).lexically_normal().string());
        return out;
    }
    static ojson json(const std::string& text) { return ojson::parse(text); }
    static ojson fileJson(const fs::path& file) {
        std::ifstream in(file);
        return ojson::parse(in);
    }

    fs::path root, home;
};

// Each scene written names every file as the table gives, and read again (from the working
// folder it was written in and from another) finds the same files. Relative where the file
// lies under the written file's folder; through ../ only for the name given with ../ and while
// the two share a folder; a name given absolute stays so.
TEST_F(FileNamesTest, ScenesWrittenAnywhereFindTheSameFiles) {
    const auto scene = readScene("proj/scene.json");
    const std::vector<std::string> files = found(*scene);
    ASSERT_EQ(files.size(), 7u);
    EXPECT_EQ(files[0], (root / "proj/images/a.png").string());
    EXPECT_EQ(files[1], (root / "shared/b.png").string());
    EXPECT_EQ(files[6], (root / "proj/meshes/t.obj").string());

    const std::string r = root.string(), c = (root / "proj/images/c.png").string();
    struct Case {
        std::string file;  // relative to root; "-": standard output
        std::string a, up, set, mesh;
    };
    const Case cases[] = {
        {"proj/copy.json", "images/a.png", "../shared/b.png", "images/set/", "meshes/t.obj"},
        {"proj/sub/copy.json", r + "/proj/images/a.png", "../../shared/b.png", r + "/proj/images/set/", r + "/proj/meshes/t.obj"},
        {"copy.json", "proj/images/a.png", "shared/b.png", "proj/images/set/", "proj/meshes/t.obj"},
        {"-", "images/a.png", "../shared/b.png", "images/set/", "meshes/t.obj"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        std::string error;
        fs::path written = k.file;
        if (k.file == "-") {
            // Standard output shows the scene for the folder of the one read.
            written = "proj/shown.json";
            std::ofstream(written) << sceneText(*scene);
        } else {
            fs::create_directories(root / written.parent_path());
            ASSERT_TRUE(writeScene(*scene, k.file, error)) << error;
        }
        const ojson j = fileJson(written);
        EXPECT_EQ(j["maps"]["a"]["bitmap"]["fileName"], k.a);
        EXPECT_EQ(j["maps"]["up"]["bitmap"]["fileName"], k.up);
        EXPECT_EQ(j["maps"]["whole"]["bitmap"]["fileName"], c);
        EXPECT_EQ(j["maps"]["set"]["images"], ojson::array({k.set, k.a})) << j.dump(1);
        EXPECT_EQ(j["scene"]["objects"][0]["file"], k.mesh);
        EXPECT_EQ(found(*readScene(written.string())), files);
        // From another working folder, by its whole path.
        fs::current_path(root / "shared");
        EXPECT_EQ(found(*readScene((root / written).string())), files);
        fs::current_path(root);
    }
}

// The name written for each way a name was given and each folder written into.
TEST(GivenFileNames, NameForTheWrittenFolder) {
    GivenFileNames names;
    names.note("/w/p/images/a.png", "images/a.png");
    names.note("/w/p/images/", "images/");
    names.note("/w/p/c.png", "/w/p/c.png");
    names.note("/w/shared/b.png", "../shared/b.png");
    names.note("/w/p/d.png", "x/../d.png");
    struct Case {
        const char* seen;
        const char* folder;
        std::string written;
    };
    const std::string cwd = fs::current_path().string();
    const Case cases[] = {
        {"/w/p/images/a.png", "/w/p", "images/a.png"},
        {"/w/p/images/a.png", "/w/p/images/", "a.png"},
        {"/w/p/images/a.png", "/w", "p/images/a.png"},
        {"/w/p/images/a.png", "/w/q", "/w/p/images/a.png"},  // out of the folder, given under it
        {"/w/p/images/", "/w/p", "images/"},
        {"/w/p/images/", "/v", "/w/p/images/"},
        {"/w/p/c.png", "/w/p", "/w/p/c.png"},                // given absolute
        {"/w/shared/b.png", "/w/p", "../shared/b.png"},
        {"/w/shared/b.png", "/w/p/q", "../../shared/b.png"},
        {"/w/shared/b.png", "/v/p", "/w/shared/b.png"},      // only the root in common
        {"/w/p/d.png", "/w/q", "/w/p/d.png"},                // its ../ stays in its folder
        {"", "/w/p", ""},
        {"later.png", "", "later.png"},                      // never given: as set, from the working folder
        {"later.png", "/", (fs::path(cwd) / "later.png").string().substr(1)},
    };
    for (const Case& c : cases) EXPECT_EQ(names.written(c.seen, c.folder), c.written) << c.seen << " in " << c.folder;
}

// A set whose bitmaps changed is written as maps of their own, each named as its entry was
// given; a file name set after reading is taken as given relative to the working folder.
TEST_F(FileNamesTest, NamesOfChangedSetsAndLaterValues) {
    const auto scene = readScene("proj/scene.json");
    IParamBlock2* pb = scene->find("set")->GetParamBlockByID(1);
    asBitmapTex(pb->GetTexmap(scenetest::p_maps, 0, 2))->SetMapName("proj/images/c.png");
    writePng(root / "shared/e.png");
    setMapParam(*scene, "a", "fileName", "\"shared/e.png\"", "--set a.fileName=shared/e.png");
    const std::vector<std::string> files = found(*scene);
    std::string error;
    ASSERT_TRUE(writeScene(*scene, "proj/copy.json", error)) << error;
    const ojson j = fileJson("proj/copy.json");
    EXPECT_FALSE(j["maps"]["set"].contains("images")) << j.dump(1);
    const ojson& maps = j["maps"]["set"]["maps"]["maps"];
    ASSERT_EQ(maps.size(), 3u) << j.dump(1);
    const char* const expected[] = {"images/set/s1.png", "images/set/s2.png", "images/c.png"};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(j["maps"][maps[i].get<std::string>()]["bitmap"]["fileName"], expected[i]) << j.dump(1);
    EXPECT_EQ(j["maps"]["a"]["bitmap"]["fileName"], (root / "shared/e.png").string());
    EXPECT_EQ(found(*readScene("proj/copy.json")), files);
}

}  // namespace
}  // namespace varnex
