// The coordinate mapping every map of the library owns: its "Mapping" parameter block, the
// transform from a shading sample to texture space with per-axis tiling and random variation,
// the derivatives and bump basis of the mapped point, the distortion displacement and the
// rollout procedure of the block.
#pragma once

#include <cmath>

#include "common/mapping_lanes.h"
#include "host/math.h"
#include "host/params.h"
#include "host/shading.h"
#include "host/texmap.h"
#include "host/time.h"

namespace varnex {

// Parameter IDs of the mapping block. The random options are prefixed here so that they do
// not clash with the XYZMapping fields of the same names; their internal names are "seed",
// "randByMat", "randByObj" and "randByPar".
enum XYZParamID : ParamID {
    xyz_map = 0,
    xyz_chan = 1,
    xyz_offset_x = 2,
    xyz_offset_y = 3,
    xyz_offset_z = 4,
    xyz_size_x = 5,
    xyz_size_y = 6,
    xyz_size_z = 7,
    xyz_angle_x = 8,
    xyz_angle_y = 9,
    xyz_angle_z = 10,
    xyz_tile_x = 11,
    xyz_tile_y = 12,
    xyz_tile_z = 13,
    xyz_offset_x2 = 14,
    xyz_offset_y2 = 15,
    xyz_offset_z2 = 16,
    xyz_size_x2 = 17,
    xyz_size_y2 = 18,
    xyz_size_z2 = 19,
    xyz_angle_x2 = 20,
    xyz_angle_y2 = 21,
    xyz_angle_z2 = 22,
    xyz_seed = 23,
    xyz_randByMat = 24,
    xyz_randByObj = 25,
    xyz_randByPar = 26,
    xyz_lock = 27,
};

// Mapping types, in the order of the drop-down list (the stored value is the position).
enum XYZMappingType {
    XYZ_CHANNEL_2D = 0,          // "Explicit Map Channel 2D"
    XYZ_CHANNEL_REAL_WORLD = 1,  // "Explicit Map Channel Real world"
    XYZ_OBJECT = 2,              // "Object XYZ"
    XYZ_WORLD = 3,               // "World XYZ"
    XYZ_SCREEN = 4,              // "Screen"
};

// Tiling modes per axis, in the order of the drop-down lists.
enum XYZTilingMode {
    XYZ_CONTINUE = 0,
    XYZ_STRETCH = 1,
    XYZ_TILE = 2,
    XYZ_MIRROR = 3,
    XYZ_NONE = 4,
};

// Applies tiling mode `mode` to one coordinate; false when mode None rejects it. Inline: the
// per-sample mapping applies it to each tiled axis.
inline bool tileCoordinate(float& v, int mode) {
    switch (mode) {
        case XYZ_STRETCH:
            if (v < 0.0f) v = 0.0f;
            else if (v > 1.0f) v = 1.0f;
            return true;
        case XYZ_TILE:
            v = v - std::trunc(v);
            if (v < 0.0f) v += 1.0f;
            return true;
        case XYZ_MIRROR: {
            v = std::fabs(v);
            // The integer part kept as a float, so that huge coordinates need no int range.
            const float i = std::trunc(v);
            v = std::fmod(i, 2.0f) == 0.0f ? v - i : 1.0f - (v - i);
            return true;
        }
        case XYZ_NONE:
            return !(v < 0.0f || v > 1.0f);
        default:
            return true;
    }
}

// Description of the mapping block of one map class: internal name "Mapping", dialog 112,
// title "Mapping", made and shown automatically, no rollout procedure (each map attaches a
// VarnexXYZDlgProc when it makes its rollouts). mapDefault is the default of xyz_map,
// tileDefault that of the three tiling modes.
class XYZ_Desc : public ParamBlockDesc2 {
public:
    XYZ_Desc(ClassDesc2* cd, BlockID id, int refno, int mapDefault, int tileDefault, bool startsOpen);
};

// Object or world XYZ (type) from the context's plain data: the products PointTo and VectorTo
// would take, then the mapping's m; the derivatives when dPdx is given. Where m leaves finite
// points as they are (`plain`, LaneRows::leavesFinitePoints), a finite point takes its + 0 in
// place of m's products, the same bits; the point's others take the products.
[[gnu::always_inline]] inline void mapFrames(const SampleFrames& f, int type, const LaneRows& m, bool plain, Point3& p,
                                             Point3* dPdx, Point3* dPdy) {
    const Matrix3* to = type == XYZ_OBJECT ? f.toObject : f.toWorld;
    MappingLanes q = lanes::of(f.p);
    MappingLanes dx{}, dy{};
    if (dPdx) dx = lanes::of(f.dPdx), dy = lanes::of(f.dPdy);
    if (to) {
        const LaneRows frame(*to);
        q = frame.point(q);
        if (dPdx) dx = frame.vector(dx), dy = frame.vector(dy);
    }
    p = lanes::point(plain && lanes::finite3(q) ? q + MappingLanes{} : m.point(q));
    if (dPdx) {
        *dPdx = lanes::point(m.vector(dx));
        *dPdy = lanes::point(m.vector(dy));
    }
}

class XYZMapping {
public:
    int type = XYZ_OBJECT;
    int channel = 1;
    Point3 offset{0, 0, 0};
    Point3 size{1, 1, 1};
    Point3 angle{0, 0, 0};       // radians after UpdateMapping
    int tiling[3] = {0, 0, 0};
    Point3 offsetVar{0, 0, 0};
    Point3 sizeVar{0, 0, 0};
    Point3 angleVar{0, 0, 0};    // radians after UpdateMapping
    int seed = 12345;
    int randByObj = 1, randByMat = 0, randByPar = 0;
    int lock = 1;
    bool hasVariance = false;
    Point3 basis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Matrix3 transform;
    Matrix3 inverseRotation;
    // The fixed transform's rows as the per-sample path multiplies by them, set with it, and
    // whether they leave every finite point as it is (the defaults: no offset, size 1, no angle).
    // Until the first buildTransform they are the identity's, as transform is.
    MappingLanes transformRows[4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}};
    bool plainTransform = true;
    // Take the bump basis of the map-channel types from the surface; set by the gradient map.
    int surfaceBasis = 0;
    // Take the bump basis of the map-channel types from the surface (camera-space vectors of
    // the texture axes), leaving the other types' basis as it is; set by the tile map, which
    // adds the vectors up as they are for those types.
    bool channelSurfaceBasis = false;

