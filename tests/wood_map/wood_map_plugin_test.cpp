// The wood map as the host finds it in the built library VarnexNoise.dlt: descriptor index 1,
// its class, and a map created through it that evaluates.
#include <gtest/gtest.h>

#include "host/plugins.h"
#include "host/texmap.h"
#include "tests/common/fake_sc.h"
#include "tests/common/map_test_support.h"
#include "tests/common/plugin_test_support.h"

namespace {

using WoodMapPlugin = varnex::maptest::LoadedPlugin;

TEST_F(WoodMapPlugin, LibraryOffersTheWoodMapAtIndexOne) {
    ASSERT_GE(lib->numClasses(), 2);
    ClassDesc* cd = lib->classDesc(1);
    ASSERT_NE(cd, nullptr);
    varnex::maptest::expectTexmapDescriptor(cd, "VarnexWood", Class_ID(0x2BF7396B, 0x783D8F00), lib->module());
    EXPECT_EQ(ClassDirectory::instance().find(TEXMAP_CLASS_ID, cd->ClassID()), cd);

    auto* map = static_cast<Texmap*>(CreateInstance(TEXMAP_CLASS_ID, cd->ClassID()));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->NumSubTexmaps(), 21);
    EXPECT_EQ(map->NumRefs(), 27);
    Interval valid = FOREVER;
    map->Update(0, valid);
    varnex::fake::FakeSC sc;
    sc.p = Point3(1.5f, -2.0f, 4.0f);
    const AColor c = map->EvalColor(sc);
    EXPECT_EQ(c.a, 1.0f);
    EXPECT_GT(c.r, c.b) << "wood is brown: more red than blue";
    map->DeleteMe();
}

}  // namespace
