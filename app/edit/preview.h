// The editor's progressive preview: a thread that renders the edited map in passes, from an
// eighth of the full size up to the full size and then with the scene's super-sampling, and
// keeps the newest finished pass. The maps belong to the user-interface thread: it stops the
// preview (and waits until no sample is being evaluated) before it changes anything, and
// starts it again afterwards with a new generation number, so an image of an older state is
// never published after a newer edit.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/render/renderer.h"
#include "app/render/view.h"

namespace varnex {

struct PreviewJob {
    Texmap* map = nullptr;       // updated for the time by the user-interface thread
    ViewDesc view;
    int width = 512, height = 512;  // the full size
    int samples = 1;             // of the last pass
    TimeValue time = 0;
    OutputKind output = OutputKind::Color;
    bool filterMaps = true;
    float bumpAmount = 0.3f;
    std::optional<bool> lit;
    int threads = 0;             // 0: every core
};

// One finished pass, 8-bit RGBA from the top left (the colour over the view's background).
struct PreviewImage {
    uint64_t generation = 0;
    int pass = 0;                // 0 the coarsest
    bool final = false;          // the last pass of its generation
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// The sizes of the passes for a full size: each side divided by 8, 4, 2 and 1 (at least one
// pixel), then the full size again with the job's samples when there are more than one.
struct PreviewPass {
    int width, height, samples;
};
std::vector<PreviewPass> previewPasses(int width, int height, int samples);

// An image of the renderer as 8-bit RGBA: colour and bump channels clamped to 0..1, mono as
// grey, opaque.
std::vector<uint8_t> toRgba8(const Image& image);

class Preview {
public:
    Preview();
    ~Preview();
    Preview(const Preview&) = delete;
    Preview& operator=(const Preview&) = delete;

    // Stops the passes under way and waits until the render threads have let the map go.
    // Answers the generation that the next start will carry.
    uint64_t stop();
    // Renders the job in passes; the previous job must be stopped.
    void start(const PreviewJob& job);
    uint64_t generation() const { return generation_.load(); }

    // The newest image after (generation, pass), waiting at most timeout for it; none when
    // nothing newer came.
    std::optional<PreviewImage> after(uint64_t generation, int pass, std::chrono::milliseconds timeout);
    // Ends the thread (the destructor does it too).
    void shutdown();

private:
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;       // the thread: a job or the end
    std::condition_variable idle_;       // stop(): the thread evaluates nothing
    std::condition_variable published_;  // readers: a new image
    std::optional<PreviewJob> job_;
    bool busy_ = false;
    bool quit_ = false;
    std::atomic<bool> cancel_{false};
    std::atomic<uint64_t> generation_{0};
    std::optional<PreviewImage> latest_;
    std::thread thread_;
};

}  // namespace varnex
