// Pieces of an image rendered apart and joined by `varnex assemble`: the same bytes as one
// render of the whole image in every format the tool writes, foreign, missing and
// overlapping pieces refused by name, and a retried piece kept when it is already there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/app/tool_run.h"

namespace {

class AssembleTest : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        // Both the whole render and the assembled file take this as their DateTime.
        setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    }
    void TearDown() override {
        unsetenv("SOURCE_DATE_EPOCH");
        ToolTest::TearDown();
    }
    std::string q(const std::string& name) const { return "'" + path(name) + "'"; }
};

const std::string SIZE = "render --width 61 --height 43 --samples 2 ";

TEST_F(AssembleTest, StripsAndRegionsJoinToTheBytesOfOneRender) {
    struct Case {
        const char* image;  // the whole image; {output} makes one file per output
        const char* options;
    };
    const Case cases[] = {
        {"w.png", "--depth 16"},
        {"w.jpg", "--quality 80"},
        {"w.tif", "--depth 32 --compression lzw"},
        {"w.exr", "--output color,normal,height --depth 16"},
        {"w_{output}.png", "--output color,bump --normal directx"},
        {"w.hdr", "--output mono"},
        {"w.tx", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        const std::string args = SIZE + c.options + " ";
        ASSERT_EQ(run(args + "-o " + q(c.image)).code, 0);
        const bool perOutput = std::string(c.image).find("{output}") != std::string::npos;
        const std::string piece = perOutput ? "{output}" : "";
        // Three strips, and four regions of unequal sizes.
        std::vector<std::string> strips, regions;
        for (int i = 1; i <= 3; ++i) {
            strips.push_back("s" + std::to_string(i) + piece + ".exr");
            const ToolRun r = run(args + "--tile " + std::to_string(i) + "/3 --piece-of " + q(c.image) + " -o " +
                                  q(strips.back()));
            ASSERT_EQ(r.code, 0) << r.output;
        }
        const char* boxes[] = {"0,0,20,15", "20,0,61,15", "0,15,37,43", "37,15,61,43"};
        for (int k = 0; k < 4; ++k) {
            regions.push_back("r" + std::to_string(k) + piece + ".exr");
            ASSERT_EQ(run(args + "--region " + boxes[k] + " --piece-of " + q(c.image) + " -o " + q(regions.back())).code, 0);
        }
        const std::vector<std::string> outputs =
            perOutput ? std::vector<std::string>{"color", "bump"} : std::vector<std::string>{""};
        for (const std::string& out : outputs) {
            auto named = [&](std::string n) {
                if (const size_t at = n.find("{output}"); at != std::string::npos) n.replace(at, 8, out);
                return n;
            };
            const std::string whole = named(c.image);
            const std::string ext = whole.substr(whole.rfind('.'));
            for (const auto& [set, label] : {std::pair{&strips, "strips"}, std::pair{&regions, "regions"}}) {
                // Given in any order, into a file of another name of the same format.
                std::string list;
                for (auto it = set->rbegin(); it != set->rend(); ++it) list += q(named(*it)) + " ";
                const std::string joined = std::string("joined_") + label + ext;
                const ToolRun r = run("assemble " + list + "-o " + q(joined));
                ASSERT_EQ(r.code, 0) << r.output;
                EXPECT_EQ(bytes(path(joined)), bytes(path(whole))) << label << " " << out;
            }
            // Without -o the pieces write the image they were rendered for.
            fs::remove(path(whole));
            std::string list;
            for (const std::string& s : strips) list += q(named(s)) + " ";
            ASSERT_EQ(run("assemble " + list).code, 0);
            EXPECT_TRUE(fs::exists(path(whole)));
        }
    }
}

TEST_F(AssembleTest, PiecesThatDoNotMakeTheImageAreRefusedByName) {
    const std::string of = "--piece-of " + q("w.png") + " -o ";
    for (int i = 1; i <= 3; ++i)
        ASSERT_EQ(run(SIZE + "--frame 1 --tile " + std::to_string(i) + "/3 " + of + q("p" + std::to_string(i) + ".exr")).code, 0);
    ASSERT_EQ(run(SIZE + "--frame 2 --tile 2/3 " + of + q("frame2.exr")).code, 0);
    ASSERT_EQ(run(SIZE + "--frame 1 --tile 2/3 --set marble.size=3 " + of + q("changed.exr")).code, 0);
    ASSERT_EQ(run("render --width 61 --height 43 --samples 3 --frame 1 --tile 2/3 " + of + q("samples.exr")).code, 0);
    ASSERT_EQ(run("render --width 62 --height 43 --samples 2 --frame 1 --tile 2/3 " + of + q("wider.exr")).code, 0);
    ASSERT_EQ(run(SIZE + "--frame 1 --region 0,10,61,20 " + of + q("over.exr")).code, 0);
    ASSERT_EQ(run(SIZE + "--frame 1 -o " + q("plain.exr")).code, 0);
    struct Case {
        std::vector<std::string> pieces;
        std::string says;
    };
    const Case cases[] = {
        {{"p1.exr", "frame2.exr", "p3.exr"}, "frame2.exr is not a piece of the same image as " + path("p1.exr") + ": frame 2, not 1"},
        {{"p1.exr", "changed.exr", "p3.exr"}, "changed.exr is not a piece of the same image as " + path("p1.exr") +
                                                  ": the same scene name with other contents or settings"},
        {{"p1.exr", "samples.exr", "p3.exr"}, "samples.exr is not a piece of the same image as " + path("p1.exr") +
                                                  ": 3 samples per pixel, not 2"},
        {{"p1.exr", "wider.exr", "p3.exr"}, "an image of 62 x 43 pixels, not 61 x 43"},
        {{"p1.exr", "p3.exr"}, "strip 2 of 3 of " + path("w.png") + " (frame 1) is missing: rows 14 to 27"},
        {{"p1.exr", "p2.exr", "p3.exr", "over.exr"}, "overlaps"},
        {{"p1.exr", "plain.exr"}, "plain.exr: not a piece of an image"},
        {{"p1.exr", "gone.exr"}, "gone.exr: cannot read the piece"},
    };
    for (const Case& c : cases) {
        std::string list;
        for (const std::string& p : c.pieces) list += q(p) + " ";
        const ToolRun r = run("assemble " + list + "-o " + q("out.png"));
        EXPECT_EQ(r.code, 1) << list;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(path("out.png")));
    }
    // Pieces converted for an 8-bit file do not make a float one.
    const ToolRun r = run("assemble " + q("p1.exr") + " " + q("p2.exr") + " " + q("p3.exr") + " -o " + q("out.exr"));
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.output.find("the pieces hold values for an 8/16-bit file"), std::string::npos) << r.output;
}

