// Rollouts bound to parameter blocks: the automatic parameter maps, the set of rollouts of one
// object, and the headless editor that keeps the pages.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <vector>

#include "host/classes.h"
#include "host/core.h"
#include "host/editor.h"
#include "host/node.h"
#include "host/params.h"
#include "host/texmap.h"
#include "host/ui.h"

namespace {

// Builds the dialog pages for a class's parameter blocks and keeps controls and block values in
// step. ClassDesc2::CreateParamDlgs asks the editor for a page for each P_AUTO_UI block the object
// has and wraps it in a RolloutMap; an AutoParamDlg owns these maps. Values reach the controls
// through redraw; a user's value goes through UserSet and store into the block, is read back, and
// is then announced to the page's procedure. UserDlgProcAttached and InvalidateUI find open
// rollouts through one shared list. A map must be closed before it is deleted, because the page
// calls back into it through a plain pointer.
constexpr float kRadToDeg = 57.29578f;  // 180 / pi: angles are stored in radians, shown in degrees
constexpr float kNoLimit = std::numeric_limits<float>::max();

bool isFloatType(int bt) { return bt == TYPE_FLOAT || bt == TYPE_ANGLE || bt == TYPE_PCNT_FRAC || bt == TYPE_WORLD; }

// The value's own type tag picks the field, not the type of the parameter it is meant for, so an
// integer 3 given to a float parameter arrives as 3.0.
float numberOf(const ParamValue& v) { return isFloatType(v.type) ? v.f : static_cast<float>(v.i); }

// The integral form cuts toward zero, so 2.9 gives "2". The other form keeps six significant
// digits, so 0.5 gives "0.5" and 1234567 gives "1.23457e+06".
std::string formatNumber(float v, bool integral) {
    char buf[64];
    if (integral)
        std::snprintf(buf, sizeof buf, "%d", static_cast<int>(v));
    else
        std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

// Falls back step by step: "None" without a target, then the map's own name, then the class name,
// and "Map" when the class name is empty too.
std::string mapButtonText(ReferenceTarget* r) {
    if (!r)
        return "None";
    if (Texmap* m = toTexmap(r); m && !m->GetName().empty())
        return m->GetName();
    TSTR cls;
    r->GetClassName(cls);
    return cls.empty() ? TSTR("Map") : cls;
}

// The concrete rollout of one block. It holds the block as a reference, so a block whose owner
// is deleted while the rollout is open stays whole until the rollout lets it go.
class RolloutMap;
// Lists the rollouts without owning them: the constructor adds an entry and the destructor removes
// it. The vector is built on first use.
std::vector<RolloutMap*>& openMaps() {
    static std::vector<RolloutMap*> maps;
    return maps;
}

// Either half can go away while the map lives on: hwnd_ turns null once the page is destroyed and
// pb_ once the block is deleted, so methods test them before use.
class RolloutMap final : public IParamMap2, public ReferenceMaker {
public:
    RolloutMap(ParamBlockDesc2* desc, IParamBlock2* pb, HWND hwnd, IMtlParams* imp)
        : desc_(desc), hwnd_(hwnd), imp_(imp) {
        openMaps().push_back(this);
        // The block is stored through SetReference, which sets pb_; that is why pb_ and not the
        // argument is tested afterwards.
        ReplaceReference(0, pb);
        if (pb_)
            pb_->SetMap(this);
    }

    ~RolloutMap() override {
        auto& maps = openMaps();
        // Removed first, so that the search further down sees only the other open rollouts of this
        // description.
        maps.erase(std::remove(maps.begin(), maps.end(), this), maps.end());
        // Another rollout may have registered itself with the block since, and its registration
        // must stay. This has to come before the release below, which may delete the block.
        if (pb_ && pb_->GetMap() == this)
            pb_->SetMap(nullptr);
        ReplaceReference(0, nullptr);
        // The description's procedure holds the object it was made for; once no rollout of the
        // description is open it must not be handed the next rollout.
        bool stillOpen = std::any_of(maps.begin(), maps.end(), [&](RolloutMap* m) { return m->desc_ == desc_; });
        if (!stillOpen && desc_->GetUserDlgProc())
            desc_->SetUserDlgProc(nullptr);
    }

    ParamBlockDesc2* desc() const { return desc_; }

    // Binds the controls, then hands the dialog to the user procedure.
    void open() {
        // From here on the page sends its messages to this object. Spinner limits are set before
        // the first redraw, and both come before the user procedure runs, so it finds the controls
        // filled in.
        hwnd_->setProc(&RolloutMap::dialogProc, this);
        for (const ParamDef& def : desc_->Params())
            if (def.ctrlType == TYPE_SPINNER)
                setUpSpinner(def);
        redrawAll();
        // Until this is set syncUserProc does nothing, so a procedure attached before the dialog
        // opens is initialised once, by the message below.
        opened_ = true;
        HWND h = hwnd_;
        h->send(WM_INITDIALOG, 0, 0);
        // The procedure may have closed the page during its initialisation, which clears hwnd_.
        if (hwnd_)
            hwnd_->send(WM_SHOWWINDOW, TRUE, 0);
    }

    // Has the editor delete the page (which sends WM_DESTROY).
    void close() {
        if (hwnd_ && imp_)
            imp_->DeleteRollupPage(hwnd_);
        // Normally WM_DESTROY has already cleared hwnd_ by now. If there is no editor, or it did
        // not destroy the page, the page is detached here so that it cannot call a map that is
        // about to be deleted.
        if (hwnd_) {
            hwnd_->setProc(nullptr, nullptr);
            hwnd_ = nullptr;
        }
    }

    // A procedure attached to the description after the dialog was initialised gets the
    // dialog's initialisation and show before anything else.
    void syncUserProc() {
        if (!hwnd_ || !opened_)
            return;
        ParamMap2UserDlgProc* p = desc_->GetUserDlgProc();
        if (p == initedProc_)
            return;
        // Recorded before the calls below: a procedure that calls Enable or Invalidate while it
        // initialises comes back into this method, and must find itself already known instead of
        // being initialised again.
        initedProc_ = p;
        if (!p)
            return;
        HWND h = hwnd_;
        TimeValue t = time();
        p->DlgProc(t, this, h, WM_INITDIALOG, 0, 0);
        // Initialisation can close the page or swap the procedure, and in either case the show
        // message no longer belongs to p.
        if (hwnd_ && desc_->GetUserDlgProc() == p)
            p->DlgProc(t, this, h, WM_SHOWWINDOW, TRUE, 0);
    }

    HWND GetHWnd() override { return hwnd_; }
    IParamBlock2* GetParamBlock() override { return pb_; }

    void SetParamBlock(IParamBlock2* pb) override {
        // Controls are bound by parameter IDs of one description, so a block made from another is
        // refused. Null is accepted and detaches the rollout.
        if (pb == pb_ || (pb && pb->GetDesc() != desc_))
            return;
        // The old block is told before it is released, since releasing the last reference deletes
        // it.
        if (pb_ && pb_->GetMap() == this)
            pb_->SetMap(nullptr);
        ReplaceReference(0, pb);
        if (pb_)
            pb_->SetMap(this);
        // After a null block this changes nothing, and the controls keep the values they last
        // showed.
        redrawAll();
    }

    // The procedure lives in the description, so setting it here changes it for every open rollout
    // of that description, and each of them is brought up to date by the call below.
    void SetUserDlgProc(ParamMap2UserDlgProc* proc) override {
        desc_->SetUserDlgProc(proc);
        UserDlgProcAttached(desc_);
    }
    ParamMap2UserDlgProc* GetUserDlgProc() override { return desc_->GetUserDlgProc(); }

    void Enable(ParamID id, BOOL onOff) override {
        syncUserProc();
        const ParamDef* def = desc_->FindParamDef(id);
        if (!def)
            return;
        // Kept even when the page is gone, because IsEnabled and UserSet decide by this entry and
        // not by the state of the control.
        enabled_[id] = onOff != FALSE;
        if (!hwnd_)
            return;
        for (DialogControl* c : controlsOf(*def))
            c->enable(onOff != FALSE);
    }

    bool IsEnabled(ParamID id) override {
        if (!desc_->FindParamDef(id))
            return false;
        auto it = enabled_.find(id);
        // A parameter that Enable was not called for has no entry and counts as enabled.
        return it == enabled_.end() || it->second;
    }

    void Invalidate(ParamID id) override {
        syncUserProc();
        // An ID of -1 stands for the whole page; an ID the description does not know is ignored.
        if (id == -1) {
            redrawAll();
        } else if (const ParamDef* def = desc_->FindParamDef(id)) {
            redraw(*def);
        }
    }

    void SetRange(ParamID id, float low, float high) override {
        syncUserProc();
        const ParamDef* def = desc_->FindParamDef(id);
        if (!def)
            return;
        // Limits are in stored units, radians for an angle, and replace those of the description.
        // They also bind what store accepts, whatever the control type; only spinners have them
        // copied into their controls.
        ranges_[id] = {low, high};
        if (def->ctrlType == TYPE_SPINNER) {
            setUpSpinner(*def);
            redraw(*def);
        }
    }

    void UserSet(ParamID id, const ParamValue& v, int tabIndex) override {
        syncUserProc();
        const ParamDef* def = desc_->FindParamDef(id);
        // A disabled parameter refuses user input just as a real disabled control would; code that
        // sets the block directly is not held back by this.
        if (!def || def->ctrlType == CTRL_NONE || !hwnd_ || !pb_ || !IsEnabled(id))
            return;
        if (!store(*def, v, tabIndex))
            return;
        // Redrawn from the block and not from v, so the control shows the value after limiting: 5
        // entered with a range of 0 to 1 appears as 1.
        redraw(*def);
        HWND h = hwnd_;
        if (!h)
            return;
        // A spinner has two control IDs, and its change is reported under the second. Other
        // controls use the first, except radio groups, handled next.
        int ctrlID = def->ctrlType == TYPE_SPINNER ? def->ctrlIDs[1] : def->ctrlIDs[0];
        if (def->ctrlType == TYPE_RADIO) {
            float v = 0.0f;
            // The message must name the button now chosen, so the stored value is read back as an
            // index: 2 in a group of three gives radioIDs[2]. An unreadable or out-of-range value
            // falls back to the first button.
            const int k = readNumber(*def, time(), v) ? static_cast<int>(v) : -1;
            ctrlID = k >= 0 && k < def->numRadio ? def->radioIDs[k] : def->radioIDs[0];
        }
        LPARAM control = reinterpret_cast<LPARAM>(h->item(ctrlID));
        switch (def->ctrlType) {
        case TYPE_SPINNER:
            h->send(CC_SPINNER_CHANGE, static_cast<WPARAM>(ctrlID), control);
            break;
        case TYPE_COLORSWATCH:
            h->send(CC_COLOR_CHANGE, static_cast<WPARAM>(ctrlID), control);
            break;
        case TYPE_EDITBOX:
            h->send(WM_CUSTEDIT_ENTER, static_cast<WPARAM>(ctrlID), control);
            break;
        case TYPE_INTLISTBOX:
            h->send(WM_COMMAND, MAKEWPARAM(ctrlID, CBN_SELCHANGE), control);
            break;
        // Check boxes, radio buttons, map buttons and node buttons all report as a plain click.
        default:
            h->send(WM_COMMAND, MAKEWPARAM(ctrlID, BN_CLICKED), control);
            break;
        }
    }

    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int i) override { return i == 0 ? pb_ : nullptr; }
    // The unchecked cast relies on slot 0 being filled only by this class, which passes nothing
    // but parameter blocks to ReplaceReference.
    void SetReference(int i, RefTargetHandle rtarg) override {
        if (i == 0)
            pb_ = static_cast<IParamBlock2*>(rtarg);
    }
    // Only deletion matters here: clearing pb_ stops later redraws and user input from touching
    // the dead block. A changed value does not redraw the page; that takes a call to Invalidate.
    RefResult NotifyRefChanged(const Interval&, RefTargetHandle hTarget, PartID&, RefMessage message,
                               bool) override {
        if (message == REFMSG_TARGET_DELETED && hTarget == pb_)
            pb_ = nullptr;
        return REF_SUCCEED;
    }
    void GetClassName(TSTR& s) override { s = "ParamMap2"; }

private:
    static INT_PTR dialogProc(HWND, UINT msg, WPARAM wParam, LPARAM lParam, void* user) {
        return static_cast<RolloutMap*>(user)->onMessage(msg, wParam, lParam);
    }

    INT_PTR onMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
        HWND h = hwnd_;
        ParamMap2UserDlgProc* p = desc_->GetUserDlgProc();
        if (msg == WM_INITDIALOG) {
            // Recorded even when null, so that a procedure attached later differs from it and
            // syncUserProc initialises it.
            initedProc_ = p;
            return p ? p->DlgProc(time(), this, h, msg, wParam, lParam) : FALSE;
        }
        if (msg == WM_DESTROY) {
            // A procedure that never saw this dialog initialised has nothing of it to release.
            INT_PTR r = (p && p == initedProc_) ? p->DlgProc(time(), this, h, msg, wParam, lParam) : FALSE;
            // Cleared only after the procedure has run, so that GetHWnd still works while it
            // releases what it holds on the dialog.
            hwnd_ = nullptr;
            initedProc_ = nullptr;
            return r;
        }
        syncUserProc();
        // Read again because the sync may have run an initialisation that replaced the procedure
        // or closed the page.
        p = desc_->GetUserDlgProc();
        return (p && hwnd_) ? p->DlgProc(time(), this, h, msg, wParam, lParam) : FALSE;
    }

