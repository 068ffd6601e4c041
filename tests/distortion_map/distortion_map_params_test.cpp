// The distortion map's persistent side: block descriptions, creation and reset, references,
// sub-maps and block lookups, validity and change messages, cloning, requirements, the
// viewport image, and the rollouts with their dialog template.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/resource_ids.h"
#include "host/core.h"
#include "host/editor.h"
#include "maps/distortion/VarnexDistortion.h"
#include "resources/varnex_noise/distortion_ids.h"
#include "tests/common/fake_sc.h"
#include "tests/distortion_map/distortion_map_support.h"

namespace varnex {
namespace {

using distortiontest::ConstMap;
using distortiontest::CountingHandleMaker;
using distortiontest::MapHandle;
using namespace distortionmain;

// ---------------------------------------------------------------------------------------------
// Block descriptions

TEST(DistortionMapBlocks, HeadersAndOrder) {
    // The return value is ignored here and used only in the last check of this test. The call
    // comes first so that the class descriptor is read after it.
    distortiontest::attachedModule();
    ClassDesc2* cd = GetVarnexDistortionDesc();
    ASSERT_EQ(cd->NumParamBlockDescs(), 2);
    struct Header {
        BlockID id;
        const char* name;
        int refno, dialog, title;
    };
    // The mapping block has reference number 4 rather than 1, because references 1 to 3 belong to
    // the three sub-maps. Block ID and reference number agree only for the main block.
    constexpr Header headers[] = {
        {0, "params", 0, 106, 4},
        {1, "Mapping", 4, 112, IDS_MAPPING},
    };
    for (int i = 0; i < 2; ++i) {
        const ParamBlockDesc2* d = cd->GetParamBlockDesc(i);
        const Header& h = headers[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(d->ID, h.id);
        EXPECT_STREQ(d->int_name, h.name);
        EXPECT_EQ(d->ref_no, h.refno);
        EXPECT_EQ(d->dlg_template, h.dialog);
        EXPECT_EQ(d->title, h.title);
        // The bit has to be clear, so both rollouts start open.
        EXPECT_EQ(d->rollup_flags & APPENDROLL_CLOSED, 0);
        // The flags are masked before comparing, so a block may carry further flags, but both of
        // these have to be set.
        EXPECT_EQ(d->flags & (P_AUTO_CONSTRUCT | P_AUTO_UI), P_AUTO_CONSTRUCT | P_AUTO_UI);
        EXPECT_EQ(d->cd, cd);
    }
    // Addresses are compared, not contents: the accessor functions must return the very objects
    // that the class descriptor lists, since the other tests read the blocks through the
    // accessors.
    EXPECT_EQ(&distortionMainDesc(), cd->GetParamBlockDesc(0));
    EXPECT_EQ(&distortionMappingDesc(), cd->GetParamBlockDesc(1));
    EXPECT_EQ(distortionMainDesc().GetUserDlgProc(), nullptr);

    maptest::expectTexmapDescriptor(cd, "VarnexMapping", Class_ID(0x2FB3E417, 0x7D47FD34),
                                    distortiontest::attachedModule());
}

TEST(DistortionMapBlocks, MainBlockRows) {
    // One expected row per parameter. A control ID of 0 means there is no second control, and -1
    // in the last two columns means the parameter is not tied to a reference or a sub-map slot.
    struct Row {
        ParamID id;
        const char* name;
        int type;
        bool animatable;
        int label;
        ControlType ctrl;
        int ctrl0, ctrl1;
        int refno, subtex;
    };
    // Three numberings meet here and must not be mixed up. The reference is the slot plus 1, but
    // the parameter ID follows neither: map3 has ID 0, slot 2 and reference 3, while map1 has ID
    // 1, slot 0 and reference 1.
    constexpr Row rows[] = {
        {0, "map3", TYPE_TEXMAP, false, 73, TYPE_TEXMAPBUTTON, 1033, 0, 3, 2},
        {1, "map1", TYPE_TEXMAP, false, 13, TYPE_TEXMAPBUTTON, 1053, 0, 1, 0},
        {2, "map2", TYPE_TEXMAP, false, 38, TYPE_TEXMAPBUTTON, 1055, 0, 2, 1},
        {3, "useDistortion", TYPE_BOOL, false, 39, TYPE_SINGLECHEKBOX, 1643, 0, -1, -1},
        {4, "distortionStr", TYPE_FLOAT, true, 12, TYPE_SPINNER, 1063, 1064, -1, -1},
    };
    const ParamBlockDesc2& d = distortionMainDesc();
    // Fatal on purpose: the loop runs to the block's own count, so a longer block would otherwise
    // index past the end of the expected rows.
    ASSERT_EQ(d.Count(), static_cast<int>(std::size(rows)));
    for (int i = 0; i < d.Count(); ++i) {
        const Row& r = rows[i];
        const ParamDef& p = d.Params()[i];
        SCOPED_TRACE(r.name);
        maptest::expectParamRowIds(p, r);
    }
    EXPECT_EQ(d.GetParamDef(useDistortion).defaultValue.i, 0);
    const ParamDef& strength = d.GetParamDef(distortionStr);
    EXPECT_EQ(strength.defaultValue.f, 0.1f);
    EXPECT_TRUE(strength.hasRange);
    // The upper limit also acts on what a user enters: the rollout test sets 5000 and finds 1000
    // in the block.
    EXPECT_EQ(strength.rangeLow, 0.0f);
    EXPECT_EQ(strength.rangeHigh, 1000.0f);
    // The strength has two controls: index 0 is the edit field 1063 and index 1 its spinner 1064.
    EXPECT_EQ(strength.ctrlIDs[1], 1064);
    EXPECT_EQ(strength.editType, EDITTYPE_FLOAT);
    EXPECT_EQ(strength.spinScale, 0.001f);
}

// Looks at the defaults in the description itself. The values a created block ends up with are
// checked separately by expectMappingDefaults.
TEST(DistortionMapBlocks, MappingBlockDefaults) {
    const ParamBlockDesc2& d = distortionMappingDesc();
    EXPECT_EQ(d.Count(), 28);
    EXPECT_EQ(d.GetParamDef(xyz_map).defaultValue.i, XYZ_CHANNEL_2D);
    for (ParamID id : {xyz_tile_x, xyz_tile_y, xyz_tile_z}) EXPECT_EQ(d.GetParamDef(id).defaultValue.i, XYZ_STRETCH);
}

// ---------------------------------------------------------------------------------------------
// Creation and reset

void expectMappingDefaults(IParamBlock2* m) {
    // Shared by the tests for a new map and for a reset one, so a reset has to bring the mapping
    // block back to the state it had at creation. It reads the block, not the values the map has
    // picked up from it.
    EXPECT_EQ(m->GetInt(xyz_map), XYZ_CHANNEL_2D);
    EXPECT_EQ(m->GetInt(xyz_chan), 1);
    for (ParamID id : {xyz_tile_x, xyz_tile_y, xyz_tile_z}) EXPECT_EQ(m->GetInt(id), XYZ_STRETCH) << id;
    EXPECT_EQ(m->GetFloat(xyz_offset_x), 0.0f);
    EXPECT_EQ(m->GetFloat(xyz_size_y), 1.0f);
    EXPECT_EQ(m->GetFloat(xyz_angle_z), 0.0f);
    EXPECT_EQ(m->GetFloat(xyz_size_x2), 0.0f);
    EXPECT_EQ(m->GetInt(xyz_seed), 12345);
    EXPECT_EQ(m->GetInt(xyz_randByObj), 1);
    EXPECT_EQ(m->GetInt(xyz_randByMat), 0);
    EXPECT_EQ(m->GetInt(xyz_lock), 1);
}

TEST(DistortionMapReset, NewMap) {
    MapHandle map;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(map->GetSubTexmap(i), nullptr) << i;
    EXPECT_EQ(map.main()->GetInt(useDistortion), 0);
    EXPECT_EQ(map.main()->GetFloat(distortionStr), 0.1f);
    expectMappingDefaults(map.mapping());
    // The fields behind mapping() are the map's own copy and are filled from the block by an
    // update, so they can only be checked after this call.
    map.update();
    EXPECT_EQ(map->mapping().type, XYZ_CHANNEL_2D);
    EXPECT_EQ(map->mapping().tiling[2], XYZ_STRETCH);
    EXPECT_EQ(map->mapping().surfaceBasis, 0);
}

// Reset treats the blocks differently: it empties the sub-map slots and restores the mapping
// defaults, but leaves the distortion switch and strength as they were. Each value is first moved
// off its default, so that kept and restored values can be told apart.
TEST(DistortionMapReset, ResetKeepsTheDistortionSettings) {
    MapHandle map;
    for (int i = 0; i < 3; ++i) map->SetSubTexmap(i, new ConstMap());
    map.main()->SetValue(useDistortion, 0, true);
    map.main()->SetValue(distortionStr, 0, 2.5f);
    map.mapping()->SetValue(xyz_map, 0, XYZ_WORLD);
    map.mapping()->SetValue(xyz_chan, 0, 3);
    map.mapping()->SetValue(xyz_tile_y, 0, XYZ_NONE);
    map.mapping()->SetValue(xyz_offset_x, 0, 4.0f);
    map.mapping()->SetValue(xyz_seed, 0, 7);
    map.mapping()->SetValue(xyz_lock, 0, false);
    // Needed before the reset: it makes the map hold XYZ_WORLD for a valid interval. Only then
    // does the later change to XYZ_CHANNEL_2D show that Reset also emptied that interval.
    map.update();
    EXPECT_EQ(map->mapping().type, XYZ_WORLD);

    map->Reset();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(map->GetSubTexmap(i), nullptr) << i;
        EXPECT_EQ(map->GetReference(i + 1), nullptr) << i;
    }
    // The map parameter and the slot are two views of one reference, so clearing the slot has to
    // clear the parameter too.
    EXPECT_EQ(map.main()->GetTexmap(map3), nullptr);
    EXPECT_EQ(map.main()->GetInt(useDistortion), 1);
    EXPECT_EQ(map.main()->GetFloat(distortionStr), 2.5f);
    expectMappingDefaults(map.mapping());
    // The interval was emptied: the next Update reads the mapping again.
    map.update();
    EXPECT_EQ(map->mapping().type, XYZ_CHANNEL_2D);
    EXPECT_TRUE(map->useDistortion);
    EXPECT_EQ(map->distortionStr, 2.5f);
}

// ---------------------------------------------------------------------------------------------
// References, sub-animatables, sub-maps and block lookups

TEST(DistortionMapReferences, NumberingAndNames) {
    MapHandle map;
    // Five references are the two parameter blocks, at 0 and 4, and the three sub-map slots
    // between them.
    EXPECT_EQ(map->NumRefs(), 5);
    EXPECT_EQ(map->NumSubs(), 5);
    EXPECT_EQ(map->NumSubTexmaps(), 3);
    EXPECT_EQ(map->NumParamBlocks(), 2);

    ASSERT_NE(map.main(), nullptr);
    ASSERT_NE(map.mapping(), nullptr);
    EXPECT_EQ(map.main()->ID(), 0);
    EXPECT_EQ(map.mapping()->ID(), 1);
    EXPECT_EQ(map->GetReference(0), map.main());
    EXPECT_EQ(map->GetReference(4), map.mapping());
    // Empty slots (1 to 3) and numbers out of range (5 and -1) give the same answer, so a null
    // reference does not tell a caller which of the two it met.
    for (int i : {1, 2, 3, 5, -1}) EXPECT_EQ(map->GetReference(i), nullptr) << i;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(map->SubAnim(i), map->GetReference(i)) << i;

    EXPECT_EQ(map->SubAnimName(0), "Parameters");
    EXPECT_EQ(map->SubAnimName(4), "Mapping");
    EXPECT_EQ(map->SubAnimName(5), "");
    // Listed by slot. Slot 2 is the texture map that gets evaluated; slots 0 and 1 serve the
    // displacement.
    const char* slots[3] = {"Distortion map", "Distortion strength map", "Map1"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(map->GetSubTexmapSlotName(i), slots[i]) << i;
        EXPECT_EQ(map->SubAnimName(i + 1), slots[i]) << i;
        // The slots are still empty and the distortion switch is off by default, so a slot counts
        // as on regardless of either.
        EXPECT_EQ(map->SubTexmapOn(i), 1) << i;
    }
    EXPECT_EQ(map->GetSubTexmapSlotName(3), "");
    EXPECT_EQ(map->GetSubTexmapSlotName(-1), "");
    auto* named = new ConstMap();
    named->SetName("bricks");
    map->SetSubTexmap(2, named);
    // An assigned map's name is added after the slot name and a colon; an empty slot shows the
    // slot name alone, as checked above.
    EXPECT_EQ(map->SubAnimName(3), "Map1: bricks");

    TSTR name;
    map->GetClassName(name);
    EXPECT_EQ(name, "VarnexMapping");
    EXPECT_EQ(map->ClassID(), Class_ID(0x2FB3E417, 0x7D47FD34));
    EXPECT_EQ(map->SuperClassID(), TEXMAP_CLASS_ID);
}

TEST(DistortionMapReferences, BlockLookups) {
    MapHandle map;
    // Both blocks are fetched by reference number, so the lookups under test are compared with
    // something they did not produce themselves.
    IParamBlock2* main = map->GetReference(0) ? static_cast<IParamBlock2*>(map->GetReference(0)) : nullptr;
    IParamBlock2* mapping = static_cast<IParamBlock2*>(map->GetReference(4));
    // By index: 0 the main block, every other index the mapping block.
    EXPECT_EQ(map->GetParamBlock(0), main);
    // Because no index gives null, code that walks the blocks has to stop at NumParamBlocks() and
    // cannot wait for a null result.
    for (int i : {1, 2, 7, -1}) EXPECT_EQ(map->GetParamBlock(i), mapping) << i;
    // By ID: the main block for its ID, the mapping block for any other.
    EXPECT_EQ(map->GetParamBlockByID(0), main);
    for (BlockID id : {1, 2, 99, -1}) EXPECT_EQ(map->GetParamBlockByID(id), mapping) << id;
}

TEST(DistortionMapReferences, SubMapsLiveInTheirReferencesAndParameters) {
    MapHandle map;
    // Indexed by slot, to translate slot order into parameter IDs; map3 is last here although its
    // ID is 0.
    const ParamID mainParam[3] = {map1, map2, map3};
    std::vector<ConstMap*> maps;
    for (int i = 0; i < 3; ++i) {
        auto* m = new ConstMap();
        maps.push_back(m);
        map->SetSubTexmap(i, m);
    }
    // A separate loop, run once all three slots are filled, so that an assignment that overwrote a
    // neighbouring slot would show up.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(map->GetSubTexmap(i), maps[i]) << i;
        EXPECT_EQ(map->GetReference(i + 1), maps[i]) << i;
        EXPECT_EQ(map.main()->GetTexmap(mainParam[i]), maps[i]) << i;
    }
    // This map lives on the stack and is destroyed before the distortion map. Slots 3 and -1 must
    // therefore ignore it completely, and the empty dependents list shows that no reference was
    // made.
    ConstMap outside;
    map->SetSubTexmap(3, &outside);
    map->SetSubTexmap(-1, &outside);
    EXPECT_TRUE(outside.Dependents().empty());

