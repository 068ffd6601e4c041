#include "maps/gradient/gradient_keys.h"

#include <utility>

namespace varnex {

namespace {

constexpr AColor kBlack(0, 0, 0, 1);
constexpr AColor kWhite(1, 1, 1, 1);

}  // namespace

void GradientMap::setKey(int number, float position, const AColor& color, Texmap* texture) {
    // The comparisons are written so that NaN fails the first and lands at 0.
    if (!(position >= 0.0f)) position = 0.0f;
    if (position > 1.0f) position = 1.0f;
    const int k = sortedIndex(number);
    if (k >= 0) {
        keyTextures[k] = texture;
        keyPositions[k] = position;
        keyColors[k] = color;
        return;
    }
    keyTextures.push_back(texture);
    keyPositions.push_back(position);
    keyColors.push_back(color);
    keyNumbers.push_back(number);
    keyCount = static_cast<int>(keyNumbers.size());
}

void GradientMap::clearKeys() {
    keyTextures.clear();
    keyPositions.clear();
    keyColors.clear();
    keyNumbers.clear();
    keyCount = 0;
    setKey(kLeftEndKey, 0.0f, kBlack, nullptr);
    setKey(kRightEndKey, 1.0f, kWhite, nullptr);
}

void GradientMap::sortKeys() {
    int i = 1;
    while (i < keyCount) {
        if (keyPositions[i] < keyPositions[i - 1]) {
            std::swap(keyTextures[i], keyTextures[i - 1]);
            std::swap(keyPositions[i], keyPositions[i - 1]);
            std::swap(keyColors[i], keyColors[i - 1]);
            std::swap(keyNumbers[i], keyNumbers[i - 1]);
            if (i > 1) --i;
        } else {
            ++i;
        }
    }
}

void GradientMap::rebuild(int interpolationMode, std::span<const KeyEntry> entries) {
    clearKeys();
    interpolation = interpolationMode;
    const int count = static_cast<int>(entries.size());
    // Keys 0 and 1 update the two keys clearKeys made, so their places in the arrays (and
    // thus their order among equal positions) stay first and second.
    for (int i = 0; i < count; ++i) {
        float position = entries[i].position;
        if (i == kLeftEndKey) position = 0.0f;
        if (i == kRightEndKey) position = 1.0f;
        setKey(i, position, entries[i].color, entries[i].texture);
    }
    sortKeys();
}

int GradientMap::sortedIndex(int number) const {
    for (int k = 0; k < keyCount; ++k) {
        if (keyNumbers[k] == number) return k;
    }
    return -1;
}

Texmap* GradientMap::findKeyTexture(int number) const {
    const int k = sortedIndex(number == -1 ? selectedKey : number);
    return k >= 0 ? keyTextures[k] : nullptr;
}

void GradientMap::setKeyTexture(int number, Texmap* texture) {
    const int k = sortedIndex(number == -1 ? selectedKey : number);
    if (k >= 0) keyTextures[k] = texture;
}

KeyBracket GradientMap::bracket(float x) const {
    if (keyCount < 2 || x < keyPositions[0]) return {0, keyCount > 1 ? 1 : 0};
    int lo = 0, hi = keyCount - 1;
    while (lo < hi - 1) {
        const int mid = (lo + hi) / 2;
        if (x >= keyPositions[mid])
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
        const float pL = keyPositions[b.lower], pU = keyPositions[b.upper];
        return x - pL >= pU - x ? b.upper : b.lower;
    }
    }
}

float GradientMap::blendWeight(float x, const KeyBracket& b) const {
    const float pL = keyPositions[b.lower], pU = keyPositions[b.upper];
    float t = (x - pL) / (pU - pL);
    if (interpolation == kInterpSmooth) {
        if (!(t >= 0.0f)) t = 0.0f;
        if (t > 1.0f) t = 1.0f;
        t = (3.0f - 2.0f * t) * (t * t);
    }
    return t;
}

AColor GradientMap::colorAt(float x) const {
    return lookup(x, [&](int k) { return keyColors[k]; });
}

}  // namespace varnex
