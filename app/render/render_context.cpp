#include "app/render/render_context.h"

#include <algorithm>
#include <cmath>

#include "app/render/shadows.h"

namespace varnex {

namespace {

Point3 absolute(const Point3& p) { return Point3(std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)); }

// Where a neighbouring ray meets the tangent plane of the sample, relative to the sample.
Point3 tangentPlaneOffset(const Ray& r, const Point3& p, const Point3& n) {
    const float denom = DotProd(r.d, n);
    // A ray almost parallel to the plane has no usable meeting point; a zero offset gives a zero
    // footprint instead of a huge one.
    if (std::fabs(denom) < 1e-12f) return Point3();
    const float t = DotProd(p - r.o, n) / denom;
    return r.o + r.d * t - p;
}

// (du, dv) with du*a + dv*b closest to d: the change of the channel's U and V for a change d
// of P within the tangent plane spanned by a and b.
Point2 solveTangent(const Point3& a, const Point3& b, const Point3& d) {
    // Normal equations of a least-squares fit. With a = (2,0,0), b = (0,4,0) and d = (1,1,0): aa
    // 4, ab 0, bb 16, det 64, ad 2, bd 4, so the result is (32/64, 16/64) = (0.5, 0.25).
    const float aa = DotProd(a, a), ab = DotProd(a, b), bb = DotProd(b, b);
    const float det = aa * bb - ab * ab;
    // det / (aa * bb) is the squared sine of the angle between a and b, so the limit does not
    // depend on their lengths. The negated comparison also sends NaN and zero-length tangents to
    // the zero result.
    if (!(det > 1e-12f * aa * bb) || det == 0.0f) return Point2();
    const float ad = DotProd(a, d), bd = DotProd(b, d);
    return Point2((bb * ad - ab * bd) / det, (aa * bd - ab * ad) / det);
}

}  // namespace

// Camera-space normal of an object-space normal: the transpose of the inverse,
// n_cam[i] = row i of camToObj . n_obj.
static Point3 normalToCam(const RenderObject& o, const Point3& nObj) {
    // This keeps a normal perpendicular under uneven scale. If the object is stretched by 2 in x,
    // camToObj has 0.5 there: normal (1,1,0) becomes (0.5,1,0), still perpendicular to the
    // stretched tangent (2,-1,0).
    const Matrix3& a = o.camToObj();
    return Normalize(Point3(DotProd(a.m[0], nObj), DotProd(a.m[1], nObj), DotProd(a.m[2], nObj)));
}

// Both normals are handed back unturned, and s.n, s.gn and s.backFace are left to the caller,
// which needs the geometric one to decide the side.
void meshSurface(RenderObject& o, const Hit& hit, SurfaceSample& s, Point3& outward, Point3& geometric) {
    const MeshData& m = *o.mesh();
    s.object = &o;
    s.hit = hit;
    s.p = hit.pObj * o.objToCam();
    outward = normalToCam(o, o.objectNormal(hit));
    geometric = normalToCam(o, faceNormal(m, m.triangles[hit.face]));
    // Mesh channels beyond the limit are dropped. Index ch here is channel number ch + 1 in the
    // context's queries.
    s.numChannels = std::min(m.numChannels(), MAX_RENDER_CHANNELS);
    for (int ch = 0; ch < s.numChannels; ++ch) {
        const ChannelPoint cp = meshChannel(m, hit.face, ch, hit.bary);
        ChannelSample& c = s.channels[ch];
        c.uvw = cp.uvw;
        c.dPdu = VectorTransform(cp.dPdu, o.objToCam());
        c.dPdv = VectorTransform(cp.dPdv, o.objToCam());
        // Not turned towards the viewer, so on a back face dPdw points opposite to s.n.
        c.dPdw = outward;
        c.bumpU = Normalize(VectorTransform(cp.bumpU, o.objToCam()));
        c.bumpV = Normalize(VectorTransform(cp.bumpV, o.objToCam()));
    }
    s.faceNumber = hit.face;
    s.mtlNum = o.mtlNum(hit);
}

// Needs dPdx and dPdy in place. The changes over both screen steps are added as sizes: U changes
// of 0.02 and -0.01 give a footprint of 0.03. W gets none.
void setFootprints(SurfaceSample& s) {
    for (int ch = 0; ch < s.numChannels; ++ch) {
        ChannelSample& c = s.channels[ch];
        const Point2 dx = solveTangent(c.dPdu, c.dPdv, s.dPdx);
        const Point2 dy = solveTangent(c.dPdu, c.dPdv, s.dPdy);
        c.duvw = Point3(std::fabs(dx.x) + std::fabs(dy.x), std::fabs(dx.y) + std::fabs(dy.y), 0.0f);
    }
}

