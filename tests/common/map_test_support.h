// Fixtures shared by the tests of the maps of library VarnexNoise: the library's module
// attached once, sub-maps with fixed answers (one that also writes down what its shading
// context answered, one that answers the context's channel 1), a handle maker that counts the
// viewport images, a map made through its class descriptor and deleted at the end of the
// scope, and the main rollout opened on the headless editor.
#pragma once

#include <atomic>
#include <initializer_list>

#include <gtest/gtest.h>

#include "common/xyz_mapping.h"
#include "host/classes.h"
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
    RefTargetHandle Clone(RemapDir& remap) override { return cloneAs<ConstMap>(remap); }

    AColor color;
    float mono;
    Point3 bump;
    std::atomic<ShadeContext*> lastContext{nullptr};
    std::atomic<int> colorCalls{0}, monoCalls{0}, bumpCalls{0};

protected:
    virtual void seen(ShadeContext& sc) { lastContext = &sc; }

    // A counted clone of class T with the same answers and validity.
    template <class T>
    RefTargetHandle cloneAs(RemapDir& remap) {
        ++clones;
        auto* m = new T(color, mono, bump);
        m->validity = validity;
        BaseClone(this, m, remap);
        return m;
    }
};

// A constant map that also writes down what the context of its last call answered for map
// channels 1, 2, 3 and 99, so a test can check what a map handed on. Not for use from several
// threads unless recordChannels is off.
class ProbeMap : public ConstMap {
public:
    using ConstMap::ConstMap;

