// What the renderer looks at: a camera, objects with their nodes and surface
// parameterisation, and lights. Camera space is the renderer's internal space: the camera
// sits at the origin looking down -Z with +Y up and +X to the right; the world is Z-up.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/mesh/mesh_data.h"
#include "app/render/particles.h"
#include "host/math.h"
#include "host/shading.h"

namespace varnex {

// Camera-space ray; d is unit length.
struct Ray {
    Point3 o, d;
};

struct CameraDesc {
    bool orthographic = false;
    Point3 position{0.0f, -250.0f, 0.0f};  // world units
    Point3 target{0.0f, 0.0f, 0.0f};
    Point3 up{0.0f, 0.0f, 1.0f};
    float fov = 45.0f;           // horizontal field of view, degrees (perspective)
    float orthoWidth = 200.0f;   // width of the view in world units (orthographic)
    float orthoHeight = 0.0f;    // height in world units; 0: from the width and the image aspect
};

class Camera {
public:
    Camera() = default;
    Camera(const CameraDesc& desc, int width, int height);

    // The ray through the continuous image position (sx, sy): pixels from the top left,
    // (0.5, 0.5) being the centre of the first pixel.
    Ray ray(float sx, float sy) const;
    bool orthographic() const { return ortho_; }
    const Matrix3& camToWorld() const { return camToWorld_; }
    const Matrix3& worldToCam() const { return worldToCam_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    Matrix3 camToWorld_, worldToCam_;
    bool ortho_ = false;
    int width_ = 1, height_ = 1;
    float halfW_ = 1.0f, halfH_ = 1.0f;  // half extent of the image plane at distance 1 (or in units)
};

enum class ObjectKind { Plane, Box, Sphere, Particles, Mesh };

// One object of a scene as a scene file describes it.
struct ObjectDesc {
    ObjectKind kind = ObjectKind::Sphere;
    std::string name;
    ULONG handle = 0;                        // 0: the next free handle is given
    Point3 size{100.0f, 100.0f, 100.0f};     // plane: x, y; box: x, y, z; sphere: x is the radius; particles: unused
    Point3 position;                         // world units
    Point3 rotation;                         // degrees about X, then Y, then Z
    Point3 scale{1.0f, 1.0f, 1.0f};
    bool realWorld = false;                  // map channel 1 in object units instead of 0..1
    bool unbounded = false;                  // a plane met beyond its size, its channel 1 running on past 0..1
    int mtlNum = 0;                          // material ID of a plane, sphere or particle system; box faces carry 0..5
    ParticleSystemDesc particles;            // the particles of a particle system
    std::string meshFile;                    // a mesh: its file as the scene names it
    std::string meshPath;                    // a mesh: the file read (relative names from the scene's folder)
    bool meshZUp = false;                    // a mesh: the file is Z up (else Y up)
    std::shared_ptr<const MeshData> mesh;    // a mesh: its triangles, shared by the views made from the scene
};

// The node of one object: its handle, name and object transform (object to world).
class RenderNode final : public INode {
public:
    ULONG GetHandle() const override { return handle; }
    const char* GetName() const override { return name.c_str(); }
    Matrix3 GetObjectTM(TimeValue) const override { return objectTM; }

    ULONG handle = 0;
    std::string name;
    Matrix3 objectTM;
};

// The evaluated object of a plane, box or sphere node: not a particle system.
class RenderEvalObject final : public Object {};

// Where a ray met an object, in the object's own terms.
struct Hit {
    float t = 0.0f;   // ray parameter (camera units)
    int face = 0;     // box face 0..5; the particle number on a particle system; the triangle
                      // of a mesh; 0 for plane and sphere
    Point3 pObj;      // object-space point
    Barycentric bary; // a mesh: where on the triangle
};

// Map channels the objects carry: channel 1 and channel 2 on planes, boxes, spheres and
// particles; as many as the file has on a mesh, up to MAX_RENDER_CHANNELS.
constexpr int NUM_RENDER_CHANNELS = 2;
constexpr int MAX_RENDER_CHANNELS = MAX_MESH_CHANNELS;

// Parameterisation of one map channel at a surface point, object space.
struct ChannelPoint {
    Point3 uvw;
    Point3 dPdu, dPdv;    // object-space change of P per unit U and V
    Point3 bumpU, bumpV;  // a mesh's tangent and bitangent (unnormalised); zero: along dPdu and dPdv
};

// Channel ch (0 for channel 1) of a mesh at a point of one of its triangles: UVW interpolated,
// the triangle's UV-to-surface derivatives and the interpolated tangent frame. A channel the
// mesh does not have gives zeros.
ChannelPoint meshChannel(const MeshData& mesh, int triangle, int ch, const Barycentric& b);

class RenderObject {
public:
    // A particle system places its particles at `time` (ticks), the time the view is rendered at.
    RenderObject(const ObjectDesc& desc, ULONG handle, const Matrix3& worldToCam, TimeValue time = 0);

