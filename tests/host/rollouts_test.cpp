/*
 * Exercises parameter rollouts without a real window, from block descriptions through controls to
 * stored values, with HeadlessMtlParams in the editor's place. The fixture makes a TestMap, whose
 * constructor has testCD build its blocks; open() then has the map create a dialog with one
 * rollout for each description marked P_AUTO_UI. Tests act on a rollout's map or on the blocks and
 * read back the blocks, the controls and the log kept by RecordingProc. The descriptions and
 * testCD are globals shared by the tests, so a procedure attached to mainDesc has to be gone
 * before the next test starts.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/core.h"
#include "host/editor.h"
#include "host/params.h"
#include "host/texmap.h"
#include "host/ui.h"

namespace {

// The IDC_ numbers join a control in kDialogs to the parameter whose ParamDef names it, and the
// IDD_ and IDS_ numbers join a description to its template and title, so both sides have to use
// the same constant.
enum {
    IDS_TITLE = 10,
    IDS_EXTRA_TITLE = 11,
    IDD_TEST = 200,
    IDD_EXTRA = 201,
    IDC_SIZE = 1001,
    IDC_SIZE_SPIN = 1002,
    IDC_COUNT = 1003,
    IDC_COUNT_SPIN = 1004,
    IDC_ON = 1010,
    IDC_MODE = 1011,
    IDC_COLOR = 1012,
    IDC_MAP = 1013,
    IDC_NAME = 1014,
    IDC_LOCK = 1015,
    IDC_ANGLE = 1016,
    IDC_ANGLE_SPIN = 1017,
    IDC_GAIN = 1020,
    IDC_GAIN_SPIN = 1021,
};

// The values run from 0 to 9, which leaves 99 free for the tests as an ID without a parameter.
enum : ParamID { pb_size, pb_count, pb_on, pb_mode, pb_color, pb_map, pb_name, pb_lock, pb_angle, pb_hidden };

const StringEntry kStrings[] = {{IDS_TITLE, "Test parameters"}, {IDS_EXTRA_TITLE, "Extra"}};
const DialogTemplate kDialogs[] = {
    {IDD_TEST, 217, 120, {
        {-1, ControlKind::Static, "Size:", 4, 4, 30, 8},
        {IDC_SIZE, ControlKind::Edit, "", 40, 4, 30, 10},
        {IDC_SIZE_SPIN, ControlKind::Spinner, "", 70, 4, 7, 10},
        {IDC_COUNT, ControlKind::Edit, "", 40, 16, 30, 10},
        {IDC_COUNT_SPIN, ControlKind::Spinner, "", 70, 16, 7, 10},
        {IDC_ON, ControlKind::CheckBox, "On", 4, 28, 40, 10},
        {IDC_MODE, ControlKind::DropDown, "", 4, 40, 60, 50},
        {IDC_COLOR, ControlKind::ColorSwatch, "", 4, 52, 30, 10},
        {IDC_MAP, ControlKind::MapButton, "", 40, 52, 80, 10},
        {IDC_NAME, ControlKind::Edit, "", 4, 64, 80, 10},
        {IDC_LOCK, ControlKind::CheckButton, "L", 90, 64, 10, 10},
        {IDC_ANGLE, ControlKind::Edit, "", 40, 76, 30, 10},
        {IDC_ANGLE_SPIN, ControlKind::Spinner, "", 70, 76, 7, 10},
    }},
    {IDD_EXTRA, 217, 20, {
        {IDC_GAIN, ControlKind::Edit, "", 40, 4, 30, 10},
        {IDC_GAIN_SPIN, ControlKind::Spinner, "", 70, 4, 7, 10},
    }},
};
// The two counts are written by hand and have to follow the lengths of kStrings and kDialogs.
const ModuleResources kResources = {kStrings, 2, kDialogs, 2};
// Its address serves as the HINSTANCE, and that is how the title and template numbers of the
// descriptions lead to the tables above.
HostModule testModule = {"rollout_test", nullptr, &kResources};

constexpr Class_ID kTestMapID(0x7E57, 0x0001);

class TestMapClassDesc : public ClassDesc2 {
public:
    int IsPublic() override { return 0; }
    // Declared here and defined below TestMap, because the two need each other: Create makes a
    // TestMap, and TestMap's constructor uses testCD.
    void* Create(BOOL) override;
    const char* ClassName() override { return "RolloutTestMap"; }
    SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
    Class_ID ClassID() override { return kTestMapID; }
    const char* Category() override { return ""; }
    HINSTANCE HInstance() override { return &testModule; }
};
// Stands before the descriptions that take its address, since globals of one file are constructed
// from top to bottom.
TestMapClassDesc testCD;

// The block for slot 0 of the map, with at least one parameter for each kind of control the tests
// use. The size spinner gives no step while the count spinner gives 1, and the tests check both.
// The angle is stored in radians, so its default of pi reads 180 in the spinner. pb_hidden names
// no control, which makes it the case of a parameter that cannot be edited in the rollout.
ParamBlockDesc2 mainDesc(
    BlockDef{.id = 1, .int_name = "params", .local_name = IDS_TITLE, .cd = &testCD,
             .flags = P_AUTO_CONSTRUCT | P_AUTO_UI, .ref_no = 0, .dialog = IDD_TEST, .title = IDS_TITLE,
             .rollup_flags = APPENDROLL_CLOSED},
    {
        ParamDef(pb_size, "size", TYPE_FLOAT, P_ANIMATABLE).def(25.0f).range(0.0f, 100.0f)
            .spinner(EDITTYPE_FLOAT, IDC_SIZE, IDC_SIZE_SPIN),
        ParamDef(pb_count, "count", TYPE_INT).def(3).range(1.0f, 10.0f).spinner(EDITTYPE_INT, IDC_COUNT, IDC_COUNT_SPIN, 1.0f),
        ParamDef(pb_on, "on", TYPE_BOOL).def(true).checkbox(IDC_ON),
        ParamDef(pb_mode, "mode", TYPE_INT).def(1).range(0.0f, 2.0f).dropdown(IDC_MODE),
        ParamDef(pb_color, "color", TYPE_RGBA, P_ANIMATABLE).def(Color(0.1f, 0.2f, 0.3f)).swatch(IDC_COLOR),
        ParamDef(pb_map, "map", TYPE_TEXMAP).mapButton(IDC_MAP),
        ParamDef(pb_name, "name", TYPE_STRING).def("brick").editBox(IDC_NAME),
        ParamDef(pb_lock, "lock", TYPE_BOOL).def(false).checkbutton(IDC_LOCK),
        ParamDef(pb_angle, "angle", TYPE_ANGLE).def(PI_F).spinner(EDITTYPE_FLOAT, IDC_ANGLE, IDC_ANGLE_SPIN),
        ParamDef(pb_hidden, "hidden", TYPE_FLOAT).def(2.0f),
    });

// Constructed but shown in no rollout.
ParamBlockDesc2 hiddenDesc(
    BlockDef{.id = 2, .int_name = "hidden", .cd = &testCD, .flags = P_AUTO_CONSTRUCT, .ref_no = 1},
    {ParamDef(0, "value", TYPE_FLOAT).def(1.0f)});

// Its block sits in slot 2 but its rollout is the second one, GetMap(1), because hiddenDesc lacks
// P_AUTO_UI and takes no place among the rollouts. EDITTYPE_UNIVERSE is what makes its spinner
// show world units.
ParamBlockDesc2 extraDesc(
    BlockDef{.id = 3, .int_name = "extra", .cd = &testCD, .flags = P_AUTO_CONSTRUCT | P_AUTO_UI, .ref_no = 2,
             .dialog = IDD_EXTRA, .title = IDS_EXTRA_TITLE},
    {ParamDef(0, "gain", TYPE_FLOAT).def(0.5f).range(0.0f, 1.0f).spinner(EDITTYPE_UNIVERSE, IDC_GAIN, IDC_GAIN_SPIN)});

// A map whose blocks are built from the descriptions above. It claims every added dialog.
class TestMap : public Texmap {
public:
    // The member initialiser has set the three slots to null before this body runs; the call then
    // fills them with blocks, each at the slot its description gives as ref_no.
    TestMap() { testCD.MakeAutoParamBlocks(this); }
    Class_ID ClassID() override { return kTestMapID; }
    void GetClassName(TSTR& s) override { s = "RolloutTestMap"; }
    int NumRefs() override { return 3; }
    RefTargetHandle GetReference(int i) override { return i >= 0 && i < 3 ? blocks_[i] : nullptr; }
    // The cast is not checked, so nothing but parameter blocks may be stored here. An index
    // outside 0 to 2 is ignored.
    void SetReference(int i, RefTargetHandle r) override {
        if (i >= 0 && i < 3)
            blocks_[i] = static_cast<IParamBlock2*>(r);
    }
    int NumParamBlocks() override { return 3; }
    IParamBlock2* GetParamBlock(int i) override { return i >= 0 && i < 3 ? blocks_[i] : nullptr; }
    // Searches by the ID of the description and not by slot: ID 3 is found in slot 2. An ID
    // without a block gives nullptr.
    IParamBlock2* GetParamBlockByID(BlockID id) override {
        for (IParamBlock2* b : blocks_)
            if (b && b->ID() == id)
                return b;
        return nullptr;
    }
    // Rendering plays no part in these tests, so the evaluation methods answer with default
    // values.
    AColor EvalColor(ShadeContext&) override { return AColor(); }
    Point3 EvalNormalPerturb(ShadeContext&) override { return Point3(); }
    void Update(TimeValue, Interval&) override {}
    void Reset() override {}
    Interval Validity(TimeValue) override { return FOREVER; }
    ParamDlg* CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) override {
        return testCD.CreateParamDlgs(hwMtlEdit, imp, this);
    }
    // TRUE tells the caller that the dialog was accepted. The list shows a test which added
    // dialogs were offered when the rollouts changed over to this map.
    BOOL SetDlgThing(ParamDlg* dlg) override {
        claimed.push_back(dlg);
        return TRUE;
    }

    IParamBlock2* main() { return blocks_[0]; }
    // Pointers for comparison; the map does not own these dialogs.
    std::vector<ParamDlg*> claimed;

private:
    IParamBlock2* blocks_[3] = {nullptr, nullptr, nullptr};
};

void* TestMapClassDesc::Create(BOOL) { return new TestMap(); }

// A map with nothing but a name. It gives the map button a text to show, and it serves as an
// object of another class than TestMap.
class NamedMap : public Texmap {
public:
    explicit NamedMap(const char* name) { SetName(name); }
    AColor EvalColor(ShadeContext&) override { return AColor(); }
    Point3 EvalNormalPerturb(ShadeContext&) override { return Point3(); }
    void Update(TimeValue, Interval&) override {}
    void Reset() override {}
    Interval Validity(TimeValue) override { return FOREVER; }
    ParamDlg* CreateParamDlg(HWND, IMtlParams*) override { return nullptr; }
};

// One call of the dialog procedure, with the state of the dialog at that moment, so that a test
// can check order and timing afterwards.
struct Message {
    UINT msg;
    WPARAM wParam;
    TimeValue t;
    float sizeShown;  // the size spinner's value when the message arrived
};

// Kept apart from the procedure because the procedure deletes itself; the counts can still be read
// when it is gone.
struct ProcLog {
    std::vector<Message> messages;
    std::vector<ReferenceTarget*> things;
    int deleted = 0;
};

// Fills the mode list at initialisation and selects the block's value at initialisation and
// show, as the maps' rollout procedures do.
class RecordingProc : public ParamMap2UserDlgProc {
public:
    // The log is borrowed and has to outlive the procedure, which still writes to it on WM_DESTROY
    // and in DeleteThis.
    explicit RecordingProc(ProcLog* log) : log_(log) {}
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM) override {
        DialogControl* spin = GetDlgItem(hWnd, IDC_SIZE_SPIN);
        // Logged before the list is touched, so the entry shows the controls as the rollout
        // prepared them. A dialog without the size spinner is logged as -1, which lies outside the
        // spinner's range of 0 to 100.
        log_->messages.push_back({msg, wParam, t, spin ? spin->value : -1.0f});
        DialogControl* list = GetDlgItem(hWnd, IDC_MODE);
        if (msg == WM_INITDIALOG && list) {
            // A replacement procedure gets WM_INITDIALOG for a dialog whose list is already
            // filled; without the reset the three entries would be there twice.
            list->resetItems();
            for (const char* s : {"Low", "Mid", "High"})
                list->addItem(s);
        }
        // Comes after the filling, because an entry has to exist before it can be selected. The
        // value of pb_mode is used as the index, so the default 1 selects "Mid".
        if ((msg == WM_INITDIALOG || msg == WM_SHOWWINDOW) && list)
            list->select(map->GetParamBlock()->GetInt(pb_mode, t));
        return TRUE;
    }
    void SetThing(ReferenceTarget* m) override { log_->things.push_back(m); }
    void DeleteThis() override {
        // Counted first, since log_ is a member and cannot be read after the delete.
        ++log_->deleted;
        delete this;
    }

private:
    ProcLog* log_;
};

// An extra dialog for AddDlg. It counts its deletions in an int of the test, which shows that the
// dialog it was added to deletes it, and does so once.
class CountingDlg : public ParamDlg {
public:
    explicit CountingDlg(int* deleted) : deleted_(deleted) {}
    Class_ID ClassID() override { return Class_ID(1, 2); }
    void SetThing(ReferenceTarget*) override {}
    ReferenceTarget* GetThing() override { return nullptr; }
    void DeleteThis() override {
        ++*deleted_;
        delete this;
    }

private:
    int* deleted_;
};

// Keeps just the message codes, in order of arrival, so that a whole sequence can be compared at
// once.
std::vector<UINT> messagesOf(const ProcLog& log) {
    std::vector<UINT> out;
    for (const Message& m : log.messages)
        out.push_back(m.msg);
    return out;
}

class RolloutTest : public ::testing::Test {
protected:
    // The dialog goes first, while the map it shows and the procedure it reports to still exist. A
    // test that closes the dialog itself has to set dlg to nullptr, or it would be deleted twice.
    void TearDown() override {
        if (dlg)
            dlg->DeleteThis();
        // mainDesc outlives the fixture while a RecordingProc points into the fixture's log, so
        // none may stay attached.
        mainDesc.SetUserDlgProc(nullptr);
        obj->DeleteMe();
    }

    // The cast relies on CreateParamDlgs of the class descriptor, which TestMap calls, making an
    // IAutoMParamDlg.
    void open() { dlg = static_cast<IAutoMParamDlg*>(obj->CreateParamDlg(nullptr, &imp)); }
    // The rollout of mainDesc, the first of the two.
    IParamMap2* map() { return dlg->GetMap(0); }
    // Finds a control of the first rollout, so the dialog has to be open and its page must still
    // exist.
    DialogControl* item(int id) { return GetDlgItem(map()->GetHWnd(), id); }

    HeadlessMtlParams imp;
    TestMap* obj = new TestMap();
    IAutoMParamDlg* dlg = nullptr;
    ProcLog log;
};

TEST_F(RolloutTest, OneRolloutPerDescriptionWithAutomaticRollout) {
    open();
    // Three descriptions give two rollouts, since hiddenDesc builds a block but asks for no
    // interface.
    ASSERT_EQ(dlg->NumMaps(), 2);
    ASSERT_EQ(imp.NumRollupPages(), 2);
    HWND page = imp.GetRollupPage(0);
    EXPECT_EQ(page->templateId(), IDD_TEST);
    EXPECT_EQ(page->title, "Test parameters");
    EXPECT_TRUE(page->closed);
    EXPECT_EQ(imp.GetRollupPage(1)->title, "Extra");
    // extraDesc sets no rollup_flags, so its page starts open.
    EXPECT_FALSE(imp.GetRollupPage(1)->closed);
    EXPECT_EQ(imp.FindRollupPage("Extra"), imp.GetRollupPage(1));

    EXPECT_EQ(map()->GetHWnd(), page);
    EXPECT_EQ(map()->GetParamBlock(), obj->main());
    // The link runs both ways: the rollout knows its block and the block knows its rollout. The
    // block that is not shown answers nullptr.
    EXPECT_EQ(obj->main()->GetMap(), map());
    EXPECT_EQ(obj->GetParamBlockByID(2)->GetMap(), nullptr);
    EXPECT_EQ(dlg->ClassID(), kTestMapID);
    EXPECT_EQ(dlg->GetThing(), obj);
}

TEST_F(RolloutTest, ControlsShowTheBlockValues) {
    Texmap* bricks = new NamedMap("Bricks");
    // Set before the rollout exists, so the first drawing has to pick up the map's name.
    obj->main()->SetValue(pb_map, 0, bricks);
    open();

    EXPECT_FLOAT_EQ(item(IDC_SIZE_SPIN)->value, 25.0f);
    EXPECT_FLOAT_EQ(item(IDC_SIZE_SPIN)->low, 0.0f);
    EXPECT_FLOAT_EQ(item(IDC_SIZE_SPIN)->high, 100.0f);
    // Zero is what arrives when the ParamDef names no step.
    EXPECT_FLOAT_EQ(item(IDC_SIZE_SPIN)->step, 0.0f);
    EXPECT_EQ(item(IDC_SIZE)->text, "25");
    EXPECT_FLOAT_EQ(item(IDC_COUNT_SPIN)->value, 3.0f);
    EXPECT_FLOAT_EQ(item(IDC_COUNT_SPIN)->step, 1.0f);
    EXPECT_EQ(item(IDC_COUNT)->text, "3");
    EXPECT_NEAR(item(IDC_ANGLE_SPIN)->value, 180.0f, 1e-4f);  // radians stored, degrees shown
    EXPECT_TRUE(item(IDC_ON)->checked);
    EXPECT_FALSE(item(IDC_LOCK)->checked);
    EXPECT_EQ(item(IDC_COLOR)->color, Color(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(item(IDC_MAP)->text, "Bricks");
    EXPECT_EQ(item(IDC_NAME)->text, "brick");
    // The rollout does not fill a drop-down list by itself, so without a procedure there is
    // nothing to select.
    EXPECT_EQ(item(IDC_MODE)->selection, -1);  // nobody filled the list

    DialogControl* gain = GetDlgItem(dlg->GetMap(1)->GetHWnd(), IDC_GAIN_SPIN);
    EXPECT_FLOAT_EQ(gain->value, 0.5f);
    EXPECT_TRUE(gain->worldUnits);
    EXPECT_FALSE(item(IDC_SIZE_SPIN)->worldUnits);

    // The cast gives the null pointer a type, so that overload resolution picks the version of
    // SetValue that takes a map.
    obj->main()->SetValue(pb_map, 0, static_cast<Texmap*>(nullptr));
    map()->Invalidate(pb_map);
    EXPECT_EQ(item(IDC_MAP)->text, "None");
}

TEST_F(RolloutTest, ProcedureAttachedAfterwardsGetsInitialisationThenShow) {
    open();
    // Attaching to the description reaches the rollout that is already open, and the procedure
    // hears both messages within this call.
    mainDesc.SetUserDlgProc(new RecordingProc(&log));
    EXPECT_EQ(messagesOf(log), (std::vector<UINT>{WM_INITDIALOG, WM_SHOWWINDOW}));
    EXPECT_EQ(item(IDC_MODE)->items.size(), 3u);
    EXPECT_EQ(item(IDC_MODE)->selection, 1);

    // A replacement procedure: the old one is deleted, the new one is introduced to the dialog.
    ProcLog second;
    // This time the procedure is set through the rollout's map, and the description has to end up
    // with the same one, as the comparison below checks.
    map()->SetUserDlgProc(new RecordingProc(&second));
    EXPECT_EQ(log.deleted, 1);
    EXPECT_EQ(messagesOf(second), (std::vector<UINT>{WM_INITDIALOG, WM_SHOWWINDOW}));
    EXPECT_EQ(map()->GetUserDlgProc(), mainDesc.GetUserDlgProc());
    // The second log is local to this test, so the dialog has to close here. In TearDown the
    // procedure would write to a log that is already gone.
    dlg->DeleteThis();
    dlg = nullptr;
    EXPECT_EQ(second.messages.back().msg, WM_DESTROY);
    EXPECT_EQ(second.deleted, 1);
}

TEST_F(RolloutTest, ProcedureAttachedBeforeGetsInitialisationOnceControlsAreBound) {
    // Set before open(), so that the time logged with the first message has to come from the
    // editor and not from a default of 0.
    imp.SetTime(960);
    mainDesc.SetUserDlgProc(new RecordingProc(&log));
    open();
    ASSERT_EQ(messagesOf(log), (std::vector<UINT>{WM_INITDIALOG, WM_SHOWWINDOW}));
    // The spinner already holds the default of 25 when WM_INITDIALOG arrives, so a procedure may
    // rely on loaded controls at that point.
    EXPECT_FLOAT_EQ(log.messages[0].sizeShown, 25.0f);
    EXPECT_EQ(log.messages[0].t, 960);
    EXPECT_EQ(item(IDC_MODE)->selection, 1);
}

TEST_F(RolloutTest, EnableGreysOutEveryControlOfTheParameter) {
    open();
    EXPECT_TRUE(map()->IsEnabled(pb_size));
    map()->Enable(pb_size, FALSE);
    EXPECT_FALSE(map()->IsEnabled(pb_size));
    EXPECT_FALSE(item(IDC_SIZE)->enabled);
    // The parameter has two controls, the edit box and the spinner, and both have to follow, while
    // the count spinner stays as it was.
    EXPECT_FALSE(item(IDC_SIZE_SPIN)->enabled);
    EXPECT_TRUE(item(IDC_COUNT_SPIN)->enabled);
    EXPECT_TRUE(map()->IsEnabled(pb_count));

    map()->Enable(pb_size, TRUE);
    EXPECT_TRUE(item(IDC_SIZE)->enabled);
    EXPECT_TRUE(item(IDC_SIZE_SPIN)->enabled);
    // An ID without a parameter reads as disabled.
    EXPECT_FALSE(map()->IsEnabled(99));
}

TEST_F(RolloutTest, UserSetStoresLimitedValueAndSendsTheControlsMessage) {
    open();
    mainDesc.SetUserDlgProc(new RecordingProc(&log));
    struct Case {
        ParamID id;
        ParamValue value;
        UINT msg;
        WPARAM wParam;
    };
    // The values all differ from the defaults, so a store that did nothing would show. Spinners,
    // the swatch and the edit box send their bare control ID as wParam; check boxes and the
    // drop-down send WM_COMMAND, with the ID in the low word and the notification code in the high
    // word.
    const Case cases[] = {
        {pb_size, ParamValue::ofFloat(40.0f), CC_SPINNER_CHANGE, IDC_SIZE_SPIN},
        {pb_count, ParamValue::ofInt(7), CC_SPINNER_CHANGE, IDC_COUNT_SPIN},
        {pb_on, ParamValue::ofBool(false), WM_COMMAND, MAKEWPARAM(IDC_ON, BN_CLICKED)},
        {pb_lock, ParamValue::ofBool(true), WM_COMMAND, MAKEWPARAM(IDC_LOCK, BN_CLICKED)},
        {pb_mode, ParamValue::ofInt(2), WM_COMMAND, MAKEWPARAM(IDC_MODE, CBN_SELCHANGE)},
        {pb_color, ParamValue::ofColor(Color(1.0f, 0.5f, 0.0f)), CC_COLOR_CHANGE, IDC_COLOR},
        {pb_name, ParamValue::ofString("stone"), WM_CUSTEDIT_ENTER, IDC_NAME},
    };
    for (const Case& c : cases) {
        // Drops the messages from attaching the procedure in the first round and those of the
        // previous case later, so that exactly one is expected.
        log.messages.clear();
        map()->UserSet(c.id, c.value);
        ASSERT_EQ(log.messages.size(), 1u) << c.id;
        EXPECT_EQ(log.messages[0].msg, c.msg) << c.id;
        EXPECT_EQ(log.messages[0].wParam, c.wParam) << c.id;
    }
    IParamBlock2* pb = obj->main();
    EXPECT_FLOAT_EQ(pb->GetFloat(pb_size), 40.0f);
    EXPECT_EQ(pb->GetInt(pb_count), 7);
    EXPECT_EQ(pb->GetInt(pb_on), 0);
    EXPECT_EQ(pb->GetInt(pb_lock), 1);
    EXPECT_EQ(pb->GetInt(pb_mode), 2);
    EXPECT_EQ(pb->GetColor(pb_color), Color(1.0f, 0.5f, 0.0f));
    EXPECT_STREQ(pb->GetStr(pb_name), "stone");
    // The controls show what was stored.
    EXPECT_FLOAT_EQ(item(IDC_SIZE_SPIN)->value, 40.0f);
    EXPECT_FALSE(item(IDC_ON)->checked);
    EXPECT_EQ(item(IDC_MODE)->selection, 2);
    EXPECT_EQ(item(IDC_NAME)->text, "stone");
}

TEST_F(RolloutTest, UserSetAssignsAMapThroughItsButton) {
    open();
    mainDesc.SetUserDlgProc(new RecordingProc(&log));
    log.messages.clear();
    ParamValue v;
    v.type = TYPE_TEXMAP;
    // The new map has no owner until UserSet stores it in the block.
    v.r = new NamedMap("Bricks");
    map()->UserSet(pb_map, v);
    EXPECT_EQ(obj->main()->GetTexmap(pb_map), v.r);
    EXPECT_EQ(item(IDC_MAP)->text, "Bricks");
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].msg, WM_COMMAND);
    EXPECT_EQ(log.messages[0].wParam, MAKEWPARAM(IDC_MAP, BN_CLICKED));

    // A target that is no map is refused.
    v.r = obj->GetParamBlockByID(2);
    map()->UserSet(pb_map, v);
    EXPECT_EQ(item(IDC_MAP)->text, "Bricks");
    // A refused value sends no message, so the count stays at the one from the map that was
    // accepted.
    EXPECT_EQ(log.messages.size(), 1u);
}

TEST_F(RolloutTest, UserSetLimitsToTheRange) {
    open();
    struct Case {
        ParamID id;
        ParamValue value;
        float stored;
    };
    // Values beyond a limit are stored as that limit: 150 becomes 100 for the size, 12 becomes 10
    // and 0 becomes 1 for the count, and -3 becomes 0 for the mode.
    const Case cases[] = {
        {pb_size, ParamValue::ofFloat(150.0f), 100.0f},
        {pb_size, ParamValue::ofFloat(-5.0f), 0.0f},
        {pb_count, ParamValue::ofInt(12), 10.0f},
        {pb_count, ParamValue::ofInt(0), 1.0f},
        {pb_mode, ParamValue::ofInt(-3), 0.0f},
    };
    IParamBlock2* pb = obj->main();
    for (const Case& c : cases) {
        map()->UserSet(c.id, c.value);
        // Integers are turned into floats, so that one column of expected values serves both
        // kinds.
        float stored = c.id == pb_size ? pb->GetFloat(c.id) : static_cast<float>(pb->GetInt(c.id));
        EXPECT_FLOAT_EQ(stored, c.stored) << c.id;
    }
    // The last size edit was -5, stored as 0; the spinner shows the limited value and not the one
    // entered.
    EXPECT_FLOAT_EQ(item(IDC_SIZE_SPIN)->value, 0.0f);

    // The new limits have to reach the spinner and also the check in UserSet, which now turns 50
    // into 20.
    map()->SetRange(pb_size, 10.0f, 20.0f);
    EXPECT_FLOAT_EQ(item(IDC_SIZE_SPIN)->low, 10.0f);
    EXPECT_FLOAT_EQ(item(IDC_SIZE_SPIN)->high, 20.0f);
    map()->UserSet(pb_size, ParamValue::ofFloat(50.0f));
    EXPECT_FLOAT_EQ(pb->GetFloat(pb_size), 20.0f);
    // Comparisons with NaN are false, so it would slip past a plain test against both limits. The
    // stored 20 has to stay.
    map()->UserSet(pb_size, ParamValue::ofFloat(NAN));
    EXPECT_FLOAT_EQ(pb->GetFloat(pb_size), 20.0f);
}

TEST_F(RolloutTest, UserSetStoresAtTheEditorsTime) {
    open();
    imp.SetTime(2400);
    {
        // Setting a value makes a key while animating. The inner block ends the guard right after
        // the edit, so the checks and later tests run without it.
        AnimateGuard animate(true);
        map()->UserSet(pb_size, ParamValue::ofFloat(50.0f));
    }
    IParamBlock2* pb = obj->main();
    EXPECT_FLOAT_EQ(pb->GetFloat(pb_size, 2400), 50.0f);
    bool keyAtEditorTime = false;
    // Looks for the key among all of them, because other keys may stand beside the one at 2400.
    for (const auto& key : pb->GetKeys(pb_size))
        keyAtEditorTime = keyAtEditorTime || key.first == 2400;
    EXPECT_TRUE(keyAtEditorTime);
}

TEST_F(RolloutTest, GreyedOutOrControlLessParametersTakeNoEdit) {
    open();
    mainDesc.SetUserDlgProc(new RecordingProc(&log));
    log.messages.clear();
    map()->Enable(pb_size, FALSE);
    // Two reasons to refuse an edit: the size control is greyed out, and pb_hidden has no control
    // at all. Both keep their defaults, 25 and 2, and the procedure hears nothing.
    map()->UserSet(pb_size, ParamValue::ofFloat(50.0f));
    map()->UserSet(pb_hidden, ParamValue::ofFloat(7.0f));
    EXPECT_FLOAT_EQ(obj->main()->GetFloat(pb_size), 25.0f);
    EXPECT_FLOAT_EQ(obj->main()->GetFloat(pb_hidden), 2.0f);
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(RolloutTest, InvalidateUIRedrawsTheOpenRollouts) {
    open();
    IParamBlock2* pb = obj->main();
    // Values set straight on the block reach the open rollout without a call to InvalidateUI.
    pb->SetValue(pb_size, 0, 40.0f);
    pb->SetValue(pb_count, 0, 5);
    EXPECT_FLOAT_EQ(item(IDC_SIZE_SPIN)->value, 40.0f);
    // Controls scribbled on, as a value changed behind the rollout's back leaves them.
    item(IDC_SIZE_SPIN)->value = -1.0f;
    item(IDC_SIZE)->text = "?";
    item(IDC_COUNT_SPIN)->value = -1.0f;
    item(IDC_COLOR)->color = Color(9.0f, 9.0f, 9.0f);

    // Redraws a single parameter. The size controls recover, and the count spinner keeps its -1, a
    // value outside its range of 1 to 10 that no redraw could have produced.
    testCD.InvalidateUI(&mainDesc, pb_size);
    EXPECT_FLOAT_EQ(item(IDC_SIZE_SPIN)->value, 40.0f);
    EXPECT_EQ(item(IDC_SIZE)->text, "40");
    EXPECT_FLOAT_EQ(item(IDC_COUNT_SPIN)->value, -1.0f);

    // Without a parameter ID every control of the description is redrawn, which repairs the count
    // and the colour as well.
    mainDesc.InvalidateUI();
    EXPECT_FLOAT_EQ(item(IDC_COUNT_SPIN)->value, 5.0f);
    EXPECT_EQ(item(IDC_COLOR)->color, Color(0.1f, 0.2f, 0.3f));
}

TEST_F(RolloutTest, SetThingRebindsEveryRolloutToTheOtherObject) {
    open();
    mainDesc.SetUserDlgProc(new RecordingProc(&log));
    int added = 0;
    auto* output = new CountingDlg(&added);
    // The dialog takes over output and deletes it in DeleteThis, which is why the test does not.
    dlg->AddDlg(output);
    ASSERT_EQ(dlg->NumDlgs(), 1);

    auto* other = new TestMap();
    // Size 60 and mode 0 differ from the 25 and 1 of the first map, so the controls show which
    // object they are bound to.
    other->main()->SetValue(pb_size, 0, 60.0f);
    other->main()->SetValue(pb_mode, 0, 0);
    dlg->SetThing(other);

    EXPECT_EQ(dlg->GetThing(), other);
    EXPECT_EQ(map()->GetParamBlock(), other->main());
    EXPECT_EQ(other->main()->GetMap(), map());
    // The old block has to lose its link, or its later changes would still be sent to a rollout
    // that shows another object.
    EXPECT_EQ(obj->main()->GetMap(), nullptr);
    EXPECT_EQ(dlg->GetMap(1)->GetParamBlock(), other->GetParamBlockByID(3));
    EXPECT_FLOAT_EQ(item(IDC_SIZE_SPIN)->value, 60.0f);
    EXPECT_EQ(item(IDC_MODE)->selection, 0);
    EXPECT_EQ(log.things, (std::vector<ReferenceTarget*>{other}));
    // The dialog added earlier is offered to the new object through SetDlgThing.
    EXPECT_EQ(other->claimed, (std::vector<ParamDlg*>{output}));

    map()->UserSet(pb_size, ParamValue::ofFloat(70.0f));
    EXPECT_FLOAT_EQ(other->main()->GetFloat(pb_size), 70.0f);
    EXPECT_FLOAT_EQ(obj->main()->GetFloat(pb_size), 25.0f);

    // Another class is not taken.
    NamedMap stranger("x");
    dlg->SetThing(&stranger);
    EXPECT_EQ(dlg->GetThing(), other);

    // Closed before other is deleted, since the rollouts are bound to it. TearDown takes care of
    // obj alone.
    dlg->DeleteThis();
    dlg = nullptr;
    EXPECT_EQ(added, 1);
    other->DeleteMe();
}

TEST_F(RolloutTest, DeleteThisDestroysTheRollouts) {
    open();
    mainDesc.SetUserDlgProc(new RecordingProc(&log));
    int added = 0;
    dlg->AddDlg(new CountingDlg(&added));
    // Leaves the messages from closing as the only ones in the log.
    log.messages.clear();

    dlg->DeleteThis();
    dlg = nullptr;
    EXPECT_EQ(messagesOf(log), (std::vector<UINT>{WM_DESTROY}));
    EXPECT_EQ(imp.NumRollupPages(), 0);
    EXPECT_EQ(obj->main()->GetMap(), nullptr);
    // The added dialog goes together with the one it was added to.
    EXPECT_EQ(added, 1);
    // The procedure held this object; it goes with the last rollout of its description.
    EXPECT_EQ(log.deleted, 1);
    EXPECT_EQ(mainDesc.GetUserDlgProc(), nullptr);
}

TEST_F(RolloutTest, PagesDeletedByTheEditorLeaveInertMaps) {
    open();
    mainDesc.SetUserDlgProc(new RecordingProc(&log));
    log.messages.clear();
    // The editor removes its pages while the dialog object still exists. The rollouts' maps stay
    // but have no window, and TearDown then has to close a dialog whose pages are already gone.
    imp.DeleteAllRollupPages();
    EXPECT_EQ(messagesOf(log), (std::vector<UINT>{WM_DESTROY}));
    EXPECT_EQ(map()->GetHWnd(), nullptr);
    // Both calls have to cope without a window: nothing is drawn, nothing is stored and no message
    // is sent, so the log keeps its single WM_DESTROY.
    map()->Invalidate();
    map()->UserSet(pb_size, ParamValue::ofFloat(50.0f));
    EXPECT_FLOAT_EQ(obj->main()->GetFloat(pb_size), 25.0f);
    EXPECT_EQ(log.messages.size(), 1u);
}

TEST_F(RolloutTest, BlockOutlivesItsDeletedOwnerWhileShown) {
    open();
    IParamBlock2* pb = obj->main();
    // The rollout holds on to the block, so pb stays valid although the map that created it is
    // gone.
    obj->DeleteMe();
    // Gives TearDown an object to delete. The rollout must keep showing the old block and not
    // change over to this map's.
    obj = new TestMap();
    EXPECT_EQ(map()->GetParamBlock(), pb);
    map()->UserSet(pb_size, ParamValue::ofFloat(30.0f));
    EXPECT_FLOAT_EQ(pb->GetFloat(pb_size), 30.0f);
}

TEST(HeadlessMtlParams, MissingTemplateGivesNoPage) {
    HeadlessMtlParams imp;
    // kDialogs has no template 999. The next call names a known template but no module to look it
    // up in; neither attempt may leave a page behind.
    EXPECT_EQ(imp.AddRollupPage(&testModule, 999, "x", 0), nullptr);
    EXPECT_EQ(imp.AddRollupPage(nullptr, IDD_TEST, "x", 0), nullptr);
    EXPECT_EQ(imp.NumRollupPages(), 0);
    EXPECT_EQ(imp.GetRollupPage(0), nullptr);
    // A null page is accepted and nothing happens.
    imp.DeleteRollupPage(nullptr);
}

TEST(HeadlessMtlParams, DeletingAPageSendsDestroyToItsDialog) {
    // The constructor's argument is the starting time.
    HeadlessMtlParams imp(4800);
    EXPECT_EQ(imp.GetTime(), 4800);
    HWND page = imp.AddRollupPage(&testModule, IDD_EXTRA, "Extra", APPENDROLL_CLOSED);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->closed);
    std::vector<UINT> got;
    // The lambda captures nothing and reaches the vector through the user pointer given to
    // setProc, so got has to outlive the page.
    page->setProc([](HWND, UINT msg, WPARAM, LPARAM, void* user) -> INT_PTR {
        static_cast<std::vector<UINT>*>(user)->push_back(msg);
        return TRUE;
    }, &got);
    imp.DeleteRollupPage(page);
    // A single entry also shows that setProc by itself sends no message to the new procedure.
    EXPECT_EQ(got, (std::vector<UINT>{WM_DESTROY}));
    EXPECT_EQ(imp.NumRollupPages(), 0);
}

}  // namespace
