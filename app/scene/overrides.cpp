#include "app/scene/overrides.h"

#include <cctype>

#include "app/scene/located_json.h"
#include "app/scene/map_params.h"

#include "app/scene/suggest.h"

namespace varnex {

namespace {

// Whether a value text is meant as JSON: a number, a list, an object, a quoted text, a literal.
bool looksLikeJson(const std::string& v) {
    if (v.empty()) return false;
    const char c = v[0];
    return c == '[' || c == '{' || c == '"' || c == '-' || std::isdigit(static_cast<unsigned char>(c)) || v == "true" ||
           v == "false" || v == "null";
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

void applyOverride(Scene& scene, const std::string& assignment) {
    const std::string origin = "--set " + printable(assignment);
    const size_t eq = assignment.find('=');
    const size_t dot = assignment.find('.');
    if (eq == std::string::npos || dot == std::string::npos || dot > eq || dot == 0 || dot + 1 == eq)
        throw SceneError(origin + ": an override is MAP.PARAM=VALUE, as \"wall.size=2\"");
    const std::string map = assignment.substr(0, dot), param = assignment.substr(dot + 1, eq - dot - 1);
    const std::string value = assignment.substr(eq + 1);
    Texmap* m = scene.find(map);
    if (!m) {
        std::vector<std::string> names;
        for (const auto& [n, t] : scene.maps()) names.push_back(n);
        throw SceneError(origin + ": the scene has no map named " + quotedText(map) + didYouMean(map, names));
    }
    std::string name = param, json = looksLikeJson(value) ? value : quoted(value);
    // "output.rgbLevel": a parameter of the object a parameter holds (the texture output), as
    // the file writes it, { "output": { "rgbLevel": ... } }.
    const size_t inner = param.find('.');
    if (inner != std::string::npos) {
        const std::string holder = param.substr(0, inner);
        for (IParamBlock2* b : paramBlocks(m)) {
            const ParamDef* d = b->GetDesc()->FindParamDefByName(holder.c_str());
            if (d && baseType(d->type) == TYPE_REFTARG) {
                name = holder;
                json = "{" + quoted(param.substr(inner + 1)) + ": " + json + "}";
                break;
            }
        }
    }
    try {
        setMapParam(scene, map, name, json, origin);
    } catch (const SceneError& e) {
        // The value is the whole "file": its line says nothing.
        std::string message = e.what();
        const std::string prefix = origin + ":1: ";
        if (message.compare(0, prefix.size(), prefix) == 0) message = origin + ": " + message.substr(prefix.size());
        throw SceneError(message);
    }
}

}  // namespace varnex
