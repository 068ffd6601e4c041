/*
 * Samples and edits points keyed in time, and builds a node's matrix from three such tracks. set
 * keeps the keys sorted with one per time, which the binary searches and the division in at rely
 * on. GetNodeTM samples the tracks at one t.
 */
#include "host/node.h"

#include <algorithm>

void KeyedPoint3::set(TimeValue t, const Point3& v, bool animate) {
    if (!animate) {
        keys_.assign(1, {t, v});
        return;
    }
    auto it = std::lower_bound(keys_.begin(), keys_.end(), t,
                               [](const std::pair<TimeValue, Point3>& k, TimeValue x) { return k.first < x; });
    if (it != keys_.end() && it->first == t)
        it->second = v;
    else
        keys_.insert(it, {t, v});
}

Point3 KeyedPoint3::at(TimeValue t) const {
    if (keys_.size() == 1 || t <= keys_.front().first) return keys_.front().second;
    if (t >= keys_.back().first) return keys_.back().second;
    auto hi = std::upper_bound(keys_.begin(), keys_.end(), t,
                               [](TimeValue x, const std::pair<TimeValue, Point3>& k) { return x < k.first; });
    auto lo = hi - 1;
    // Keys at 0 and 100 sampled at 25 give f = 0.25, so lo weighs 0.75 and hi 0.25.
    const float f = static_cast<float>(t - lo->first) / static_cast<float>(hi->first - lo->first);
    return lo->second * (1.0f - f) + hi->second * f;
}

Matrix3 HostNode::GetNodeTM(TimeValue t) const {
    const Point3 r = rotation.at(t) * DEG_TO_RAD_F;
    Matrix3 m;
    m.Scale(scale.at(t));
    m.RotateX(r.x);
    m.RotateY(r.y);
    m.RotateZ(r.z);
    m.Translate(position.at(t));
    return m;
}
