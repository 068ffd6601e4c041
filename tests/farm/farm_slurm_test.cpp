// `varnex farm` on a real Slurm cluster (the fixture's one node): a sequence split into
// frames and strips and a bake into a texture in strips, submitted, run and assembled into the
// bytes of local renders; a task cancelled mid-run and requeued; the batch scripts printed by
// --dry-run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/app/tool_run.h"

namespace {

std::string sh(const std::string& word) {
    std::string q = "'";
    for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class FarmTest : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        // The fixture's cluster, in the build tree beside the tool's folder.
        setenv("SLURM_CONF", (fs::path(std::getenv("VARNEX_BIN")) / "../slurm-local/etc/slurm.conf").c_str(), 1);
        // The local renders and the assembled files take this as their DateTime.
        setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
        // A folder whose name a shell would take apart, or run.
        work_ = dir_ / "it's a $(touch pwned) `touch pwned` dir";
        fs::create_directories(work_);
        ASSERT_EQ(run("scene -o " + q("demo.json")).code, 0);
    }
    void TearDown() override {
        EXPECT_FALSE(fs::exists(dir_ / "pwned"));
        EXPECT_FALSE(fs::exists(work_ / "pwned"));
        unsetenv("SOURCE_DATE_EPOCH");
        ToolTest::TearDown();
    }
    std::string at(const std::string& name) const { return (work_ / name).string(); }
    std::string q(const std::string& name) const { return sh(at(name)); }