    // Writes the defaults into the block at the host's current time and empties valid.
    void ResetMapping(IParamBlock2* pb, Interval& valid, int type, int tileX, int tileY, int tileZ);
    // Reads the block at t (narrowing valid), converts the angles to radians, refreshes an
    // open rollout and rebuilds the fixed transform.
    void UpdateMapping(IParamBlock2* pb, TimeValue t, Interval& valid);

    // The texture-space point of the sample. Each query returns 0 when tiling mode None
    // rejects the point (no texture at this sample), else 1. The point-only forms tile for
    // type 0 only, the derivative forms for types 0 and 1.
    int MapPoint(ShadeContext& sc, Point3& p) const;
    // With the change of the point per pixel in screen x and y.
    [[gnu::always_inline]] int MapPointDerivs(ShadeContext& sc, Point3& p, Point3& dPdx, Point3& dPdy) const {
        if (!takesOfferedFrames(sc)) return asked(p, [&](Point3& q) { return queryDerivs(sc, q, dPdx, dPdy); });
        mapFrames(sc.frames, type, LaneRows(transformRows), plainTransform, p, &dPdx, &dPdy);
        return 1;
    }
    // With the bump basis of the sample.
    int MapPointBasis(ShadeContext& sc, Point3& p, Point3 basis[3]) const;
    int MapPointDerivsBasis(ShadeContext& sc, Point3& p, Point3& dPdx, Point3& dPdy, Point3 basis[3]) const;
    // The point, and the basis when basis is given, of the derivative forms (tiled as they
    // tile) without the derivatives: for a map that takes them only when it filters.
    [[gnu::always_inline]] int MapPointAsDerivs(ShadeContext& sc, Point3& p, Point3* basis = nullptr) const {
        if (basis || !takesOfferedFrames(sc)) return asked(p, [&](Point3& q) { return queryAsDerivs(sc, q, basis); });
        mapFrames(sc.frames, type, LaneRows(transformRows), plainTransform, p, nullptr, nullptr);
        return 1;
    }

