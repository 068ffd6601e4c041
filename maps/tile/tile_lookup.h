// The tile lookup: which tile (if any) lies under a point of the tile map's texture space, its
// number and centre, the point's place inside it, and how far the point is faded toward the
// mortar by soften and round corners. Pure functions of the point, the record and the pattern.
#pragma once

#include <optional>
#include <span>

#include "host/math.h"
#include "maps/tile/bond_pattern.h"

namespace varnex {

// Values of `soften`, the positions of the "Soften:" list.
constexpr int kSoftenNone = 0;
constexpr int kSoftenLinear = 1;
constexpr int kSoftenRound = 2;
constexpr int kSoftenSmooth = 3;

// Values of `rotUV`, the positions of the random rotation list.
constexpr int kRotNone = 0;
constexpr int kRot180 = 1;
constexpr int kRot90 = 2;
constexpr int kRotRandom = 3;

// Values of `pb_auto`, the positions of the "Auto scaling:" list.
constexpr int kAutoNone = 0;
constexpr int kAutoUV = 1;
constexpr int kAutoUVFit = 2;
constexpr int kAutoUVFitKeepAspect = 3;
constexpr int kAutoUVNormalized = 4;
constexpr int kAutoUVNormalizedKeepAspect = 5;

// What one evaluation needs of the map's parameters, derived at update time. Lengths are in
// texture-space units after the division by the map's size. The defaults are those of a map
// just reset (Stretcher bond, tile 4 by 2, no variation, no tile mapping).
struct TileParams {
    int style = 3;                  // bond style, 0 to 11; 1 is the herringbone layout
    float tileWidth = 4.0f;         // nominal tile width; the herringbone tile length
    float tileheight = 2.0f;        // nominal tile height (not used by herringbone)
    float edgeWidth = 0.1f;         // mortar width between columns
    float edgeheight = 0.1f;        // mortar height between rows
    float tileWidthVar = 0.0f;      // column joint movement, fraction of the neighbour, 0 to 0.5
    float tileHeightVar = 0.0f;     // row joint movement, fraction of the neighbour, 0 to 0.5
    float edgeWidthVar = 0.0f;      // relative change of a vertical mortar side, 0 to 1
    float edgeHeightVar = 0.0f;     // relative change of a horizontal mortar side, 0 to 1
    bool edgeWidthVarOn = false;    // edgeWidthVar > 0.0001
    bool edgeHeightVarOn = false;   // edgeHeightVar > 0.0001
    bool pb_round = true;           // round corners on
    int soften = kSoftenRound;      // kSoften*
    float softenRad = 0.1f;         // width of the softened border
    float roundRad = 0.1f;          // radius of the round corners
    bool mapUV = false;             // per-tile UV mapping on
    bool pb_center = false;         // tile centre handed to the sub-maps
    const TilePattern* tilePattern = nullptr;  // the map's pattern; null lays no tile

    int pb_auto = kAutoUVNormalizedKeepAspect;  // kAuto*
    int rotUV = kRotNone;           // kRot*
    float pb_randRot = 3.1415927f;  // largest random rotation, radians
    bool pb_flipX = true;           // random mirroring of u
    bool pb_flipY = true;           // random mirroring of v
    float pb_randX = 0.0f;          // random offset amount of u
    float pb_randY = 0.0f;          // random offset amount of v
    float pb_randSX = 0.0f;         // random size amount of u (of both when locked)
    float pb_randSY = 0.0f;         // random size amount of v
    bool pb_lock = true;            // one random size for both axes
    bool randSizeOn = false;        // pb_randSX > 0.0001 or pb_randSY > 0.0001
    bool randOffsetOn = false;      // pb_randX > 0.0001 or pb_randY > 0.0001
    float maxTileWidth = 4.0f;      // largest width a tile can reach with its variation
    float maxTileHeight = 2.0f;     // largest height a tile can reach with its variation
};

// The result of a lookup.
struct TileHit {
    // -1 on the mortar; otherwise 0 to 1, 1 in the body of the tile, falling in the soft border.
    float shade = -1.0f;
    // The tile number; 0 on the mortar.
    int tileId = 0;
    // Centre of the tile's visible face and the sample's z; set when `pb_center` is on, or
    // when `mapUV` is on and the tile is a standing herringbone tile.
    Point3 tileCenter;
    // Place inside the face: (u, v, 0) from 0 to 1 across it, or the per-tile mapping.
    Point3 uvw;
};

// A cell found along one axis: its index in the size list, its number counted over all
// repeats (0 at the first cell past 0), and its range.
struct TileCell {
    int index = 0;
    int count = 0;
    float low = 0.0f;
    float high = 0.0f;
};

// An axis-aligned tile rectangle. For a standing herringbone tile turned a quarter for the
// per-tile mapping, x0 lies right of x1.
struct TileRect {
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
};

TileHit lookupTile(const Point3& p, const TileParams& params);

// Finds the cell of `sizes` (repeating with period total * scale) that holds v, its joints
// moved by noise when variation is above 0.0001. None when there are no sizes, the period is
// not positive, or v cannot be placed.
std::optional<TileCell> locateCell(float v, float total, std::span<const float> sizes, float scale,
                                   float variation, float seed);

// Takes the mortar off the rectangle and shapes the tile's border around p.
TileHit shapeTile(const Point3& p, const TileRect& rect, const TileParams& params, int tileId,
                  bool standing);

// The border fade at depth m into a border of the given width: linear, round or smooth.
float softenProfile(float m, float radius, int kind);

}  // namespace varnex