void tangentFrame(const SurfaceSample& s, int channel, Point3& t, Point3& b) {
    const Point3& n = s.n;
    const ChannelSample& c = s.channels[std::clamp(channel, 1, MAX_RENDER_CHANNELS) - 1];
    // Removing the part of bumpU along n puts t in the plane of the shading normal. When nothing
    // is left, a fixed axis stands in, and the second one covers an n that itself lies along Y.
    t = Normalize(c.bumpU - n * DotProd(n, c.bumpU));
    if (t.LengthSquared() == 0.0f) t = Normalize(n % Point3(0.0f, 1.0f, 0.0f));
    if (t.LengthSquared() == 0.0f) t = Normalize(n % Point3(1.0f, 0.0f, 0.0f));
    b = n % t;
    // b follows the side of bumpV, so mirrored texture coordinates give a left-handed frame.
    if (DotProd(b, c.bumpV) < 0.0f) b = -b;
}

Point3 tangentSpaceNormal(const SurfaceSample& s, int channel, const Point3& v) {
    const ChannelSample& c = s.channels[std::clamp(channel, 1, MAX_RENDER_CHANNELS) - 1];
    const Point3 &t = c.bumpU, &b = c.bumpV, &n = s.n;
    // B is made from N and T, so it is orthogonal to both but where a scaled object's frame
    // bends it: then y is v . B, and x and z solve the plane of T and N.
    const float bt = DotProd(b, t), bn0 = DotProd(b, n);
    if (std::fabs(bt) < 1e-5f && std::fabs(bn0) < 1e-5f) {
        const float k = DotProd(t, n), vt = DotProd(v, t), vn = DotProd(v, n), d = 1.0f - k * k;
        if (d > 1e-3f) {
            const float inv = 1.0f / d;
            const Point3 r = Normalize(Point3((vt - k * vn) * inv, DotProd(v, b), (vn - k * vt) * inv));
            if (std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z) && r.LengthSquared() > 0.0f) return r;
        }
    }
    // Cramer's rule on [T B N] (x, y, z) = v.
    const Point3 bn = b % n, nt = n % t, tb = t % b;
    const float det = DotProd(t, bn);
    if (std::fabs(det) > 1e-3f && std::isfinite(det)) {
        const Point3 r = Normalize(Point3(DotProd(v, bn), DotProd(v, nt), DotProd(v, tb)) * (1.0f / det));
        if (std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z) && r.LengthSquared() > 0.0f) return r;
    }
    Point3 ot, ob;
    tangentFrame(s, channel, ot, ob);
    return Point3(DotProd(v, ot), DotProd(v, ob), DotProd(v, n));
}

bool traceSample(const RenderView& view, float sx, float sy, float step, SurfaceSample& s) {
    const Camera& cam = view.camera();
    const Ray ray = cam.ray(sx, sy);
    Hit hit;
    RenderObject* o = view.trace(ray, hit);
    s.object = o;
    s.px = static_cast<int>(std::floor(sx));
    s.py = static_cast<int>(std::floor(sy));
    // Screen V runs up while sy runs down: at height 480, sy = 120 gives V = 0.75.
    s.screenUV = Point2(sx / static_cast<float>(cam.width()), 1.0f - sy / static_cast<float>(cam.height()));
    s.dScreenUV = Point2(step / static_cast<float>(cam.width()), step / static_cast<float>(cam.height()));
    // After a miss only the null object, the pixel and the screen coordinates have been written;
    // the rest of s keeps what it held.
    if (!o) return false;

    s.v = ray.d;
    Point3 outward, geometric;
    if (o->mesh()) {
        meshSurface(*o, hit, s, outward, geometric);
    } else {
        s.hit = hit;
        // P from the object-space point, so that P taken back to object space is the surface point.
        s.p = hit.pObj * o->objToCam();
        // Without a mesh there is no separate face normal, so one normal serves for both shading
        // and facing.
        outward = geometric = normalToCam(*o, o->objectNormal(hit));
        ChannelPoint points[NUM_RENDER_CHANNELS];
        o->surface(hit, points, s.faceNumber);
        s.numChannels = NUM_RENDER_CHANNELS;
        for (int ch = 0; ch < NUM_RENDER_CHANNELS; ++ch) {
            const ChannelPoint& cp = points[ch];
            ChannelSample& c = s.channels[ch];
            c.uvw = cp.uvw;
            c.dPdu = VectorTransform(cp.dPdu, o->objToCam());
            c.dPdv = VectorTransform(cp.dPdv, o->objToCam());
            c.dPdw = outward;
            c.bumpU = Normalize(c.dPdu);
            c.bumpV = Normalize(c.dPdv);
        }
        s.mtlNum = o->mtlNum(hit);
    }
    // The face's own normal tells front from back; the interpolated one only shades.
    s.backFace = DotProd(geometric, s.v) > 0.0f;
    // Both normals turn on the geometric test alone, so near a silhouette s.n may still lean away
    // from the viewer.
    s.n = s.backFace ? -outward : outward;
    s.gn = s.backFace ? -geometric : geometric;

    // The neighbouring rays are cut with the face's plane, not traced, so a step past the object's
    // edge still measures this surface. s.p and s.gn must be final here, and setFootprints needs
    // both offsets.
    s.dPdx = tangentPlaneOffset(cam.ray(sx + step, sy), s.p, s.gn);
    s.dPdy = tangentPlaneOffset(cam.ray(sx, sy + step), s.p, s.gn);
    setFootprints(s);
    return true;
}

