#include "app/tool/render_command.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>

#include <sys/resource.h>
#include <unistd.h>

#include "app/render/image_writer.h"
#include "app/render/input_file.h"
#include "app/render/interrupt.h"
#include "app/render/render_session.h"
#include "app/render/renderer.h"
#include "app/render/seamless.h"
#include "app/scene/image_set.h"
#include "app/scene/overrides.h"
#include "app/scene/scene.h"
#include "app/tool/bake_command.h"
#include "app/tool/color_space.h"
#include "app/tool/frames.h"
#include "app/tool/messages.h"
#include "app/tool/output_files.h"
#include "app/tool/pieces.h"
#include "app/tool/plugin_path.h"
#include "host/core.h"
#include "host/image_files.h"

namespace varnex {

#ifndef VARNEX_VERSION
// Used when the build defines no version.
#define VARNEX_VERSION "0.0.0"
#endif
const char* const VARNEX_VERSION_TEXT = VARNEX_VERSION;

namespace {

const char* const USAGE_HINT = "Usage: varnex render [SCENE | -] -o IMAGE [OPTIONS] (varnex render --help lists the options)";

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// How long every thread was at work and what processor time the tiles took: a render that
// runs on fewer than all its threads for long, or whose processor time grows with the thread
// count, scales badly whatever the machine's load.
void reportRenderThreads(const std::string& label, const RenderStats& stats) {
    if (stats.threads.empty()) return;
    // Narrows to the period common to all threads: with one at work from 2 to 90 ms and another
    // from 5 to 95 ms, it is 5 to 90 ms. If no common period exists, the larger of the two ends is
    // printed, so the period shows as empty and not negative.
    double from = 0.0, to = stats.seconds, cpu = 0.0;
    for (const RenderThreadTimes& t : stats.threads) {
        from = std::max(from, t.began);
        to = std::min(to, t.ended);
        cpu += t.cpu;
    }
    std::fprintf(stderr,
                 "varnex: %s%zu render thread%s, all at work from %.1f ms to %.1f ms of %.1f ms, %.3f s of processor "
                 "time in tiles\n",
                 label.c_str(), stats.threads.size(), stats.threads.size() == 1 ? "" : "s", from * 1e3,
                 std::max(from, to) * 1e3, stats.seconds * 1e3, cpu);
}

// The qualified call is needed: inside this namespace the plain name would find only this
// function, which takes no hint.
int usage(const std::string& message) { return varnex::usage(message, USAGE_HINT); }

}  // namespace

// Bytes the images of a render may take unless --max-memory says otherwise: half of the
// machine's memory, leaving the rest to the system and the other programs, or less when
// the process has a lower limit of its own.
size_t defaultMemoryLimit() {
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
    // A machine with 16 GiB gives 8 GiB. When the system doesn't tell its memory, 4 GiB is
    // assumed.
    size_t limit = pages > 0 && pageSize > 0 ? static_cast<size_t>(pages) * static_cast<size_t>(pageSize) / 2
                                             : static_cast<size_t>(4) << 30;
    // The soft limits of address space and data also count code, libraries and scene, so the
    // images get three quarters: a limit of 4 GiB leaves 3 GiB. Dividing before multiplying keeps
    // a huge limit from overflowing.
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        struct rlimit rl {};
        if (getrlimit(resource, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
            limit = std::min(limit, static_cast<size_t>(rl.rlim_cur) / 4 * 3);
    }
    return limit;
}

// 512 MiB gives "512.0 MiB", and 1536 MiB gives "1.5 GiB".
std::string memoryText(size_t bytes) {
    char buf[32];
    const double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
    if (mib < 1024.0) std::snprintf(buf, sizeof buf, "%.1f MiB", mib);
    else std::snprintf(buf, sizeof buf, "%.1f GiB", mib / 1024.0);
    return buf;
}

std::optional<BandSettings> fitBands(const RenderSettings& settings, size_t writerBytes, size_t limit) {
    const int height = std::max(1, settings.region ? settings.region->height() : settings.height);
    BandSettings b;
    b.rows = bandRows(settings);
    b.inFlight = DEFAULT_BANDS_IN_FLIGHT;
    const auto need = [&] { return bandBytes(settings, b.rows) * static_cast<size_t>(b.inFlight) + writerBytes; };
    while (need() > limit && b.inFlight > 2) --b.inFlight;
    const int smallest = std::min(SMALLEST_BAND_ROWS, height);
    while (need() > limit && b.rows > smallest) b.rows = std::max(smallest, b.rows / 2);
    while (need() > limit && b.inFlight > 1) --b.inFlight;
    if (need() > limit) return std::nullopt;
    return b;
}

namespace {
// A farm piece keeps the pixels as the whole file takes them, exactly: 32-bit floats, lossless,
// untagged, with the description of the whole file it belongs to.
void asPiece(ImageWriteOptions& w, const std::string& description) {
    w.bits = 32;
    w.quality = 0;
    w.compression = "zip";
    w.oiioColorSpace.clear();
    w.chromaticities.clear();
    w.iccProfile.clear();
    w.metadata.emplace_back(PIECE_ATTRIBUTE, description);
}

// Names every image file of the scene that cannot be shown; true when there is one.
bool reportImageErrors(const Scene& scene, const std::string& label) {
    const std::vector<std::string> errors = imageErrors(scene);
    for (const std::string& e : errors) std::fprintf(stderr, "varnex: %simage %s\n", label.c_str(), e.c_str());
    // The hint depends on the wording of the error texts: if the phrase changes where they are
    // made, it must change here too.
    if (std::any_of(errors.begin(), errors.end(), [](const std::string& e) { return e.find("more than the limit") != std::string::npos; }))
        std::fprintf(stderr, "varnex: raise the limit with --max-image-pixels\n");
    return !errors.empty();
}

std::unique_ptr<Scene> loadScene(const RenderOptions& o, std::string& sceneName) {
    if (o.scene.empty()) {
        sceneName = "demo scene";
        return parseScene(DEMO_SCENE, sceneName);
    }
    if (o.scene == "-") {
        sceneName = "<stdin>";
        // The standard input may be a device or a pipe without end: bounded as a file is.
        std::string text;
        char buffer[1 << 16];
        while (std::cin.read(buffer, sizeof buffer) || std::cin.gcount() > 0) {
            text.append(buffer, static_cast<size_t>(std::cin.gcount()));
            if (text.size() > sceneFileLimit())
                throw SceneError("<stdin>: cannot read the scene: more than the limit of " + byteText(sceneFileLimit()) +
                                 " (--max-scene-size MIB raises it)");
        }
        return parseScene(text, sceneName);
    }
    sceneName = o.scene;
    return readScene(o.scene);
}

// Maps are compared by address; one that the scene doesn't list gives an empty name.
std::string mapName(const Scene& scene, Texmap* map) {
    for (const auto& [name, m] : scene.maps())
        if (m == map) return name;
    return "";
}

}  // namespace

int renderCommand(const RenderOptions& o) {
    const auto startup = Clock::now();
    const bool verbose = o.verbosity == Verbosity::Verbose, quiet = o.verbosity == Verbosity::Quiet;

    // ---- the command line's own values, before anything is loaded
    std::optional<std::vector<OutputKind>> outputs;
    std::string why;
    if (!o.outputs.empty() && !(outputs = parseOutputList(o.outputs, why))) return usage("--output: " + why);
    if (!o.frames.empty() && !parseFrameList(o.frames, why)) return usage("--frames: " + why);
    int regionValues[4];
    if (!o.region.empty() && !parseRegion(o.region, regionValues, why)) return usage("--region: " + why);
    int stripIndex = 1, strips = 1;
    if (!o.strip.empty() && !parseStrip(o.strip, stripIndex, strips, why)) return usage("--tile: " + why);
    const NormalConvention normals = o.normals == "directx" ? NormalConvention::DirectX : NormalConvention::OpenGL;
    // A piece: -o names the piece's OpenEXR file, --piece-of the whole image it belongs to.
    const bool piece = !o.pieceOf.empty();
    if (piece) {
        ImageFormat pf;
        std::string e;
        if (!imageFormat(o.image, 32, pf, e) || pf.name != "openexr" || pf.texture)
            return usage("--piece-of: the piece -o names is an OpenEXR file (.exr), not " + o.image);
        if ((o.image.find("{output}") == std::string::npos) != (o.pieceOf.find("{output}") == std::string::npos))
            return usage("--piece-of: the piece's name and the image's both hold {output}, or neither does");
    }
    if (o.skipExisting && !piece) return usage("--skip-existing keeps pieces already rendered: it needs --piece-of");
    // The whole image's name: the file written, or the one the piece belongs to.
    const std::string& wholeImage = piece ? o.pieceOf : o.image;

    std::string error;
    const std::unique_ptr<OutputColor> color = OutputColor::open(o.colorConfig, o.colorSpace, error);
    if (!color) return usage(error);

    // ---- plug-ins and the scene
    const LoadedPlugins plugins = loadPlugins(o.pluginPath);
    for (const std::string& e : plugins.errors) std::fprintf(stderr, "varnex: warning: %s\n", e.c_str());
    setImagePixelLimit(o.maxImagePixels ? o.maxImagePixels : kDefaultImagePixelLimit);
    setSceneFileLimit(o.maxSceneSize ? o.maxSceneSize << 20 : kDefaultSceneFileLimit);
    if (verbose)
        for (const auto& lib : plugins.libraries)
            std::fprintf(stderr, "varnex: plug-in %s (%d classes)\n", lib->path().c_str(), lib->numClasses());

    std::unique_ptr<Scene> scene;
    std::string sceneName;
    try {
        scene = loadScene(o, sceneName);
        for (const std::string& s : o.overrides) applyOverride(*scene, s);
    } catch (const SceneError& e) {
        return failed(e.what());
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
    if (outputs) r.outputs = *outputs;
    if (r.view == "scene" && !scene->customView)
        return failed("the view \"scene\" needs a \"scene\" section in the scene file");
    // A bake view that names a mesh object bakes the map into the mesh's UV layout.
    if (r.view == "bake" && !r.object.empty()) {
        if (o.seamless) return usage("--seamless makes a flat bake (the view \"bake\" without an \"object\")");
        if (piece) return usage("--piece-of: a bake into a mesh's layout writes its pieces with --region or --tile alone");
        BakeCommandOptions b;
        static_cast<SharedOptions&>(b) = o;
        b.overrides.clear();  // applied above
        b.outputs = outputListText(r.outputs);
        b.width = r.width;
        b.height = r.height;
        b.samples = r.samples;
        if (r.depth) b.depth = r.depth;
        b.time = r.time;
        return bakeScene(*scene, sceneName, b);
    }
    Texmap* map = scene->renderMap();
    if (!map) {
        if (!r.map.empty()) return failed("the scene has no map named " + quotedText(r.map));
        return failed("the scene has several maps; name the one to render (render.map or --map)");
    }

    // ---- frames and the part of the image
    std::vector<FrameJob> jobs;
    if (!frameJobs(o, r.time, r.fps, jobs, error)) return usage(error);
    if (piece && jobs.size() > 1 && !hasFrameToken(o.pieceOf))
        return usage("--piece-of: the image name " + o.pieceOf + " needs a frame token (#### or %04d) for " +
                     std::to_string(jobs.size()) + " frames");
    std::optional<PixelRegion> region;
    if (!imageRegion(o, r.width, r.height, region, error)) return usage(error);
    if (o.seamless) {
        if (r.view != "bake") return usage("--seamless makes a flat bake: it needs the view \"bake\", not " + quotedText(r.view));
        if (region || piece) return usage("--seamless: a seamless bake is made whole (no --region, --tile or --piece-of)");
    }
    const SeamlessBand band = seamlessBand(r.width, r.height);
    // The size rendered: a seamless bake's band more.
    const int renderW = r.width + (o.seamless ? band.x : 0), renderH = r.height + (o.seamless ? band.y : 0);

    // ---- the files: one per output with {output}, else all in one OpenEXR
    const bool perOutput = o.image.find("{output}") != std::string::npos;
    std::vector<FileTarget> targets;
    if (!fileTargets(wholeImage, r.outputs, targets, error)) return usage(error);
    ImageWriteOptions base;
    base.force = o.force;
    base.bits = r.depth;
    base.quality = o.quality.value_or(0);
    base.compression = o.compression;
    base.threads = o.threads;
    auto targetName = [&](const std::string& pattern, const FileTarget& t, const FrameJob& job) {
        return expandName(pattern, job.frame, perOutput ? outputName(r.outputs[t.outputs[0]]) : std::string());
    };
    for (const FileTarget& t : targets) {
        const std::string name = targetName(wholeImage, t, jobs[0]);
        ImageFormat f;
        if (!imageFormat(name, r.depth, f, error) || !checkWriteOptions(name, base, error)) return usage(error);
        if (!canWriteImage(targetName(o.image, t, jobs[0]), error, o.force)) return failed(error);
    }

    // ---- memory: the bands in flight and what each file's writer holds (a .tx its whole
    // image); a seamless bake holds its whole image, which its edges are folded over
    RenderSettings shape;
    shape.width = r.width;
    shape.height = r.height;
    shape.outputs = r.outputs;
    shape.region = region;
    const PixelRegion area = region.value_or(PixelRegion{0, 0, r.width, r.height});
    const auto layoutOf = [&](const FileTarget& t) {
        ImageLayout l;
        l.width = area.width();
        l.height = area.height();
        l.x = area.x0;
        l.y = area.y0;
        l.fullWidth = r.width;
        l.fullHeight = r.height;
        for (size_t i : t.outputs)
            l.partChannels.push_back(r.outputs[i] == OutputKind::Normal && !o.alpha ? 3 : outputChannels(r.outputs[i]));
        return l;
    };
    std::optional<BandSettings> bands;
    if (o.seamless) {
    {
        RenderSettings size;
        size.width = renderW;
        size.height = renderH;
        size.outputs = r.outputs;
        size.region = region;
        const size_t need = renderBytes(size);
        const size_t limit = o.maxMemory ? static_cast<size_t>(*o.maxMemory * 1024.0 * 1024.0) : defaultMemoryLimit();
        if (need > limit) {
            const int w = region ? region->width() : r.width, h = region ? region->height() : r.height;
            return failed("an image of " + std::to_string(w) + " x " + std::to_string(h) + " pixels for " +
                          outputListText(r.outputs) + " needs " + memoryText(need) + ", more than the limit of " +
                          memoryText(limit) + (o.maxMemory ? "" : " (half of this machine's memory)") +
                          "; --max-memory MIB raises it");
        }
    }
    } else {
        size_t writerBytes = 0;
        ImageWriteOptions held = base;
        if (piece) held.bits = 32;
        for (const FileTarget& t : targets) writerBytes += ImageStream::bytesHeld(targetName(o.image, t, jobs[0]), layoutOf(t), held);
        const size_t limit = o.maxMemory ? static_cast<size_t>(*o.maxMemory * 1024.0 * 1024.0) : defaultMemoryLimit();
        bands = fitBands(shape, writerBytes, limit);
        if (!bands) {
            const size_t smallest = bandBytes(shape, std::min(SMALLEST_BAND_ROWS, area.height())) + writerBytes;
            return failed("an image of " + std::to_string(area.width()) + " x " + std::to_string(area.height()) +
                          " pixels for " + outputListText(r.outputs) + " needs at least " + memoryText(smallest) +
                          " (one band of " + std::to_string(std::min(SMALLEST_BAND_ROWS, area.height())) + " rows" +
                          (writerBytes ? " and what the file writers hold" : "") + "), more than the limit of " +
                          memoryText(limit) + (o.maxMemory ? "" : " (half of this machine's memory)") +
                          "; --max-memory " + std::to_string(smallest / (1024 * 1024) + 1) + " or more works");
        }
    }

    const TexmapShader shader(map);
    const std::string name = mapName(*scene, map);
    // The file attributes and channels of one target of a frame, as the whole image's file
    // takes them.
    auto fileOptions = [&](const FileTarget& t, const FrameJob& job, const ImageFormat& f) {
        ImageWriteOptions w = base;
        FileInfo info;
        for (size_t i : t.outputs) {
            const OutputKind kind = r.outputs[i];
            const int channels = outputChannels(kind) - (kind == OutputKind::Normal && !o.alpha ? 1 : 0);
            const std::vector<std::string> names = fileChannelNames(kind, channels, t.outputs.size() > 1);
            w.channelNames.insert(w.channelNames.end(), names.begin(), names.end());
            info.outputs.push_back(kind);
        }
        info.scene = sceneName;
        info.map = name;
        info.time = job.time;
        info.frame = job.frame;
        info.periodic = o.seamless;
        tagFile(w, f, *color, info);
        return w;
    };
    // A piece's description: everything that shapes its pixels and the whole file.
    const std::string pieceKey = !piece ? std::string() : textDigest([&] {
        std::ostringstream k;
        k << sceneText(*scene) << "\nsize " << r.width << "x" << r.height << " samples " << r.samples << " view "
          << r.view << " map " << name << " filter " << r.filterMaps << " outputs " << outputListText(r.outputs)
          << " normals " << o.normals << " colour " << color->source() << "|" << color->space(false) << "|"
          << color->space(true) << "|" << color->dataSpace() << " varnex " << VARNEX_VERSION_TEXT;
        return k.str();
    }());
    auto pieceInfo = [&](const FileTarget& t, const FrameJob& job, const ImageFormat& f, const ImageWriteOptions& w) {
        PieceInfo p;
        p.target = targetName(o.pieceOf, t, job);
        p.scene = sceneName;
        p.key = pieceKey;
        p.frame = job.frame;
        p.fullWidth = r.width;
        p.fullHeight = r.height;
        const PixelRegion whole{0, 0, r.width, r.height};
        const PixelRegion& at = region ? *region : whole;
        p.x0 = at.x0, p.y0 = at.y0, p.x1 = at.x1, p.y1 = at.y1;
        if (!o.strip.empty() && o.region.empty()) p.tile = stripIndex, p.tiles = strips;
        p.samples = r.samples;
        std::vector<OutputKind> kinds;
        for (size_t i : t.outputs) kinds.push_back(r.outputs[i]);
        p.outputs = outputListText(kinds);
        p.channels = w.channelNames;
        p.floating = f.floating;
        p.bits = f.bits;
        p.quality = w.quality;
        p.compression = w.compression;
        p.colorSpace = w.colorSpace;
        p.oiioColorSpace = w.oiioColorSpace;
        p.chromaticities = w.chromaticities;
        p.iccProfile = w.iccProfile;
        p.metadata = w.metadata;
        for (auto& [key, value] : p.metadata)
            if (key == "DateTime") value.clear();
        return p;
    };

    GetCOREInterface()->SetTime(r.time);
    if (verbose) {
        std::fprintf(stderr, "varnex: scene %s, map \"%s\", view %s, %d x %d, %d samples per pixel, outputs %s\n",
                     sceneName.c_str(), mapName(*scene, map).c_str(), r.view.c_str(), r.width, r.height, r.samples,
                     outputListText(r.outputs).c_str());
        std::fprintf(stderr, "varnex: colour: configuration %s, 8/16-bit files %s, float files %s, data %s\n",
                     color->source().c_str(), color->space(false).c_str(), color->space(true).c_str(),
                     color->dataSpace().c_str());
        std::fprintf(stderr, "varnex: start-up %.3f s\n", since(startup));
    }

    catchInterrupts();
    ProgressReport progress(quiet ? ProgressStyle::None : o.progress);
    double renderTotal = 0.0, writeTotal = 0.0;
    for (size_t j = 0; j < jobs.size(); ++j) {
        const FrameJob& job = jobs[j];
        const std::string label = job.frame ? "frame " + std::to_string(*job.frame) + ": " : "";
        if (o.skipExisting) {
            // A piece already written by this render (an earlier try of the same task) is kept.
            std::string kept;
            bool all = true;
            for (const FileTarget& t : targets) {
                ImageFormat f;
                imageFormat(targetName(wholeImage, t, job), r.depth, f, error);
                const std::string file = targetName(o.image, t, job);
                PieceInfo found;
                std::string why;
                if (access(file.c_str(), F_OK) != 0 || !readPiece(file, found, why) ||
                    pieceText(found) != pieceText(pieceInfo(t, job, f, fileOptions(t, job, f)))) {
                    all = false;
                    break;
                }
                kept += (kept.empty() ? "" : ", ") + file;
            }
            if (all) {
                if (!quiet) std::printf("varnex: %skept %s (already rendered)\n", label.c_str(), kept.c_str());
                continue;
            }
        }
        const auto renderStart = Clock::now();
        GetCOREInterface()->SetTime(job.time);
        Interval valid = FOREVER;
        for (const auto& [n, m] : scene->maps()) m->Update(job.time, valid);
        if (reportImageErrors(*scene, label)) return EXIT_FAILED;
        const RenderView view(o.seamless ? seamlessView(scene->view(), r.width, r.height, band) : scene->view(), renderW,
                              renderH, job.time);
        RenderSettings settings;
        settings.width = renderW;
        settings.height = renderH;
        settings.samples = r.samples;
        settings.time = job.time;
        settings.outputs = r.outputs;
        settings.normals = normals;
        settings.region = region;
        settings.threads = o.threads;
        settings.filterMaps = r.filterMaps;
        settings.bumpAmount = r.bumpAmount;
        settings.lit = r.lit;
        settings.progress = &progress;
        RenderStats stats;
        settings.stats = &stats;
        progress.startFrame(job.frame, static_cast<int>(j + 1), static_cast<int>(jobs.size()));
        double renderSeconds = 0, writeSeconds = 0;
        std::string written;
        if (!o.seamless) {
        // A file per target, written band by band as the render goes on.
        std::vector<ImageStream> streams(targets.size());
        std::vector<ImageFormat> formats(targets.size());
        std::vector<std::string> files(targets.size());
        for (size_t ti = 0; ti < targets.size(); ++ti) {
            const FileTarget& t = targets[ti];
            files[ti] = targetName(o.image, t, job);
            imageFormat(targetName(wholeImage, t, job), r.depth, formats[ti], error);
            ImageWriteOptions w = fileOptions(t, job, formats[ti]);
            if (piece) asPiece(w, pieceText(pieceInfo(t, job, formats[ti], w)));
            if (!streams[ti].open(files[ti], layoutOf(t), w, error)) return failed(label + error);
            if (verbose && !streams[ti].streams())
                std::fprintf(stderr, "varnex: %s%s: a texture file's mip levels need the whole image; it is held "
                                     "until the render ends\n", label.c_str(), printable(files[ti]).c_str());
        }
        std::string writeError;
        const auto sink = [&](std::vector<Image>& band) {
            for (size_t ti = 0; ti < targets.size(); ++ti) {
                std::vector<const Image*> parts;
                for (size_t i : targets[ti].outputs) {
                    const OutputKind kind = r.outputs[i];
                    if (!isDataOutput(kind)) color->convert(band[i], formats[ti].floating, o.threads);
                    if (kind == OutputKind::Normal && !o.alpha) dropNormalAlpha(band[i]);
                    parts.push_back(&band[i]);
                }
                if (!streams[ti].write(parts, writeError)) return false;
            }
            return true;
        };
        bool rendered = false;
        {
            const RenderSession session(map, job.time, view.desc().inMtlEditor ? RENDERBEGIN_IN_MEDIT : 0);
            rendered = renderBands(view, shader, settings, *bands, sink);
        }
        if (interrupted()) return interruptedExit();
        if (!rendered) return failed(label + (writeError.empty() ? std::string("the render stopped") : writeError));
        // The render's time ends with its last pixel; the writing of the bands before it ran
        // beside the render, and what came after counts as the write.
        const double handOver = std::max(0.0, stats.seconds - stats.shaded);
        renderSeconds = since(renderStart) - handOver;
        if (verbose) reportRenderThreads(label, stats);
        // A file whose pixels fail to read shows only once the render reaches it: then no
        // file is put in place.
        if (reportImageErrors(*scene, label)) return EXIT_FAILED;

        const auto writeStart = Clock::now();
        for (size_t ti = 0; ti < targets.size(); ++ti) {
            if (!streams[ti].finish(error)) return interrupted() ? interruptedExit() : failed(label + error);
            written += (written.empty() ? "" : ", ") + files[ti];
        }
        writeSeconds = since(writeStart) + handOver;
        } else {
        // A seamless bake: its whole image rendered, its edges folded, then written.
        std::vector<Image> images;
        {
            const RenderSession session(map, job.time, view.desc().inMtlEditor ? RENDERBEGIN_IN_MEDIT : 0);
            images = renderOutputs(view, shader, settings);
        }
        if (interrupted()) return interruptedExit();
        if (o.seamless)
            for (size_t i = 0; i < images.size(); ++i)
                images[i] = seamlessFold(images[i], r.width, r.height, band, r.outputs[i]);
        renderSeconds = since(renderStart);
        if (verbose) reportRenderThreads(label, stats);
        // A file whose pixels fail to read shows only once the render reaches it.
        if (reportImageErrors(*scene, label)) return EXIT_FAILED;

        const auto writeStart = Clock::now();
        for (const FileTarget& t : targets) {
            const std::string file = targetName(o.image, t, job);
            ImageFormat f;
            imageFormat(targetName(wholeImage, t, job), r.depth, f, error);
            ImageWriteOptions w = fileOptions(t, job, f);
            std::vector<const Image*> parts;
            for (size_t i : t.outputs) {
                const OutputKind kind = r.outputs[i];
                if (!isDataOutput(kind)) color->convert(images[i], f.floating, o.threads);
                if (kind == OutputKind::Normal && !o.alpha) dropNormalAlpha(images[i]);
                parts.push_back(&images[i]);
            }
            if (piece) asPiece(w, pieceText(pieceInfo(t, job, f, w)));
            if (!writeImage(parts, file, w, error)) return interrupted() ? interruptedExit() : failed(label + error);
            written += (written.empty() ? "" : ", ") + file;
        }
        writeSeconds = since(writeStart);
        }
        renderTotal += renderSeconds;
        writeTotal += writeSeconds;
        if (!quiet) {
            const int w = region ? region->width() : r.width, h = region ? region->height() : r.height;
            std::printf("varnex: %swrote %s (%d x %d%s, %d samples per pixel, render %.2f s, write %.2f s)\n",
                        label.c_str(), printable(written).c_str(), w, h,
                        region ? (" at " + std::to_string(region->x0) + "," + std::to_string(region->y0) + " of " +
                                  std::to_string(r.width) + " x " + std::to_string(r.height)).c_str()
                               : "",
                        r.samples, renderSeconds, writeSeconds);
            std::fflush(stdout);
        }
    }
    if (verbose)
        std::fprintf(stderr, "varnex: %zu image%s: render %.3f s, write %.3f s, in all %.3f s\n", jobs.size(),
                     jobs.size() == 1 ? "" : "s", renderTotal, writeTotal, since(startup));
    return 0;
}

}  // namespace varnex