    TimeValue time() const { return imp_ ? imp_->GetTime() : GetCOREInterface()->GetTime(); }

    // Collects the controls a parameter drives: one per radio button, two for a spinner, one
    // otherwise. IDs missing from the template are skipped, and the list is empty once the page is
    // gone.
    std::vector<DialogControl*> controlsOf(const ParamDef& def) {
        std::vector<DialogControl*> out;
        if (!hwnd_ || def.ctrlType == CTRL_NONE)
            return out;
        if (def.ctrlType == TYPE_RADIO) {
            for (int k = 0; k < def.numRadio; ++k)
                if (DialogControl* c = hwnd_->item(def.radioIDs[k]))
                    out.push_back(c);
            return out;
        }
        int n = def.ctrlType == TYPE_SPINNER ? 2 : 1;
        for (int k = 0; k < n; ++k)
            if (DialogControl* c = hwnd_->item(def.ctrlIDs[k]))
                out.push_back(c);
        return out;
    }

    // Limits from SetRange win over those of the description. When there are none, lo and hi stay
    // untouched, which setUpSpinner relies on for its wide defaults.
    bool rangeOf(const ParamDef& def, float& lo, float& hi) const {
        if (auto it = ranges_.find(def.id); it != ranges_.end()) {
            lo = it->second.first;
            hi = it->second.second;
            return true;
        }
        if (!def.hasRange)
            return false;
        lo = def.rangeLow;
        hi = def.rangeHigh;
        return true;
    }

