// The options `varnex render` and `varnex bake` share: one definition each, the same names,
// checks and help in both commands, and the frames, region and strip they ask for worked out
// the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "app/render/renderer.h"
#include "app/tool/progress.h"
#include "host/time.h"

namespace varnex {

// What the tool says besides errors.
enum class Verbosity { Quiet, Normal, Verbose };

// How the plug-in folders are searched, as every command's --plugins help says it.
extern const char* const PLUGINS_HELP;

struct SharedOptions {
    std::string image;                // may hold "####", "%04d", "{output}" (and for a bake "<UDIM>")
    std::string pluginPath;           // --plugins: replaces the search
    std::string outputs, map, normals;
    std::optional<int> width, height, samples, depth, frame, quality;
    std::optional<TimeValue> time;
    std::string frames, region, strip;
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

    // As the command line gave them, before finish() turns them into the two above.
    std::string progressText = "auto";
    bool verbose = false, quiet = false;
    // Sets verbosity and progress from what the command line gave.
    void finish();
};

// What the shared options apply to, for their help: a render's image or a bake's tiles.
enum class OptionsFor { Render, Bake };

// Adds the shared options to a command.
void addSharedOptions(CLI::App* cmd, SharedOptions& o, OptionsFor what);

// One image to make: a frame (or none) at a tick.
struct FrameJob {
    std::optional<int> frame;
    TimeValue time;
};

// The frames the options ask for (--frames, --frame, else one image at `time`, a frame
// where the image name has a frame token); false with a usage message when the image name
// lacks the token several frames need.
bool frameJobs(const SharedOptions& o, TimeValue time, double fps, std::vector<FrameJob>& jobs, std::string& error);

// The part of a width x height image the options ask for (--region, then strip I of N of it,
// --tile); none for the whole. False with a usage message naming the option.
bool imageRegion(const SharedOptions& o, int width, int height, std::optional<PixelRegion>& region, std::string& error);

}  // namespace varnex
