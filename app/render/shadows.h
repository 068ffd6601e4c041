// Shadows of the scene's objects: whether the light of one light reaches a surface point, by a
// ray from the point toward the light that must meet no object on its way. DiffuseIllum counts
// a light only where it reaches.
#pragma once

#include "app/render/view.h"

namespace varnex {

// p is the surface point and gn its geometric normal facing the viewer, camera space. The
// ray starts a small step off the surface so that it does not meet the surface it leaves;
// a point light's ray ends at the light, a directional light's goes on forever.
bool lightReaches(const RenderView& view, const Point3& p, const Point3& gn, const Light& light);

}  // namespace varnex
