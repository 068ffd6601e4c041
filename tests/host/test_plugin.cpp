// A plug-in library for the loader tests: the entry points and one trivial class with one
// automatic parameter block. TEST_PLUGIN_VERSION and TEST_PLUGIN_WITHOUT_CLASSDESC make the
// broken variants.
#include "host/classes.h"
#include "host/params.h"
#include "host/plugins.h"
#include "host/ui.h"

#ifndef TEST_PLUGIN_VERSION
#define TEST_PLUGIN_VERSION VERSION_3DSMAX
#endif

namespace {

// Null until DllMain stores the module handle at process attach; the class descriptor hands it out
// through HInstance().
HINSTANCE hInstance = nullptr;

constexpr StringEntry kStrings[] = {
    {1, "Varnex test plug-in"},
    {2, "TestThing"},
};
// The 2 is the number of entries in kStrings and has to change with that table.
const ModuleResources kResources{kStrings, 2, nullptr, 0};

class TestThing : public ReferenceTarget {
public:
    TestThing();
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int i) override { return i == 0 ? pblock : nullptr; }
    void SetReference(int i, RefTargetHandle r) override {
        if (i == 0) pblock = static_cast<IParamBlock2*>(r);
    }
    Class_ID ClassID() override { return Class_ID(0x7E57, 0x1); }
    SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
    IParamBlock2* pblock = nullptr;
};

class TestThingClassDesc : public ClassDesc2 {
public:
    int IsPublic() override { return 1; }
    void* Create(BOOL) override { return new TestThing(); }
    const char* ClassName() override { return GetRsrcString(2); }
    SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
    // Object and descriptor report their IDs separately, so this pair has to stay equal to the one
    // in TestThing::ClassID().
    Class_ID ClassID() override { return Class_ID(0x7E57, 0x1); }
    const char* Category() override { return ""; }
    const char* InternalName() override { return "VarnexTestThing"; }
    HINSTANCE HInstance() override { return hInstance; }
};

// Stands before thingParams because that block description takes its address and is initialised
// after it.
TestThingClassDesc thingDesc;

ParamBlockDesc2 thingParams(BlockDef{.id = 0, .int_name = "params", .cd = &thingDesc, .flags = P_AUTO_CONSTRUCT},
                            {
                                ParamDef(0, "amount", TYPE_FLOAT, P_ANIMATABLE).def(0.5f),
                            });

// Defined after thingDesc because it uses it. pblock starts null and is filled through
// SetReference(0) with the block that P_AUTO_CONSTRUCT requests.
TestThing::TestThing() { thingDesc.MakeAutoParamBlocks(this); }

}  // namespace

extern "C" {

BOOL DllMain(HINSTANCE hinstDLL, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) {
        hInstance = hinstDLL;
        // Hangs the string table on the module, which gives IDs 1 and 2 their texts for
        // LibDescription() and ClassName().
        hinstDLL->resources = &kResources;
    }
    return TRUE;
}

const char* LibDescription() { return thingDesc.GetRsrcString(1); }
int LibNumberClasses() { return 1; }
#ifndef TEST_PLUGIN_WITHOUT_CLASSDESC
// The variant without this entry point still reports one class from LibNumberClasses().
ClassDesc* LibClassDesc(int i) { return i == 0 ? &thingDesc : nullptr; }
#endif
ULONG LibVersion() { return TEST_PLUGIN_VERSION; }
int LibInitialize() { return 1; }
int LibShutdown() { return 1; }

}
