// Renders a view of one map into an image: tiles on all cores, stratified super-sampling,
// the same image whatever the thread count.
#pragma once

#include <optional>
#include <vector>

#include "app/render/view.h"
#include "host/texmap.h"

namespace varnex {

enum class OutputKind {
    Color,   // RGBA, associated alpha: the map's colour (lit in lit views) over the background,
             // alpha = coverage times the map's alpha
    Mono,    // one channel: the map's scalar value, unlit
    Bump,    // RGB: a grey surface lit through the bump-perturbed normal
    Normal,  // RGB: the perturbed normal in the tangent frame of channel 1, 0.5 + 0.5 * n
};

struct RenderSettings {
    int width = 256;
    int height = 256;
    int samples = 1;                  // per pixel; rounded up to a square grid n x n
    TimeValue time = 0;               // ticks
    OutputKind output = OutputKind::Color;
    int threads = 0;                  // 0: every core
    bool filterMaps = true;
    float bumpAmount = 0.3f;          // scale of the bump vector added to the normal (the host material's default 30%)
    std::optional<bool> lit;          // light the colour; unset: as the view says
    bool progress = false;            // show progress on stderr when it is a terminal
};

// Pixels from the top left, channels interleaved.
struct Image {
    int width = 0, height = 0, channels = 0;
    std::vector<float> pixels;
    float at(int x, int y, int c) const { return pixels[(static_cast<size_t>(y) * width + x) * channels + c]; }
};

int outputChannels(OutputKind kind);

// What the renderer asks of a map for one sample; shared by all render threads.
class SampleShader {
public:
    virtual ~SampleShader() = default;
    virtual AColor color(ShadeContext& sc) const = 0;
    virtual float mono(ShadeContext& sc) const = 0;
    virtual Point3 bump(ShadeContext& sc) const = 0;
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

// Sub-sample grid side for a sample count: the smallest n with n * n >= samples.
int sampleGridSide(int samples);

Image render(const RenderView& view, const SampleShader& shader, const RenderSettings& settings);

}  // namespace varnex
