/*
 * Gathers the parts that register themselves at static initialisation and merges them, once per
 * library name, into sorted tables. A registration appends to the registry; libraryResources takes
 * the matching parts in name order, calls their functions, keeps the first entry of each id and
 * points the view at the result. The merge is cached, so a part registered after a library's first
 * request never reaches its tables. The registry is not locked.
 */
#include "resources/resource_parts.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace varnex {

namespace {

// A local static is constructed on first use, so registrations in other source files can run in
// any order; a namespace-scope vector might not exist yet when the first one does.
std::vector<ResourcePart>& registry() {
    static std::vector<ResourcePart> parts;
    return parts;
}

// The view points into the four vectors, so they must not change once it is filled, and a copy's
// view would still point into the original.
struct MergedResources {
    std::vector<StringEntry> strings;
    std::vector<DialogTemplate> dialogs;
    std::vector<MenuTemplate> menus;
    std::vector<BitmapResource> bitmaps;
    ModuleResources view;
};

}  // namespace

// Copies the part but not its two texts, which must therefore outlive the registry, as string
// literals do.
ResourcePartRegistration::ResourcePartRegistration(const ResourcePart& part) { registry().push_back(part); }

std::vector<ResourcePart> resourceParts(const char* library) {
    std::vector<ResourcePart> out;
    for (const ResourcePart& p : registry())
        if (std::strcmp(p.library, library) == 0) out.push_back(p);
    // Stable, so parts of equal name keep their registration order.
    std::stable_sort(out.begin(), out.end(),
                     [](const ResourcePart& a, const ResourcePart& b) { return std::strcmp(a.name, b.name) < 0; });
    return out;
}

const ModuleResources& libraryResources(const char* library) {
    // Map nodes do not move, so references returned earlier survive the merging of further
    // libraries.
    static std::map<std::string, MergedResources> merged;
    auto [it, fresh] = merged.try_emplace(library);
    MergedResources& m = it->second;
    if (!fresh) return m.view;

    for (const ResourcePart& p : resourceParts(library)) {
        const std::span<const StringEntry> strings = p.strings ? p.strings() : std::span<const StringEntry>();
        const std::span<const DialogTemplate> dialogs = p.dialogs ? p.dialogs() : std::span<const DialogTemplate>();
        for (const StringEntry& s : strings) {
            // Also drops a repeated id within a single part.
            const bool known = std::any_of(m.strings.begin(), m.strings.end(),
                                           [&](const StringEntry& e) { return e.id == s.id; });
            if (!known) m.strings.push_back(s);
        }
        for (const DialogTemplate& d : dialogs) {
            const bool known = std::any_of(m.dialogs.begin(), m.dialogs.end(),
                                           [&](const DialogTemplate& e) { return e.id == d.id; });
            if (!known) m.dialogs.push_back(d);
        }
        const std::span<const MenuTemplate> menus = p.menus ? p.menus() : std::span<const MenuTemplate>();
        for (const MenuTemplate& u : menus) {
            const bool known =
                std::any_of(m.menus.begin(), m.menus.end(), [&](const MenuTemplate& e) { return e.id == u.id; });
            if (!known) m.menus.push_back(u);
        }
        const std::span<const BitmapResource> bitmaps = p.bitmaps ? p.bitmaps() : std::span<const BitmapResource>();
        for (const BitmapResource& b : bitmaps) {
            const bool known =
                std::any_of(m.bitmaps.begin(), m.bitmaps.end(), [&](const BitmapResource& e) { return e.id == b.id; });
            if (!known) m.bitmaps.push_back(b);
        }
    }
    std::sort(m.strings.begin(), m.strings.end(), [](const StringEntry& a, const StringEntry& b) { return a.id < b.id; });
    std::sort(m.dialogs.begin(), m.dialogs.end(),
              [](const DialogTemplate& a, const DialogTemplate& b) { return a.id < b.id; });
    // Taken only after the last append and sort, because an append may reallocate the storage.
    m.view.strings = m.strings.data();
    m.view.numStrings = static_cast<int>(m.strings.size());
    m.view.dialogs = m.dialogs.data();
    m.view.numDialogs = static_cast<int>(m.dialogs.size());
    std::sort(m.menus.begin(), m.menus.end(), [](const MenuTemplate& a, const MenuTemplate& b) { return a.id < b.id; });
    m.view.menus = m.menus.data();
    m.view.numMenus = static_cast<int>(m.menus.size());
    std::sort(m.bitmaps.begin(), m.bitmaps.end(),
              [](const BitmapResource& a, const BitmapResource& b) { return a.id < b.id; });
    m.view.bitmaps = m.bitmaps.data();
    m.view.numBitmaps = static_cast<int>(m.bitmaps.size());
    return m.view;
}

}  // namespace varnex
