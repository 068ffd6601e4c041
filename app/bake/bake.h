// Baking a map into a mesh's UV layout: every texel of every UDIM tile the layout reaches is
// evaluated at the surface point that maps to it, with a footprint of one texel carried onto
// the surface through the triangle's UV-to-surface derivatives, so that filtered maps are
// filtered for the texel size; colour, mono, height and a tangent-space normal come from one
// pass over the texels (the renderer's SampleOutputs, unlit); islands are then extended by a
// margin. Outside the islands and their margins every output is transparent (a normal map
// there holds the unperturbed normal).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/render/outputs.h"
#include "app/render/renderer.h"
#include "app/render/sample_outputs.h"
#include "app/render/view.h"

namespace varnex {

struct BakeSettings {
    int width = 1024;               // texels of each tile
    int height = 1024;
    int samples = 1;                // per texel, placed as the renderer places a pixel's
    int channel = 1;                // the map channel whose layout is baked
    int margin = 16;                // texels the islands are extended by
    TimeValue time = 0;
    bool filterMaps = true;
    float bumpAmount = 0.3f;
    NormalConvention normals = NormalConvention::OpenGL;
    std::vector<OutputKind> outputs{OutputKind::Color};  // unlit, all from one pass
    int threads = 0;                // 0: every core
    // Only these texels of every tile (a farm's piece), as the whole tile's bake has them. None: all.
    std::optional<PixelRegion> region;
    RenderProgress* progress = nullptr;  // told of the blocks of texels done, over every tile
};

// The texels a bake evaluates and holds of each tile: the region and the margin around it, whose
// texels the islands' extension into the region takes its values from (the whole tile when no
// region is asked for).
PixelRegion bakedTexels(const BakeSettings& settings);

struct BakedTile {
    int udim = 1001;
    std::vector<Image> images;       // one per output, in the order of the settings; a region's alone
                                     // (placed in the tile by their x, y, fullWidth and fullHeight)
    std::vector<uint8_t> covered;    // per texel of the images: 1 where a triangle lies under it
};

struct BakeResult {
    std::vector<BakedTile> tiles;    // ascending UDIM
    long overlapTexels = 0;          // texels on more than one triangle (overlapping UVs)
    int outsideTriangles = 0;        // triangles outside every UDIM tile, not baked
    int beyondTriangles = 0;         // triangles reaching past the UDIM tiles' range, baked inside it only
    std::vector<int> missingChannels;  // map channels the map read that the mesh lacks, ascending
};

// Why the object cannot be baked in that channel ("" when it can): not a mesh, or a mesh
// without that channel (the message lists the channels it has).
std::string bakeProblem(const RenderObject& object, int channel);

// The view a bake is made in: the scene's objects and lights with its camera at the world's
// origin looking down -Z (Y up), so that camera space is world space and no byte of a bake
// depends on where the scene's camera stands.
ViewDesc bakeViewOf(ViewDesc scene);

// Bakes the map into the layout of the object, which must pass bakeProblem. Shading samples
// are in the camera space of the view (world space in a view from bakeViewOf). The texels are
// the same bytes on any number of threads.
BakeResult bake(const RenderView& view, RenderObject& object, const SampleShader& shader, const BakeSettings& settings);

// The centre of texel (x, y) of a tile, rows from the top: the layout point (U, V).
Point2 texelUV(int udim, int x, int y, int width, int height, Point2 offset = Point2(0.5f, 0.5f));

}  // namespace varnex
