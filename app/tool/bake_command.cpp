#include "app/tool/bake_command.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/bake/bake.h"
#include "app/bake/uv_layout.h"
#include "app/render/image_writer.h"
#include "app/render/interrupt.h"
#include "app/render/render_session.h"
#include "app/scene/image_set.h"
#include "app/scene/mesh_objects.h"
#include "app/scene/overrides.h"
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
#include "host/image_files.h"

namespace varnex {

namespace {

constexpr const char* UDIM_TOKEN = "<UDIM>";
const char* const USAGE_HINT = "Usage: varnex bake SCENE --object NAME -o IMAGE [OPTIONS] (varnex bake --help lists the options)";

// The qualified call picks the two-argument function of the namespace, so this wrapper does not
// call itself.
int usage(const std::string& message) { return varnex::usage(message, USAGE_HINT); }

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The search resumes behind the inserted text, so a replacement that contains the token is not
// expanded again.
std::string replaced(std::string text, const std::string& token, const std::string& with) {
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + with.size()))
        text.replace(at, token.size(), with);
    return text;
}

}  // namespace

CLI::App* addBakeCommand(CLI::App& app, BakeCommandOptions& o) {
    CLI::App* cmd = app.add_subcommand("bake", "Bake the scene's map into the UV layout of a mesh object");
    cmd->add_option("scene", o.scene, "Scene file (JSON) with the mesh in its \"scene\" section")
        ->required()->check(existingInput());
    cmd->add_option("--object", o.object, "Name of the mesh object to bake (default: the scene's render \"object\")");
    addSharedOptions(cmd, o, OptionsFor::Bake);
    cmd->add_option("--size", o.size, "Texels of each tile, across and down (default 1024)")->check(CLI::Range(1, 16384));
    cmd->add_option("--margin", o.margin, "Texels by which the islands are extended (default 16)")->check(CLI::Range(0, 4096));
    cmd->add_option("--channel", o.channel, "Map channel whose UV layout is baked (default 1)")->check(CLI::Range(1, 99));
    return cmd;
}

int bakeCommand(const BakeCommandOptions& o) {
    const LoadedPlugins plugins = loadPlugins(o.pluginPath);
    for (const std::string& e : plugins.errors) std::fprintf(stderr, "varnex: warning: %s\n", e.c_str());
    if (o.verbosity == Verbosity::Verbose)
        for (const auto& lib : plugins.libraries)
            std::fprintf(stderr, "varnex: plug-in %s (%d classes)\n", lib->path().c_str(), lib->numClasses());
    setImagePixelLimit(o.maxImagePixels ? o.maxImagePixels : kDefaultImagePixelLimit);
    std::unique_ptr<Scene> scene;
    setSceneFileLimit(o.maxSceneSize ? o.maxSceneSize << 20 : kDefaultSceneFileLimit);
    try {
        scene = readScene(o.scene);
        for (const std::string& s : o.overrides) applyOverride(*scene, s);
    } catch (const SceneError& e) {
        return failed(e.what());
    }
    return bakeScene(*scene, o.scene, o);
}

