#include "maps/gradient/gradient_keys.h"

#include <algorithm>
#include <utility>

namespace varnex {

namespace {

constexpr AColor kBlack(0, 0, 0, 1);
constexpr AColor kWhite(1, 1, 1, 1);

// A key's position in [0, 1]; the comparisons are written so that NaN fails the first and
// lands at 0.
float clampPosition(float p) {
    if (!(p >= 0.0f)) return 0.0f;
    return p > 1.0f ? 1.0f : p;
}

}  // namespace

void GradientMap::setKey(int number, float position, const AColor& color, Texmap* texture) {
    position = clampPosition(position);
    const int k = sortedIndex(number);
    if (k >= 0) {
        sorted[k].texture = texture;
        sorted[k].position = position;
        sorted[k].color = color;
        return;
    }
    sorted.push_back({position, color, texture, number});
}

void GradientMap::clearKeys() {
    sorted.clear();
    setKey(kLeftEndKey, 0.0f, kBlack, nullptr);
    setKey(kRightEndKey, 1.0f, kWhite, nullptr);
}

void GradientMap::sortKeys() {
    // A stable sort by position: keys of equal position keep their order, exactly as the
    // adjacent swaps of an insertion sort leave them (positions are never NaN, setKey clamps
    // them), in n log n steps instead of n^2.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const GradientKey& a, const GradientKey& b) { return a.position < b.position; });
}

void GradientMap::rebuild(int interpolationMode, std::span<const GradientKey> entries) {
    clearKeys();
    interpolation = interpolationMode;
    const int count = static_cast<int>(entries.size());
    // Keys 0 and 1 update the two keys clearKeys made, so their places in the list (and
    // thus their order among equal positions) stay first and second.
    for (int i = 0; i < count; ++i) {
        float position = entries[i].position;
        if (i == kLeftEndKey) position = 0.0f;
        if (i == kRightEndKey) position = 1.0f;
        if (i <= kRightEndKey) {
            setKey(i, position, entries[i].color, entries[i].texture);
        } else {
            // Numbers from 2 up are new to the model: appended without looking them up.
            sorted.push_back({clampPosition(position), entries[i].color, entries[i].texture, i});
        }
    }
    sortKeys();
}

int GradientMap::sortedIndex(int number) const {
    for (int k = 0; k < keyCount(); ++k) {
        if (sorted[k].number == number) return k;
    }
    return -1;
}

Texmap* GradientMap::findKeyTexture(int number) const {
    const int k = sortedIndex(number == -1 ? selectedKey : number);
    return k >= 0 ? sorted[k].texture : nullptr;
}

void GradientMap::setKeyTexture(int number, Texmap* texture) {
    const int k = sortedIndex(number == -1 ? selectedKey : number);
    if (k >= 0) sorted[k].texture = texture;
}

KeyBracket GradientMap::bracket(float x) const {
    const int count = keyCount();
    if (count < 2 || x < sorted[0].position) return {0, count > 1 ? 1 : 0};
    int lo = 0, hi = count - 1;
    while (lo < hi - 1) {
        const int mid = (lo + hi) / 2;
        if (x >= sorted[mid].position)
            lo = mid;
        else
            hi = mid;
    }
    return {hi - 1, hi};
}

int GradientMap::solidKey(float x, const KeyBracket& b) const {
    switch (interpolation) {
    case kInterpSolidLeft: return b.lower;
    case kInterpSolidRight: return b.upper;
    default: {
        // A tie goes to the upper key.
        const float pL = sorted[b.lower].position, pU = sorted[b.upper].position;
        return x - pL >= pU - x ? b.upper : b.lower;
    }
    }
}

float GradientMap::blendWeight(float x, const KeyBracket& b) const {
    const float pL = sorted[b.lower].position, pU = sorted[b.upper].position;
    float t = (x - pL) / (pU - pL);
    if (interpolation == kInterpSmooth) {
        if (!(t >= 0.0f)) t = 0.0f;
        if (t > 1.0f) t = 1.0f;
        t = (3.0f - 2.0f * t) * (t * t);
    }
    return t;
}

AColor GradientMap::colorAt(float x) const {
    return lookup(x, [&](int k) { return sorted[k].color; });
}

}  // namespace varnex
