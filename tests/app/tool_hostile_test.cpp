// The varnex tool against hostile scenes and conditions: sub-map chains as deep as a render
// evaluates, with the plug-ins' own maps, values at the very ends of their ranges, images
// too large for the memory, a full disk (a file-size limit stands in for it), write-protected
// targets, names near the file-name limit, and Ctrl-C.
#include <sys/stat.h>

#include <string>

#include "app/render/renderer.h"
#include "tests/app/tool_run.h"
#include "tests/common/fifo_guard.h"

namespace {

class ToolHostileTest : public ToolTest {
protected:
    // What the folder holds besides the named files: a temporary file left behind shows here.
    std::vector<std::string> others(std::initializer_list<std::string> named) const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_)) {
            const std::string n = e.path().filename().string();
            if (std::find(named.begin(), named.end(), n) == named.end()) out.push_back(n);
        }
        return out;
    }
    std::string q(const std::string& name) const { return "'" + path(name) + "'"; }
};

// A chain of n maps cycling through the classes of the plug-ins, each evaluating the next
// through its first sub-map slot.
std::string mixedChain(int n) {
    const char* const classes[] = {"VarnexNoise", "VarnexWood", "VarnexTile", "VarnexMapping"};
    std::string s = "{\"maps\": {";
    for (int i = 0; i < n; ++i) {
        s += std::string(i ? ",\n" : "\n") + "\"m" + std::to_string(i) + "\": {\"class\": \"" + classes[i % 4] + "\"";
        if (i + 1 < n) s += ", \"maps\": {\"map1\": \"m" + std::to_string(i + 1) + "\"}";
        s += "}";
    }
    return s + "},\n\"render\": {\"map\": \"m0\", \"view\": \"plane\", \"width\": 16, \"height\": 16}}";
}

TEST_F(ToolHostileTest, TheDeepestChainAReaderAcceptsRenders) {
    write("deep.json", mixedChain(varnex::MAX_MAP_DEPTH));
    const ToolRun r = run("render '" + path("deep.json") + "' -o '" + path("deep.png") + "'");
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_TRUE(fs::exists(path("deep.png")));

    write("deeper.json", mixedChain(varnex::MAX_MAP_DEPTH + 1));
    const ToolRun past = run("render '" + path("deeper.json") + "' -o '" + path("deeper.png") + "'");
    EXPECT_EQ(past.code, 1) << past.output;
    EXPECT_NE(past.output.find("is deeper than the " + std::to_string(varnex::MAX_MAP_DEPTH) + " a render evaluates"),
              std::string::npos)
        << past.output;
    EXPECT_FALSE(fs::exists(path("deeper.png")));
}

// The canonical text writes the shortest decimal of each float; a value at a bound that a
// double cannot hold exactly (the wood's least size, 0.001f) reads back.
TEST_F(ToolHostileTest, ValuesAtAFloatBoundReadBack) {
    write("w.json", "{\"maps\": {\"w\": {\"class\": \"VarnexWood\", \"params\": {\"size\": 0.001}}}}");
    const ToolRun once = run("scene '" + path("w.json") + "' -o '" + path("w1.json") + "'");
    ASSERT_EQ(once.code, 0) << once.output;
    const ToolRun twice = run("scene '" + path("w1.json") + "' -o -");
    EXPECT_EQ(twice.code, 0) << twice.output;
    EXPECT_EQ(twice.output, bytes(path("w1.json")));
    EXPECT_NE(twice.output.find("\"size\": 0.001"), std::string::npos) << twice.output;
}

