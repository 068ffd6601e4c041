// Peak memory and the write's share of `varnex render` as a user runs it: the demo at 256 and
// 8192 pixels square into PNG, OpenEXR and TIFF on every core (and with --bake a 32768 x 32768
// single-output bake of the rounded box). Each run is a process of its own; its peak resident memory comes from the system (wait4), the render phase from the tool's -v
// report (until the last pixel is shaded), the whole from the process's start to its exit.
// Printed as a table: peak MiB, the 8192 render's peak above the 256 one, whole / render.
// --tool PATH measures another build of the tool (an earlier one, for a before and after);
// --bake adds the bake.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Run {
    bool ok = false;
    double seconds = 0, render = -1;
    double peakMiB = 0;
    std::string output;
};

// Runs the tool with the arguments, its output gathered through a file.
std::string tool = VARNEX_TOOL;

Run run(const std::vector<std::string>& args) {
    const fs::path log = fs::temp_directory_path() / ("varnex_stream_bench_" + std::to_string(getpid()) + ".log");
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        FILE* f = std::freopen(log.c_str(), "w", stdout);
        if (!f || dup2(fileno(stdout), 2) < 0) _exit(127);
        std::vector<char*> argv;
        argv.push_back(tool.data());
        std::vector<std::string> copy = args;
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(tool.c_str(), argv.data());
        _exit(127);
    }
    Run r;
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB on Linux
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (FILE* f = std::fopen(log.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) r.output.append(buf, n);
        std::fclose(f);
    }
    fs::remove(log);
    const size_t at = r.output.rfind(": render ");
    if (at != std::string::npos) r.render = std::atof(r.output.c_str() + at + 9);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    bool withBake = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--bake") withBake = true;
        else if (a == "--tool" && i + 1 < argc) tool = argv[++i];
        else {
            std::fprintf(stderr, "usage: stream_memory [--tool PATH] [--bake]\n");
            return 2;
        }
    }
    std::printf("tool %s\n", tool.c_str());
    const fs::path dir = fs::temp_directory_path() / ("varnex_stream_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::printf("%-28s %10s %10s %12s %10s %14s\n", "run", "whole_s", "render_s", "whole/render", "peak_MiB",
                "over_256_MiB");
    int failures = 0;
    for (const char* ext : {"png", "exr", "tif"}) {
        double small = 0;
        for (int size : {256, 8192}) {
            const std::string image = (dir / (std::string("demo.") + ext)).string();
            const Run r = run({"render", "-v", "--progress", "none", "--width", std::to_string(size), "--height",
                               std::to_string(size), "-o", image});
            fs::remove(image);
            const std::string name = "render " + std::to_string(size) + " " + ext;
            if (!r.ok || r.render <= 0) {
                std::printf("%-28s failed: %s\n", name.c_str(), r.output.c_str());
                ++failures;
                continue;
            }
            if (size == 256) small = r.peakMiB;
            std::printf("%-28s %10.2f %10.2f %12.3f %10.1f %14s\n", name.c_str(), r.seconds, r.render,
                        r.seconds / r.render, r.peakMiB,
                        size == 256 ? "" : std::to_string(static_cast<int>(r.peakMiB - small + 0.5)).c_str());
        }
    }
    if (withBake) {
        const std::string image = (dir / "bake.png").string();
        const Run r = run({"bake", VARNEX_EXAMPLES "/mesh_rounded_box_tiles.json", "--object", "box", "--size", "32768",
                           "--samples", "1", "--output", "color", "-o", image});
        fs::remove(image);
        if (!r.ok) {
            std::printf("%-28s failed: %s\n", "bake 32768 png", r.output.c_str());
            ++failures;
        } else {
            std::printf("%-28s %10.2f %10s %12s %10.1f %14s\n", "bake 32768 png", r.seconds, "", "", r.peakMiB, "");
        }
    }
    fs::remove_all(dir);
    return failures ? 1 : 0;
}
