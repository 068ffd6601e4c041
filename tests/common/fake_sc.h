// A shading context for tests: every query answers a public field that the test sets, point
// and vector conversions go through settable camera-to-frame transforms, and the result
// cache is a small map. Also a node with a settable handle and a particle system whose
// particle number of face f is f + particleOffset.
#pragma once

#include <array>
#include <map>

#include "host/shading.h"

namespace varnex::fake {

class FakeNode : public INode {
public:
    explicit FakeNode(ULONG h = 1) : handle(h) {}
    ULONG GetHandle() const override { return handle; }
    Matrix3 GetObjectTM(TimeValue) const override { return objectTM; }

    ULONG handle;
    Matrix3 objectTM;
};

class FakeParticles : public Object, public IParticleQuery {
public:
    bool IsParticleSystem() const override { return isParticleSystem; }
    void* GetInterface(unsigned id) override {
        return id == PARTICLE_INTERFACE_ID && answers ? static_cast<IParticleQuery*>(this) : nullptr;
    }
    bool SupportsParticleFromFace() const override { return supportsFromFace; }
    int ParticleFromFace(int face) const override { return face + particleOffset; }
    TimeValue ParticleAge(int, TimeValue) const override { return age; }
    TimeValue ParticleLife(int, TimeValue) const override { return life; }
    Point3 ParticleVelocity(int, TimeValue) const override { return velocity; }
    float ParticleSize(int, TimeValue) const override { return size; }

    bool isParticleSystem = true;
    bool answers = true;          // GetInterface(PARTICLE_INTERFACE_ID) gives the queries
    bool supportsFromFace = true;
    int particleOffset = 0;
    TimeValue age = 0, life = 0;
    Point3 velocity;
    float size = 0.0f;
};

class FakeSC : public ShadeContext {
public:
    static constexpr int kChannels = 100;  // map channels 0..99