TEST_F(ToolHostileTest, RendersTooLargeForTheMemoryAreRefusedBeforeTheRender) {
    // The render holds bands of rows, not the image: below one band of 32 rows and the PNG
    // writer's two stagings of eight deflate blocks (32 + 6 MiB at 65536 across) it is
    // refused, naming the smallest limit that works.
    const ToolRun huge = run("render --width 65536 --height 65536 --max-memory 16 -o " + q("huge.png"));
    EXPECT_EQ(huge.code, 1) << huge.output;
    EXPECT_NE(huge.output.find("an image of 65536 x 65536 pixels for color needs at least 38.0 MiB (one band of 32 "
                               "rows and what the file writers hold), more than the limit of 16.0 MiB; --max-memory 39 "
                               "or more works"),
              std::string::npos)
        << huge.output;

    // Four outputs of 1024 x 1024 take 4 + 1 + 4 + 4 channels of 4 bytes: 32 rows of them are
    // 1.6 MiB, and the four PNG writers (the normal map without alpha) hold 21 MiB more.
    const std::string outputs = " --width 1024 --height 1024 --output color,mono,bump,normal -o " + q("o_{output}.png");
    const ToolRun over = run("render" + outputs + " --max-memory 1");
    EXPECT_EQ(over.code, 1) << over.output;
    EXPECT_NE(over.output.find("needs at least 22.6 MiB (one band of 32 rows and what the file writers hold), more "
                               "than the limit of 1.0 MiB; --max-memory 23 or more works"),
              std::string::npos)
        << over.output;
    EXPECT_TRUE(fs::is_empty(dir_));
    ASSERT_EQ(run("render" + outputs + " --max-memory 23").code, 0);
    for (const char* name : {"o_color.png", "o_mono.png", "o_bump.png", "o_normal.png"}) fs::remove(path(name));
    EXPECT_EQ(run("render --width 64 --height 64 --max-memory 1 -o " + q("small.png")).code, 0);

    EXPECT_EQ(others({"small.png"}), std::vector<std::string>{});
#ifndef __SANITIZE_ADDRESS__  // the address sanitizer reserves more address space than the limit
    // Past the check, a failed allocation is reported, not an abort: a texture holds its whole
    // image for its levels.
    const ToolRun oom = run("render --width 16000 --height 16000 --max-memory 100000 -o " + q("oom.tx"), "-v 2000000");
    EXPECT_EQ(oom.code, 1) << oom.output;
    EXPECT_NE(oom.output.find("varnex: out of memory"), std::string::npos) << oom.output;
    EXPECT_EQ(others({"small.png"}), std::vector<std::string>{});
#endif
}

// A write that the disk cannot hold fails with the system's reason, keeps the image that was
// there and leaves no temporary file, whatever the format's library makes of the failure.
TEST_F(ToolHostileTest, AFailedWriteKeepsTheGoodImage) {
    for (const char* name : {"good.png", "good.jpg", "good.exr", "good.tif", "good.tx"}) {
        ASSERT_EQ(run("render --width 16 --height 16 -o " + q(name)).code, 0) << name;
        const std::string good = bytes(path(name));
        const ToolRun full = run("render --width 512 --height 512 -o " + q(name), "-f 8");
        EXPECT_EQ(full.code, 1) << name << ": " << full.output;
        // The texture maker writes its file by name: the failure is still named as the system names it.
        EXPECT_NE(full.output.find(path(name) + ": cannot write the image: File too large"), std::string::npos)
            << name << ": " << full.output;
        EXPECT_EQ(full.output.find("wrote"), std::string::npos) << name << ": " << full.output;
        EXPECT_EQ(bytes(path(name)), good) << name;
        EXPECT_EQ(others({name}), std::vector<std::string>{}) << name;
        fs::remove(path(name));
    }
    write("s.json", "{\"maps\": {\"m\": {\"class\": \"VarnexNoise\", \"params\": {\"size\": 3}}}}");
    const ToolRun scene = run("scene -o " + q("s.json"), "-f 0");
    EXPECT_EQ(scene.code, 1) << scene.output;
    EXPECT_NE(scene.output.find("cannot write the scene: File too large"), std::string::npos) << scene.output;
    EXPECT_NE(bytes(path("s.json")).find("\"size\": 3"), std::string::npos);
}