    // Through the block, as the rollout's map button stores it.
    auto* viaBlock = new ConstMap();
    // Here the write goes through the parameter and the read through the slot; the next step does
    // the reverse. Either way in must be visible from the other side.
    map.main()->SetValue(map3, 0, static_cast<Texmap*>(viaBlock));
    EXPECT_EQ(map->GetSubTexmap(2), viaBlock);
    map->SetSubTexmap(2, nullptr);
    EXPECT_EQ(map.main()->GetTexmap(map3), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Update, validity and change messages

TEST(DistortionMapValidity, ConstantParametersHoldForever) {
    MapHandle map;
    maptest::expectConstantValidity(*map.get());
}

TEST(DistortionMapValidity, StrengthKeysNarrowTheInterval) {
    MapHandle map;
    {
        // Inside this scope SetValue creates keys at the given times. The guard ends with the
        // braces, so the evaluation below runs with animation off.
        AnimateGuard animate(true);
        map.main()->SetValue(distortionStr, 0, 0.0f);
        map.main()->SetValue(distortionStr, 4800, 1.0f);
    }
    // Halfway between the keys, 2400 of 4800, the strength is 0.5 and changes with every tick, so
    // the result holds for that single time only.
    EXPECT_EQ(map->Validity(2400), Interval(2400, 2400));
    EXPECT_FLOAT_EQ(map->distortionStr, 0.5f);
    // After the last key the value stays at 1, so the interval starts at that key and has no end.
    EXPECT_EQ(map->Validity(9600), Interval(4800, TIME_PosInfinity));
    EXPECT_FLOAT_EQ(map->distortionStr, 1.0f);
}

TEST(DistortionMapValidity, SubMapsAreUpdatedAndNarrowTheInterval) {
    MapHandle map;
    auto* texture = new ConstMap();
    auto* distortion = new ConstMap();
    // The only finite interval in this setup. The distortion switch is still off, yet the map in
    // slot 0 is updated and limits the result to 0 to 100.
    distortion->validity = Interval(0, 100);
    map->SetSubTexmap(2, texture);
    map->SetSubTexmap(0, distortion);
    // Validity brings the map up to date as part of answering, which is why both sub-maps count
    // one update without a separate call.
    EXPECT_EQ(map->Validity(50), Interval(0, 100));
    EXPECT_EQ(texture->updates, 1);
    EXPECT_EQ(distortion->updates, 1);
    // Inside the interval nothing is read again.
    map.update(60);
    // Time 60 lies within 0 to 100, so the sub-maps are not updated a second time.
    EXPECT_EQ(texture->updates, 1);
}

TEST(DistortionMapValidity, EveryChangeEmptiesTheInterval) {
    MapHandle map;
    // Gives the map a valid interval to lose. Each step below changes one parameter and updates
    // again; if the change had not emptied the interval, the update would do nothing and the old
    // value would remain.
    map.update();
    map.main()->SetValue(useDistortion, 0, true);
    map.update();
    EXPECT_TRUE(map->useDistortion);
    map.main()->SetValue(distortionStr, 0, 3.0f);
    map.update();
    EXPECT_EQ(map->distortionStr, 3.0f);
    map.mapping()->SetValue(xyz_chan, 0, 4);
    map.update();
    EXPECT_EQ(map->mapping().channel, 4);
    map.mapping()->SetValue(xyz_angle_z, 0, 90.0f);
    map.update();
    // The block holds degrees and the map's copy holds radians: 90 times 0.017453292 is about
    // 1.5708.
    EXPECT_FLOAT_EQ(map->mapping().angle.z, 90.0f * 0.017453292f);

    // Other messages leave the interval alone.
    PartID part = 0;
    EXPECT_EQ(map->NotifyRefChanged(FOREVER, map.main(), part, REFMSG_SUBANIM_STRUCTURE_CHANGED, true), REF_SUCCEED);
    EXPECT_TRUE(map->Validity(0).IsInfinite());
    EXPECT_EQ(map->NotifyRefChanged(FOREVER, map.main(), part, REFMSG_CHANGE, true), REF_SUCCEED);
}

TEST(DistortionMapValidity, RequirementsAreNone) {
    MapHandle map;
    // Types 0 to 4 are the five entries of the rollout's list. The update in the loop makes the
    // map take over each type before it is asked.
    for (int type = 0; type < 5; ++type) {
        map.mapping()->SetValue(xyz_map, 0, type);
        map.update();
        EXPECT_EQ(map->LocalRequirements(0), 0u) << type;
    }
}

// ---------------------------------------------------------------------------------------------
// Clone

TEST(DistortionMapClone, CopiesBlocksAndClonesSubMapsOnce) {
    MapHandle map;
    // The same map goes into slots 0 and 1, to find out whether cloning keeps the sharing or makes
    // two copies.
    auto* shared = new ConstMap(AColor(0, 0, 0, 1), 0.5f, Point3(1, 0, 0));
    auto* texture = new ConstMap(AColor(0.25f, 0.5f, 0.75f, 1));
    map->SetSubTexmap(0, shared);
    map->SetSubTexmap(1, shared);
    map->SetSubTexmap(2, texture);
    map.main()->SetValue(useDistortion, 0, true);
    map.main()->SetValue(distortionStr, 0, 0.3f);
    map.mapping()->SetValue(xyz_map, 0, XYZ_OBJECT);
    map.mapping()->SetValue(xyz_offset_y, 0, 2.5f);
    // The G-buffer ID and the name are not in either parameter block, so the clone has to carry
    // them over separately.
    map->SetGBufID(4);
    map->SetName("remapped");
    map.update();

    // The counter is static and counts for all ConstMap objects, so earlier clones have to be
    // cleared first.
    ConstMap::clones = 0;
    MapHandle copy(static_cast<VarnexDistortion*>(CloneRefHierarchy(map.get())));
    ASSERT_NE(copy.get(), nullptr);
    // Three filled slots but two distinct maps, hence two clones. The copy's slots 0 and 1 must
    // then point to the same clone.
    EXPECT_EQ(ConstMap::clones, 2);
    ASSERT_NE(copy->GetSubTexmap(0), nullptr);
    EXPECT_NE(copy->GetSubTexmap(0), shared);
    EXPECT_EQ(copy->GetSubTexmap(0), copy->GetSubTexmap(1));
    EXPECT_NE(copy->GetSubTexmap(2), texture);
    // The copied block has to refer to the cloned texture map; a parameter still pointing to the
    // original would tie the two maps together.
    EXPECT_EQ(copy.main()->GetTexmap(map3), copy->GetSubTexmap(2));
    for (int i : {0, 4}) {
        ASSERT_NE(copy->GetReference(i), nullptr) << i;
        EXPECT_NE(copy->GetReference(i), map->GetReference(i)) << i;
    }
    EXPECT_EQ(copy.main()->GetInt(useDistortion), 1);
    EXPECT_EQ(copy.main()->GetFloat(distortionStr), 0.3f);
    EXPECT_EQ(copy.mapping()->GetInt(xyz_map), XYZ_OBJECT);
    EXPECT_EQ(copy.mapping()->GetFloat(xyz_offset_y), 2.5f);
    EXPECT_EQ(copy->GetGBufID(), 4);
    EXPECT_EQ(copy->GetName(), "remapped");

    // The copy evaluates like the original and is independent of it.
    copy.update();
    // Each evaluation gets its own fresh sample with equal contents, so the results are comparable
    // and neither call can influence the other.
    fake::FakeSC a, b;
    EXPECT_EQ(copy->EvalColor(a), map->EvalColor(b));
    // The original is changed after cloning. If the two maps shared a block, the copy would show
    // 0.9 and 0 instead of its own values.
    map.main()->SetValue(distortionStr, 0, 0.9f);
    map.mapping()->SetValue(xyz_offset_y, 0, 0.0f);
    EXPECT_EQ(copy.main()->GetFloat(distortionStr), 0.3f);
    EXPECT_EQ(copy.mapping()->GetFloat(xyz_offset_y), 2.5f);

    // A map without sub-maps clones to one without.
    MapHandle bare;
    // Cloning has to cope with null sub-map references and must not fill the slots.
    MapHandle bareCopy(static_cast<VarnexDistortion*>(CloneRefHierarchy(bare.get())));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bareCopy->GetSubTexmap(i), nullptr) << i;
}

// ---------------------------------------------------------------------------------------------
// Viewport image

TEST(DistortionMapViewport, ImageIsKeptUntilAMainParameterChanges) {
    MapHandle map;
    map->SetSubTexmap(2, new ConstMap(AColor(0.25f, 0.5f, 0.75f, 1.0f)));
    CountingHandleMaker maker;
    EXPECT_TRUE(map->SupportTexDisplay());
    const DWORD_PTR first = map->GetActiveTexHandle(0, maker);
    EXPECT_EQ(maker.made, 1);
    // Fatal because the next check reads the first pixel, which needs an image to exist.
    ASSERT_EQ(maker.lastImage.width, 64);
    EXPECT_EQ(maker.lastImage.pixels[0], AColor(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_TRUE(map->holdsViewportImage());
    // The parameters are constant, so the image made for time 0 is still valid at 100 and the same
    // handle comes back.
    EXPECT_EQ(map->GetActiveTexHandle(100, maker), first);
    EXPECT_EQ(maker.made, 1);

    map.main()->SetValue(distortionStr, 0, 0.5f);
    // The image is dropped as soon as the parameter changes, not at the next request.
    EXPECT_FALSE(map->holdsViewportImage());
    EXPECT_NE(map->GetActiveTexHandle(0, maker), first);
    EXPECT_EQ(maker.made, 2);

    // Switching the display off also releases the image, so the next request has to build the
    // third one.
    map->ActivateTexDisplay(FALSE);
    EXPECT_FALSE(map->holdsViewportImage());
    map->GetActiveTexHandle(0, maker);
    EXPECT_EQ(maker.made, 3);

    {
        // Setting these keys drops the current image as well. With an animated strength an image
        // is valid for its own time only: two requests at 2400 build one image, the fourth, and
        // 2500 builds the fifth.
        AnimateGuard animate(true);
        map.main()->SetValue(distortionStr, 0, 0.0f);
        map.main()->SetValue(distortionStr, 4800, 1.0f);
    }
    map->GetActiveTexHandle(2400, maker);
    map->GetActiveTexHandle(2400, maker);
    EXPECT_EQ(maker.made, 4);
    map->GetActiveTexHandle(2500, maker);
    EXPECT_EQ(maker.made, 5);
}

// ---------------------------------------------------------------------------------------------
// Rollouts

class DistortionMapRollouts : public ::testing::Test {
protected:
    void SetUp() override {
        dlg = static_cast<IAutoMParamDlg*>(map->CreateParamDlg(nullptr, &editor));
        // A failed assertion here skips the test body, but TearDown still runs, which is why that
        // one checks the pointer.
        ASSERT_NE(dlg, nullptr);
        mainPage = editor.FindRollupPage("Parameters");
        mappingPage = editor.FindRollupPage("Mapping");
        ASSERT_NE(mainPage, nullptr);
        ASSERT_NE(mappingPage, nullptr);
    }
    void TearDown() override {
        // The dialog goes first, while the editor and the map it was created with still exist;
        // both are members and are destroyed after TearDown.
        if (dlg) dlg->DeleteThis();
    }

    MapHandle map;
    HeadlessMtlParams editor;
    IAutoMParamDlg* dlg = nullptr;
    HWND mainPage = nullptr;
    HWND mappingPage = nullptr;
};

TEST_F(DistortionMapRollouts, MainThenMappingBothOpen) {
    ASSERT_EQ(editor.NumRollupPages(), 2);
    const char* titles[2] = {"Parameters", "Mapping"};
    const int templates[2] = {106, 112};
    for (int i = 0; i < 2; ++i) {
        HWND page = editor.GetRollupPage(i);
        EXPECT_EQ(page->title, titles[i]) << i;
        EXPECT_EQ(page->templateId(), templates[i]) << i;
        EXPECT_FALSE(page->closed) << i;
    }
    EXPECT_EQ(dlg->NumMaps(), 2);
    EXPECT_EQ(dlg->NumDlgs(), 0);
    // The answer is false for the real dialog and for null alike: the map does not take over any
    // dialog itself.
    EXPECT_FALSE(map->SetDlgThing(dlg));
    EXPECT_FALSE(map->SetDlgThing(nullptr));

    EXPECT_EQ(distortionMainDesc().GetUserDlgProc(), nullptr);
    // The cast checks two things at once, that a dialog procedure is installed for the mapping
    // block and that it has the expected type.
    EXPECT_NE(dynamic_cast<VarnexXYZDlgProc*>(distortionMappingDesc().GetUserDlgProc()), nullptr);
}

TEST_F(DistortionMapRollouts, MappingRolloutIsFilledAndSelected) {
    DialogControl* type = GetDlgItem(mappingPage, IDC_XYZ_MAP);
    ASSERT_NE(type, nullptr);
    // The order matters, because the list position is the mapping type stored in the block: a type
    // of XYZ_SCREEN has to select the entry "Screen".
    EXPECT_EQ(type->items, (std::vector<std::string>{"Explicit Map Channel 2D", "Explicit Map Channel Real world",
                                                      "Object XYZ", "World XYZ", "Screen"}));
    EXPECT_EQ(type->selection, 0);
    for (int id : {IDC_XYZ_TILE_X, IDC_XYZ_TILE_Y, IDC_XYZ_TILE_Z}) {
        DialogControl* tile = GetDlgItem(mappingPage, id);
        ASSERT_NE(tile, nullptr) << id;
        EXPECT_EQ(tile->items.size(), 5u) << id;
        // As with the type list, the selected position is the tiling value itself.
        EXPECT_EQ(tile->selection, XYZ_STRETCH) << id;
    }
    EXPECT_EQ(GetDlgItem(mappingPage, IDC_XYZ_LOCK)->text, "L");
}

TEST_F(DistortionMapRollouts, ControlsAreBoundToTheMainBlock) {
    DialogControl* strength = GetDlgItem(mainPage, IDC_DISTORTION_STR_SPIN);
    ASSERT_NE(strength, nullptr);
    EXPECT_FLOAT_EQ(strength->value, 0.1f);
    EXPECT_EQ(strength->step, 0.001f);
    EXPECT_EQ(strength->low, 0.0f);
    EXPECT_EQ(strength->high, 1000.0f);

    IParamMap2* rollout = map.main()->GetMap();
    ASSERT_NE(rollout, nullptr);
    // UserSet stands for input in the rollout. The value has to reach the block and the check box
    // has to follow.
    rollout->UserSet(useDistortion, ParamValue::ofInt(1));
    EXPECT_EQ(map.main()->GetInt(useDistortion), 1);
    EXPECT_TRUE(GetDlgItem(mainPage, IDC_DISTORTION_USE_DISTORTION)->checked);
    rollout->UserSet(distortionStr, ParamValue::ofFloat(5000.0f));
    EXPECT_EQ(map.main()->GetFloat(distortionStr), 1000.0f);

    const char* names[3] = {"warp", "amount", "tiles"};
    // In slot order, matching the names above, so one index serves the slot, the name and the
    // button.
    const int buttons[3] = {IDC_DISTORTION_MAP, IDC_DISTORTION_STRENGTH_MAP, IDC_DISTORTION_TEXMAP};
    for (int i = 0; i < 3; ++i) {
        auto* m = new ConstMap();
        m->SetName(names[i]);
        map->SetSubTexmap(i, m);
        // The button text follows the assignment while the rollout is open; clearing the slot
        // turns it back to "None".
        EXPECT_EQ(GetDlgItem(mainPage, buttons[i])->text, names[i]) << i;
    }
    map->SetSubTexmap(2, nullptr);
    EXPECT_EQ(GetDlgItem(mainPage, IDC_DISTORTION_TEXMAP)->text, "None");
}

// The open rollouts move from one map to another without being rebuilt. The second map gets values
// that differ from the defaults, so controls that were not refreshed would be noticed.
TEST_F(DistortionMapRollouts, HandingTheRolloutsToAnotherMap) {
    MapHandle other;
    other.main()->SetValue(distortionStr, 0, 0.75f);
    other.mapping()->SetValue(xyz_map, 0, XYZ_SCREEN);
    dlg->SetThing(other.get());
    EXPECT_NE(other.main()->GetMap(), nullptr);
    // A block is bound to a rollout only while its map is the one shown, so the first map has to
    // lose its binding.
    EXPECT_EQ(map.main()->GetMap(), nullptr);
    EXPECT_FLOAT_EQ(GetDlgItem(mainPage, IDC_DISTORTION_STR_SPIN)->value, 0.75f);
    EXPECT_EQ(GetDlgItem(mappingPage, IDC_XYZ_MAP)->selection, XYZ_SCREEN);
}

TEST(DistortionMapDialog, TemplateHoldsTheControlsInOrder) {
    distortiontest::attachedModule();
    // Built from the template alone, without a map or an editor, so this test covers the layout
    // and not the binding.
    HostDialog dialog(FindDialogTemplate(distortiontest::attachedModule(), IDD_DISTORTION_MAIN));
    ASSERT_NE(dialog.dialogTemplate(), nullptr);
    struct Expected {
        int id;
        ControlKind kind;
        const char* text;
    };
    // Group boxes and labels have the ID -1, so they can only be told apart by position, kind and
    // text.
    const Expected controls[] = {
        {1033, ControlKind::MapButton, "None"},
        {-1, ControlKind::Group, "Distortion"},
        {-1, ControlKind::Static, "Use distortion:"},
        {1643, ControlKind::CheckBox, ""},
        {1053, ControlKind::MapButton, "None"},
        {-1, ControlKind::Static, "Strength:"},
        {1063, ControlKind::Edit, ""},
        {1064, ControlKind::Spinner, ""},
        {1055, ControlKind::MapButton, "None"},
    };
    const std::vector<ControlTemplate>& c = dialog.dialogTemplate()->controls;
    // Fatal, so that the loop cannot run past the end of the expected list.
    ASSERT_EQ(c.size(), std::size(controls));
    for (size_t i = 0; i < c.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(c[i].id, controls[i].id);
        EXPECT_EQ(c[i].kind, controls[i].kind);
        EXPECT_STREQ(c[i].text, controls[i].text);
    }
    // The texture map's button sits above the distortion group.
    EXPECT_LT(c[0].y + c[0].h, c[1].y);
}

}  // namespace
}  // namespace varnex
