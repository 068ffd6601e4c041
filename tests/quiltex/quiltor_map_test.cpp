// The Quiltex map linked directly, with its resources attached as library Quiltor: its
// descriptor and block, references and sub-maps, the choice per material ID, object and
// tile, the push of filtering and blur, loading files through the host's chooser, the
// rollout's procedure, clone, and several threads evaluating one map.
#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "host/bitmap_texture.h"
#include "host/core.h"
#include "host/editor.h"
#include "host/random.h"
#include "host/shell.h"
#include "maps/quiltex/Quiltor.h"
#include "maps/quiltex/quiltor_params.h"
#include "resources/plugin_module.h"
#include "resources/quiltor/quiltor_ids.h"
#include "tests/common/fake_sc.h"
#include "tests/common/map_test_support.h"

namespace quiltor {
namespace {

using namespace quiltexparam;
using varnex::fake::FakeNode;
using varnex::fake::FakeSC;
using varnex::maptest::ConstMap;

// The module and the attach flag are function-local statics, so the first call builds the module
// and attaches the resources and later calls only return the same address. The descriptor test
// relies on that when it compares HInstance() with this function's result.
HINSTANCE attachedQuiltor() {
    static HostModule module = [] {
        HostModule m;
        m.path = "Quiltor.dlt";
        return m;
    }();
    static const bool attached = (varnex::attachModule(&module, "Quiltor"), true);
    (void)attached;
    return &module;
}

// Gives a test its own map, made through the class descriptor, and deletes it afterwards. Block
// values are changed through pb(), and update() then lets the map take them over before it is
// evaluated.
class QuiltorTest : public ::testing::Test {
protected:
    void SetUp() override {
        attachedQuiltor();
        map = static_cast<Quiltor*>(GetQuiltorDesc()->Create(FALSE));
        ASSERT_NE(map, nullptr);
    }
    void TearDown() override {
        map->DeleteMe();
        // The chooser outlives a test unless it is removed. One made by Chooser::fn points at a
        // Chooser local to the test body, which is already destroyed here, so leaving it installed
        // would let the next loadFiles call through a dangling pointer.
        SetFileChooser(nullptr);
    }