    void setUpSpinner(const ParamDef& def) {
        float lo = -kNoLimit, hi = kNoLimit;
        // Converted only when a range exists, as scaling the default limits would overflow to
        // infinity. A range of 0 to 1.5708 radians becomes 0 to 90 degrees.
        if (rangeOf(def, lo, hi) && baseType(def.type) == TYPE_ANGLE) {
            lo *= kRadToDeg;
            hi *= kRadToDeg;
        }
        bool world = def.editType == EDITTYPE_UNIVERSE || baseType(def.type) == TYPE_WORLD;
        for (DialogControl* c : controlsOf(def)) {
            c->low = lo;
            c->high = hi;
            c->step = def.spinScale;
            c->worldUnits = world;
        }
    }

    // The value at the editor's time as a spinner or edit box shows it.
    bool readNumber(const ParamDef& def, TimeValue t, float& out) {
        Interval iv = FOREVER;
        int bt = baseType(def.type);
        if (isFloatType(bt)) {
            float f = 0.0f;
            if (!pb_->GetValue(def.id, t, f, iv))
                return false;
            out = bt == TYPE_ANGLE ? f * kRadToDeg : f;
            return true;
        }
        if (bt == TYPE_BOOL) {
            bool b = false;
            if (!pb_->GetValue(def.id, t, b, iv))
                return false;
            out = b ? 1.0f : 0.0f;
            return true;
        }
        if (bt == TYPE_INT || bt == TYPE_TIMEVALUE) {
            int i = 0;
            if (!pb_->GetValue(def.id, t, i, iv))
                return false;
            out = static_cast<float>(i);
            return true;
        }
        // Colours, strings, references and other types have no number; callers then leave the
        // control as it is.
        return false;
    }

