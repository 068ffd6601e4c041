// Shared by the noise map tests: the fixtures of every map's tests, and a noise map made
// through its class descriptor with its four blocks by name.
#pragma once

#include "maps/noise/VarnexNoise.h"
#include "tests/common/map_test_support.h"

namespace varnex::testing {

using maptest::attachedModule;
using maptest::ConstMap;
using maptest::CountingHandleMaker;

class MapHandle : public maptest::ScopedMap<VarnexNoise, GetVarnexNoiseDesc> {
public:
    using ScopedMap::ScopedMap;

    IParamBlock2* main() const { return get()->GetParamBlockByID(noise_params); }
    IParamBlock2* maps() const { return get()->GetParamBlockByID(noise_map_params); }
    IParamBlock2* curve() const { return get()->GetParamBlockByID(noise_curve); }
    IParamBlock2* mapping() const { return get()->GetParamBlockByID(noise_mapping); }
};

}  // namespace varnex::testing
