// Animatables, references between scene objects, change messages and cloning through a remap.
#pragma once

#include <unordered_map>
#include <vector>

#include "host/basics.h"
#include "host/classes.h"
#include "host/time.h"

class ReferenceTarget;
class IParamBlock2;
using RefTargetHandle = ReferenceTarget*;
using PartID = unsigned long;
using RefMessage = unsigned int;
using BlockID = short;

enum RefResult { REF_FAIL = 0, REF_SUCCEED = 1, REF_STOP = 2 };

constexpr PartID PART_ALL = 0xFFFFFFFFul;
// A target's value changed; dependents empty their cached state.
constexpr RefMessage REFMSG_CHANGE = 80;
// A target is about to be deleted; dependents drop their references to it.
constexpr RefMessage REFMSG_TARGET_DELETED = 81;
// The structure of sub-animatables changed (a sub-map assigned or removed).
constexpr RefMessage REFMSG_SUBANIM_STRUCTURE_CHANGED = 82;

class Animatable {
public:
    virtual ~Animatable() = default;
    virtual void GetClassName(TSTR& s) { s.clear(); }
    virtual Class_ID ClassID() { return Class_ID(0, 0); }
    virtual SClass_ID SuperClassID() { return 0; }
    virtual int NumSubs() { return 0; }
    virtual Animatable* SubAnim(int i) { return nullptr; }
    virtual TSTR SubAnimName(int i) { return TSTR(); }
    virtual int NumParamBlocks() { return 0; }
    virtual IParamBlock2* GetParamBlock(int i) { return nullptr; }
    virtual IParamBlock2* GetParamBlockByID(BlockID id) { return nullptr; }
    // Interface queries by number; none by default.
    virtual void* GetInterface(unsigned long id) { return nullptr; }
    virtual void DeleteThis() { delete this; }
};

// Something that holds numbered references to targets. The references it holds are also
// tracked here (not only in the derived class's fields) so that they are released on
// destruction without virtual calls.
class ReferenceMaker : public Animatable {
public:
    ~ReferenceMaker() override;

    virtual int NumRefs() { return 0; }
    virtual RefTargetHandle GetReference(int i) { return nullptr; }
    // Stores the target in slot i; called by ReplaceReference and DeleteReference only.
    virtual void SetReference(int i, RefTargetHandle rtarg) {}
    virtual RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget,
                                       PartID& partID, RefMessage message, bool propagate) {
        return REF_SUCCEED;
    }
    virtual bool IsRefTarget() const { return false; }

    // Makes this maker a dependent of newtarg and stores it in slot which. The old target
    // loses this dependent and, when delOld and no dependent remains, is deleted.
    RefResult ReplaceReference(int which, RefTargetHandle newtarg, bool delOld = true);
    RefResult DeleteReference(int which);
    // Empties every slot, then releases every target held, whatever the releases delete on
    // their way (the slots are not asked what they hold).
    RefResult DeleteAllRefs();
    // Releases every reference and deletes this maker.
    void DeleteMe();

private:
    friend class ReferenceTarget;
    void forgetTarget(ReferenceTarget* t);  // the target is going away
    std::vector<ReferenceTarget*> held_;    // one entry per reference held (a target may repeat)
};

class RemapDir;

class ReferenceTarget : public ReferenceMaker {
public:
    ~ReferenceTarget() override;

    bool IsRefTarget() const override { return true; }
    // A copy of this target; sub-targets are cloned through remap so that shared sub-trees
    // are copied once. None for classes that cannot be cloned.
    virtual RefTargetHandle Clone(RemapDir& remap) { return nullptr; }
    // Finishes a clone: copies the base data of from into to.
    virtual void BaseClone(ReferenceTarget* from, ReferenceTarget* to, RemapDir& remap) {}

    // Sends message to every dependent; a dependent that answers REF_SUCCEED passes it on to
    // its own dependents when propagate is set.
    RefResult NotifyDependents(const Interval& changeInt, PartID partID, RefMessage message,
                               bool propagate = true);
    const std::vector<ReferenceMaker*>& Dependents() const { return dependents_; }
    // Deletes this target when no dependent holds it any more.
    void MaybeAutoDelete();

private:
    friend class ReferenceMaker;
    // Sends REFMSG_TARGET_DELETED to every dependent and makes it drop its slots.
    void dropDependents();
    std::vector<ReferenceMaker*> dependents_;  // one entry per reference held on this target
    int notifyDepth_ = 0;
    bool hadDependent_ = false;  // auto-deletion applies only to targets that were held
};

// Maps originals to their clones during one clone operation.
class RemapDir {
public:
    // The clone of t: made on first request, the same one afterwards. None for none.
    RefTargetHandle CloneRef(RefTargetHandle t);
    RefTargetHandle FindMapping(RefTargetHandle t) const;
    void AddEntry(RefTargetHandle original, RefTargetHandle clone);

private:
    std::unordered_map<RefTargetHandle, RefTargetHandle> map_;
};

// Clones a whole reference hierarchy.
RefTargetHandle CloneRefHierarchy(RefTargetHandle t);
