// Scene nodes that parameters reference by name: every named object of the "scene" section
// is a node at the object's transform, and "helpers" add nodes of their own, placed and
// animated by keys (a helper is a pure transform; nothing renders it):
//
//   "helpers": [ { "name": "probe", "position": { "keys": [[0, [0, 0, 60]], [4800, [80, 0, 60]]] },
//                  "rotation": [0, 30, 0], "scale": [1, 1, 1] } ]
//
// A node parameter of a map names one: "params": { "node": "probe" }.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/render/view.h"
#include "app/scene/located_json.h"
#include "host/node.h"

namespace varnex {

// The node of a named object, at its transform; none for an unnamed one.
HostNode* objectNode(const ObjectDesc& object);

// The helpers of a "helpers" list at pointer p; a helper without a name, a name given twice
// (or taken by an object: taken lists the names in use), a point that is not [x, y, z] or keys
// that are not [[time, [x, y, z]], ...] fail with the file and the line. ticks turns a scene
// time into ticks.
std::vector<HostNode*> readHelpers(const LocatedJson& doc, const nlohmann::ordered_json& list, const std::string& p,
                                   const std::vector<std::string>& taken, double ticksPerUnit);

// The helpers as the canonical writer gives them.
nlohmann::ordered_json helpersJson(const std::vector<HostNode*>& helpers);

}  // namespace varnex
