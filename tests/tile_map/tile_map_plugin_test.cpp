// The tile map as the host finds it in the built library VarnexNoise.dlt: descriptor index 2,
// its class, and a map created through it that evaluates.
#include <gtest/gtest.h>

#include "host/plugins.h"
#include "host/texmap.h"
#include "tests/common/fake_sc.h"
#include "tests/common/map_test_support.h"
#include "tests/common/plugin_test_support.h"

namespace {

using TileMapPlugin = varnex::maptest::LoadedPlugin;

TEST_F(TileMapPlugin, LibraryOffersTheTileMapAtIndexTwo) {
    ASSERT_GE(lib->numClasses(), 3);
    ClassDesc* cd = lib->classDesc(2);
    ASSERT_NE(cd, nullptr);
    varnex::maptest::expectTexmapDescriptor(cd, "VarnexTile", Class_ID(0x7CB81794, 0x2C029E21), lib->module());
    EXPECT_EQ(ClassDirectory::instance().find(TEXMAP_CLASS_ID, cd->ClassID()), cd);

    auto* map = static_cast<Texmap*>(CreateInstance(TEXMAP_CLASS_ID, cd->ClassID()));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->NumSubTexmaps(), 7);
    EXPECT_EQ(map->NumRefs(), 11);
    Interval valid = FOREVER;
    map->Update(0, valid);
    // Channel 1 in real-world units: the body of the first tile is white, the mortar black.
    varnex::fake::FakeSC tile, mortar;
    tile.setUVW(1, Point3(2.0f, 1.0f, 0.0f));
    mortar.setUVW(1, Point3(4.0f, 1.0f, 0.0f));
    EXPECT_EQ(map->EvalColor(tile), AColor(1, 1, 1, 1));
    EXPECT_EQ(map->EvalColor(mortar), AColor(0, 0, 0, 1));
    EXPECT_EQ(map->Requirements(0) & MTLREQ_UV, MTLREQ_UV);
    map->DeleteMe();
}

}  // namespace
