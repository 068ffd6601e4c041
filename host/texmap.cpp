// What the host does for every map: requirements, track-view names and the viewport image.
#include "host/texmap.h"

#include <algorithm>

namespace {

// Requirements recurse through sub-maps; a map assigned into its own sub-tree must not take the
// host down with it.
constexpr int kMaxSubMapDepth = 64;
// Counts nested Requirements calls. It is per thread, so walks running in parallel do not use up
// each other's depth.
thread_local int requirementsDepth = 0;

// The largest side of a viewport image; larger requests are cut to it.
constexpr int kMaxImageSide = 4096;

// One sample of the unit square of map channel 1, as the viewport image renders it: the plane
// z = 0 seen straight down, object, world and camera space all the same.
class UnitSquareShadeContext final : public ShadeContext {
public:
    UnitSquareShadeContext(TimeValue t, int w, int h) : t_(t), w_(w), h_(h) {
        keepsResults = false;
        // The size of one pixel in texture space, 1/64 = 0.015625 for a 64 wide image. Both sides
        // must be above 0, which GetVPDisplayDIB ensures before it builds the context.
        du_ = 1.0f / static_cast<float>(w);
        dv_ = 1.0f / static_cast<float>(h);
    }

    // Pixel (x, y) of an image whose rows run from the top: v = 1 at the top edge.
    void setPixel(int x, int y) {
        x_ = x;
        y_ = y;
        // Samples the pixel's centre, hence the 0.5. In a 64 x 64 image pixel (0, 0) gives u =
        // 0.0078125 and v = 0.9921875.
        uvw_ = Point3((static_cast<float>(x) + 0.5f) * du_, 1.0f - (static_cast<float>(y) + 0.5f) * dv_, 0.0f);
        // One context serves the whole image, and a map may change the normal, the view or the
        // output while it is evaluated. All three are set anew here so that nothing leaks into the
        // next pixel.
        normal_ = Point3(0.0f, 0.0f, 1.0f);
        view_ = Point3(0.0f, 0.0f, -1.0f);
        out = ShadeOutput();
    }

    BOOL InMtlEditor() override { return FALSE; }
    TimeValue CurTime() override { return t_; }
    INode* Node() override { return nullptr; }
    Object* GetEvalObject() override { return nullptr; }
    int FaceNumber() override { return 0; }
    int ProjType() override { return 1; }
    Point3 Normal() override { return normal_; }
    void SetNormal(const Point3& n) override { normal_ = n; }
    Point3 OrigNormal() override { return Point3(0.0f, 0.0f, 1.0f); }
    Point3 GNormal() override { return Point3(0.0f, 0.0f, 1.0f); }
    Point3 V() override { return view_; }
    void SetView(const Point3& v) override { view_ = v; }
    // Mirrors the view at the current normal. Unchanged, they give (0, 0, -1) + 2 * (0, 0, 1) =
    // (0, 0, 1), straight back up.
    Point3 ReflectVector() override { return view_ - 2.0f * DotProd(view_, normal_) * normal_; }
    // The camera moves along, one unit above each sample, which agrees with a view that points
    // straight down everywhere.
    Point3 CamPos() override { return Point3(uvw_.x, uvw_.y, 1.0f); }
    Point3 P() override { return uvw_; }
    Point3 DP() override { return Point3(du_, dv_, 0.0f); }
    void DP(Point3& dPdx, Point3& dPdy) override {
        dPdx = Point3(du_, 0.0f, 0.0f);
        dPdy = Point3(0.0f, dv_, 0.0f);
    }
    Point3 PObj() override { return uvw_; }
    Point3 DPObj() override { return Point3(du_, dv_, 0.0f); }
    Point2 ScreenUV() override { return Point2(uvw_.x, uvw_.y); }
    void ScreenUV(Point2& uv, Point2& duv) override {
        uv = Point2(uvw_.x, uvw_.y);
        duv = Point2(du_, dv_);
    }
    int ScreenCoordX() override { return x_; }
    int ScreenCoordY() override { return y_; }
    Point3 UVW(int) override { return uvw_; }
    Point3 DUVW(int) override { return Point3(du_, dv_, 0.0f); }
    // Position and texture coordinates are the same numbers here, so the derivatives are the unit
    // axes.
    void DPdUVW(Point3 dP[3], int) override {
        dP[0] = Point3(1.0f, 0.0f, 0.0f);
        dP[1] = Point3(0.0f, 1.0f, 0.0f);
        dP[2] = Point3(0.0f, 0.0f, 1.0f);
    }
    int BumpBasisVectors(Point3 dP[2], int axis, int) override {
        // Basis vectors exist for axis 0 alone; for another axis the result is 0 and dP stays
        // unwritten.
        if (axis != 0)
            return 0;
        dP[0] = Point3(1.0f, 0.0f, 0.0f);
        dP[1] = Point3(0.0f, 1.0f, 0.0f);
        return 1;
    }
    Point3 PointTo(const Point3& p, RefFrame) override { return p; }
    Point3 PointFrom(const Point3& p, RefFrame) override { return p; }
    Point3 VectorTo(const Point3& v, RefFrame) override { return v; }
    Point3 VectorFrom(const Point3& v, RefFrame) override { return v; }
    Point3 VectorFromNoScale(const Point3& v, RefFrame) override { return v; }
    void SetGBufferID(int) override {}
    // No lookup ever hits and PutCache drops its value, so each pixel is evaluated afresh, in line
    // with keepsResults being false.
    bool GetCache(Texmap*, AColor&) override { return false; }
    bool GetCache(Texmap*, float&) override { return false; }
    bool GetCache(Texmap*, Point3&) override { return false; }
    void PutCache(Texmap*, const AColor&) override {}
    void PutCache(Texmap*, float) override {}
    void PutCache(Texmap*, const Point3&) override {}
    Color DiffuseIllum() override { return Color(1.0f, 1.0f, 1.0f); }

private:
    TimeValue t_;
    int w_, h_;
    float du_, dv_;
    int x_ = 0, y_ = 0;
    Point3 uvw_, normal_, view_;
};

}  // namespace

