// Feeds arbitrary bytes to the scene reader, against the plug-ins of the build. A scene that
// reads must survive what the tool does with it before a render (every map updated), and
// its canonical text must read back and give the same text again. Errors are the expected
// answer to most inputs; a crash, a hang, a leak or an error on the canonical text is a find.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/scene/scene.h"
#include "host/core.h"
#include "host/plugins.h"

namespace {

using namespace varnex;

std::vector<std::unique_ptr<PluginLibrary>>& plugins() {
    static std::vector<std::unique_ptr<PluginLibrary>> libs;
    return libs;
}

[[noreturn]] void fail(const std::string& what, const std::string& text) {
    std::fprintf(stderr, "fuzz_scene: %s\n%s\n", what.c_str(), text.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::vector<std::string> errors;
    plugins() = LoadPluginFolder(VARNEX_PLUGIN_DIR, errors);
    for (const std::string& e : errors) std::fprintf(stderr, "fuzz_scene: %s\n", e.c_str());
    if (plugins().empty()) {
        std::fprintf(stderr, "fuzz_scene: no plug-ins in %s\n", VARNEX_PLUGIN_DIR);
        std::exit(1);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<Scene> scene;
    try {
        scene = parseScene(text, "fuzz.json");
    } catch (const SceneError&) {
        return 0;
    }
    GetCOREInterface()->SetTime(scene->render.time);
    Interval valid = FOREVER;
    for (const auto& [name, map] : scene->maps()) map->Update(scene->render.time, valid);

    const std::string canonical = sceneText(*scene);
    std::unique_ptr<Scene> back;
    try {
        back = parseScene(canonical, "canonical.json");
    } catch (const SceneError& e) {
        fail(std::string("the canonical text does not read back: ") + e.what(), canonical);
    }
    const std::string again = sceneText(*back);
    if (again != canonical) fail("the canonical text reads back otherwise:", canonical + "\n----\n" + again);
    return 0;
}
