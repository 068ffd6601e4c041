/*
 * Shows how far a render has come, in the style picked at construction. startFrame resets the
 * clock and the labels for each frame; the render's threads then call advance, which decides
 * whether an update is due and lets print write it. One mutex guards the frame's state and the
 * output, so lines from several threads don't mix.
 */
#include "app/tool/progress.h"

#include <unistd.h>

#include <cmath>
#include <string>

namespace varnex {

namespace {

constexpr int BAR_WIDTH = 30;
// The bar redraws at most this often (seconds): a terminal is slower than the render.
constexpr double BAR_INTERVAL = 0.1;
constexpr double JSON_INTERVAL = 1.0;

// 42.5 gives "42.5 s" and 125 gives "2 min 05 s".
std::string duration(double s) {
    char buf[32];
    if (s < 60.0) std::snprintf(buf, sizeof buf, "%.1f s", s);
    else std::snprintf(buf, sizeof buf, "%d min %02d s", static_cast<int>(s / 60.0), static_cast<int>(std::fmod(s, 60.0)));
    return buf;
}

}  // namespace

ProgressReport::ProgressReport(ProgressStyle style, FILE* out, double every)
    : style_(style), out_(out), every_(every) {
    // Auto is settled here once, so the later code meets only the concrete styles.
    if (style_ == ProgressStyle::Auto) style_ = isatty(fileno(out_)) ? ProgressStyle::Bar : ProgressStyle::Lines;
}

void ProgressReport::startFrame(std::optional<int> frame, int index, int count) {
    std::lock_guard<std::mutex> g(lock_);
    frame_ = frame;
    index_ = index;
    count_ = count;
    // Counting from the frame's start makes the first update wait a full interval.
    start_ = lastShown_ = std::chrono::steady_clock::now();
    shown_ = false;
}

void ProgressReport::advance(int tilesDone, int tiles) {
    if (style_ == ProgressStyle::None) return;
    std::unique_lock<std::mutex> g(lock_, std::try_to_lock);
    // A thread that finds the report busy skips it: another is drawing the same moment.
    if (!g.owns_lock() && tilesDone < tiles) return;
    // The last tile's call waits for the lock instead of skipping, or the finished state might not
    // be shown.
    if (!g.owns_lock()) g.lock();
    const auto now = std::chrono::steady_clock::now();
    const double since = std::chrono::duration<double>(now - lastShown_).count();
    const double interval = style_ == ProgressStyle::Bar ? BAR_INTERVAL : style_ == ProgressStyle::Json ? JSON_INTERVAL : every_;
    if (tilesDone < tiles && since < interval) return;
    if (tilesDone == tiles && style_ == ProgressStyle::Lines && !shown_) return;  // a short frame needs no line
    lastShown_ = now;
    print(static_cast<double>(tilesDone) / tiles, tilesDone == tiles);
}

void ProgressReport::print(double fraction, bool last) {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // Assumes the rest goes at the pace so far: 10 s for a quarter leaves 10 * 0.75 / 0.25 = 30 s.
    // At zero there is no pace yet, and the division must be avoided.
    const double remaining = fraction > 0.0 ? elapsed * (1.0 - fraction) / fraction : 0.0;
    std::string what = frame_ ? "frame " + std::to_string(*frame_) : std::string("rendering");
    if (count_ > 1) what += " (" + std::to_string(index_) + "/" + std::to_string(count_) + ")";
    shown_ = true;
    switch (style_) {
        case ProgressStyle::Bar: {
            const int filled = static_cast<int>(fraction * BAR_WIDTH);
            // The carriage return draws over the previous bar; only the last call ends the line.
            std::fprintf(out_, "\rvarnex: %s [%s%s] %3d%%  %s left ", what.c_str(), std::string(filled, '#').c_str(),
                         std::string(BAR_WIDTH - filled, '-').c_str(), static_cast<int>(fraction * 100.0),
                         duration(remaining).c_str());
            if (last) std::fprintf(out_, "\n");
            break;
        }
        case ProgressStyle::Lines:
            std::fprintf(out_, "varnex: %s: %d%% done, %s elapsed, %s left\n", what.c_str(),
                         static_cast<int>(fraction * 100.0), duration(elapsed).c_str(), duration(remaining).c_str());
            break;
        case ProgressStyle::Json:
            std::fprintf(out_, "{\"frame\": %s, \"fraction\": %.4f, \"elapsed\": %.3f, \"remaining\": %.3f}\n",
                         frame_ ? std::to_string(*frame_).c_str() : "null", fraction, elapsed, remaining);
            break;
        default: break;
    }
    std::fflush(out_);
}

}  // namespace varnex
