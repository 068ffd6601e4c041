// The editor's preview after an edit, for a map of each class (the examples' noise, wood,
// tile and distortion maps, and a three-key gradient): the time from a spinner edit to the first, coarse pass, and to
// the final pass at 512 x 512 with the scene's super-sampling. The edit goes through the
// session as the page's does (the benchmark's thread stands in for the user-interface
// thread); the preview renders on every core. Then the first preview of every example.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "app/edit/editor_session.h"
#include "app/edit/preview.h"
#include "app/scene/scene.h"
#include "host/plugins.h"

namespace {

using namespace varnex;
using json = nlohmann::json;

struct Example {
    const char* scene;  // a file, or the scene's text where text is set
    const char* param;  // a spinner of the scene's render map
    const char* text = nullptr;
};
constexpr Example kExamples[] = {
    {"examples/noise_marble.json", "size"},
    {"examples/radial_wood.json", "size"},
    {"examples/tile_brick_wall.json", "tileWidth"},
    {"examples/distorted_bricks.json", "distortionStr"},
    {"gradient", "rangeMax",
     R"({ "varnex": 1, "maps": { "ramp": { "class": "VarnexGradient", "params": { "gradientUVW": "Radial" },
          "keys": [[0, [0.1, 0.2, 0.6]], [1, [0.95, 0.85, 0.2]], [0.5, [0.8, 0.1, 0.1]]] } },
          "render": { "view": "sphere", "width": 512, "height": 512, "samples": 4 } })"},
};

PluginLibrary* plugin() {
    static std::unique_ptr<PluginLibrary> lib = [] {
        std::string error;
        auto l = LoadPlugin(VARNEX_NOISE_DLT, error);
        if (!l) std::fprintf(stderr, "editor_preview_latency: %s\n", error.c_str());
        return l;
    }();
    return lib.get();
}

// Edits the example's spinner (with no param named, the first float spinner of an open page
// that is greyed out by nothing) back and forth and waits for the first pass (or the last)
// of each edit.
void editToPreview(benchmark::State& state, const Example& ex, bool final) {
    if (!plugin()) {
        state.SkipWithError("the plug-in did not load");
        return;
    }
    Preview preview;
    EditorSession session(ex.text ? parseScene(ex.text, ex.scene) : readScene(ex.scene), ex.scene, preview, 512);
    json s = session.state();
    int page = -1, id = -1;
    float value = 0.0f;
    std::string param;
    for (const json& p : s["pages"])
        for (const json& c : p["controls"])
            if (page < 0 && c["kind"] == "edit" && c.contains("param") && c["enabled"] &&
                (ex.param ? c["param"]["name"] == ex.param
                          : !p["closed"] && !c["param"]["integer"] && c.contains("high") && c["value"] < 0.9f * c["high"].get<float>())) {
                page = p["index"];
                id = c["id"];
                value = c["value"];
                param = c["param"]["name"];
            }
    if (page < 0) {
        state.SkipWithError("the example's map has no such spinner");
        return;
    }
    if (s["pages"][page]["closed"]) session.rollup(page, true);
    state.SetLabel(std::string(ex.text ? ex.scene : ex.scene + 9) + " " + param);
    int n = 0;
    for (auto _ : state) {
        const float v = (n++ & 1) ? value : value * 1.05f + 0.01f;
        const uint64_t g = session.setControl(page, id, v)["preview"]["generation"];
        for (int pass = -1;;) {
            const auto next = preview.after(g, pass, std::chrono::milliseconds(30000));
            if (!next) {
                state.SkipWithError("no preview came");
                return;
            }
            pass = next->pass;
            if (!final || next->final) break;
        }
    }
}

void BM_EditToFirstPreview(benchmark::State& state) { editToPreview(state, kExamples[state.range(0)], false); }
void BM_EditToFinalPreview512(benchmark::State& state) { editToPreview(state, kExamples[state.range(0)], true); }

BENCHMARK(BM_EditToFirstPreview)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EditToFinalPreview512)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

// The first preview of every example scene as well, each edited through its first spinner.
int main(int argc, char** argv) {
    std::vector<std::string> scenes;
    for (const auto& e : std::filesystem::directory_iterator("examples"))
        if (e.path().extension() == ".json") scenes.push_back(e.path().string());
    std::sort(scenes.begin(), scenes.end());
    for (const std::string& scene : scenes)
        benchmark::RegisterBenchmark(("BM_ExampleFirstPreview/" + std::filesystem::path(scene).stem().string()).c_str(),
                                     [scene](benchmark::State& state) {
                                         editToPreview(state, Example{scene.c_str(), nullptr}, false);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(20);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
