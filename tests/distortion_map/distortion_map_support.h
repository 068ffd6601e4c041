// Shared by the distortion map tests: the library's module attached once, sub-maps with fixed
// answers and one that records what it sees of the shading context, and a distortion map made
// through its class descriptor.
#pragma once

#include <atomic>

#include "host/texmap.h"
#include "common/varnex_sc.h"
#include "host/ui.h"
#include "maps/distortion/VarnexDistortion.h"
#include "resources/plugin_module.h"

namespace varnex::distortiontest {

// The module record the host would make; attached once per test program.
inline HINSTANCE attachedModule() {
    static HostModule module = [] {
        HostModule m;
        m.path = "VarnexNoise.dlt";
        return m;
    }();
    static const bool attached = (attachModule(&module, "VarnexNoise"), true);
    (void)attached;
    return &module;
}

// The parts a test sub-map shares: no rollout, a validity of its own, clones counted.
class TestMap : public Texmap {
public:
    void Update(TimeValue, Interval& valid) override { ++updates; valid &= validity; }
    void Reset() override {}
    Interval Validity(TimeValue) override { return validity; }
    ParamDlg* CreateParamDlg(HWND, IMtlParams*) override { return nullptr; }

    Interval validity = FOREVER;
    std::atomic<int> updates{0};
    inline static int clones = 0;
};

// Fixed answers; counts its calls and records the context of the last one.
class ConstMap : public TestMap {
public:
    explicit ConstMap(AColor c = AColor(0.5f, 0.5f, 0.5f, 1.0f), float mono = 0.5f, Point3 bump = Point3())
        : color(c), mono(mono), bump(bump) {}

    AColor EvalColor(ShadeContext& sc) override { ++colorCalls; seen = &sc; return color; }
    float EvalMono(ShadeContext& sc) override { ++monoCalls; seen = &sc; return mono; }
    Point3 EvalNormalPerturb(ShadeContext& sc) override { ++bumpCalls; seen = &sc; return bump; }
    Class_ID ClassID() override { return Class_ID(0x7E57, 0x0041); }
    RefTargetHandle Clone(RemapDir& remap) override {
        ++clones;
        auto* m = new ConstMap(color, mono, bump);
        m->validity = validity;
        BaseClone(this, m, remap);
        return m;
    }

    AColor color;
    float mono;
    Point3 bump;
    ShadeContext* seen = nullptr;
    std::atomic<int> colorCalls{0}, monoCalls{0}, bumpCalls{0};
};

// Records every coordinate query of the context it is evaluated with; its colour is the UVW
// of channel 1, its mono the x of P(), its bump PObj().
class ProbeMap : public TestMap {
public:
    struct Seen {
        ShadeContext* sc = nullptr;  // only compared: a wrapper is gone once the call returns
        bool throughWrapper = false;
        Point3 p, pObj, uvw0, uvw1, uvw2, duvw1, dPdx, dPdy;
        Point2 uv, duv;
        BOOL doMaps = TRUE;
        int mtlNum = -1;
    };

    AColor EvalColor(ShadeContext& sc) override {
        record(sc);
        return AColor(seen.uvw1.x, seen.uvw1.y, seen.uvw1.z, 1.0f);
    }
    float EvalMono(ShadeContext& sc) override {
        record(sc);
        return seen.p.x;
    }
    Point3 EvalNormalPerturb(ShadeContext& sc) override {
        record(sc);
        return seen.pObj;
    }
    Class_ID ClassID() override { return Class_ID(0x7E57, 0x0042); }
    RefTargetHandle Clone(RemapDir& remap) override {
        ++clones;
        auto* m = new ProbeMap();
        BaseClone(this, m, remap);
        return m;
    }

    Seen seen;
    int calls = 0;

private:
    void record(ShadeContext& sc) {
        ++calls;
        seen.sc = &sc;
        seen.throughWrapper = dynamic_cast<VarnexSC*>(&sc) != nullptr;
        seen.p = sc.P();
        seen.pObj = sc.PObj();
        seen.uvw0 = sc.UVW(0);
        seen.uvw1 = sc.UVW(1);
        seen.uvw2 = sc.UVW(2);
        seen.duvw1 = sc.DUVW(1);
        sc.DP(seen.dPdx, seen.dPdy);
        sc.ScreenUV(seen.uv, seen.duv);
        seen.doMaps = sc.doMaps;
        seen.mtlNum = sc.mtlNum;
    }
};

// Answers the UVW of channel 1 as its colour, touching nothing else: safe to share between
// threads.
class ChannelMap : public TestMap {
public:
    AColor EvalColor(ShadeContext& sc) override {
        const Point3 uvw = sc.UVW(1);
        return AColor(uvw.x, uvw.y, uvw.z, 1.0f);
    }
    Point3 EvalNormalPerturb(ShadeContext& sc) override { return sc.UVW(1); }
    Class_ID ClassID() override { return Class_ID(0x7E57, 0x0043); }
    RefTargetHandle Clone(RemapDir& remap) override {
        auto* m = new ChannelMap();
        BaseClone(this, m, remap);
        return m;
    }
};

// A new distortion map made by its class descriptor (constructed and reset), deleted with its
// references at the end of the scope.
class MapHandle {
public:
    MapHandle() : map_(create()) {}
    explicit MapHandle(VarnexDistortion* m) : map_(m) {}
    ~MapHandle() { if (map_) map_->DeleteMe(); }
    MapHandle(const MapHandle&) = delete;
    MapHandle& operator=(const MapHandle&) = delete;

    VarnexDistortion* operator->() const { return map_; }
    VarnexDistortion* get() const { return map_; }
    IParamBlock2* main() const { return map_->GetParamBlock(0); }
    IParamBlock2* mapping() const { return map_->GetParamBlock(1); }

    void update(TimeValue t = 0) const {
        Interval v = FOREVER;
        map_->Update(t, v);
    }

private:
    static VarnexDistortion* create() {
        attachedModule();
        return static_cast<VarnexDistortion*>(GetVarnexDistortionDesc()->Create(FALSE));
    }

    VarnexDistortion* map_;
};

}  // namespace varnex::distortiontest