TEST_F(AssembleTest, SkipExistingKeepsOnlyAPieceOfTheSameRender) {
    const std::string args = SIZE + "--frames 1-2 --tile 1/2 --piece-of " + q("w.####.png") + " --skip-existing -o ";
    ToolRun r = run(args + q("p.####.exr"));
    ASSERT_EQ(r.code, 0) << r.output;
    const std::string first = bytes(path("p.0002.exr"));
    // A half-written piece never counts: the tool's files appear whole or not at all, and one
    // damaged after the fact is rendered again, as is one of other settings.
    const std::string damaged = bytes(path("p.0001.exr")).substr(0, 300);
    write("p.0001.exr", damaged);
    r = run(args + q("p.####.exr"));
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find("frame 1: wrote"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("frame 2: kept " + path("p.0002.exr") + " (already rendered)"), std::string::npos) << r.output;
    EXPECT_EQ(bytes(path("p.0002.exr")), first);
    r = run(args + q("p.####.exr") + " --set marble.size=3");
    EXPECT_NE(r.output.find("frame 2: wrote"), std::string::npos) << r.output;

    EXPECT_EQ(run(SIZE + "--skip-existing -o " + q("x.png")).code, 2);
    EXPECT_EQ(run(SIZE + "--tile 1/2 --piece-of " + q("w.png") + " -o " + q("p.png")).code, 2);
}

// Another farm manager's view: the tasks of `farm tasks --json`, each run once the ones it
// depends on are done, make the images of local renders.
TEST_F(AssembleTest, FarmTasksRunInTheirOrderMakeTheImagesOfLocalRenders) {
    ASSERT_EQ(run("scene -o " + q("demo.json")).code, 0);
    const std::string size = " --width 40 --height 30 --samples 2 --output color,normal ";
    const ToolRun r = run("farm tasks " + q("demo.json") + " --frames 2,5 --tiles 3 --threads 2" + size + "-o " +
                          q("f.####.{output}.tif") + " --json");
    ASSERT_EQ(r.code, 0) << r.output;
    const nlohmann::json all = nlohmann::json::parse(r.output);
    EXPECT_EQ(all.at("name"), "varnex-demo");
    const nlohmann::json& tasks = all.at("tasks");
    ASSERT_EQ(tasks.size(), 2u * 3 + 2);
    std::set<std::string> done;
    for (size_t pass = 0; pass < tasks.size() && done.size() < tasks.size(); ++pass) {
        for (const nlohmann::json& t : tasks) {
            const std::string id = t.at("id");
            if (done.count(id)) continue;
            bool ready = true;
            for (const std::string& d : t.at("depends")) ready = ready && done.count(d);
            if (!ready) continue;
            EXPECT_EQ(t.at("threads"), 2);
            for (const nlohmann::json& cmd : t.at("commands")) {
                std::string line = "cd '" + t.at("cwd").get<std::string>() + "' &&";
                for (const std::string& w : cmd) {
                    std::string quoted = "'";
                    for (char c : w) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
                    line += " " + quoted + "'";
                }
                ASSERT_EQ(std::system((line + " >/dev/null").c_str()), 0) << line;
            }
            for (const std::string& out : t.at("outputs")) EXPECT_TRUE(fs::exists(out)) << id << " " << out;
            done.insert(id);
        }
    }
    ASSERT_EQ(done.size(), tasks.size());
    for (int f : {2, 5}) {
        ASSERT_EQ(run(SIZE.substr(0, 7) + q("demo.json") + " --frame " + std::to_string(f) + size + "-o " +
                      q("l.{output}.tif")).code, 0);
        for (const std::string out : {"color", "normal"})
            EXPECT_EQ(bytes(path("f.000" + std::to_string(f) + "." + out + ".tif")), bytes(path("l." + out + ".tif")));
    }
}

}  // namespace