    void redrawAll() {
        for (const ParamDef& def : desc_->Params())
            redraw(def);
    }

    void redraw(const ParamDef& def) {
        if (!hwnd_ || !pb_ || def.ctrlType == CTRL_NONE)
            return;
        TimeValue t = time();
        Interval iv = FOREVER;
        int bt = baseType(def.type);
        // May be null when the template lacks the control, so the cases that use it test it first.
        // Spinners and radio groups look up their own controls instead.
        DialogControl* c = hwnd_->item(def.ctrlIDs[0]);
        switch (def.ctrlType) {
        case TYPE_SPINNER: {
            float v = 0.0f;
            if (!readNumber(def, t, v))
                return;
            for (DialogControl* k : controlsOf(def)) {
                k->value = v;
                // Both controls of a spinner take the number, but only the edit field shows it as
                // text.
                if (k->kind == ControlKind::Edit)
                    k->setText(formatNumber(v, !isFloatType(bt)));
            }
            return;
        }
        case TYPE_SINGLECHEKBOX:
        case TYPE_CHECKBUTTON: {
            float v = 0.0f;
            if (c && readNumber(def, t, v))
                c->checked = v != 0.0f;
            return;
        }
        case TYPE_COLORSWATCH: {
            if (!c)
                return;
            if (bt == TYPE_RGBA) {
                Color col;
                if (pb_->GetValue(def.id, t, col, iv))
                    c->color = col;
            } else if (bt == TYPE_FRGBA) {
                AColor col;
                if (pb_->GetValue(def.id, t, col, iv))
                    c->color = Color(col.r, col.g, col.b);
            } else if (bt == TYPE_POINT3) {
                Point3 p;
                if (pb_->GetValue(def.id, t, p, iv))
                    c->color = Color(p.x, p.y, p.z);
            }
            return;
        }
        case TYPE_TEXMAPBUTTON: {
            if (!c)
                return;
            if (bt == TYPE_TEXMAP) {
                Texmap* m = nullptr;
                if (pb_->GetValue(def.id, t, m, iv))
                    c->setText(mapButtonText(m));
            } else {
                ReferenceTarget* r = nullptr;
                if (pb_->GetValue(def.id, t, r, iv))
                    c->setText(mapButtonText(r));
            }
            return;
        }
        case TYPE_PICKNODEBUTTON: {
            ReferenceTarget* r = nullptr;
            if (c && pb_->GetValue(def.id, t, r, iv)) {
                const HostNode* node = toHostNode(r);
                c->setText(node && node->GetName()[0] ? node->GetName() : "None");
            }
            return;
        }
        case TYPE_INTLISTBOX: {
            float v = 0.0f;
            if (c && readNumber(def, t, v))
                c->select(static_cast<int>(v));
            return;
        }
        case TYPE_RADIO: {
            float v = 0.0f;
            if (!readNumber(def, t, v))
                return;
            // At most one index matches, provided the value is in range; a value of 5 in a group
            // of three leaves every button unchecked.
            for (int k = 0; k < def.numRadio; ++k)
                if (DialogControl* r = hwnd_->item(def.radioIDs[k]))
                    r->checked = static_cast<int>(v) == k;
            return;
        }
        case TYPE_EDITBOX: {
            if (!c)
                return;
            if (bt == TYPE_STRING) {
                const char* s = nullptr;
                if (pb_->GetValue(def.id, t, s, iv))
                    c->setText(s ? s : "");
            } else {
                float v = 0.0f;
                if (readNumber(def, t, v))
                    c->setText(formatNumber(v, !isFloatType(bt)));
            }
            return;
        }
        default:
            return;
        }
    }