    IParamBlock2* pb() { return map->GetParamBlock(0); }
    void update(TimeValue t = 0) {
        Interval v = FOREVER;
        map->Update(t, v);
    }
    // Three named constant sub-maps: red, green, blue.
    void addThree() {
        // The colours tell the sub-maps apart in EvalColor, and the bumps (1, 0, 0), (2, 0, 0) and
        // (3, 0, 0) do so in EvalNormalPerturb. The names matter as well, because a sub-map with
        // an empty name is left out of GetReference.
        const AColor colours[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
        for (int i = 0; i < 3; ++i) {
            auto* m = new ConstMap(colours[i], 0.0f, Point3(static_cast<float>(i + 1), 0, 0));
            m->SetName("c" + std::to_string(i));
            subs[i] = m;
            pb()->Append(submaps, 1);
            pb()->SetValue(submaps, 0, static_cast<Texmap*>(m), i);
        }
        update();
    }
    // Tests reuse one shading context while they change its material, node or tile, so a colour
    // cached there by an earlier evaluation has to go first; otherwise the old colour could be
    // returned for the new choice.
    AColor colorOf(FakeSC& sc) {
        sc.colorCache.clear();
        return map->EvalColor(sc);
    }

    Quiltor* map = nullptr;
    ConstMap* subs[3] = {};
};

TEST_F(QuiltorTest, DescriptorAndBlockFollowTheClassTable) {
    ClassDesc2* cd = GetQuiltorDesc();
    EXPECT_EQ(cd->IsPublic(), 1);
    EXPECT_STREQ(cd->ClassName(), "Quiltex");
    EXPECT_STREQ(cd->InternalName(), "Quiltex");
    EXPECT_EQ(cd->ClassID(), Class_ID(0x55C6D763, 0xC637BB2E));
    EXPECT_EQ(cd->SuperClassID(), TEXMAP_CLASS_ID);
    EXPECT_STREQ(cd->Category(), TEXMAP_CAT_COMP);
    EXPECT_EQ(cd->HInstance(), attachedQuiltor());

    const ParamBlockDesc2& d = quiltorParamsDesc();
    EXPECT_EQ(d.ID, 0);
    EXPECT_STREQ(d.int_name, "params");
    EXPECT_EQ(d.flags, P_AUTO_CONSTRUCT | P_AUTO_UI);
    EXPECT_EQ(d.dlg_template, IDD_QUILTEX);
    EXPECT_EQ(d.title, IDS_PARAMETERS);
    // Rows follow position in the block, not ID: filtering (13) stands before blur (12), so
    // swapping them here would fail. firstID is compared with ctrlIDs[0], and def, lo and hi are
    // floats even for the integer parameters, whose values are small enough to be exact.
    struct Row { ParamID id; const char* name; int type; bool anim; float def, lo, hi; int ctrl; int firstID; };
    const Row rows[] = {
        {0, "submaps", TYPE_TEXMAP_TAB, false, 0, 0, 0, CTRL_NONE, 0},
        {1, "all_gamma", TYPE_FLOAT, true, 1.0f, 0, 100, TYPE_SPINNER, 1490},
        {2, "all_hue", TYPE_FLOAT, true, 0, -360, 360, TYPE_SPINNER, 1491},
        {3, "all_sat", TYPE_FLOAT, true, 100, 0, 10000, TYPE_SPINNER, 1492},
        {4, "rnd_gamma", TYPE_FLOAT, true, 0.2f, 0, 100, TYPE_SPINNER, 1493},
        {5, "rnd_hue", TYPE_FLOAT, true, 15, 0, 360, TYPE_SPINNER, 1494},
        {6, "rnd_sat", TYPE_FLOAT, true, 10, 0, 10000, TYPE_SPINNER, 1495},
        {7, "occ_gamma", TYPE_FLOAT, true, 50, 0, 100, TYPE_SPINNER, 1502},
        {8, "occ_hue", TYPE_FLOAT, true, 50, 0, 100, TYPE_SPINNER, 1504},
        {9, "occ_sat", TYPE_FLOAT, true, 50, 0, 100, TYPE_SPINNER, 1506},
        {10, "rnd_by", TYPE_INT, false, 0, 0, 2, TYPE_RADIO, 1002},
        {11, "seed", TYPE_INT, true, 12345, 1, 99999, TYPE_SPINNER, 1508},
        {13, "filtering", TYPE_INT, false, 0, 0, 2, TYPE_RADIO, 1006},
        {12, "blur", TYPE_FLOAT, true, 1.0f, 0.01f, 100, TYPE_SPINNER, 1510},
    };
    ASSERT_EQ(d.Count(), 14);
    for (int i = 0; i < d.Count(); ++i) {
        const ParamDef& p = d.Params()[i];
        const Row& r = rows[i];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(p.id, r.id);
        EXPECT_STREQ(p.int_name, r.name);
        EXPECT_EQ(p.type, r.type);
        EXPECT_EQ((p.flags & P_ANIMATABLE) != 0, r.anim);
        EXPECT_EQ(p.ctrlType, r.ctrl);
        if (r.ctrl != CTRL_NONE) {
            EXPECT_EQ(p.ctrlIDs[0], r.firstID);
            EXPECT_TRUE(p.hasRange);
            EXPECT_FLOAT_EQ(p.rangeLow, r.lo);
            EXPECT_FLOAT_EQ(p.rangeHigh, r.hi);
            EXPECT_FLOAT_EQ(p.defaultValue.type == TYPE_INT ? static_cast<float>(p.defaultValue.i) : p.defaultValue.f, r.def);
        }
    }
    EXPECT_EQ(d.GetParamDef(rnd_by).radioIDs[2], 1010);
    EXPECT_EQ(d.GetParamDef(filtering).radioIDs[1], 1008);
    EXPECT_EQ(d.GetParamDef(filtering).radioIDs[2], 1009);

    // A new map has been reset: no spread.
    EXPECT_EQ(pb()->GetFloat(rnd_gamma), 0.0f);
    // The rows above list 0.2, 15 and 10 as the described defaults of the three spreads, so zeros
    // here show that creation replaced them, while the seed still holds its described 12345.
    EXPECT_EQ(pb()->GetFloat(rnd_hue), 0.0f);
    EXPECT_EQ(pb()->GetFloat(rnd_sat), 0.0f);
    EXPECT_EQ(pb()->GetInt(seed), 12345);
    EXPECT_EQ(pb()->Count(submaps), 0);
}

// Reference and sub-animation 0 are the parameter block, and sub-map i sits at i + 1, which gives
// 1 + 3 = 4 of both and puts subs[1] at reference 2. Sub-map indices themselves start at 0.
TEST_F(QuiltorTest, ReferencesSubAnimsAndSubMapsMirrorTheTable) {
    addThree();
    EXPECT_EQ(map->NumRefs(), 4);
    EXPECT_EQ(map->NumSubs(), 4);
    EXPECT_EQ(map->NumSubTexmaps(), 3);
    EXPECT_EQ(map->GetReference(0), pb());
    EXPECT_EQ(map->GetReference(2), subs[1]);
    EXPECT_EQ(map->SubAnim(3), subs[2]);
    EXPECT_EQ(map->SubAnimName(0), "Parameters");
    EXPECT_EQ(map->SubAnimName(1), "c0");
    EXPECT_EQ(map->GetSubTexmapSlotName(1), "");
    EXPECT_EQ(map->GetSubTexmap(1), subs[1]);
    // A sub-map without a name is not among the references, but still a sub-map and chosen.
    subs[2]->SetName("");
    EXPECT_EQ(map->GetReference(3), nullptr);
    EXPECT_EQ(map->SubAnim(3), subs[2]);
    FakeSC sc;  // material 0: sub-map 2 of 3
    EXPECT_EQ(colorOf(sc), AColor(0, 0, 1, 1));
    // Setting a sub-map goes into the table and survives the next Update.
    auto* other = new ConstMap(AColor(1, 1, 0, 1));
    map->SetSubTexmap(2, other);
    update();
    EXPECT_EQ(pb()->GetTexmap(submaps, 0, 2), other);
    EXPECT_EQ(colorOf(sc), AColor(1, 1, 0, 1));
    map->Reset();
    EXPECT_EQ(map->NumSubTexmaps(), 0);
    EXPECT_EQ(pb()->Count(submaps), 0);
}

// No spread is set on a new map and the other settings are neutral, so the colour adjustment
// leaves the sub-map's colour as it is and an exact comparison shows which one was chosen.
TEST_F(QuiltorTest, EachMaterialObjectOrTileShowsOneSubMap) {
    addThree();
    FakeSC sc;
    // Material ID: the choice is the first draw after seeding with n * seed.
    for (int id = 0; id < 6; ++id) {
        sc.mtlNum = id;
        seedSelection(id, 12345);
        EXPECT_EQ(colorOf(sc), subs[chooseSubMap(3)]->color) << id;
    }
    // Object: the node's handle, whatever the material; the material editor's samples still
    // go by material ID.
    map->RenderBegin(0, 0);
    // The object's handle counts only between RenderBegin and RenderEnd. Outside them the same
    // setting falls back to the material ID, which the check after RenderEnd shows with material 0
    // and the node still set.
    pb()->SetValue(rnd_by, 0, kRandomizeByObject);
    update();
    FakeNode node(41);
    sc.node = &node;
    sc.mtlNum = 0;
    // The expected colour is worked out first and kept, because EvalColor seeds and draws from the
    // same generator of this thread. It is then compared for materials 0 and 5, neither of which
    // may change it.
    seedSelection(41, 12345);
    const AColor byNode = subs[chooseSubMap(3)]->color;
    EXPECT_EQ(colorOf(sc), byNode);
    sc.mtlNum = 5;
    EXPECT_EQ(colorOf(sc), byNode);
    sc.node = nullptr;  // no node: object 0
    EXPECT_EQ(colorOf(sc), subs[2]->color);
    map->RenderEnd(0);
    sc.node = &node;
    sc.mtlNum = 0;
    EXPECT_EQ(colorOf(sc), subs[2]->color);
    // Tile: the z of channel 99 truncated toward zero.
    map->RenderBegin(0, 0);
    pb()->SetValue(rnd_by, 0, kRandomizeByTile);
    update();
    // Truncation gives 3, -3 and 12; for -3.7 a floor would give -4 and seed with another product.
    for (float z : {3.7f, -3.7f, 12.0f}) {
        sc.setUVW(99, Point3(0, 0, z));
        seedSelection(static_cast<int>(z), 12345);
        EXPECT_EQ(colorOf(sc), subs[chooseSubMap(3)]->color) << z;
    }
    // The bump comes from the same sub-map, not colour-adjusted.
    sc.setUVW(99, Point3(0, 0, 12.0f));
    // Sub-map i has the bump (i + 1, 0, 0), so the perturbation names the chosen index: for index
    // 1 it is (2, 0, 0).
    seedSelection(12, 12345);
    const int chosen = chooseSubMap(3);
    EXPECT_EQ(map->EvalNormalPerturb(sc), Point3(static_cast<float>(chosen + 1), 0, 0));
    map->RenderEnd(0);
}

TEST_F(QuiltorTest, WithoutSubMapsTheColourIsAdjustedBlackWithAlphaOne) {
    update();
    FakeSC sc;
    EXPECT_EQ(colorOf(sc), AColor(0, 0, 0, 1));
    EXPECT_EQ(map->EvalNormalPerturb(sc), Point3(0, 0, 0));
    map->SetGBufID(7);
    sc.colorCache.clear();
    map->EvalColor(sc);
    EXPECT_EQ(sc.gbufferID, 7);
    EXPECT_FLOAT_EQ(map->EvalMono(sc), 0.0f);
}

TEST_F(QuiltorTest, FilteringAndBlurArePushedOnlyOnAChangeAndOnlyToBitmaps) {
    BitmapTex* b1 = NewDefaultBitmapTex();
    b1->SetName("b1");
    auto* plain = new ConstMap();
    plain->SetName("plain");
    pb()->SetCount(submaps, 2);
    pb()->SetValue(submaps, 0, static_cast<Texmap*>(b1), 0);
    pb()->SetValue(submaps, 0, static_cast<Texmap*>(plain), 1);
    // The bitmap starts away from the value to be pushed, so that FILTER_PYR after the update can
    // only come from the map, whose filtering value 0 stands for it.
    b1->GetParamBlock(0)->SetValue(bmtex_filtering, 0, FILTER_SAT);
    update();  // the first Update pushes: filtering 0, blur 1
    auto blurOf = [](BitmapTex* b) { return static_cast<StdUVGen*>(b->GetTheUVGen())->GetBlur(0); };
    EXPECT_EQ(b1->GetFilterType(), FILTER_PYR);
    pb()->SetValue(filtering, 0, 2);
    update();
    EXPECT_EQ(b1->GetFilterType(), FILTER_NADA);
    // Only once: a bitmap set by hand keeps its setting through later Updates...
    b1->GetParamBlock(0)->SetValue(bmtex_filtering, 0, FILTER_SAT);
    // Changing the hue gives the map a real change to process, yet filtering and blur still equal
    // the values last pushed, so nothing is written to the bitmaps.
    pb()->SetValue(all_hue, 0, 10.0f);
    update();
    EXPECT_EQ(b1->GetFilterType(), FILTER_SAT);
    // ... and a bitmap added after the push keeps its own until a value changes again.
    BitmapTex* b2 = NewDefaultBitmapTex();
    b2->SetName("b2");
    static_cast<StdUVGen*>(b2->GetTheUVGen())->SetBlur(5.0f, 0);
    pb()->Append(submaps, 1);
    pb()->SetValue(submaps, 0, static_cast<Texmap*>(b2), 2);
    update();
    EXPECT_FLOAT_EQ(blurOf(b2), 5.0f);
    EXPECT_EQ(b2->GetFilterType(), FILTER_PYR);
    // A change in one of the two values pushes both. Blur goes to 2.5 on b1 and b2, and the
    // unchanged filtering 2 is pushed with it, which turns b1 from FILTER_SAT and b2 from
    // FILTER_PYR to FILTER_NADA.
    pb()->SetValue(blur, 0, 2.5f);
    update();
    EXPECT_FLOAT_EQ(blurOf(b1), 2.5f);
    EXPECT_FLOAT_EQ(blurOf(b2), 2.5f);
    EXPECT_EQ(b1->GetFilterType(), FILTER_NADA);
    EXPECT_EQ(b2->GetFilterType(), FILTER_NADA);
    EXPECT_EQ(plain->updates.load() > 0, true);  // the other sub-map is only updated
}

// A chooser that answers with the folder and names given, and keeps the request.
struct Chooser {
    Chooser(std::string f, std::vector<std::string> n) : folder(std::move(f)), names(std::move(n)) {}
    std::string folder;
    std::vector<std::string> names;
    bool cancel = false;
    OpenFileRequest seen;
    int asked = 0;
    // The function refers to this object, so folder, names or cancel can be changed after
    // SetFileChooser and the next request sees the new values. The Chooser has to stay alive for
    // as long as the function may be called.
    FileChooser fn() {
        return [this](const OpenFileRequest& r, OpenFileAnswer& a) {
            seen = r;
            ++asked;
            if (cancel) return false;
            a.folder = folder;
            a.names = names;
            return true;
        };
    }
};

TEST_F(QuiltorTest, OpeningFilesReplacesTheSetWithOneBitmapPerFile) {
    Chooser chooser{"/photos/bricks", {"b1.png", "b2.png", "b3.jpg"}};
    SetFileChooser(chooser.fn());
    // loadFiles changes the map's set itself; no update() is needed before NumSubTexmaps shows the
    // result. The files need not exist, as a bitmap is made per name even when its file is
    // missing.
    map->loadFiles(nullptr);
    EXPECT_EQ(chooser.seen.title, "Open file(s)");
    ASSERT_EQ(chooser.seen.filters.size(), 1u);
    EXPECT_EQ(chooser.seen.filters[0], std::make_pair(std::string("All files"), std::string("*.*")));
    EXPECT_TRUE(chooser.seen.multiple);
    EXPECT_TRUE(chooser.seen.mustExist);
    ASSERT_EQ(map->NumSubTexmaps(), 3);
    for (int i = 0; i < 3; ++i) {
        BitmapTex* b = asBitmapTex(map->GetSubTexmap(i));
        ASSERT_NE(b, nullptr) << i;
        EXPECT_EQ(b->GetName(), chooser.names[i]);
        EXPECT_EQ(std::string(b->GetMapName()), "/photos/bricks/" + chooser.names[i]);
    }
    chooser.names = {"x.png", "y.png"};
    map->loadFiles(nullptr);
    EXPECT_EQ(map->NumSubTexmaps(), 2);
    EXPECT_EQ(pb()->Count(submaps), 2);
    // A folder that already ends with the separator (the root) gets no second one; a path of
    // any length is kept whole.
    chooser.folder = "/";
    chooser.names = {"top.png"};
    map->loadFiles(nullptr);
    EXPECT_STREQ(asBitmapTex(map->GetSubTexmap(0))->GetMapName(), "/top.png");
    // The folder has 301 characters and the whole path 309, beyond the 260 of the classic Windows
    // MAX_PATH, so a fixed buffer of that size would cut it.
    const std::string deep = "/" + std::string(300, 'd');
    chooser.folder = deep;
    map->loadFiles(nullptr);
    EXPECT_EQ(std::string(asBitmapTex(map->GetSubTexmap(0))->GetMapName()), deep + "/top.png");
    // Cancelling changes nothing; so does a host without a chooser.
    chooser.cancel = true;
    map->loadFiles(nullptr);
    EXPECT_EQ(map->NumSubTexmaps(), 1);
    SetFileChooser(nullptr);
    map->loadFiles(nullptr);
    EXPECT_EQ(map->NumSubTexmaps(), 1);
}

TEST_F(QuiltorTest, RolloutButtonsOpenReloadAndTheBannerAsksForAPage) {
    HeadlessMtlParams imp;
    ParamDlg* dlg = map->CreateParamDlg(nullptr, &imp);
    ASSERT_EQ(imp.NumRollupPages(), 1);
    HWND page = imp.GetRollupPage(0);
    EXPECT_EQ(page->title, "Parameters");
    EXPECT_EQ(page->templateId(), IDD_QUILTEX);
    ASSERT_NE(GetDlgItem(page, IDC_BANNER), nullptr);
    EXPECT_EQ(GetDlgItem(page, IDC_BANNER)->kind, ControlKind::Picture);
    const BitmapResource* banner = FindBitmapResource(attachedQuiltor(), IDB_BANNER);
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->pixels.size(), static_cast<size_t>(banner->width) * banner->height);
    // The radio buttons show the value; a click stores the button's position.
    EXPECT_TRUE(GetDlgItem(page, IDC_RND_BY_MATERIAL)->checked);
    EXPECT_FALSE(GetDlgItem(page, IDC_RND_BY_TILE)->checked);
    page->send(WM_COMMAND, MAKEWPARAM(IDC_RND_BY_TILE, BN_CLICKED));  // the procedure answers, the host binds
    // UserSet stands for the binding the host does after a click. It stores 2, the button's
    // position among the three, not its control ID, and the check marks move with it.
    pb()->GetMap(0)->UserSet(rnd_by, ParamValue::ofInt(2));
    EXPECT_EQ(pb()->GetInt(rnd_by), 2);
    EXPECT_TRUE(GetDlgItem(page, IDC_RND_BY_TILE)->checked);
    EXPECT_FALSE(GetDlgItem(page, IDC_RND_BY_MATERIAL)->checked);

