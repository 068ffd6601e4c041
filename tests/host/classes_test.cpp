// Class descriptors: their block descriptions, automatic blocks, resource strings, and the
// class directory with CreateInstance.
#include "host/classes.h"

#include <gtest/gtest.h>

#include "host/params.h"
#include "host/ui.h"

namespace {

// The ids are sparse, 3 and 7, so a lookup that took an id for an array index would not pass.
constexpr StringEntry kStrings[] = {{3, "Widget"}, {7, "A rather long label"}};
const ModuleResources kResources{kStrings, 2, nullptr, 0};
HostModule module{"widget.dlt", nullptr, &kResources};

// A bare target with three reference slots. The slots are public so that a test can see which one
// a block landed in, and a slot that nothing fills stays null.
class Widget : public ReferenceTarget {
public:
    int NumRefs() override { return 3; }
    RefTargetHandle GetReference(int i) override { return i >= 0 && i < 3 ? refs[i] : nullptr; }
    void SetReference(int i, RefTargetHandle r) override { refs[i] = r; }
    RefTargetHandle refs[3] = {nullptr, nullptr, nullptr};
};

class WidgetClassDesc : public ClassDesc2 {
public:
    int IsPublic() override { return 1; }
    void* Create(BOOL loading) override {
        lastLoading = loading;
        auto* w = new Widget();
        // Fills references 2 and 0 from the two descriptions flagged P_AUTO_CONSTRUCT. Reference 1
        // stays null, because its description lacks the flag.
        MakeAutoParamBlocks(w);
        return w;
    }
    const char* ClassName() override { return GetRsrcString(3); }
    SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
    Class_ID ClassID() override { return Class_ID(0x1111, 0x2222); }
    const char* Category() override { return TEXMAP_CAT_3D; }
    const char* InternalName() override { return "WidgetInternal"; }
    HINSTANCE HInstance() override { return &module; }
    // Starts at -1, which is neither TRUE nor FALSE, so a test can tell that Create ran and with
    // which argument.
    BOOL lastLoading = -1;
};

// Must stay above the descriptions that take its address: objects in one file are initialised in
// order of definition, and that order also gives the descriptions their indexes.
WidgetClassDesc widgetDesc;

// Two automatic blocks at references 0 and 2, and one the class builds itself.
ParamBlockDesc2 mainDesc(BlockDef{.id = 1, .int_name = "params", .cd = &widgetDesc, .flags = P_AUTO_CONSTRUCT | P_AUTO_UI,
                                  .ref_no = 2},
                         {ParamDef(0, "size", TYPE_FLOAT, P_ANIMATABLE).def(4.0f)});
// Index, id and reference number differ on purpose. This description has index 1, id 0 and
// reference 0, while the one above has index 0, id 1 and reference 2, so mixing them up fails a
// test.
ParamBlockDesc2 mappingDesc(BlockDef{.id = 0, .int_name = "Mapping", .cd = &widgetDesc, .flags = P_AUTO_CONSTRUCT,
                                     .ref_no = 0},
                            {ParamDef(0, "xyz_chan", TYPE_INT).def(1)});
ParamBlockDesc2 manualDesc(BlockDef{.id = 5, .int_name = "manual", .cd = &widgetDesc, .ref_no = 1}, {});

TEST(ClassDesc2, DescriptionsRegisterWithTheirClass) {
    ASSERT_EQ(widgetDesc.NumParamBlockDescs(), 3);
    EXPECT_EQ(widgetDesc.GetParamBlockDesc(0), &mainDesc);
    EXPECT_EQ(widgetDesc.GetParamBlockDesc(2), &manualDesc);
    EXPECT_EQ(widgetDesc.GetParamBlockDesc(3), nullptr);
    EXPECT_EQ(widgetDesc.GetParamBlockDesc(-1), nullptr);
    EXPECT_EQ(widgetDesc.GetParamBlockDescByID(0), &mappingDesc);
    EXPECT_EQ(widgetDesc.GetParamBlockDescByID(9), nullptr);
    EXPECT_EQ(widgetDesc.GetParamBlockDescByName("Mapping"), &mappingDesc);
    // Names match by case: "Mapping" is found, "mapping" is not.
    EXPECT_EQ(widgetDesc.GetParamBlockDescByName("mapping"), nullptr);
}

TEST(ClassDesc2, MakeAutoParamBlocksStoresOneBlockPerAutomaticDescription) {
    auto* w = static_cast<Widget*>(widgetDesc.Create(FALSE));
    auto* main = static_cast<IParamBlock2*>(w->refs[2]);
    auto* mapping = static_cast<IParamBlock2*>(w->refs[0]);
    ASSERT_NE(main, nullptr);
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(w->refs[1], nullptr);
    EXPECT_EQ(main->GetDesc(), &mainDesc);
    EXPECT_EQ(mapping->GetDesc(), &mappingDesc);
    EXPECT_EQ(main->GetOwner(), w);
    // A single dependent shows that the block was stored as a counted reference, and just once,
    // not merely written into the slot.
    ASSERT_EQ(main->Dependents().size(), 1u);
    EXPECT_EQ(main->Dependents()[0], w);
    EXPECT_EQ(main->GetFloat(0), 4.0f);
    EXPECT_EQ(mapping->GetInt(0), 1);
    w->DeleteMe();
}

TEST(ClassDesc2, ResourceStringsComeFromTheModule) {
    EXPECT_STREQ(widgetDesc.GetRsrcString(3), "Widget");
    EXPECT_STREQ(widgetDesc.GetRsrcString(7), "A rather long label");
    // An unknown id gives an empty string, not null, so the result can be used as text directly.
    EXPECT_STREQ(widgetDesc.GetRsrcString(4), "");
}

// Counts deletions in an int that belongs to the test, because the object itself is gone by the
// time the count is read.
class CountingProc : public ParamMap2UserDlgProc {
public:
    explicit CountingProc(int* deletions) : deletions_(deletions) {}
    INT_PTR DlgProc(TimeValue, IParamMap2*, HWND, UINT, WPARAM, LPARAM) override { return FALSE; }
    void DeleteThis() override {
        ++*deletions_;
        delete this;
    }

private:
    int* deletions_;
};

TEST(ParamBlockDesc2, UserDlgProcIsOwnedByTheDescription) {
    int deletions = 0;
    auto* first = new CountingProc(&deletions);
    manualDesc.SetUserDlgProc(first);
    EXPECT_EQ(manualDesc.GetUserDlgProc(), first);
    // Setting the same procedure again must not delete it, or the description would be left
    // holding a dangling pointer.
    manualDesc.SetUserDlgProc(first);
    EXPECT_EQ(deletions, 0);
    manualDesc.SetUserDlgProc(new CountingProc(&deletions));
    EXPECT_EQ(deletions, 1);
    // Null releases the second procedure while the counter it points to is still alive; the
    // description outlives this test.
    manualDesc.SetUserDlgProc(nullptr);
    EXPECT_EQ(deletions, 2);
}

TEST(ClassDirectory, AddFindRemove) {
    ClassDirectory& dir = ClassDirectory::instance();
    // Sizes are compared with this count because the directory is shared by the whole process and
    // may already hold other classes.
    const size_t before = dir.classes().size();
    dir.add(&widgetDesc);
    // Adding a class twice leaves one entry, so the single remove at the end is enough.
    dir.add(&widgetDesc);
    EXPECT_EQ(dir.classes().size(), before + 1);

    EXPECT_EQ(dir.find(REF_TARGET_CLASS_ID, Class_ID(0x1111, 0x2222)), &widgetDesc);
    // The superclass and both halves of the class id must match; each of these two lookups differs
    // from the registered class in one part.
    EXPECT_EQ(dir.find(TEXMAP_CLASS_ID, Class_ID(0x1111, 0x2222)), nullptr);
    EXPECT_EQ(dir.find(REF_TARGET_CLASS_ID, Class_ID(0x1111, 0x2223)), nullptr);
    EXPECT_EQ(dir.findByName("Widget"), &widgetDesc);
    // The internal name finds the class as well as the displayed one.
    EXPECT_EQ(dir.findByName("WidgetInternal"), &widgetDesc);
    EXPECT_EQ(dir.findByName("Gadget"), nullptr);
    EXPECT_EQ(dir.findByName(nullptr), nullptr);

    auto* w = static_cast<Widget*>(CreateInstance(REF_TARGET_CLASS_ID, Class_ID(0x1111, 0x2222)));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(widgetDesc.lastLoading, FALSE);
    EXPECT_NE(w->refs[2], nullptr);
    w->DeleteMe();
    EXPECT_EQ(CreateInstance(REF_TARGET_CLASS_ID, Class_ID(0x1111, 0x9999)), nullptr);

    // After removal CreateInstance no longer makes the class, although the descriptor object still
    // exists.
    dir.remove(&widgetDesc);
    EXPECT_EQ(dir.classes().size(), before);
    EXPECT_EQ(dir.find(REF_TARGET_CLASS_ID, Class_ID(0x1111, 0x2222)), nullptr);
    EXPECT_EQ(CreateInstance(REF_TARGET_CLASS_ID, Class_ID(0x1111, 0x2222)), nullptr);
}

}  // namespace
