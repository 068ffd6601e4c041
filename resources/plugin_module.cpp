/*
 * Keeps one module handle and one static text buffer for the whole library: attachModule stores
 * the handle that loadResourceString needs, so until it has run with a non-null handle every
 * string lookup returns null.
 */
#include "resources/plugin_module.h"

#include "host/ui.h"
#include "resources/resource_parts.h"

namespace varnex {

namespace {
HINSTANCE gModule = nullptr;
char gStringBuffer[256];
}  // namespace

void attachModule(HINSTANCE hInst, const char* library) {
    gModule = hInst;
    if (hInst) hInst->resources = &libraryResources(library);
}

HINSTANCE moduleHandle() { return gModule; }

const char* loadResourceString(int id) {
    if (!gModule) return nullptr;
    return LoadString(gModule, id, gStringBuffer, static_cast<int>(sizeof gStringBuffer)) > 0 ? gStringBuffer : nullptr;
}

}  // namespace varnex