RenderShadeContext::RenderShadeContext(const RenderView& view, TimeValue time, bool filter)
    : view_(&view), time_(time), filter_(filter) {
    begin();
}

void RenderShadeContext::begin() {
    mode = 0;
    doMaps = TRUE;
    filterMaps = filter_ ? TRUE : FALSE;
    shadow = FALSE;
    backFace = s_.backFace ? TRUE : FALSE;
    mtlNum = s_.mtlNum;
    ambientLight = view_->desc().ambient;
    nLights = static_cast<int>(view_->lights().size());
    rayLevel = 0;
    out = ShadeOutput();
    // Working copies that SetNormal and SetView replace; OrigNormal goes on reading the sample.
    normal_ = s_.n;
    view_dir_ = s_.v;
    // Set again per sample: a context copied into a thread's slot must not reach the cache
    // of the one it was copied from.
    results_.clear();
    results = &results_;

    // The sample as plain data, the same values P, DP, PointTo, VectorTo, UVW(1) and
    // DUVW(1) answer; an object-less sample keeps object space as camera space, as PointTo does.
    frames.offered = true;
    frames.p = s_.p;
    frames.dPdx = s_.dPdx;
    frames.dPdy = s_.dPdy;
    // The matrices are pointed to, not copied, so the camera and the object must outlive any use
    // of frames.
    frames.toWorld = &view_->camera().camToWorld();
    frames.toObject = s_.object ? &s_.object->camToObj() : nullptr;
    const ChannelSample* one = channel(1);
    frames.uvwChannel = 1;
    frames.uvw = one ? one->uvw : Point3();
    frames.duvw = one ? one->duvw : Point3();
}

// Channels count from 1. Null for 0 or a number past the sample's count, which the queries below
// answer with zeros.
const ChannelSample* RenderShadeContext::channel(int ch) const {
    return ch >= 1 && ch <= s_.numChannels ? &s_.channels[ch - 1] : nullptr;
}

BOOL RenderShadeContext::InMtlEditor() { return view_->desc().inMtlEditor ? TRUE : FALSE; }
TimeValue RenderShadeContext::CurTime() { return time_; }
INode* RenderShadeContext::Node() { return s_.object ? &s_.object->node() : nullptr; }
Object* RenderShadeContext::GetEvalObject() { return s_.object ? &s_.object->evalObject() : nullptr; }
int RenderShadeContext::FaceNumber() { return s_.faceNumber; }
int RenderShadeContext::ProjType() { return view_->camera().orthographic() ? 1 : 0; }
Point3 RenderShadeContext::Normal() { return normal_; }
void RenderShadeContext::SetNormal(const Point3& n) { normal_ = n; }
Point3 RenderShadeContext::OrigNormal() { return s_.n; }
Point3 RenderShadeContext::GNormal() { return s_.gn; }
Point3 RenderShadeContext::V() { return view_dir_; }
void RenderShadeContext::SetView(const Point3& v) { view_dir_ = v; }
// Mirrors about the working normal, so a normal given to SetNormal bends the reflection too. View
// (0,0,-1) on normal (0,0,1) has dot product -1 and gives (0,0,1).
Point3 RenderShadeContext::ReflectVector() {
    return view_dir_ - normal_ * (2.0f * DotProd(view_dir_, normal_));
}
// Camera space has the camera at its origin.
Point3 RenderShadeContext::CamPos() { return Point3(); }
Point3 RenderShadeContext::P() { return s_.p; }
// The mean size of the two offsets per axis: (0.2,0,0) and (-0.1,0.4,0) give (0.15,0.2,0).
Point3 RenderShadeContext::DP() { return (absolute(s_.dPdx) + absolute(s_.dPdy)) * 0.5f; }
void RenderShadeContext::DP(Point3& dPdx, Point3& dPdy) {
    dPdx = s_.dPdx;
    dPdy = s_.dPdy;
}
Point3 RenderShadeContext::PObj() { return PointTo(s_.p, REF_OBJECT); }
// The change of frame can make components negative, so they are made sizes again.
Point3 RenderShadeContext::DPObj() { return absolute(VectorTo(DP(), REF_OBJECT)); }
Point2 RenderShadeContext::ScreenUV() { return s_.screenUV; }
void RenderShadeContext::ScreenUV(Point2& uv, Point2& duv) {
    uv = s_.screenUV;
    duv = s_.dScreenUV;
}
int RenderShadeContext::ScreenCoordX() { return s_.px; }
int RenderShadeContext::ScreenCoordY() { return s_.py; }