    static std::string command(const std::string& cmd) {
        FILE* p = popen((cmd + " 2>&1").c_str(), "r");
        std::string out;
        if (!p) return out;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
        return out;
    }
    // The state Slurm gives a job ("COMPLETED"), or "" when it knows none.
    static std::string state(const std::string& job) {
        std::string s = command("squeue -h --states=all -j " + job + " -o %T");
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
        return s;
    }
    // Waits until the job is in one of the states; a guard against a job that never gets
    // there, not a measure of how fast it does.
    static bool waitFor(const std::string& job, const std::vector<std::string>& states) {
        for (int i = 0; i < 2400; ++i) {
            const std::string s = state(job);
            for (const std::string& want : states)
                if (s == want) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // The render and assembly jobs of submit's message.
    static bool jobs(const std::string& out, std::string& render, std::string& assemble) {
        std::smatch m;
        if (!std::regex_search(out, m, std::regex("render job ([0-9]+) .*assembly job ([0-9]+)"))) return false;
        render = m[1];
        assemble = m[2];
        return true;
    }

    fs::path work_;
};

TEST_F(FarmTest, ThreeFramesOfFourStripsAssembleToTheBytesOfLocalRenders) {
    const std::string size = " --width 72 --height 50 --samples 2 --output color,height ";
    const ToolRun r = run("farm submit " + q("demo.json") + " --frames 1-3 --tiles 4 --threads 2" + size + "-o " +
                          q("seq.####.{output}.png"));
    ASSERT_EQ(r.code, 0) << r.output;
    std::string render, assemble;
    ASSERT_TRUE(jobs(r.output, render, assemble)) << r.output;
    ASSERT_TRUE(waitFor(assemble, {"COMPLETED", "FAILED", "CANCELLED"}));
    EXPECT_EQ(state(assemble), "COMPLETED") << bytes(at("varnex-demo.farm/logs/assemble.log"));
    for (int f = 1; f <= 3; ++f) {
        ASSERT_EQ(run("render " + q("demo.json") + " --frame " + std::to_string(f) + size + "-o " +
                      q("local.{output}.png")).code, 0);
        for (const std::string out : {"color", "height"}) {
            const std::string farmed = at("seq.000" + std::to_string(f) + "." + out + ".png");
            ASSERT_TRUE(fs::exists(farmed)) << farmed;
            EXPECT_EQ(bytes(farmed), bytes(at("local." + out + ".png"))) << "frame " << f << " " << out;
        }
    }
    const ToolRun s = run("farm status " + render);
    EXPECT_EQ(s.code, 0) << s.output;
    EXPECT_NE(s.output.find("frames: 3 done, 0 running, 0 failed, 0 waiting"), std::string::npos) << s.output;
    EXPECT_NE(s.output.find("frame 2: done: " + at("seq.0002.color.png")), std::string::npos) << s.output;
    // The logs are where the job's folder says, one per task.
    EXPECT_NE(bytes(at("varnex-demo.farm/logs/render-5.log")).find("task 5: frame 2, strip 2 of 4, try 1"), std::string::npos);
}

TEST_F(FarmTest, ATaskCancelledMidRunAndRequeuedStillGivesTheWhole) {
    // Strips that take a few seconds each, so that one is caught running.
    const std::string size = " --width 200 --height 160 --samples 64 ";
    const ToolRun r = run("farm submit " + q("demo.json") + " --frames 4 --tiles 4 --name slow" + size + "-o " +
                          q("slow.####.tif"));
    ASSERT_EQ(r.code, 0) << r.output;
    std::string render, assemble;
    ASSERT_TRUE(jobs(r.output, render, assemble)) << r.output;
    const std::string victim = render + "_2";
    ASSERT_TRUE(waitFor(victim, {"RUNNING", "COMPLETED"}));
    ASSERT_EQ(state(victim), "RUNNING") << "the strip ended before it could be cancelled";
    command("scancel " + victim);
    ASSERT_TRUE(waitFor(victim, {"CANCELLED"})) << state(victim);
    // The others end; the assembly waits, for a task that failed.
    for (const char* t : {"_0", "_1", "_3"}) ASSERT_TRUE(waitFor(render + t, {"COMPLETED"})) << t;
    EXPECT_EQ(state(assemble), "PENDING");
    EXPECT_FALSE(fs::exists(at("slow.0004.tif")));
    ToolRun s = run("farm status " + sh(at("slow.farm")));
    EXPECT_NE(s.output.find("frame 4: failed: strip 3 CANCELLED (log " + at("slow.farm") + "/logs/render-2.log)"),
              std::string::npos)
        << s.output;

    s = run("farm requeue " + render);
    ASSERT_EQ(s.code, 0) << s.output;
    EXPECT_NE(s.output.find("requeued 1 task of slow: " + victim), std::string::npos) << s.output;
    ASSERT_TRUE(waitFor(assemble, {"COMPLETED", "FAILED"}));
    EXPECT_EQ(state(assemble), "COMPLETED") << bytes(at("slow.farm/logs/assemble.log"));
    EXPECT_NE(bytes(at("slow.farm/logs/render-2.log")).find("strip 3 of 4, try 2"), std::string::npos);
    ASSERT_EQ(run("render " + q("demo.json") + " --frame 4" + size + "-o " + q("local.tif")).code, 0);
    EXPECT_EQ(bytes(at("slow.0004.tif")), bytes(at("local.tif")));

    // A finished task run again keeps its piece.
    s = run("farm requeue " + render + " --tasks 0");
    ASSERT_EQ(s.code, 0) << s.output;
    ASSERT_TRUE(waitFor(render + "_0", {"COMPLETED"}));
    for (int i = 0; i < 100 && bytes(at("slow.farm/logs/render-0.log")).find("try 2") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_NE(bytes(at("slow.farm/logs/render-0.log")).find("frame 4: kept"), std::string::npos)
        << bytes(at("slow.farm/logs/render-0.log"));
}

TEST_F(FarmTest, ABakeInTwoStripsAssemblesToTheTextureOfALocalBake) {
    const std::string size = " --view bake --width 96 --height 96 --samples 3 --depth 16 ";
    const ToolRun r = run("farm submit " + q("demo.json") + " --frames 2 --tiles 2 --name bake" + size + "-o " +
                          q("marble.tx"));
    ASSERT_EQ(r.code, 0) << r.output;
    std::string render, assemble;
    ASSERT_TRUE(jobs(r.output, render, assemble)) << r.output;
    ASSERT_TRUE(waitFor(assemble, {"COMPLETED", "FAILED", "CANCELLED"}));
    EXPECT_EQ(state(assemble), "COMPLETED") << bytes(at("bake.farm/logs/assemble.log"));
    ASSERT_EQ(run("render " + q("demo.json") + " --frame 2" + size + "-o " + q("local.tx")).code, 0);
    EXPECT_EQ(bytes(at("marble.tx")), bytes(at("local.tx")));
}

TEST_F(FarmTest, DryRunPrintsTheSameQuotedScriptsEachTime) {
    const std::string args = "farm submit " + q("demo.json") + " --frames 1-2,7 --tiles 3 --threads 4 --width 64 " +
                             "--height 48 --set \"marble.size=7\" --partition gpu --account lab-1 --time 1:30:00 " +
                             "--qos high --sbatch-arg=--mail-type=END --sbatch-arg=\"--comment=it's \\$(x)\" " +
                             "--dry-run -o " + q("d.####.exr");
    const ToolRun first = run(args), second = run(args);
    ASSERT_EQ(first.code, 0) << first.output;
    EXPECT_EQ(first.output, second.output);
    // Nothing is submitted or written.
    EXPECT_FALSE(fs::exists(at("varnex-demo.farm")));
    const std::string& out = first.output;
    const std::string folder = at("varnex-demo.farm");
    for (const std::string& want : {
             std::string("--job-name=varnex-demo --array=0-8 --cpus-per-task=4 --mem="),
             std::string("--requeue --open-mode=append " + sh("--output=" + folder + "/logs/render-%a.log")),
             std::string("--partition=gpu --account=lab-1 --time=1:30:00 --qos=high --mail-type=END "
                         "'--comment=it'\\''s $(x)' " + sh(folder + "/render.sh")),
             std::string("--job-name=varnex-demo-assemble --dependency=afterok:RENDER_JOB --kill-on-invalid-dep=no"),
             std::string("frames=(1 2 7)\ntiles=3\n"),
             std::string("--frame \"$frame\" --tile \"$strip/$tiles\" --piece-of " + q("d.####.exr") + " -o " +
                         sh(folder + "/pieces/frame-####.strip-") + "\"$strip\"-of-3.exr --skip-existing --threads 4"),
             std::string("--width 64 --height 48 --set marble.size=7\n"),
             std::string(sh(folder + "/pieces/frame-0007.strip-3-of-3.exr") + " -o " + q("d.0007.exr") +
                         " --threads 4 || failed=1\n"),
         })
        EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;

    // Settings a task would fail on are refused before anything is submitted, as are values
    // Slurm's option parser would split.
    struct Bad {
        std::string args, says;
    };
    for (const Bad& b : {Bad{"--partition 'a b'", "--partition \"a b\": not a Slurm value"},
                         Bad{"--colorspace Nowhere", "Nowhere"},
                         Bad{"--frames 1-3", "needs a frame token"},
                         Bad{"--tiles 99 --height 50", "99 strips of an image 50 pixels high"},
                         Bad{"--set marble.nothing=1", "nothing"}}) {
        const std::string frames = b.args.find("--frames") == std::string::npos ? " --frames 1" : "";
        const ToolRun bad = run("farm submit " + q("demo.json") + frames + " " + b.args + " --dry-run -o " + q("x.png"));
        EXPECT_NE(bad.code, 0) << b.args;
        EXPECT_NE(bad.output.find(b.says), std::string::npos) << bad.output;
    }
}

}  // namespace
