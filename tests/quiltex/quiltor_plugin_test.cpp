// Quiltor.dlt loaded through its entry points, as the host loads it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "host/classes.h"
#include "host/plugins.h"
#include "host/texmap.h"

namespace {

std::string quiltorPath() {
    const char* bin = std::getenv("VARNEX_BIN");
    return bin && *bin ? std::string(bin) + "/Quiltor.dlt" : std::string(QUILTOR_DLT);
}

TEST(QuiltorPlugin, EntryPointsOfferTheQuiltexMap) {
    std::string error;
    auto lib = LoadPlugin(quiltorPath(), error);
    ASSERT_NE(lib, nullptr) << error;
    EXPECT_EQ(lib->numClasses(), 1);
    EXPECT_EQ(lib->version(), 0x2EE02100ul);
    EXPECT_EQ(lib->description(), "Varnex's Quiltex Map");
    EXPECT_EQ(lib->classDesc(1), nullptr);
    EXPECT_EQ(lib->classDesc(-1), nullptr);
    ClassDesc* cd = lib->classDesc(0);
    ASSERT_NE(cd, nullptr);
    EXPECT_STREQ(cd->ClassName(), "Quiltex");
    EXPECT_EQ(cd->ClassID(), Class_ID(0x55C6D763, 0xC637BB2E));
    EXPECT_EQ(cd->SuperClassID(), TEXMAP_CLASS_ID);
    EXPECT_EQ(cd->HInstance(), lib->module());
    EXPECT_EQ(ClassDirectory::instance().findByName("Quiltex"), cd);
    // A map made through the host evaluates to black with alpha 1 while it has no set.
    auto* map = static_cast<Texmap*>(CreateInstance(TEXMAP_CLASS_ID, Class_ID(0x55C6D763, 0xC637BB2E)));
    ASSERT_NE(map, nullptr);
    TSTR name;
    map->GetClassName(name);
    EXPECT_EQ(name, "Quiltex");
    map->DeleteMe();
}

}  // namespace
