// Class descriptors with their parameter-block descriptions, and the directory of every class
// the host knows.
#include "host/classes.h"

#include <algorithm>
#include <cstring>

#include "host/params.h"
#include "host/ui.h"

// Looks up parameter-block descriptions within a class and classes within the host, and creates
// objects from both. Plug-in and built-in descriptors enter the directory through add;
// CreateInstance finds one by its two IDs and calls its Create, and a class may then call
// MakeAutoParamBlocks to get its blocks. Searches are linear, return the first match and give null
// when there is none.
ParamBlockDesc2* ClassDesc2::GetParamBlockDesc(int i) const {
    return i >= 0 && i < NumParamBlockDescs() ? pbDescs_[i] : nullptr;
}

ParamBlockDesc2* ClassDesc2::GetParamBlockDescByID(short id) const {
    for (ParamBlockDesc2* d : pbDescs_) {
        if (d->ID == id) return d;
    }
    return nullptr;
}

ParamBlockDesc2* ClassDesc2::GetParamBlockDescByName(const char* intName) const {
    if (!intName) return nullptr;
    for (ParamBlockDesc2* d : pbDescs_) {
        if (std::strcmp(d->int_name, intName) == 0) return d;
    }
    return nullptr;
}

void ClassDesc2::MakeAutoParamBlocks(ReferenceMaker* owner) {
    if (!owner) return;
    for (ParamBlockDesc2* d : pbDescs_) {
        if (!(d->flags & P_AUTO_CONSTRUCT)) continue;
        auto* pb = new IParamBlock2(d, owner);
        // The owner takes the block as its reference ref_no; if it refuses, nothing else holds the
        // block, so it is deleted here.
        if (owner->ReplaceReference(d->ref_no, pb) != REF_SUCCEED) delete pb;
    }
}

const char* ClassDesc2::GetRsrcString(INT_PTR id) {
    // Valid until the next call on the same thread, as the module string loaders are.
    thread_local char buffer[256];
    return LoadString(HInstance(), static_cast<int>(id), buffer, sizeof buffer) > 0 ? buffer : "";
}

ClassDesc* classOf(Animatable* a) {
    return a ? ClassDirectory::instance().find(a->SuperClassID(), a->ClassID()) : nullptr;
}

const char* className(ClassDesc* cd) {
    const char* n = cd ? cd->InternalName() : nullptr;
    return n && *n ? n : (cd ? cd->ClassName() : "");
}

ClassDirectory& ClassDirectory::instance() {
    // Constructed on the first call, so static objects in any source file can register during
    // start-up, whatever their order.
    static ClassDirectory directory;
    return directory;
}

void ClassDirectory::add(ClassDesc* cd) {
    if (cd && std::find(classes_.begin(), classes_.end(), cd) == classes_.end()) classes_.push_back(cd);
}

void ClassDirectory::remove(ClassDesc* cd) {
    classes_.erase(std::remove(classes_.begin(), classes_.end(), cd), classes_.end());
}

ClassDesc* ClassDirectory::find(SClass_ID super, const Class_ID& id) const {
    for (ClassDesc* cd : classes_) {
        if (cd->SuperClassID() == super && cd->ClassID() == id) return cd;
    }
    return nullptr;
}

ClassDesc* ClassDirectory::findByName(const char* nameOrInternalName) const {
    if (!nameOrInternalName) return nullptr;
    // The null test lets a class without one of the two names be passed over.
    auto same = [&](const char* s) { return s && std::strcmp(s, nameOrInternalName) == 0; };
    for (ClassDesc* cd : classes_) {
        if (same(cd->ClassName()) || same(cd->InternalName())) return cd;
    }
    return nullptr;
}

void* CreateInstance(SClass_ID superID, const Class_ID& classID) {
    ClassDesc* cd = ClassDirectory::instance().find(superID, classID);
    return cd ? cd->Create(FALSE) : nullptr;
}
