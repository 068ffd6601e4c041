/*
 * Turns RGB into HSV from the largest channel and its distance to the smallest, and back by
 * splitting the hue into six sectors.
 */
#include "host/hsv.h"

#include <algorithm>
#include <cmath>

Color RGBtoHSV(const Color& c) {
    const float mx = std::max(c.r, std::max(c.g, c.b));
    const float mn = std::min(c.r, std::min(c.g, c.b));
    const float delta = mx - mn;
    const float s = mx > 0.0f ? delta / mx : 0.0f;
    float h = 0.0f;
    if (delta > 0.0f) {
        if (c.r == mx) h = (c.g - c.b) / delta;
        else if (c.g == mx) h = 2.0f + (c.b - c.r) / delta;
        else h = 4.0f + (c.r - c.g) / delta;
        h /= 6.0f;
        // Reds leaning to blue come out negative: (1, 0, 0.5) gives -0.5 / 6, wrapped to about
        // 0.917.
        if (h < 0.0f) h += 1.0f;
    }
    return Color(h, s, mx);
}

Color HSVtoRGB(const Color& hsv) {
    const float h = hsv.r, s = hsv.g, v = hsv.b;
    if (!(s > 0.0f)) return Color(v, v, v);
    const float h6 = h * 6.0f;
    const float sector = std::floor(h6);
    const float f = h6 - sector;
    const float p = v * (1.0f - s), q = v * (1.0f - s * f), t = v * (1.0f - s * (1.0f - f));
    // The sector wraps, so that h = 1 (and any whole turn) is red again.
    int i = static_cast<int>(std::fmod(sector, 6.0f));
    // fmod keeps the sign: h = -0.25 gives sector -2, moved to 4, with f = 0.5.
    if (i < 0) i += 6;
    switch (i) {
        case 0: return Color(v, t, p);
        case 1: return Color(q, v, p);
        case 2: return Color(p, v, t);
        case 3: return Color(p, q, v);
        case 4: return Color(t, p, v);
        default: return Color(v, p, q);
    }
}
