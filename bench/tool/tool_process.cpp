// `varnex render` of the built-in demo as a user runs it, at 1024 and 2048 pixels square, on
// one thread and on every core, into a PNG, a float OpenEXR and a TIFF file. The time of each
// run is the whole process (start, plug-ins, scene, render, write, exit); the tool's own -v
// report splits it: render and write as it measures them, start-up the rest. Counters are
// seconds per run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// The seconds after "key " in the tool's report, or -1.
double reported(const std::string& text, const std::string& key) {
    const size_t at = text.rfind(key + " ");
    return at == std::string::npos ? -1.0 : std::atof(text.c_str() + at + key.size() + 1);
}

void WholeProcess(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const int threads = static_cast<int>(state.range(1));  // 0: every core
    static const char* const EXTENSIONS[] = {".png", ".exr", ".tif"};
    const fs::path image =
        fs::temp_directory_path() / ("varnex_tool_bench_" + std::to_string(getpid()) + EXTENSIONS[state.range(2)]);
    std::string cmd = std::string("'") + VARNEX_TOOL + "' render -v --progress none --width " + std::to_string(size) +
                      " --height " + std::to_string(size) + " -o '" + image.string() + "'";
    if (threads > 0) cmd += " --threads " + std::to_string(threads);
    cmd += " 2>&1";
    double startup = 0, render = 0, write = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        FILE* p = popen(cmd.c_str(), "r");
        std::string out;
        char buf[4096];
        size_t n;
        while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        const int status = p ? pclose(p) : -1;
        const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double r = reported(out, "render"), w = reported(out, "write");
        if (status != 0 || r < 0 || w < 0) {
            state.SkipWithError(("varnex failed: " + out).c_str());
            break;
        }
        state.SetIterationTime(total);
        render += r;
        write += w;
        startup += total - r - w;
    }
    fs::remove(image);
    const double runs = static_cast<double>(state.iterations());
    state.counters["startup_s"] = startup / runs;
    state.counters["render_s"] = render / runs;
    state.counters["write_s"] = write / runs;
    state.counters["startup_plus_write_s"] = (startup + write) / runs;
}

BENCHMARK(WholeProcess)
    ->ArgNames({"size", "threads", "format"})  // format: 0 PNG, 1 OpenEXR, 2 TIFF
    ->Args({1024, 1, 0})
    ->Args({1024, 0, 0})
    ->ArgsProduct({{2048}, {1, 0}, {0, 1, 2}})
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
