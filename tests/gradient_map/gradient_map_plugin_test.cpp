// The gradient map as the host finds it in the built library VarnexNoise.dlt: the fifth class
// at index 4, a map created through it that evaluates, and the key editor's window class that
// the library registers at its first entry call and takes with it when it is unloaded.
#include <gtest/gtest.h>

#include "host/plugins.h"
#include "host/texmap.h"
#include "host/window.h"
#include "tests/common/fake_sc.h"
#include "tests/common/map_test_support.h"
#include "tests/common/plugin_test_support.h"

namespace {

using GradientMapPlugin = varnex::maptest::LoadedPlugin;

TEST_F(GradientMapPlugin, LibraryOffersTheGradientMapAtIndexFour) {
    EXPECT_EQ(lib->numClasses(), 5);
    ClassDesc* cd = lib->classDesc(4);
    ASSERT_NE(cd, nullptr);
    EXPECT_EQ(lib->classDesc(5), nullptr);
    varnex::maptest::expectTexmapDescriptor(cd, "VarnexGradient", Class_ID(0x330EBC1E, 0x50CF90F7), lib->module());

    auto* map = static_cast<Texmap*>(CreateInstance(TEXMAP_CLASS_ID, cd->ClassID()));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->NumRefs(), 10);
    EXPECT_EQ(map->NumSubTexmaps(), 5);
    Interval valid = FOREVER;
    map->Update(0, valid);
    varnex::fake::FakeSC sc;
    sc.setUVW(1, Point3(0.25f, 0.5f, 0.0f));
    const AColor c = map->EvalColor(sc);
    EXPECT_NEAR(c.r, 0.25f, 1e-6f);
    EXPECT_EQ(c.a, 1.0f);
    map->DeleteMe();
}

TEST(GradientWindowClass, RegisteredWhileTheLibraryIsLoaded) {
    EXPECT_EQ(FindWindowClass("CustGradient"), nullptr);
    {
        std::string error;
        std::unique_ptr<PluginLibrary> lib = LoadPlugin(varnex::maptest::pluginPath(), error);
        ASSERT_NE(lib, nullptr) << error;
        const WNDCLASS* wc = FindWindowClass("CustGradient");
        ASSERT_NE(wc, nullptr);
        EXPECT_EQ(wc->hInstance, lib->module());
        EXPECT_EQ(wc->style & (CS_OWNDC | CS_HREDRAW | CS_VREDRAW), CS_OWNDC | CS_HREDRAW | CS_VREDRAW);
        EXPECT_TRUE(wc->nullBrush);
        EXPECT_TRUE(wc->arrowCursor);
    }
    EXPECT_EQ(FindWindowClass("CustGradient"), nullptr);
}

}  // namespace
