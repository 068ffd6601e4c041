// Shared by the wood map tests: the fixtures of every map's tests, and a wood map made
// through its class descriptor with its four blocks by name.
#pragma once

#include "maps/wood/VarnexWood.h"
#include "tests/common/map_test_support.h"

namespace varnex::woodtest {

using maptest::attachedModule;
using maptest::ConstMap;

class WoodHandle : public maptest::ScopedMap<VarnexWood, GetVarnexWoodDesc> {
public:
    using ScopedMap::ScopedMap;

    IParamBlock2* main() const { return get()->GetParamBlockByID(wood_params); }
    IParamBlock2* maps() const { return get()->GetParamBlockByID(wood_map_params); }
    IParamBlock2* curve() const { return get()->GetParamBlockByID(wood_curve); }
    IParamBlock2* mapping() const { return get()->GetParamBlockByID(wood_mapping); }

    // Assigns driving map N (1 to 16).
    void setBmap(int n, Texmap* m) const { get()->SetSubTexmap(5 + n - 1, m); }
};

}  // namespace varnex::woodtest