    // Stores a user's value at the editor's time, limited to the control's range.
    bool store(const ParamDef& def, const ParamValue& v, int tabIndex) {
        TimeValue t = time();
        int bt = baseType(def.type);
        float lo = 0.0f, hi = 0.0f;
        bool ranged = rangeOf(def, lo, hi);
        if (isFloatType(bt)) {
            // No conversion happens here, so an angle must arrive in radians although the controls
            // show degrees.
            float f = numberOf(v);
            // NaN compares false with both limits and would pass through the limiting below
            // unchanged.
            if (std::isnan(f))
                return false;
            if (ranged)
                f = std::min(std::max(f, lo), hi);
            return pb_->SetValue(def.id, t, f, tabIndex) != FALSE;
        }
        switch (bt) {
        case TYPE_INT:
        case TYPE_TIMEVALUE: {
            float f = numberOf(v);
            if (std::isnan(f))
                return false;
            // Limits are rounded inward so that the cut to int cannot leave the range: with 0.5 to
            // 3.7 the bounds become 1 and 3, whereas 0.5 itself would be cut to 0.
            if (ranged)
                f = std::min(std::max(f, std::ceil(lo)), std::floor(hi));
            // INT_MAX has no exact float and rounds up to 2147483648, which does not fit an int,
            // so the cast needs this lower bound even for unranged parameters.
            f = std::min(std::max(f, -2147483520.0f), 2147483520.0f);  // the largest floats inside int
            return pb_->SetValue(def.id, t, static_cast<int>(f), tabIndex) != FALSE;
        }
        case TYPE_BOOL:
            return pb_->SetValue(def.id, t, numberOf(v) != 0.0f, tabIndex) != FALSE;
        case TYPE_RGBA:
            return pb_->SetValue(def.id, t, Color(v.c.r, v.c.g, v.c.b), tabIndex) != FALSE;
        case TYPE_FRGBA:
            return pb_->SetValue(def.id, t, v.c, tabIndex) != FALSE;
        case TYPE_POINT3:
            return pb_->SetValue(def.id, t, Point3(v.c.r, v.c.g, v.c.b), tabIndex) != FALSE;
        case TYPE_STRING:
            return pb_->SetValue(def.id, t, v.s.c_str(), tabIndex) != FALSE;
        case TYPE_TEXMAP: {
            Texmap* m = toTexmap(v.r);
            // A target that is not a map is refused, while null is passed on as an empty choice.
            if (v.r && !m)
                return false;
            return pb_->SetValue(def.id, t, m, tabIndex) != FALSE;
        }
        case TYPE_REFTARG:
        case TYPE_INODE:
            return pb_->SetValue(def.id, t, v.r, tabIndex) != FALSE;
        default:
            return false;
        }
    }

