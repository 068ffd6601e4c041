#include "app/tool/params_command.h"

#include <charconv>
#include <optional>
#include <cmath>
#include <string>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "app/scene/located_json.h"
#include "app/scene/map_params.h"
#include "app/scene/suggest.h"
#include "app/tool/plugin_path.h"
#include "host/texmap.h"
#include "host/ui.h"

namespace varnex {

namespace {

using ojson = nlohmann::ordered_json;

// Expects the base type without the list flag; describeBlocks() puts "list of " in front itself.
// An integer shown as a drop-down is reported as "list", and a type not named here as "value".
const char* typeName(int base, bool dropDown) {
    switch (base) {
        case TYPE_FLOAT: return "float";
        case TYPE_ANGLE: return "angle";
        case TYPE_PCNT_FRAC: return "percent";
        case TYPE_WORLD: return "world";
        case TYPE_INT: return dropDown ? "list" : "int";
        case TYPE_TIMEVALUE: return "time";
        case TYPE_BOOL: return "bool";
        case TYPE_RGBA: return "color";
        case TYPE_FRGBA: return "acolor";
        case TYPE_POINT3: return "point3";
        case TYPE_STRING: return "string";
        case TYPE_TEXMAP: return "map";
        case TYPE_REFTARG: return "object";
        case TYPE_INODE: return "node";
        default: return "value";
    }
}

// Whole numbers as integers, others as the shortest text that reads back as the float.
ojson number(float f) {
    // JSON has no infinity or NaN, so these become null, which the text form prints as "-".
    if (!std::isfinite(f)) return nullptr;
    // Below 1e15 the cast to long long cannot overflow, and 2.0 is shown as 2.
    if (f == std::floor(f) && std::fabs(f) < 1e15f) return static_cast<long long>(f);
    char buf[32];
    // Widening the float directly would show 0.1f as 0.10000000149011612; going through its
    // shortest text gives the double 0.1.
    const auto r = std::to_chars(buf, buf + sizeof buf, f);
    return std::strtod(std::string(buf, r.ptr).c_str(), nullptr);
}

// Tries the label set in the definition, then the string resource of the class's module, then the
// internal name, so a parameter whose resource is missing still gets a label.
std::string label(ClassDesc* cd, const ParamDef& d) {
    if (d.labelText) return d.labelText;
    if (d.local_name && cd) {
        char buf[256] = {};
        if (LoadString(cd->HInstance(), d.local_name, buf, sizeof buf) > 0) return buf;
    }
    return d.int_name;
}

// Reads the value at time 0; tab is the index within a list parameter and 0 for a single one. A
// value that cannot be read becomes null.
ojson valueJson(ClassDesc* cd, IParamBlock2* pb, const ParamDef& d, int tab) {
    ParamValue v;
    Interval iv = FOREVER;
    if (!pb->GetParamValue(d.id, 0, v, iv, tab)) return nullptr;
    return paramValueJson(cd, pb, d, v);
}

// The parameters of an object's blocks; a reference target with blocks of its own (the
// texture output) adds its parameters under "name.".
void describeBlocks(Animatable* obj, ClassDesc* cd, const std::string& prefix, ojson& blocksOut) {
    const std::vector<IParamBlock2*> blocks = paramBlocks(obj);
    for (IParamBlock2* pb : blocks) {
        // With the prefix "output." the block is named "output", the trailing dot being cut off.
        // At the top level the prefix is empty and the block's own name is used.
        ojson block = ojson::object();
        // A block of a parameter's object (the texture output) is named by that parameter.
        block["name"] = prefix.empty() ? std::string(pb->GetDesc()->int_name) : prefix.substr(0, prefix.size() - 1);
        block["label"] = prefix.empty() ? blockLabel(blocks, pb) : block["name"].get<std::string>();
        block["id"] = pb->ID();
        ojson params = ojson::array();
        // Objects to describe after this block, each with the full name of the parameter that
        // holds it.
        std::vector<std::pair<std::string, Animatable*>> inner;
        for (const ParamDef& d : pb->GetDesc()->Params()) {
            const int base = baseType(d.type);
            const bool drop = isDropDown(d);
            const std::string name = prefix + qualifiedName(blocks, ParamSlot{pb, &d});
            ojson p = ojson::object();
            p["name"] = name;
            // The block's own class is preferred because the string IDs belong to its module; the
            // caller's class is the fallback.
            p["label"] = label(pb->GetDesc()->cd ? pb->GetDesc()->cd : cd, d);
            p["type"] = std::string(isTab(d.type) ? "list of " : "") + typeName(base, drop);
            p["range"] = d.hasRange ? ojson::array({number(d.rangeLow), number(d.rangeHigh)}) : ojson(nullptr);
            if (isTab(d.type)) {
                ojson values = ojson::array();
                for (int i = 0; i < pb->Count(d.id); ++i) values.push_back(valueJson(cd, pb, d, i));
                p["value"] = values;
            } else {
                p["value"] = valueJson(cd, pb, d, 0);
            }
            if (drop) p["list"] = listItems(cd, pb->ID(), d.id);
            p["animatable"] = (d.flags & P_ANIMATABLE) != 0;
            // Links the parameter to a sub-map slot; describe() searches for this number to name
            // the parameter of each slot.
            if (base == TYPE_TEXMAP && d.subtexno >= 0) p["subMap"] = d.subtexno;
            if (base == TYPE_REFTARG && !isTab(d.type)) {
                // An object with parameter blocks is put off until this block is finished, while
                // one without any is reported as a "curve". List parameters are left out of this
                // step.
                ReferenceTarget* t = pb->GetReferenceTarget(d.id);
                if (t && !paramBlocks(t).empty()) inner.emplace_back(name, t);
                else if (t) p["type"] = "curve";
            }
            params.push_back(p);
        }
        block["params"] = params;
        blocksOut.push_back(block);
        // Runs after the block has been added, so a block comes before the objects it refers to.
        // The name already carries the prefix, so deeper levels build up as "a.b.".
        for (const auto& [name, t] : inner) {
            ClassDesc* tcd = ClassDirectory::instance().find(t->SuperClassID(), t->ClassID());
            describeBlocks(t, tcd, name + ".", blocksOut);
        }
    }
}

ojson describe(ClassDesc* cd, Texmap* map) {
    ojson out = ojson::object();
    // The internal name is preferred, with the class name standing in when it is null or empty.
    // paramsCommand() follows the same rule for its list of known classes.
    out["class"] = cd->InternalName() && *cd->InternalName() ? cd->InternalName() : cd->ClassName();
    out["name"] = cd->ClassName();
    char id[40];
    std::snprintf(id, sizeof id, "(0x%08lX, 0x%08lX)", cd->ClassID().PartA(), cd->ClassID().PartB());
    out["classID"] = id;
    ojson blocks = ojson::array();
    describeBlocks(map, cd, "", blocks);
    out["blocks"] = blocks;
    ojson subs = ojson::array();
    for (int i = 0; i < map->NumSubTexmaps(); ++i) {
        ojson s = ojson::object();
        // The slot number is compared with the "subMap" fields gathered above, so the blocks must
        // be described first. The first matching parameter wins, and a slot without one gets no
        // "param" and is printed as "-".
        s["index"] = i;
        s["name"] = map->GetSubTexmapSlotName(i);
        // The parameter a scene file assigns the slot by.
        for (const ojson& b : blocks)
            for (const ojson& p : b["params"])
                if (p.contains("subMap") && p["subMap"] == i && !s.contains("param")) s["param"] = p["name"];
        subs.push_back(s);
    }
    out["subMaps"] = subs;
    return out;
}

// Strings are quoted by hand because dump() would escape them, printing each backslash of a path
// twice.
std::string text(const ojson& v) {
    if (v.is_null()) return "-";
    if (v.is_string()) return "\"" + v.get<std::string>() + "\"";
    return v.dump();
}

// Reads only the finished tree, so the map may already be gone.
void printText(const ojson& d) {
    std::printf("%s %s, \"%s\"\n", d["class"].get<std::string>().c_str(), d["classID"].get<std::string>().c_str(),
                d["name"].get<std::string>().c_str());
    for (const ojson& b : d["blocks"]) {
        // The label is mentioned only where it differs from the block's name.
        const std::string name = b["name"], label = b["label"];
        std::printf("\nblock \"%s\" (ID %d%s)\n", name.c_str(), b["id"].get<int>(),
                    label == name ? "" : ("; a name it shares is written \"" + label + ".NAME\"").c_str());
        std::printf("  %-24s %-26s %-10s %-20s %-8s %s\n", "name", "label", "type", "range", "animates", "value of a new map");
        for (const ojson& p : b["params"]) {
            // A range of 0 and 1 prints as "0 to 1", and a parameter without a range as "-".
            const std::string range = p["range"].is_null() ? "-" : text(p["range"][0]) + " to " + text(p["range"][1]);
            std::printf("  %-24s %-26s %-10s %-20s %-8s %s\n", p["name"].get<std::string>().c_str(),
                        p["label"].get<std::string>().c_str(), p["type"].get<std::string>().c_str(), range.c_str(),
                        p["animatable"].get<bool>() ? "yes" : "no", text(p["value"]).c_str());
            if (p.contains("list")) {
                // Entries are numbered from 0 by their position in the list, on a line of their
                // own below the parameter.
                std::string items;
                for (size_t i = 0; i < p["list"].size(); ++i)
                    items += (i ? ", " : "") + std::to_string(i) + " " + text(p["list"][i]);
                std::printf("  %-24s   entries: %s\n", "", items.c_str());
            }
        }
    }
    if (!d["subMaps"].empty()) {
        std::printf("\nsub-maps\n");
        for (const ojson& s : d["subMaps"])
            std::printf("  %2d  %-24s %s\n", s["index"].get<int>(), s.contains("param") ? s["param"].get<std::string>().c_str() : "-",
                        text(s["name"]).c_str());
    }
}

}  // namespace

namespace {

// The description of a class, or none with the message naming what is wrong.
std::optional<ojson> describeClass(const std::string& className, std::string& error) {
    ClassDesc* cd = ClassDirectory::instance().findByName(className.c_str());
    if (!cd || cd->SuperClassID() != TEXMAP_CLASS_ID) {
        std::vector<std::string> names;
        for (ClassDesc* k : ClassDirectory::instance().classes()) {
            if (k->SuperClassID() != TEXMAP_CLASS_ID) continue;
            names.push_back(k->InternalName() && *k->InternalName() ? k->InternalName() : k->ClassName());
        }
        std::string known;
        for (const std::string& n : names) known += (known.empty() ? "" : ", ") + n;
        error = "unknown class " + quotedText(className) + didYouMean(className, names) + " (known: " +
                (known.empty() ? std::string("none") : known) + ")";
        return std::nullopt;
    }
    auto* map = static_cast<Texmap*>(cd->Create(FALSE));
    if (!map) {
        error = "the class " + quotedText(className) + " could not make a map";
        return std::nullopt;
    }
    ojson d = describe(cd, map);
    map->DeleteMe();
    return d;
}

}  // namespace

std::optional<std::string> paramsJson(const std::string& className, std::string& error) {
    const std::optional<ojson> d = describeClass(className, error);
    if (!d) return std::nullopt;
    return d->dump(2);
}

int paramsCommand(const ParamsOptions& o) {
    const LoadedPlugins plugins = loadPlugins(o.pluginPath);
    for (const std::string& e : plugins.errors) std::fprintf(stderr, "varnex: warning: %s\n", e.c_str());
    std::string error;
    const std::optional<ojson> d = describeClass(o.className, error);
    if (!d) {
        std::fprintf(stderr, "varnex: %s\n", error.c_str());
        return 1;
    }
    if (o.json) std::printf("%s\n", d->dump(2).c_str());
    else printText(*d);
    return 0;
}

}  // namespace varnex