int bakeScene(Scene& sceneRef, const std::string& sceneName, const BakeCommandOptions& opts) {
    const auto startup = Clock::now();
    Scene* scene = &sceneRef;
    BakeCommandOptions o = opts;
    o.scene = sceneName;
    const bool verbose = o.verbosity == Verbosity::Verbose, quiet = o.verbosity == Verbosity::Quiet;
    if (o.object.empty()) o.object = scene->render.object;
    if (o.object.empty()) return usage("name the mesh object to bake: --object NAME, or \"object\" in the render settings");
    std::string error;
    BakeSettings settings;
    const auto outputs = parseOutputList(o.outputs.empty() ? std::string("color") : o.outputs, error);
    if (!outputs) return usage("--output: " + error);
    settings.outputs = *outputs;
    std::vector<FileTarget> targets;
    if (!fileTargets(o.image, settings.outputs, targets, error)) return usage(error);
    const std::unique_ptr<OutputColor> color = OutputColor::open(o.colorConfig, o.colorSpace, error);
    if (!color) return usage(error);

    RenderRequest& r = scene->render;
    if (!o.map.empty()) r.map = o.map;
    if (o.time) r.time = *o.time;
    settings.width = o.width.value_or(o.size);
    settings.height = o.height.value_or(o.size);
    if (!imageRegion(o, settings.width, settings.height, settings.region, error)) return usage(error);
    std::vector<FrameJob> jobs;
    if (!frameJobs(o, r.time, r.fps, jobs, error)) return usage(error);

    ImageWriteOptions base;
    base.bits = o.depth.value_or(0);
    base.quality = o.quality.value_or(0);
    base.compression = o.compression;
    base.threads = o.threads;
    base.force = o.force;
    const bool perOutput = o.image.find("{output}") != std::string::npos;
    const auto fileName = [&](const FileTarget& t, const FrameJob& job, int udim) {
        return replaced(expandName(o.image, job.frame, perOutput ? outputName(settings.outputs[t.outputs[0]]) : std::string()),
                        UDIM_TOKEN, std::to_string(udim));
    };
    for (const FileTarget& t : targets) {
        const std::string name = fileName(t, jobs[0], UDIM_FIRST);
        ImageFormat f;
        if (!imageFormat(name, base.bits, f, error) || !checkWriteOptions(name, base, error)) return usage(error);
        if (!canWriteImage(name, error, o.force)) return failed(error);
    }

    if (!scene->customView) return failed(o.scene + ": a bake needs the mesh in the scene's \"scene\" section");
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

    settings.samples = o.samples.value_or(r.samples);
    settings.channel = o.channel;
    settings.margin = o.margin;
    settings.filterMaps = r.filterMaps && !o.noFilter;
    settings.bumpAmount = r.bumpAmount;
    settings.normals = o.normals == "directx" ? NormalConvention::DirectX : NormalConvention::OpenGL;
    settings.threads = o.threads;
    ProgressReport progress(quiet ? ProgressStyle::None : o.progress);
    settings.progress = &progress;

    for (size_t j = 0; j < jobs.size(); ++j) {
        const FrameJob& job = jobs[j];
        const std::string label = job.frame ? "frame " + std::to_string(*job.frame) + ": " : "";
        const auto start = Clock::now();
        settings.time = job.time;
        GetCOREInterface()->SetTime(job.time);
        Interval valid = FOREVER;
        for (const auto& [name, m] : scene->maps()) m->Update(job.time, valid);
        if (const std::vector<std::string> errors = imageErrors(*scene); !errors.empty()) {
            for (const std::string& e : errors) std::fprintf(stderr, "varnex: %simage %s\n", label.c_str(), e.c_str());
            return EXIT_FAILED;
        }

        // The shading samples are made in world space: the scene's camera has no part in a bake.
        const RenderView view(bakeViewOf(viewDesc), r.width, r.height, job.time);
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

        const UVLayout layout(*object->mesh(), settings.channel - 1);
        if (j == 0) {
            // Every tile's images are held until they are written: refused before baking when
            // they would not fit.
            size_t perTexel = 1;
            for (OutputKind k : settings.outputs) perTexel += sizeof(float) * static_cast<size_t>(outputChannels(k));
            const PixelRegion held = bakedTexels(settings);
            const size_t need = layout.tiles().size() * static_cast<size_t>(held.width()) * held.height() * perTexel;
            const size_t limit = o.maxMemory ? static_cast<size_t>(*o.maxMemory * 1024.0 * 1024.0) : defaultMemoryLimit();
            if (need > limit)
                return failed(std::to_string(layout.tiles().size()) + " tile(s) of " + std::to_string(settings.width) +
                              " x " + std::to_string(settings.height) + " texels for " + outputListText(settings.outputs) +
                              " need " + memoryText(need) + ", more than the limit of " + memoryText(limit) +
                              (o.maxMemory ? "" : " (half of this machine's memory)") + "; --max-memory MIB raises it");
            if (verbose) {
                std::fprintf(stderr,
                             "varnex: scene %s, map \"%s\", object \"%s\", channel %d, %zu tile(s) of %d x %d texels, "
                             "%d samples per texel, margin %d, outputs %s\n",
                             o.scene.c_str(), mapName.c_str(), o.object.c_str(), settings.channel, layout.tiles().size(),
                             settings.width, settings.height, settings.samples, settings.margin,
                             outputListText(settings.outputs).c_str());
                std::fprintf(stderr, "varnex: colour: configuration %s, 8/16-bit files %s, float files %s, data %s\n",
                             color->source().c_str(), color->space(false).c_str(), color->space(true).c_str(),
                             color->dataSpace().c_str());
                std::fprintf(stderr, "varnex: start-up %.3f s\n", since(startup));
            }
        }

        progress.startFrame(job.frame, static_cast<int>(j + 1), static_cast<int>(jobs.size()));
        const TexmapShader shader(map);
        BakeResult result;
        {
            // A bake is a production render to the maps.
            const RenderSession session(map, job.time, 0);
            result = bake(view, *object, shader, settings);
        }
        if (interrupted()) return interruptedExit();
        if (!result.missingChannels.empty()) {
            const int ch = result.missingChannels.front();
            return failed("cannot bake: the map reads map channel " + std::to_string(ch) + ", and " +
                          bakeProblem(*object, ch));
        }
        const double seconds = since(start);
        if (result.tiles.empty())
            return failed("cannot bake: no triangle of " + quotedText(o.object) + " lies in a UDIM tile (U 0 to 10, V from 0)");
        // A tile that a triangle's box reaches but no texel of which lies on a triangle (a sliver,
        // or UVs so large that the tiles hold only a thread of them) is an empty image: told, and
        // a bake of nothing but such tiles is no bake. A farm's piece may well lie beside the
        // islands: it is written as it is.
        std::vector<int> empty;
        for (const BakedTile& t : result.tiles)
            if (std::find(t.covered.begin(), t.covered.end(), 1) == t.covered.end()) empty.push_back(t.udim);
        const std::string beyond =
            result.beyondTriangles > 0 ? std::to_string(result.beyondTriangles) +
                                             " triangles reach past the UDIM tiles (U 0 to 10, V 0 to 100)"
                                       : std::string();
        if (!settings.region && empty.size() == result.tiles.size())
            return failed("cannot bake: no texel of the " + std::to_string(empty.size()) + " UDIM tile(s) that the UVs of " +
                          quotedText(o.object) + " reach lies on a triangle" + (beyond.empty() ? "" : "; " + beyond));
        if (j == 0 && !settings.region && !empty.empty()) {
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
        if (j == 0 && result.overlapTexels > 0)
            std::fprintf(stderr, "varnex: warning: %ld texels lie on more than one triangle (overlapping UVs); "
                                 "each takes the lowest-numbered triangle\n", result.overlapTexels);
        if (j == 0 && !beyond.empty())
            std::fprintf(stderr, "varnex: warning: %s; only their parts inside are baked\n", beyond.c_str());
        if (j == 0 && result.outsideTriangles > 0)
            std::fprintf(stderr, "varnex: warning: %d triangles lie outside every UDIM tile and are not baked\n",
                         result.outsideTriangles);

        const auto writeStart = Clock::now();
        for (BakedTile& tile : result.tiles)
            for (const FileTarget& t : targets) {
                const std::string file = fileName(t, job, tile.udim);
                ImageFormat f;
                imageFormat(file, base.bits, f, error);
                ImageWriteOptions w = base;
                std::vector<const Image*> parts;
                FileInfo info;
                for (size_t i : t.outputs) {
                    const OutputKind kind = settings.outputs[i];
                    Image& im = tile.images[i];
                    if (!isDataOutput(kind)) color->convert(im, f.floating, o.threads);
                    if (kind == OutputKind::Normal && !o.alpha) dropNormalAlpha(im);
                    parts.push_back(&im);
                    const std::vector<std::string> channels = fileChannelNames(kind, im.channels, t.outputs.size() > 1);
                    w.channelNames.insert(w.channelNames.end(), channels.begin(), channels.end());
                    info.outputs.push_back(kind);
                }
                info.scene = o.scene;
                info.map = mapName;
                info.object = o.object;
                info.time = job.time;
                info.frame = job.frame;
                info.udim = tile.udim;
                tagFile(w, f, *color, info);
                if (!writeImage(parts, file, w, error)) return interrupted() ? interruptedExit() : failed(label + error);
                if (!quiet) {
                    const Image& im = *parts[0];
                    std::printf("varnex: %swrote %s (%s, %d x %d%s)\n", label.c_str(), printable(file).c_str(),
                                outputListText(info.outputs).c_str(), im.width, im.height,
                                settings.region ? (" at " + std::to_string(im.x) + "," + std::to_string(im.y) + " of " +
                                                   std::to_string(settings.width) + " x " + std::to_string(settings.height))
                                                      .c_str()
                                                : "");
                }
            }
        if (!quiet) {
            std::printf("varnex: %sbaked %s in %.2f s (%d samples per texel)\n", label.c_str(), quotedText(o.object).c_str(),
                        seconds, settings.samples);
            std::fflush(stdout);
        }
        if (verbose) std::fprintf(stderr, "varnex: %swrite %.3f s\n", label.c_str(), since(writeStart));
    }
    return 0;
}

}  // namespace varnex
