// Module entry point, exported entry points and class table of library VarnexNoise.
#include "libraries/VarnexNoise/plugin_main.h"

#include <iterator>

#include "host/plugins.h"
#include "maps/distortion/distortion_params.h"
#include "maps/gradient/gradient_control.h"
#include "maps/gradient/gradient_params.h"
#include "maps/noise/noise_params.h"
#include "maps/tile/tile_params.h"
#include "maps/wood/wood_params.h"
#include "resources/plugin_module.h"
#include "resources/varnex_noise/noise_ids.h"

#define VARNEX_EXPORT extern "C" __attribute__((visibility("default")))

namespace varnex {

namespace {

bool initialised = false;

// The descriptors in LibClassDesc order: noise, wood, tile, distortion, gradient.
ClassDesc* const* classTable(int& count) {
    static ClassDesc* const table[] = {
        GetVarnexNoiseDesc(),
        GetVarnexWoodDesc(),
        GetVarnexTileDesc(),
        GetVarnexDistortionDesc(),
        GetVarnexGradientDesc(),
    };
    count = static_cast<int>(std::size(table));
    return table;
}

}  // namespace

bool pluginInitialised() { return initialised; }

}  // namespace varnex

VARNEX_EXPORT BOOL DllMain(HINSTANCE hinstDLL, DWORD reason, void* reserved) {
    if (reason == DLL_PROCESS_ATTACH) varnex::attachModule(hinstDLL, "VarnexNoise");
    // One-time set-up of the first call. The headless host has no common controls to
    // initialise; the key editor's window class is registered here.
    if (!varnex::initialised) {
        varnex::initialised = true;
        varnex::registerGradientWindowClass(hinstDLL);
    }
    // The host unloads a module it detaches, so the window class whose procedure lives in
    // this module goes with it.
    if (reason == DLL_PROCESS_DETACH) UnregisterClass(varnex::kGradientWindowClass, hinstDLL);
    return TRUE;
}

VARNEX_EXPORT const char* LibDescription() {
    const char* s = varnex::loadResourceString(varnex::IDS_LIB_DESCRIPTION);
    return s ? s : "";
}

VARNEX_EXPORT int LibNumberClasses() {
    int count = 0;
    varnex::classTable(count);
    return count;
}

VARNEX_EXPORT ClassDesc* LibClassDesc(int i) {
    int count = 0;
    ClassDesc* const* table = varnex::classTable(count);
    return i >= 0 && i < count ? table[i] : nullptr;
}

VARNEX_EXPORT ULONG LibVersion() { return VERSION_3DSMAX; }

VARNEX_EXPORT int LibInitialize() { return 1; }

VARNEX_EXPORT int LibShutdown() { return 1; }
