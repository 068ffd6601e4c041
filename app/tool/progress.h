// Progress of a render as the person or the farm software watching it wants it: a bar with
// the time left on a terminal, a line every few seconds in a log, or JSON lines (frame,
// fraction, elapsed, remaining) for farm software. Written to the standard error.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>

#include "app/render/renderer.h"

namespace varnex {

enum class ProgressStyle {
    Auto,   // a bar on a terminal, else lines
    Bar,
    Lines,
    Json,
    None,
};

class ProgressReport final : public RenderProgress {
public:
    // Lines: one every `every` seconds.
    ProgressReport(ProgressStyle style, FILE* out = stderr, double every = 5.0);

    // A frame (none for a single image) begins; index counts from 1 to count.
    void startFrame(std::optional<int> frame, int index, int count);
    void advance(int tilesDone, int tiles) override;

    ProgressStyle style() const { return style_; }

private:
    void print(double fraction, bool last);

    ProgressStyle style_;
    FILE* out_;
    double every_;
    std::mutex lock_;
    std::chrono::steady_clock::time_point start_, lastShown_;
    std::optional<int> frame_;
    int index_ = 1, count_ = 1;
    bool shown_ = false;
};

}  // namespace varnex
