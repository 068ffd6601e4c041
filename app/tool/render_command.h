// `varnex render`: a scene (or the built-in demo, or a scene on the standard input) rendered
// as one image or a range of frames, one or several outputs from one pass, the whole image
// or a region of it, colour-managed and written through a temporary file each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/render/renderer.h"
#include "app/tool/progress.h"
#include "app/tool/shared_options.h"
#include "host/time.h"

namespace varnex {

struct RenderOptions : SharedOptions {
    std::string scene;                // empty: the demo; "-": the standard input
    std::string view;
    bool seamless = false;            // a flat bake that wraps at its edges
    std::string pieceOf;              // --piece-of: -o names a piece of this image
    bool skipExisting = false;        // keep pieces this render has written already
};

// The version the tool reports and writes into its files.
extern const char* const VARNEX_VERSION_TEXT;

// Bytes the images of one render or bake may take when --max-memory does not say, and a
// size as people read it.
size_t defaultMemoryLimit();
std::string memoryText(size_t bytes);

// The bands of a render that fit in limit bytes beside writerBytes held by the file writers:
// the renderer's own choice where it fits, else fewer bands in flight and fewer rows, down to
// one band of SMALLEST_BAND_ROWS rows; none when even that does not fit.
constexpr int SMALLEST_BAND_ROWS = 32;
std::optional<BandSettings> fitBands(const RenderSettings& settings, size_t writerBytes, size_t limit);

// Exit code: 0 done, 1 the scene, a plug-in, a frame or an image failed, 2 a bad setting,
// 130 stopped by Ctrl-C (the image in progress is not written).
int renderCommand(const RenderOptions& options);

}  // namespace varnex
