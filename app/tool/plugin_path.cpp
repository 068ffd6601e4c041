#include "app/tool/plugin_path.h"

#include <cstdlib>
#include <filesystem>
#include <set>

#include "app/scene/located_json.h"

namespace varnex {

namespace {

namespace fs = std::filesystem;

// Empty parts are dropped, so "a::b:" gives a and b. After a trailing colon start equals the size,
// where substr still works and gives an empty part.
std::vector<std::string> splitPath(const std::string& list) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= list.size()) {
        const size_t colon = list.find(':', start);
        const std::string part = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!part.empty()) out.push_back(part);
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return out;
}

}  // namespace

std::string toolFolder() {
    std::error_code ec;
    const fs::path exe = fs::canonical("/proc/self/exe", ec);
    // Without a readable /proc link the current folder stands in.
    return ec ? std::string(".") : exe.parent_path().string();
}

std::vector<std::string> pluginSearchPath(const std::string& option) {
    std::vector<std::string> folders;
    if (!option.empty()) {
        folders = splitPath(option);
    } else {
        if (const char* env = std::getenv("VARNEX_PLUGIN_PATH")) folders = splitPath(env);
        const fs::path own = toolFolder();
        folders.push_back(own.string());
        folders.push_back((own.parent_path() / "lib" / "varnex" / "plugins").string());
    }
    std::vector<std::string> unique;
    std::set<std::string> seen;
    for (const std::string& f : folders) {
        std::error_code ec;
        // Two spellings of one folder count as one, but the first spelling is kept for messages.
        // The weak form also resolves paths that don't exist.
        const fs::path real = fs::weakly_canonical(f, ec);
        if (seen.insert(ec ? f : real.string()).second) unique.push_back(f);
    }
    return unique;
}

LoadedPlugins loadPlugins(const std::string& option) {
    LoadedPlugins out;
    out.folders = pluginSearchPath(option);
    std::set<std::string> names;
    for (const std::string& folder : out.folders) {
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) {
            // Folders the user names must be there; the tool's own may not all exist.
            if (!option.empty()) out.errors.push_back("the plug-in folder " + printable(folder) + " does not exist");
            continue;
        }
        std::vector<std::string> errors;
        for (auto& lib : LoadPluginFolder(folder, errors, &names)) out.libraries.push_back(std::move(lib));
        // The loader's messages name files of the folder the user gave.
        for (const std::string& e : errors) out.errors.push_back(printable(e));
    }
    return out;
}

}  // namespace varnex
