// The tool's start-up: the whole process of `varnex --help`, `varnex classes` (the plug-ins
// loaded and their classes listed) and a 256-pixel render of the built-in demo on one thread,
// beside a process that does nothing (/bin/true), from spawn to exit. Counters: seconds per
// run and the peak resident memory in MiB.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Runs argv with its output sent to /dev/null; the exit status and peak memory (KiB), or -1.
int runQuietly(const std::vector<std::string>& args, long& maxRssKiB) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return -1;
    maxRssKiB = usage.ru_maxrss;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Process(benchmark::State& state, std::vector<std::string> args) {
    long peak = 0;
    for (auto _ : state) {
        long rss = 0;
        const auto start = std::chrono::steady_clock::now();
        const int status = runQuietly(args, rss);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (status != 0) {
            state.SkipWithError((args[0] + " failed").c_str());
            break;
        }
        peak = rss > peak ? rss : peak;
    }
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
}

const std::string image = (fs::temp_directory_path() / ("varnex_startup_bench_" + std::to_string(getpid()) + ".png")).string();

void BM_emptyProcess(benchmark::State& state) { Process(state, {"/bin/true"}); }
void BM_help(benchmark::State& state) { Process(state, {VARNEX_TOOL, "--help"}); }
void BM_classes(benchmark::State& state) { Process(state, {VARNEX_TOOL, "classes"}); }
void BM_render256(benchmark::State& state) {
    Process(state, {VARNEX_TOOL, "render", "--progress", "none", "--threads", "1", "--width", "256", "--height", "256",
                    "-o", image});
    fs::remove(image);
}

BENCHMARK(BM_emptyProcess)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_help)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_classes)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_render256)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
