// `varnex edit SCENE`: the material editor in a browser, served by the tool.
#pragma once

#include <string>

namespace CLI {
class App;
}

namespace varnex {

struct EditOptions {
    std::string scene;
    std::string pluginPath;  // --plugins: folders, colon-separated
    int port = 0;           // 0: a free port
    int previewSize = 512;  // the longer side of the full preview
    bool open = false;      // open the address with the desktop's browser (xdg-open)
};

// Adds the subcommand "edit" with its options to the tool's command line; pluginsHelp is the
// tool's text for --plugins.
CLI::App* addEditCommand(CLI::App& app, EditOptions& options, const char* pluginsHelp);

// Serves the editor until the process is interrupted or terminated; the tool's exit code.
int editCommand(const EditOptions& options);

}  // namespace varnex
