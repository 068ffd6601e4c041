// Shared by the tests that load the built VarnexNoise.dlt as the host does and link nothing of
// it: where the library is, and a fixture that holds it loaded for one test. A program that
// includes this is compiled with VARNEX_NOISE_DLT, the path of the library the build made.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "host/plugins.h"

#ifndef VARNEX_NOISE_DLT
#error "plug-in tests are compiled with VARNEX_NOISE_DLT, the path of the built VarnexNoise.dlt"
#endif

namespace varnex::maptest {

// VarnexNoise.dlt in the folder that VARNEX_BIN names when it is set (the test run sets it to
// the build's binary folder), else the library the build made.
inline std::string pluginPath() {
    const char* bin = std::getenv("VARNEX_BIN");
    return bin && *bin ? std::string(bin) + "/VarnexNoise.dlt" : std::string(VARNEX_NOISE_DLT);
}

// The library loaded for the test, without complaint, and unloaded after it.
class LoadedPlugin : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        lib = LoadPlugin(pluginPath(), error);
        ASSERT_NE(lib, nullptr) << error;
        EXPECT_TRUE(error.empty()) << error;
    }

    std::unique_ptr<PluginLibrary> lib;
};

}  // namespace varnex::maptest
