// Key tables in scene files: a gradient's keys written as one list, each key
// [position, colour] or [position, colour, "map name"], in place of the three parallel
// tables ("positions", "colors", "submaps") the map keeps. Positions and colours may be
// animated ({"keys": [[time, value], ...]}), a colour has three or four numbers.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/scene/located_json.h"
#include "app/scene/map_params.h"

namespace varnex {

// The most keys a key table of a scene file holds: every key number lies within the range of
// the key number field (0 to 100000); a real ramp has tens of keys. The bound keeps the tables
// and the key model a file makes in proportion to what any scene needs.
constexpr size_t MAX_KEYS = 100000;

// Fails at the first entry past MAX_KEYS of a list at pointer p that fills a key table; what
// starts the message ("map \"x\", \"keys\"").
void checkKeyCount(const LocatedJson& doc, const nlohmann::ordered_json& list, const std::string& p,
                   const std::string& what);

// The three tables of a map that keeps keys: one block with table parameters named
// "positions" (floats), "colors" (colours) and "submaps" (texture maps).
struct KeyTableSlots {
    IParamBlock2* block = nullptr;
    const ParamDef* positions = nullptr;
    const ParamDef* colors = nullptr;
    const ParamDef* submaps = nullptr;
    explicit operator bool() const { return block != nullptr; }
    bool holds(const ParamDef* d) const { return d == positions || d == colors || d == submaps; }
};

// The key tables of an object's blocks, or none when it keeps no keys.
KeyTableSlots keyTableSlots(const std::vector<IParamBlock2*>& blocks);

// One key of a "keys" list, with the JSON pointers of its parts for the reader's messages.
struct SceneKey {
    nlohmann::ordered_json position, color;
    std::string positionPointer, colorPointer;
    bool hasMap = false;        // a third element was given
    std::string map;            // its name; empty for null (no map)
    std::string mapPointer;
};

// Checks the shape of a "keys" list at pointer p and returns its keys; a key that is not
// [position, colour] or [position, colour, map], a position that is not a number (or an
// animated number), a colour that is not a list of numbers or a map that is not a name fails
// with the file, the line and the key's number. ctx starts every message ("map \"x\": ").
std::vector<SceneKey> parseKeyTable(const LocatedJson& doc, const nlohmann::ordered_json& v, const std::string& p,
                                    const std::string& ctx);

// One key as the writer gives it: [position, colour], with the map's name when it has one.
nlohmann::ordered_json keyJson(const nlohmann::ordered_json& position, const nlohmann::ordered_json& color,
                               const nlohmann::ordered_json& map);

}  // namespace varnex
