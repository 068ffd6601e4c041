// VarnexNoise.dlt as the host loads it: entry points, class table, descriptor answers, the
// module's resources, and a noise map made through the class directory.
#include <dlfcn.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "host/editor.h"
#include "host/plugins.h"
#include "host/texmap.h"
#include "host/ui.h"
#include "maps/noise/noise_params.h"
#include "tests/common/fake_sc.h"
#include "tests/common/map_test_support.h"
#include "tests/common/plugin_test_support.h"

namespace {

using varnex::maptest::pluginPath;
using NoisePlugin = varnex::maptest::LoadedPlugin;

// The five descriptors in LibClassDesc order; the library may register fewer while its maps
// are being added, but never in another order.
const Class_ID kClassOrder[5] = {
    Class_ID(0x2A5E5975, 0x7BB5823E),  // VarnexNoise
    Class_ID(0x2BF7396B, 0x783D8F00),  // VarnexWood
    Class_ID(0x7CB81794, 0x2C029E21),  // VarnexTile
    Class_ID(0x2FB3E417, 0x7D47FD34),  // VarnexMapping
    Class_ID(0x330EBC1E, 0x50CF90F7),  // VarnexGradient
};

// Shows that the table reached through the loader's wrapper and the one reached through the raw
// exports agree on where the classes end.
TEST_F(NoisePlugin, EntryPointsAnswer) {
    EXPECT_EQ(lib->description(), "Varnex's Noise Map");
    EXPECT_EQ(lib->version(), 0x2EE02100u);
    const int n = lib->numClasses();
    // Both bounds must be fatal: the loop indexes kClassOrder with i, so a count of 6 would read
    // past its five entries.
    ASSERT_GE(n, 1);
    ASSERT_LE(n, 5);
    for (int i = 0; i < n; ++i) {
        ASSERT_NE(lib->classDesc(i), nullptr) << i;
        EXPECT_EQ(lib->classDesc(i)->ClassID(), kClassOrder[i]) << i;
    }

    // The raw symbols let the test pass indices beyond the count.
    void* handle = lib->module()->handle;
    auto classDesc = reinterpret_cast<LibClassDescFn>(dlsym(handle, "LibClassDesc"));
    auto initialize = reinterpret_cast<LibInitializeFn>(dlsym(handle, "LibInitialize"));
    auto shutdown = reinterpret_cast<LibShutdownFn>(dlsym(handle, "LibShutdown"));
    ASSERT_NE(classDesc, nullptr);
    // n is the first index past the registered classes, -1 lies below the table and 5 is past the
    // largest count allowed above. With three classes registered, these ask for 3, -1 and 5.
    EXPECT_EQ(classDesc(n), nullptr);
    EXPECT_EQ(classDesc(-1), nullptr);
    EXPECT_EQ(classDesc(5), nullptr);
    EXPECT_EQ(initialize(), 1);
    EXPECT_EQ(shutdown(), 1);
}

// dlsym takes the exact symbol name, so finding the plain names also shows that the entry points
// have C linkage.
TEST_F(NoisePlugin, ExportsOnlyTheEntryPoints) {
    void* handle = lib->module()->handle;
    for (const char* name : {"DllMain", "LibDescription", "LibNumberClasses", "LibClassDesc", "LibVersion",
                             "LibInitialize", "LibShutdown"})
        EXPECT_NE(dlsym(handle, name), nullptr) << name;
    // These are mangled C++ names, which encode namespace and parameter types. Keep them in step
    // with the declarations: after a signature change the old string no longer names the function,
    // and its absence proves nothing.
    for (const char* name : {"_ZN6varnex18loadResourceStringEi", "_ZN6varnex18GetVarnexNoiseDescEv",
                             "_ZN6varnex10noiseValueERK6Point3RKNS_11NoiseParamsE"})
        EXPECT_EQ(dlsym(handle, name), nullptr) << name;
}

TEST_F(NoisePlugin, NoiseDescriptor) {
    ClassDesc* cd = lib->classDesc(0);
    ASSERT_NE(cd, nullptr);
    varnex::maptest::expectTexmapDescriptor(cd, "VarnexNoise", varnex::VARNEX_NOISE_CLASS_ID, lib->module());
    EXPECT_EQ(cd->SuperClassID(), 0xC10u) << "the texture-map super class as saved with scenes";
    // Compares pointers: the directory must hand out the very descriptor that the library returns,
    // not an equal one.
    EXPECT_EQ(ClassDirectory::instance().find(TEXMAP_CLASS_ID, varnex::VARNEX_NOISE_CLASS_ID), cd);
    EXPECT_EQ(ClassDirectory::instance().findByName("VarnexNoise"), cd);
}

TEST_F(NoisePlugin, ModuleCarriesItsResources) {
    HINSTANCE module = lib->module();
    ASSERT_NE(module->resources, nullptr);
    char buf[256];
    // LoadString returns the number of characters copied, 0 for a missing id. The fatal check
    // keeps the comparison from reading a buffer that was not filled, or one still holding the
    // previous string.
    ASSERT_GT(LoadString(module, 1, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "Varnex's Noise Map");
    ASSERT_GT(LoadString(module, 2, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "3D maps");
    for (int id : {101, 104, 108, 112}) EXPECT_NE(FindDialogTemplate(module, id), nullptr) << id;
}

TEST_F(NoisePlugin, MapMadeThroughTheClassDirectory) {
    Texmap* map = toTexmap(static_cast<ReferenceTarget*>(CreateInstance(TEXMAP_CLASS_ID, varnex::VARNEX_NOISE_CLASS_ID)));
    ASSERT_NE(map, nullptr);
    TSTR name;
    map->GetClassName(name);
    EXPECT_EQ(name, "VarnexNoise");
    EXPECT_EQ(map->NumRefs(), 24);
    // The texture output and the curve control are host objects the plug-in recognises by type.
    ASSERT_NE(map->GetReference(20), nullptr);
    EXPECT_EQ(map->GetReference(20)->ClassID(), Class_ID(0x00001A2B, 0x0000C0DE));
    ASSERT_NE(map->GetReference(22), nullptr);
    EXPECT_EQ(map->GetReference(22)->ClassID(), Class_ID(0x14585773, 0x483a7dcf));

    // Update can only narrow the interval it is given, so starting from FOREVER, an infinite
    // result means that nothing in the new map limits its validity.
    Interval valid = FOREVER;
    map->Update(0, valid);
    EXPECT_TRUE(valid.IsInfinite());
    varnex::fake::FakeSC sc;
    sc.p = Point3(7.5f, 17.5f, 47.5f);
    sc.filterMaps = FALSE;
    const AColor c = map->EvalColor(sc);
    // The tolerance is about 25 float steps at this magnitude, room for rounding but not for a
    // different noise result. Equal channels make the colour grey.
    EXPECT_NEAR(c.r, 0.669018f, 1.5e-6f);
    EXPECT_NEAR(c.g, 0.669018f, 1.5e-6f);
    EXPECT_NEAR(c.b, 0.669018f, 1.5e-6f);
    EXPECT_EQ(c.a, 1.0f);

    {
        HeadlessMtlParams editor;
        ParamDlg* dlg = map->CreateParamDlg(nullptr, &editor);
        ASSERT_NE(dlg, nullptr);
        EXPECT_GE(editor.NumRollupPages(), 5);
        HWND main = editor.FindRollupPage("Parameters");
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(GetDlgItem(main, 1003)->items.size(), 7u);
        EXPECT_EQ(GetDlgItem(main, 1003)->items[6], "Worley (Voronoi)");
        // The dialog goes first, while both the editor holding its pages and the map it edits
        // still exist.
        dlg->DeleteThis();
    }
    map->DeleteMe();
}

// A plain TEST, so no fixture keeps the library loaded and reset() drops this test's own hold on
// it. The second round shows that unloading leaves the directory fit to register the same classes
// again.
TEST(NoisePluginLifetime, UnloadRemovesTheClassesAndReloadWorks) {
    for (int round = 0; round < 2; ++round) {
        std::string error;
        auto lib = LoadPlugin(pluginPath(), error);
        ASSERT_NE(lib, nullptr) << error;
        EXPECT_NE(ClassDirectory::instance().find(TEXMAP_CLASS_ID, varnex::VARNEX_NOISE_CLASS_ID), nullptr);
        EXPECT_EQ(lib->description(), "Varnex's Noise Map");
        lib.reset();
        // Only the host's directory is asked here, since descriptors and code from the library
        // must not be touched after the unload.
        EXPECT_EQ(ClassDirectory::instance().find(TEXMAP_CLASS_ID, varnex::VARNEX_NOISE_CLASS_ID), nullptr);
    }
}

}  // namespace
