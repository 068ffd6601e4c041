// The renderer's shading context: one surface sample with its ray differentials, map
// channels, frames, node, light and per-sample result cache.
#pragma once

#include <bitset>

#include "app/render/view.h"
#include "host/shading.h"

namespace varnex {

// One map channel at a sample, camera space.
struct ChannelSample {
    Point3 uvw;
    Point3 duvw;             // per-pixel change: |du/dx| + |du/dy| and the same for v (w is constant)
    Point3 dPdu, dPdv, dPdw; // camera-space change of P per unit U, V and W
    Point3 bumpU, bumpV;     // unit bump basis along U and V, camera space: the tangent frame on a mesh
};

// Everything a shading context answers for one sample.
struct SurfaceSample {
    RenderObject* object = nullptr;
    Hit hit;
    Point3 p;             // camera space
    Point3 n;             // unit normal facing the viewer
    Point3 gn;            // geometric normal, facing the viewer
    Point3 v;             // unit view direction toward the point
    bool backFace = false;
    Point3 dPdx, dPdy;    // change of P per step in screen x and y
    ChannelSample channels[MAX_RENDER_CHANNELS];
    int numChannels = NUM_RENDER_CHANNELS;
    Point2 screenUV;      // 0..1, x to the right, y up
    Point2 dScreenUV;     // change per step
    int px = 0, py = 0;   // pixel
    int mtlNum = 0;
    int faceNumber = 0;
};

// Traces the ray through the continuous image position (sx, sy) and fills the sample;
// false when it meets nothing. step is the screen offset (pixels) of the neighbouring rays
// that give the differentials: 1 at one sample per pixel, the sub-sample spacing otherwise.
bool traceSample(const RenderView& view, float sx, float sy, float step, SurfaceSample& s);

// The surface of a mesh object at hit.face and hit.bary: P, the object, the hit, the map
// channels with their derivatives and tangent frames, the face and material. outward is the
// interpolated normal and geometric the triangle's, both unit, camera space, facing out of
// the front; the caller orients the sample to its viewer and sets its footprint.
void meshSurface(RenderObject& o, const Hit& hit, SurfaceSample& s, Point3& outward, Point3& geometric);

// Every channel's DUVW from the sample's dPdx and dPdy through the channel's dPdu and dPdv.
void setFootprints(SurfaceSample& s);

// The sample's tangent frame of a map channel (1 and up) around its normal n: t along U and
// b along V, unit and orthogonal to n; what a tangent-space normal is expressed in.
void tangentFrame(const SurfaceSample& s, int channel, Point3& t, Point3& b);

// The unit vector v as a tangent-space normal of a channel: (x, y, z) of unit length with v
// along x T + y B + z N, T the sample's interpolated unit tangent, B its bitangent and N its
// normal, the frame a normal-map reader decodes with (not made orthogonal first); through the
// orthogonal frame of tangentFrame where those three span no volume.
Point3 tangentSpaceNormal(const SurfaceSample& s, int channel, const Point3& v);

class RenderShadeContext final : public ShadeContext {
public:
    RenderShadeContext(const RenderView& view, TimeValue time, bool filter);

    // Map channels whose UVW was asked of a mesh sample that has no such channel (answered
    // with zero), by number: what a bake refuses.
    const std::bitset<128>& missingChannels() const { return missing_; }

    // The sample to shade next; resets the public fields, the normal and the cache.
    SurfaceSample& sample() { return s_; }
    void begin();

    BOOL InMtlEditor() override;
    TimeValue CurTime() override;
    INode* Node() override;
    Object* GetEvalObject() override;
    int FaceNumber() override;
    int ProjType() override;
    Point3 Normal() override;
    void SetNormal(const Point3& n) override;
    Point3 OrigNormal() override;
    Point3 GNormal() override;
    Point3 V() override;
    void SetView(const Point3& v) override;
    Point3 ReflectVector() override;
    Point3 CamPos() override;
    Point3 P() override;
    Point3 DP() override;
    void DP(Point3& dPdx, Point3& dPdy) override;
    Point3 PObj() override;
    Point3 DPObj() override;
    Point2 ScreenUV() override;
    void ScreenUV(Point2& uv, Point2& duv) override;
    int ScreenCoordX() override;
    int ScreenCoordY() override;
    Point3 UVW(int channel) override;
    Point3 DUVW(int channel) override;
    void DPdUVW(Point3 dP[3], int channel) override;
    int BumpBasisVectors(Point3 dP[2], int axis, int channel) override;
    Point3 PointTo(const Point3& p, RefFrame to) override;
    Point3 PointFrom(const Point3& p, RefFrame from) override;
    Point3 VectorTo(const Point3& v, RefFrame to) override;
    Point3 VectorFrom(const Point3& v, RefFrame from) override;
    Point3 VectorFromNoScale(const Point3& v, RefFrame from) override;
    void SetGBufferID(int gbid) override;
    bool GetCache(Texmap* map, AColor& c) override;
    bool GetCache(Texmap* map, float& f) override;
    bool GetCache(Texmap* map, Point3& p) override;
    void PutCache(Texmap* map, const AColor& c) override;
    void PutCache(Texmap* map, float f) override;
    void PutCache(Texmap* map, const Point3& p) override;
    Color DiffuseIllum() override;

private:
    const ChannelSample* channel(int ch) const;

    const RenderView* view_;
    TimeValue time_;
    bool filter_;
    SurfaceSample s_;
    Point3 normal_;
    Point3 view_dir_;
    SampleResults results_;
    std::bitset<128> missing_;
};

}  // namespace varnex
