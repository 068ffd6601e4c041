// Shared by the distortion map tests: the fixtures of every map's tests, a sub-map that
// records every coordinate query of the shading context it is handed, and a distortion map
// made through its class descriptor.
#pragma once

#include "common/varnex_sc.h"
#include "maps/distortion/VarnexDistortion.h"
#include "tests/common/map_test_support.h"

namespace varnex::distortiontest {

using maptest::attachedModule;
using maptest::ChannelMap;
using maptest::ConstMap;
using maptest::CountingHandleMaker;
using maptest::TestMap;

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

// A distortion map made through its class descriptor; its main block is index 0, its mapping
// block index 1.
class MapHandle : public maptest::ScopedMap<VarnexDistortion, GetVarnexDistortionDesc> {
public:
    using ScopedMap::ScopedMap;

    IParamBlock2* main() const { return get()->GetParamBlock(0); }
    IParamBlock2* mapping() const { return get()->GetParamBlock(1); }
};

}  // namespace varnex::distortiontest
