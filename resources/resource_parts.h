// The resources of a plug-in library are assembled from parts: each map (and the rollouts
// the maps share) contributes its string entries and dialog templates in files of its own,
// which register themselves at static initialisation. When the library is attached, the
// parts of that library are merged into the one ModuleResources the host reads.
#pragma once

#include <span>
#include <vector>

#include "host/ui.h"
#include "host/window.h"

namespace varnex {

// A part hands out its data through functions, so that it may come from tables that are
// built on first use; either may be none.
struct ResourcePart {
    const char* library;  // "VarnexNoise" or "Quiltor"
    const char* name;     // names the contributor; parts are merged in name order
    std::span<const StringEntry> (*strings)();
    std::span<const DialogTemplate> (*dialogs)();
    std::span<const MenuTemplate> (*menus)() = nullptr;
    std::span<const BitmapResource> (*bitmaps)() = nullptr;
};

// Define one of these at namespace scope beside the data it registers. The functions are
// called when the library is attached, after static initialisation.
struct ResourcePartRegistration {
    explicit ResourcePartRegistration(const ResourcePart& part);
};

// The registered parts of a library, in name order.
std::vector<ResourcePart> resourceParts(const char* library);

// The merged resources of a library, built on the first call: strings sorted by id, dialogs
// and menus sorted by number. An id that several parts define is taken from the first part
// in name order (the parts are meant to agree; a test checks that they do).
const ModuleResources& libraryResources(const char* library);

}  // namespace varnex