ULONG MtlBase::Requirements(int subMtlNum) { return LocalRequirements(subMtlNum); }

ULONG Texmap::Requirements(int subMtlNum) {
    ULONG req = LocalRequirements(subMtlNum);
    // At the limit the map still reports its own flags but no longer descends. Flags are joined
    // with OR, so meeting the same map again adds nothing.
    if (requirementsDepth >= kMaxSubMapDepth)
        return req;
    ++requirementsDepth;
    for (int i = 0; i < NumSubTexmaps(); ++i)
        if (Texmap* sub = GetSubTexmap(i))
            req |= sub->Requirements(subMtlNum);
    --requirementsDepth;
    return req;
}

TSTR ISubMap::GetSubTexmapTVName(int i) {
    TSTR slot = GetSubTexmapSlotName(i);
    Texmap* sub = GetSubTexmap(i);
    if (!sub)
        return slot;
    TSTR name = sub->GetName();
    // An unnamed sub-map is shown by its class name. With slot "Color" and a sub-map named "Noise"
    // the result is "Color: Noise"; without a sub-map it is the slot name alone.
    if (name.empty())
        sub->GetClassName(name);
    if (name.empty())
        return slot;
    return slot.empty() ? name : slot + ": " + name;
}

HostBitmap Texmap::GetVPDisplayDIB(TimeValue t, TexHandleMaker&, Interval& valid, BOOL mono, int forceW,
                                   int forceH) {
    HostBitmap image;
    // Zero or a negative size means not forced and gives 64; 5000 is cut to 4096. The sides are
    // therefore between 1 and 4096.
    image.width = forceW > 0 ? std::min(forceW, kMaxImageSide) : 64;
    image.height = forceH > 0 ? std::min(forceH, kMaxImageSide) : 64;
    Interval v = FOREVER;
    // The map has to be updated to time t before its first sample is taken. Its interval is
    // collected in v, starting from FOREVER, and then intersected, so the caller's valid can
    // shrink but not grow.
    Update(t, v);
    valid &= v;
    valid &= Validity(t);
    image.pixels.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    UnitSquareShadeContext sc(t, image.width, image.height);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            sc.setPixel(x, y);
            AColor c;
            if (mono) {
                float m = EvalMono(sc);
                c = AColor(m, m, m, 1.0f);
            } else {
                c = EvalColor(sc);
            }
            // Rows lie one after another from the top: at width 64 pixel (3, 2) goes to index 2 *
            // 64 + 3 = 131.
            image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)] = c;
        }
    return image;
}
