// What the gradient's position sources read from a shading sample: the normal and distance
// axes (with the reference node's transform), the light, the source map, the random seed's
// terms and the particle queries. The arithmetic on what they read is gradient_sources.
#include <cmath>

#include "maps/gradient/VarnexGradient.h"

namespace varnex {

namespace {

// The particle queries of the sample's evaluated object, when it is a particle system that
// offers them.
IParticleQuery* particleQuery(ShadeContext& sc) {
    Object* obj = sc.GetEvalObject();
    if (!obj || !obj->IsParticleSystem()) return nullptr;
    return static_cast<IParticleQuery*>(obj->GetInterface(PARTICLE_INTERFACE_ID));
}

// The reference node's position and Z axis in world space at the sample's time.
struct NodeFrame {
    Point3 T, Z;
};

NodeFrame nodeFrame(const INode& node, TimeValue t) {
    const Matrix3 tm = node.GetNodeTM(t);
    return {tm.GetTrans(), tm.GetRow(2)};
}

}  // namespace

float VarnexGradient::normalValue(ShadeContext& sc) const {
    const Point3 N = sc.Normal();
    int axis = normalType;
    // Without a node, and in the material editor's sample view, the node axes look along
    // the view.
    if ((axis == kAxisToObject || axis == kAxisObjectZ) && (sc.InMtlEditor() || !node)) axis = kAxisView;
    switch (axis) {
    case kAxisView: return -DotProd(N, sc.V());
    case kAxisLocalX:
    case kAxisLocalY:
    case kAxisLocalZ: return sc.VectorTo(N, REF_OBJECT)[axis - kAxisLocalX];
    case kAxisWorldX:
    case kAxisWorldY:
    case kAxisWorldZ: return sc.VectorTo(N, REF_WORLD)[axis - kAxisWorldX];
    case kAxisCameraX: return N.x;
    case kAxisCameraY: return N.y;
    case kAxisCameraZ: return N.z;
    case kAxisToObject: {
        const NodeFrame f = nodeFrame(*node, sc.CurTime());
        const Point3 Q = sc.PointFrom(f.T, REF_WORLD);
        return DotProd(N, Normalize(Q - sc.P()));
    }
    case kAxisObjectZ: {
        const NodeFrame f = nodeFrame(*node, sc.CurTime());
        return DotProd(N, Normalize(sc.VectorFrom(f.Z, REF_WORLD)));
    }
    default: return 0.0f;
    }
}

float VarnexGradient::distanceValue(ShadeContext& sc) const {
    const Point3 P = sc.P();
    int axis = normalType;
    if ((axis == kAxisToObject || axis == kAxisObjectZ) && (sc.InMtlEditor() || !node)) axis = kAxisView;
    switch (axis) {
    case kAxisView: return -P.z;
    case kAxisLocalX:
    case kAxisLocalY:
    case kAxisLocalZ: return sc.PointTo(P, REF_OBJECT)[axis - kAxisLocalX];
    case kAxisWorldX:
    case kAxisWorldY:
    case kAxisWorldZ: return sc.PointTo(P, REF_WORLD)[axis - kAxisWorldX];
    case kAxisCameraX: return P.x;
    case kAxisCameraY: return P.y;
    case kAxisCameraZ: return -P.z;
    case kAxisToObject: {
        const NodeFrame f = nodeFrame(*node, sc.CurTime());
        return Length(sc.PointTo(P, REF_WORLD) - f.T);
    }
    case kAxisObjectZ: {
        const NodeFrame f = nodeFrame(*node, sc.CurTime());
        const Point3 Pw = sc.PointTo(P, REF_WORLD);
        const Point3 Zhat = Normalize(f.Z);
        return -DotProd(Zhat, f.T - Pw) / Length(Zhat);
    }
    default: return 0.0f;
    }
}

float VarnexGradient::randomValue(ShadeContext& sc) const {
    RandomSeedInput in;
    in.inEditor = inEditor;
    in.mtlNum = sc.mtlNum;
    in.seed = seed;
    in.randByMat = randByMat;
    in.randByObj = randByObj;
    in.randByPar = randByPar;
    in.randByTile = randByTile;
    if (!inEditor) {
        if (randByObj) {
            if (INode* n = sc.Node()) {
                in.hasNode = true;
                in.nodeHandle = static_cast<uint32_t>(n->GetHandle());
            }
        }
        if (randByPar) {
            if (IParticleQuery* q = particleQuery(sc); q && q->SupportsParticleFromFace()) {
                in.hasParticle = true;
                in.particle = q->ParticleFromFace(sc.FaceNumber());
            }
        }
        if (randByTile) in.tileZ = sc.UVW(99).z;
    }
    return varnex::randomValue(in);
}

float VarnexGradient::sourceValue(ShadeContext& sc) const {
    switch (type) {
    case kTypeNormal: return fallOffValue(normalFunction, normalValue(sc), IOR);
    case kTypeDistance: return distanceValue(sc);
    case kTypeLighting: {
        const Color c = sc.DiffuseIllum();
        return (c.b + c.g + c.r) * 0.33333334f;
    }
    case kTypeMap: return mapTex ? mapTex->EvalMono(sc) : 0.0f;
    case kTypeRandom: return randomValue(sc);
    case kTypeParticleAge:
    case kTypeParticleSpeed:
    case kTypeParticleSize: {
        IParticleQuery* q = particleQuery(sc);
        if (!q) return 0.0f;
        const int particle = sc.mtlNum;
        const TimeValue t = sc.CurTime();
        if (type == kTypeParticleAge)
            return particleAgeValue(q->ParticleAge(particle, t), q->ParticleLife(particle, t));
        if (type == kTypeParticleSpeed) return Length(q->ParticleVelocity(particle, t));
        return q->ParticleSize(particle, t);
    }
    default: return 0.0f;
    }
}

}  // namespace varnex
