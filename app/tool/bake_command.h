// `varnex bake SCENE --object NAME -o FILE`: the scene's map baked into the UV layout of one
// of its mesh objects, every requested output from one pass, one file per output ({output}) or
// the named channels of one OpenEXR, one per UDIM tile (<UDIM>) and frame (####), the whole
// tile or a farm's piece of it, colour-managed and written like the render's files. It takes
// the options of `varnex render` under the same names (SharedOptions).
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "app/tool/shared_options.h"

namespace varnex {

class Scene;

struct BakeCommandOptions : SharedOptions {
    std::string scene, object;  // object: empty takes the scene's render "object"
    int size = 1024;            // texels across and down a tile unless --width or --height say
    int margin = 16;
    int channel = 1;
};

// Adds the bake subcommand with its options to the tool's command line.
CLI::App* addBakeCommand(CLI::App& app, BakeCommandOptions& o);

// Exit code: 0 done, 1 the scene, the mesh or an image failed, 2 a bad setting, 130 stopped
// by Ctrl-C (no image is written).
int bakeCommand(const BakeCommandOptions& o);

// The same for a scene already read (with its plug-ins loaded and the overrides applied), as
// `varnex render` does for a bake view that names a mesh object (render "object").
int bakeScene(Scene& scene, const std::string& sceneName, const BakeCommandOptions& o);

}  // namespace varnex