    Chooser chooser{"/p", {"a.png"}};
    SetFileChooser(chooser.fn());
    EXPECT_EQ(page->send(WM_COMMAND, MAKEWPARAM(IDC_OPEN_FILES, BN_CLICKED)), TRUE);
    EXPECT_EQ(chooser.asked, 1);
    EXPECT_EQ(map->NumSubTexmaps(), 1);
    EXPECT_EQ(page->send(WM_COMMAND, MAKEWPARAM(IDC_RELOAD_FILES, BN_CLICKED)), TRUE);
    const size_t before = OpenedPages().size();
    EXPECT_EQ(page->send(WM_COMMAND, MAKEWPARAM(IDC_BANNER, BN_CLICKED)), TRUE);
    ASSERT_EQ(OpenedPages().size(), before + 1);
    EXPECT_EQ(OpenedPages().back().rfind("https://", 0), 0u);
    EXPECT_EQ(page->send(WM_SHOWWINDOW), FALSE);
    dlg->DeleteThis();
}

TEST_F(QuiltorTest, ReloadReadsEveryBitmapFileAgain) {
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "quiltor_reload";
    // A late.png left by an earlier run would load at once and defeat the check for a missing
    // file.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    Chooser chooser{dir.string(), {"late.png"}};
    SetFileChooser(chooser.fn());
    map->loadFiles(nullptr);
    BitmapTex* b = asBitmapTex(map->GetSubTexmap(0));
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b->GetLoadError().find("no such file"), std::string::npos);
    {
        auto out = OIIO::ImageOutput::create((dir / "late.png").string());
        ASSERT_TRUE(out);
        const std::vector<float> px(4 * 4 * 3, 1.0f);
        ASSERT_TRUE(out->open((dir / "late.png").string(), OIIO::ImageSpec(4, 4, 3, OIIO::TypeDesc::UINT8)) &&
                    out->write_image(OIIO::TypeDesc::FLOAT, px.data()) && out->close());
    }
    FakeSC sc;
    sc.setUVW(1, Point3(0.5f, 0.5f, 0));
    EXPECT_EQ(colorOf(sc), AColor(0, 0, 0, 1));  // still the file as it was: missing
    map->reloadFiles();
    EXPECT_EQ(b->GetLoadError(), "");
    EXPECT_EQ(colorOf(sc), AColor(1, 1, 1, 1));
}

TEST_F(QuiltorTest, CloneCopiesTheSetAndItsSettings) {
    addThree();
    pb()->SetValue(seed, 0, 77);
    update();
    map->SetName("quilt");
    auto* copy = static_cast<Quiltor*>(CloneRefHierarchy(map));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetName(), "quilt");
    Interval v = FOREVER;
    copy->Update(0, v);
    ASSERT_EQ(copy->NumSubTexmaps(), 3);
    EXPECT_NE(copy->GetSubTexmap(0), subs[0]);
    EXPECT_EQ(copy->GetParamBlock(0)->GetInt(seed), 77);
    EXPECT_EQ(copy->GetParamBlock(0)->GetTexmap(submaps, 0, 1), copy->GetSubTexmap(1));
    FakeSC a, b;
    for (int id = 0; id < 5; ++id) {
        a.mtlNum = b.mtlNum = id;
        a.colorCache.clear();
        b.colorCache.clear();
        EXPECT_EQ(map->EvalColor(a), copy->EvalColor(b)) << id;
    }
    copy->DeleteMe();
}

