#include "common/xyz_mapping.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "common/resource_ids.h"
#include "host/core.h"
#include "host/random.h"
#include "host/ui.h"

namespace varnex {

namespace {

constexpr float kBig = 1000000.0f;
// Variances at or below this are treated as off (angle variances compared in radians).
constexpr float kVarianceEpsilon = 0.0001f;
// Sizes drawn below this are used as this.
constexpr float kMinSize = 0.0001f;
// The single-precision value nearest 2/32767: a generator draw r times this, minus 1,
// spreads 0..32767 over [-1, 1].
constexpr float kDrawScale = 6.103702e-05f;

// The dialog id here ties the block to the layout from xyzMappingDialog, and the control ids in
// the parameter list must exist in that layout.
BlockDef mappingHeader(ClassDesc2* cd, BlockID id, int refno, bool startsOpen) {
    BlockDef h;
    h.id = id;
    h.int_name = "Mapping";
    h.local_name = IDS_MAPPING;
    h.cd = cd;
    h.flags = P_AUTO_CONSTRUCT | P_AUTO_UI;
    h.ref_no = refno;
    h.dialog = IDD_XYZ_MAPPING;
    h.title = IDS_MAPPING;
    h.rollup_flags = startsOpen ? 0 : APPENDROLL_CLOSED;
    return h;
}

ParamDef floatSpin(ParamID id, const char* name, float def, float lo, float hi, int edit, int spin) {
    return ParamDef(id, name, TYPE_FLOAT, P_ANIMATABLE).def(def).range(lo, hi).spinner(EDITTYPE_FLOAT, edit, spin);
}

ParamDef tileList(ParamID id, const char* name, int def, int list) {
    return ParamDef(id, name, TYPE_INT, P_ANIMATABLE).def(def).dropdown(list);
}

// A draw of 0 gives -1, 16384 about 0.00003 and 32767 about 1. Each call advances the generator,
// so the order of calls is part of the result.
float draw() { return static_cast<float>(CrtRand()) * kDrawScale - 1.0f; }

// Normalized linear rows of m, or of its inverse for Screen mapping with the surface basis.
void basisOf(const Matrix3& m, bool fromInverse, Point3 out[3]) {
    // Only rows 0 to 2, the axes, are read; the translation in row 3 stays out.
    const Matrix3 src = fromInverse ? Inverse(m) : m;
    for (int i = 0; i < 3; ++i) out[i] = Normalize(src.GetRow(i));
}

// The position in the list is the stored parameter value, since selectList passes that value
// straight to the control. Reordering entries would change what existing values mean, and the
// count of 5 is repeated by hand in DlgProc.
const char* const kMappingTypeTexts[] = {
    "Explicit Map Channel 2D", "Explicit Map Channel Real world", "Object XYZ", "World XYZ", "Screen",
};
const char* const kTilingTexts[] = {"Continue", "Stretch", "Tile", "Mirror", "None"};

// Emptied first, so that filling the same list twice does not double its entries. A control
// missing from the dialog is passed over.
void fillList(HWND hWnd, int id, const char* const* texts, int n) {
    DialogControl* c = GetDlgItem(hWnd, id);
    if (!c) return;
    c->resetItems();
    for (int i = 0; i < n; ++i) c->addItem(texts[i]);
}

void selectList(HWND hWnd, int id, int value) {
    if (DialogControl* c = GetDlgItem(hWnd, id)) c->select(value);
}

// Parameters whose spinners are set up again at each update, with their lower range limit.
struct SpinnerSetup {
    ParamID id;
    float low;
};
// Angles are left out: they are degrees in every mapping type, so their controls need no change of
// units.
constexpr SpinnerSetup kRefreshedSpinners[] = {
    {xyz_offset_x, -kBig}, {xyz_offset_y, -kBig}, {xyz_offset_z, -kBig},
    {xyz_size_x, 0.0f},    {xyz_size_y, 0.0f},    {xyz_size_z, 0.0f},
    {xyz_offset_x2, 0.0f}, {xyz_offset_y2, 0.0f}, {xyz_offset_z2, 0.0f},
    {xyz_size_x2, 0.0f},   {xyz_size_y2, 0.0f},   {xyz_size_z2, 0.0f},
};

// Enabling rules and spinner set-up of an open mapping rollout.
void refreshRollout(IParamBlock2* pb, IParamMap2* map, TimeValue t, int type, int lock) {
    // With the lock on, buildRandom varies all three sizes by the X variance, so the Y and Z
    // fields have no effect on the drawn sizes.
    map->Enable(xyz_size_y2, !lock);
    map->Enable(xyz_size_z2, !lock);
    map->Enable(xyz_tile_x, type == XYZ_CHANNEL_2D);
    map->Enable(xyz_tile_y, type == XYZ_CHANNEL_2D);
    map->Enable(xyz_tile_z, type == XYZ_CHANNEL_2D);

    // Real-world channels and object or world space are lengths in scene units; the 2D
    // channel and the screen are plain numbers.
    const bool worldUnits = type == XYZ_CHANNEL_REAL_WORLD || type == XYZ_OBJECT || type == XYZ_WORLD;
    const HWND hWnd = map->GetHWnd();
    const ParamBlockDesc2* desc = pb->GetDesc();
    for (const SpinnerSetup& s : kRefreshedSpinners) {
        map->SetRange(s.id, s.low, kBig);
        // Without a description there are no control ids to look up, so only the range above is
        // set.
        const ParamDef* def = desc ? desc->FindParamDef(s.id) : nullptr;
        if (!def) continue;
        const float value = pb->GetFloat(s.id, t);
        for (int ctrl : def->ctrlIDs) {
            if (DialogControl* c = GetDlgItem(hWnd, ctrl)) {
                c->worldUnits = worldUnits;
                c->low = s.low;
                c->high = kBig;
                c->value = value;
            }
        }
    }
}

// The map channel types from the channel's UVW and, when dPdx is given, its per-pixel change:
// type 0 centred on the middle of the unit square, type 1 as it stands; each derivative keeps
// only its own axis.
[[gnu::always_inline]] inline void mapChannel(int type, const LaneRows& m, const Point3& uvw, const Point3& duvw,
                                              Point3& p, Point3* dPdx, Point3* dPdy) {
    // The half is taken off before the transform and put back after it, so rotation and size work
    // about (0.5, 0.5). With size 0.5 and nothing else set, u = 0.75 becomes 0.25 * 2 + 0.5 = 1.0,
    // while 0.5 stays put. The third coordinate is not shifted.
    if (type == XYZ_CHANNEL_2D) {
        const MappingLanes half{0.5f, 0.5f, 0.0f, 0.0f};
        p = lanes::point(m.point(lanes::of(uvw) - half) + half);
    } else {
        p = lanes::point(m.point(lanes::of(uvw)));
    }
    // dPdy is written without a test of its own, so callers pass both pointers or neither.
    if (dPdx) {
        const MappingLanes d = m.vector(lanes::of(duvw));
        *dPdx = Point3(d[0], 0.0f, 0.0f);
        *dPdy = Point3(0.0f, d[1], 0.0f);
    }
}

}  // namespace

// These defaults are repeated in ResetMapping and should change together with it, though here one
// tileDefault serves the three axes. The channel range includes 99, the channel on which VarnexSC
// answers with a tile number. The seed starts at 1 because buildRandom multiplies by it: a 0 would
// wipe out the material, object and particle parts and give them all the same variation.
XYZ_Desc::XYZ_Desc(ClassDesc2* cd, BlockID id, int refno, int mapDefault, int tileDefault, bool startsOpen)
    : ParamBlockDesc2(
          mappingHeader(cd, id, refno, startsOpen),
          {
              ParamDef(xyz_map, "xyz_map", TYPE_INT, P_ANIMATABLE).def(mapDefault).dropdown(IDC_XYZ_MAP),
              ParamDef(xyz_chan, "xyz_chan", TYPE_INT, P_ANIMATABLE)
                  .def(1)
                  .range(0, 100)
                  .spinner(EDITTYPE_INT, IDC_XYZ_CHAN_EDIT, IDC_XYZ_CHAN_SPIN),
              floatSpin(xyz_offset_x, "xyz_offset_x", 0.0f, -kBig, kBig, IDC_XYZ_OFFSET_X_EDIT, IDC_XYZ_OFFSET_X_SPIN),
              floatSpin(xyz_offset_y, "xyz_offset_y", 0.0f, -kBig, kBig, IDC_XYZ_OFFSET_Y_EDIT, IDC_XYZ_OFFSET_Y_SPIN),
              floatSpin(xyz_offset_z, "xyz_offset_z", 0.0f, -kBig, kBig, IDC_XYZ_OFFSET_Z_EDIT, IDC_XYZ_OFFSET_Z_SPIN),
              floatSpin(xyz_size_x, "xyz_size_x", 1.0f, 0.0001f, kBig, IDC_XYZ_SIZE_X_EDIT, IDC_XYZ_SIZE_X_SPIN),
              floatSpin(xyz_size_y, "xyz_size_y", 1.0f, 0.0001f, kBig, IDC_XYZ_SIZE_Y_EDIT, IDC_XYZ_SIZE_Y_SPIN),
              floatSpin(xyz_size_z, "xyz_size_z", 1.0f, 0.0001f, kBig, IDC_XYZ_SIZE_Z_EDIT, IDC_XYZ_SIZE_Z_SPIN),
              // Angles in degrees; UpdateMapping converts them.
              floatSpin(xyz_angle_x, "xyz_angle_x", 0.0f, -kBig, kBig, IDC_XYZ_ANGLE_X_EDIT, IDC_XYZ_ANGLE_X_SPIN),
              floatSpin(xyz_angle_y, "xyz_angle_y", 0.0f, -kBig, kBig, IDC_XYZ_ANGLE_Y_EDIT, IDC_XYZ_ANGLE_Y_SPIN),
              floatSpin(xyz_angle_z, "xyz_angle_z", 0.0f, -kBig, kBig, IDC_XYZ_ANGLE_Z_EDIT, IDC_XYZ_ANGLE_Z_SPIN),
              tileList(xyz_tile_x, "xyz_tile_x", tileDefault, IDC_XYZ_TILE_X),
              tileList(xyz_tile_y, "xyz_tile_y", tileDefault, IDC_XYZ_TILE_Y),
              tileList(xyz_tile_z, "xyz_tile_z", tileDefault, IDC_XYZ_TILE_Z),
              floatSpin(xyz_offset_x2, "xyz_offset_x2", 0.0f, 0.0f, kBig, IDC_XYZ_OFFSET_X2_EDIT, IDC_XYZ_OFFSET_X2_SPIN),
              floatSpin(xyz_offset_y2, "xyz_offset_y2", 0.0f, 0.0f, kBig, IDC_XYZ_OFFSET_Y2_EDIT, IDC_XYZ_OFFSET_Y2_SPIN),
              floatSpin(xyz_offset_z2, "xyz_offset_z2", 0.0f, 0.0f, kBig, IDC_XYZ_OFFSET_Z2_EDIT, IDC_XYZ_OFFSET_Z2_SPIN),
              floatSpin(xyz_size_x2, "xyz_size_x2", 0.0f, 0.0f, kBig, IDC_XYZ_SIZE_X2_EDIT, IDC_XYZ_SIZE_X2_SPIN),
              floatSpin(xyz_size_y2, "xyz_size_y2", 0.0f, 0.0f, kBig, IDC_XYZ_SIZE_Y2_EDIT, IDC_XYZ_SIZE_Y2_SPIN),
              floatSpin(xyz_size_z2, "xyz_size_z2", 0.0f, 0.0f, kBig, IDC_XYZ_SIZE_Z2_EDIT, IDC_XYZ_SIZE_Z2_SPIN),
              floatSpin(xyz_angle_x2, "xyz_angle_x2", 0.0f, 0.0f, kBig, IDC_XYZ_ANGLE_X2_EDIT, IDC_XYZ_ANGLE_X2_SPIN),
              floatSpin(xyz_angle_y2, "xyz_angle_y2", 0.0f, 0.0f, kBig, IDC_XYZ_ANGLE_Y2_EDIT, IDC_XYZ_ANGLE_Y2_SPIN),
              floatSpin(xyz_angle_z2, "xyz_angle_z2", 0.0f, 0.0f, kBig, IDC_XYZ_ANGLE_Z2_EDIT, IDC_XYZ_ANGLE_Z2_SPIN),
              ParamDef(xyz_seed, "seed", TYPE_INT, P_ANIMATABLE)
                  .label("Random seed")
                  .def(12345)
                  .range(1, 99999)
                  .spinner(EDITTYPE_INT, IDC_XYZ_SEED_EDIT, IDC_XYZ_SEED_SPIN),
              ParamDef(xyz_randByMat, "randByMat", TYPE_BOOL, P_ANIMATABLE)
                  .label("Random by material id")
                  .def(false)
                  .checkbox(IDC_XYZ_RAND_BY_MAT),
              ParamDef(xyz_randByObj, "randByObj", TYPE_BOOL, P_ANIMATABLE)
                  .label("Random by object")
                  .def(true)
                  .checkbox(IDC_XYZ_RAND_BY_OBJ),
              ParamDef(xyz_randByPar, "randByPar", TYPE_BOOL, P_ANIMATABLE)
                  .label("Random by particle")
                  .def(false)
                  .checkbox(IDC_XYZ_RAND_BY_PAR),
              ParamDef(xyz_lock, "xyz_lock", TYPE_BOOL, P_ANIMATABLE).def(true).checkbutton(IDC_XYZ_LOCK),
          }) {}

// Writes the defaults at the host's current time into the block only. The fields and the transform
// keep their old values until the next UpdateMapping. A null block leaves valid as it was.
void XYZMapping::ResetMapping(IParamBlock2* pb, Interval& valid, int mapType, int tileX, int tileY, int tileZ) {
    if (!pb) return;
    const TimeValue t = GetCOREInterface()->GetTime();
    pb->SetValue(xyz_map, t, mapType);
    pb->SetValue(xyz_chan, t, 1);
    for (ParamID id : {xyz_offset_x, xyz_offset_y, xyz_offset_z}) pb->SetValue(id, t, 0.0f);
    for (ParamID id : {xyz_size_x, xyz_size_y, xyz_size_z}) pb->SetValue(id, t, 1.0f);
    for (ParamID id : {xyz_angle_x, xyz_angle_y, xyz_angle_z}) pb->SetValue(id, t, 0.0f);
    pb->SetValue(xyz_tile_x, t, tileX);
    pb->SetValue(xyz_tile_y, t, tileY);
    pb->SetValue(xyz_tile_z, t, tileZ);
    for (ParamID id : {xyz_offset_x2, xyz_offset_y2, xyz_offset_z2, xyz_size_x2, xyz_size_y2, xyz_size_z2,
                       xyz_angle_x2, xyz_angle_y2, xyz_angle_z2})
        pb->SetValue(id, t, 0.0f);
    pb->SetValue(xyz_seed, t, 12345);
    pb->SetValue(xyz_randByObj, t, true);
    pb->SetValue(xyz_randByMat, t, false);
    pb->SetValue(xyz_randByPar, t, false);
    pb->SetValue(xyz_lock, t, true);
    // Emptied last, so that the owner sees its cached state as out of date and updates again.
    valid.SetEmpty();
}

// Each read narrows valid to the time over which that parameter holds, so the caller has to pass
// in an interval that is already set. A null block changes neither the fields nor the interval.
void XYZMapping::UpdateMapping(IParamBlock2* pb, TimeValue t, Interval& valid) {
    if (!pb) return;
    // The block gives a bool while the fields are ints; the old value goes in as the starting
    // value.
    auto readBool = [&](ParamID id, int& field) {
        bool b = field != 0;
        pb->GetValue(id, t, b, valid);
        field = b ? 1 : 0;
    };
    pb->GetValue(xyz_map, t, type, valid);
    pb->GetValue(xyz_chan, t, channel, valid);
    pb->GetValue(xyz_offset_x, t, offset.x, valid);
    pb->GetValue(xyz_offset_y, t, offset.y, valid);
    pb->GetValue(xyz_offset_z, t, offset.z, valid);
    pb->GetValue(xyz_size_x, t, size.x, valid);
    pb->GetValue(xyz_size_y, t, size.y, valid);
    pb->GetValue(xyz_size_z, t, size.z, valid);
    pb->GetValue(xyz_angle_x, t, angle.x, valid);
    pb->GetValue(xyz_angle_y, t, angle.y, valid);
    pb->GetValue(xyz_angle_z, t, angle.z, valid);
    pb->GetValue(xyz_tile_x, t, tiling[0], valid);
    pb->GetValue(xyz_tile_y, t, tiling[1], valid);
    pb->GetValue(xyz_tile_z, t, tiling[2], valid);
    pb->GetValue(xyz_offset_x2, t, offsetVar.x, valid);
    pb->GetValue(xyz_offset_y2, t, offsetVar.y, valid);
    pb->GetValue(xyz_offset_z2, t, offsetVar.z, valid);
    pb->GetValue(xyz_size_x2, t, sizeVar.x, valid);
    pb->GetValue(xyz_size_y2, t, sizeVar.y, valid);
    pb->GetValue(xyz_size_z2, t, sizeVar.z, valid);
    pb->GetValue(xyz_angle_x2, t, angleVar.x, valid);
    pb->GetValue(xyz_angle_y2, t, angleVar.y, valid);
    pb->GetValue(xyz_angle_z2, t, angleVar.z, valid);
    pb->GetValue(xyz_seed, t, seed, valid);
    readBool(xyz_randByMat, randByMat);
    readBool(xyz_randByObj, randByObj);
    readBool(xyz_randByPar, randByPar);
    readBool(xyz_lock, lock);

    // Degrees to radians in place: 90 becomes about 1.5708. This works because the reads above put
    // degrees back into the fields at each update; converting a second time without reading would
    // shrink the angles. It must come before buildTransform, which rotates by these values and
    // compares the variances in radians.
    angle.x *= 0.017453292f;
    angle.y *= 0.017453292f;
    angle.z *= 0.017453292f;
    angleVar.x *= 0.017453292f;
    angleVar.y *= 0.017453292f;
    angleVar.z *= 0.017453292f;

    // There is a parameter map only while a rollout is open. The call comes after the reads
    // because it needs the new type and lock.
    if (IParamMap2* map = pb->GetMap()) refreshRollout(pb, map, t, type, lock);

    buildTransform();
}

// Points are row vectors multiplied from the left, so the steps act in the order written: offset,
// rotation about X, Y and Z, then division by size. With offset 1, size 2 and no angles, x = 3
// becomes (3 + 1) / 2 = 2. Swapping steps would, for instance, make the offset count in units of
// the size.
void XYZMapping::buildTransform() {
    Matrix3 m;
    m.Translate(offset);
    m.RotateX(angle.x);
    m.RotateY(angle.y);
    m.RotateZ(angle.z);
    // Taken before the scale is added, so basis vectors turned by it are not stretched by the
    // sizes.
    inverseRotation = Inverse(m);
    m.Scale(Point3(1.0f / size.x, 1.0f / size.y, 1.0f / size.z));
    transform = m;
    const LaneRows rows(transform);
    for (int i = 0; i < 4; ++i) transformRows[i] = rows.row[i];
    // Worked out once here for the stored matrix; query hands it to mapFrames, while evaluate,
    // which may be given a per-sample matrix, passes false.
    plainTransform = rows.leavesFinitePoints();
    basisOf(transform, type == XYZ_SCREEN && surfaceBasis, basis);

    const Point3* vars[3] = {&offsetVar, &sizeVar, &angleVar};
    // One variance above the limit sends the whole mapping down the per-sample path. An angle
    // variance of 0.005 degrees is 0.000087 radians and counts as off; 0.01 degrees is 0.000175
    // and counts as on. The negated test also counts a NaN as on.
    hasVariance = false;
    for (const Point3* v : vars)
        for (int i = 0; i < 3; ++i)
            if (!((*v)[i] <= kVarianceEpsilon)) hasVariance = true;
}

// A transform built for one sample when variance is on.
struct XYZMapping::RandomTransform {
    Matrix3 m;
    // Filled only when buildRandom is asked for it, as is basis below; reading either without that
    // request gives no meaningful value.
    Matrix3 inv;
    Point3 basis[3];
};

// Seeds the generator from ids rather than from the position, so samples that share the chosen
// material, object and particle get the same matrix and the pattern does not break up across a
// surface.
void XYZMapping::buildRandom(ShadeContext& sc, RandomTransform& r, bool wantInverse, bool wantBasis) const {
    // Starts at 1 or more for material numbers from 0 up, so the product with the seed does not
    // vanish. With only material on, number 2 and seed 12345 give 3 * 12345 = 37035. Sums and
    // products wrap as unsigned 32-bit values.
    uint32_t s = randByMat ? static_cast<uint32_t>(sc.mtlNum) + 1u : 1u;
    if (randByObj) {
        if (INode* node = sc.Node()) s += static_cast<uint32_t>(CellHash(static_cast<int32_t>(node->GetHandle())));
    }
    if (randByPar) {
        Object* obj = sc.GetEvalObject();
        // Objects that are not particle systems, or that cannot tell a particle from a face, add
        // nothing and keep the seed built so far.
        if (obj && obj->IsParticleSystem()) {
            auto* parts = static_cast<IParticleQuery*>(obj->GetInterface(PARTICLE_INTERFACE_ID));
            if (parts && parts->SupportsParticleFromFace()) {
                const int particle = parts->ParticleFromFace(sc.FaceNumber());
                s += static_cast<uint32_t>(CellHash(particle, 571u));
            }
        }
    }
    s *= static_cast<uint32_t>(seed);
    CrtSrand(static_cast<uint32_t>(CellHash(static_cast<int32_t>(s))));

    // The order of draws, Z, Y, X for the offset, then the angles, then the sizes, fixes which
    // number each value gets; changing it changes the look of existing scenes. Each draw has its
    // own statement because C++ leaves the order of evaluating arguments open. A draw is made even
    // where its variance is 0, so switching one variance on does not shift the numbers of the
    // others.
    const float oz = offset.z + draw() * offsetVar.z;
    const float oy = offset.y + draw() * offsetVar.y;
    const float ox = offset.x + draw() * offsetVar.x;
    Matrix3& m = r.m;
    m.Translate(Point3(ox, oy, oz));
    m.RotateX(angle.x + draw() * angleVar.x);
    m.RotateY(angle.y + draw() * angleVar.y);
    m.RotateZ(angle.z + draw() * angleVar.z);
    // Before the scale, for the same reason as inverseRotation in buildTransform.
    if (wantInverse) r.inv = Inverse(m);

    float sx, sy, sz;
    // The lock adds one difference to the three sizes, which keeps their distances, not their
    // proportions: sizes 1 and 2 with variance 0.5 and a draw of -1 become 0.5 and 1.5. Sizes are
    // drawn last, so one draw instead of three does not disturb offset or angles.
    if (lock) {
        const float d = draw() * sizeVar.x;
        sx = size.x + d;
        sy = size.y + d;
        sz = size.z + d;
    } else {
        sz = size.z + draw() * sizeVar.z;
        sy = size.y + draw() * sizeVar.y;
        sx = size.x + draw() * sizeVar.x;
    }
    // A variance larger than the size can reach zero or below: size 1, variance 2 and a draw of -1
    // give -1, which becomes 0.0001. This keeps the division below finite and stops an axis from
    // flipping.
    if (sx < kMinSize) sx = kMinSize;
    if (sy < kMinSize) sy = kMinSize;
    if (sz < kMinSize) sz = kMinSize;
    m.Scale(Point3(1.0f / sx, 1.0f / sy, 1.0f / sz));
    if (wantBasis) basisOf(m, type == XYZ_SCREEN && surfaceBasis, r.basis);
}

// Inline in each query form: the common cases then cost no call of their own.
[[gnu::always_inline]] inline int XYZMapping::query(ShadeContext& sc, Point3& p, Point3* dPdx, Point3* dPdy,
                                                    Point3* basisOut, bool derivForm) const {
    if (!hasVariance) {
        // The common queries done here: object or world space from a context that offers its
        // data (no tiling applies and the basis is the fixed one).
        const SampleFrames& f = sc.frames;
        if (f.offered && (type == XYZ_OBJECT || type == XYZ_WORLD)) {
            mapFrames(f, type, LaneRows(transformRows), plainTransform, p, dPdx, dPdy);
            if (basisOut) objectAxisSteps(sc, transform, basis, basisOut);
            return 1;
        }
        // And a map channel the context offers, when the basis is the fixed one.
        if (f.offered && (type == XYZ_CHANNEL_2D || type == XYZ_CHANNEL_REAL_WORLD) && f.uvwChannel == channel &&
            !usesSurfaceBasis(basisOut)) {
            mapChannel(type, LaneRows(transformRows), f.uvw, f.duvw, p, dPdx, dPdy);
            if (basisOut) objectAxisSteps(sc, transform, basis, basisOut);
            return tiled(p, derivForm);
        }
        if (f.offered && (type == XYZ_CHANNEL_2D || type == XYZ_CHANNEL_REAL_WORLD) && f.uvwChannel == channel) {
            mapChannel(type, LaneRows(transformRows), f.uvw, f.duvw, p, dPdx, dPdy);
            surfaceAxes(sc, inverseRotation, basisOut, !(angle.x == 0.0f && angle.y == 0.0f && angle.z == 0.0f));
            return tiled(p, derivForm);
        }
        return evaluate(sc, p, dPdx, dPdy, basisOut, derivForm, transform, inverseRotation, basis);
    }
    return queryRandom(sc, p, dPdx, dPdy, basisOut, derivForm);
}

// Apart from query, so that the fixed transform's path does not set up this one's frame.
int XYZMapping::queryRandom(ShadeContext& sc, Point3& p, Point3* dPdx, Point3* dPdy, Point3* basisOut,
                            bool derivForm) const {
    RandomTransform r;
    const bool surface = usesSurfaceBasis(basisOut);
    // A surface basis needs the inverse, a fixed one the normalized rows, and never both, so at
    // most one is computed. The member left unfilled is still passed to evaluate, which repeats
    // the same test and does not read it.
    buildRandom(sc, r, surface, basisOut && !surface);
    return evaluate(sc, p, dPdx, dPdy, basisOut, derivForm, r.m, r.inv, r.basis);
}

int XYZMapping::evaluate(ShadeContext& sc, Point3& p, Point3* dPdx, Point3* dPdy, Point3* basisOut, bool derivForm,
                         const Matrix3& M, const Matrix3& R, const Point3* chosenBasis) const {
    const bool derivs = dPdx != nullptr;
    const LaneRows m(M);
    switch (type) {
        case XYZ_CHANNEL_2D:
        case XYZ_CHANNEL_REAL_WORLD: {
            const SampleFrames& f = sc.frames;
            const bool given = f.offered && f.uvwChannel == channel;
            const Point3 uvw = given ? f.uvw : sc.UVW(channel);
            const Point3 duvw = !derivs ? Point3() : given ? f.duvw : sc.DUVW(channel);
            mapChannel(type, m, uvw, duvw, p, dPdx, dPdy);
            break;
        }
        case XYZ_OBJECT:
        case XYZ_WORLD: {
            if (sc.frames.offered) {
                mapFrames(sc.frames, type, m, false, p, dPdx, dPdy);
                break;
            }
            const RefFrame frame = type == XYZ_OBJECT ? REF_OBJECT : REF_WORLD;
            p = sc.PointTo(sc.P(), frame) * M;
            if (derivs) {
                Point3 dx, dy;
                sc.DP(dx, dy);
                *dPdx = VectorTransform(sc.VectorTo(dx, frame), M);
                *dPdy = VectorTransform(sc.VectorTo(dy, frame), M);
            }
            break;
        }
        case XYZ_SCREEN: {
            Point2 uv, duv;
            sc.ScreenUV(uv, duv);
            p = Point3(uv.x, uv.y, 0.0f) * M;
            if (derivs) {
                *dPdx = VectorTransform(Point3(duv.x, 0.0f, 0.0f), M);
                *dPdy = VectorTransform(Point3(0.0f, duv.y, 0.0f), M);
            }
            break;
        }
        default:
            break;
    }

    if (basisOut) {
        if (!usesSurfaceBasis(basisOut)) {
            objectAxisSteps(sc, M, chosenBasis, basisOut);
        } else {
            surfaceAxes(sc, R, basisOut, true);
        }
    }

    return tiled(p, derivForm);
}

void XYZMapping::surfaceAxes(ShadeContext& sc, const Matrix3& R, Point3 out[3], bool rotated) const {
    // The surface's direction of each texture axis: the axis taken back through the mapping's
    // rotation into the channel's U, V and W, then onto the surface vectors of U, V and W.
    Point3 dP[3];
    if (sc.BumpBasisVectors(dP, 0, channel)) {
        dP[2] = dP[0] % dP[1];
    } else {
        sc.DPdUVW(dP, channel);
    }
    if (!rotated) {
        for (int k = 0; k < 3; ++k) out[k] = dP[k];
        return;
    }
    for (int k = 0; k < 3; ++k) {
        const Point3& r = R.m[k];
        out[k] = dP[0] * r.x + dP[1] * r.y + dP[2] * r.z;
    }
}

void XYZMapping::objectAxisSteps(ShadeContext& sc, const Matrix3& M, const Point3* fixed, Point3 out[3]) const {
    // axes[i]: object axis i in the coordinates the mapping's transform takes in, unit length.
    Point3 axes[3];
    bool have = false;
    if (type == XYZ_CHANNEL_2D || type == XYZ_CHANNEL_REAL_WORLD) {
        // The channel's unit tangent frame on the surface (U, V, and U x V for W), in object
        // space; object axis i in it is the i-th component of each frame vector.
        // A channel without a frame there does not move over the surface (a point handed
        // down as constant, or no such channel): no step, so no bump.
        Point3 dP[2];
        if (!sc.BumpBasisVectors(dP, 0, channel)) {
            for (int i = 0; i < 3; ++i) out[i] = Point3();
            return;
        }
        const Point3 t = Normalize(sc.VectorTo(dP[0], REF_OBJECT));
        const Point3 b = Normalize(sc.VectorTo(dP[1], REF_OBJECT));
        const Point3 w = Normalize(t % b);
        for (int i = 0; i < 3; ++i) axes[i] = Point3(t[i], b[i], w[i]);
        have = true;
    } else if (type == XYZ_WORLD) {
        // Each unit object axis as a world-space direction.
        for (int i = 0; i < 3; ++i) {
            Point3 e;
            e[i] = 1.0f;
            axes[i] = Normalize(sc.VectorTo(sc.VectorFromNoScale(e, REF_OBJECT), REF_WORLD));
        }
        have = true;
    }
    if (have) {
        for (int i = 0; i < 3; ++i) {
            const Point3 step = Normalize(VectorTransform(axes[i], M));
            if (!(std::isfinite(step.x) && std::isfinite(step.y) && std::isfinite(step.z)) ||
                !(step.LengthSquared() > 0.0f)) {
                have = false;
                break;
            }
            out[i] = step;
        }
    }
    if (!have)
        for (int i = 0; i < 3; ++i) out[i] = fixed[i];
}

int XYZMapping::MapPoint(ShadeContext& sc, Point3& p) const { return query(sc, p, nullptr, nullptr, nullptr, false); }

int XYZMapping::queryDerivs(ShadeContext& sc, Point3& p, Point3& dPdx, Point3& dPdy) const {
    return query(sc, p, &dPdx, &dPdy, nullptr, true);
}

int XYZMapping::MapPointBasis(ShadeContext& sc, Point3& p, Point3 basisOut[3]) const {
    return query(sc, p, nullptr, nullptr, basisOut, false);
}

int XYZMapping::MapPointDerivsBasis(ShadeContext& sc, Point3& p, Point3& dPdx, Point3& dPdy,
                                    Point3 basisOut[3]) const {
    return query(sc, p, &dPdx, &dPdy, basisOut, true);
}

// Asks for the derivative form of tiling without computing derivatives, so a caller gets the same
// tiling treatment as queryDerivs at less cost.
int XYZMapping::queryAsDerivs(ShadeContext& sc, Point3& p, Point3* basisOut) const {
    return query(sc, p, nullptr, nullptr, basisOut, true);
}

Point3 distortionDisplacement(ShadeContext& sc, float strength, Texmap* distortionMap, Texmap* strengthMap) {
    if (!distortionMap) return Point3(0.0f, 0.0f, 0.0f);
    const Point3 n = distortionMap->EvalNormalPerturb(sc);
    if (strengthMap) {
        const float m = strengthMap->EvalMono(sc);
        return Point3(strength * n.x * m, strength * n.y * m, strength * n.z * m);
    }
    return Point3(strength * n.x, strength * n.y, strength * n.z);
}

INT_PTR VarnexXYZDlgProc::DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM, LPARAM) {
    switch (msg) {
        case WM_INITDIALOG:
            if (DialogControl* lockButton = GetDlgItem(hWnd, IDC_XYZ_LOCK)) lockButton->setText("L");
            fillList(hWnd, IDC_XYZ_MAP, kMappingTypeTexts, 5);
            fillList(hWnd, IDC_XYZ_TILE_X, kTilingTexts, 5);
            fillList(hWnd, IDC_XYZ_TILE_Y, kTilingTexts, 5);
            fillList(hWnd, IDC_XYZ_TILE_Z, kTilingTexts, 5);
            [[fallthrough]];
        // Initialisation falls through to here because the lists must be filled before an entry
        // can be selected. Showing the window again only selects the current values, and without a
        // parameter block the selection is left alone.
        case WM_SHOWWINDOW:
            if (IParamBlock2* pb = map ? map->GetParamBlock() : nullptr) {
                selectList(hWnd, IDC_XYZ_MAP, pb->GetInt(xyz_map, t));
                selectList(hWnd, IDC_XYZ_TILE_X, pb->GetInt(xyz_tile_x, t));
                selectList(hWnd, IDC_XYZ_TILE_Y, pb->GetInt(xyz_tile_y, t));
                selectList(hWnd, IDC_XYZ_TILE_Z, pb->GetInt(xyz_tile_z, t));
            }
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace varnex
