// Where the tool finds its plug-ins: the folders named by --plugins (a colon-separated list)
// when given; else those of $VARNEX_PLUGIN_PATH (the same form), then the folders beside the
// tool's own real location: its own folder (a build tree) and ../lib/varnex/plugins (an
// installed tree). Every plug-in library of every folder loads; a library file name found
// in two folders loads from the first only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/plugins.h"

namespace varnex {

// The folder of the running tool, symbolic links resolved.
std::string toolFolder();

// The folders searched, in order, existing or not, each once.
std::vector<std::string> pluginSearchPath(const std::string& option);

struct LoadedPlugins {
    std::vector<std::unique_ptr<PluginLibrary>> libraries;
    std::vector<std::string> folders;   // the folders searched
    std::vector<std::string> errors;    // libraries that failed to load, folders named but missing
};

LoadedPlugins loadPlugins(const std::string& option);

}  // namespace varnex
