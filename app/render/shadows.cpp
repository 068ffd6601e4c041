#include "app/render/shadows.h"

#include <algorithm>
#include <cmath>

namespace varnex {

namespace {

// The start of a shadow ray leaves the surface by this share of the point's distance from the
// camera (at least this much in camera units): far enough to clear the rounding of the hit,
// near enough that contact shadows stay where the objects touch.
constexpr float kOffsetScale = 1e-4f;

}  // namespace

bool lightReaches(const RenderView& view, const Point3& p, const Point3& gn, const Light& light) {
    if (!light.castShadows) return true;
    Point3 toLight = light.point ? light.vector - p : light.vector;
    const float distance = light.point ? toLight.Length() : 0.0f;
    toLight = Normalize(toLight);
    // The face looks away from the light: the object itself stands in the way.
    if (DotProd(gn, toLight) <= 0.0f) return false;
    const float offset = kOffsetScale * std::max(1.0f, p.Length());
    const Ray ray{p + gn * offset, toLight};
    Hit hit;
    if (!view.trace(ray, hit)) return true;
    return light.point && hit.t >= distance;
}

}  // namespace varnex