    Class_ID ClassID() override { return Class_ID(0x7E57, 0x0003); }
    RefTargetHandle Clone(RemapDir& remap) override { return cloneAs<ProbeMap>(remap); }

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

// A class descriptor of the library as the host reads it: public, named name (its internal
// name too), a texture map of the given class ID in the 3D maps, loaded from module.
inline void expectTexmapDescriptor(ClassDesc* cd, const char* name, Class_ID id, HINSTANCE module) {
    EXPECT_EQ(cd->IsPublic(), 1);
    EXPECT_STREQ(cd->ClassName(), name);
    EXPECT_STREQ(cd->InternalName(), name);
    EXPECT_EQ(cd->SuperClassID(), TEXMAP_CLASS_ID);
    EXPECT_EQ(cd->ClassID(), id);
    EXPECT_STREQ(cd->Category(), TEXMAP_CAT_3D);
    EXPECT_EQ(cd->HInstance(), module);
}

// A map whose parameters are not animated holds forever and leaves the interval it is
// updated with as it was.
inline void expectConstantValidity(Texmap& map) {
    EXPECT_TRUE(map.Validity(0).IsInfinite());
    Interval v(10, 20);
    map.Update(15, v);
    EXPECT_EQ(v, Interval(10, 20));
}

// A block description as the class descriptor should hold it.
struct BlockRow {
    BlockID id;
    int refno, dialog;
    const char* title;
    bool closed;
};

// The descriptor's block descriptions, from index 0 in the order given: ID, reference number,
// dialog template, title, closed or open, made and shown automatically.
inline void expectBlockDescs(ClassDesc2* cd, std::initializer_list<BlockRow> blocks) {
    int i = 0;
    for (const BlockRow& b : blocks) {
        const ParamBlockDesc2* d = cd->GetParamBlockDesc(i);
        EXPECT_EQ(d->ID, b.id) << i;
        EXPECT_EQ(d->ref_no, b.refno) << i;
        EXPECT_EQ(d->dlg_template, b.dialog) << i;
        EXPECT_STREQ(cd->GetRsrcString(d->title), b.title) << i;
        EXPECT_EQ((d->rollup_flags & APPENDROLL_CLOSED) != 0, b.closed) << i;
        EXPECT_EQ(d->flags & (P_AUTO_CONSTRUCT | P_AUTO_UI), P_AUTO_CONSTRUCT | P_AUTO_UI) << i;
        ++i;
    }
}

// One parameter against its row of a test's table (a struct with the fields id, name, type,
// animatable, label, def, lo, hi, ctrl, ctrl0, ctrl1): ID, internal name, type, animation,
// the label's text, the control and its IDs (both of a spinner's), the range when the row has
// one (lo <= hi), and the default of a float, int or bool.
template <class Row>
void expectParamRow(const ParamDef& p, const Row& r, ClassDesc2* cd) {
    EXPECT_EQ(p.id, r.id);
    EXPECT_STREQ(p.int_name, r.name);
    EXPECT_EQ(p.type, r.type);
    EXPECT_EQ((p.flags & P_ANIMATABLE) != 0, r.animatable);
    EXPECT_STREQ(cd->GetRsrcString(p.local_name), r.label);
    EXPECT_EQ(p.ctrlType, r.ctrl);
    EXPECT_EQ(p.ctrlIDs[0], r.ctrl0);
    if (r.ctrl == TYPE_SPINNER) {
        EXPECT_EQ(p.ctrlIDs[1], r.ctrl1);
    }
    if (r.lo <= r.hi) {
        EXPECT_TRUE(p.hasRange);
        EXPECT_EQ(p.rangeLow, r.lo);
        EXPECT_EQ(p.rangeHigh, r.hi);
    }
    if (r.type == TYPE_FLOAT) {
        EXPECT_EQ(p.defaultValue.f, r.def);
    }
    if (r.type == TYPE_INT || r.type == TYPE_BOOL) {
        EXPECT_EQ(p.defaultValue.i, static_cast<int>(r.def));
    }
}

// One parameter against its row of a table whose labels are string ids (a struct with the
// fields id, name, type, animatable, label, ctrl, ctrl0, refno, subtex): ID, internal name,
// type, animation, label, control and its first ID, and the reference it holds (refno -1:
// none) with its sub-map number.
template <class Row>
void expectParamRowIds(const ParamDef& p, const Row& r) {
    EXPECT_EQ(p.id, r.id);
    EXPECT_STREQ(p.int_name, r.name);
    EXPECT_EQ(p.type, r.type);
    EXPECT_EQ((p.flags & P_ANIMATABLE) != 0, r.animatable);
    EXPECT_EQ(p.local_name, r.label);
    EXPECT_EQ(p.ctrlType, r.ctrl);
    EXPECT_EQ(p.ctrlIDs[0], r.ctrl0);
    EXPECT_EQ(p.refno, r.refno);
    EXPECT_EQ(p.subtexno, r.subtex);
    EXPECT_EQ((p.flags & P_OWNERS_REF) != 0, r.refno >= 0);
}

// A parameter that holds one of the map's references: its reference number and, unless -1,
// its sub-map number.
struct OwnedRef {
    ParamID id;
    int refno, subtexno;
};

inline void expectOwnedRefs(const ParamBlockDesc2& d, std::initializer_list<OwnedRef> refs) {
    for (const OwnedRef& m : refs) {
        const ParamDef& p = d.GetParamDef(m.id);
        EXPECT_TRUE(p.flags & P_OWNERS_REF) << m.id;
        EXPECT_EQ(p.refno, m.refno) << m.id;
        if (m.subtexno >= 0) {
            EXPECT_EQ(p.subtexno, m.subtexno) << m.id;
        }
    }
}

// The viewport image of a map that tells whether it holds one: made once and handed out
// again while nothing changes, dropped by a change of mainParam to value in the main block,
// by a change of the mapping block and by switching the display off.
template <class Handle>
void expectViewportImageKeptUntilAChange(Handle& map, ParamID mainParam, float value) {
    CountingHandleMaker maker;
    EXPECT_TRUE(map->SupportTexDisplay());
    const DWORD_PTR first = map->GetActiveTexHandle(0, maker);
    EXPECT_EQ(maker.made, 1);
    EXPECT_GT(maker.lastImage.width, 0);
    EXPECT_EQ(map->GetActiveTexHandle(0, maker), first);
    EXPECT_EQ(maker.made, 1);

    map.main()->SetValue(mainParam, 0, value);
    EXPECT_FALSE(map->holdsViewportImage());
    map->GetActiveTexHandle(0, maker);
    EXPECT_EQ(maker.made, 2);

    map.mapping()->SetValue(xyz_offset_x, 0, 1.0f);
    EXPECT_FALSE(map->holdsViewportImage());
    map->GetActiveTexHandle(0, maker);
    map->ActivateTexDisplay(FALSE);
    EXPECT_FALSE(map->holdsViewportImage());
}

// A test of one new map, with a short way to set its main-block parameters at time 0.
template <class Handle>
class MapTest : public ::testing::Test {
protected:
    template <class V>
    void set(ParamID id, V v) {
        map.main()->SetValue(id, 0, v);
    }

    Handle map;
};

// The rollouts of a map opened on the headless editor, with the main page ("Parameters") and
// the main block's parameter map; closed again at the end of the test.
template <class Handle>
class RolloutTest : public MapTest<Handle> {
protected:
    void open() {
        dlg = this->map->CreateParamDlg(nullptr, &imp);
        ASSERT_NE(dlg, nullptr);
        page = imp.FindRollupPage("Parameters");
        ASSERT_NE(page, nullptr);
        rollout = this->map.main()->GetMap();
        ASSERT_NE(rollout, nullptr);
    }
    void TearDown() override {
        if (dlg) dlg->DeleteThis();
        imp.DeleteAllRollupPages();
    }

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