// A write-protected image or scene in a writable folder is refused as cp refuses it;
// --force replaces it and keeps its mode.
TEST_F(ToolHostileTest, WriteProtectedTargetsNeedForce) {
    ASSERT_EQ(run("render --width 16 --height 16 -o " + q("ro.png")).code, 0);
    ASSERT_EQ(run("scene -o " + q("ro.json")).code, 0);
    for (const char* name : {"ro.png", "ro.json"}) fs::permissions(path(name), fs::perms(0444));
    const std::string image = bytes(path("ro.png")), scene = bytes(path("ro.json"));
    const ToolRun refused = run("render --width 32 --height 32 -o " + q("ro.png"));
    EXPECT_EQ(refused.code, 1) << refused.output;
    EXPECT_NE(refused.output.find("ro.png: cannot write the image: the file is write-protected (--force replaces it)"),
              std::string::npos)
        << refused.output;
    EXPECT_EQ(bytes(path("ro.png")), image);
    const ToolRun sceneRefused = run("scene '" + path("ro.json") + "' -o " + q("ro.json"));
    EXPECT_EQ(sceneRefused.code, 1) << sceneRefused.output;
    EXPECT_NE(sceneRefused.output.find("write-protected"), std::string::npos) << sceneRefused.output;

    EXPECT_EQ(run("render --width 32 --height 32 --force -o " + q("ro.png")).code, 0);
    EXPECT_NE(bytes(path("ro.png")), image);
    EXPECT_EQ(run("scene --force -o " + q("ro.json")).code, 0);
    for (const char* name : {"ro.png", "ro.json"})
        EXPECT_EQ(fs::status(path(name)).permissions() & fs::perms::all, fs::perms(0444)) << name;
    EXPECT_EQ(others({"ro.png", "ro.json"}), std::vector<std::string>{});
}

// The temporary file's name is short whatever the target's: a name at the file-name limit
// of 255 bytes is written.
TEST_F(ToolHostileTest, NamesAtTheFileNameLimitAreWritten) {
    const std::string image = std::string(251, 'i') + ".png", scene = std::string(250, 's') + ".json";
    const ToolRun r = run("render --width 16 --height 16 -o " + q(image));
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_TRUE(fs::exists(path(image)));
    const ToolRun s = run("scene -o " + q(scene));
    EXPECT_EQ(s.code, 0) << s.output;
    EXPECT_TRUE(fs::exists(path(scene)));
}

// A scene argument that is not a regular file is refused before it is read (a FIFO blocked
// the open for ever, /dev/zero was read until the memory ran out), a symbolic link loop is
// told as one, and a scene larger than the bound is refused unless the bound is raised;
// the standard input is bounded alike.
TEST_F(ToolHostileTest, ScenesThatAreNotFilesOrTooLargeAreRefused) {
    const varnex::testing_fifo::FifoGuard fifo(path("fifo.json"));
    ASSERT_TRUE(fifo.made());
    fs::create_symlink(path("loop_b.json"), path("loop_a.json"));
    fs::create_symlink(path("loop_a.json"), path("loop_b.json"));
    write("large.json", "{\"maps\": {\"n\": {\"class\": \"VarnexNoise\"}}, \"render\": {\"width\": 8, \"height\": 8}}" + std::string(size_t{3} << 19, ' '));
    struct Case {
        std::string args;
        int code;
        std::string says;
    };
    const Case cases[] = {
        {"render /dev/zero", 1, "/dev/zero: cannot read the scene file: a device, not a file"},
        {"render " + q("fifo.json"), 1, "fifo.json: cannot read the scene file: a FIFO (named pipe), not a file"},
        {"bake " + q("fifo.json"), 1, "a FIFO (named pipe), not a file"},
        {"render " + q("loop_a.json"), 2, "loop_a.json: a loop of symbolic links"},
        {"render " + q("large.json") + " --max-scene-size 1", 1, "1.5 MB, more than the limit of 1.0 MB"},
        {"render " + q("large.json") + " --max-scene-size 2", 0, "wrote"},
        {"render - --max-scene-size 1 < /dev/zero", 1, "<stdin>: cannot read the scene: more than the limit of 1.0 MB"},
    };
    for (const Case& c : cases) {
        const ToolRun r = run(c.args + " -o " + q("out.png"));
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
    }
}

