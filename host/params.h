// Parameter-block descriptions (one static table per block and class), parameter blocks
// (typed values by ID with tables, animation keys and validity) and the rollouts bound to them.
#pragma once

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/references.h"
#include "host/texmap.h"

using ParamID = short;

enum ParamType2 {
    TYPE_FLOAT = 0,
    TYPE_INT,
    TYPE_RGBA,       // a Color (r, g, b)
    TYPE_POINT3,
    TYPE_BOOL,
    TYPE_ANGLE,      // float, radians stored, degrees shown
    TYPE_PCNT_FRAC,  // float
    TYPE_WORLD,      // float in scene units
    TYPE_STRING,
    TYPE_TEXMAP,
    TYPE_INODE,
    TYPE_REFTARG,
    TYPE_FRGBA,      // an AColor
    TYPE_TIMEVALUE,  // int, ticks
    TYPE_TAB = 0x800,  // or-ed with a base type: a variable-size table of values
    TYPE_FLOAT_TAB = TYPE_FLOAT | TYPE_TAB,
    TYPE_INT_TAB = TYPE_INT | TYPE_TAB,
    TYPE_RGBA_TAB = TYPE_RGBA | TYPE_TAB,
    TYPE_POINT3_TAB = TYPE_POINT3 | TYPE_TAB,
    TYPE_BOOL_TAB = TYPE_BOOL | TYPE_TAB,
    TYPE_STRING_TAB = TYPE_STRING | TYPE_TAB,
    TYPE_TEXMAP_TAB = TYPE_TEXMAP | TYPE_TAB,
    TYPE_REFTARG_TAB = TYPE_REFTARG | TYPE_TAB,
    TYPE_FRGBA_TAB = TYPE_FRGBA | TYPE_TAB,
};

constexpr int baseType(int type) { return type & ~TYPE_TAB; }
constexpr bool isTab(int type) { return (type & TYPE_TAB) != 0; }

// Parameter flags.
enum ParamFlags {
    P_ANIMATABLE = 0x0001,
    P_OWNERS_REF = 0x0002,  // a texture map or reference target held as the owner's reference refno
    P_TRANSIENT = 0x0004,
    P_VARIABLE_SIZE = 0x0008,
    P_RESET_DEFAULT = 0x0010,
    P_FILENAME = 0x0020,  // a string that names a file: scene files give it relative to their folder
};

// Block flags.
enum BlockFlags {
    P_AUTO_CONSTRUCT = 0x0100,
    P_AUTO_UI = 0x0200,
};

// Rollup flags.
constexpr int APPENDROLL_CLOSED = 0x0001;

enum ControlType {
    CTRL_NONE = 0,
    TYPE_SPINNER,
    TYPE_SINGLECHEKBOX,
    TYPE_CHECKBUTTON,
    TYPE_COLORSWATCH,
    TYPE_TEXMAPBUTTON,
    TYPE_INTLISTBOX,   // drop-down list whose value is the selected position
    TYPE_EDITBOX,
    TYPE_PICKNODEBUTTON,  // a button showing the picked scene node's name
    TYPE_RADIO,        // radio buttons: the value is the position of the one checked
};

enum EditType { EDITTYPE_FLOAT = 0, EDITTYPE_INT, EDITTYPE_POS_INT, EDITTYPE_UNIVERSE, EDITTYPE_POS_FLOAT };

// A value of any parameter type.
struct ParamValue {
    int type = TYPE_FLOAT;  // base type
    float f = 0.0f;
    int i = 0;
    AColor c;               // TYPE_RGBA (alpha unused), TYPE_FRGBA, TYPE_POINT3 as (x, y, z)
    std::string s;
    ReferenceTarget* r = nullptr;  // TYPE_TEXMAP, TYPE_REFTARG, TYPE_INODE

    static ParamValue ofFloat(float v) { ParamValue p; p.type = TYPE_FLOAT; p.f = v; return p; }
    static ParamValue ofInt(int v) { ParamValue p; p.type = TYPE_INT; p.i = v; return p; }
    static ParamValue ofBool(bool v) { ParamValue p; p.type = TYPE_BOOL; p.i = v ? 1 : 0; return p; }
    static ParamValue ofColor(const Color& v) { ParamValue p; p.type = TYPE_RGBA; p.c = AColor(v, 1.0f); return p; }
    static ParamValue ofAColor(const AColor& v) { ParamValue p; p.type = TYPE_FRGBA; p.c = v; return p; }
    static ParamValue ofPoint3(const Point3& v) { ParamValue p; p.type = TYPE_POINT3; p.c = AColor(v.x, v.y, v.z, 0); return p; }
    static ParamValue ofString(const char* v) { ParamValue p; p.type = TYPE_STRING; p.s = v ? v : ""; return p; }
};

