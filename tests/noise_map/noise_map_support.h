// Shared by the noise map tests: the library's module attached once, a constant sub-map that
// counts its evaluations and clones, and a map made through its class descriptor.
#pragma once

#include <atomic>

#include "host/texmap.h"
#include "host/ui.h"
#include "maps/noise/VarnexNoise.h"
#include "resources/plugin_module.h"

namespace varnex::testing {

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

// A sub-map with fixed answers and an optional validity interval of its own.
class ConstMap : public Texmap {
public:
    explicit ConstMap(AColor c = AColor(0.5f, 0.5f, 0.5f, 1.0f), float mono = 0.5f, Point3 bump = Point3())
        : color(c), mono(mono), bump(bump) {}

    AColor EvalColor(ShadeContext&) override { ++colorCalls; return color; }
    float EvalMono(ShadeContext&) override { ++monoCalls; return mono; }
    Point3 EvalNormalPerturb(ShadeContext&) override { ++bumpCalls; return bump; }
    void Update(TimeValue, Interval& valid) override { valid &= validity; }
    void Reset() override {}
    Interval Validity(TimeValue) override { return validity; }
    ParamDlg* CreateParamDlg(HWND, IMtlParams*) override { return nullptr; }
    Class_ID ClassID() override { return Class_ID(0x7E57, 0x0001); }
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
    Interval validity = FOREVER;
    std::atomic<int> colorCalls{0}, monoCalls{0}, bumpCalls{0};
    inline static int clones = 0;
};

// A new noise map made by its class descriptor (constructed and reset), deleted with its
// references at the end of the scope.
class MapHandle {
public:
    MapHandle() : map_(create()) {}
    explicit MapHandle(VarnexNoise* m) : map_(m) {}
    ~MapHandle() { if (map_) map_->DeleteMe(); }
    MapHandle(const MapHandle&) = delete;
    MapHandle& operator=(const MapHandle&) = delete;

    VarnexNoise* operator->() const { return map_; }
    VarnexNoise* get() const { return map_; }
    IParamBlock2* main() const { return map_->GetParamBlockByID(noise_params); }
    IParamBlock2* maps() const { return map_->GetParamBlockByID(noise_map_params); }
    IParamBlock2* curve() const { return map_->GetParamBlockByID(noise_curve); }
    IParamBlock2* mapping() const { return map_->GetParamBlockByID(noise_mapping); }

    void update(TimeValue t = 0) const {
        Interval v = FOREVER;
        map_->Update(t, v);
    }

private:
    static VarnexNoise* create() {
        attachedModule();
        return static_cast<VarnexNoise*>(GetVarnexNoiseDesc()->Create(FALSE));
    }

    VarnexNoise* map_;
};

}  // namespace varnex::testing
