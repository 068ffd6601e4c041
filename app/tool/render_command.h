// `varnex render`: a scene (or the built-in demo, or a scene on the standard input) rendered
// as one image or a range of frames, one or several outputs from one pass, the whole image
// or a region of it, colour-managed and written through a temporary file each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/tool/progress.h"
#include "host/time.h"

namespace varnex {

// What the tool says besides errors.
enum class Verbosity { Quiet, Normal, Verbose };

struct RenderOptions {
    std::string scene;                // empty: the demo; "-": the standard input
    std::string image;                // may hold "####", "%04d" and "{output}"
    std::string pluginPath;           // --plugins
    std::string view, outputs, map, normals;
    std::optional<int> width, height, samples, depth, frame, quality;
    std::optional<TimeValue> time;
    std::string frames, region, strip;
    std::string pieceOf;              // --piece-of: -o names a piece of this image
    bool skipExisting = false;        // keep pieces this render has written already
    std::string compression, colorSpace, colorConfig;
    std::vector<std::string> overrides;  // MAP.PARAM=VALUE
    int threads = 0;
    bool noFilter = false;
    bool force = false;               // replace write-protected images
    bool alpha = false;               // normal maps keep their alpha
    std::optional<double> maxMemory;  // MiB the images may take; none: half of the machine's memory
    uint64_t maxImagePixels = 0;      // --max-image-pixels; 0: the host's default limit
    uint64_t maxSceneSize = 0;        // --max-scene-size, MiB; 0: the scene reader's default limit
    Verbosity verbosity = Verbosity::Normal;
    ProgressStyle progress = ProgressStyle::Auto;
};

// The version the tool reports and writes into its files.
extern const char* const VARNEX_VERSION_TEXT;

// Bytes the images of one render or bake may take when --max-memory does not say, and a
// size as people read it.
size_t defaultMemoryLimit();
std::string memoryText(size_t bytes);

// Exit code: 0 done, 1 the scene, a plug-in, a frame or an image failed, 2 a bad setting,
// 130 stopped by Ctrl-C (the image in progress is not written).
int renderCommand(const RenderOptions& options);

}  // namespace varnex
