// The gradient's key model: the keys of the ramp as the evaluation and the key editor see
// them, sorted by position, with the colour lookup in five interpolation modes, the blend of
// the key textures' bump vectors, and the editing interface through which the key editor
// changes the keys. Key textures are opaque here: the lookups take a callable that evaluates
// a key texture for the caller's sample, so the model knows no shading context.
#pragma once

#include <span>
#include <vector>

#include "host/math.h"

class Texmap;
class HostWindow;

namespace varnex {

// Values of `interpolation`, the positions of the "Gradient interpolation" list.
constexpr int kInterpLinear = 0;        // "Linear"
constexpr int kInterpSmooth = 1;        // "Smooth"
constexpr int kInterpSolidNearest = 2;  // "Solid - Nearest"
constexpr int kInterpSolidLeft = 3;     // "Solid - Left"
constexpr int kInterpSolidRight = 4;    // "Solid - Right"
constexpr int kInterpCount = 5;

// The end keys' numbers: key 0 sits at 0 and key 1 at 1 whatever is stored for them.
constexpr int kLeftEndKey = 0;
constexpr int kRightEndKey = 1;

// The editing calls of the key editor, answered by the gradient map. Each edits the map's key
// tables and rebuilds the model before it returns, except resetKeys, which leaves the rebuild
// to the map's next update.
class IGradient {
public:
    virtual ~IGradient() = default;
    virtual void addKey(float position) = 0;
    virtual void moveKey(int number, float position) = 0;
    virtual void removeKey(int number) = 0;
    virtual void keySelected() = 0;
    virtual void resetKeys() = 0;
};

// One key of the ramp: where it sits, its colour, its texture and its number (the entry of
// the map's key tables it comes from). The rebuild reads the tables as such records too.
struct GradientKey {
    float position = 0.0f;
    AColor color;
    Texmap* texture = nullptr;  // held by the map's references, not owned
    int number = 0;
};

// The bracket of a position strictly inside (0, 1): the lower and the upper sorted key.
struct KeyBracket {
    int lower = 0;
    int upper = 0;
};

class GradientMap {
public:
    HostWindow* window = nullptr;       // the key editor showing this map; none when no rollout does
    IGradient* owner = nullptr;         // receives the key editor's editing calls
    int width = 0, height = 0;          // editor window size in pixels, taken when it is attached
    std::vector<GradientKey> sorted;    // the keys by position, each in [0, 1]
    int selectedKey = 0;                // key number selected in the editor, -1 for none
    int interpolation = kInterpLinear;

    int keyCount() const { return static_cast<int>(sorted.size()); }

    // Sets key number's texture, position and colour in place, or appends the key. The
    // position is clamped to [0, 1] first; NaN becomes 0.
    void setKey(int number, float position, const AColor& color, Texmap* texture);
    // Two keys: black at 0 (number 0) and white at 1 (number 1). The selection stays.
    void clearKeys();
    // Stable sort by position: equal positions keep their order, as adjacent swaps would.
    void sortKeys();
    // clearKeys, the interpolation mode, then entry i of the tables as key number i (keys 0
    // and 1 placed at 0 and 1; the entries' own numbers are not read), sorted. Fewer than two
    // entries leave the defaults of clearKeys in place for the missing end keys.
    void rebuild(int interpolationMode, std::span<const GradientKey> entries);

    // Sorted index of key number, -1 when there is none.
    int sortedIndex(int number) const;
    // The texture of key number (of the selected key for -1); none without such a key.
    Texmap* findKeyTexture(int number) const;
    // Stores a texture on key number (on the selected key for -1) when that key exists.
    void setKeyTexture(int number, Texmap* texture);

    // The sorted keys around x, 0 < x < 1: sorted[lower].position <= x < sorted[upper].position.
    // Logarithmic in the key count.
    KeyBracket bracket(float x) const;
    // The ramp colour at x from the key colours alone.
    AColor colorAt(float x) const;
    // The ramp colour at x with key textures evaluated: texColor(Texmap*) gives a texture's
    // colour at the caller's sample. The blending modes evaluate the upper key first and only
    // the keys the mode uses.
    template <class TexColor>
    AColor evalKeys(float x, TexColor&& texColor) const;
    // The bump at x from the key textures' vectors (texBump(Texmap*)) combined with the map's
    // own vector; the end keys and the solid modes drop own.
    template <class TexBump>
    Point3 perturbKeys(float x, const Point3& own, TexBump&& texBump) const;

private:
    // The key the solid modes pick between lower and upper.
    int solidKey(float x, const KeyBracket& b) const;
    // Weight of the upper key: Linear, or Smooth with its clamp and (3 - 2t) t^2.
    float blendWeight(float x, const KeyBracket& b) const;
    template <class KeyColor>
    AColor lookup(float x, KeyColor&& colorOf) const;
};

// Where the lookup of x lands: the first sorted key (x not above 0, NaN included), the last
// (x at or above 1), or between two keys.
enum class RampPlace { First, Last, Between };

inline RampPlace rampPlace(float x) {
    if (!(x > 0.0f)) return RampPlace::First;
    if (x >= 1.0f) return RampPlace::Last;
    return RampPlace::Between;
}

template <class KeyColor>
AColor GradientMap::lookup(float x, KeyColor&& colorOf) const {
    const int count = keyCount();
    if (count <= 0) return AColor(0, 0, 0, 0);
    if (count == 1) return colorOf(0);
    switch (rampPlace(x)) {
    case RampPlace::First: return colorOf(0);
    case RampPlace::Last: return colorOf(count - 1);
    case RampPlace::Between: break;
    }
    const KeyBracket b = bracket(x);
    if (interpolation >= kInterpSolidNearest && interpolation <= kInterpSolidRight) return colorOf(solidKey(x, b));
    const float t = blendWeight(x, b);
    const AColor cu = colorOf(b.upper);
    const AColor cl = colorOf(b.lower);
    return cl * (1.0f - t) + cu * t;
}

template <class TexColor>
AColor GradientMap::evalKeys(float x, TexColor&& texColor) const {
    return lookup(x, [&](int k) {
        const GradientKey& key = sorted[k];
        return key.texture ? texColor(key.texture) : key.color;
    });
}

template <class TexBump>
Point3 GradientMap::perturbKeys(float x, const Point3& own, TexBump&& texBump) const {
    const int count = keyCount();
    if (count <= 0) return own;
    auto bumpOf = [&](int k) { return sorted[k].texture ? texBump(sorted[k].texture) : Point3(0, 0, 0); };
    if (count == 1) return bumpOf(0);
    switch (rampPlace(x)) {
    case RampPlace::First: return bumpOf(0);
    case RampPlace::Last: return bumpOf(count - 1);
    case RampPlace::Between: break;
    }
    const KeyBracket b = bracket(x);
    if (interpolation >= kInterpSolidNearest && interpolation <= kInterpSolidRight) return bumpOf(solidKey(x, b));
    if (!sorted[b.lower].texture && !sorted[b.upper].texture) return own;
    const Point3 A = bumpOf(b.lower);
    const Point3 B = bumpOf(b.upper);
    const float t = blendWeight(x, b);
    return A * (1.0f - t) + B * t + own;
}

}  // namespace varnex
