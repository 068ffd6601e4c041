// The gradient map as a plug-in class: its descriptor and blocks, the main block's rows, the
// references and sub-maps with the key textures among them, reset (which keeps keys and adds
// two), the key editing operations on the tables, clone, validity, requirements, the
// production render switch and the viewport image.
#include <iterator>

#include <gtest/gtest.h>

#include "common/curve.h"
#include "host/core.h"
#include "host/node.h"
#include "tests/gradient_map/gradient_map_support.h"

namespace varnex {
namespace {

using gradtest::GradientHandle;
using maptest::ConstMap;

constexpr AColor kBlack(0, 0, 0, 1), kWhite(1, 1, 1, 1), kRed(1, 0, 0, 1), kGreen(0, 1, 0, 1);

TEST(GradientMapBlocks, DescriptorAndBlocks) {
    ClassDesc2* cd = GetVarnexGradientDesc();
    maptest::expectTexmapDescriptor(cd, "VarnexGradient", Class_ID(0x330EBC1E, 0x50CF90F7), maptest::attachedModule());
    // The second number is the reference slot: the curve block has ID 2 but sits at reference 4.
    maptest::expectBlockDescs(cd, {{0, 0, 112, "Mapping", true},
                                   {1, 1, 109, "Parameters", false},
                                   {2, 4, 104, "Curve parameters", true}});
    EXPECT_EQ(gradientMainDesc().GetUserDlgProc(), nullptr);
}

TEST(GradientMapBlocks, MainBlockRows) {
    // One expected descriptor row. A refno or subtex of -1 means that the parameter has no
    // reference or sub-map slot of its own.
    struct Row {
        ParamID id;
        const char* name;
        int type;
        bool animatable;
        int label;
        ControlType ctrl;
        int ctrl0;
        int refno, subtex;
    };
    // Rows stand in the descriptor's order, not in ID order, because the loop below pairs them by
    // index. A parameter added or moved in the descriptor needs the same change here.
    constexpr Row rows[] = {
        {23, "mapTex", TYPE_TEXMAP, false, 203, TYPE_TEXMAPBUTTON, 1056, 5, 0},
        {22, "node", TYPE_INODE, false, 204, TYPE_PICKNODEBUTTON, 1057, -1, -1},
        {0, "submaps", TYPE_TEXMAP_TAB, false, 146, CTRL_NONE, 0, -1, -1},
        {1, "colors", TYPE_FRGBA_TAB, true, 156, CTRL_NONE, 0, -1, -1},
        {2, "positions", TYPE_FLOAT_TAB, true, 157, CTRL_NONE, 0, -1, -1},
        {3, "keyTex", TYPE_TEXMAP, false, 158, TYPE_TEXMAPBUTTON, 1044, 6, 1},
        {6, "keyNum", TYPE_INT, false, 159, TYPE_SPINNER, 1048, -1, -1},
        {5, "keyPos", TYPE_FLOAT, false, 160, TYPE_SPINNER, 1046, -1, -1},
        {4, "keyCol", TYPE_RGBA, false, 161, TYPE_COLORSWATCH, 1045, -1, -1},
        {7, "type", TYPE_INT, true, 162, TYPE_INTLISTBOX, 1050, -1, -1},
        {8, "interpolation", TYPE_INT, true, 163, TYPE_INTLISTBOX, 1054, -1, -1},
        {9, "reverse", TYPE_BOOL, true, 205, TYPE_SINGLECHEKBOX, 1076, -1, -1},
        {10, "seed", TYPE_INT, true, 50, TYPE_SPINNER, 1015, -1, -1},
        {11, "randByMat", TYPE_BOOL, true, 164, TYPE_SINGLECHEKBOX, 1051, -1, -1},
        {12, "randByObj", TYPE_BOOL, true, 165, TYPE_SINGLECHEKBOX, 1033, -1, -1},
        {13, "randByPar", TYPE_BOOL, true, 166, TYPE_SINGLECHEKBOX, 1034, -1, -1},
        {14, "randByTile", TYPE_BOOL, true, 166, TYPE_SINGLECHEKBOX, 1035, -1, -1},
        {15, "rangeMin", TYPE_FLOAT, true, 167, TYPE_SPINNER, 1016, -1, -1},
        {16, "rangeMax", TYPE_FLOAT, true, 168, TYPE_SPINNER, 1018, -1, -1},
        {17, "rangeLoop", TYPE_INT, true, 206, TYPE_INTLISTBOX, 1077, -1, -1},
        {18, "gradientUVW", TYPE_INT, true, 207, TYPE_INTLISTBOX, 1058, -1, -1},
        {19, "normalType", TYPE_INT, true, 208, TYPE_INTLISTBOX, 1059, -1, -1},
        {20, "normalFunction", TYPE_INT, true, 209, TYPE_INTLISTBOX, 1060, -1, -1},
        {21, "IOR", TYPE_FLOAT, true, 210, TYPE_SPINNER, 1019, -1, -1},
        {24, "disTex", TYPE_TEXMAP, false, 13, TYPE_TEXMAPBUTTON, 1061, 7, 2},
        {25, "disStr", TYPE_FLOAT, true, 12, TYPE_SPINNER, 1020, -1, -1},
        {26, "disOn", TYPE_BOOL, true, 211, TYPE_SINGLECHEKBOX, 1063, -1, -1},
        {27, "output", TYPE_REFTARG, false, 8, CTRL_NONE, 0, 2, -1},
    };
    const ParamBlockDesc2& d = gradientMainDesc();
    // Has to stop the test on a mismatch, since the loop runs to d.Count() and would index past
    // the end of rows.
    ASSERT_EQ(d.Count(), static_cast<int>(std::size(rows)));
    for (int i = 0; i < d.Count(); ++i) {
        SCOPED_TRACE(rows[i].name);
        maptest::expectParamRowIds(d.Params()[i], rows[i]);
    }
    // The spinners' second ids, defaults and ranges.
    const struct { ParamID id; int spin; float def, lo, hi; } spinners[] = {
        {gradmain::keyNum, 1049, 0, 0, 100000},   {gradmain::keyPos, 1047, 0, 0, 1},
        {gradmain::seed, 1017, 12345, 1, 99999},  {gradmain::rangeMin, 1052, 0, -1e6f, 1e6f},
        {gradmain::rangeMax, 1053, 1, -1e6f, 1e6f}, {gradmain::IOR, 1055, 1.6f, 1, 1e6f},
        {gradmain::disStr, 1062, 0, 0, 1e6f},
    };
    for (const auto& s : spinners) {
        // Looked up by ID, so this table may be in any order.
        const ParamDef& p = d.GetParamDef(s.id);
        EXPECT_EQ(p.ctrlIDs[1], s.spin) << s.id;
        // The default sits in a different member for floats and integers, so the type decides
        // which one is read. The integer defaults here are small enough to convert to float
        // exactly.
        EXPECT_EQ(p.type == TYPE_FLOAT ? p.defaultValue.f : static_cast<float>(p.defaultValue.i), s.def) << s.id;
        EXPECT_EQ(p.rangeLow, s.lo) << s.id;
        EXPECT_EQ(p.rangeHigh, s.hi) << s.id;
    }
    // These four only serve the editing of the selected key and are not saved. The lasting key
    // data is in the tables "colors", "positions" and "submaps".
    for (ParamID id : {gradmain::keyTex, gradmain::keyNum, gradmain::keyPos, gradmain::keyCol})
        EXPECT_TRUE(d.GetParamDef(id).flags & P_TRANSIENT) << id;
}

class GradientMapObject : public maptest::MapTest<GradientHandle> {};

TEST_F(GradientMapObject, ResetWritesItsDefaultsAndTwoKeys) {
    IParamBlock2* pb = map.main();
    EXPECT_EQ(pb->GetFloat(gradmain::disStr), 0.05f);
    EXPECT_EQ(pb->GetInt(gradmain::seed), 12345);
    EXPECT_EQ(pb->GetFloat(gradmain::IOR), 1.6f);
    EXPECT_EQ(map.positions(), (std::vector<float>{0, 1}));
    EXPECT_EQ(pb->GetAColor(gradmain::colors, 0, 0), kBlack);
    EXPECT_EQ(pb->GetAColor(gradmain::colors, 0, 1), kWhite);
    EXPECT_EQ(map.mapping()->GetInt(xyz_map), XYZ_CHANNEL_2D);
    EXPECT_EQ(map.mapping()->GetInt(xyz_tile_x), XYZ_STRETCH);
    EXPECT_EQ(map->mapping().surfaceBasis, 1);
    EXPECT_FALSE(map.curve()->GetInt(curveblock::enableCurve));
    EXPECT_EQ(map->keys.selectedKey, 0);
    EXPECT_TRUE(map->inEditor);

    // A reset keeps the keys and gains two: three keys become five.
    map.setKeys({{0, kBlack}, {1, kWhite}, {0.5f, kRed}});
    map.curve()->SetValue(curveblock::enableCurve, 0, true);
    map->Reset();
    EXPECT_EQ(map.positions(), (std::vector<float>{0, 1, 0.5f, 0, 1}));
    EXPECT_FALSE(map.curve()->GetInt(curveblock::enableCurve));
    // The ramp is black just above 0, red at 0.5 and white at 1.
    map.update();
    EXPECT_EQ(map->keys.keyCount(), 5);
    EXPECT_NEAR(map->keys.colorAt(0.001f).r, 0.002f, 1e-6f);
    EXPECT_EQ(map->keys.colorAt(0.5f), kRed);
    EXPECT_EQ(map->keys.colorAt(1.0f), kWhite);
}

TEST_F(GradientMapObject, ReferencesFollowTheKeys) {
    map.setKeys({{0, kBlack}, {1, kWhite}, {0.5f, kRed}});
    map.update();
    // Eight fixed references plus one per key, so 8 + 3 = 11. Sub-maps work the same way with
    // three fixed ones: 3 + 3 = 6. Both counts change whenever a key is added or removed.
    EXPECT_EQ(map->NumRefs(), 11);
    EXPECT_EQ(map->NumSubs(), 11);
    EXPECT_EQ(map->NumSubTexmaps(), 6);
    EXPECT_EQ(map->SubAnimName(0), "Coordinates");
    EXPECT_EQ(map->SubAnimName(3), "Curve control");
    EXPECT_EQ(map->SubAnimName(4), "Curve param");
    EXPECT_EQ(map->GetSubTexmapSlotName(0), "Map");
    EXPECT_EQ(map->GetSubTexmapSlotName(1), "Key texture");
    EXPECT_EQ(map->GetSubTexmapSlotName(2), "Distortion map");
    // Key names count from 0: sub-map 5 is 3 + 2, the third key.
    EXPECT_EQ(map->GetSubTexmapSlotName(5), "Key #2");
    EXPECT_EQ(map->GetReference(gradref::params), map.main());
    // Parameter block indices do not follow the block IDs: index 0 is the main block, whose ID is
    // 1, and index 2 is the mapping block, whose ID is 0.
    EXPECT_EQ(map->GetParamBlock(0), map.main());
    EXPECT_EQ(map->GetParamBlock(2), map.mapping());

    // Sub-map 3 + k is key k's texture, written into entry k of "submaps".
    auto* tex = new ConstMap(kGreen);
    map->SetSubTexmap(gradsub::keyTexture + 2, tex);
    EXPECT_EQ(map.main()->GetTexmap(gradmain::submaps, 0, 2), tex);
    // findKeyTexture reads the key list built by update(), so the table entry written above shows
    // up there only after this call.
    map.update();
    EXPECT_EQ(map->keys.findKeyTexture(2), tex);
    // The selected key's texture is sub-map 1 / reference 6.
    map->keys.selectedKey = 2;
    // The selected key's slot is a second way to the same table entry, so it reads and, below,
    // writes the texture of key 2.
    EXPECT_EQ(map->GetSubTexmap(gradsub::selectedKeyTex), tex);
    auto* other = new ConstMap(kRed);
    map->SetSubTexmap(gradsub::selectedKeyTex, other);
    EXPECT_EQ(map.main()->GetTexmap(gradmain::submaps, 0, 2), other);
    // With -1 no key is selected: the slot reads as null, and setting it leaves the table alone.
    map->keys.selectedKey = -1;
    EXPECT_EQ(map->GetReference(gradref::selectedKeyTex), nullptr);
    map->SetSubTexmap(gradsub::selectedKeyTex, new ConstMap());  // no key selected: taken by nobody
    EXPECT_EQ(map.main()->GetTexmap(gradmain::submaps, 0, 2), other);
    // Beyond the count nothing is set.
    map->SetSubTexmap(gradsub::keyTexture + 3, new ConstMap());
    EXPECT_EQ(map->GetSubTexmap(gradsub::keyTexture + 3), nullptr);
}

TEST_F(GradientMapObject, EditingOperationsOnTheTables) {
    map.update();
    map->addKey(0.25f);
    EXPECT_EQ(map.positions(), (std::vector<float>{0, 1, 0.25f}));
    EXPECT_NEAR(map.main()->GetAColor(gradmain::colors, 0, 2).r, 0.25f, 1e-6f);  // the ramp's colour there
    EXPECT_EQ(map->keys.keyCount(), 3);  // rebuilt before the call returns
    map->moveKey(2, 0.75f);
    EXPECT_EQ(map.positions(), (std::vector<float>{0, 1, 0.75f}));
    map->moveKey(9, 0.5f);
    EXPECT_EQ(map.positions(), (std::vector<float>{0, 1, 0.75f}));
    map->removeKey(1);  // the end keys stay
    map->removeKey(0);
    map->removeKey(7);
    EXPECT_EQ(map.positions(), (std::vector<float>{0, 1, 0.75f}));
    map->removeKey(2);
    EXPECT_EQ(map.positions(), (std::vector<float>{0, 1}));
    EXPECT_EQ(map->keys.keyCount(), 2);
    // resetKeys appends two and leaves the rebuild to the next update.
    map->resetKeys();
    EXPECT_EQ(map.positions(), (std::vector<float>{0, 1, 0, 1}));
    EXPECT_EQ(map->keys.keyCount(), 2);
    map.update();
    EXPECT_EQ(map->keys.keyCount(), 4);
}

TEST_F(GradientMapObject, CloneCarriesKeysAndKeyTextures) {
    auto* tex = new ConstMap(kGreen);
    map.setKeys({{0, kBlack}, {1, kWhite}, {0.5f, kRed, tex}, {0.7f, kGreen}});
    auto* source = new ConstMap(kWhite, 0.3f);
    map->SetSubTexmap(gradsub::mapTex, source);
    map.main()->SetValue(gradmain::type, 0, kTypeMap);
    map.update();
    const int clonesBefore = maptest::TestMap::clones;
    GradientHandle copy(static_cast<VarnexGradient*>(CloneRefHierarchy(map.get())));
    EXPECT_EQ(maptest::TestMap::clones, clonesBefore + 2);  // the key texture and the source map, once each
    copy.update();
    EXPECT_EQ(copy.positions(), (std::vector<float>{0, 1, 0.5f, 0.7f}));
    EXPECT_EQ(copy->keys.keyCount(), 4);
    Texmap* clonedTex = copy->keys.findKeyTexture(2);
    ASSERT_NE(clonedTex, nullptr);
    EXPECT_NE(clonedTex, tex);
    EXPECT_NE(copy->GetSubTexmap(gradsub::mapTex), nullptr);
    EXPECT_NE(copy->GetSubTexmap(gradsub::mapTex), source);
    EXPECT_EQ(copy.main()->GetInt(gradmain::type), kTypeMap);
    fake::FakeSC a = gradtest::sampleAt(0.5f), b = gradtest::sampleAt(0.5f);
    EXPECT_EQ(map->EvalColor(a), copy->EvalColor(b));
}

TEST_F(GradientMapObject, ValidityRequirementsAndRenderSwitch) {
    maptest::expectConstantValidity(*map.get());
    EXPECT_EQ(map->LocalRequirements(0), MTLREQ_UV);
    map.mapping()->SetValue(xyz_map, 0, XYZ_OBJECT);
    map.update();
    // Explicit UV mapping needs texture coordinates from the renderer; object mapping does not,
    // and the change counts once the map has been updated.
    EXPECT_EQ(map->LocalRequirements(0), 0u);
    // Animated key positions narrow the validity.
    {
        // While the guard lives, SetValue at a given time creates animation keys. The inner scope
        // ends this, so the rest of the test sets nothing animated.
        AnimateGuard animate(true);
        // Moves the second key from 0 at time 0 to 0.5 at time 100. At time 50 it is on its way,
        // so the validity there cannot be forever.
        map.main()->SetValue(gradmain::positions, 0, 0.0f, 1);
        map.main()->SetValue(gradmain::positions, 100, 0.5f, 1);
    }
    EXPECT_FALSE(map->Validity(50).IsInfinite());

    // The editor flag keeps inEditor set, a render without it clears the field, and RenderEnd sets
    // it again whichever kind came before.
    EXPECT_EQ(map->RenderBegin(0, RENDERBEGIN_IN_MEDIT), 1);
    EXPECT_TRUE(map->inEditor);
    map->RenderBegin(0, 0);
    EXPECT_FALSE(map->inEditor);
    EXPECT_EQ(map->RenderEnd(0), 1);
    EXPECT_TRUE(map->inEditor);
}

TEST_F(GradientMapObject, ADeletedNodeLeavesTheViewAxis) {
    auto* node = new HostNode("probe", 5);
    // The cast chooses the SetValue overload for reference targets.
    map.main()->SetValue(gradmain::node, 0, static_cast<ReferenceTarget*>(node));
    map.update();
    EXPECT_EQ(map->node, node);
    // Deleting the node clears the parameter that refers to it. The map's own pointer is a copy
    // taken by update(), so the next update is what sets it to null.
    node->DeleteMe();
    EXPECT_EQ(map.main()->GetReferenceTarget(gradmain::node), nullptr);
    map.update();
    EXPECT_EQ(map->node, nullptr);
}

TEST_F(GradientMapObject, ViewportImageIsKeptUntilAParameterChanges) {
    // The new value must differ from the default maximum of 1, otherwise nothing would change and
    // the image could rightly be kept.
    maptest::expectViewportImageKeptUntilAChange(map, gradmain::rangeMax, 2.0f);
}

}  // namespace
}  // namespace varnex
