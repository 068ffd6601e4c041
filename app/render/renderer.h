// Renders a view of one map into images, one per requested output, from one pass over the
// samples: tiles on all cores, a stratified pattern of exactly the requested number of
// samples per pixel, the same images whatever the thread count, and any rectangle of the
// image on its own with the sampling of the whole.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/render/outputs.h"
#include "app/render/sample_outputs.h"
#include "app/render/view.h"
#include "host/texmap.h"

namespace varnex {

// Pixels x0 <= x < x1, y0 <= y < y1 of the full image, y down from the top.
struct PixelRegion {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
    bool operator==(const PixelRegion&) const = default;
};

// Told of the render's progress from the render threads, possibly several at once.
class RenderProgress {
public:
    virtual ~RenderProgress() = default;
    virtual void advance(int tilesDone, int tiles) = 0;
};

// What each thread of a render did, for a caller that asks (the tool's verbose report): when
// it began its first tile and ended its last, in seconds from the start of renderOutputs, and
// the processor time it took between the two. Beginnings and ends spread apart show the time
// the render ran on fewer than all its threads; processor time that grows with the thread
// count shows threads slowing each other down. Neither depends much on what else the
// machine runs, unlike the render's duration.
struct RenderThreadTimes {
    double began = 0, ended = 0;
    double cpu = 0;
    int tiles = 0;
};

struct RenderStats {
    double seconds = 0;                      // renderOutputs from start to end
    double shaded = 0;                       // when the last pixel was shaded (renderBands: before the last hand-over)
    std::vector<RenderThreadTimes> threads;  // those that rendered a tile, by beginning
};

struct RenderSettings {
    int width = 256;
    int height = 256;
    int samples = 1;                  // per pixel, exactly
    TimeValue time = 0;               // ticks
    std::vector<OutputKind> outputs{OutputKind::Color};
    NormalConvention normals = NormalConvention::OpenGL;
    std::optional<PixelRegion> region;  // none: the whole image
    int threads = 0;                  // 0: every core
    bool filterMaps = true;
    float bumpAmount = 0.3f;          // scale of the bump vector added to the normal (the host material's default 30%)
    std::optional<bool> lit;          // light the colour; unset: as the view says
    RenderProgress* progress = nullptr;
    // When given and set, the tiles not yet begun are skipped and the render returns at once
    // with unfinished images: the editor's preview stops this way when an edit arrives.
    const std::atomic<bool>* cancel = nullptr;
    RenderStats* stats = nullptr;     // when given, filled in
};

// An allocator whose resize leaves new floats unset: the render threads write every pixel
// of their own tiles, so the pages are first touched in parallel rather than cleared by one
// thread beforehand (at 2048 x 2048 that clearing alone was a tenth of a render on every core).
template <class T>
struct UninitializedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() = default;
    template <class U>
    UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

using RenderedPixels = std::vector<float, UninitializedAllocator<float>>;

// Pixels from the top left of the rendered rectangle, channels interleaved. A crop keeps
// its place in the full image (x, y) and the full image's size.
struct Image {
    int width = 0, height = 0, channels = 0;
    int x = 0, y = 0;                 // top left pixel in the full image
    int fullWidth = 0, fullHeight = 0;
    RenderedPixels pixels;
    float at(int px, int py, int c) const { return pixels[(static_cast<size_t>(py) * width + px) * channels + c]; }
};

// The shader of a host texture map; the map must be updated for the render time.
class TexmapShader final : public SampleShader {
public:
    explicit TexmapShader(Texmap* map) : map_(map) {}
    AColor color(ShadeContext& sc) const override { return map_->EvalColor(sc); }
    float mono(ShadeContext& sc) const override { return map_->EvalMono(sc); }
    Point3 bump(ShadeContext& sc) const override { return map_->EvalNormalPerturb(sc); }

private:
    Texmap* map_;
};

// Maps evaluate their sub-maps by recursion on the render thread's stack. A scene may chain
// at most MAX_MAP_DEPTH maps, each the sub-map of the one before, and render threads get
// STACK_PER_MAP_LEVEL bytes of stack for each: several times what the deepest-framed map
// uses (under 1 KB a level in an optimised build), with room for sanitizer builds.
constexpr int MAX_MAP_DEPTH = 1000;
constexpr size_t STACK_PER_MAP_LEVEL = 16 * 1024;
constexpr size_t RENDER_STACK_SIZE = 2 * 1024 * 1024 + MAX_MAP_DEPTH * STACK_PER_MAP_LEVEL;

// Runs work (a task arena's parallel loop) with RENDER_STACK_SIZE bytes of stack on every
// thread that takes part: the scheduler's workers and the calling side.
void runWithRenderStacks(const std::function<void()>& work);

// Sub-pixel position of sample k of n in pixel (px, py), both coordinates in [0, 1): one
// sample in each of n rows and in each of n columns of the pixel, spread over the square
// by a lattice and shifted by a hash of the pixel (a single sample sits at the centre).
Point2 samplePosition(int px, int py, int k, int n);

// Whether a region lies inside a width x height image and is not empty; else a message.
bool checkRegion(const PixelRegion& region, int width, int height, std::string& error);

// Bytes the images of renderOutputs take for the settings: what a caller weighs against the
// memory at hand before it renders.
size_t renderBytes(const RenderSettings& settings);

// Rendering in bands of rows, top down, each band handed over once finished while the later
// ones render: memory holds the bands in flight, not the image.
struct BandSettings {
    int rows = 0;      // rows of a band (the last may be fewer); 0: chosen by bandRows
    int inFlight = 0;  // bands rendered or held at once, at least 1; 0: DEFAULT_BANDS_IN_FLIGHT
};
constexpr int DEFAULT_BANDS_IN_FLIGHT = 3;
// Rows of the bands the renderer chooses for the settings: about 8 MiB of pixels over all
// outputs, a whole number of tile rows, never more than the image.
int bandRows(const RenderSettings& settings);
// Bytes one band of that many rows takes for the settings' outputs.
size_t bandBytes(const RenderSettings& settings, int rows);

// Given each finished band in order, on the calling thread: one image per output, the band's
// rows at their place in the full image (y; x and the full size as renderOutputs gives them).
// The sink may change the pixels. False stops the render (the tiles not yet begun are skipped).
using BandSink = std::function<bool(std::vector<Image>& band)>;

// renderOutputs in bands: the same pixels, whatever the bands and thread count. False when
// the sink stopped it, an interrupt came or the settings' cancel was set.
bool renderBands(const RenderView& view, const SampleShader& shader, const RenderSettings& settings,
                 const BandSettings& bands, const BandSink& sink);

// One image per output of the settings, in their order.
std::vector<Image> renderOutputs(const RenderView& view, const SampleShader& shader, const RenderSettings& settings);
// The first output's image.
Image render(const RenderView& view, const SampleShader& shader, const RenderSettings& settings);

}  // namespace varnex
