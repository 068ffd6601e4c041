// Seamless flat bakes: an image of the map over the unit square that tiles without a seam.
// The map is rendered a band further, past the left and the bottom edges, and each edge band
// is cross-faded, with a smooth weight, into the map beyond the opposite edge: at the right
// edge the image has become what lies left of the left edge, at the top what lies below the
// bottom, so that the image continues across every wrap as it does inside. Inside the bands
// (three quarters of each axis) the image is the map itself; within them two (in the corner
// four) places of the map are mixed, which lowers the contrast of fine detail there (at the
// band's middle an uncorrelated texture keeps about 0.7 of its spread) and can show a
// feature twice, faintly.
#pragma once

#include "app/render/outputs.h"
#include "app/render/renderer.h"
#include "app/render/view.h"

namespace varnex {

// Columns and rows rendered beyond the image's left and bottom edges: a quarter of each side,
// at least one.
struct SeamlessBand {
    int x = 1, y = 1;
};
SeamlessBand seamlessBand(int width, int height);

// The bake view (bakeView) widened by the band to the left and down, its plane unbounded so
// that the map is met beyond the unit square; rendered at (width + band.x) x (height + band.y)
// pixels, pixel (x + band.x, y) shows what pixel (x, y) of the plain view does.
ViewDesc seamlessView(const ViewDesc& bake, int width, int height, SeamlessBand band);

// The width x height image that wraps, from the widened render. A normal map's blended normals
// are made unit length again.
Image seamlessFold(const Image& wide, int width, int height, SeamlessBand band, OutputKind kind);

}  // namespace varnex
