// References between scene objects: who holds whom, change notification, deletion of targets
// nobody holds any more, and cloning through a remap.
#include "host/references.h"

#include <algorithm>

#include "host/params.h"

namespace {

// Removes one occurrence of value; false when there is none.
template <class T>
bool eraseOne(std::vector<T*>& v, T* value) {
    auto it = std::find(v.begin(), v.end(), value);
    if (it == v.end()) return false;
    v.erase(it);
    return true;
}

template <class T>
bool contains(const std::vector<T*>& v, T* value) {
    return std::find(v.begin(), v.end(), value) != v.end();
}

IParamBlock2* asParamBlock(ReferenceTarget* t) {
    return t->SuperClassID() == PARAMETER_BLOCK2_CLASS_ID ? static_cast<IParamBlock2*>(t) : nullptr;
}

}  // namespace

ReferenceMaker::~ReferenceMaker() {
    // The derived parts are gone: only the bookkeeping of this base is used here, and the
    // targets (still whole objects) are told nothing but lose this dependent.
    while (!held_.empty()) {
        ReferenceTarget* t = held_.back();
        held_.pop_back();
        eraseOne(t->dependents_, static_cast<ReferenceMaker*>(this));
        if (IParamBlock2* pb = asParamBlock(t); pb && pb->GetOwner() == this) pb->SetOwner(nullptr);
        t->MaybeAutoDelete();
    }
}

RefResult ReferenceMaker::ReplaceReference(int which, RefTargetHandle newtarg, bool delOld) {
    if (which < 0) return REF_FAIL;
    RefTargetHandle old = GetReference(which);
    if (old == newtarg) return REF_SUCCEED;

    // The new target is taken first so that it survives when it is part of the old sub-tree.
    if (newtarg) {
        held_.push_back(newtarg);
        newtarg->dependents_.push_back(this);
        newtarg->hadDependent_ = true;
    }
    SetReference(which, newtarg);
    // A block stored by a maker belongs to it unless it already has an owner: this is how a
    // cloned block finds the map it was cloned for.
    if (newtarg) {
        if (IParamBlock2* pb = asParamBlock(newtarg); pb && !pb->GetOwner()) pb->SetOwner(this);
    }

    // Only a target this maker really holds is released; a slot may answer a target that was
    // stored without ReplaceReference.
    if (old && eraseOne(held_, old)) {
        eraseOne(old->dependents_, this);
        if (IParamBlock2* pb = asParamBlock(old); pb && pb->GetOwner() == this && !contains(held_, old))
            pb->SetOwner(nullptr);
        if (delOld) old->MaybeAutoDelete();
    }
    return REF_SUCCEED;
}

RefResult ReferenceMaker::DeleteReference(int which) {
    return ReplaceReference(which, nullptr, true);
}

RefResult ReferenceMaker::DeleteAllRefs() {
    // Every slot is emptied before any target is let go, and no slot is asked what it holds:
    // letting one target go may delete others (a block deletes the sub-maps of its table, a
    // map its own targets), and a slot asked after that, or a list of sub-maps cached from
    // such a table, could answer a freed object. The targets are then released from this
    // maker's own list, which a target deleted meanwhile has already left (forgetTarget).
    for (int i = 0, n = NumRefs(); i < n; ++i) SetReference(i, nullptr);
    while (!held_.empty()) {
        ReferenceTarget* t = held_.back();
        held_.pop_back();
        eraseOne(t->dependents_, this);
        if (IParamBlock2* pb = asParamBlock(t); pb && pb->GetOwner() == this && !contains(held_, t)) pb->SetOwner(nullptr);
        t->MaybeAutoDelete();
    }
    return REF_SUCCEED;
}

void ReferenceMaker::DeleteMe() {
    if (IsRefTarget()) static_cast<ReferenceTarget*>(this)->dropDependents();
    DeleteAllRefs();
    DeleteThis();
}

void ReferenceMaker::forgetTarget(ReferenceTarget* t) {
    for (int i = 0; i < NumRefs(); ++i) {
        if (GetReference(i) == t) SetReference(i, nullptr);
    }
    held_.erase(std::remove(held_.begin(), held_.end(), t), held_.end());
}

ReferenceTarget::~ReferenceTarget() {
    dropDependents();
}

void ReferenceTarget::dropDependents() {
    while (!dependents_.empty()) {
        ReferenceMaker* dep = dependents_.back();
        PartID part = PART_ALL;
        dep->NotifyRefChanged(FOREVER, this, part, REFMSG_TARGET_DELETED, false);
        dep->forgetTarget(this);
        dependents_.erase(std::remove(dependents_.begin(), dependents_.end(), dep), dependents_.end());
    }
}

RefResult ReferenceTarget::NotifyDependents(const Interval& changeInt, PartID partID, RefMessage message,
                                            bool propagate) {
    // A message that comes back to a target still passing it on went round a cycle.
    if (notifyDepth_ > 0) return REF_SUCCEED;
    ++notifyDepth_;

    // A maker holding this target in several slots hears the message once. The list may change
    // while dependents react, so a copy is walked and each one is checked before it is called.
    std::vector<ReferenceMaker*> deps;
    for (ReferenceMaker* d : dependents_) {
        if (!contains(deps, d)) deps.push_back(d);
    }
    for (ReferenceMaker* dep : deps) {
        if (!contains(dependents_, dep)) continue;
        PartID part = partID;
        RefResult r = dep->NotifyRefChanged(changeInt, this, part, message, propagate);
        if (r == REF_SUCCEED && propagate && dep->IsRefTarget())
            static_cast<ReferenceTarget*>(dep)->NotifyDependents(changeInt, part, message, propagate);
    }

    --notifyDepth_;
    return REF_SUCCEED;
}

void ReferenceTarget::MaybeAutoDelete() {
    if (hadDependent_ && dependents_.empty()) DeleteMe();
}

RefTargetHandle RemapDir::CloneRef(RefTargetHandle t) {
    if (!t) return nullptr;
    if (RefTargetHandle done = FindMapping(t)) return done;
    RefTargetHandle clone = t->Clone(*this);
    if (clone) AddEntry(t, clone);
    return clone;
}

RefTargetHandle RemapDir::FindMapping(RefTargetHandle t) const {
    auto it = map_.find(t);
    return it == map_.end() ? nullptr : it->second;
}

void RemapDir::AddEntry(RefTargetHandle original, RefTargetHandle clone) {
    map_[original] = clone;
}

RefTargetHandle CloneRefHierarchy(RefTargetHandle t) {
    RemapDir remap;
    return remap.CloneRef(t);
}