    // Nearest hit with t > tMin, or false.
    bool intersect(const Ray& camRay, float tMin, Hit& hit) const;
    Point3 objectNormal(const Hit& hit) const;
    // Channel 1 (index 0) and channel 2 (index 1) at the hit.
    ChannelPoint channel(const Hit& hit, int index) const;
    // Both channels and the face number at once, as the renderer needs them per sample.
    void surface(const Hit& hit, ChannelPoint (&channels)[NUM_RENDER_CHANNELS], int& faceNumber) const;
    int mtlNum(const Hit& hit) const;
    int faceNumber(const Hit& hit) const;

    const ObjectDesc& desc() const { return desc_; }
    RenderNode& node() { return node_; }
    // The particle system of a particle-system node, else the plain evaluated object.
    Object& evalObject();
    const ParticleSystem* particles() const { return particles_.get(); }
    const MeshData* mesh() const { return desc_.mesh.get(); }
    const Matrix3& objToCam() const { return objToCam_; }
    const Matrix3& camToObj() const { return camToObj_; }
    // Object to camera with the object's scale taken out of its transform.
    const Matrix3& objToCamNoScale() const { return objToCamNoScale_; }

private:
    // Channel 1 in 0..1, with the object-unit lengths of its U and V.
    ChannelPoint normalizedChannel1(const Hit& hit, float& lenU, float& lenV) const;

    ObjectDesc desc_;
    RenderNode node_;
    RenderEvalObject evalObject_;
    std::unique_ptr<ParticleSystem> particles_;
    Matrix3 objToCam_, camToObj_, objToCamNoScale_;
};

// A light for DiffuseIllum: directional (from a direction) or a point light.
struct LightDesc {
    bool point = false;
    Point3 vector{-1.0f, -1.0f, 1.0f};  // world: direction toward the light, or its position
    Color color{1.0f, 1.0f, 1.0f};
    bool castShadows = true;            // the scene's objects shadow it (shadows.h)
};

struct Light {
    bool point = false;
    Point3 vector;  // camera space: unit direction toward the light, or its position
    Color color;
    bool castShadows = true;
};

// Behind the objects: nothing (transparent black), the checker, or an opaque dark grey.
enum class Background { Black, Checker, Dark };

// Everything one view needs besides the map.
struct ViewDesc {
    CameraDesc camera;
    std::vector<ObjectDesc> objects;
    std::vector<LightDesc> lights;
    Color ambient{0.1f, 0.1f, 0.1f};
    Background background = Background::Black;
    bool inMtlEditor = false;
    bool lit = true;  // colour and mono outputs multiplied by the light; off for bakes
};

// A view prepared for rendering at one image size.
class MeshIntersector;

class RenderView {
public:
    // Particle systems are placed at `time` (ticks); render the view at the same time.
    RenderView(const ViewDesc& desc, int width, int height, TimeValue time = 0);
    RenderView(const RenderView&) = delete;
    RenderView& operator=(const RenderView&) = delete;
    ~RenderView();

    // Nearest object along the ray, or none.
    RenderObject* trace(const Ray& ray, Hit& hit) const;

    const Camera& camera() const { return camera_; }
    const std::vector<Light>& lights() const { return lights_; }
    const ViewDesc& desc() const { return desc_; }
    size_t numObjects() const { return objects_.size(); }
    RenderObject& object(size_t i) const { return *objects_[i]; }

private:
    ViewDesc desc_;
    Camera camera_;
    std::vector<std::unique_ptr<RenderObject>> objects_;
    std::vector<Light> lights_;
    // The meshes in one ray-tracing scene, and their objects by the order they were added.
    std::unique_ptr<MeshIntersector> meshes_;
    std::vector<RenderObject*> meshObjects_;
};

// The material editor's sample sphere: radius 50 at the origin, its camera and lights,
// a checker background.
ViewDesc sampleSphereView();
// A plane of 200 x 200 units seen at an angle from above.
ViewDesc planeView(bool realWorld);
// A box of 80 units seen from a three-quarter view that shows its top, front and right faces.
ViewDesc boxView(bool realWorld);
// A plane of size x size units seen straight from above by an orthographic camera that frames
// it exactly, so that pixel (i, j) of a w x h image shows channel 1 at
// ((i + 0.5) / w, 1 - (j + 0.5) / h); unlit.
ViewDesc bakeView(float size, bool realWorld);

}  // namespace varnex