    ParamBlockDesc2* desc_;
    IParamBlock2* pb_ = nullptr;
    HWND hwnd_;
    IMtlParams* imp_;
    bool opened_ = false;
    ParamMap2UserDlgProc* initedProc_ = nullptr;  // the procedure that got WM_INITDIALOG
    std::map<ParamID, bool> enabled_;
    std::map<ParamID, std::pair<float, float>> ranges_;  // spinner ranges set by SetRange
};

// Owns its rollouts and the dialogs added to it. The private destructor means it can only be ended
// through DeleteThis, which takes them down in order.
class AutoParamDlg final : public IAutoMParamDlg {
public:
    AutoParamDlg(ClassDesc2* cd, ReferenceTarget* obj) : cd_(cd), thing_(obj) {}

    void addMap(RolloutMap* m) { maps_.push_back(m); }

    Class_ID ClassID() override { return cd_->ClassID(); }
    ReferenceTarget* GetThing() override { return thing_; }

    // Another object of the same class: every rollout shows that object's block, the user
    // procedures hold it, and the object claims the added dialogs it knows.
    void SetThing(ReferenceTarget* m) override {
        if (!m || !(m->ClassID() == cd_->ClassID()))
            return;
        thing_ = m;
        // A rollout whose block the new object lacks stays on its old block.
        for (RolloutMap* map : maps_)
            if (IParamBlock2* pb = m->GetParamBlockByID(map->desc()->ID))
                map->SetParamBlock(pb);
        // One procedure may serve several descriptions, so those already told are remembered and
        // each hears of the new object once. This runs after every rollout has switched, so a
        // procedure finds the new blocks in place.
        std::vector<ParamMap2UserDlgProc*> told;
        for (RolloutMap* map : maps_) {
            ParamMap2UserDlgProc* p = map->desc()->GetUserDlgProc();
            if (p && std::find(told.begin(), told.end(), p) == told.end()) {
                told.push_back(p);
                p->SetThing(m);
            }
        }
        if (Texmap* tex = toTexmap(m))
            for (ParamDlg* d : dlgs_)
                tex->SetDlgThing(d);
    }