    BOOL inMtlEditor = FALSE;
    TimeValue time = 0;
    INode* node = nullptr;
    Object* evalObject = nullptr;
    int faceNumber = 0;
    int projType = 0;
    Point3 normal{0, 0, 1};
    Point3 origNormal{0, 0, 1};
    Point3 gNormal{0, 0, 1};
    Point3 view{0, 0, -1};
    Point3 reflectVector{0, 0, 1};
    Point3 camPos;
    Point3 p;                    // camera space
    Point3 dp;                   // DP()
    Point3 dPdx, dPdy;           // DP(dPdx, dPdy)
    Point3 pObj, dPObj;
    Point2 uv, duv;
    int screenX = 0, screenY = 0;
    std::array<Point3, kChannels> uvw{};
    std::array<Point3, kChannels> duvw{};
    Point3 dPdUVWVecs[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Point3 bumpVecs[2] = {{1, 0, 0}, {0, 1, 0}};
    int bumpBasisResult = 1;     // what BumpBasisVectors returns
    // Camera space to the frame (points p*M, vectors v*L); the inverse for the way back.
    Matrix3 toWorld, toObject;
    Color diffuseIllum{1, 1, 1};
    int gbufferID = 0;           // last SetGBufferID
    std::map<Texmap*, AColor> colorCache;
    std::map<Texmap*, float> monoCache;
    std::map<Texmap*, Point3> bumpCache;

    // Arguments of the last channel queries, to check what a caller asked for.
    int lastUVWChannel = -1, lastDUVWChannel = -1, lastBumpChannel = -1, lastDPdUVWChannel = -1;

    // Offers the fields as they stand as the sample's plain data (SampleFrames), as a renderer
    // does once its sample is set: again after each change of p, dPdx, dPdy, the frames or
    // channel 1. Without it every query goes through the calls.
    void offerFrames() {
        frames.offered = true;
        frames.p = p;
        frames.dPdx = dPdx;
        frames.dPdy = dPdy;
        frames.toWorld = &toWorld;
        frames.toObject = &toObject;
        frames.uvwChannel = 1;
        frames.uvw = uvw[1];
        frames.duvw = duvw[1];
    }

    void setUVW(int ch, const Point3& v) { if (ch >= 0 && ch < kChannels) uvw[ch] = v; }
    void setDUVW(int ch, const Point3& v) { if (ch >= 0 && ch < kChannels) duvw[ch] = v; }

    BOOL InMtlEditor() override { return inMtlEditor; }
    TimeValue CurTime() override { return time; }
    INode* Node() override { return node; }
    Object* GetEvalObject() override { return evalObject; }
    int FaceNumber() override { return faceNumber; }
    int ProjType() override { return projType; }
    Point3 Normal() override { return normal; }
    void SetNormal(const Point3& n) override { normal = n; }
    Point3 OrigNormal() override { return origNormal; }
    Point3 GNormal() override { return gNormal; }
    Point3 V() override { return view; }
    void SetView(const Point3& v) override { view = v; }
    Point3 ReflectVector() override { return reflectVector; }
    Point3 CamPos() override { return camPos; }
    Point3 P() override { return p; }
    Point3 DP() override { return dp; }
    void DP(Point3& x, Point3& y) override { x = dPdx; y = dPdy; }
    Point3 PObj() override { return pObj; }
    Point3 DPObj() override { return dPObj; }
    Point2 ScreenUV() override { return uv; }
    void ScreenUV(Point2& u, Point2& du) override { u = uv; du = duv; }
    int ScreenCoordX() override { return screenX; }
    int ScreenCoordY() override { return screenY; }
    Point3 UVW(int ch = 1) override { lastUVWChannel = ch; return inRange(ch) ? uvw[ch] : Point3(); }
    Point3 DUVW(int ch = 1) override { lastDUVWChannel = ch; return inRange(ch) ? duvw[ch] : Point3(); }
    void DPdUVW(Point3 dP[3], int ch = 1) override {
        lastDPdUVWChannel = ch;
        for (int i = 0; i < 3; ++i) dP[i] = dPdUVWVecs[i];
    }
    int BumpBasisVectors(Point3 dP[2], int axis, int ch = 1) override {
        lastBumpChannel = ch;
        if (bumpBasisResult) { dP[0] = bumpVecs[0]; dP[1] = bumpVecs[1]; }
        return bumpBasisResult;
    }
    Point3 PointTo(const Point3& q, RefFrame to) override { return q * frame(to); }
    Point3 PointFrom(const Point3& q, RefFrame from) override { return q * Inverse(frame(from)); }
    Point3 VectorTo(const Point3& v, RefFrame to) override { return VectorTransform(v, frame(to)); }
    Point3 VectorFrom(const Point3& v, RefFrame from) override { return VectorTransform(v, Inverse(frame(from))); }
    Point3 VectorFromNoScale(const Point3& v, RefFrame from) override {
        return Normalize(VectorFrom(v, from)) * Length(v);
    }
    void SetGBufferID(int id) override { gbufferID = id; }
    bool GetCache(Texmap* m, AColor& c) override { return find(colorCache, m, c); }
    bool GetCache(Texmap* m, float& f) override { return find(monoCache, m, f); }
    bool GetCache(Texmap* m, Point3& q) override { return find(bumpCache, m, q); }
    void PutCache(Texmap* m, const AColor& c) override { colorCache[m] = c; }
    void PutCache(Texmap* m, float f) override { monoCache[m] = f; }
    void PutCache(Texmap* m, const Point3& q) override { bumpCache[m] = q; }
    Color DiffuseIllum() override { return diffuseIllum; }

private:
    static bool inRange(int ch) { return ch >= 0 && ch < kChannels; }
    Matrix3 frame(RefFrame f) const {
        return f == REF_WORLD ? toWorld : (f == REF_OBJECT ? toObject : Matrix3());
    }
    template <class M, class V>
    static bool find(const M& cache, Texmap* m, V& v) {
        auto it = cache.find(m);
        if (it == cache.end()) return false;
        v = it->second;
        return true;
    }
};

}  // namespace varnex::fake