Point3 RenderShadeContext::UVW(int ch) {
    const ChannelSample* c = channel(ch);
    if (c) return c->uvw;
    if (s_.object && s_.object->mesh() && ch >= 0 && ch < static_cast<int>(missing_.size())) missing_.set(ch);
    return Point3();
}
Point3 RenderShadeContext::DUVW(int ch) {
    const ChannelSample* c = channel(ch);
    return c ? c->duvw : Point3();
}
void RenderShadeContext::DPdUVW(Point3 dP[3], int ch) {
    const ChannelSample* c = channel(ch);
    if (!c) {
        dP[0] = dP[1] = dP[2] = Point3();
        return;
    }
    dP[0] = c->dPdu;
    dP[1] = c->dPdv;
    dP[2] = c->dPdw;
}
int RenderShadeContext::BumpBasisVectors(Point3 dP[2], int axis, int ch) {
    const ChannelSample* c = channel(ch);
    if (axis != 0 || !c) return 0;
    dP[0] = c->bumpU;
    dP[1] = c->bumpV;
    return dP[0].LengthSquared() > 0.0f && dP[1].LengthSquared() > 0.0f ? 1 : 0;
}

// The sample is held in camera space, so the default case hands the point back unchanged.
Point3 RenderShadeContext::PointTo(const Point3& p, RefFrame to) {
    switch (to) {
        case REF_WORLD: return p * view_->camera().camToWorld();
        case REF_OBJECT: return s_.object ? p * s_.object->camToObj() : p;
        default: return p;
    }
}
Point3 RenderShadeContext::PointFrom(const Point3& p, RefFrame from) {
    switch (from) {
        case REF_WORLD: return p * view_->camera().worldToCam();
        case REF_OBJECT: return s_.object ? p * s_.object->objToCam() : p;
        default: return p;
    }
}
Point3 RenderShadeContext::VectorTo(const Point3& v, RefFrame to) {
    switch (to) {
        case REF_WORLD: return VectorTransform(v, view_->camera().camToWorld());
        case REF_OBJECT: return s_.object ? VectorTransform(v, s_.object->camToObj()) : v;
        default: return v;
    }
}
Point3 RenderShadeContext::VectorFrom(const Point3& v, RefFrame from) {
    switch (from) {
        case REF_WORLD: return VectorTransform(v, view_->camera().worldToCam());
        case REF_OBJECT: return s_.object ? VectorTransform(v, s_.object->objToCam()) : v;
        default: return v;
    }
}
// Differs from VectorFrom only for object space, where objToCamNoScale takes the place of
// objToCam.
Point3 RenderShadeContext::VectorFromNoScale(const Point3& v, RefFrame from) {
    switch (from) {
        case REF_WORLD: return VectorTransform(v, view_->camera().worldToCam());
        case REF_OBJECT: return s_.object ? VectorTransform(v, s_.object->objToCamNoScale()) : v;
        default: return v;
    }
}

void RenderShadeContext::SetGBufferID(int gbid) { out.gbufId = gbid; }

// One cache per result type, keyed by the map, so a map's colour, mono and vector results do not
// displace one another.
bool RenderShadeContext::GetCache(Texmap* map, AColor& c) { return results_.colours.get(map, c); }
bool RenderShadeContext::GetCache(Texmap* map, float& f) { return results_.monos.get(map, f); }
bool RenderShadeContext::GetCache(Texmap* map, Point3& p) { return results_.vectors.get(map, p); }
void RenderShadeContext::PutCache(Texmap* map, const AColor& c) { results_.colours.put(map, c); }
void RenderShadeContext::PutCache(Texmap* map, float f) { results_.monos.put(map, f); }
void RenderShadeContext::PutCache(Texmap* map, const Point3& p) { results_.vectors.put(map, p); }

Color RenderShadeContext::DiffuseIllum() {
    Color sum;
    for (const Light& l : view_->lights()) {
        // For a point light the vector is a position in the sample's space, otherwise it is
        // already the direction towards the light. Distance does not dim the light.
        const Point3 toLight = l.point ? Normalize(l.vector - s_.p) : l.vector;
        const float k = DotProd(normal_, toLight);
        // The cosine is tested first, which spares the shadow test for lights behind the surface.
        // It uses the working normal, so bumps change the shading, while the shadow test gets the
        // face's own normal.
        if (k > 0.0f && lightReaches(*view_, s_.p, s_.gn, l)) sum = sum + l.color * k;
    }
    return sum;
}

}  // namespace varnex
