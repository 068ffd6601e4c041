// The parameters of a map as a scene file names them: its blocks, names qualified where two
// blocks share one, and the list texts of drop-downs.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/params.h"

namespace varnex {

struct ParamSlot {
    IParamBlock2* block = nullptr;
    const ParamDef* def = nullptr;
};

// The parameter blocks of an object, in its own order, each once.
std::vector<IParamBlock2*> paramBlocks(Animatable* a);

// How a block is named in a qualified parameter name: its internal name when no other block
// of the object has it, else its ID.
std::string blockLabel(const std::vector<IParamBlock2*>& blocks, IParamBlock2* block);

// The name a scene file gives the parameter: the internal name, qualified by its block label
// when another block has a parameter of that name.
std::string qualifiedName(const std::vector<IParamBlock2*>& blocks, const ParamSlot& slot);

// Looks a name up. In: a block, or none for all blocks (then "label.name" is accepted too).
// Result: the slot, or none with the reason in why ("unknown", "ambiguous: ...").
ParamSlot findParam(const std::vector<IParamBlock2*>& blocks, const std::string& name, IParamBlock2* only,
                    std::string& why);

// The texts of a drop-down parameter as its rollout lists them, empty when unknown. The
// rollouts of a new map of the class are built once, headless, to read them.
const std::vector<std::string>& listItems(ClassDesc* cd, BlockID block, ParamID id);

bool isDropDown(const ParamDef& def);

// A value of a parameter as a scene file writes it: a drop-down by its list text, a colour
// or point as an array, a float as its shortest text that reads back the same.
nlohmann::ordered_json paramValueJson(ClassDesc* cd, IParamBlock2* pb, const ParamDef& d, const ParamValue& v);

// The name a scene gives each parameter of the blocks (or of one block), qualified where
// needed, for "did you mean".
std::vector<std::string> paramNames(const std::vector<IParamBlock2*>& blocks, IParamBlock2* only = nullptr);

}  // namespace varnex
