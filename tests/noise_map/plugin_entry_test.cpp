// The module entry point and the string loader, linked into the test program directly so
// that their state can be watched from the first call on.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "host/plugins.h"
#include "libraries/VarnexNoise/plugin_main.h"
#include "resources/plugin_module.h"
#include "resources/resource_parts.h"

extern "C" {
BOOL DllMain(HINSTANCE hinstDLL, DWORD reason, void* reserved);
const char* LibDescription();
int LibNumberClasses();
ClassDesc* LibClassDesc(int i);
ULONG LibVersion();
int LibInitialize();
int LibShutdown();
}

namespace varnex {
namespace {

const std::string kLong(300, 'x');
const StringEntry kLongStrings[] = {{9999, kLong.c_str()}, {1, "other library"}};
const ResourcePartRegistration kTestPart({"StringLoaderTest", "long", [] { return std::span<const StringEntry>(kLongStrings); },
                                          nullptr});

// One sequence: the state before, at and after the first calls can only be seen once.
TEST(PluginEntry, FirstCallsAttachAndInitialise) {
    EXPECT_FALSE(pluginInitialised());
    EXPECT_EQ(moduleHandle(), nullptr);
    EXPECT_EQ(loadResourceString(1), nullptr);
    EXPECT_STREQ(LibDescription(), "");

    // The first call of any kind sets the flag; only attach keeps the module.
    HostModule module;
    module.path = "VarnexNoise.dlt";
    EXPECT_EQ(DllMain(&module, DLL_PROCESS_DETACH, nullptr), TRUE);
    EXPECT_TRUE(pluginInitialised());
    EXPECT_EQ(moduleHandle(), nullptr);
    EXPECT_EQ(module.resources, nullptr);

    EXPECT_EQ(DllMain(&module, DLL_PROCESS_ATTACH, nullptr), TRUE);
    EXPECT_EQ(moduleHandle(), &module);
    ASSERT_NE(module.resources, nullptr);
    EXPECT_STREQ(LibDescription(), "Varnex's Noise Map");
    EXPECT_EQ(LibVersion(), 0x2EE02100u);
    EXPECT_EQ(LibInitialize(), 1);
    EXPECT_EQ(LibShutdown(), 1);
    EXPECT_GE(LibNumberClasses(), 1);
    EXPECT_EQ(LibClassDesc(LibNumberClasses()), nullptr);
    ASSERT_NE(LibClassDesc(0), nullptr);
    EXPECT_EQ(LibClassDesc(0)->HInstance(), &module);

    // Detach does nothing.
    EXPECT_EQ(DllMain(&module, DLL_PROCESS_DETACH, nullptr), TRUE);
    EXPECT_EQ(moduleHandle(), &module);
    EXPECT_STREQ(loadResourceString(3), "VarnexNoise");
}

TEST(PluginEntry, StringLoaderSharesOneBuffer) {
    HostModule module;
    DllMain(&module, DLL_PROCESS_ATTACH, nullptr);
    const char* a = loadResourceString(3);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a, "VarnexNoise");
    const char* b = loadResourceString(4);
    EXPECT_EQ(a, b);
    EXPECT_STREQ(a, "Parameters");
    EXPECT_EQ(loadResourceString(424242), nullptr);
    EXPECT_EQ(loadResourceString(-1), nullptr);

    // At most 255 characters and the terminator.
    HostModule other;
    attachModule(&other, "StringLoaderTest");
    const char* s = loadResourceString(9999);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::strlen(s), 255u);
    EXPECT_EQ(std::string(s), kLong.substr(0, 255));
    EXPECT_STREQ(loadResourceString(1), "other library");
    attachModule(&module, "VarnexNoise");
    EXPECT_STREQ(loadResourceString(1), "Varnex's Noise Map");
}

}  // namespace
}  // namespace varnex
