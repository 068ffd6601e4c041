/*
 * Resolves the file names of a scene on reading and turns them back into names for a scene file on
 * writing. scenePath joins a name to the scene's folder, which loses how it was given;
 * GivenFileNames therefore keeps that form under the resolved name, and written looks it up by
 * exactly that string. readFrom sets the folder written falls back on when it gets none, so it has
 * to run before such a call.
 */
#include "app/scene/file_names.h"

#include <algorithm>
#include <filesystem>

namespace varnex {

namespace fs = std::filesystem;

std::string scenePath(const std::string& sceneFile, const std::string& name) {
    const fs::path p(name);
    if (name.empty() || p.is_absolute()) return name;
    const fs::path folder = fs::path(sceneFile).parent_path();
    if (!fs::exists(fs::path(sceneFile))) return name;
    // Normalizing can remove a leading "..": "../img/a.jpg" in examples/wall.json becomes
    // "img/a.jpg".
    return (folder / p).lexically_normal().string();
}

namespace {

// A whole path without a trailing separator, so that a folder compares as its name.
fs::path whole(const fs::path& p) {
    std::error_code ec;
    fs::path a = fs::absolute(p, ec);
    a = (ec ? p : a).lexically_normal();
    // A trailing separator leaves an empty last part, so "/a/b/" becomes "/a/b" through
    // parent_path; the root has no name either but must stay.
    return a.has_filename() || a == a.root_path() ? a : a.parent_path();
}

// Whether two whole paths have a folder in common below the root.
bool shareAFolder(const fs::path& a, const fs::path& b) {
    const auto common = std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first;
    // The root counts as one part: "/work/a" and "/work/b" match in two and pass, "/work/a" and
    // "/tmp/b" match in one and do not.
    return std::distance(a.begin(), common) > (a.has_root_path() ? 1 : 0);
}

}  // namespace

GivenFileNames::Form GivenFileNames::formOf(const std::string& given) {
    const fs::path p(given);
    const fs::path normal = p.lexically_normal();
    // Tested after normalizing, so "a/../../b" climbs and "a/../b" does not.
    return {p.is_absolute(), !normal.empty() && *normal.begin() == ".."};
}

void GivenFileNames::readFrom(const std::string& sceneFile) {
    std::error_code ec;
    // Made whole before its parent is taken: a bare "wall.json" would otherwise give an empty
    // folder, which means none.
    home_ = fs::exists(sceneFile, ec) ? whole(fs::path(sceneFile)).parent_path().string() : "";
}

void GivenFileNames::note(const std::string& seen, const std::string& given) {
    if (seen.empty()) return;
    // One file given twice, once absolute: it stays absolute.
    const Form f = formOf(given);
    const auto [it, added] = forms_.try_emplace(seen, f);
    if (!added) {
        // Flags only turn from false to true, so the order of the notes does not matter.
        it->second.absolute = it->second.absolute || f.absolute;
        it->second.climbs = it->second.climbs || f.climbs;
    }
}

std::string GivenFileNames::written(const std::string& seen, const std::string& folder) const {
    if (seen.empty()) return seen;
    const auto it = forms_.find(seen);
    const Form f = it != forms_.end() ? it->second : formOf(seen);
    if (f.absolute) return seen;
    const fs::path file = whole(seen);
    std::string text = file.generic_string();
    std::error_code ec;
    const fs::path base = whole(!folder.empty() ? fs::path(folder) : !home_.empty() ? fs::path(home_) : fs::current_path(ec));
    const fs::path rel = file.lexically_relative(base);
    // An empty rel means there is no relative way, as between different roots; text then stays the
    // whole path.
    if (!rel.empty() && (*rel.begin() != ".." || (f.climbs && shareAFolder(file, base)))) text = rel.generic_string();
    if (seen.back() == '/' && text.back() != '/') text += '/';
    return text;
}

}  // namespace varnex