    void SetTime(TimeValue t) override {
        // Rollouts read the editor's clock and not t, so the editor's time must have moved before
        // this call.
        for (RolloutMap* map : maps_)
            map->Invalidate(-1);
        for (ParamDlg* d : dlgs_)
            d->SetTime(t);
    }

    void ReloadDialog() override {
        for (RolloutMap* map : maps_)
            map->Invalidate(-1);
        for (ParamDlg* d : dlgs_)
            d->ReloadDialog();
    }

    void ActivateDlg(BOOL onOff) override {
        for (ParamDlg* d : dlgs_)
            d->ActivateDlg(onOff);
    }

    // Destroys the rollouts, the added dialogs first, each set last made first.
    void DeleteThis() override {
        for (auto it = dlgs_.rbegin(); it != dlgs_.rend(); ++it)
            (*it)->DeleteThis();
        dlgs_.clear();
        for (auto it = maps_.rbegin(); it != maps_.rend(); ++it) {
            (*it)->close();
            delete *it;
        }
        maps_.clear();
        delete this;
    }

    int NumDlgs() override { return static_cast<int>(dlgs_.size()); }
    ParamDlg* GetDlg(int i) override { return i >= 0 && i < NumDlgs() ? dlgs_[i] : nullptr; }
    // Takes over the dialog, which DeleteThis later destroys; null is ignored.
    void AddDlg(ParamDlg* dlg) override {
        if (dlg)
            dlgs_.push_back(dlg);
    }
    IParamMap2* GetMap(int i) override { return i >= 0 && i < NumMaps() ? maps_[i] : nullptr; }
    int NumMaps() override { return static_cast<int>(maps_.size()); }

private:
    ~AutoParamDlg() override = default;

