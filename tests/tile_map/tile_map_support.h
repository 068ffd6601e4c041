// Shared by the tile map tests: the library's module attached once, a sub-map with fixed
// answers that records what the shading context it was handed says, and a tile map made
// through its class descriptor.
#pragma once

#include <atomic>

#include "host/texmap.h"
#include "host/ui.h"
#include "maps/tile/VarnexTile.h"
#include "resources/plugin_module.h"

namespace varnex::tiletest {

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

// A sub-map with fixed answers. Each evaluation remembers the context it was given and what
// that context answered for map channels 1, 2, 3 and 99, so a test can check what the tile
// map handed on. Not for use from several threads.
class ProbeMap : public Texmap {
public:
    explicit ProbeMap(AColor c = AColor(0.5f, 0.5f, 0.5f, 1.0f), float mono = 0.5f, Point3 bump = Point3())
        : color(c), mono(mono), bump(bump) {}

    AColor EvalColor(ShadeContext& sc) override { ++colorCalls; record(sc); return color; }
    float EvalMono(ShadeContext& sc) override { ++monoCalls; record(sc); return mono; }
    Point3 EvalNormalPerturb(ShadeContext& sc) override { ++bumpCalls; record(sc); return bump; }
    void Update(TimeValue, Interval& valid) override { ++updates; valid &= validity; }
    void Reset() override {}
    Interval Validity(TimeValue) override { return validity; }
    ParamDlg* CreateParamDlg(HWND, IMtlParams*) override { return nullptr; }
    Class_ID ClassID() override { return Class_ID(0x7E57, 0x0003); }
    RefTargetHandle Clone(RemapDir& remap) override {
        ++clones;
        auto* m = new ProbeMap(color, mono, bump);
        m->validity = validity;
        BaseClone(this, m, remap);
        return m;
    }

    AColor color;
    float mono;
    Point3 bump;
    Interval validity = FOREVER;
    std::atomic<int> colorCalls{0}, monoCalls{0}, bumpCalls{0}, updates{0};
    inline static int clones = 0;

    ShadeContext* lastContext = nullptr;
    Point3 lastUVW1, lastUVW2, lastUVW3, lastUVW99;
    // Off for maps shared by several threads.
    bool recordChannels = true;

private:
    void record(ShadeContext& sc) {
        lastContext = &sc;
        if (!recordChannels) return;
        lastUVW1 = sc.UVW(1);
        lastUVW2 = sc.UVW(2);
        lastUVW3 = sc.UVW(3);
        lastUVW99 = sc.UVW(99);
    }
};

// A new tile map made by its class descriptor (constructed and reset), deleted with its
// references at the end of the scope.
class TileHandle {
public:
    TileHandle() : map_(create()) {}
    explicit TileHandle(VarnexTile* m) : map_(m) {}
    ~TileHandle() { if (map_) map_->DeleteMe(); }
    TileHandle(const TileHandle&) = delete;
    TileHandle& operator=(const TileHandle&) = delete;

    VarnexTile* operator->() const { return map_; }
    VarnexTile* get() const { return map_; }
    IParamBlock2* main() const { return map_->GetParamBlockByID(tile_params); }
    IParamBlock2* maps() const { return map_->GetParamBlockByID(tile_map_params); }
    IParamBlock2* mapping() const { return map_->GetParamBlockByID(tile_mapping); }

    void update(TimeValue t = 0) const {
        Interval v = FOREVER;
        map_->Update(t, v);
    }

private:
    static VarnexTile* create() {
        attachedModule();
        return static_cast<VarnexTile*>(GetVarnexTileDesc()->Create(FALSE));
    }

    VarnexTile* map_;
};

}  // namespace varnex::tiletest
