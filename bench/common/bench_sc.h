// The shading context of the map benchmarks: the test context without its result cache, so
// that every call evaluates and no call allocates.
#pragma once

#include "tests/common/fake_sc.h"

namespace varnex::bench {

class BenchSC : public fake::FakeSC {
public:
    bool GetCache(Texmap*, AColor&) override { return false; }
    void PutCache(Texmap*, const AColor&) override {}
};

}  // namespace varnex::bench