    ClassDesc2* cd_;
    ReferenceTarget* thing_;
    std::vector<RolloutMap*> maps_;
    std::vector<ParamDlg*> dlgs_;
};

}  // namespace

void UserDlgProcAttached(ParamBlockDesc2* pbd) {
    // Works on a copy because the procedures called may open or close rollouts and so change the
    // shared list.
    std::vector<RolloutMap*> maps = openMaps();
    for (RolloutMap* m : maps)
        if (m->desc() == pbd)
            m->syncUserProc();
}

IAutoMParamDlg* ClassDesc2::CreateParamDlgs(HWND hwMtlEdit, IMtlParams* imp, ReferenceTarget* obj) {
    auto* dlg = new AutoParamDlg(this, obj);
    // The caller still gets a valid, empty set when there is no editor or object.
    if (!imp || !obj)
        return dlg;
    for (ParamBlockDesc2* pbd : pbDescs_) {
        if (!(pbd->flags & P_AUTO_UI))
            continue;
        IParamBlock2* pb = obj->GetParamBlockByID(pbd->ID);
        if (!pb)
            continue;
        const char* title = GetRsrcString(pbd->title);
        HWND page = imp->AddRollupPage(HInstance(), pbd->dlg_template, title ? title : "", pbd->rollup_flags);
        if (!page)
            continue;
        auto* map = new RolloutMap(pbd, pb, page, imp);
        // Added before opening, so the set already owns the map when the user procedure first
        // runs.
        dlg->addMap(map);
        map->open();
    }
    return dlg;
}

void ClassDesc2::InvalidateUI(ParamBlockDesc2* pbd, short id) {
    std::vector<RolloutMap*> maps = openMaps();
    // With a description only its own rollouts are redrawn; with null, those of every description
    // belonging to this class.
    for (RolloutMap* m : maps)
        if (pbd ? m->desc() == pbd : m->desc()->cd == this)
            m->Invalidate(id);
}

HeadlessMtlParams::~HeadlessMtlParams() { DeleteAllRollupPages(); }

HWND HeadlessMtlParams::AddRollupPage(HINSTANCE hInst, int dlgTemplate, const char* title, int rollupFlags) {
    const DialogTemplate* tmpl = FindDialogTemplate(hInst, dlgTemplate);
    if (!tmpl)
        return nullptr;
    auto page = std::make_unique<HostDialog>(tmpl);
    page->title = title ? title : "";
    page->closed = (rollupFlags & APPENDROLL_CLOSED) != 0;
    // The handle returned stays valid as the vector grows, since only the owning pointers move and
    // not the dialogs.
    pages_.push_back(std::move(page));
    return pages_.back().get();
}

void HeadlessMtlParams::DeleteRollupPage(HWND hRollup) {
    auto it = std::find_if(pages_.begin(), pages_.end(), [&](const auto& p) { return p.get() == hRollup; });
    if (it == pages_.end())
        return;
    std::unique_ptr<HostDialog> page = std::move(*it);
    // Taken off the list before the message goes out, so a handler that asks to delete the same
    // page again finds nothing. The local pointer keeps the dialog alive until the handler has
    // returned.
    pages_.erase(it);
    page->send(WM_DESTROY, 0, 0);
}

HWND HeadlessMtlParams::GetRollupPage(int i) {
    return i >= 0 && i < NumRollupPages() ? pages_[i].get() : nullptr;
}

HWND HeadlessMtlParams::FindRollupPage(const char* title) {
    for (const auto& p : pages_)
        if (title && p->title == title)
            return p.get();
    return nullptr;
}

void HeadlessMtlParams::DeleteAllRollupPages() {
    // The list is looked at afresh each round, because a destroy handler may itself remove other
    // pages.
    while (!pages_.empty())
        DeleteRollupPage(pages_.back().get());
}
