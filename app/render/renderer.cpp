#include "app/render/renderer.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "app/render/render_context.h"

namespace varnex {

namespace {

constexpr int TILE_SIZE = 32;
// Grey of the surface that shows the bump.
constexpr float BUMP_GREY = 0.8f;

// An integer hash of three numbers (a murmur-style finaliser over a mixed sum) for the
// sub-sample jitter: it depends on the pixel and the sub-sample only, never on the thread.
uint32_t hash3(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

// Top 24 bits as a fraction in [0, 1).
float unitFloat(uint32_t h) { return static_cast<float>(h >> 8) * (1.0f / 16777216.0f); }

class Progress {
public:
    Progress(int total, bool show) : total_(total), show_(show && isatty(STDERR_FILENO)) {}
    void step() {
        if (!show_) return;
        const int d = ++done_;
        const int pct = d * 100 / total_;
        int prev = shown_.load();
        while (pct > prev) {
            if (shown_.compare_exchange_weak(prev, pct)) {
                std::fprintf(stderr, "\rvarnex: rendering %3d%%", pct);
                break;
            }
        }
    }
    void finish() {
        if (show_) std::fprintf(stderr, "\n");
    }

private:
    int total_;
    bool show_;
    std::atomic<int> done_{0};
    std::atomic<int> shown_{-1};
};

class PixelShader {
public:
    PixelShader(const RenderView& view, const SampleShader& shader, const RenderSettings& settings)
        : view_(view), shader_(shader), settings_(settings),
          lit_(settings.lit.value_or(view.desc().lit)),
          n_(sampleGridSide(settings.samples)), step_(1.0f / static_cast<float>(n_)),
          channels_(outputChannels(settings.output)) {}

    void shade(RenderShadeContext& sc, int px, int py, float* out) const {
        float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int j = 0; j < n_; ++j) {
            for (int i = 0; i < n_; ++i) {
                float ox = 0.5f, oy = 0.5f;
                if (n_ > 1) {
                    const uint32_t k = static_cast<uint32_t>(j * n_ + i) * 2u;
                    ox = (static_cast<float>(i) + unitFloat(hash3(px, py, k))) * step_;
                    oy = (static_cast<float>(j) + unitFloat(hash3(px, py, k + 1u))) * step_;
                }
                const float sx = static_cast<float>(px) + ox, sy = static_cast<float>(py) + oy;
                SurfaceSample& s = sc.sample();
                if (!traceSample(view_, sx, sy, step_, s)) {
                    background(sx, sy, 1.0f, acc);
                    continue;
                }
                sc.begin();
                const float cover = surface(sc, acc);
                if (cover < 1.0f) background(sx, sy, 1.0f - cover, acc);
            }
        }
        const float inv = 1.0f / static_cast<float>(n_ * n_);
        for (int c = 0; c < channels_; ++c) out[c] = acc[c] * inv;
    }

private:
    // Adds the background at (sx, sy) with weight w.
    void background(float sx, float sy, float w, float* acc) const {
        switch (settings_.output) {
            case OutputKind::Mono: return;
            case OutputKind::Normal:
                acc[0] += 0.5f * w;
                acc[1] += 0.5f * w;
                acc[2] += w;
                return;
            case OutputKind::Color:
            case OutputKind::Bump: {
                if (view_.desc().background != Background::Checker) return;
                // Eight squares along the shorter image side.
                const float square = static_cast<float>(std::min(view_.camera().width(), view_.camera().height())) / 8.0f;
                const int cx = static_cast<int>(std::floor(sx / square)), cy = static_cast<int>(std::floor(sy / square));
                const float g = (((cx + cy) & 1) ? 0.55f : 0.3f) * w;
                acc[0] += g;
                acc[1] += g;
                acc[2] += g;
                if (settings_.output == OutputKind::Color) acc[3] += w;
                return;
            }
        }
    }

    // Adds the surface sample; returns how much of it the surface covers (the colour's alpha,
    // 1 for the other outputs), the rest being background.
    float surface(RenderShadeContext& sc, float* acc) const {
        switch (settings_.output) {
            case OutputKind::Color: {
                const AColor c = shader_.color(sc);
                Color rgb = c.rgb();
                if (lit_) rgb = rgb * (sc.ambientLight + sc.DiffuseIllum());
                // Colours are written with associated alpha: the map's alpha lets the
                // background through.
                const float a = std::isfinite(c.a) ? std::clamp(c.a, 0.0f, 1.0f) : 1.0f;
                acc[0] += rgb.r * a;
                acc[1] += rgb.g * a;
                acc[2] += rgb.b * a;
                acc[3] += a;
                return a;
            }
            case OutputKind::Mono: acc[0] += shader_.mono(sc); return 1.0f;
            case OutputKind::Bump: {
                const Point3 n = perturbed(sc);
                sc.SetNormal(n);
                const Color light = (sc.ambientLight + sc.DiffuseIllum()) * BUMP_GREY;
                acc[0] += light.r;
                acc[1] += light.g;
                acc[2] += light.b;
                return 1.0f;
            }
            case OutputKind::Normal: {
                const Point3 n = perturbed(sc);
                const SurfaceSample& s = sc.sample();
                const Point3 n0 = s.n;
                const Point3 dPdu = s.channels[0].dPdu, dPdv = s.channels[0].dPdv;
                Point3 t = Normalize(dPdu - n0 * DotProd(n0, dPdu));
                if (t.LengthSquared() == 0.0f) t = Normalize(n0 % Point3(0.0f, 1.0f, 0.0f));
                if (t.LengthSquared() == 0.0f) t = Normalize(n0 % Point3(1.0f, 0.0f, 0.0f));
                Point3 b = n0 % t;
                if (DotProd(b, dPdv) < 0.0f) b = -b;
                acc[0] += 0.5f + 0.5f * DotProd(n, t);
                acc[1] += 0.5f + 0.5f * DotProd(n, b);
                acc[2] += 0.5f + 0.5f * DotProd(n, n0);
                return 1.0f;
            }
        }
        return 1.0f;
    }

    Point3 perturbed(RenderShadeContext& sc) const {
        const Point3 bump = shader_.bump(sc);
        Point3 n = sc.Normal() + bump * settings_.bumpAmount;
        if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z)) n = sc.Normal();
        n = Normalize(n);
        return n.LengthSquared() > 0.0f ? n : sc.Normal();
    }

