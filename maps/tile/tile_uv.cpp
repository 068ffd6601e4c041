/*
 * Turns a point on the tile plane into the texture coordinates of one tile. The point is first
 * measured from the face centre, so scaling, mirroring, random size and rotation all act about
 * that centre. The random numbers form a single sequence seeded from the tile number, so switching
 * an option on or off also changes what the later options draw. The order of the steps is
 * therefore part of the look of a saved scene.
 */
#include "maps/tile/tile_uv.h"

#include <cmath>

#include "host/random.h"

namespace varnex {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kThreeHalvesPi = 4.712389f;
constexpr float kQuarterPi = 0.7853982f;
constexpr float kSqrt2 = 1.4142135f;

// A random size factor, clamped at 0. A zero factor would scale the coordinate to infinity;
// the coordinate collapses to the face centre instead, so the tile shows one texture point.
float scaleBy(float coordinate, float factor) {
    // The comparison is also false for NaN, so a NaN factor gives 0 as well.
    return factor > 0.0f ? coordinate / factor : 0.0f;
}

}  // namespace

int32_t tileSeed(int tileId) { return CellHash(tileId); }

// A draw of 0 gives -1 and 32767 gives 1.
double signedRandom(int draw) { return draw * (2.0 / 32767.0) - 1.0; }

float rotationFitFactor(float angle) {
    // The remainder lies above -pi/2 and up to 0, so the cosine's argument stays within pi/4 of
    // zero and the result between 1 and sqrt 2. An angle of pi/4 gives cos 0 times sqrt 2, about
    // 1.414; pi/2 gives 1 again.
    const float f = std::fmod(-std::fabs(angle), kHalfPi);
    return kSqrt2 * std::cos(f + kQuarterPi);
}

Point3 mapTileUV(const Point3& p, const TileRect& rect, int tileId, const TileParams& params) {
    const float w = rect.x1 - rect.x0;
    const float h = rect.y1 - rect.y0;
    float u = p.x - rect.x0 - w * 0.5f;
    float v = p.y - rect.y0 - h * 0.5f;

    // Every draw below comes in this order, each only when its option is on.
    CrtSrand(static_cast<uint32_t>(tileSeed(tileId)));

    // A mode outside the known range counts as no rotation and uses up no draw.
    const int rotation = params.rotUV >= kRot180 && params.rotUV <= kRotRandom ? params.rotUV : kRotNone;
    float angle = 0.0f;
    if (rotation == kRot180) {
        angle = (CrtRand() & 1) != 0 ? kPi : 0.0f;
    } else if (rotation == kRot90) {
        constexpr float quarterTurns[4] = {0.0f, kHalfPi, kPi, kThreeHalvesPi};
        angle = quarterTurns[CrtRand() % 4];
    } else if (rotation == kRotRandom) {
        angle = static_cast<float>(signedRandom(CrtRand()) * params.pb_randRot);
    }

    const int autoScale =
        params.pb_auto > kAutoNone && params.pb_auto <= kAutoUVNormalizedKeepAspect ? params.pb_auto : kAutoNone;
    float sx = 1.0f;
    float sy = 1.0f;
    switch (autoScale) {
        case kAutoUV:
        case kAutoUVFit:
            sx = w;
            sy = h;
            break;
        case kAutoUVFitKeepAspect:
            sx = sy = w > h ? w : h;
            break;
        case kAutoUVNormalized:
            sx = params.maxTileWidth;
            sy = params.maxTileHeight;
            break;
        case kAutoUVNormalizedKeepAspect:
            sx = sy = params.maxTileWidth > params.maxTileHeight ? params.maxTileWidth : params.maxTileHeight;
            break;
        default:
            break;
    }
    // The fit needs the angle, which is why rotation is drawn first although it is applied last.
    if ((autoScale == kAutoUVFit || autoScale == kAutoUVFitKeepAspect) && rotation != kRotNone) {
        const float fit = rotationFitFactor(angle);
        sx = sx * fit;
        sy = sy * fit;
    }
    if (autoScale != kAutoNone) {
        u = u / sx;
        v = v / sy;
    }

    if (params.pb_flipX && (CrtRand() & 1) != 0) u = -u;
    if (params.pb_flipY && (CrtRand() & 1) != 0) v = -v;

    if (params.randSizeOn) {
        float fu;
        float fv;
        if (params.pb_lock) {
            // The lock takes one draw and the X range for both axes, which keeps the proportions.
            // With a range of 0.5 the highest draw gives 1.5, so a coordinate of 0.3 becomes 0.2.
            fu = fv = static_cast<float>(signedRandom(CrtRand()) * params.pb_randSX + 1.0);
        } else {
            fu = static_cast<float>(signedRandom(CrtRand()) * params.pb_randSX + 1.0);
            fv = static_cast<float>(signedRandom(CrtRand()) * params.pb_randSY + 1.0);
        }
        u = scaleBy(u, fu);
        v = scaleBy(v, fv);
    }

    if (params.randOffsetOn) {
        // Separate statements fix which draw goes to which axis.
        const double du = signedRandom(CrtRand());
        const double dv = signedRandom(CrtRand());
        u = static_cast<float>(u + du * params.pb_randX);
        v = static_cast<float>(v + dv * params.pb_randY);
    }

    // The rotation comes after the offset, so the offset is turned along with the texture.
    if (rotation != kRotNone) {
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        const float ru = u * c - v * s;
        const float rv = u * s + v * c;
        u = ru;
        v = rv;
    }

    // Scaled coordinates are centred on 0; this puts the face centre at 0.5. On a face 4 wide, a
    // point 1 right of centre gives 0.25, then 0.75.
    if (autoScale != kAutoNone) {
        u = u + 0.5f;
        v = v + 0.5f;
    }
    return Point3(u, v, p.z);
}

}  // namespace varnex