// One row of a block description: a parameter with its default, range and control.
// Rows are written as a table with chained setters, e.g.
//   ParamDef(26, "size", TYPE_FLOAT, P_ANIMATABLE, IDS_NOISE_SIZE).def(25.0f).range(0, 1e6f)
//       .spinner(EDITTYPE_FLOAT, 1050, 1049)
struct ParamDef {
    ParamID id = -1;
    const char* int_name = "";
    int type = TYPE_FLOAT;
    int flags = 0;
    int local_name = 0;         // string id of the label; 0: the internal name is the label
    ParamValue defaultValue;
    bool hasRange = false;
    float rangeLow = 0, rangeHigh = 0;
    ControlType ctrlType = CTRL_NONE;
    EditType editType = EDITTYPE_FLOAT;
    int ctrlIDs[2] = {0, 0};    // spinner: edit, spin; others: the control id
    int radioIDs[8] = {};       // radio buttons: the control of each value 0, 1, ...
    int numRadio = 0;
    float spinScale = 0.0f;     // 0: automatic step
    int refno = -1;             // owner's reference number (P_OWNERS_REF)
    int subtexno = -1;          // sub-map number of a texture-map parameter
    int tabSize = 0;            // initial count of a table
    const char* labelText = nullptr;  // a fixed label text where no string id is given

    ParamDef() = default;
    ParamDef(ParamID id_, const char* name, int type_, int flags_ = 0, int localName = 0);

    ParamDef& def(float v);
    ParamDef& def(int v);
    ParamDef& def(bool v);
    ParamDef& def(const Color& v);
    ParamDef& def(const AColor& v);
    ParamDef& def(const Point3& v);
    ParamDef& def(const char* v);
    ParamDef& range(float lo, float hi);
    ParamDef& label(const char* text);
    ParamDef& spinner(EditType et, int editID, int spinID, float scale = 0.0f);
    ParamDef& checkbox(int id);
    ParamDef& checkbutton(int id);
    ParamDef& swatch(int id);
    ParamDef& mapButton(int id);
    ParamDef& dropdown(int id);
    ParamDef& editBox(int id);
    ParamDef& nodeButton(int id);
    ParamDef& radio(std::initializer_list<int> ids);  // at most 8
    ParamDef& ownersRef(int refNumber);
    ParamDef& subTexNo(int n);
    ParamDef& tableSize(int n);
};

class ParamMap2UserDlgProc;
class IParamBlock2;

// The header of a block description.
struct BlockDef {
    BlockID id = 0;
    const char* int_name = "params";
    int local_name = 0;         // string id of the block's name
    ClassDesc2* cd = nullptr;   // the owning class descriptor
    int flags = 0;              // P_AUTO_CONSTRUCT | P_AUTO_UI
    int ref_no = 0;             // reference number of the block in its owner
    int dialog = 0;             // dialog template of the rollout
    int title = 0;              // string id of the rollout title
    int rollup_flags = 0;       // APPENDROLL_CLOSED: the rollout starts closed
};

// Static description of one parameter block of a class. Constructing it registers it with its
// class descriptor.
class ParamBlockDesc2 {
public:
    ParamBlockDesc2(const BlockDef& header, std::initializer_list<ParamDef> params);

    BlockID ID = 0;
    const char* int_name = "";
    int local_name = 0;
    ClassDesc2* cd = nullptr;
    int flags = 0;
    int ref_no = 0;
    int dlg_template = 0;
    int title = 0;
    int rollup_flags = 0;

    int Count() const { return static_cast<int>(params_.size()); }
    // Index of the parameter with that ID, -1 when there is none.
    int IDtoIndex(ParamID id) const;
    ParamID IndextoID(int i) const { return params_[i].id; }
    const ParamDef& GetParamDef(ParamID id) const;  // by ID; the ID must exist
    const ParamDef* FindParamDef(ParamID id) const;
    const ParamDef* FindParamDefByName(const char* intName) const;
    const std::vector<ParamDef>& Params() const { return params_; }

    void SetUserDlgProc(ParamMap2UserDlgProc* proc);  // takes ownership; the old one is deleted
    ParamMap2UserDlgProc* GetUserDlgProc() const { return userDlgProc_; }
    void InvalidateUI(ParamID id = -1) { if (cd) cd->InvalidateUI(this, id); }

private:
    std::vector<ParamDef> params_;
    ParamMap2UserDlgProc* userDlgProc_ = nullptr;
};

class IParamMap2;