    const RenderView& view_;
    const SampleShader& shader_;
    const RenderSettings& settings_;
    bool lit_;
    int n_;
    float step_;
    int channels_;
};

// Runs fn on a thread of its own with a stack of the given size, and waits for it: the
// calling thread takes part in the render's work, and its own stack may be smaller than a
// chain of sub-maps needs.
void runWithStack(size_t bytes, const std::function<void()>& fn) {
    struct Call {
        const std::function<void()>* fn;
        std::exception_ptr error;
    } call{&fn, nullptr};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, bytes);
    pthread_t thread;
    const int started = pthread_create(
        &thread, &attr,
        [](void* p) -> void* {
            auto* c = static_cast<Call*>(p);
            try {
                (*c->fn)();
            } catch (...) {
                c->error = std::current_exception();
            }
            return nullptr;
        },
        &call);
    pthread_attr_destroy(&attr);
    if (started != 0) {
        fn();
        return;
    }
    pthread_join(thread, nullptr);
    if (call.error) std::rethrow_exception(call.error);
}

}  // namespace

int outputChannels(OutputKind kind) {
    switch (kind) {
        case OutputKind::Color: return 4;
        case OutputKind::Mono: return 1;
        default: return 3;
    }
}

int sampleGridSide(int samples) {
    int n = 1;
    while (n < 64 && n * n < samples) ++n;
    return n;
}

Image render(const RenderView& view, const SampleShader& shader, const RenderSettings& settings) {
    Image image;
    image.width = view.camera().width();
    image.height = view.camera().height();
    image.channels = outputChannels(settings.output);
    image.pixels.assign(static_cast<size_t>(image.width) * image.height * image.channels, 0.0f);

    const PixelShader pixelShader(view, shader, settings);
    const int tilesX = (image.width + TILE_SIZE - 1) / TILE_SIZE;
    const int tilesY = (image.height + TILE_SIZE - 1) / TILE_SIZE;
    const int tiles = tilesX * tilesY;
    Progress progress(tiles, settings.progress);

    // For the life of the process, so that every worker the scheduler starts has the stack.
    static tbb::global_control workerStack(tbb::global_control::thread_stack_size, RENDER_STACK_SIZE);
    const int threads = settings.threads > 0 ? settings.threads : tbb::info::default_concurrency();
    tbb::task_arena arena(threads);
    tbb::enumerable_thread_specific<RenderShadeContext> contexts(
        [&] { return RenderShadeContext(view, settings.time, settings.filterMaps); });

    const auto work = [&] {
        tbb::parallel_for(tbb::blocked_range<int>(0, tiles, 1), [&](const tbb::blocked_range<int>& r) {
            RenderShadeContext& sc = contexts.local();
            for (int tile = r.begin(); tile != r.end(); ++tile) {
                const int x0 = (tile % tilesX) * TILE_SIZE, y0 = (tile / tilesX) * TILE_SIZE;
                const int x1 = std::min(x0 + TILE_SIZE, image.width), y1 = std::min(y0 + TILE_SIZE, image.height);
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x)
                        pixelShader.shade(sc, x, y,
                                          &image.pixels[(static_cast<size_t>(y) * image.width + x) * image.channels]);
                progress.step();
            }
        }, tbb::simple_partitioner());
    };
    runWithStack(RENDER_STACK_SIZE, [&] { arena.execute(work); });
    progress.finish();
    return image;
}

}  // namespace varnex
