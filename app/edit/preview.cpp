/*
 * Runs render jobs on one worker thread, which takes a job under the mutex, renders it pass by
 * pass without the lock and stores each finished pass as 8-bit pixels for waiting readers. A
 * caller that changes the map calls stop(), makes its change, then calls start(). The mutex guards
 * the job slot, the busy flag and the latest image, while the atomic cancel flag reaches into a
 * running render.
 */
#include "app/edit/preview.h"

#include <algorithm>
#include <cmath>

namespace varnex {

std::vector<PreviewPass> previewPasses(int width, int height, int samples) {
    std::vector<PreviewPass> passes;
    // Integer division can give 0 for a short side, hence the floor: 512 by 5 gives 64x1, 128x1,
    // 256x2 and 512x5.
    for (int d : {8, 4, 2, 1}) passes.push_back({std::max(1, width / d), std::max(1, height / d), 1});
    if (samples > 1) passes.push_back({width, height, samples});
    return passes;
}

std::vector<uint8_t> toRgba8(const Image& image) {
    const size_t n = static_cast<size_t>(image.width) * image.height;
    // Filling with 255 sets the alpha, since the loop below writes only three bytes per pixel.
    std::vector<uint8_t> out(n * 4, 255);
    auto byte = [](float v) {
        if (!(v > 0.0f)) return uint8_t(0);  // NaN too
        // Rounds to nearest, so 0.5 becomes 127.5 and then 128.
        return v >= 1.0f ? uint8_t(255) : static_cast<uint8_t>(std::lround(v * 255.0f));
    };
    for (size_t i = 0; i < n; ++i) {
        const float* p = &image.pixels[i * image.channels];
        for (int c = 0; c < 3; ++c) out[i * 4 + c] = byte(p[image.channels == 1 ? 0 : c]);
    }
    return out;
}

Preview::Preview() : thread_([this] { loop(); }) {}

Preview::~Preview() { shutdown(); }

void Preview::shutdown() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (quit_) return;
        quit_ = true;
        cancel_ = true;
        job_.reset();
    }
    wake_.notify_all();
    published_.notify_all();
    if (thread_.joinable()) thread_.join();
}

uint64_t Preview::stop() {
    std::unique_lock<std::mutex> lock(mutex_);
    cancel_ = true;
    job_.reset();
    // The flag goes down only once the worker is idle; lowered earlier, a running render could
    // miss it and carry on.
    idle_.wait(lock, [this] { return !busy_; });
    cancel_ = false;
    return generation_ + 1;
}

void Preview::start(const PreviewJob& job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (quit_) return;
        // Raising the number makes after() reject the stored image at once, before the new job has
        // a pass ready.
        ++generation_;
        job_ = job;
    }
    wake_.notify_all();
}

std::optional<PreviewImage> Preview::after(uint64_t generation, int pass, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto newer = [&] {
        // Only the current generation: an image of a state an edit has replaced is never handed out.
        return latest_ && latest_->generation == generation_ &&
               (latest_->generation > generation || (latest_->generation == generation && latest_->pass > pass));
    };
    published_.wait_for(lock, timeout, [&] { return quit_ || newer(); });
    if (!newer()) return std::nullopt;
    return latest_;
}

void Preview::loop() {
    for (;;) {
        PreviewJob job;
        uint64_t generation = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return quit_ || job_.has_value(); });
            if (quit_) return;
            job = *job_;
            job_.reset();
            generation = generation_;
            // Set under the lock that empties the slot, so stop() finds either a waiting job or a
            // busy worker, never a gap between.
            busy_ = true;
        }
        const std::vector<PreviewPass> passes = previewPasses(job.width, job.height, job.samples);
        for (size_t i = 0; i < passes.size() && !cancel_; ++i) {
            const PreviewPass& p = passes[i];
            RenderSettings s;
            s.width = p.width;
            s.height = p.height;
            s.samples = p.samples;
            s.time = job.time;
            s.outputs = {job.output};
            s.threads = job.threads;
            s.filterMaps = job.filterMaps;
            s.bumpAmount = job.bumpAmount;
            s.lit = job.lit;
            s.cancel = &cancel_;
            const RenderView view(job.view, p.width, p.height, job.time);
            const TexmapShader shader(job.map);
            const Image image = render(view, shader, s);
            // A cancelled render may have left its image incomplete, so it is dropped.
            if (cancel_) break;
            PreviewImage out{generation, static_cast<int>(i), i + 1 == passes.size(), p.width, p.height, toRgba8(image)};
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (generation != generation_) break;
                latest_ = std::move(out);
            }
            published_.notify_all();
        }
        {
            // Both breaks above also lead here, so a waiting stop() is released.
            std::lock_guard<std::mutex> lock(mutex_);
            busy_ = false;
        }
        idle_.notify_all();
    }
}

}  // namespace varnex
