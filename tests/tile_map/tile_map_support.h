// Shared by the tile map tests: the fixtures of every map's tests (ProbeMap writes down what
// the shading context it was handed answers), and a tile map made through its class
// descriptor with its three blocks by name.
#pragma once

#include "maps/tile/VarnexTile.h"
#include "tests/common/map_test_support.h"

namespace varnex::tiletest {

using maptest::attachedModule;
using maptest::ChannelMap;
using maptest::ProbeMap;

class TileHandle : public maptest::ScopedMap<VarnexTile, GetVarnexTileDesc> {
public:
    using ScopedMap::ScopedMap;

    IParamBlock2* main() const { return get()->GetParamBlockByID(tile_params); }
    IParamBlock2* maps() const { return get()->GetParamBlockByID(tile_map_params); }
    IParamBlock2* mapping() const { return get()->GetParamBlockByID(tile_mapping); }
};

}  // namespace varnex::tiletest
