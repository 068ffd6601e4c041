// VarnexSC: a shading context that wraps the incoming one for one evaluation call, answers
// the shaded point, the object-space point, the screen position and chosen map channels from
// values the calling map puts into it, and forwards every other query unchanged (so
// derivatives, normals, the result cache and the G-buffer number stay those of the real
// sample). Map channel 99 carries the per-tile number: UVW(99) = (n, n, n).
#pragma once

#include "host/shading.h"

namespace varnex {

// Map channel on which a tile map hands its tile number to its sub-maps.
constexpr int TILE_NUMBER_CHANNEL = 99;

class VarnexSC : public ShadeContext {
public:
    ShadeContext* wrapped;
    int mappingType = -1;  // 0, 1 map channel, 2 Object XYZ, 3 World XYZ, 4 Screen; -1 none
    Point3 point;
    Point3 point2;
    int pointChannel = -1;
    int point2Channel = -1;
    bool hasTileNumber = false;
    float tileNumber = 0.0f;

    // Copies the wrapped context's public data; later changes on either side stay apart. The
    // copy is the base's own, member by member as one block: a wrapper is made per sample, and
    // filling each field after its default costs twice. The sample data is not offered until
    // shareFrames puts this wrapper's answers in it; keepsResults and results are the wrapped
    // context's, as the cache calls go to it.
    explicit VarnexSC(ShadeContext& sc) : ShadeContext(sc), wrapped(&sc) { frames.offered = false; }
    // Offers the wrapped context's plain sample data (SampleFrames) with this wrapper's own
    // answers in it, the point of World XYZ and the channel it hands on, when the wrapped
    // context offers any. Called once the fields are set, before the wrapper is handed on; the
    // rest of the data is the copy made at construction.
    void shareFrames() {
        const SampleFrames& f = wrapped->frames;
        if (!f.offered) return;
        frames.offered = true;
        if (mappingType == 3) frames.p = point;
        // A channel this wrapper does not answer keeps the copied uvw: the wrapped context's
        // answer, as it offers it, without asking it again.
        if (f.uvwChannel >= 0) ownUVW(f.uvwChannel, frames.uvw);
    }

    // This wrapper's own answer for a map channel, put in uvw: the tile number, the point or
    // the second point; false, with uvw left as it is, where the wrapped context answers.
    bool ownUVW(int channel, Point3& uvw) const {
        if (hasTileNumber && channel == TILE_NUMBER_CHANNEL) uvw = Point3(tileNumber, tileNumber, tileNumber);
        else if (channel == pointChannel && (mappingType == 0 || mappingType == 1 || pointChannel > 0)) uvw = point;
        else if (point2Channel > 0 && channel == point2Channel) uvw = point2;
        else return false;
        return true;
    }

    VarnexSC(const VarnexSC&) = delete;
    VarnexSC& operator=(const VarnexSC&) = delete;

    Point3 P() override { return mappingType == 3 ? point : wrapped->P(); }
    Point3 PObj() override { return mappingType == 2 ? point : wrapped->PObj(); }
    Point2 ScreenUV() override {
        return mappingType == 4 ? Point2(point.x, point.y) : wrapped->ScreenUV();
    }
    void ScreenUV(Point2& uv, Point2& duv) override {
        wrapped->ScreenUV(uv, duv);
        if (mappingType == 4) uv = Point2(point.x, point.y);
    }
    Point3 UVW(int channel = 1) override {
        Point3 uvw;
        return ownUVW(channel, uvw) ? uvw : wrapped->UVW(channel);
    }

    BOOL InMtlEditor() override { return wrapped->InMtlEditor(); }
    TimeValue CurTime() override { return wrapped->CurTime(); }
    INode* Node() override { return wrapped->Node(); }
    Object* GetEvalObject() override { return wrapped->GetEvalObject(); }
    int FaceNumber() override { return wrapped->FaceNumber(); }
    int ProjType() override { return wrapped->ProjType(); }
    Point3 Normal() override { return wrapped->Normal(); }
    void SetNormal(const Point3& n) override { wrapped->SetNormal(n); }
    Point3 OrigNormal() override { return wrapped->OrigNormal(); }
    Point3 GNormal() override { return wrapped->GNormal(); }
    Point3 V() override { return wrapped->V(); }
    void SetView(const Point3& v) override { wrapped->SetView(v); }
    Point3 ReflectVector() override { return wrapped->ReflectVector(); }
    Point3 CamPos() override { return wrapped->CamPos(); }
    Point3 DP() override { return wrapped->DP(); }
    void DP(Point3& dPdx, Point3& dPdy) override { wrapped->DP(dPdx, dPdy); }
    Point3 DPObj() override { return wrapped->DPObj(); }
    int ScreenCoordX() override { return wrapped->ScreenCoordX(); }
    int ScreenCoordY() override { return wrapped->ScreenCoordY(); }
    Point3 DUVW(int channel = 1) override { return wrapped->DUVW(channel); }
    void DPdUVW(Point3 dP[3], int channel = 1) override { wrapped->DPdUVW(dP, channel); }
    // The tile number and the second point are one per tile: they have no frame on the surface.
    int BumpBasisVectors(Point3 dP[2], int axis, int channel = 1) override {
        const bool ownPoint = channel == pointChannel && (mappingType == 0 || mappingType == 1 || pointChannel > 0);
        if (hasTileNumber && channel == TILE_NUMBER_CHANNEL) return 0;
        if (!ownPoint && point2Channel > 0 && channel == point2Channel) return 0;
        return wrapped->BumpBasisVectors(dP, axis, channel);
    }
    Point3 PointTo(const Point3& p, RefFrame to) override { return wrapped->PointTo(p, to); }
    Point3 PointFrom(const Point3& p, RefFrame from) override { return wrapped->PointFrom(p, from); }
    Point3 VectorTo(const Point3& v, RefFrame to) override { return wrapped->VectorTo(v, to); }
    Point3 VectorFrom(const Point3& v, RefFrame from) override { return wrapped->VectorFrom(v, from); }
    Point3 VectorFromNoScale(const Point3& v, RefFrame from) override { return wrapped->VectorFromNoScale(v, from); }
    void SetGBufferID(int gbid) override { wrapped->SetGBufferID(gbid); }
    bool GetCache(Texmap* map, AColor& c) override { return wrapped->GetCache(map, c); }
    bool GetCache(Texmap* map, float& f) override { return wrapped->GetCache(map, f); }
    bool GetCache(Texmap* map, Point3& p) override { return wrapped->GetCache(map, p); }
    void PutCache(Texmap* map, const AColor& c) override { wrapped->PutCache(map, c); }
    void PutCache(Texmap* map, float f) override { wrapped->PutCache(map, f); }
    void PutCache(Texmap* map, const Point3& p) override { wrapped->PutCache(map, p); }
    Color DiffuseIllum() override { return wrapped->DiffuseIllum(); }
};

}  // namespace varnex
