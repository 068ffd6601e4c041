/*
 * Ties the parameter names and values of a scene file to the parameter blocks of a host object.
 * paramBlocks gathers the blocks, and the naming functions take that whole list, because a name
 * needs a block label only when another block holds it too. findParam accepts both the plain and
 * the labelled form that qualifiedName makes. Values go out through paramValueJson, which shows a
 * drop-down by the texts that listItems reads from a headless rollout and keeps per class behind a
 * mutex.
 */
#include "app/scene/map_params.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "host/editor.h"
#include "host/ui.h"

namespace varnex {

// Blocks without a descriptor are dropped here, which is why the functions below use GetDesc()
// unchecked. A null object gives an empty list.
std::vector<IParamBlock2*> paramBlocks(Animatable* a) {
    std::vector<IParamBlock2*> blocks;
    if (!a) return blocks;
    for (int i = 0; i < a->NumParamBlocks(); ++i) {
        IParamBlock2* pb = a->GetParamBlock(i);
        if (pb && pb->GetDesc() && std::find(blocks.begin(), blocks.end(), pb) == blocks.end()) blocks.push_back(pb);
    }
    return blocks;
}

// block must come from blocks: it then matches itself once, so a count of 1 means its name is
// unique.
std::string blockLabel(const std::vector<IParamBlock2*>& blocks, IParamBlock2* block) {
    const char* name = block->GetDesc()->int_name;
    const auto same = std::count_if(blocks.begin(), blocks.end(), [&](IParamBlock2* b) {
        return std::strcmp(b->GetDesc()->int_name, name) == 0;
    });
    return same == 1 ? std::string(name) : std::to_string(block->ID());
}

std::string qualifiedName(const std::vector<IParamBlock2*>& blocks, const ParamSlot& slot) {
    const char* name = slot.def->int_name;
    int holders = 0;
    for (IParamBlock2* b : blocks)
        if (b->GetDesc()->FindParamDefByName(name)) ++holders;
    return holders <= 1 ? std::string(name) : blockLabel(blocks, slot.block) + "." + name;
}

namespace {

ParamSlot findIn(IParamBlock2* b, const std::string& name) {
    const ParamDef* d = b->GetDesc()->FindParamDefByName(name.c_str());
    return d ? ParamSlot{b, d} : ParamSlot{};
}

}  // namespace

// The whole name is tried in the blocks before it is split at its first dot, so a parameter whose
// own name has a dot is found first; "a.b.c" is then "b.c" in block "a". With only given there is
// no split. why is written just when no slot comes back.
ParamSlot findParam(const std::vector<IParamBlock2*>& blocks, const std::string& name, IParamBlock2* only,
                    std::string& why) {
    if (only) {
        ParamSlot s = findIn(only, name);
        if (!s.def) why = "unknown";
        return s;
    }
    std::vector<ParamSlot> found;
    for (IParamBlock2* b : blocks)
        if (ParamSlot s = findIn(b, name); s.def) found.push_back(s);
    if (found.size() == 1) return found[0];
    if (found.size() > 1) {
        why = "ambiguous: name it as";
        for (size_t i = 0; i < found.size(); ++i)
            why += std::string(i ? " or " : " ") + "\"" + blockLabel(blocks, found[i].block) + "." + name + "\"";
        return {};
    }
    // "label.name": a block by internal name or ID.
    const size_t dot = name.find('.');
    if (dot != std::string::npos) {
        const std::string label = name.substr(0, dot), rest = name.substr(dot + 1);
        for (IParamBlock2* b : blocks) {
            if (blockLabel(blocks, b) != label) continue;
            ParamSlot s = findIn(b, rest);
            if (s.def) return s;
        }
    }
    why = "unknown";
    return {};
}

std::vector<std::string> paramNames(const std::vector<IParamBlock2*>& blocks, IParamBlock2* only) {
    std::vector<std::string> names;
    for (IParamBlock2* b : blocks) {
        if (only && b != only) continue;
        for (const ParamDef& d : b->GetDesc()->Params()) {
            names.push_back(only ? std::string(d.int_name) : qualifiedName(blocks, ParamSlot{b, &d}));
        }
    }
    return names;
}

namespace {

// Going through the shortest text makes 0.1f print as 0.1, not as 0.10000000149011612; infinity
// and NaN, which JSON cannot hold, become null.
nlohmann::ordered_json floatValue(float f) {
    if (!std::isfinite(f)) return nullptr;
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, f);
    return std::strtod(std::string(buf, r.ptr).c_str(), nullptr);
}

}  // namespace