// Every sample reseeds the thread's own generator, so threads sharing the map agree.
TEST_F(QuiltorTest, ThreadsEvaluateOneMapAtOnce) {
    addThree();
    // With the spreads above 0 the colour depends on the draws for gamma, hue and saturation as
    // well as on the choice, so draws mixed between threads would show up as different colours.
    pb()->SetValue(rnd_hue, 0, 40.0f);
    pb()->SetValue(rnd_gamma, 0, 0.5f);
    pb()->SetValue(rnd_sat, 0, 30.0f);
    update();
    // The outer vector gets its size before the threads start, and thread k appends only to
    // seen[k], so no lock is needed.
    std::vector<std::vector<AColor>> seen(6);
    std::vector<std::thread> threads;
    for (int k = 0; k < 6; ++k)
        threads.emplace_back([&, k] {
            FakeSC sc;
            for (int i = 0; i < 2000; ++i) {
                // 7 and 50 share no factor, so a thread passes through all 50 IDs, while k * 3
                // puts the threads at different IDs in the same step: at i = 10 thread 0 has 20
                // and thread 5 has 35.
                sc.mtlNum = (i * 7 + k * 3) % 50;
                sc.colorCache.clear();
                CrtSrand(static_cast<uint32_t>(k * 1000 + i));  // whatever the thread drew before
                seen[k].push_back(map->EvalColor(sc));
            }
        });
    for (std::thread& t : threads) t.join();
    FakeSC sc;
    for (int k = 0; k < 6; ++k)
        for (int i = 0; i < 2000; i += 97) {
            // Same formula as in the threads, evaluated after the join on one thread as the
            // reference. Steps of 97 check 21 samples per thread.
            sc.mtlNum = (i * 7 + k * 3) % 50;
            EXPECT_EQ(seen[k][i], colorOf(sc)) << k << ' ' << i;
        }
}

}  // namespace
}  // namespace quiltor
