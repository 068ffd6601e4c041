// The shading context of the map benchmarks: the test context without its result cache, and
// saying so as a context that keeps no results does, so that every call evaluates and no
// call allocates. The benchmarks call offerFrames after setting each sample, as the renderer
// offers its samples' plain data.
#pragma once

#include "tests/common/fake_sc.h"

namespace varnex::bench {

class BenchSC : public fake::FakeSC {
public:
    BenchSC() { keepsResults = false; }
    bool GetCache(Texmap*, AColor&) override { return false; }
    void PutCache(Texmap*, const AColor&) override {}
};

}  // namespace varnex::bench
