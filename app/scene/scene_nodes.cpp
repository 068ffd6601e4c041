/*
 * Turns the "helpers" list of a scene into nodes and back into JSON, and makes the node that
 * stands for a named object. readHelpers checks an entry, then passes its position, rotation and
 * scale to readKeyed, which fills the node's tracks from one constant point or from keys;
 * helpersJson goes the other way through keyedJson. Nodes are made with new and handed to the
 * caller. The checks rely on doc.fail throwing, since the code after a failed test takes the input
 * as valid.
 */
#include "app/scene/scene_nodes.h"

#include <algorithm>
#include <cmath>

namespace varnex {

namespace {

using ojson = nlohmann::ordered_json;

std::string kindOf(const ojson& v) {
    if (v.is_null()) return "null";
    if (v.is_boolean()) return "a boolean";
    if (v.is_number()) return "a number";
    if (v.is_string()) return "a string";
    if (v.is_array()) return "a list";
    return "an object";
}

// Finiteness is tested on the float, not on the parsed double: 1e39 is a good double but becomes
// infinite as a float, so it is refused.
bool isPoint(const ojson& v) {
    if (!v.is_array() || v.size() != 3) return false;
    for (const ojson& c : v)
        if (!c.is_number() || !std::isfinite(c.get<float>())) return false;
    return true;
}

// Call only after isPoint has accepted v; the elements are read unchecked.
Point3 pointOf(const ojson& v) { return Point3(v[0].get<float>(), v[1].get<float>(), v[2].get<float>()); }

// A point, or keys of points.
void readKeyed(const LocatedJson& doc, const ojson& v, const std::string& p, const std::string& what,
               double ticksPerUnit, KeyedPoint3& out) {
    if (isPoint(v)) {
        out.set(0, pointOf(v));
        return;
    }
    // The order of the tests matters: operator[] on a const object must not be given a missing
    // key, so contains comes first. An empty key list is refused, and so is an object with a
    // second member beside "keys".
    if (!v.is_object() || v.size() != 1 || !v.contains("keys") || !v["keys"].is_array() || v["keys"].empty())
        doc.fail(p, what + " expects [x, y, z] or { \"keys\": [[time, [x, y, z]], ...] }, not " + kindOf(v));
    const ojson& keys = v["keys"];
    const std::string kp = LocatedJson::child(p, "keys");
    for (size_t i = 0; i < keys.size(); ++i) {
        const ojson& k = keys[i];
        const std::string ip = LocatedJson::child(kp, i);
        if (!k.is_array() || k.size() != 2 || !k[0].is_number() || !isPoint(k[1]))
            doc.fail(ip, what + " key " + std::to_string(i) + ": a key is [time, [x, y, z]], not " + kindOf(k));
        // With 160 ticks to the unit, a time of 2.5 gives tick 400. The negated comparison that
        // follows also refuses NaN and keeps the value within the range of the cast to TimeValue.
        const double t = std::round(k[0].get<double>() * ticksPerUnit);
        if (!(std::fabs(t) < 2147483647.0)) doc.fail(LocatedJson::child(ip, 0), what + ": the time is out of range");
        out.set(static_cast<TimeValue>(t), pointOf(k[1]), true);
    }
}

// Key times are written in ticks as stored, so they read back unchanged only with ticksPerUnit 1.
ojson keyedJson(const KeyedPoint3& k) {
    auto point = [](const Point3& p) { return ojson::array({p.x, p.y, p.z}); };
    if (!k.animated()) return point(k.keys().front().second);
    ojson keys = ojson::array();
    for (const auto& [t, v] : k.keys()) keys.push_back(ojson::array({t, point(v)}));
    return ojson{{"keys", keys}};
}

}  // namespace

HostNode* objectNode(const ObjectDesc& o) {
    if (o.name.empty()) return nullptr;
    auto* node = new HostNode(o.name, o.handle);
    node->position.set(0, o.position);
    node->rotation.set(0, o.rotation);
    node->scale.set(0, o.scale);
    return node;
}

std::vector<HostNode*> readHelpers(const LocatedJson& doc, const ojson& list, const std::string& p,
                                   const std::vector<std::string>& taken, double ticksPerUnit) {
    if (!list.is_array()) doc.fail(p, "scene \"helpers\" is a list, not " + kindOf(list));
    std::vector<HostNode*> helpers;
    // Grows with each helper, so that one search finds clashes with objects and with earlier
    // helpers alike.
    std::vector<std::string> names = taken;
    // The nodes made so far go if a later helper fails.
    struct Guard {
        // A reference, so the guard also sees nodes added after it was made.
        std::vector<HostNode*>& nodes;
        bool done = false;
        ~Guard() {
            if (!done)
                for (HostNode* n : nodes) n->DeleteMe();
        }
    } guard{helpers};
    for (size_t i = 0; i < list.size(); ++i) {
        const ojson& h = list[i];
        const std::string hp = LocatedJson::child(p, i);
        const std::string what = "helper " + std::to_string(i + 1);
        if (!h.is_object()) doc.fail(hp, what + " is an object, not " + kindOf(h));
        for (const auto& [key, value] : h.items())
            if (key != "name" && key != "position" && key != "rotation" && key != "scale")
                doc.fail(LocatedJson::child(hp, key), what + ": unknown key \"" + key + "\" (known: name, position, rotation, scale)", true);
        if (!h.contains("name") || !h["name"].is_string() || h["name"].get<std::string>().empty())
            doc.fail(hp, what + " needs a \"name\"");
        const std::string name = h["name"].get<std::string>();
        if (std::find(names.begin(), names.end(), name) != names.end())
            doc.fail(LocatedJson::child(hp, "name"), what + ": the name \"" + name + "\" is taken by another node");
        names.push_back(name);
        auto* node = new HostNode(name, 0);
        // Listed before its points are read, so that the guard releases it when readKeyed fails.
        helpers.push_back(node);
        if (h.contains("position")) readKeyed(doc, h["position"], LocatedJson::child(hp, "position"), what + " \"position\"", ticksPerUnit, node->position);
        if (h.contains("rotation")) readKeyed(doc, h["rotation"], LocatedJson::child(hp, "rotation"), what + " \"rotation\"", ticksPerUnit, node->rotation);
        if (h.contains("scale")) readKeyed(doc, h["scale"], LocatedJson::child(hp, "scale"), what + " \"scale\"", ticksPerUnit, node->scale);
    }
    guard.done = true;
    return helpers;
}

ojson helpersJson(const std::vector<HostNode*>& helpers) {
    ojson out = ojson::array();
    for (HostNode* n : helpers) {
        ojson j = ojson::object();
        j["name"] = n->GetName();
        j["position"] = keyedJson(n->position);
        // readHelpers leaves the track of a missing key untouched, so leaving these out relies on
        // a new HostNode having zero rotation and a scale of 1.
        if (n->rotation.animated() || !(n->rotation.at(0) == Point3())) j["rotation"] = keyedJson(n->rotation);
        if (n->scale.animated() || !(n->scale.at(0) == Point3(1, 1, 1))) j["scale"] = keyedJson(n->scale);
        out.push_back(j);
    }
    return out;
}

}  // namespace varnex
