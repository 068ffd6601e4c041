// Runs the varnex tool of the build (the folder VARNEX_BIN names) as a user does, in a
// scratch folder of its own per test.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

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
    // Runs the tool with args, sends it SIGINT (Ctrl-C) once its standard error shows waitFor,
    // and waits for it to end. A guard against a tool that would not stop at all, not a measure
    // of how fast it does: after 30 s it is killed and the code is -1.
    ToolRun runInterrupted(const std::vector<std::string>& args, const std::string& waitFor) const {
        ToolRun r{-1, {}};
        int out[2];
        if (pipe(out) != 0) return r;
        const pid_t pid = fork();
        if (pid < 0) return r;
        if (pid == 0) {
            dup2(out[1], STDERR_FILENO);
            close(out[0]);
            std::vector<char*> argv{const_cast<char*>(tool_.c_str())};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(tool_.c_str(), argv.data());
            _exit(127);
        }
        close(out[1]);
        char c;
        while (r.output.find(waitFor) == std::string::npos && read(out[0], &c, 1) == 1) r.output += c;
        kill(pid, SIGINT);
        int status = 0;
        for (int waited = 0; waited < 600 && waitpid(pid, &status, WNOHANG) == 0; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const bool stopped = waitpid(pid, &status, WNOHANG) != 0;
        if (!stopped) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        ssize_t n;
        char buf[4096];
        while ((n = read(out[0], buf, sizeof buf)) > 0) r.output.append(buf, static_cast<size_t>(n));
        close(out[0]);
        if (!stopped) r.output += "\n(the tool did not stop)";
        r.code = stopped && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