// Hands the user procedure now attached to pbd to every open rollout of pbd, which sends it
// WM_INITDIALOG and then WM_SHOWWINDOW. ParamBlockDesc2::SetUserDlgProc calls it after storing
// the procedure; the rollouts (host/rollouts.cpp) define it.
void UserDlgProcAttached(ParamBlockDesc2* pbd);

// A parameter block: a value per parameter ID (and table index), constant or keyed in time.
// Texture-map and reference-target parameters flagged P_OWNERS_REF live in the owner's
// reference slot; others are references of the block itself.
class IParamBlock2 : public ReferenceTarget {
public:
    IParamBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner);
    ~IParamBlock2() override;

    BlockID ID() const { return desc_->ID; }
    ParamBlockDesc2* GetDesc() const { return desc_; }
    ReferenceMaker* GetOwner() const { return owner_; }
    void SetOwner(ReferenceMaker* owner) { owner_ = owner; }

    // Value at time t; narrows ivalid to the span over which it holds. FALSE for an unknown
    // ID, a wrong type or a table index out of range (the value is then left unchanged).
    BOOL GetValue(ParamID id, TimeValue t, float& v, Interval& ivalid, int tabIndex = 0);
    BOOL GetValue(ParamID id, TimeValue t, int& v, Interval& ivalid, int tabIndex = 0);
    BOOL GetValue(ParamID id, TimeValue t, bool& v, Interval& ivalid, int tabIndex = 0);
    BOOL GetValue(ParamID id, TimeValue t, Color& v, Interval& ivalid, int tabIndex = 0);
    BOOL GetValue(ParamID id, TimeValue t, AColor& v, Interval& ivalid, int tabIndex = 0);
    BOOL GetValue(ParamID id, TimeValue t, Point3& v, Interval& ivalid, int tabIndex = 0);
    BOOL GetValue(ParamID id, TimeValue t, Texmap*& v, Interval& ivalid, int tabIndex = 0);
    BOOL GetValue(ParamID id, TimeValue t, ReferenceTarget*& v, Interval& ivalid, int tabIndex = 0);
    BOOL GetValue(ParamID id, TimeValue t, const char*& v, Interval& ivalid, int tabIndex = 0);

    // Sets the value at time t. With the animate switch on and an animatable parameter, sets
    // a key at t; a keyed parameter set with the switch off moves all its keys by the change
    // (numbers and colours) or sets the key at t (others). Sends REFMSG_CHANGE with
    // LastNotifyParamID = id. Values are stored as given (ranges are the controls' business).
    BOOL SetValue(ParamID id, TimeValue t, float v, int tabIndex = 0);
    BOOL SetValue(ParamID id, TimeValue t, int v, int tabIndex = 0);
    BOOL SetValue(ParamID id, TimeValue t, bool v, int tabIndex = 0);
    BOOL SetValue(ParamID id, TimeValue t, const Color& v, int tabIndex = 0);
    BOOL SetValue(ParamID id, TimeValue t, const AColor& v, int tabIndex = 0);
    BOOL SetValue(ParamID id, TimeValue t, const Point3& v, int tabIndex = 0);
    BOOL SetValue(ParamID id, TimeValue t, Texmap* v, int tabIndex = 0);
    BOOL SetValue(ParamID id, TimeValue t, ReferenceTarget* v, int tabIndex = 0);
    BOOL SetValue(ParamID id, TimeValue t, const char* v, int tabIndex = 0);
    // Generic forms used by the scene reader and writer.
    BOOL GetParamValue(ParamID id, TimeValue t, ParamValue& v, Interval& ivalid, int tabIndex = 0);
    BOOL SetParamValue(ParamID id, TimeValue t, const ParamValue& v, int tabIndex = 0);

    float GetFloat(ParamID id, TimeValue t = 0, int tabIndex = 0);
    int GetInt(ParamID id, TimeValue t = 0, int tabIndex = 0);
    Color GetColor(ParamID id, TimeValue t = 0, int tabIndex = 0);
    AColor GetAColor(ParamID id, TimeValue t = 0, int tabIndex = 0);
    Point3 GetPoint3(ParamID id, TimeValue t = 0, int tabIndex = 0);
    Texmap* GetTexmap(ParamID id, TimeValue t = 0, int tabIndex = 0);
    ReferenceTarget* GetReferenceTarget(ParamID id, TimeValue t = 0, int tabIndex = 0);
    const char* GetStr(ParamID id, TimeValue t = 0, int tabIndex = 0);

    // Animation keys of one value: (time, value), sorted by time.
    int NumKeys(ParamID id, int tabIndex = 0) const;
    std::vector<std::pair<TimeValue, ParamValue>> GetKeys(ParamID id, int tabIndex = 0) const;
    bool IsAnimated(ParamID id, int tabIndex = 0) const { return NumKeys(id, tabIndex) > 0; }
    void DeleteKeys(ParamID id, int tabIndex = 0);

    // Tables. Count is 0 for a parameter that is not a table. New entries take the default;
    // removed entries release their references. Append, Insert and Delete answer the new
    // count (-1 when id names no table); start and num are limited to the table.
    int Count(ParamID id) const;
    void SetCount(ParamID id, int n);
    int Append(ParamID id, int num = 1);
    int Insert(ParamID id, int start, int num = 1);
    int Delete(ParamID id, int start, int num = 1);

    // Every parameter back to its description's default (tables to their initial size, keys
    // removed, the block's own references released). P_OWNERS_REF values are left to the owner.
    void ResetAll(BOOL updateUI = TRUE);
    void Reset(ParamID id, int tabIndex = -1);

    // The parameter behind the last change message, -1 when none is named.
    ParamID LastNotifyParamID() const { return lastNotifyID_; }
    IParamMap2* GetMap(int i = 0) const { return i == 0 ? map_ : nullptr; }
    void SetMap(IParamMap2* m) { map_ = m; }

    // References of the block itself (texture maps and targets not held by the owner).
    int NumRefs() override;
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle rtarg) override;
    RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message, bool propagate) override;
    RefTargetHandle Clone(RemapDir& remap) override;
    SClass_ID SuperClassID() override { return PARAMETER_BLOCK2_CLASS_ID; }
    void GetClassName(TSTR& s) override { s = "ParamBlock2"; }

    struct Impl;

