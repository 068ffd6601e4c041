// The shading context: the description of one surface sample that a renderer hands to a map.
#pragma once

#include "host/basics.h"
#include "host/math.h"
#include "host/time.h"

class Texmap;
class INode;
class Object;

// Reference frames of point and vector conversions; camera space is the renderer's own.
enum RefFrame { REF_CAMERA = 0, REF_WORLD = 1, REF_OBJECT = 2 };

// A node of the scene: an object placed with a transform.
class INode {
public:
    virtual ~INode() = default;
    // The node's integer handle, unique in the scene; identifies the object for random variation.
    virtual ULONG GetHandle() const = 0;
    virtual const char* GetName() const { return ""; }
    virtual Matrix3 GetObjectTM(TimeValue t) const = 0;
    // The node's own transform at t, without the object offset: its position in the
    // translation row and its axes in the rows above.
    virtual Matrix3 GetNodeTM(TimeValue t) const { return GetObjectTM(t); }
};

// Interface number of the particle queries of an evaluated object.
constexpr unsigned PARTICLE_INTERFACE_ID = 0x2010;

// Particle queries of an evaluated particle system.
class IParticleQuery {
public:
    virtual ~IParticleQuery() = default;
    // Whether particle numbers can be found from face numbers; the first query asked.
    virtual bool SupportsParticleFromFace() const = 0;
    virtual int ParticleFromFace(int face) const = 0;
    // Age and lifetime in ticks at time t; negative when unknown.
    virtual TimeValue ParticleAge(int particle, TimeValue t) const = 0;
    virtual TimeValue ParticleLife(int particle, TimeValue t) const = 0;
    virtual Point3 ParticleVelocity(int particle, TimeValue t) const = 0;
    virtual float ParticleSize(int particle, TimeValue t) const = 0;
};

// The evaluated object of a node.
class Object {
public:
    virtual ~Object() = default;
    virtual bool IsParticleSystem() const { return false; }
    // PARTICLE_INTERFACE_ID gives an IParticleQuery*; other numbers give none.
    virtual void* GetInterface(unsigned id) { return nullptr; }
};

constexpr int MAX_RENDER_ELEMENTS = 10;

// What the shader writes back for the sample.
struct ShadeOutput {
    ULONG flags = 0;
    Color c;
    Color t;
    float ior = 1.0f;
    int gbufId = 0;
    int nElements = 0;
    AColor elementVals[MAX_RENDER_ELEMENTS];
};

// A small fixed cache of per-sample results keyed by map: no allocation, emptied per sample.
template <class T>
class SampleCache {
public:
    static constexpr int SLOTS = 8;
    void clear() { count_ = 0; next_ = 0; }
    bool get(const Texmap* map, T& value) const {
        for (int i = 0; i < count_; ++i)
            if (keys_[i] == map) {
                value = values_[i];
                return true;
            }
        return false;
    }
    void put(const Texmap* map, const T& value) {
        for (int i = 0; i < count_; ++i)
            if (keys_[i] == map) {
                values_[i] = value;
                return;
            }
        // When full the oldest entry gives way; a miss only costs a re-evaluation.
        const int slot = count_ < SLOTS ? count_++ : (next_++ % SLOTS);
        keys_[slot] = map;
        values_[slot] = value;
    }

private:
    const Texmap* keys_[SLOTS] = {};
    T values_[SLOTS] = {};
    int count_ = 0;
    int next_ = 0;
};

// The three caches of one sample's results, colour, mono and bump, as a context keeps them.
struct SampleResults {
    SampleCache<AColor> colours;
    SampleCache<float> monos;
    SampleCache<Point3> vectors;
    void clear() {
        colours.clear();
        monos.clear();
        vectors.clear();
    }
    SampleCache<AColor>& of(const AColor&) { return colours; }
    SampleCache<float>& of(const float&) { return monos; }
    SampleCache<Point3>& of(const Point3&) { return vectors; }
};

// The sample's point, its change per pixel, the transforms from camera space to world and
// object space and one map channel, as plain data: what the per-sample mapping of a map
// reads. A context offers it (`offered`) only where its calls answer exactly these values:
// P() is p, DP(dPdx, dPdy) gives dPdx and dPdy, PointTo(q, frame) is q * M and VectorTo(v,
// frame) is VectorTransform(v, M) with M the frame's transform (camera space itself where the
// pointer is null), and UVW(uvwChannel) and DUVW(uvwChannel) are uvw and duvw. A map then
// needs no virtual call per query; a context that offers nothing is asked through the calls.
struct SampleFrames {
    bool offered = false;
    Point3 p;
    Point3 dPdx, dPdy;
    const Matrix3* toWorld = nullptr;
    const Matrix3* toObject = nullptr;
    int uvwChannel = -1;  // the channel given below; -1 none
    Point3 uvw, duvw;
};

