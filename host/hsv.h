// The host's conversion between RGB and HSV: the standard hexcone model, every component in
// [0, 1] for colours in [0, 1], h a fraction of the full turn with 0 for red. Greys (and
// black) have h = 0 and s = 0.
#pragma once

#include "host/math.h"

// (h, s, v) of (r, g, b), returned in the colour's r, g and b.
Color RGBtoHSV(const Color& rgb);
// (r, g, b) of (h, s, v); h = 1 is red, as h = 0 is.
Color HSVtoRGB(const Color& hsv);
