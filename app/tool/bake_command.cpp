#include "app/tool/bake_command.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/bake/bake.h"
#include "app/bake/uv_layout.h"
#include "app/render/image_writer.h"
#include "app/render/interrupt.h"
#include "app/render/render_session.h"
#include "app/scene/mesh_objects.h"
#include "app/scene/scene.h"
#include "app/tool/color_space.h"
#include "app/tool/frames.h"
#include "app/tool/input_check.h"
#include "app/tool/messages.h"
#include "app/tool/number_flags.h"
#include "app/tool/output_files.h"
#include "app/tool/plugin_path.h"
#include "app/tool/render_command.h"
#include "host/core.h"

namespace varnex {

namespace {

constexpr const char* UDIM_TOKEN = "<UDIM>";
const char* const USAGE_HINT = "Usage: varnex bake SCENE --object NAME -o IMAGE [OPTIONS] (varnex bake --help lists the options)";

int usage(const std::string& message) { return varnex::usage(message, USAGE_HINT); }

std::string replaced(std::string text, const std::string& token, const std::string& with) {
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + with.size()))
        text.replace(at, token.size(), with);
    return text;
}

// The file of one output of one tile.
std::string fileName(const std::string& pattern, OutputKind output, int udim) {
    return replaced(expandName(pattern, std::nullopt, outputName(output)), UDIM_TOKEN, std::to_string(udim));
}

}  // namespace

CLI::App* addBakeCommand(CLI::App& app, BakeCommandOptions& o) {
    CLI::App* cmd = app.add_subcommand("bake", "Bake the scene's map into the UV layout of a mesh object");
    cmd->add_option("scene", o.scene, "Scene file (JSON) with the mesh in its \"scene\" section")
        ->required()->check(existingInput());
    cmd->add_option("--object", o.object, "Name of the mesh object to bake (default: the scene's render \"object\")");
    cmd->add_option("-o,--image", o.image,
                    "Image to write; {output} is replaced by the output's name, <UDIM> by the tile number")
        ->required();
    cmd->add_option("--output", o.outputs, "Outputs from one pass, comma-separated: " + outputNames() +
                                               " (default color)");
    cmd->add_option("--size", o.size, "Texels of each tile, across and down (default 1024)")->check(CLI::Range(1, 16384));
    cmd->add_option("--width", o.width, "Texels across each tile")->check(CLI::Range(1, 16384));
    cmd->add_option("--height", o.height, "Texels down each tile")->check(CLI::Range(1, 16384));
    cmd->add_option("--samples", o.samples, "Samples per texel (default: the scene's render samples)")
        ->check(CLI::Range(1, 4096));
    cmd->add_option("--margin", o.margin, "Texels by which the islands are extended (default 16)")->check(CLI::Range(0, 4096));
    cmd->add_option("--channel", o.channel, "Map channel whose UV layout is baked (default 1)")->check(CLI::Range(1, 99));
    cmd->add_option("--normals", o.normals, "Normal map convention: opengl (+Y, default) or directx (-Y)")
        ->check(CLI::IsMember({"opengl", "directx"}));
    cmd->add_option("--time", o.time, "Time in ticks (4800 a second)");
    cmd->add_option("--map", o.map, "Name of the map to bake");
    cmd->add_option("-d,--depth", o.depth, "Bits per channel: 8 or 16 (PNG, TIFF), 16 or 32 (OpenEXR, TIFF)")
        ->check(CLI::IsMember({8, 16, 32}));
    cmd->add_option("--compression", o.compression, "OpenEXR or TIFF compression");
    cmd->add_option("--colorspace", o.colorSpace, "Colour space of the colour output (as varnex render)");
    cmd->add_option("--colorconfig", o.colorConfig, "OpenColorIO configuration (default: $OCIO, else the built-in one)");
    cmd->add_option("--threads", o.threads, "Bake threads (default: every core)")->check(CLI::Range(1, 4096));
    cmd->add_flag("--no-filter", o.noFilter, "Evaluate maps unfiltered");
    cmd->add_flag("--force", o.force, "Replace a write-protected image");
    cmd->add_flag("--alpha", o.alpha, "Keep the alpha of normal maps (RGB without it by default)");
    cmd->add_option("--max-memory", o.maxMemory,
                    "Memory the images may take, in MiB (default: half of the machine's memory)")
        ->check(memoryMiB());
    cmd->add_option("--max-scene-size", o.maxSceneSize, "Largest scene file to read, in MiB (default 64)")
        ->check(CLI::Range(1, 1 << 20));
    cmd->add_option("--plugins", o.pluginPath, "Plug-in folders, colon-separated (before $VARNEX_PLUGIN_PATH and the "
                                               "tool's own)");
    return cmd;
}

