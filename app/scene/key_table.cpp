/*
 * Finds the parallel key tables among a map's parameter blocks and converts between JSON and
 * single keys. parseKeyTable checks the outer shape and the count, then each key in turn, and
 * copies its parts with their JSON pointers, so that later messages can still name the right line.
 * The first fault throws through LocatedJson::fail, so a caller gets the complete list or nothing;
 * no parameter block is changed here.
 */
#include "app/scene/key_table.h"

#include <cstring>

namespace varnex {

namespace {

using ojson = nlohmann::ordered_json;

const ParamDef* tableParam(IParamBlock2* pb, const char* name, int base) {
    const ParamDef* d = pb->GetDesc()->FindParamDefByName(name);
    // Name and type must both fit: a parameter of the right name that holds a single value, or a
    // table of another base type, counts as absent.
    return d && isTab(d->type) && baseType(d->type) == base ? d : nullptr;
}

std::string kindOf(const ojson& v) {
    if (v.is_null()) return "null";
    if (v.is_boolean()) return "a boolean";
    if (v.is_number()) return "a number";
    if (v.is_string()) return "a string";
    // The length is given because it is often what is wrong: a key with four parts is reported as
    // "a list of 4".
    if (v.is_array()) return "a list of " + std::to_string(v.size());
    return "an object";
}

// A number, or an animated value whose shape the value reader checks.
bool numberOrKeys(const ojson& v) { return v.is_number() || (v.is_object() && v.contains("keys")); }

bool colorOrKeys(const ojson& v) {
    // Only the presence of "keys" is tested here, not what it holds.
    if (v.is_object() && v.contains("keys")) return true;
    if (!v.is_array() || (v.size() != 3 && v.size() != 4)) return false;
    for (const ojson& c : v)
        if (!c.is_number()) return false;
    // Any numbers pass, also those outside 0 to 1; no range is checked here.
    return true;
}

}  // namespace

void checkKeyCount(const LocatedJson& doc, const ojson& list, const std::string& p, const std::string& what) {
    // Entries count from 0, so index MAX_KEYS is the first one too many. A value that is no list
    // passes, and its shape is left to the caller.
    if (list.is_array() && list.size() > MAX_KEYS)
        doc.fail(LocatedJson::child(p, MAX_KEYS), what + " has more than " + std::to_string(MAX_KEYS) + " keys");
}

KeyTableSlots keyTableSlots(const std::vector<IParamBlock2*>& blocks) {
    for (IParamBlock2* pb : blocks) {
        // Starts afresh for each block: the three tables must lie in the same one, and a block
        // with only two of them adds nothing to the next.
        KeyTableSlots s;
        s.positions = tableParam(pb, "positions", TYPE_FLOAT);
        s.colors = tableParam(pb, "colors", TYPE_FRGBA);
        s.submaps = tableParam(pb, "submaps", TYPE_TEXMAP);
        if (s.positions && s.colors && s.submaps) {
            s.block = pb;
            return s;
        }
    }
    return {};
}

std::vector<SceneKey> parseKeyTable(const LocatedJson& doc, const ojson& v, const std::string& p,
                                    const std::string& ctx) {
    if (!v.is_array())
        doc.fail(p, ctx + "\"keys\": a list of keys [position, colour] or [position, colour, \"map\"], not " + kindOf(v));
    // Checked before the loop, so an oversized list is refused before any key is copied.
    checkKeyCount(doc, v, p, ctx + "\"keys\"");
    std::vector<SceneKey> keys;
    for (size_t i = 0; i < v.size(); ++i) {
        const ojson& k = v[i];
        const std::string kp = LocatedJson::child(p, i);
        const std::string which = ctx + "key " + std::to_string(i) + ": ";
        if (!k.is_array() || (k.size() != 2 && k.size() != 3))
            doc.fail(kp, which + "a key is [position, colour] or [position, colour, \"map\"], not " + kindOf(k));
        SceneKey key;
        key.position = k[0];
        // The pointers are set before the checks below, which use them to place their errors.
        key.positionPointer = LocatedJson::child(kp, 0);
        key.color = k[1];
        key.colorPointer = LocatedJson::child(kp, 1);
        if (!numberOrKeys(key.position)) doc.fail(key.positionPointer, which + "the position is a number, not " + kindOf(k[0]));
        if (!colorOrKeys(key.color))
            doc.fail(key.colorPointer, which + "the colour is [r, g, b] or [r, g, b, a], not " + kindOf(k[1]));
        if (k.size() == 3) {
            // Keeps [p, c] apart from [p, c, null]: both leave the map name empty, but only the
            // second sets hasMap.
            key.hasMap = true;
            key.mapPointer = LocatedJson::child(kp, 2);
            if (!k[2].is_null() && !k[2].is_string())
                doc.fail(key.mapPointer, which + "the map is the name of a map (or null), not " + kindOf(k[2]));
            if (k[2].is_string()) key.map = k[2].get<std::string>();
        }
        // Keys stay in file order; they are neither sorted by position nor checked for equal
        // positions.
        keys.push_back(std::move(key));
    }
    return keys;
}

ojson keyJson(const ojson& position, const ojson& color, const ojson& map) {
    ojson k = ojson::array({position, color});
    // A null map is left out instead of written as null, so the key has two parts and reads back
    // with hasMap false.
    if (!map.is_null()) k.push_back(map);
    return k;
}

}  // namespace varnex
