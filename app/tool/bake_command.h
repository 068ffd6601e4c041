// `varnex bake SCENE --object NAME -o FILE`: the scene's map baked into the UV layout of one
// of its mesh objects, every requested output from one pass, one file per output ({output})
// and UDIM tile (<UDIM>), colour-managed and written like the render's files.
#pragma once

#include <optional>
#include <string>

#include <CLI/CLI.hpp>

namespace varnex {

class Scene;

struct BakeCommandOptions {
    std::string scene, object, image, map;  // object: empty takes the scene's render "object"
    std::string outputs = "color";   // a comma-separated list of outputs
    std::string normals = "opengl";
    std::string colorSpace, colorConfig, compression;
    std::optional<int> width, height, samples, time, depth;
    int size = 1024;
    int margin = 16;
    int channel = 1;
    int threads = 0;
    std::optional<double> maxMemory;  // MiB the baked images may take; none: as varnex render
    uint64_t maxSceneSize = 0;        // --max-scene-size, MiB; 0: the scene reader's default limit
    bool noFilter = false;
    bool force = false;               // replace write-protected images
    bool alpha = false;               // normal maps keep their alpha
    std::string pluginPath;
};

// Adds the bake subcommand with its options to the tool's command line.
CLI::App* addBakeCommand(CLI::App& app, BakeCommandOptions& o);

// Exit code: 0 done, 1 the scene, the mesh or an image failed, 2 a bad setting, 130 stopped
// by Ctrl-C (no image is written).
int bakeCommand(const BakeCommandOptions& o);

// The same for a scene already read (with its plug-ins loaded), as `varnex render` does for
// a bake view that names a mesh object (render "object").
int bakeScene(Scene& scene, const std::string& sceneName, const BakeCommandOptions& o);

}  // namespace varnex
