// Module entry point, exported entry points and class table of library Quiltor: the entry
// pattern of the plug-in libraries with one class, the Quiltex map.
#include "host/plugins.h"
#include "maps/quiltex/quiltor_params.h"
#include "resources/plugin_module.h"

#define QUILTOR_EXPORT extern "C" __attribute__((visibility("default")))

// The library's description: text 1 of its string table, none when that cannot be loaded.
constexpr int IDS_LIB_DESCRIPTION = 1;

// The module handle is kept on process attach. The headless host has no thread
// notifications to switch off; the library registers no window class and initialises no
// common controls.
QUILTOR_EXPORT BOOL DllMain(HINSTANCE hinstDLL, DWORD reason, void* reserved) {
    if (reason == DLL_PROCESS_ATTACH) varnex::attachModule(hinstDLL, "Quiltor");
    return TRUE;
}

QUILTOR_EXPORT const char* LibDescription() { return varnex::loadResourceString(IDS_LIB_DESCRIPTION); }

QUILTOR_EXPORT int LibNumberClasses() { return 1; }

QUILTOR_EXPORT ClassDesc* LibClassDesc(int i) { return i == 0 ? quiltor::GetQuiltorDesc() : nullptr; }

QUILTOR_EXPORT ULONG LibVersion() { return VERSION_3DSMAX; }

QUILTOR_EXPORT int LibInitialize() { return 1; }

QUILTOR_EXPORT int LibShutdown() { return 1; }
