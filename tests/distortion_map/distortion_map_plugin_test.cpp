// The distortion map as the host sees it in VarnexNoise.dlt: descriptor 3 of the class table,
// its answers, and a map made through the class directory that re-maps a sub-map of the test.
#include <gtest/gtest.h>

#include "host/editor.h"
#include "host/plugins.h"
#include "host/texmap.h"
#include "maps/distortion/distortion_params.h"
#include "tests/common/fake_sc.h"
#include "tests/common/map_test_support.h"
#include "tests/common/plugin_test_support.h"

namespace {

using varnex::maptest::ChannelMap;
using DistortionPlugin = varnex::maptest::LoadedPlugin;

TEST_F(DistortionPlugin, DescriptorThree) {
    ASSERT_GE(lib->numClasses(), 4);
    ClassDesc* cd = lib->classDesc(3);
    ASSERT_NE(cd, nullptr);
    varnex::maptest::expectTexmapDescriptor(cd, "VarnexMapping", Class_ID(0x2FB3E417, 0x7D47FD34), lib->module());
    EXPECT_EQ(cd->SuperClassID(), 0xC10u) << "the texture-map super class as saved with scenes";
    EXPECT_EQ(ClassDirectory::instance().findByName("VarnexMapping"), cd);
    EXPECT_NE(FindDialogTemplate(lib->module(), 106), nullptr);
}

TEST_F(DistortionPlugin, MapMadeThroughTheClassDirectoryRemapsItsTexture) {
    Texmap* map =
        toTexmap(static_cast<ReferenceTarget*>(CreateInstance(TEXMAP_CLASS_ID, varnex::VARNEX_DISTORTION_CLASS_ID)));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->NumRefs(), 5);
    EXPECT_EQ(map->GetSubTexmapSlotName(2), "Map1");

    map->SetSubTexmap(2, new ChannelMap());
    IParamBlock2* mapping = map->GetParamBlock(1);
    ASSERT_NE(mapping, nullptr);
    mapping->SetValue(1, 0, 2);  // xyz_chan: the point goes to channel 2
    Interval valid = FOREVER;
    map->Update(0, valid);

    varnex::fake::FakeSC sc;
    sc.setUVW(1, Point3(0.1f, 0.2f, 0.3f));
    sc.setUVW(2, Point3(1.5f, 0.25f, -1.0f));
    // The texture reads channel 1, which is the real one; channel 2 would be the clamped point.
    EXPECT_EQ(map->EvalColor(sc), AColor(0.1f, 0.2f, 0.3f, 1.0f));
    mapping->SetValue(1, 0, 1);
    map->Update(0, valid);
    sc.setUVW(1, Point3(1.5f, 0.25f, -1.0f));
    EXPECT_EQ(map->EvalColor(sc), AColor(1.0f, 0.25f, 0.0f, 1.0f));

    {
        HeadlessMtlParams editor;
        ParamDlg* dlg = map->CreateParamDlg(nullptr, &editor);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(editor.NumRollupPages(), 2);
        HWND page = editor.FindRollupPage("Mapping");
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(GetDlgItem(page, 1018)->items.size(), 5u);
        dlg->DeleteThis();
    }
    map->DeleteMe();
}

}  // namespace