private:
    ParamBlockDesc2* desc_;
    ReferenceMaker* owner_;
    IParamMap2* map_ = nullptr;
    ParamID lastNotifyID_ = -1;
    std::unique_ptr<Impl> impl_;
};

// A rollout of the material editor, bound to one parameter block: the host sets each control
// from its parameter and stores what the user changes.
class IParamMap2 {
public:
    virtual ~IParamMap2() = default;
    virtual HWND GetHWnd() = 0;
    virtual IParamBlock2* GetParamBlock() = 0;
    // Binds the rollout to another block of the same description (another map of the class).
    virtual void SetParamBlock(IParamBlock2* pb) = 0;
    virtual void SetUserDlgProc(ParamMap2UserDlgProc* proc) = 0;
    virtual ParamMap2UserDlgProc* GetUserDlgProc() = 0;
    // Greys the control(s) of parameter id out or back.
    virtual void Enable(ParamID id, BOOL onOff) = 0;
    virtual bool IsEnabled(ParamID id) = 0;
    // Redraws the control of id from the block (all controls for -1).
    virtual void Invalidate(ParamID id = -1) = 0;
    // Sets up a spinner again: range, step and value; world units or plain numbers.
    virtual void SetRange(ParamID id, float low, float high) = 0;
    // What a user's edit does: stores the value through the block at the editor's time and
    // sends the dialog procedure the message the control sends (CC_SPINNER_CHANGE,
    // CC_COLOR_CHANGE, WM_CUSTEDIT_ENTER, or WM_COMMAND with BN_CLICKED or CBN_SELCHANGE). The
    // value is limited to the spinner's range (SetRange) or the parameter's. A greyed-out
    // control, a parameter without a control and a closed rollout take no edit.
    virtual void UserSet(ParamID id, const ParamValue& v, int tabIndex = 0) = 0;
};

class ParamMap2UserDlgProc {
public:
    virtual ~ParamMap2UserDlgProc() = default;
    virtual INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    // The rollout is handed another object of the same class.
    virtual void SetThing(ReferenceTarget* m) {}
    virtual void Update(TimeValue t) {}
    virtual void DeleteThis() = 0;
};

// The material editor's side of the rollouts: which rollouts are open for which object.
class IMtlParams {
public:
    virtual ~IMtlParams() = default;
    virtual TimeValue GetTime() = 0;
    // Adds a rollout page built from template dlgTemplate of module hInst; returns its dialog.
    virtual HWND AddRollupPage(HINSTANCE hInst, int dlgTemplate, const char* title, int rollupFlags) = 0;
    virtual void DeleteRollupPage(HWND hRollup) = 0;
    virtual int NumRollupPages() = 0;
    virtual HWND GetRollupPage(int i) = 0;
};

// The set of automatic rollouts of one object, with further dialogs added to it.
class IAutoMParamDlg : public ParamDlg {
public:
    virtual int NumDlgs() = 0;
    virtual ParamDlg* GetDlg(int i) = 0;
    virtual void AddDlg(ParamDlg* dlg) = 0;
    virtual IParamMap2* GetMap(int i) = 0;
    virtual int NumMaps() = 0;
};