nlohmann::ordered_json paramValueJson(ClassDesc* cd, IParamBlock2* pb, const ParamDef& d, const ParamValue& v) {
    using ojson = nlohmann::ordered_json;
    switch (baseType(d.type)) {
        case TYPE_INT:
        case TYPE_TIMEVALUE:
            if (isDropDown(d)) {
                const std::vector<std::string>& items = listItems(cd, pb->ID(), d.id);
                if (v.i >= 0 && v.i < static_cast<int>(items.size())) return items[v.i];
            }
            // A position without a known text is written as its number, which the reader takes as
            // well.
            return v.i;
        case TYPE_BOOL: return v.i != 0;
        case TYPE_RGBA:
        case TYPE_POINT3: return ojson::array({floatValue(v.c.r), floatValue(v.c.g), floatValue(v.c.b)});
        case TYPE_FRGBA: return ojson::array({floatValue(v.c.r), floatValue(v.c.g), floatValue(v.c.b), floatValue(v.c.a)});
        case TYPE_STRING: return v.s;
        case TYPE_TEXMAP:
        case TYPE_REFTARG:
        case TYPE_INODE: return nullptr;
        default: return floatValue(v.f);
    }
}

bool isDropDown(const ParamDef& def) { return def.ctrlType == TYPE_INTLISTBOX && baseType(def.type) == TYPE_INT; }

namespace {

using ItemTable = std::map<std::pair<BlockID, ParamID>, std::vector<std::string>>;

// Builds the rollouts of a new map of the class with a headless editor; its dialog
// procedures fill the drop-downs as they would for a user.
ItemTable readItems(ClassDesc* cd) {
    ItemTable table;
    if (!cd || cd->SuperClassID() != TEXMAP_CLASS_ID) return table;
    auto* map = static_cast<Texmap*>(cd->Create(FALSE));
    if (!map) return table;
    {
        // The block ends the editor's life before the map is deleted, and the texts are copied
        // while the dialog still stands.
        HeadlessMtlParams editor;
        ParamDlg* dlg = map->CreateParamDlg(nullptr, &editor);
        for (IParamBlock2* pb : paramBlocks(map)) {
            IParamMap2* rollout = pb->GetMap();
            HWND page = rollout ? rollout->GetHWnd() : nullptr;
            if (!page) continue;
            for (const ParamDef& d : pb->GetDesc()->Params()) {
                if (!isDropDown(d)) continue;
                const DialogControl* c = page->item(d.ctrlIDs[0]);
                if (c && !c->items.empty()) table[{pb->ID(), d.id}] = c->items;
            }
        }
        if (dlg) dlg->DeleteThis();
    }
    map->DeleteMe();
    return table;
}

}  // namespace

const std::vector<std::string>& listItems(ClassDesc* cd, BlockID block, ParamID id) {
    static std::mutex guard;
    static std::map<ClassDesc*, ItemTable> tables;
    static const std::vector<std::string> none;
    // Held during readItems, so two threads cannot build one class's rollouts at once; readItems
    // must therefore not call back here. An empty table is kept as well. The returned reference
    // outlives the lock because entries are not changed or erased once made.
    std::lock_guard<std::mutex> lock(guard);
    auto it = tables.find(cd);
    if (it == tables.end()) it = tables.emplace(cd, readItems(cd)).first;
    const auto item = it->second.find({block, id});
    return item == it->second.end() ? none : item->second;
}

}  // namespace varnex
