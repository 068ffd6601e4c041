// `varnex params CLASS`: every parameter of every block of a class as a scene file names it,
// with its label, type, range, the value a new map has (after its reset), the texts of a
// drop-down, whether it animates, and the map's sub-map slots; --json for scripts.
#pragma once

#include <optional>
#include <string>

namespace varnex {

struct ParamsOptions {
    std::string className;
    std::string pluginPath;
    bool json = false;
};

// Exit code: 0 listed, 1 no such class (with the nearest names).
int paramsCommand(const ParamsOptions& options);

// What `varnex params CLASS --json` prints, for the plug-ins already loaded; none, with the
// message the command prints (the nearest names among the known classes), when the class is
// unknown or makes no map.
std::optional<std::string> paramsJson(const std::string& className, std::string& error);

}  // namespace varnex