// A number on the command line that its option's type cannot hold is refused with the
// option's name before anything runs, on every command.
TEST_F(ToolHostileTest, NumbersTheirOptionCannotHoldAreRefusedByName) {
    write("s.json", "{\"maps\": {\"n\": {\"class\": \"VarnexNoise\"}}}");
    const std::string scene = q("s.json"), image = " -o " + q("x.png");
    const struct { std::string args, message; } cases[] = {
        {"render --max-memory 1e300" + image, "--max-memory: \"1e300\" MiB is more than"},
        {"render --max-memory nan" + image, "--max-memory: \"nan\" is not a number"},
        {"render --max-memory -inf" + image, "--max-memory: \"-inf\" is not a finite number"},
        {"render --max-memory 1e999" + image, "--max-memory: \"1e999\" is too large for a number"},
        {"render --max-image-pixels 18446744073709551616" + image, "--max-image-pixels: \"18446744073709551616\" is more than"},
        {"render --max-image-pixels -1" + image, "--max-image-pixels: \"-1\" is not a whole number of at least 0"},
        {"render --time 1e3" + image, "--time: \"1e3\" is not a whole number"},
        {"render --time 99999999999999999999" + image, "--time: \"99999999999999999999\" is outside"},
        {"render --width nan" + image, "--width"},
        {"bake " + scene + " --object o --max-memory nan" + image, "--max-memory: \"nan\" is not a number"},
        {"keys " + scene + " --time inf" + image, "--time: \"inf\" is not a whole number"},
        {"edit " + scene + " --port 0x50", "--port: \"0x50\" is not a whole number"},
        {"farm tasks " + scene + " --frames 1 --mem 1e300" + image, "--mem: \"1e300\" MiB is more than"},
        {"farm tasks " + scene + " --frames 1 --mem -1" + image, "--mem: \"-1\" is not a positive number of MiB"},
    };
    for (const auto& c : cases) {
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.code, 2) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
        EXPECT_FALSE(fs::exists(path("x.png"))) << c.args;
    }
    // Leading zeros are decimal, not octal: frame 010 is frame 10.
    const ToolRun octal = run("render --width 4 --height 4 --frame 010 -o " + q("f####.png"));
    EXPECT_EQ(octal.code, 0) << octal.output;
    EXPECT_TRUE(fs::exists(path("f0010.png"))) << octal.output;
}

// Names and values from the command line reach the terminal with their control characters
// escaped, CLI11's own messages included: ESC and BEL can neither retitle nor clear it.
TEST_F(ToolHostileTest, TerminalControlsFromTheCommandLineAreEscaped) {
    const std::string evil = "x\x1b]0;pwned\x07\x1b[2J";
    const struct { std::string args, shows; } cases[] = {
        {"render --width 4 --height 4 -o " + q(evil + ".png"), "wrote"},
        {"render --set '" + evil + ".size=1' -o " + q("y.png"), "--set x\\u001b]0;pwned\\u0007"},
        {"render " + q(evil + ".json") + " -o " + q("y.png"), "x\\u001b]0;pwned\\u0007\\u001b[2J.json"},
        {"scene " + q(evil + ".json") + " -o -", "x\\u001b]0;pwned"},
        {"params '" + evil + "'", "unknown class \"x\\u001b]0;pwned"},
        {"render --plugins " + q(evil) + " --width 4 --height 4 -o " + q("y.png"), "the plug-in folder"},
    };
    for (const auto& c : cases) {
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.output.find('\x1b'), std::string::npos) << c.args << "\n" << r.output;
        EXPECT_EQ(r.output.find('\x07'), std::string::npos) << c.args << "\n" << r.output;
        EXPECT_NE(r.output.find(c.shows), std::string::npos) << c.args << "\n" << r.output;
    }
    EXPECT_TRUE(fs::exists(path(evil + ".png")));
}

// Ctrl-C stops a render and writes nothing: the tool ends with 130 and a word of its own.
TEST_F(ToolHostileTest, CtrlCStopsTheRenderAndWritesNothing) {
    // The render has begun once the first progress line is out.
    const ToolRun r = runInterrupted({"render", "--width", "4000", "--height", "4000", "--samples", "16", "--progress",
                                      "lines", "-o", path("long.png")},
                                     "varnex:");
    EXPECT_EQ(r.code, 130) << r.output;
    EXPECT_NE(r.output.find("varnex: interrupted; the image in progress is not written"), std::string::npos) << r.output;
    EXPECT_TRUE(fs::is_empty(dir_));
}

}  // namespace
