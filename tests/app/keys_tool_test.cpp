// `varnex keys` as a user runs it: the key editor's picture of a gradient written to a PNG
// with the rollout's size, its grey border, the ramp's end colours and the markers; and the
// errors for a map without a key editor, a missing map and an unwritable image.
#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include "host/window.h"
#include "tests/app/tool_run.h"

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> px;
    std::array<int, 3> at(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * width + x) * 3;
        return {px[i], px[i + 1], px[i + 2]};
    }
};

Picture read(const std::string& file) {
    Picture p;
    auto in = OIIO::ImageInput::open(file);
    if (!in) return p;
    p.width = in->spec().width;
    p.height = in->spec().height;
    p.px.resize(static_cast<size_t>(p.width) * p.height * 3);
    in->read_image(0, 0, 0, 3, OIIO::TypeDesc::UINT8, p.px.data());
    return p;
}

const char* const kScene =
    "{\"maps\": {\"ramp\": {\"class\": \"VarnexGradient\", \"keys\": [[0, [1, 0, 0]], [1, [0, 0, 1]], [0.5, [0, 1, 0]]]},\n"
    "\"noise\": {\"class\": \"VarnexNoise\"}}}";

TEST_F(ToolTest, KeysWritesTheKeyEditorsPicture) {
    write("ramp.json", kScene);
    const ToolRun r = run("keys '" + path("ramp.json") + "' --map ramp -o '" + path("ramp.png") + "'");
    ASSERT_EQ(r.code, 0) << r.output;
    const Picture p = read(path("ramp.png"));
    ASSERT_EQ(p.width, DialogUnitsToPixelsX(213));
    ASSERT_EQ(p.height, DialogUnitsToPixelsY(40));
    EXPECT_EQ(p.at(0, 0), (std::array<int, 3>{175, 175, 175}));
    EXPECT_EQ(p.at(7, p.height / 2), (std::array<int, 3>{253, 1, 0}));   // trunc(255 (1 - t)) and trunc(255 t), t = (1 / 306) / 0.5
    EXPECT_EQ(p.at(p.width - 7, p.height / 2), (std::array<int, 3>{0, 0, 255}));
    // Key 0 is selected in a new map: its markers are white; the others' black.
    EXPECT_EQ(p.at(6, 5), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(p.at(p.width - 6, 5), (std::array<int, 3>{0, 0, 0}));
}

TEST_F(ToolTest, KeysErrors) {
    write("ramp.json", kScene);
    const ToolRun noEditor = run("keys '" + path("ramp.json") + "' --map noise -o '" + path("n.png") + "'");
    EXPECT_EQ(noEditor.code, 1);
    EXPECT_NE(noEditor.output.find("map \"noise\": its rollout has no key editor"), std::string::npos) << noEditor.output;
    const ToolRun missing = run("keys '" + path("ramp.json") + "' --map nope -o '" + path("n.png") + "'");
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.output.find("no map named \"nope\""), std::string::npos) << missing.output;
    const ToolRun folder = run("keys '" + path("ramp.json") + "' --map ramp -o '" + path("no/such/folder/r.png") + "'");
    EXPECT_EQ(folder.code, 1) << folder.output;
}

}  // namespace
