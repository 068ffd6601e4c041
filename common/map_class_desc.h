// The class-descriptor pattern every map of the library follows: public, a texture map of
// the host's 3D-map category, its class name from the library's string table, its module
// handle, and creation by plain construction (each map's constructor makes its blocks and
// resets itself). Only the map type, the name string, the class ID and the internal name
// differ between the maps.
#pragma once

#include <new>

#include "host/classes.h"
#include "resources/plugin_module.h"

namespace varnex {

template <class Map>
class VarnexMapClassDesc : public ClassDesc2 {
public:
    VarnexMapClassDesc(int classNameString, Class_ID id, const char* internalName)
        : nameString_(classNameString), id_(id), internalName_(internalName) {}

    int IsPublic() override { return 1; }
    // None when the allocation fails.
    void* Create(BOOL loading) override { return new (std::nothrow) Map(); }
    const char* ClassName() override {
        const char* s = loadResourceString(nameString_);
        return s ? s : "";
    }
    SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
    Class_ID ClassID() override { return id_; }
    const char* Category() override { return TEXMAP_CAT_3D; }
    const char* InternalName() override { return internalName_; }
    HINSTANCE HInstance() override { return moduleHandle(); }

private:
    int nameString_;
    Class_ID id_;
    const char* internalName_;
};

}  // namespace varnex
