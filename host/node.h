// Nodes of a scene that parameters can reference (a parameter of type TYPE_INODE holds one):
// a named, numbered transform whose position, rotation and scale may be keyed in time.
// Deleting a node tells the blocks that reference it, which then hold none.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/references.h"
#include "host/shading.h"

// Super class of scene nodes.
constexpr SClass_ID NODE_CLASS_ID = 0x0001;

// A value keyed in time: constant with one key, straight lines between keys, held before the
// first and after the last.
class KeyedPoint3 {
public:
    KeyedPoint3() = default;
    explicit KeyedPoint3(const Point3& v) { set(0, v); }
    // Sets the key at t (the only key when animate is false).
    void set(TimeValue t, const Point3& v, bool animate = false);
    Point3 at(TimeValue t) const;
    const std::vector<std::pair<TimeValue, Point3>>& keys() const { return keys_; }
    bool animated() const { return keys_.size() > 1; }

private:
    std::vector<std::pair<TimeValue, Point3>> keys_{{0, Point3()}};
};

class HostNode : public ReferenceTarget, public INode {
public:
    HostNode(std::string name, ULONG handle) : name_(std::move(name)), handle_(handle) {}

    ULONG GetHandle() const override { return handle_; }
    const char* GetName() const override { return name_.c_str(); }
    // Scale, then rotation about X, Y and Z (degrees), then translation, at t.
    Matrix3 GetNodeTM(TimeValue t) const override;
    // Nodes carry no object offset: the object sits at the node.
    Matrix3 GetObjectTM(TimeValue t) const override { return GetNodeTM(t); }

    KeyedPoint3 position, rotation{Point3()}, scale{Point3(1, 1, 1)};

    void GetClassName(TSTR& s) override { s = "Node"; }
    SClass_ID SuperClassID() override { return NODE_CLASS_ID; }

private:
    std::string name_;
    ULONG handle_;
};

inline HostNode* toHostNode(ReferenceTarget* r) {
    return r && r->SuperClassID() == NODE_CLASS_ID ? static_cast<HostNode*>(r) : nullptr;
}
