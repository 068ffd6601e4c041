// Class identifiers, class descriptors and the class directory of the loaded plug-ins.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "host/basics.h"

using SClass_ID = unsigned long;

constexpr SClass_ID TEXMAP_CLASS_ID = 0xC10;
constexpr SClass_ID REF_TARGET_CLASS_ID = 0x100;
constexpr SClass_ID REF_MAKER_CLASS_ID = 0x101;
constexpr SClass_ID PARAMETER_BLOCK2_CLASS_ID = 0x82;

constexpr const char* TEXMAP_CAT_3D = "3D Maps";
constexpr const char* TEXMAP_CAT_2D = "2D Maps";
constexpr const char* TEXMAP_CAT_COMP = "Compositors";

class Class_ID {
public:
    constexpr Class_ID() = default;
    constexpr Class_ID(unsigned long a, unsigned long b) : a_(a), b_(b) {}
    constexpr unsigned long PartA() const { return a_; }
    constexpr unsigned long PartB() const { return b_; }
    constexpr bool operator==(const Class_ID&) const = default;

private:
    unsigned long a_ = 0xFFFFFFFF, b_ = 0xFFFFFFFF;
};

class ParamBlockDesc2;
class ReferenceMaker;
class ReferenceTarget;
class ParamDlg;
class IMtlParams;
class IAutoMParamDlg;
class Animatable;

// Describes one class to the host: its identity and how to create it.
class ClassDesc {
public:
    virtual ~ClassDesc() = default;
    virtual int IsPublic() = 0;
    virtual void* Create(BOOL loading = FALSE) = 0;
    virtual const char* ClassName() = 0;
    virtual SClass_ID SuperClassID() = 0;
    virtual Class_ID ClassID() = 0;
    virtual const char* Category() = 0;
    virtual const char* InternalName() { return nullptr; }
    virtual HINSTANCE HInstance() { return nullptr; }
};

// A class descriptor that owns parameter-block descriptions and builds blocks and rollouts
// from them.
class ClassDesc2 : public ClassDesc {
public:
    int NumParamBlockDescs() const { return static_cast<int>(pbDescs_.size()); }
    ParamBlockDesc2* GetParamBlockDesc(int i) const;
    ParamBlockDesc2* GetParamBlockDescByID(short id) const;
    ParamBlockDesc2* GetParamBlockDescByName(const char* intName) const;
    void AddParamBlockDesc(ParamBlockDesc2* pbd) { pbDescs_.push_back(pbd); }

    // One block per automatically constructed description, stored through the owner's
    // ReplaceReference at the description's reference number, values at their defaults.
    void MakeAutoParamBlocks(ReferenceMaker* owner);
    // One rollout per description with an automatic rollout, from its dialog template.
    IAutoMParamDlg* CreateParamDlgs(HWND hwMtlEdit, IMtlParams* imp, ReferenceTarget* obj);
    // Redraws the control of parameter id (all controls for -1) in every open rollout of pbd.
    void InvalidateUI(ParamBlockDesc2* pbd, short id = -1);
    // The string of the class's module string table, or an empty text.
    virtual const char* GetRsrcString(INT_PTR id);

private:
    std::vector<ParamBlockDesc2*> pbDescs_;
};

// Every class the host knows: its own built-in classes and those of loaded plug-ins.
class ClassDirectory {
public:
    static ClassDirectory& instance();
    void add(ClassDesc* cd);
    void remove(ClassDesc* cd);
    ClassDesc* find(SClass_ID super, const Class_ID& id) const;
    ClassDesc* findByName(const char* nameOrInternalName) const;
    const std::vector<ClassDesc*>& classes() const { return classes_; }

private:
    std::vector<ClassDesc*> classes_;
};

// The class an object was made by, from the directory; none for an object of no known class
// (or none at all).
ClassDesc* classOf(Animatable* a);
// The name scenes give a class: its internal name, or its shown name where it has none; empty
// for no class.
const char* className(ClassDesc* cd);

// A new instance of the class, or none when no such class is known.
void* CreateInstance(SClass_ID superID, const Class_ID& classID);
