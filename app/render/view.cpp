#include "app/render/view.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "app/mesh/mesh_shapes.h"
#include "app/render/mesh_intersector.h"

namespace varnex {

namespace {

constexpr float TWO_PI_F = 6.2831855f;

// Builds the camera-to-world matrix with the camera's axes as its rows. The third row is -forward
// because the camera looks down its own -Z.
Matrix3 lookAt(const Point3& position, const Point3& target, const Point3& up) {
    Point3 forward = Normalize(target - position);
    if (forward.LengthSquared() == 0.0f) forward = Point3(0.0f, 1.0f, 0.0f);
    Point3 right = Normalize(forward % up);
    // An up vector parallel to the view direction gives no cross product, so world Y takes its
    // place. Looking straight down with Z up, forward (0, 0, -1) gives right = (1, 0, 0) and camUp
    // = (0, 1, 0). If forward lies along Y as well, +X is the last resort.
    if (right.LengthSquared() == 0.0f) right = Normalize(forward % Point3(0.0f, 1.0f, 0.0f));
    if (right.LengthSquared() == 0.0f) right = Point3(1.0f, 0.0f, 0.0f);
    const Point3 camUp = right % forward;
    return Matrix3(right, camUp, -forward, position);
}

// Points are row vectors, so the steps apply in the order they are called. Scale comes first to
// act along the object's own axes, and translation last so that it is neither scaled nor rotated.
Matrix3 objectTransform(const ObjectDesc& d) {
    Matrix3 m;
    m.Scale(d.scale);
    m.RotateX(d.rotation.x * DEG_TO_RAD_F);
    m.RotateY(d.rotation.y * DEG_TO_RAD_F);
    m.RotateZ(d.rotation.z * DEG_TO_RAD_F);
    m.Translate(d.position);
    return m;
}

// This numbering must agree with the order of kBoxFaces, which objectNormal() and
// normalizedChannel1() index with the result. It is also the material ID that mtlNum() returns.
int boxFaceOf(int axis, bool positive) {
    switch (axis) {
        case 0: return positive ? 3 : 5;
        case 1: return positive ? 4 : 2;
        default: return positive ? 0 : 1;
    }
}

Point3 axisVector(int axis, float sign) {
    Point3 v;
    v[axis] = sign;
    return v;
}

// Channel 1 of a sphere of radius r at the point q relative to its centre: U around Z from +X,
// V from the bottom pole to the top; lenU and lenV are the circumference and half of it.
ChannelPoint sphereChannel(const Point3& q, float r, float& lenU, float& lenV) {
    ChannelPoint c;
    // atan2 gives -pi..pi; the negative half moves up by a full turn so that U runs 0..1 from +X.
    // At q = (0, -r, 0) phi becomes 3/2 pi and U is 0.75.
    float phi = std::atan2(q.y, q.x);
    if (phi < 0.0f) phi += TWO_PI_F;
    // The minus sign puts theta = 0 at the bottom pole. The clamp keeps acos defined when rounding
    // makes |q.z| slightly larger than r, and a zero radius counts as the bottom pole.
    const float cz = r > 0.0f ? std::clamp(-q.z / r, -1.0f, 1.0f) : 1.0f;
    const float theta = std::acos(cz);
    const float sinT = std::sin(theta), cosT = std::cos(theta);
    const float cosP = std::cos(phi), sinP = std::sin(phi);
    lenU = TWO_PI_F * r;
    lenV = PI_F * r;
    c.uvw = Point3(phi / TWO_PI_F, theta / PI_F, 0.0f);
    // dP/dphi = (-rho sin phi, rho cos phi, 0), dP/dtheta = r (cos t cos phi, cos t sin phi, sin t).
    c.dPdu = Point3(-r * sinT * sinP, r * sinT * cosP, 0.0f) * TWO_PI_F;
    // The factors 2 pi and pi turn derivatives per radian into derivatives per unit of U and V. At
    // the poles sinT is about 0, so dPdu shrinks to nearly nothing there while dPdv keeps its
    // length.
    c.dPdv = Point3(r * cosT * cosP, r * cosT * sinP, r * sinT) * PI_F;
    return c;
}

// The face of a sphere under channel 1's (u, v): quads of two triangles on the grid of
// segments and rings.
int sphereFace(const Point3& uv) {
    const float fu = uv.x * SPHERE_SEGMENTS, fv = uv.y * SPHERE_RINGS;
    // U or V of exactly 1 would index one past the last cell; the clamp keeps it in the last one.
    // The fraction within that cell is then 1, not 0.
    const int seg = std::clamp(static_cast<int>(fu), 0, SPHERE_SEGMENTS - 1);
    const int ring = std::clamp(static_cast<int>(fv), 0, SPHERE_RINGS - 1);
    const int tri = (fu - seg) + (fv - ring) > 1.0f ? 1 : 0;
    return (ring * SPHERE_SEGMENTS + seg) * 2 + tri;
}

}  // namespace

ChannelPoint meshChannel(const MeshData& m, int triangle, int ch, const Barycentric& b) {
    ChannelPoint c;
    if (ch >= m.numChannels()) return c;
    const MeshTriangle& tri = m.triangles[triangle];
    c.uvw = interpolate(m.channels[ch], tri, b);
    triangleUVJacobian(m, tri, ch, c.dPdu, c.dPdv);
    const MeshTangent* tan = &m.tangents[ch][static_cast<size_t>(triangle) * 3];
    const Point3 n = interpolate(m.normals, tri, b);
    c.bumpU = tan[0].t * b.w0 + tan[1].t * b.w1 + tan[2].t * b.w2;
    // The three corners of a triangle share its UV orientation, and so the sign.
    c.bumpV = (n % c.bumpU) * tan[0].sign;
    return c;
}

Camera::Camera(const CameraDesc& desc, int width, int height)
    : ortho_(desc.orthographic), width_(std::max(width, 1)), height_(std::max(height, 1)) {
    // Rays are generated in camera space, so the matrices do not enter ray(); objects and lights
    // are brought to the camera through worldToCam_ instead.
    camToWorld_ = lookAt(desc.position, desc.target, desc.up);
    worldToCam_ = Inverse(camToWorld_);
    const float aspect = static_cast<float>(height_) / static_cast<float>(width_);
    if (ortho_) {
        halfW_ = desc.orthoWidth * 0.5f;
        halfH_ = desc.orthoHeight > 0.0f ? desc.orthoHeight * 0.5f : halfW_ * aspect;
    } else {
        // The clamp keeps the tangent positive and finite. The angle is horizontal and the height
        // follows the image: 45 degrees at 640 x 480 gives halfW_ = 0.414 and halfH_ = 0.311.
        const float fov = std::clamp(desc.fov, 0.01f, 179.0f);
        halfW_ = std::tan(fov * DEG_TO_RAD_F * 0.5f);
        halfH_ = halfW_ * aspect;
    }
}

// Image rows count downward while camera Y points up, hence the reversed sign for y. With a width
// of 100, sx = 0.5 gives x = -0.99 * halfW_. Both kinds of ray have unit direction, so t is a
// distance in camera units.
Ray Camera::ray(float sx, float sy) const {
    const float x = (2.0f * sx / static_cast<float>(width_) - 1.0f) * halfW_;
    const float y = (1.0f - 2.0f * sy / static_cast<float>(height_)) * halfH_;
    if (ortho_) return Ray{Point3(x, y, 0.0f), Point3(0.0f, 0.0f, -1.0f)};
    return Ray{Point3(0.0f, 0.0f, 0.0f), Normalize(Point3(x, y, -1.0f))};
}

RenderObject::RenderObject(const ObjectDesc& desc, ULONG handle, const Matrix3& worldToCam, TimeValue time)
    : desc_(desc) {
    if (desc_.kind == ObjectKind::Particles) particles_ = std::make_unique<ParticleSystem>(desc_.particles, time);
    node_.handle = handle;
    node_.name = desc.name;
    node_.objectTM = objectTransform(desc);
    // Row vectors again: object to world first, then world to camera.
    objToCam_ = node_.objectTM * worldToCam;
    camToObj_ = Inverse(objToCam_);
    // The first three rows are the object's axes in world space, each multiplied by its scale
    // factor, so normalising them leaves the rotation alone. The fourth row, the position, is
    // kept, and a negative factor still leaves its axis mirrored.
    Matrix3 unscaled = node_.objectTM;
    for (int i = 0; i < 3; ++i) unscaled.m[i] = Normalize(unscaled.m[i]);
    objToCamNoScale_ = unscaled * worldToCam;
}

bool RenderObject::intersect(const Ray& camRay, float tMin, Hit& hit) const {
    const Point3 o = camRay.o * camToObj_;
    const Point3 d = VectorTransform(camRay.d, camToObj_);
    switch (desc_.kind) {
        case ObjectKind::Plane: {
            if (std::fabs(d.z) < 1e-20f) return false;
            const float t = -o.z / d.z;
            if (!(t > tMin)) return false;
            Point3 p = o + d * t;
            p.z = 0.0f;
            if (!desc_.unbounded && (std::fabs(p.x) > desc_.size.x * 0.5f || std::fabs(p.y) > desc_.size.y * 0.5f))
                return false;
            hit = Hit{t, 0, p};
            return true;
        }
        case ObjectKind::Box: {
            float tEnter = -INFINITY, tExit = INFINITY;
            int enterAxis = 0, exitAxis = 0;
            for (int a = 0; a < 3; ++a) {
                const float half = desc_.size[a] * 0.5f;
                if (std::fabs(d[a]) < 1e-20f) {
                    if (o[a] < -half || o[a] > half) return false;
                    continue;
                }
                float t0 = (-half - o[a]) / d[a], t1 = (half - o[a]) / d[a];
                if (t0 > t1) std::swap(t0, t1);
                if (t0 > tEnter) { tEnter = t0; enterAxis = a; }
                if (t1 < tExit) { tExit = t1; exitAxis = a; }
            }
            if (tEnter > tExit) return false;
            float t;
            int axis;
            bool positive;
            if (tEnter > tMin) {
                t = tEnter;
                axis = enterAxis;
                positive = d[axis] < 0.0f;
            } else if (tExit > tMin) {
                t = tExit;
                axis = exitAxis;
                positive = d[axis] > 0.0f;
            } else {
                return false;
            }
            Point3 p = o + d * t;
            for (int a = 0; a < 3; ++a) {
                const float half = desc_.size[a] * 0.5f;
                p[a] = std::clamp(p[a], -half, half);
            }
            p[axis] = positive ? desc_.size[axis] * 0.5f : -desc_.size[axis] * 0.5f;
            hit = Hit{t, boxFaceOf(axis, positive), p};
            return true;
        }
        case ObjectKind::Sphere: {
            const double r = desc_.size.x;
            const double a = double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z;
            const double b = 2.0 * (double(o.x) * d.x + double(o.y) * d.y + double(o.z) * d.z);
            const double c = double(o.x) * o.x + double(o.y) * o.y + double(o.z) * o.z - r * r;
            const double disc = b * b - 4.0 * a * c;
            if (a <= 0.0 || disc < 0.0) return false;
            const double sq = std::sqrt(disc);
            double t = (-b - sq) / (2.0 * a);
            if (!(t > tMin)) t = (-b + sq) / (2.0 * a);
            if (!(t > tMin)) return false;
            Point3 p(static_cast<float>(o.x + d.x * t), static_cast<float>(o.y + d.y * t),
                     static_cast<float>(o.z + d.z * t));
            const float len = p.Length();
            if (len > 0.0f) p = p * (static_cast<float>(r) / len);
            hit = Hit{static_cast<float>(t), 0, p};
            return true;
        }
        case ObjectKind::Mesh: return false;  // the view's mesh intersector answers for meshes
        case ObjectKind::Particles: {
            float t;
            int k;
            if (!particles_->intersect(o, d, tMin, t, k)) return false;
            const Point3& c = particles_->centre(k);
            Point3 q = o + d * t - c;
            const float len = q.Length();
            if (len > 0.0f) q = q * (particles_->radius(k) / len);
            hit = Hit{t, k, c + q};
            return true;
        }
    }
    return false;
}

Object& RenderObject::evalObject() {
    if (particles_) return *particles_;
    return evalObject_;
}

// The result is in object space and is not turned toward the viewer: a plane hit from below still
// gives +Z. Mesh normals are normalised after interpolation because blending unit vectors shortens
// them.
Point3 RenderObject::objectNormal(const Hit& hit) const {
    switch (desc_.kind) {
        case ObjectKind::Plane: return Point3(0.0f, 0.0f, 1.0f);
        case ObjectKind::Box: {
            const BoxFace& f = kBoxFaces[hit.face];
            return axisVector(f.axis, f.sign);
        }
        case ObjectKind::Sphere: return Normalize(hit.pObj);
        case ObjectKind::Particles: return Normalize(hit.pObj - particles_->centre(hit.face));
        case ObjectKind::Mesh: {
            const MeshData& m = *desc_.mesh;
            return Normalize(interpolate(m.normals, m.triangles[hit.face], hit.bary));
        }
    }
    return Point3(0.0f, 0.0f, 1.0f);
}

// Channel 1: 0..1 over a plane, over each box face and around the sphere and each particle
// (U around Z from +X, V from the bottom pole to the top); in real-world mode the same layout
// in object units (U times the width, V times the length; the sphere's circumference and half
// circumference).
ChannelPoint RenderObject::normalizedChannel1(const Hit& hit, float& lenU, float& lenV) const {
    // A mesh leaves this empty, since surface() handles meshes before calling it. A zero extent
    // gives coordinate 0 instead of a division by zero.
    ChannelPoint c;
    lenU = lenV = 1.0f;
    const Point3& p = hit.pObj;
    switch (desc_.kind) {
        case ObjectKind::Plane: {
            lenU = desc_.size.x;
            lenV = desc_.size.y;
            c.uvw = Point3(lenU > 0.0f ? (p.x + lenU * 0.5f) / lenU : 0.0f,
                           lenV > 0.0f ? (p.y + lenV * 0.5f) / lenV : 0.0f, 0.0f);
            c.dPdu = Point3(lenU, 0.0f, 0.0f);
            c.dPdv = Point3(0.0f, lenV, 0.0f);
            break;
        }
        case ObjectKind::Box: {
            const BoxFace& f = kBoxFaces[hit.face];
            lenU = desc_.size[f.uAxis];
            lenV = desc_.size[f.vAxis];
            const float u = f.uSign * p[f.uAxis], v = f.vSign * p[f.vAxis];
            c.uvw = Point3(lenU > 0.0f ? (u + lenU * 0.5f) / lenU : 0.0f,
                           lenV > 0.0f ? (v + lenV * 0.5f) / lenV : 0.0f, 0.0f);
            // Since u = sign * p / len + 0.5, a unit step of U moves the point by sign * len along
            // the axis.
            c.dPdu = axisVector(f.uAxis, f.uSign * lenU);
            c.dPdv = axisVector(f.vAxis, f.vSign * lenV);
            break;
        }
        case ObjectKind::Sphere: c = sphereChannel(p, desc_.size.x, lenU, lenV); break;
        case ObjectKind::Particles:
            c = sphereChannel(p - particles_->centre(hit.face), particles_->radius(hit.face), lenU, lenV);
            break;
        case ObjectKind::Mesh: break;
    }
    return c;
}

// Channel 2 is channel 1's 0..1 layout turned a quarter turn, (v, 1 - u, w): a second
// parameterisation that differs from the first everywhere and has the same footprint.
void RenderObject::surface(const Hit& hit, ChannelPoint (&channels)[NUM_RENDER_CHANNELS], int& face) const {
    if (desc_.kind == ObjectKind::Mesh) {
        for (int ch = 0; ch < NUM_RENDER_CHANNELS; ++ch) channels[ch] = meshChannel(*desc_.mesh, hit.face, ch, hit.bary);
        face = hit.face;
        return;
    }
    float lenU, lenV;
    const ChannelPoint n = normalizedChannel1(hit, lenU, lenV);
    ChannelPoint& c1 = channels[0];
    c1 = n;
    // Coordinates grow by the length and derivatives shrink by it. On a plane 200 wide, U = 0.75
    // becomes 150 and dPdu goes from (200, 0, 0) to (1, 0, 0).
    if (desc_.realWorld) {
        c1.uvw = Point3(n.uvw.x * lenU, n.uvw.y * lenV, n.uvw.z);
        c1.dPdu = lenU > 0.0f ? n.dPdu / lenU : Point3();
        c1.dPdv = lenV > 0.0f ? n.dPdv / lenV : Point3();
    }
    // Built from n rather than c1, so channel 2 stays in 0..1 in real-world mode as well. Its U is
    // the old V, and its V falls as the old U rises, which gives the swapped derivatives and the
    // minus sign.
    ChannelPoint& c2 = channels[1];
    c2.uvw = Point3(n.uvw.y, 1.0f - n.uvw.x, n.uvw.z);
    c2.dPdu = n.dPdv;
    c2.dPdv = -n.dPdu;

    // Quads of two triangles: one per plane and box face, a grid on the sphere and on each
    // particle, whose faces follow those of the particles before it.
    const Point3& uv = n.uvw;
    if (desc_.kind == ObjectKind::Sphere) {
        face = sphereFace(uv);
    } else if (desc_.kind == ObjectKind::Particles) {
        face = hit.face * SPHERE_FACES + sphereFace(uv);
    } else {
        // The diagonal u + v = 1 splits the quad. On box face 3, (0.75, 0.5) lies beyond it and
        // gives face 3 * 2 + 1 = 7. Using n's coordinates keeps the number independent of
        // real-world mode.
        const int tri = uv.x + uv.y > 1.0f ? 1 : 0;
        face = desc_.kind == ObjectKind::Box ? hit.face * 2 + tri : tri;
    }
}

ChannelPoint RenderObject::channel(const Hit& hit, int index) const {
    ChannelPoint c[NUM_RENDER_CHANNELS];
    int face;
    surface(hit, c, face);
    return c[index == 0 ? 0 : 1];
}

int RenderObject::mtlNum(const Hit& hit) const {
    switch (desc_.kind) {
        case ObjectKind::Box: return hit.face;
        case ObjectKind::Particles: return desc_.particles.mtlNumByParticle ? hit.face : desc_.mtlNum;
        case ObjectKind::Mesh: return desc_.mesh->triangles[hit.face].mtlNum;
        default: return desc_.mtlNum;
    }
}

// Not the same as hit.face, which for a box names one of six sides and for a sphere is 0; the
// triangle follows from the UVs, so surface() has to run.
int RenderObject::faceNumber(const Hit& hit) const {
    ChannelPoint c[NUM_RENDER_CHANNELS];
    int face;
    surface(hit, c, face);
    return face;
}

RenderView::RenderView(const ViewDesc& desc, int width, int height, TimeValue time)
    : desc_(desc), camera_(desc.camera, width, height) {
    // Explicit handles are collected first so that a generated one cannot collide with an object
    // later in the list: handles 0, 1, 0 become 2, 1, 3. Explicit handles are kept as given.
    std::set<ULONG> used;
    for (const ObjectDesc& o : desc_.objects)
        if (o.handle != 0) used.insert(o.handle);
    ULONG next = 1;
    for (const ObjectDesc& o : desc_.objects) {
        ULONG handle = o.handle;
        if (handle == 0) {
            while (used.count(next)) ++next;
            handle = next++;
        }
        objects_.push_back(std::make_unique<RenderObject>(o, handle, camera_.worldToCam(), time));
        if (o.kind == ObjectKind::Mesh && o.mesh) {
            if (!meshes_) meshes_ = std::make_unique<MeshIntersector>();
            meshes_->add(*o.mesh, objects_.back()->objToCam());
            // Must be filled in step with meshes_->add(), because trace() uses the intersector's
            // mesh index to look up the object here. The raw pointers stay valid as objects_
            // grows, since it holds the objects by unique_ptr.
            meshObjects_.push_back(objects_.back().get());
        }
    }
    if (meshes_) meshes_->commit();
    for (const LightDesc& l : desc_.lights) {
        Light light;
        light.point = l.point;
        light.color = l.color;
        light.castShadows = l.castShadows;
        // A position takes the camera's translation, a direction only its rotation.
        light.vector = l.point ? l.vector * camera_.worldToCam()
                               : Normalize(VectorTransform(Normalize(l.vector), camera_.worldToCam()));
        lights_.push_back(light);
    }
}

RenderObject* RenderView::trace(const Ray& ray, Hit& hit) const {
    // Hits closer than this (camera units) are the surface the ray started from.
    constexpr float T_MIN = 1e-4f;
    RenderObject* nearest = nullptr;
    Hit h;
    // hit is written only for a nearer object, so at equal t the earlier object wins, and on a
    // complete miss the caller's hit is left unchanged.
    for (const auto& o : objects_) {
        if (o->intersect(ray, T_MIN, h) && (!nearest || h.t < hit.t)) {
            hit = h;
            nearest = o.get();
        }
    }
    MeshHit mh;
    // The nearest hit so far is the upper limit for the mesh search, so a mesh hit that comes back
    // replaces it without another comparison. The fields are all overwritten, and pObj is
    // interpolated from the mesh's own positions to stay in object space.
    if (meshes_ && meshes_->intersect(ray, T_MIN, nearest ? hit.t : INFINITY, mh)) {
        nearest = meshObjects_[mh.mesh];
        const MeshData& m = *nearest->mesh();
        hit.t = mh.t;
        hit.face = static_cast<int>(mh.triangle);
        hit.bary = mh.bary;
        hit.pObj = interpolate(m.positions, m.triangles[mh.triangle], mh.bary);
    }
    return nearest;
}

// Defined here because the header only declares MeshIntersector, and unique_ptr needs the complete
// type to delete it.
RenderView::~RenderView() = default;

ViewDesc sampleSphereView() {
    ViewDesc v;
    v.inMtlEditor = true;
    v.background = Background::Checker;
    // Distance 200 and a field of view of 31 degrees: the sphere fills about nine tenths of
    // the image width.
    v.camera.position = Point3(0.0f, -200.0f, 0.0f);
    v.camera.fov = 31.0f;
    ObjectDesc s;
    s.kind = ObjectKind::Sphere;
    s.name = "Sample sphere";
    s.size = Point3(50.0f, 50.0f, 50.0f);
    v.objects.push_back(s);
    // Light directions need no unit length here; RenderView normalises them. This bright one comes
    // from the upper left on the camera's side, the dim one below from behind on the right.
    v.lights.push_back(LightDesc{false, Point3(-1.0f, -1.5f, 1.2f), Color(1.0f, 1.0f, 1.0f)});
    v.lights.push_back(LightDesc{false, Point3(1.2f, 1.0f, -0.4f), Color(0.3f, 0.3f, 0.3f)});
    v.ambient = Color(0.08f, 0.08f, 0.08f);
    return v;
}

ViewDesc planeView(bool realWorld) {
    ViewDesc v;
    v.camera.position = Point3(0.0f, -260.0f, 190.0f);
    v.camera.fov = 45.0f;
    ObjectDesc p;
    p.kind = ObjectKind::Plane;
    p.name = "Plane";
    p.size = Point3(200.0f, 200.0f, 0.0f);
    p.realWorld = realWorld;
    v.objects.push_back(p);
    v.lights.push_back(LightDesc{false, Point3(-0.5f, -1.0f, 2.0f), Color(1.0f, 1.0f, 1.0f)});
    return v;
}

// The camera stands at +X, -Y and +Z of the box, so faces 3, 2 and 0 are visible.
ViewDesc boxView(bool realWorld) {
    ViewDesc v;
    v.camera.position = Point3(150.0f, -190.0f, 140.0f);
    v.camera.fov = 40.0f;
    ObjectDesc b;
    b.kind = ObjectKind::Box;
    b.name = "Box";
    b.size = Point3(80.0f, 80.0f, 80.0f);
    b.realWorld = realWorld;
    v.objects.push_back(b);
    v.lights.push_back(LightDesc{false, Point3(0.6f, -1.0f, 1.4f), Color(1.0f, 1.0f, 1.0f)});
    v.lights.push_back(LightDesc{false, Point3(1.0f, 0.2f, 0.3f), Color(0.35f, 0.35f, 0.35f)});
    return v;
}

ViewDesc bakeView(float size, bool realWorld) {
    ViewDesc v;
    v.lit = false;
    v.camera.orthographic = true;
    v.camera.position = Point3(0.0f, 0.0f, 1000.0f);
    v.camera.target = Point3(0.0f, 0.0f, 0.0f);
    // The default up, world Z, would be parallel to this view direction. With Y up, image right is
    // +X and image up is +Y, matching the plane's U and V.
    v.camera.up = Point3(0.0f, 1.0f, 0.0f);
    v.camera.orthoWidth = size;
    // Set explicitly so that the square plane fills the image even when the image is not square; 0
    // would derive the height from the aspect. For size 200 and 4 x 4 pixels, the first pixel's
    // centre falls on (-75, 75), which is UV (0.125, 0.875).
    v.camera.orthoHeight = size;
    ObjectDesc p;
    p.kind = ObjectKind::Plane;
    p.name = "Bake plane";
    p.size = Point3(size, size, 0.0f);
    p.realWorld = realWorld;
    v.objects.push_back(p);
    // Lights only the bump output; colour stays unlit.
    v.lights.push_back(LightDesc{false, Point3(-1.0f, 1.0f, 2.0f), Color(1.0f, 1.0f, 1.0f)});
    return v;
}

}  // namespace varnex
