// Shared by the wood map tests: the library's module attached once, a constant sub-map that
// counts its calls and clones, and a wood map made through its class descriptor.
#pragma once

#include <atomic>

#include "host/texmap.h"
#include "host/ui.h"
#include "maps/wood/VarnexWood.h"
#include "resources/plugin_module.h"

namespace varnex::woodtest {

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
    void Update(TimeValue, Interval& valid) override { ++updates; valid &= validity; }
    void Reset() override {}
    Interval Validity(TimeValue) override { return validity; }
    ParamDlg* CreateParamDlg(HWND, IMtlParams*) override { return nullptr; }
    Class_ID ClassID() override { return Class_ID(0x7E57, 0x0002); }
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
    std::atomic<int> colorCalls{0}, monoCalls{0}, bumpCalls{0}, updates{0};
    inline static int clones = 0;
};

// A new wood map made by its class descriptor (constructed and reset), deleted with its
// references at the end of the scope.
class WoodHandle {
public:
    WoodHandle() : map_(create()) {}
    explicit WoodHandle(VarnexWood* m) : map_(m) {}
    ~WoodHandle() { if (map_) map_->DeleteMe(); }
    WoodHandle(const WoodHandle&) = delete;
    WoodHandle& operator=(const WoodHandle&) = delete;

    VarnexWood* operator->() const { return map_; }
    VarnexWood* get() const { return map_; }
    IParamBlock2* main() const { return map_->GetParamBlockByID(wood_params); }
    IParamBlock2* maps() const { return map_->GetParamBlockByID(wood_map_params); }
    IParamBlock2* curve() const { return map_->GetParamBlockByID(wood_curve); }
    IParamBlock2* mapping() const { return map_->GetParamBlockByID(wood_mapping); }

    void update(TimeValue t = 0) const {
        Interval v = FOREVER;
        map_->Update(t, v);
    }

    // Assigns driving map N (1 to 16).
    void setBmap(int n, Texmap* m) const { map_->SetSubTexmap(5 + n - 1, m); }

private:
    static VarnexWood* create() {
        attachedModule();
        return static_cast<VarnexWood*>(GetVarnexWoodDesc()->Create(FALSE));
    }

    VarnexWood* map_;
};

}  // namespace varnex::woodtest