    // Rebuilds transform, inverseRotation, basis and hasVariance from the fields (the end of
    // UpdateMapping; angles in radians).
    void buildTransform();

private:
    // The common query, inline in the two forms above so that the point stays in registers
    // on its way into a map's own evaluation: object or world space through the fixed
    // transform from a context that offers its data (no tiling applies). Every other query
    // is answered out of line.
    bool takesOfferedFrames(const ShadeContext& sc) const {
        return !hasVariance && sc.frames.offered && (type == XYZ_OBJECT || type == XYZ_WORLD);
    }
    // The out-of-line query works on a copy of p (which a query of an unknown type leaves as
    // it is), copied back, so that p need not live in memory where the inline path keeps it
    // in registers.
    template <class Query>
    [[gnu::always_inline]] static int asked(Point3& p, Query query) {
        Point3 q = p;
        const int mapped = query(q);
        p = q;
        return mapped;
    }
    int queryDerivs(ShadeContext& sc, Point3& p, Point3& dPdx, Point3& dPdy) const;
    int queryAsDerivs(ShadeContext& sc, Point3& p, Point3* basis) const;
    struct RandomTransform;
    void buildRandom(ShadeContext& sc, RandomTransform& r, bool wantInverse, bool wantBasis) const;
    bool usesSurfaceBasis(const Point3* basisOut) const {
        return basisOut && (surfaceBasis || channelSurfaceBasis) && (type == XYZ_CHANNEL_2D || type == XYZ_CHANNEL_REAL_WORLD);
    }
    // The derivatives are computed when dPdx is given; derivForm tiles as the derivative
    // forms do.
    int query(ShadeContext& sc, Point3& p, Point3* dPdx, Point3* dPdy, Point3* basisOut, bool derivForm) const;
    [[gnu::noinline]] int queryRandom(ShadeContext& sc, Point3& p, Point3* dPdx, Point3* dPdy, Point3* basisOut,
                                      bool derivForm) const;
    // Tiles p as the query's form tiles (the point forms for type 0, the derivative forms for
    // types 0 and 1); 0 when mode None rejects it.
    int tiled(Point3& p, bool derivForm) const {
        // "Continue", the common mode, leaves a coordinate as it is.
        const bool tiles = type == XYZ_CHANNEL_2D || (derivForm && type == XYZ_CHANNEL_REAL_WORLD);
        // One test for the three axes: their modes OR to 0 only when all are Continue (0).
        if (tiles && (tiling[0] | tiling[1] | tiling[2]) != XYZ_CONTINUE) {
            for (int axis = 0; axis < 3; ++axis)
                if (tiling[axis] != XYZ_CONTINUE && !tileCoordinate(p[axis], tiling[axis])) return 0;
        }
        return 1;
    }
    // The bump steps of a map that differentiates along its basis and hands the differences
    // on as an object-space vector: out[i], unit, is the texture-space direction in which the
    // mapped point moves when the surface point moves along object axis i. For the map channel
    // types that runs through the channel's tangent frame at the sample (so that a channel's U
    // slope lands along the surface's U direction, whatever the face's orientation and the
    // island's rotation or mirroring), for World XYZ through the object's axes in world space;
    // a channel that has no frame at the sample gives no steps (its point does not move over
    // the surface, so neither does the bump); Object XYZ and Screen take the fixed basis.
    void objectAxisSteps(ShadeContext& sc, const Matrix3& M, const Point3* fixed, Point3 out[3]) const;
    // The bump basis of a map that adds the basis vectors up (usesSurfaceBasis): camera-space
    // vectors of the texture axes on the surface, through R, the inverse of the rotation.
    // Without a rotation (the fixed transform's angles all 0) the vectors are the surface's own.
    void surfaceAxes(ShadeContext& sc, const Matrix3& R, Point3 out[3], bool rotated) const;
    int evaluate(ShadeContext& sc, Point3& p, Point3* dPdx, Point3* dPdy, Point3* basisOut, bool derivForm,
                 const Matrix3& M, const Matrix3& R, const Point3* chosenBasis) const;
};

// The displacement of a texture-space point by a distortion map's bump: strength times the
// bump vector of distortionMap, times strengthMap's mono value when it is given. Zero when
// distortionMap is absent (the caller checks its own on/off switch).
Point3 distortionDisplacement(ShadeContext& sc, float strength, Texmap* distortionMap, Texmap* strengthMap);

// Rollout procedure of the mapping block: fills and selects the drop-down lists and sets the
// caption of the lock button.
class VarnexXYZDlgProc : public ParamMap2UserDlgProc {
public:
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    void DeleteThis() override { delete this; }
};

}  // namespace varnex
