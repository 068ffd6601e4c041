// Runs the varnex tool of the build (the folder VARNEX_BIN names) as a user does, in a
// scratch folder of its own per test.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int code;
    std::string output;  // standard output and error together
};

class ToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* bin = std::getenv("VARNEX_BIN");
        ASSERT_NE(bin, nullptr) << "VARNEX_BIN names the folder of the varnex binary";
        tool_ = (fs::path(bin) / "varnex").string();
        dir_ = fs::temp_directory_path() / ("varnex_tool_test_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // limits: options of the shell's ulimit to run the tool under ("-f 8": files of at most
    // 8 KiB), none when empty.
    ToolRun run(const std::string& args, const std::string& limits = "") const {
        const std::string cmd = (limits.empty() ? "" : "ulimit " + limits + "; ") + "'" + tool_ + "' " + args + " 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        ToolRun r{-1, {}};
        if (!p) return r;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
        const int status = pclose(p);
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    void write(const std::string& name, const std::string& text) const { std::ofstream(path(name)) << text; }
    static std::string bytes(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string tool_;
    fs::path dir_;
};

}  // namespace
