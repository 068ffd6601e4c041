// varnex: renders the maps of a scene file (or the built-in demo) with the plug-ins of its
// plug-in folder, lists the classes they offer, and writes scenes in canonical form.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "app/render/image_writer.h"
#include "app/render/renderer.h"
#include "app/scene/scene.h"
#include "host/core.h"
#include "host/plugins.h"

namespace {

namespace fs = std::filesystem;
using namespace varnex;

// Exit codes: 0 done, 1 the scene, a plug-in or the image failed, 2 a bad command line.
constexpr int EXIT_FAILED = 1;

std::string binaryFolder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

// Keeps the loaded plug-ins for the life of the command.
std::vector<std::unique_ptr<PluginLibrary>> loadPlugins(const std::string& dir) {
    const std::string folder = dir.empty() ? binaryFolder() : dir;
    std::vector<std::string> errors;
    if (!dir.empty() && !fs::is_directory(folder)) {
        std::fprintf(stderr, "varnex: warning: the plug-in folder %s does not exist\n", folder.c_str());
        return {};
    }
    auto libs = LoadPluginFolder(folder, errors);
    for (const std::string& e : errors) std::fprintf(stderr, "varnex: warning: %s\n", e.c_str());
    return libs;
}

const char* superClassName(SClass_ID id) {
    switch (id) {
        case TEXMAP_CLASS_ID: return "texture map";
        case REF_TARGET_CLASS_ID: return "reference target";
        case REF_MAKER_CLASS_ID: return "reference maker";
        case PARAMETER_BLOCK2_CLASS_ID: return "parameter block";
        default: return "other";
    }
}

int listClasses(const std::string& pluginDir) {
    const auto libs = loadPlugins(pluginDir);
    std::printf("%-18s %-18s %-24s %-24s %s\n", "class", "internal name", "class ID", "super class", "category");
    int n = 0;
    for (const auto& lib : libs) {
        for (int i = 0; i < lib->numClasses(); ++i) {
            ClassDesc* cd = lib->classDesc(i);
            if (!cd) continue;
            char id[40], super[40];
            std::snprintf(id, sizeof id, "(0x%08lX, 0x%08lX)", cd->ClassID().PartA(), cd->ClassID().PartB());
            std::snprintf(super, sizeof super, "0x%lX %s", cd->SuperClassID(), superClassName(cd->SuperClassID()));
            const char* internal = cd->InternalName();
            std::printf("%-18s %-18s %-24s %-24s %s\n", cd->ClassName(), internal ? internal : "", id, super,
                        cd->Category() ? cd->Category() : "");
            ++n;
        }
    }
    if (n == 0) {
        std::fprintf(stderr, "varnex: no plug-in classes found in %s\n",
                     (pluginDir.empty() ? binaryFolder() : pluginDir).c_str());
        return EXIT_FAILED;
    }
    return 0;
}

struct RenderOptions {
    std::string scene, image, pluginDir, view, output, map;
    std::optional<int> width, height, samples, time, depth;
    int threads = 0;
    bool noFilter = false;
};

int renderCommand(const RenderOptions& o) {
    std::string error;
    if (!canWriteImage(o.image, error)) {
        std::fprintf(stderr, "varnex: %s\n", error.c_str());
        return EXIT_FAILED;
    }
    const auto libs = loadPlugins(o.pluginDir);
    std::unique_ptr<Scene> scene;
    try {
        scene = o.scene.empty() ? parseScene(DEMO_SCENE, "demo scene") : readScene(o.scene);
    } catch (const SceneError& e) {
        std::fprintf(stderr, "varnex: %s\n", e.what());
        return EXIT_FAILED;
    }
    RenderRequest& r = scene->render;
    if (o.width) r.width = *o.width;
    if (o.height) r.height = *o.height;
    if (o.samples) r.samples = *o.samples;
    if (o.time) r.time = *o.time;
    if (o.depth) r.depth = *o.depth;
    if (!o.view.empty()) r.view = o.view;
    if (!o.map.empty()) r.map = o.map;
    if (o.noFilter) r.filterMaps = false;
    if (!o.output.empty())
        r.output = o.output == "mono" ? OutputKind::Mono : o.output == "bump" ? OutputKind::Bump
                 : o.output == "normal" ? OutputKind::Normal : OutputKind::Color;
    if (r.view == "scene" && !scene->customView) {
        std::fprintf(stderr, "varnex: the view \"scene\" needs a \"scene\" section in the scene file\n");
        return EXIT_FAILED;
    }
    Texmap* map = scene->renderMap();
    if (!map) {
        if (!r.map.empty()) std::fprintf(stderr, "varnex: the scene has no map named %s\n", quotedText(r.map).c_str());
        else std::fprintf(stderr, "varnex: the scene has several maps; name the one to render (render.map or --map)\n");
        return EXIT_FAILED;
    }

    GetCOREInterface()->SetTime(r.time);
    Interval valid = FOREVER;
    for (const auto& [name, m] : scene->maps()) m->Update(r.time, valid);

    const auto start = std::chrono::steady_clock::now();
    const RenderView view(scene->view(), r.width, r.height, r.time);
    RenderSettings settings;
    settings.width = r.width;
    settings.height = r.height;
    settings.samples = r.samples;
    settings.time = r.time;
    settings.output = r.output;
    settings.threads = o.threads;
    settings.filterMaps = r.filterMaps;
    settings.bumpAmount = r.bumpAmount;
    settings.lit = r.lit;
    settings.progress = true;
    const TexmapShader shader(map);
    const Image image = render(view, shader, settings);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    if (!writeImage(image, o.image, r.depth, error)) {
        std::fprintf(stderr, "varnex: %s\n", error.c_str());
        return EXIT_FAILED;
    }
    std::printf("varnex: wrote %s (%d x %d, %d samples per pixel, %.2f s)\n", o.image.c_str(), r.width, r.height,
                sampleGridSide(r.samples) * sampleGridSide(r.samples), seconds);
    return 0;
}

int sceneCommand(const std::string& in, const std::string& out, const std::string& pluginDir) {
    const auto libs = loadPlugins(pluginDir);
    try {
        const std::unique_ptr<Scene> scene = in.empty() ? parseScene(DEMO_SCENE, "demo scene") : readScene(in);
        if (out == "-") {
            std::fputs(sceneText(*scene).c_str(), stdout);
            return 0;
        }
        std::string error;
        if (!writeScene(*scene, out, error)) {
            std::fprintf(stderr, "varnex: %s\n", error.c_str());
            return EXIT_FAILED;
        }
    } catch (const SceneError& e) {
        std::fprintf(stderr, "varnex: %s\n", e.what());
        return EXIT_FAILED;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"varnex: renders Varnex texture maps from scene files"};
    app.require_subcommand(1);
    app.failure_message(CLI::FailureMessage::help);

    RenderOptions ro;
    CLI::App* renderCmd = app.add_subcommand("render", "Render a scene (the built-in demo when none is given)");
    renderCmd->add_option("scene", ro.scene, "Scene file (JSON)")->check(CLI::ExistingFile);
    renderCmd->add_option("-o,--image", ro.image, "Image to write: .png (8 or 16 bit), .exr (float), .tif, ...")->required();
    renderCmd->add_option("--threads", ro.threads, "Render threads (default: every core)")->check(CLI::Range(1, 4096));
    renderCmd->add_option("--width", ro.width, "Image width in pixels")->check(CLI::Range(1, 65536));
    renderCmd->add_option("--height", ro.height, "Image height in pixels")->check(CLI::Range(1, 65536));
    renderCmd->add_option("--samples", ro.samples, "Samples per pixel (a square grid)")->check(CLI::Range(1, 4096));
    renderCmd->add_option("--time", ro.time, "Time in ticks (4800 a second)");
    renderCmd->add_option("--view", ro.view, "View: sphere, plane, box, bake or scene")
        ->check(CLI::IsMember({"sphere", "plane", "box", "bake", "scene"}));
    renderCmd->add_option("--output", ro.output, "Output: color, mono, bump or normal")
        ->check(CLI::IsMember({"color", "mono", "bump", "normal"}));
    renderCmd->add_option("--map", ro.map, "Name of the map to render");
    renderCmd->add_option("--depth", ro.depth, "Bits per channel: 8 or 16 (PNG, TIFF), 16 or 32 (OpenEXR)")
        ->check(CLI::IsMember({8, 16, 32}));
    renderCmd->add_flag("--no-filter", ro.noFilter, "Evaluate maps unfiltered");
    renderCmd->add_option("--plugins", ro.pluginDir, "Plug-in folder (default: the folder of varnex)");

    std::string classesDir;
    CLI::App* classesCmd = app.add_subcommand("classes", "List the classes the plug-ins offer");
    classesCmd->add_option("--plugins", classesDir, "Plug-in folder (default: the folder of varnex)");

    std::string sceneIn, sceneOut, sceneDir;
    CLI::App* sceneCmd = app.add_subcommand("scene", "Read a scene and write it in canonical form");
    sceneCmd->add_option("scene", sceneIn, "Scene file (JSON); the demo scene when none is given")->check(CLI::ExistingFile);
    sceneCmd->add_option("-o,--out", sceneOut, "Scene file to write, - for the standard output")->required();
    sceneCmd->add_option("--plugins", sceneDir, "Plug-in folder (default: the folder of varnex)");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }
    if (*renderCmd) return renderCommand(ro);
    if (*classesCmd) return listClasses(classesDir);
    return sceneCommand(sceneIn, sceneOut, sceneDir);
}
