// Scene files: maps by name with their class, parameter values, sub-maps and animation keys,
// the render settings and, optionally, a scene of objects to render them on.
//
//   {
//     "varnex": 1,
//     "maps": {
//       "wall":  { "class": "VarnexTile",
//                  "params":  { "style": "Flemish Bond", "size": 1, "edgeWidth": 0.08 },
//                  "Mapping": { "xyz_map": "Explicit Map Channel Real world" },
//                  "maps":    { "map1": "brick" } },
//       "brick": { "class": "VarnexNoise",
//                  "params":  { "color1": [0.45, 0.16, 0.10], "fractalType": "fBm",
//                               "phase": { "keys": [[0, 0], [4800, 10]] } } }
//     },
//     "render": { "map": "wall", "view": "plane", "width": 512, "height": 512, "samples": 4 }
//   }
//
// A parameter is named by its internal name; where two blocks of a map share a name it is
// qualified by its block ("Mapping.seed", or the block ID, "3.bmap1"), or set in an object
// named after its block ("Mapping": {...}). Values are the stored values: numbers, true and
// false, colours and points as arrays, strings; a drop-down takes its list text or its
// position; a texture-map parameter takes the name of another map of the scene; a reference
// target with parameter blocks (the texture output) takes an object of its own parameters;
// the curve control takes a list of points. An animatable value may be given as keys,
// { "keys": [[time, value], ...] }, times in ticks, or in frames when the render settings
// say "timeUnit": "frames".
//
// The "scene" section holds a camera, lights and a list of objects: planes, boxes, spheres
// and particle systems, each with a node handle and an object transform. A particle system
// lists its particles, or has an emitter make them from a seed:
//
//   { "type": "particles", "handle": 9, "count": 200, "seed": 3,
//     "emitter": { "shape": "box", "size": [100, 100, 50] },   // or { "shape": "sphere", "radius": 50 }
//     "direction": [0, 0, 1], "spread": 30, "speed": 40, "speedVariation": 0.2,  // units a second
//     "size": 6, "sizeVariation": 0.3, "life": 9600, "lifeVariation": 0.1, "emit": [0, 4800] }
//   { "type": "particles", "size": 6, "life": 9600,
//     "particles": [ { "position": [0, 0, 0], "velocity": [10, 0, 0], "birth": 0, "life": 4800, "size": 8 } ] }
//
// A sample's mtlNum is its particle number unless "mtlNumByParticle" is false.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/render/renderer.h"
#include "app/render/view.h"
#include "app/scene/file_names.h"
#include "app/scene/located_json.h"
#include "host/node.h"
#include "host/params.h"
#include "host/texmap.h"

namespace varnex {

// The "render" settings of a scene.
struct RenderRequest {
    std::string map;             // the map to render; empty: the one map no other map uses
    std::string view = "sphere"; // sphere, plane, box, bake or scene
    int width = 256;
    int height = 256;
    int samples = 1;
    TimeValue time = 0;          // ticks
    std::vector<OutputKind> outputs{OutputKind::Color};  // rendered in one pass
    bool realWorld = false;      // channel 1 in object units on the plane, box and bake views
    float bakeSize = 100.0f;     // object units covered by a bake
    std::string object;          // the bake view: a mesh object of the scene, baked into its UV layout
    bool filterMaps = true;
    float bumpAmount = 0.3f;
    std::optional<bool> lit;
    int depth = 0;               // bits per channel of the image; 0: the format's default
    bool frames = false;         // times of the file in frames
    float fps = 30.0f;
};

// A set of images a map was read with ("images", image_set.h): its entries and the bitmap
// textures they became, so that the scene written back can keep the set as it was given.
struct ImageSet {
    Texmap* map = nullptr;
    BlockID block = 0;                 // the table of sub-maps the bitmaps were appended to
    ParamID table = 0;
    int first = 0;                     // the set's first place in that table
    std::vector<std::string> entries;  // the files and folders as the maps see them; folders end in '/'
    std::vector<std::string> files;    // the file of each bitmap, in table order
    std::vector<Texmap*> bitmaps;
};

class Scene {
public:
    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Adds a map under a name and holds it.
    void add(const std::string& name, Texmap* map);
    // Maps in the order of the file.
    const std::vector<std::pair<std::string, Texmap*>>& maps() const { return maps_; }
    Texmap* find(const std::string& name) const;
    // The map the render settings name (or the one root map); none when there is no choice.
    Texmap* renderMap() const;
    // The view of the render settings: a built-in view or the scene's own objects.
    ViewDesc view() const;

    // Nodes that node parameters reference (scene_nodes.h): the named objects' and the
    // helpers'. The scene holds them.
    void addNode(HostNode* node, bool helper);
    HostNode* findNode(const std::string& name) const;
    const std::vector<HostNode*>& nodes() const { return nodes_; }
    const std::vector<HostNode*>& helpers() const { return helpers_; }

    RenderRequest render;
    std::optional<ViewDesc> customView;  // the "scene" section
    std::vector<ImageSet> imageSets;     // in the order of their maps
    GivenFileNames fileNames;            // how the scene file gave the files it names

private:
    class Holder;
    std::unique_ptr<Holder> holder_;
    std::vector<std::pair<std::string, Texmap*>> maps_;
    std::unordered_map<std::string, Texmap*> byName_;  // the first map of each name
    std::vector<HostNode*> nodes_, helpers_;
};

// Reads a scene file; errors throw SceneError naming the file, the line and the parameter.
// Only a regular file of at most sceneFileLimit() bytes is read (a FIFO or a device is
// refused before it is opened for long).
std::unique_ptr<Scene> readScene(const std::string& path);

// The largest scene file readScene takes, 64 MiB unless set (the tool's --max-scene-size).
constexpr uintmax_t kDefaultSceneFileLimit = uintmax_t{64} << 20;
uintmax_t sceneFileLimit();
void setSceneFileLimit(uintmax_t bytes);
// The same from text, with the name to report in errors.
std::unique_ptr<Scene> parseScene(const std::string& text, const std::string& fileName);

// Sets one parameter of a map of a read scene from a JSON value, named, typed and checked as
// the "params" of a scene file are; errors throw SceneError starting "origin:1: ".
void setMapParam(Scene& scene, const std::string& map, const std::string& param, const std::string& value,
                 const std::string& origin);

// The scene in canonical form: maps in scene order, every value that differs from a new map
// of its class (all keys of animated values), the render settings that differ from their
// defaults. Reading it back gives the same maps. An image set still as it was read is written
// as its "images". Every file name (images, mesh files, sets) is written for a scene file in
// folder (the written file's; empty: in place of the scene read, as on standard output) as
// GivenFileNames::written names it, so that the scene read back finds the same files.
std::string sceneText(const Scene& scene, const std::string& folder = "");
// Writes sceneText through a temporary file in the same folder, renamed at the end; on
// failure false with a message, and nothing is left behind. A write-protected target is
// refused unless force.
bool writeScene(const Scene& scene, const std::string& path, std::string& error, bool force = false);

// The scene rendered when none is given: veined marble on the sample sphere.
extern const char* const DEMO_SCENE;

}  // namespace varnex
