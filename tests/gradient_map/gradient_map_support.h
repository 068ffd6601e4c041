// Shared by the gradient map tests: a gradient map made through its class descriptor with its
// three blocks by name, its key tables written entry by entry, and a sample at a UVW.
#pragma once

#include <vector>

#include "maps/gradient/VarnexGradient.h"
#include "tests/common/fake_sc.h"
#include "tests/common/map_test_support.h"

namespace varnex::gradtest {

class GradientHandle : public maptest::ScopedMap<VarnexGradient, GetVarnexGradientDesc> {
public:
    using ScopedMap::ScopedMap;

    IParamBlock2* main() const { return get()->GetParamBlockByID(gradient_params); }
    IParamBlock2* curve() const { return get()->GetParamBlockByID(gradient_curve); }
    IParamBlock2* mapping() const { return get()->GetParamBlockByID(gradient_mapping); }

    // Replaces the key tables with these keys at time 0.
    void setKeys(const std::vector<GradientKey>& keys) const {
        IParamBlock2* pb = main();
        const int n = static_cast<int>(keys.size());
        for (ParamID id : {gradmain::submaps, gradmain::colors, gradmain::positions}) pb->SetCount(id, n);
        for (int i = 0; i < n; ++i) {
            pb->SetValue(gradmain::positions, 0, keys[i].position, i);
            pb->SetValue(gradmain::colors, 0, keys[i].color, i);
            pb->SetValue(gradmain::submaps, 0, keys[i].texture, i);
        }
    }
    std::vector<float> positions() const {
        std::vector<float> out;
        for (int i = 0; i < main()->Count(gradmain::positions); ++i) out.push_back(main()->GetFloat(gradmain::positions, 0, i));
        return out;
    }
};

inline fake::FakeSC sampleAt(float u, float v = 0.5f) {
    fake::FakeSC sc;
    sc.setUVW(1, Point3(u, v, 0));
    return sc;
}

}  // namespace varnex::gradtest
