#include "app/render/renderer.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <exception>
#include <functional>
#include <numeric>
#include <string>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "app/render/interrupt.h"
#include "app/render/render_context.h"
#include "app/render/thread_stack.h"

namespace varnex {

namespace {

constexpr int TILE_SIZE = 32;
// Pixels of a band over all outputs, about.
constexpr size_t BAND_BYTES = size_t{8} << 20;

// An integer hash of three numbers (a murmur-style finaliser over a mixed sum) for the
// sample pattern: it depends on the pixel and the sample only, never on the thread.
uint32_t hash3(uint32_t a, uint32_t b, uint32_t c) {
    // Unsigned arithmetic wraps by definition, so the overflowing products give the same bits
    // everywhere; distinct multipliers keep swapped arguments from hashing alike by construction.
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

// The lattice step for n samples: the whole number nearest n / golden ratio that shares no
// factor with n, so that sample k's column k * g mod n visits every column once and
// neighbouring rows land far apart.
int latticeStep(int n) {
    if (n <= 2) return 1;
    // For n = 16 the guess is 10 (from 9.89), which shares the factor 2 with 16; the loop then
    // tries 9 before 11 and returns 9. For n = 8 the guess 5 is taken at once.
    const int guess = std::max(1, static_cast<int>(std::lround(n * 0.6180339887)));
    for (int d = 0; d < n; ++d) {
        for (int g : {guess - d, guess + d})
            if (g >= 1 && g < n && std::gcd(g, n) == 1) return g;
    }
    return 1;
}

struct SampleMap {
    int samples;
    int step;
};

// Sample k gets row k and column k * step, both shifted and wrapped modulo n, then a jitter inside
// that cell. With n = 8, step 5 and no shift, k = 3 lands in row 3 and column 15 mod 8 = 7, so x
// lies between 7/8 and 1. The step must share no factor with n, or columns would repeat.
Point2 position(int px, int py, int k, const SampleMap& m) {
    const int n = m.samples;
    if (n == 1) return Point2(0.5f, 0.5f);
    // Whole-cell shifts per pixel keep each row and column holding one sample.
    const uint32_t h = hash3(static_cast<uint32_t>(px), static_cast<uint32_t>(py), 0xFFFFFFFFu);
    const int row = static_cast<int>((static_cast<uint32_t>(k) + (h & 0xFFFFu)) % static_cast<uint32_t>(n));
    // The product is taken in 64 bits because k * step can pass 32 bits at large sample counts.
    // Row and column use different halves of the hash, so their shifts differ.
    const int col = static_cast<int>((static_cast<uint64_t>(k) * m.step + (h >> 16)) % static_cast<uint64_t>(n));
    // Jitter in x and y hashes 2k and 2k + 1, so no two samples of a pixel share an input, and the
    // shift's own input, the largest 32-bit value, stays clear of them.
    const uint32_t j = static_cast<uint32_t>(k) * 2u;
    const float inv = 1.0f / static_cast<float>(n);
    return Point2((static_cast<float>(col) + unitFloat(hash3(px, py, j))) * inv,
                  (static_cast<float>(row) + unitFloat(hash3(px, py, j + 1u))) * inv);
}

class PixelShader {
public:
    PixelShader(const RenderView& view, const SampleShader& shader, const RenderSettings& settings)
        : view_(view), outputs_(shader, outputSettings(view, settings)),
          map_{std::max(1, settings.samples), latticeStep(std::max(1, settings.samples))},
          step_(1.0f / std::sqrt(static_cast<float>(map_.samples))),
          background_(view.desc().background),
          square_(static_cast<float>(std::min(view.camera().width(), view.camera().height())) / 8.0f) {}

    const SampleOutputs& outputs() const { return outputs_; }

    // Writes outputs_.channels() floats to out, the mean over the samples. Misses count in the
    // divisor too: with four samples, one opaque hit and a black background, the colour's alpha
    // comes out as 0.25, which antialiases the silhouette.
    void shade(RenderShadeContext& sc, int px, int py, float* out) const {
        float acc[SampleOutputs::MAX_CHANNELS] = {};
        for (int k = 0; k < map_.samples; ++k) {
            const Point2 o = position(px, py, k, map_);
            const float sx = static_cast<float>(px) + o.x, sy = static_cast<float>(py) + o.y;
            float grey = 0.0f;
            const float* backdrop = background(sx, sy, grey);
            // This is the context's own sample, filled in place by traceSample; begin must follow
            // the trace and precede shading, or the normal and cached map results of the previous
            // sample would carry over.
            SurfaceSample& s = sc.sample();
            if (!traceSample(view_, sx, sy, step_, s)) {
                outputs_.miss(backdrop, acc);
                continue;
            }
            sc.begin();
            outputs_.surface(sc, backdrop, acc);
        }
        const float inv = 1.0f / static_cast<float>(map_.samples);
        for (int c = 0; c < outputs_.channels(); ++c) out[c] = acc[c] * inv;
    }

private:
    static SampleOutputSettings outputSettings(const RenderView& view, const RenderSettings& settings) {
        SampleOutputSettings s;
        s.outputs = settings.outputs;
        // An explicit choice in the settings wins, even an explicit false; the view decides only
        // when none was given.
        s.lit = settings.lit.value_or(view.desc().lit);
        s.bumpAmount = settings.bumpAmount;
        s.normals = settings.normals;
        return s;
    }

    // The checker's grey at (sx, sy), eight squares along the shorter side of the full
    // image, or the dark grey; none on a black background.
    const float* background(float sx, float sy, float& grey) const {
        if (background_ == Background::Dark) {
            grey = 0.035f;
            return &grey;
        }
        if (background_ != Background::Checker) return nullptr;
        const int cx = static_cast<int>(std::floor(sx / square_)), cy = static_cast<int>(std::floor(sy / square_));
        grey = ((cx + cy) & 1) ? 0.55f : 0.3f;
        return &grey;
    }

    const RenderView& view_;
    SampleOutputs outputs_;
    SampleMap map_;
    float step_;
    Background background_;
    float square_;
};

// The clock covers the calling thread alone, so only differences between two readings on the same
// thread mean anything.
double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

// Goes through the same function as the renderer, so it gives the positions shade really uses.
// Counts below 1 are treated as 1, as there.
Point2 samplePosition(int px, int py, int k, int n) {
    return position(px, py, k, SampleMap{std::max(1, n), latticeStep(std::max(1, n))});
}

bool checkRegion(const PixelRegion& r, int width, int height, std::string& error) {
    const std::string text = std::to_string(r.x0) + "," + std::to_string(r.y0) + "," + std::to_string(r.x1) + "," +
                             std::to_string(r.y1);
    // The upper bounds are exclusive, so x1 == width is accepted. This test comes first: a region
    // both outside and empty is reported as outside. error is untouched on success.
    if (r.x0 < 0 || r.y0 < 0 || r.x1 > width || r.y1 > height) {
        error = "the region " + text + " lies outside the image of " + std::to_string(width) + " x " +
                std::to_string(height) + " pixels (0,0," + std::to_string(width) + "," + std::to_string(height) + ")";
        return false;
    }
    if (r.x1 <= r.x0 || r.y1 <= r.y0) {
        error = "the region " + text + " is empty (X0,Y0,X1,Y1 with X0 < X1 and Y0 < Y1)";
        return false;
    }
    return true;
}

// Without a region the size is taken from the settings, whereas renderOutputs takes it from the
// view's camera, so the figure holds when the two agree. An inverted region counts as 0 bytes. One
// four-channel output at 256 x 256 needs 1,048,576 bytes.
size_t renderBytes(const RenderSettings& settings) {
    const PixelRegion region = settings.region.value_or(PixelRegion{0, 0, settings.width, settings.height});
    size_t channels = 0;
    for (OutputKind k : settings.outputs) channels += static_cast<size_t>(outputChannels(k));
    // At most 65536 x 65536 pixels of a few dozen channels: no overflow in 64 bits.
    return static_cast<size_t>(std::max(region.width(), 0)) * static_cast<size_t>(std::max(region.height(), 0)) *
           channels * sizeof(float);
}

std::vector<Image> renderOutputs(const RenderView& view, const SampleShader& shader, const RenderSettings& settings) {
    using StatClock = std::chrono::steady_clock;
    const StatClock::time_point start = StatClock::now();
    const int fullW = view.camera().width(), fullH = view.camera().height();
    PixelRegion region = settings.region.value_or(PixelRegion{0, 0, fullW, fullH});
    std::string error;
    if (!checkRegion(region, fullW, fullH, error)) region = PixelRegion{0, 0, 0, 0};

    const PixelShader pixelShader(view, shader, settings);
    const SampleOutputs& outputs = pixelShader.outputs();
    std::vector<Image> images(settings.outputs.size());
    for (size_t i = 0; i < images.size(); ++i) {
        Image& img = images[i];
        img.width = region.width();
        img.height = region.height();
        img.channels = outputChannels(settings.outputs[i]);
        img.x = region.x0;
        img.y = region.y0;
        img.fullWidth = fullW;
        img.fullHeight = fullH;
        img.pixels.resize(static_cast<size_t>(img.width) * img.height * img.channels);  // set by the tiles
    }
    if (region.width() <= 0 || region.height() <= 0) return images;

    const int tilesX = (region.width() + TILE_SIZE - 1) / TILE_SIZE;
    const int tilesY = (region.height() + TILE_SIZE - 1) / TILE_SIZE;
    const int tiles = tilesX * tilesY;
    std::atomic<int> done{0};

    const int threads = settings.threads > 0 ? settings.threads : tbb::info::default_concurrency();
    tbb::task_arena arena(threads);
    tbb::enumerable_thread_specific<RenderShadeContext> contexts(
        [&] { return RenderShadeContext(view, settings.time, settings.filterMaps); });
    const auto secondsIn = [&] { return std::chrono::duration<double>(StatClock::now() - start).count(); };
    struct Times {
        RenderThreadTimes t;
        double cpuBegan = 0;
    };
    tbb::enumerable_thread_specific<Times> times;

    const auto work = [&] {
        tbb::parallel_for(tbb::blocked_range<int>(0, tiles, 1), [&](const tbb::blocked_range<int>& r) {
            RenderShadeContext& sc = contexts.local();
            Times* measured = settings.stats ? &times.local() : nullptr;
            float px[SampleOutputs::MAX_CHANNELS];
            static constexpr float zeros[SampleOutputs::MAX_CHANNELS] = {};
            for (int tile = r.begin(); tile != r.end(); ++tile) {
                if (measured && measured->t.tiles == 0) {
                    measured->t.began = secondsIn();
                    measured->cpuBegan = threadCpuSeconds();
                }
                const int x0 = region.x0 + (tile % tilesX) * TILE_SIZE, y0 = region.y0 + (tile / tilesX) * TILE_SIZE;
                const int x1 = std::min(x0 + TILE_SIZE, region.x1), y1 = std::min(y0 + TILE_SIZE, region.y1);
                // Every pixel of a tile is written, shaded or (once stopped) zero.
                const auto store = [&](int x, int y, const float* values) {
                    const size_t pixel = static_cast<size_t>(y - region.y0) * region.width() + (x - region.x0);
                    for (size_t i = 0; i < images.size(); ++i) {
                        const int ch = images[i].channels;
                        std::copy_n(values + outputs.offset(i), ch, &images[i].pixels[pixel * ch]);
                    }
                };
                // An interrupt stops at the next pixel (the caller sees it too and keeps
                // nothing); a cancel skips the tiles not yet begun.
                bool stopped = settings.cancel && settings.cancel->load(std::memory_order_relaxed);
                for (int y = y0; y < y1; ++y) {
                    for (int x = x0; x < x1; ++x) {
                        stopped = stopped || interrupted();
                        if (stopped) {
                            store(x, y, zeros);
                            continue;
                        }
                        pixelShader.shade(sc, x, y, px);
                        store(x, y, px);
                    }
                }
                if (measured) {
                    ++measured->t.tiles;
                    measured->t.ended = secondsIn();
                    measured->t.cpu = threadCpuSeconds() - measured->cpuBegan;
                }
                if (stopped) continue;
                const int d = ++done;
                if (settings.progress) settings.progress->advance(d, tiles);
            }
        }, tbb::simple_partitioner());
    };
    runWithRenderStacks([&] { arena.execute(work); });
    if (settings.stats) {
        settings.stats->seconds = secondsIn();
        if (settings.stats->shaded == 0) settings.stats->shaded = settings.stats->seconds;
        settings.stats->threads.clear();
        for (const Times& t : times) settings.stats->threads.push_back(t.t);
        std::sort(settings.stats->threads.begin(), settings.stats->threads.end(),
                  [](const RenderThreadTimes& a, const RenderThreadTimes& b) { return a.began < b.began; });
    }
    return images;
}

int bandRows(const RenderSettings& settings) {
    const PixelRegion region = settings.region.value_or(PixelRegion{0, 0, settings.width, settings.height});
    const size_t row = std::max<size_t>(bandBytes(settings, 1), 1);
    const size_t tileRows = std::max<size_t>(BAND_BYTES / row / TILE_SIZE, 1);
    return static_cast<int>(std::min<size_t>(tileRows * TILE_SIZE, static_cast<size_t>(std::max(region.height(), 1))));
}

size_t bandBytes(const RenderSettings& settings, int rows) {
    RenderSettings band = settings;
    const PixelRegion region = settings.region.value_or(PixelRegion{0, 0, settings.width, settings.height});
    band.region = PixelRegion{region.x0, 0, region.x1, std::max(rows, 0)};
    band.width = std::max(settings.width, region.x1);
    band.height = std::max(rows, 0);
    return renderBytes(band);
}

bool renderBands(const RenderView& view, const SampleShader& shader, const RenderSettings& settings,
                 const BandSettings& bandSettings, const BandSink& sink) {
    using StatClock = std::chrono::steady_clock;
    const StatClock::time_point start = StatClock::now();
    const int fullW = view.camera().width(), fullH = view.camera().height();
    PixelRegion region = settings.region.value_or(PixelRegion{0, 0, fullW, fullH});
    std::string error;
    if (!checkRegion(region, fullW, fullH, error)) return true;  // nothing to render

    const int rows = std::max(1, std::min(bandSettings.rows > 0 ? bandSettings.rows : bandRows(settings), region.height()));
    const int bands = (region.height() + rows - 1) / rows;
    const int inFlight = std::min(bands, std::max(1, bandSettings.inFlight > 0 ? bandSettings.inFlight : DEFAULT_BANDS_IN_FLIGHT));
    const PixelShader pixelShader(view, shader, settings);
    const SampleOutputs& outputs = pixelShader.outputs();

    // The bands' images, reused in turn: band b is rendered into slot b % inFlight once the
    // band before it in that slot has been handed over.
    std::vector<std::vector<Image>> slots(static_cast<size_t>(inFlight));
    for (std::vector<Image>& slot : slots) {
        slot.resize(settings.outputs.size());
        for (size_t i = 0; i < slot.size(); ++i) {
            Image& img = slot[i];
            img.width = region.width();
            img.channels = outputChannels(settings.outputs[i]);
            img.x = region.x0;
            img.fullWidth = fullW;
            img.fullHeight = fullH;
            img.pixels.resize(static_cast<size_t>(img.width) * rows * img.channels);  // set by the tiles
        }
    }

    // Tiles in band order, left to right and down within a band; threads take the next one.
    const int tilesX = (region.width() + TILE_SIZE - 1) / TILE_SIZE;
    std::vector<int> firstTile(static_cast<size_t>(bands) + 1, 0);
    for (int b = 0; b < bands; ++b) {
        const int h = std::min(rows, region.height() - b * rows);
        firstTile[b + 1] = firstTile[b] + tilesX * ((h + TILE_SIZE - 1) / TILE_SIZE);
    }
    const int tiles = firstTile[bands];
    std::vector<std::atomic<int>> left(static_cast<size_t>(bands));
    for (int b = 0; b < bands; ++b) left[b] = firstTile[b + 1] - firstTile[b];
    std::atomic<int> nextTile{0}, done{0};
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::condition_variable changed;
    int handed = 0;  // bands handed to the sink, under lock
    const int units = tiles + bands;  // progress: the tiles, then each band's hand-over

    const int threads = settings.threads > 0 ? settings.threads : tbb::info::default_concurrency();
    tbb::task_arena arena(threads);
    tbb::enumerable_thread_specific<RenderShadeContext> contexts(
        [&] { return RenderShadeContext(view, settings.time, settings.filterMaps); });
    const auto secondsIn = [&] { return std::chrono::duration<double>(StatClock::now() - start).count(); };
    struct Times {
        RenderThreadTimes t;
        double cpuBegan = 0;
    };
    tbb::enumerable_thread_specific<Times> times;
    const auto halt = [&] {
        {
            std::lock_guard<std::mutex> g(lock);
            stop = true;
        }
        changed.notify_all();
    };

    const auto renderTiles = [&] {
        RenderShadeContext& sc = contexts.local();
        float px[SampleOutputs::MAX_CHANNELS];
        for (;;) {
            const int tile = nextTile.fetch_add(1);
            if (tile >= tiles || stop) return;
            const int b = static_cast<int>(std::upper_bound(firstTile.begin(), firstTile.end(), tile) - firstTile.begin()) - 1;
            {
                std::unique_lock<std::mutex> g(lock);
                changed.wait(g, [&] { return stop || b < handed + inFlight; });
                if (stop) return;
            }
            if (settings.cancel && settings.cancel->load(std::memory_order_relaxed)) return halt();
            Times* measured = settings.stats ? &times.local() : nullptr;
            if (measured && measured->t.tiles == 0) {
                measured->t.began = secondsIn();
                measured->cpuBegan = threadCpuSeconds();
            }
            std::vector<Image>& slot = slots[static_cast<size_t>(b % inFlight)];
            const int k = tile - firstTile[b];
            const int bandY0 = region.y0 + b * rows;
            const int x0 = region.x0 + (k % tilesX) * TILE_SIZE, y0 = bandY0 + (k / tilesX) * TILE_SIZE;
            const int x1 = std::min(x0 + TILE_SIZE, region.x1), y1 = std::min({y0 + TILE_SIZE, bandY0 + rows, region.y1});
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    if (interrupted()) return halt();  // the caller sees it too and keeps nothing
                    pixelShader.shade(sc, x, y, px);
                    const size_t pixel = static_cast<size_t>(y - bandY0) * region.width() + (x - region.x0);
                    for (size_t i = 0; i < slot.size(); ++i) {
                        const int ch = slot[i].channels;
                        std::copy_n(px + outputs.offset(i), ch, &slot[i].pixels[pixel * ch]);
                    }
                }
            }
            if (measured) {
                ++measured->t.tiles;
                measured->t.ended = secondsIn();
                measured->t.cpu = threadCpuSeconds() - measured->cpuBegan;
            }
            if (settings.progress) settings.progress->advance(++done, units);
            if (left[b].fetch_sub(1) == 1) {
                std::lock_guard<std::mutex> g(lock);
                changed.notify_all();
            }
        }
    };
    // The render runs on threads of its own; this one hands the finished bands over.
    std::thread renderer([&] {
        runWithRenderStacks([&] {
            arena.execute([&] {
                tbb::parallel_for(0, threads, [&](int) { renderTiles(); }, tbb::simple_partitioner());
            });
        });
    });
    bool ok = true;
    for (int b = 0; b < bands; ++b) {
        {
            std::unique_lock<std::mutex> g(lock);
            changed.wait(g, [&] { return stop || left[b].load() == 0; });
            if (left[b].load() != 0) {
                ok = false;
                break;
            }
        }
        if (b == bands - 1 && settings.stats) settings.stats->shaded = secondsIn();
        std::vector<Image>& slot = slots[static_cast<size_t>(b % inFlight)];
        const int h = std::min(rows, region.height() - b * rows);
        for (Image& img : slot) {
            img.y = region.y0 + b * rows;
            img.height = h;
            img.pixels.resize(static_cast<size_t>(img.width) * h * img.channels);
        }
        if (interrupted() || !sink(slot)) {
            ok = false;
            break;
        }
        // The slot as the tiles write it again, whatever the sink made of it.
        for (size_t i = 0; i < slot.size(); ++i) {
            slot[i].channels = outputChannels(settings.outputs[i]);
            slot[i].pixels.resize(static_cast<size_t>(slot[i].width) * rows * slot[i].channels);
        }
        if (settings.progress) settings.progress->advance(++done, units);
        {
            std::lock_guard<std::mutex> g(lock);
            ++handed;
        }
        changed.notify_all();
    }
    if (!ok) halt();
    renderer.join();
    if (settings.stats) {
        settings.stats->seconds = secondsIn();
        if (settings.stats->shaded == 0) settings.stats->shaded = settings.stats->seconds;
        settings.stats->threads.clear();
        for (const Times& t : times) settings.stats->threads.push_back(t.t);
        std::sort(settings.stats->threads.begin(), settings.stats->threads.end(),
                  [](const RenderThreadTimes& a, const RenderThreadTimes& b) { return a.began < b.began; });
    }
    return ok && !interrupted() && !(settings.cancel && settings.cancel->load());
}

void runWithRenderStacks(const std::function<void()>& work) {
    // For the life of the process, so that every worker the scheduler starts has the stack.
    static tbb::global_control workerStack(tbb::global_control::thread_stack_size, RENDER_STACK_SIZE);
    // The calling thread takes part in the render's work, and its own stack may be smaller than
    // a chain of sub-maps needs.
    runWithStack(RENDER_STACK_SIZE, work);
}

Image render(const RenderView& view, const SampleShader& shader, const RenderSettings& settings) {
    std::vector<Image> images = renderOutputs(view, shader, settings);
    // Every requested output is rendered and all but the first discarded; with no outputs the
    // result is an empty image.
    return images.empty() ? Image() : std::move(images[0]);
}

}  // namespace varnex