class ShadeContext {
public:
    virtual ~ShadeContext() = default;

    // Public data of the sample.
    ULONG mode = 0;
    BOOL doMaps = TRUE;       // false: maps answer at once without evaluating
    BOOL filterMaps = TRUE;   // true: maps use their band-limited forms
    BOOL shadow = FALSE;
    BOOL backFace = FALSE;
    int mtlNum = 0;           // material ID of the sample's face
    Color ambientLight;
    int nLights = 0;
    int rayLevel = 0;
    int xshadeID = 0;
    void* atmosSkipLight = nullptr;
    void* globContext = nullptr;
    ShadeOutput out;
    // Plain data of the sample for the maps' mapping; not offered unless the context fills
    // it (a context that wraps another and changes its answers leaves it off).
    SampleFrames frames;
    // False where the context keeps no per-sample results: GetCache then finds none and
    // PutCache keeps nothing, so a map leaves both calls out (cachedResult, keepResult).
    bool keepsResults = true;
    // The context's result cache as plain data, where GetCache and PutCache answer exactly
    // from it: a map then reaches it without a call. Null where the context has none such.
    SampleResults* results = nullptr;

    virtual BOOL InMtlEditor() = 0;
    virtual TimeValue CurTime() = 0;
    virtual INode* Node() = 0;
    virtual Object* GetEvalObject() = 0;
    virtual int FaceNumber() = 0;
    virtual int ProjType() = 0;                 // 0 perspective, 1 parallel
    virtual Point3 Normal() = 0;                // unit normal, camera space
    virtual void SetNormal(const Point3& n) = 0;
    virtual Point3 OrigNormal() = 0;
    virtual Point3 GNormal() = 0;               // geometric normal of the face
    virtual Point3 V() = 0;                     // unit view direction toward the point
    virtual void SetView(const Point3& v) = 0;
    virtual Point3 ReflectVector() = 0;
    virtual Point3 CamPos() = 0;
    virtual Point3 P() = 0;                     // shaded point, camera space
    virtual Point3 DP() = 0;                    // mean change of P per pixel
    virtual void DP(Point3& dPdx, Point3& dPdy) = 0;
    virtual Point3 PObj() = 0;                  // shaded point, object space
    virtual Point3 DPObj() = 0;
    virtual Point2 ScreenUV() = 0;
    virtual void ScreenUV(Point2& uv, Point2& duv) = 0;
    virtual int ScreenCoordX() = 0;             // pixel of the sample
    virtual int ScreenCoordY() = 0;
    virtual Point3 UVW(int channel = 1) = 0;
    virtual Point3 DUVW(int channel = 1) = 0;
    // Camera-space change of P per unit U, V and W of the channel.
    virtual void DPdUVW(Point3 dP[3], int channel = 1) = 0;
    // U and V bump vectors (axis 0); nonzero when given.
    virtual int BumpBasisVectors(Point3 dP[2], int axis, int channel = 1) = 0;
    virtual Point3 PointTo(const Point3& p, RefFrame to) = 0;
    virtual Point3 PointFrom(const Point3& p, RefFrame from) = 0;
    virtual Point3 VectorTo(const Point3& v, RefFrame to) = 0;
    virtual Point3 VectorFrom(const Point3& v, RefFrame from) = 0;
    // A direction to camera space without the object's scale.
    virtual Point3 VectorFromNoScale(const Point3& v, RefFrame from) = 0;
    virtual void SetGBufferID(int gbid) = 0;
    // Per-sample result cache keyed by map; a hit is returned at once.
    virtual bool GetCache(Texmap* map, AColor& c) = 0;
    virtual bool GetCache(Texmap* map, float& f) = 0;
    virtual bool GetCache(Texmap* map, Point3& p) = 0;
    virtual void PutCache(Texmap* map, const AColor& c) = 0;
    virtual void PutCache(Texmap* map, float f) = 0;
    virtual void PutCache(Texmap* map, const Point3& p) = 0;
    virtual Color DiffuseIllum() = 0;
};

// The result cache as a map uses it: the context's plain cache where it offers one, else its
// calls where it keeps results, and nothing where it keeps none.
template <class T>
inline bool cachedResult(ShadeContext& sc, Texmap* map, T& value) {
    if (sc.results) return sc.results->of(value).get(map, value);
    return sc.keepsResults && sc.GetCache(map, value);
}
template <class T>
inline void keepResult(ShadeContext& sc, Texmap* map, const T& value) {
    if (sc.results)
        sc.results->of(value).put(map, value);
    else if (sc.keepsResults)
        sc.PutCache(map, value);
}

// Mean of the three colour channels, as the maps compute their scalar value.
inline float Intens(const AColor& c) { return (c.b + c.g + c.r) * 0.33333334f; }
