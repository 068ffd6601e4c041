// Fixtures shared by the tests of the maps of library VarnexNoise: the library's module
// attached once, sub-maps with fixed answers (one that also writes down what its shading
// context answered, one that answers the context's channel 1), a handle maker that counts the
// viewport images, a map made through its class descriptor and deleted at the end of the
// scope, and the main rollout opened on the headless editor.
#pragma once

#include <atomic>
#include <initializer_list>

#include <gtest/gtest.h>

#include "host/editor.h"
#include "host/params.h"
#include "host/texmap.h"
#include "host/ui.h"
#include "resources/plugin_module.h"

namespace varnex::maptest {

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

// The parts a test sub-map shares: no rollout, a validity of its own, its updates and the
// clones of every test sub-map counted.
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

// Fixed answers; counts its calls and keeps the context of the last one (only to compare: a
// wrapper is gone once the call returns). Safe to share between threads.
class ConstMap : public TestMap {
public:
    explicit ConstMap(AColor c = AColor(0.5f, 0.5f, 0.5f, 1.0f), float mono = 0.5f, Point3 bump = Point3())
        : color(c), mono(mono), bump(bump) {}

    AColor EvalColor(ShadeContext& sc) override { ++colorCalls; seen(sc); return color; }
    float EvalMono(ShadeContext& sc) override { ++monoCalls; seen(sc); return mono; }
    Point3 EvalNormalPerturb(ShadeContext& sc) override { ++bumpCalls; seen(sc); return bump; }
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
    std::atomic<ShadeContext*> lastContext{nullptr};
    std::atomic<int> colorCalls{0}, monoCalls{0}, bumpCalls{0};

protected:
    virtual void seen(ShadeContext& sc) { lastContext = &sc; }
};

// A constant map that also writes down what the context of its last call answered for map
// channels 1, 2, 3 and 99, so a test can check what a map handed on. Not for use from several
// threads unless recordChannels is off.
class ProbeMap : public ConstMap {
public:
    using ConstMap::ConstMap;

    Class_ID ClassID() override { return Class_ID(0x7E57, 0x0003); }
    RefTargetHandle Clone(RemapDir& remap) override {
        ++clones;
        auto* m = new ProbeMap(color, mono, bump);
        m->validity = validity;
        BaseClone(this, m, remap);
        return m;
    }

    Point3 lastUVW1, lastUVW2, lastUVW3, lastUVW99;
    // Off for maps shared by several threads.
    bool recordChannels = true;

protected:
    void seen(ShadeContext& sc) override {
        ConstMap::seen(sc);
        if (!recordChannels) return;
        lastUVW1 = sc.UVW(1);
        lastUVW2 = sc.UVW(2);
        lastUVW3 = sc.UVW(3);
        lastUVW99 = sc.UVW(99);
    }
};

// Answers the UVW of channel 1 it is asked with, as its colour and as its bump, touching
// nothing else: safe to share between threads.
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

// Counts the viewport images the host turns into handles and keeps the last one; handle n is
// the number n.
class CountingHandleMaker : public TexHandleMaker {
public:
    DWORD_PTR CreateHandle(const HostBitmap& image) override {
        ++made;
        lastImage = image;
        return static_cast<DWORD_PTR>(made);
    }
    int made = 0;
    HostBitmap lastImage;
};

// A new map of class M made by its class descriptor (constructed and reset), deleted with its
// references at the end of the scope. Each map's tests name its blocks on top of this.
template <class M, ClassDesc2* (*Desc)()>
class ScopedMap {
public:
    ScopedMap() : map_(create()) {}
    explicit ScopedMap(M* m) : map_(m) {}
    ~ScopedMap() { if (map_) map_->DeleteMe(); }
    ScopedMap(const ScopedMap&) = delete;
    ScopedMap& operator=(const ScopedMap&) = delete;

    M* operator->() const { return map_; }
    M* get() const { return map_; }

    void update(TimeValue t = 0) const {
        Interval v = FOREVER;
        map_->Update(t, v);
    }

private:
    static M* create() {
        attachedModule();
        return static_cast<M*>(Desc()->Create(FALSE));
    }

    M* map_;
};

// The rollouts of a map opened on the headless editor, with the main page ("Parameters") and
// the main block's parameter map; closed again at the end of the test.
template <class Handle>
class RolloutTest : public ::testing::Test {
protected:
    void open() {
        dlg = map->CreateParamDlg(nullptr, &imp);
        ASSERT_NE(dlg, nullptr);
        page = imp.FindRollupPage("Parameters");
        ASSERT_NE(page, nullptr);
        rollout = map.main()->GetMap();
        ASSERT_NE(rollout, nullptr);
    }
    void TearDown() override {
        if (dlg) dlg->DeleteThis();
        imp.DeleteAllRollupPages();
    }

    Handle map;
    HeadlessMtlParams imp;
    ParamDlg* dlg = nullptr;
    HWND page = nullptr;
    IParamMap2* rollout = nullptr;
};

// A rollout page as the editor should hold it.
struct RollupPage {
    const char* title;
    int dialog;
    bool closed;
};

// Each page is in the editor, made from its template, open or closed as given.
inline void expectRollupPages(HeadlessMtlParams& imp, std::initializer_list<RollupPage> pages) {
    for (const RollupPage& p : pages) {
        HWND h = imp.FindRollupPage(p.title);
        ASSERT_NE(h, nullptr) << p.title;
        EXPECT_EQ(h->templateId(), p.dialog) << p.title;
        EXPECT_EQ(h->closed, p.closed) << p.title;
    }
}

// Every control that the blocks name (both of a spinner's) exists in the page of the block's
// title.
inline void expectControlsInTemplates(HeadlessMtlParams& imp, ClassDesc2* cd,
                                      std::initializer_list<ParamBlockDesc2*> blocks) {
    for (ParamBlockDesc2* d : blocks) {
        HWND h = imp.FindRollupPage(cd->GetRsrcString(d->title));
        ASSERT_NE(h, nullptr);
        for (const ParamDef& p : d->Params()) {
            if (p.ctrlType == CTRL_NONE) continue;
            EXPECT_NE(h->item(p.ctrlIDs[0]), nullptr) << p.int_name;
            if (p.ctrlType == TYPE_SPINNER) {
                EXPECT_NE(h->item(p.ctrlIDs[1]), nullptr) << p.int_name;
            }
        }
    }
}

}  // namespace varnex::maptest
