// Time in ticks and validity intervals.
#pragma once

#include <algorithm>
#include <climits>

using TimeValue = int;

// Divides evenly by the usual frame rates: a frame lasts 200 ticks at 24 per second, 192 at 25 and
// 160 at 30.
constexpr TimeValue TICKS_PER_SEC = 4800;
constexpr TimeValue TIME_NegInfinity = INT_MIN;
constexpr TimeValue TIME_PosInfinity = INT_MAX;

// A closed range of time [start, end]; empty when start > end.
class Interval {
public:
    // Empty, with the ends swapped to the extremes, so intersecting it with any interval gives the
    // same empty interval again.
    constexpr Interval() : start_(TIME_PosInfinity), end_(TIME_NegInfinity) {}
    constexpr Interval(TimeValue s, TimeValue e) : start_(s), end_(e) {}

    constexpr TimeValue Start() const { return start_; }
    constexpr TimeValue End() const { return end_; }
    constexpr void Set(TimeValue s, TimeValue e) { start_ = s; end_ = e; }
    constexpr void SetInfinite() { start_ = TIME_NegInfinity; end_ = TIME_PosInfinity; }
    constexpr void SetEmpty() { start_ = TIME_PosInfinity; end_ = TIME_NegInfinity; }
    constexpr void SetInstant(TimeValue t) { start_ = end_ = t; }
    constexpr bool Empty() const { return start_ > end_; }
    // Both ends belong to the range; an empty interval contains no time.
    constexpr bool InInterval(TimeValue t) const { return start_ <= t && t <= end_; }
    constexpr bool Contains(const Interval& o) const { return o.Empty() || (start_ <= o.start_ && o.end_ <= end_); }
    constexpr bool IsInfinite() const { return start_ == TIME_NegInfinity && end_ == TIME_PosInfinity; }
    // The later start and the earlier end: [0, 100] & [50, 200] is [50, 100]. Disjoint ranges
    // cross over, as [0, 10] & [20, 30] gives [20, 10], which counts as empty.
    constexpr Interval operator&(const Interval& o) const {
        return Interval(std::max(start_, o.start_), std::min(end_, o.end_));
    }
    constexpr Interval& operator&=(const Interval& o) { return *this = *this & o; }
    // All empty intervals are equal whatever their ends, so [20, 10] equals NEVER.
    constexpr bool operator==(const Interval& o) const {
        return (Empty() && o.Empty()) || (start_ == o.start_ && end_ == o.end_);
    }

private:
    TimeValue start_, end_;
};

constexpr Interval FOREVER(TIME_NegInfinity, TIME_PosInfinity);
constexpr Interval NEVER(TIME_PosInfinity, TIME_NegInfinity);
