#include "app/tool/shared_options.h"

#include <cmath>

#include "app/scene/located_json.h"
#include "app/tool/frames.h"
#include "app/tool/messages.h"
#include "app/tool/number_flags.h"

namespace varnex {

const char* const PLUGINS_HELP =
    "Plug-in folders, colon-separated, in place of the search (default: $VARNEX_PLUGIN_PATH, then the "
    "tool's own folder and ../lib/varnex/plugins beside it)";

void SharedOptions::finish() {
    verbosity = verbose ? Verbosity::Verbose : quiet ? Verbosity::Quiet : Verbosity::Normal;
    progress = progressText == "bar"     ? ProgressStyle::Bar
             : progressText == "lines"   ? ProgressStyle::Lines
             : progressText == "json"    ? ProgressStyle::Json
             : progressText == "none"    ? ProgressStyle::None
                                         : ProgressStyle::Auto;
}

void addSharedOptions(CLI::App* cmd, SharedOptions& o, OptionsFor what) {
    const bool bake = what == OptionsFor::Bake;
    const std::string unit = bake ? "texels" : "pixels";
    cmd->add_option("-o,--image", o.image,
                    std::string("Image to write: .png (8 or 16 bit), .jpg, .tif (8, 16 or 32 bit), .exr (16 or 32 bit), "
                                ".hdr, .tx (a tiled, mip-mapped texture); #### or %04d stand for the frame, {output} "
                                "for the output's name") +
                        (bake ? ", <UDIM> for the tile number" : ""))
        ->required();
    cmd->add_option("--output", o.outputs,
                    "Outputs, comma-separated, from one pass: color, mono, bump, normal, height; several go "
                    "to one file each ({output} in the image name) or to the channels of one OpenEXR (default color)");
    cmd->add_option("--map", o.map, bake ? "Name of the map to bake" : "Name of the map to render");
    cmd->add_option("--set", o.overrides, "Override a parameter: MAP.PARAM=VALUE (repeatable)");
    cmd->add_option("--normal", o.normals, "Normal map convention: opengl (+Y, the default) or directx (-Y)")
        ->check(CLI::IsMember({"opengl", "directx"}));
    // The name bakes once took, kept out of the help.
    cmd->add_option("--normals", o.normals)->check(CLI::IsMember({"opengl", "directx"}))->group("");
    cmd->add_flag("--alpha", o.alpha, "Keep the alpha of normal maps (RGB without it by default)");

    cmd->add_option("--width", o.width, bake ? "Texels across each tile" : "Image width in pixels (default: the scene's)")
        ->check(CLI::Range(1, bake ? 16384 : 65536));
    cmd->add_option("--height", o.height, bake ? "Texels down each tile" : "Image height in pixels (default: the scene's)")
        ->check(CLI::Range(1, bake ? 16384 : 65536));
    cmd->add_option("--samples", o.samples,
                    "Samples per " + std::string(bake ? "texel" : "pixel") +
                        ", exactly: one in each row and column of an N x N grid of it, the same on every run "
                        "(default: the scene's, else 1 at the centre)")
        ->check(CLI::Range(1, 4096));

    CLI::Option* timeOpt = cmd->add_option("--time", o.time, "The time to " + std::string(bake ? "bake" : "render") +
                                                                  ", in ticks (4800 a second)");
    CLI::Option* frameOpt = cmd->add_option("--frame", o.frame, "The frame to " + std::string(bake ? "bake" : "render") +
                                                                    ", at the scene's fps (default 30)");
    cmd->add_option("--frames", o.frames, "Frames: 1-90, 1-90x2 (every second), lists 1,5,10-20")
        ->excludes(timeOpt)
        ->excludes(frameOpt);
    timeOpt->excludes(frameOpt);
    cmd->add_option("--region", o.region,
                    "Only " + unit + " X0 <= x < X1, Y0 <= y < Y1 of the full " + (bake ? "tile" : "image") +
                        ", with its sampling (a farm's piece)");
    cmd->add_option("--tile", o.strip, std::string("Strip I of N (1 <= I <= N) of the ") + (bake ? "tile" : "image") +
                                          " or the region (a farm's piece)");

    cmd->add_option("-d,--depth", o.depth,
                    "Bits per channel: 8 or 16 (PNG), 8 (JPEG), 8, 16 or 32 (TIFF, .tx), 16 or 32 (OpenEXR)")
        ->check(CLI::IsMember({8, 16, 32}));
    cmd->add_option("--quality", o.quality, "JPEG quality, 1 to 100")->check(CLI::Range(1, 100));
    cmd->add_option("--compression", o.compression,
                    "OpenEXR (zip, zips, piz, dwaa, none, ...) or TIFF (lzw, zip, packbits, none) compression, "
                    "or PNG's zlib level 0 to 9 (default 3)");
    cmd->add_option("--colorspace", o.colorSpace,
                    "Colour space of colour outputs (default: sRGB in 8/16-bit files, linear Rec.709 in float "
                    "files); the built-in configuration has sRGB - Texture, Linear Rec.709 (sRGB), ACEScg, "
                    "Linear Rec.2020 and Raw");
    cmd->add_option("--colorconfig", o.colorConfig, "OpenColorIO configuration (default: $OCIO, else the built-in one)");

    cmd->add_option("--threads", o.threads, std::string(bake ? "Bake" : "Render") + " threads (default: every core)")
        ->check(CLI::Range(1, 4096));
    cmd->add_flag("--no-filter", o.noFilter, "Evaluate maps unfiltered");
    cmd->add_flag("--force", o.force, "Replace a write-protected image");
    cmd->add_option("--max-memory", o.maxMemory, "Memory the images may take, in MiB (default: half of the machine's memory)")
        ->check(memoryMiB());
    cmd->add_option("--max-image-pixels", o.maxImagePixels, "Largest image file to read, in pixels (width x height)")
        ->check(positiveCount());
    cmd->add_option("--max-scene-size", o.maxSceneSize, "Largest scene file to read, in MiB (default 64)")
        ->check(CLI::Range(1, 1 << 20));
    cmd->add_option("--plugins", o.pluginPath, PLUGINS_HELP);
    cmd->add_option("--progress", o.progressText,
                    "Progress on the standard error: auto (a bar on a terminal, else a line every few "
                    "seconds), bar, lines, json (frame, fraction, elapsed, remaining) or none")
        ->check(CLI::IsMember({"auto", "bar", "lines", "json", "none"}));
    CLI::Option* verboseOpt = cmd->add_flag("-v,--verbose", o.verbose, "Settings, timings per phase and the plug-ins loaded");
    cmd->add_flag("-q,--quiet", o.quiet, "Errors only")->excludes(verboseOpt);
}

bool frameJobs(const SharedOptions& o, TimeValue time, double fps, std::vector<FrameJob>& jobs, std::string& error) {
    jobs.clear();
    if (!o.frames.empty()) {
        const std::optional<std::vector<int>> frames = parseFrameList(o.frames, error);
        if (!frames) {
            error = "--frames: " + error;
            return false;
        }
        for (int f : *frames) jobs.push_back({f, frameTicks(f, fps)});
    } else if (o.frame) {
        jobs.push_back({*o.frame, frameTicks(*o.frame, fps)});
    } else {
        // A frame token with no frame given takes the frame at the time.
        const int frame = static_cast<int>(std::lround(static_cast<double>(time) * fps / TICKS_PER_SEC));
        jobs.push_back({hasFrameToken(o.image) ? std::optional<int>(frame) : std::nullopt, time});
    }
    if (jobs.size() > 1 && !hasFrameToken(o.image)) {
        error = "the image name " + quotedText(o.image) + " needs a frame token (#### or %04d) for " + std::to_string(jobs.size()) +
                " frames";
        return false;
    }
    return true;
}

bool imageRegion(const SharedOptions& o, int width, int height, std::optional<PixelRegion>& region, std::string& error) {
    region.reset();
    if (!o.region.empty()) {
        int v[4];
        if (!parseRegion(o.region, v, error)) {
            error = "--region: " + error;
            return false;
        }
        region = PixelRegion{v[0], v[1], v[2], v[3]};
        if (!checkRegion(*region, width, height, error)) {
            error = "--region: " + error;
            return false;
        }
    }
    if (!o.strip.empty()) {
        int index = 1, strips = 1;
        if (!parseStrip(o.strip, index, strips, error)) {
            error = "--tile: " + error;
            return false;
        }
        const PixelRegion whole = region.value_or(PixelRegion{0, 0, width, height});
        const int h = whole.height();
        if (strips > h) {
            error = "--tile: " + std::to_string(strips) + " strips of an image " + std::to_string(h) +
                    " pixels high would leave some empty";
            return false;
        }
        region = PixelRegion{whole.x0, whole.y0 + static_cast<int>(static_cast<long long>(h) * (index - 1) / strips),
                             whole.x1, whole.y0 + static_cast<int>(static_cast<long long>(h) * index / strips)};
    }
    return true;
}

}  // namespace varnex