int bakeCommand(const BakeCommandOptions& o) {
    const LoadedPlugins plugins = loadPlugins(o.pluginPath);
    for (const std::string& e : plugins.errors) std::fprintf(stderr, "varnex: warning: %s\n", e.c_str());
    std::unique_ptr<Scene> scene;
    setSceneFileLimit(o.maxSceneSize ? o.maxSceneSize << 20 : kDefaultSceneFileLimit);
    try {
        scene = readScene(o.scene);
    } catch (const SceneError& e) {
        return failed(e.what());
    }
    return bakeScene(*scene, o.scene, o);
}

int bakeScene(Scene& sceneRef, const std::string& sceneName, const BakeCommandOptions& opts) {
    Scene* scene = &sceneRef;
    BakeCommandOptions o = opts;
    o.scene = sceneName;
    if (o.object.empty()) o.object = scene->render.object;
    if (o.object.empty()) return usage("name the mesh object to bake: --object NAME, or \"object\" in the render settings");
    std::string error;
    BakeSettings settings;
    const auto outputs = parseOutputList(o.outputs, error);
    if (!outputs) return usage("--output: " + error);
    settings.outputs = *outputs;
    if (settings.outputs.size() > 1 && o.image.find("{output}") == std::string::npos)
        return usage(std::to_string(settings.outputs.size()) + " outputs need {output} in the image name (for example " +
                     "bake_{output}.png)");
    const std::unique_ptr<OutputColor> color = OutputColor::open(o.colorConfig, o.colorSpace, error);
    if (!color) return usage(error);
    ImageWriteOptions base;
    base.bits = o.depth.value_or(0);
    base.compression = o.compression;
    base.threads = o.threads;
    base.force = o.force;
    for (OutputKind k : settings.outputs) {
        const std::string name = fileName(o.image, k, UDIM_FIRST);
        ImageFormat f;
        if (!imageFormat(name, base.bits, f, error) || !checkWriteOptions(name, base, error)) return usage(error);
        if (!canWriteImage(name, error, o.force)) return failed(error);
    }

    if (!scene->customView) return failed(o.scene + ": a bake needs the mesh in the scene's \"scene\" section");
    RenderRequest& r = scene->render;
    if (!o.map.empty()) r.map = o.map;
    if (o.time) r.time = *o.time;
    Texmap* map = scene->renderMap();
    if (!map) {
        if (!r.map.empty()) return failed("the scene has no map named " + quotedText(r.map));
        return failed("the scene has several maps; name the one to bake (render.map or --map)");
    }
    std::string mapName;
    for (const auto& [name, m] : scene->maps())
        if (m == map) mapName = name;
    const ViewDesc viewDesc = *scene->customView;
    // From here Ctrl-C stops the bake at its next texel; until the bake begins it is noted.
    catchInterrupts();
    for (const std::string& w : meshWarnings(viewDesc)) std::fprintf(stderr, "varnex: warning: %s\n", w.c_str());

    settings.width = o.width.value_or(o.size);
    settings.height = o.height.value_or(o.size);
    settings.samples = o.samples.value_or(r.samples);
    settings.channel = o.channel;
    settings.margin = o.margin;
    settings.time = r.time;
    settings.filterMaps = r.filterMaps && !o.noFilter;
    settings.bumpAmount = r.bumpAmount;
    settings.normals = o.normals == "directx" ? NormalConvention::DirectX : NormalConvention::OpenGL;
    settings.threads = o.threads;

    GetCOREInterface()->SetTime(r.time);
    Interval valid = FOREVER;
    for (const auto& [name, m] : scene->maps()) m->Update(r.time, valid);

    const auto start = std::chrono::steady_clock::now();
    // The shading samples are made in world space: the scene's camera has no part in a bake.
    const RenderView view(bakeViewOf(viewDesc), r.width, r.height, r.time);
    RenderObject* object = nullptr;
    std::string names;
    for (size_t i = 0; i < view.numObjects(); ++i) {
        RenderObject& obj = view.object(i);
        if (obj.desc().name == o.object) object = &obj;
        if (obj.desc().kind == ObjectKind::Mesh && !obj.desc().name.empty())
            names += (names.empty() ? "" : ", ") + quotedText(obj.desc().name);
    }
    if (!object)
        return failed("the scene has no object named " + quotedText(o.object) + " (its meshes: " +
                      (names.empty() ? std::string("none with a name") : names) + ")");
    const std::string problem = bakeProblem(*object, settings.channel);
    if (!problem.empty()) return failed("cannot bake: " + problem);

    // Every tile's images are held until they are written: refused before baking when they
    // would not fit.
    {
        const UVLayout layout(*object->mesh(), settings.channel - 1);
        size_t perTexel = 1;
        for (OutputKind k : settings.outputs) perTexel += sizeof(float) * static_cast<size_t>(outputChannels(k));
        const size_t need = layout.tiles().size() * static_cast<size_t>(settings.width) * settings.height * perTexel;
        const size_t limit = o.maxMemory ? static_cast<size_t>(*o.maxMemory * 1024.0 * 1024.0) : defaultMemoryLimit();
        if (need > limit)
            return failed(std::to_string(layout.tiles().size()) + " tile(s) of " + std::to_string(settings.width) + " x " +
                          std::to_string(settings.height) + " texels for " + outputListText(settings.outputs) +
                          " need " + memoryText(need) + ", more than the limit of " + memoryText(limit) +
                          (o.maxMemory ? "" : " (half of this machine's memory)") + "; --max-memory MIB raises it");
    }

    const TexmapShader shader(map);
    BakeResult result;
    {
        // A bake is a production render to the maps.
        const RenderSession session(map, r.time, 0);
        result = bake(view, *object, shader, settings);
    }
    if (interrupted()) return interruptedExit();
    if (!result.missingChannels.empty()) {
        const int ch = result.missingChannels.front();
        return failed("cannot bake: the map reads map channel " + std::to_string(ch) + ", and " + bakeProblem(*object, ch));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (result.tiles.empty())
        return failed("cannot bake: no triangle of " + quotedText(o.object) + " lies in a UDIM tile (U 0 to 10, V from 0)");
    // A tile that a triangle's box reaches but no texel of which lies on a triangle (a sliver,
    // or UVs so large that the tiles hold only a thread of them) is an empty image: told, and
    // a bake of nothing but such tiles is no bake.
    std::vector<int> empty;
    for (const BakedTile& t : result.tiles)
        if (std::find(t.covered.begin(), t.covered.end(), 1) == t.covered.end()) empty.push_back(t.udim);
    const std::string beyond =
        result.beyondTriangles > 0 ? std::to_string(result.beyondTriangles) +
                                         " triangles reach past the UDIM tiles (U 0 to 10, V 0 to 100)"
                                   : std::string();
    if (empty.size() == result.tiles.size())
        return failed("cannot bake: no texel of the " + std::to_string(empty.size()) + " UDIM tile(s) that the UVs of " +
                      quotedText(o.object) + " reach lies on a triangle" + (beyond.empty() ? "" : "; " + beyond));
    if (!empty.empty()) {
        std::string list;
        for (size_t i = 0; i < empty.size() && i < 10; ++i) list += (i ? ", " : "") + std::to_string(empty[i]);
        if (empty.size() > 10) list += ", ...";
        std::fprintf(stderr, "varnex: warning: %zu UDIM tile(s) hold no texel of a triangle and are written empty: %s\n",
                     empty.size(), list.c_str());
    }
    const bool udims = result.tiles.size() > 1 || result.tiles[0].udim != UDIM_FIRST;
    if (udims && o.image.find(UDIM_TOKEN) == std::string::npos) {
        std::string list;
        for (const BakedTile& t : result.tiles) list += (list.empty() ? "" : ", ") + std::to_string(t.udim);
        return failed("the UVs of " + quotedText(o.object) + " reach the UDIM tiles " + list + ": put " + UDIM_TOKEN +
                      " in the image name");
    }
    if (result.overlapTexels > 0)
        std::fprintf(stderr, "varnex: warning: %ld texels lie on more than one triangle (overlapping UVs); "
                             "each takes the lowest-numbered triangle\n", result.overlapTexels);
    if (!beyond.empty())
        std::fprintf(stderr, "varnex: warning: %s; only their parts inside are baked\n", beyond.c_str());
    if (result.outsideTriangles > 0)
        std::fprintf(stderr, "varnex: warning: %d triangles lie outside every UDIM tile and are not baked\n",
                     result.outsideTriangles);

    for (BakedTile& t : result.tiles)
        for (size_t i = 0; i < settings.outputs.size(); ++i) {
            const OutputKind kind = settings.outputs[i];
            const std::string file = fileName(o.image, kind, t.udim);
            ImageFormat f;
            imageFormat(file, base.bits, f, error);
            ImageWriteOptions w = base;
            if (!isDataOutput(kind)) color->convert(t.images[i], f.floating, o.threads);
            if (kind == OutputKind::Normal && !o.alpha) dropNormalAlpha(t.images[i]);
            FileInfo info;
            info.scene = o.scene;
            info.map = mapName;
            info.object = o.object;
            info.time = r.time;
            info.udim = t.udim;
            info.outputs = {kind};
            tagFile(w, f, *color, info);
            if (!writeImage(t.images[i], file, w, error)) return interrupted() ? interruptedExit() : failed(error);
            std::printf("varnex: wrote %s (%s, %d x %d)\n", printable(file).c_str(), outputName(kind), settings.width,
                        settings.height);
        }
    std::printf("varnex: baked %s in %.2f s (%d samples per texel)\n", quotedText(o.object).c_str(), seconds,
                settings.samples);
    return 0;
}

}  // namespace varnex
