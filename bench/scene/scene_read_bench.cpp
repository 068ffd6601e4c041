// Time to read scenes made here: n noise maps each the sub-map of another (a binary tree in
// file order), a chain of n maps each the sub-map of the one before, and one map with n
// animation keys given in ascending or descending time. Each read is timed once: the large
// ones take seconds.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/scene/scene.h"
#include "host/plugins.h"

namespace {

using namespace varnex;

const std::vector<std::unique_ptr<PluginLibrary>>& plugins() {
    static std::vector<std::string> errors;
    static const auto libs = LoadPluginFolder(VARNEX_PLUGIN_DIR, errors);
    return libs;
}

std::string mapsScene(int n, bool chain) {
    std::string s = "{\"maps\": {";
    for (int i = 0; i < n; ++i) {
        s += std::string(i ? ",\n" : "\n") + "\"m" + std::to_string(i) + "\": {\"class\": \"VarnexNoise\"";
        const int sub = chain ? i + 1 : 2 * i + 1;
        if (sub < n) s += ", \"maps\": {\"map1\": \"m" + std::to_string(sub) + "\"}";
        s += "}";
    }
    return s + "}, \"render\": {\"map\": \"m0\"}}";
}

std::string keysScene(int n, bool descending) {
    std::string s = "{\"maps\": {\"m\": {\"class\": \"VarnexNoise\", \"params\": {\"phase\": {\"keys\": [";
    for (int i = 0; i < n; ++i) {
        const int t = descending ? n - i : i;
        s += std::string(i ? ", " : "") + "[" + std::to_string(t) + ", " + std::to_string(i % 100) + "]";
    }
    return s + "]}}}}}";
}

void read(benchmark::State& state, const std::string& text) {
    plugins();
    for (auto _ : state) {
        std::unique_ptr<Scene> scene = parseScene(text, "bench.json");
        benchmark::DoNotOptimize(scene.get());
        scene.reset();  // freeing the maps is part of the cost
    }
}

void BM_readMaps(benchmark::State& state) { read(state, mapsScene(static_cast<int>(state.range(0)), false)); }
void BM_readChain(benchmark::State& state) { read(state, mapsScene(static_cast<int>(state.range(0)), true)); }
void BM_readKeysAscending(benchmark::State& state) { read(state, keysScene(static_cast<int>(state.range(0)), false)); }
void BM_readKeysDescending(benchmark::State& state) { read(state, keysScene(static_cast<int>(state.range(0)), true)); }

BENCHMARK(BM_readMaps)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_readChain)->Arg(MAX_MAP_DEPTH)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_readKeysAscending)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_readKeysDescending)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
