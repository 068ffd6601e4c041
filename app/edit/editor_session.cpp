/*
 * Holds the state of one editing session: the loaded scene, the map whose rollouts are open, the
 * time, and the preview settings. An incoming request first resolves its page, control or name and
 * checks its value, throwing EditError with an HTTP status on refusal, and then alters the maps
 * through the rollout, curve control or window that a user would operate. Alterations that touch
 * the maps run inside a Change, which stops the preview first and afterwards updates the maps and
 * starts a new one. The session then answers with a complete JSON description, so the page never
 * has to merge partial results.
 */
#include "app/edit/editor_session.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/scene/map_params.h"
#include "host/classes.h"
#include "host/core.h"
#include "host/curve_control.h"

namespace varnex {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

constexpr float kRadToDeg = 57.29578f;  // angles are stored in radians and shown in degrees
constexpr int kCurveSamples = 101;      // the curve is drawn through its values at 101 x
// The product is 414720000, which fits a 32-bit int. setTime refuses values beyond it before any
// dialog or map sees them.
constexpr TimeValue kTimeLimit = 4800 * 3600 * 24;  // a day of ticks either way

// The names setPreview accepts. "scene" is conditional: state offers it and setPreview takes it
// only when the loaded scene has a customView.
const char* const kViews[] = {"sphere", "plane", "box", "bake", "scene"};

// These strings are the "kind" values of describePage. The return after the switch covers a value
// outside the enumeration, which then reads as a plain static.
const char* kindName(ControlKind k) {
    switch (k) {
        case ControlKind::Static: return "static";
        case ControlKind::Group: return "group";
        case ControlKind::Edit: return "edit";
        case ControlKind::Spinner: return "spinner";
        case ControlKind::Button: return "button";
        case ControlKind::CheckBox: return "checkbox";
        case ControlKind::CheckButton: return "checkbutton";
        case ControlKind::ColorSwatch: return "swatch";
        case ControlKind::MapButton: return "mapbutton";
        case ControlKind::DropDown: return "dropdown";
        case ControlKind::Custom: return "custom";
        case ControlKind::RadioButton: return "radio";
        case ControlKind::Picture: return "picture";
    }
    return "static";
}

// Prefers the internal name and falls back to ClassName when that is null or empty. A null
// descriptor gives "", so a map whose class is not in the directory can still be listed.
const char* className(ClassDesc* cd) {
    const char* n = cd ? cd->InternalName() : nullptr;
    return n && *n ? n : (cd ? cd->ClassName() : "");
}

ClassDesc* classOf(Animatable* a) { return ClassDirectory::instance().find(a->SuperClassID(), a->ClassID()); }

// The static_cast rests on both ids matching: the super class alone would admit other reference
// targets. Null passes through as null, so callers can hand over empty reference slots.
ICurveCtl* asCurveControl(ReferenceTarget* t) {
    return t && t->SuperClassID() == REF_TARGET_CLASS_ID && t->ClassID() == CURVE_CONTROL_CLASS_ID
               ? static_cast<ICurveCtl*>(t)
               : nullptr;
}

// The blocks a map shows rollouts of: its own and those of the targets it holds that are not
// maps (the texture output).
std::vector<IParamBlock2*> rolloutBlocks(Texmap* map) {
    std::vector<IParamBlock2*> blocks = paramBlocks(map);
    for (int i = 0; i < map->NumRefs(); ++i) {
        ReferenceTarget* r = map->GetReference(i);
        // Sub-maps are left out because their parameters belong to their own rollouts, shown once
        // that map is selected. References that are parameter blocks themselves are skipped too,
        // since paramBlocks(map) supplied the first entries. The search before push_back keeps a
        // block reached by two ways from appearing twice.
        if (!r || toTexmap(r) || r->SuperClassID() == PARAMETER_BLOCK2_CLASS_ID) continue;
        for (IParamBlock2* pb : paramBlocks(r))
            if (std::find(blocks.begin(), blocks.end(), pb) == blocks.end()) blocks.push_back(pb);
    }
    return blocks;
}

// The parameter a rollout page binds a control to.
struct Binding {
    // All three pointers are borrowed from the map and its blocks, so a Binding is good only
    // within the request that looked it up. A null def means that the control is bound to no
    // parameter; callers test it before using the other two.
    IParamMap2* rollout = nullptr;
    IParamBlock2* block = nullptr;
    const ParamDef* def = nullptr;
};

// Finds the block whose open rollout is this page, then the parameter that lists the control. The
// page has to match as well as the id, because two rollouts may use the same control number.
Binding bindingOf(Texmap* map, HWND page, int controlId) {
    for (IParamBlock2* pb : rolloutBlocks(map)) {
        IParamMap2* rollout = pb->GetMap();
        if (!rollout || rollout->GetHWnd() != page) continue;
        for (const ParamDef& d : pb->GetDesc()->Params()) {
            if (d.ctrlType == CTRL_NONE) continue;
            // A spinner parameter owns two controls, so either id leads to the same parameter. A
            // radio parameter is also found by the id of each button in its group.
            const int n = d.ctrlType == TYPE_SPINNER ? 2 : 1;
            for (int k = 0; k < n; ++k)
                if (d.ctrlIDs[k] == controlId) return {rollout, pb, &d};
            for (int k = 0; d.ctrlType == TYPE_RADIO && k < d.numRadio; ++k)
                if (d.radioIDs[k] == controlId) return {rollout, pb, &d};
        }
    }
    return {};
}

bool isFloatType(int bt) { return bt == TYPE_FLOAT || bt == TYPE_ANGLE || bt == TYPE_PCNT_FRAC || bt == TYPE_WORLD; }

// Does from reach to through its sub-maps (or is it to)?
bool reaches(Texmap* from, Texmap* to) {
    if (!from) return false;
    if (from == to) return true;
    for (int i = 0; i < from->NumSubTexmaps(); ++i)
        if (reaches(from->GetSubTexmap(i), to)) return true;
    return false;
}

// 8-bit RGBA rows from the top as base64, as the page puts them on a canvas.
std::string base64(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    // Each group of three bytes becomes four digits of six bits, and missing bytes count as zero
    // and are marked by '='. The single byte 255 gives n = 0xFF0000, hence digits 63 and 48 and
    // then two signs: "/w==".
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t n = (uint32_t(bytes[i]) << 16) | (i + 1 < bytes.size() ? uint32_t(bytes[i + 1]) << 8 : 0) |
                           (i + 2 < bytes.size() ? uint32_t(bytes[i + 2]) : 0);
        out += digits[(n >> 18) & 63];
        out += digits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    return out;
}

// A window's pixels, opaque.
std::string windowPixels(const PixelBuffer& px) {
    std::vector<uint8_t> bytes;
    bytes.reserve(px.pixels.size() * 4);
    // A COLORREF keeps red in its lowest byte and carries no alpha, so the channels are taken out
    // one by one and 255 is added as the fourth.
    for (COLORREF c : px.pixels)
        bytes.insert(bytes.end(), {static_cast<uint8_t>(GetRValue(c)), static_cast<uint8_t>(GetGValue(c)),
                                   static_cast<uint8_t>(GetBValue(c)), 255});
    return base64(bytes);
}

// A module's bitmap, its alpha kept.
std::string bitmapPixels(const BitmapResource& bm) {
    // Clamping comes before the conversion because a float outside 0 to 255 does not fit the byte.
    // Values are rounded, not cut: 0.5 gives 127.5 and so 128.
    const auto byte = [](float f) { return static_cast<uint8_t>(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f)); };
    std::vector<uint8_t> bytes;
    bytes.reserve(bm.pixels.size() * 4);
    for (const AColor& c : bm.pixels) bytes.insert(bytes.end(), {byte(c.r), byte(c.g), byte(c.b), byte(c.a)});
    return base64(bytes);
}

// While it lives, pop-up menus are answered by a fixed command (0 dismisses them) and the
// menu last shown is kept; the chooser before it comes back at the end.
class MenuAnswer {
public:
    // The chooser captures this, which is why the class cannot be copied and must outlive any menu
    // shown meanwhile. previous_ is declared last, so shown_ and refused_ are already set up when
    // the chooser is installed. If no menu appears, shown() stays an empty array and refused()
    // stays false, even for a nonzero command.
    explicit MenuAnswer(int command)
        : previous_(SetPopupMenuChooser([this, command](const HostMenu& m, int, int) {
              shown_ = json::array();
              collect(m);
              bool offered = command == 0;
              for (const json& item : shown_) offered = offered || item["command"] == command;
              // A command the menu does not hold dismisses it, so nothing is chosen.
              refused_ = !offered;
              return offered ? command : 0;
          })) {}
    ~MenuAnswer() { SetPopupMenuChooser(previous_); }
    MenuAnswer(const MenuAnswer&) = delete;
    MenuAnswer& operator=(const MenuAnswer&) = delete;

    const json& shown() const { return shown_; }
    bool refused() const { return refused_; }

private:
    // Flattens the menu: commands of nested menus land in the same list, in menu order. Entries
    // with command 0, such as a heading that only opens a submenu, are not listed, though their
    // children are.
    void collect(const HostMenu& m) {
        for (const auto& item : m.items) {
            if (item->command) shown_.push_back({{"text", item->text}, {"command", item->command}});
            collect(*item);
        }
    }

    json shown_ = json::array();
    bool refused_ = false;
    PopupMenuChooser previous_;
};

std::string describeNumber(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// Turns a JSON number into a float or throws a 400 that starts with what. The limit of 3.0e38 lies
// below the largest float, about 3.4e38, so the cast cannot overflow; 1e39 is a valid double but
// is refused here.
float finiteNumber(const json& v, const std::string& what) {
    if (!v.is_number()) throw EditError(400, what + " takes a number, not " + v.dump());
    const double d = v.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > 3.0e38) throw EditError(400, what + " takes a finite number, not " + v.dump());
    return static_cast<float>(d);
}

}  // namespace

// Stops the preview before a change and, at the end of the change, brings the maps up to the
// editor's time and starts the preview again.
// done() does it at once and answers the new state; a change left by an exception is ended
// by the destructor. An edit of the scene marks the session modified.
class EditorSession::Change {
public:
    // The preview has to stop before render_ is dropped, since its work depends on that render
    // session. Create the Change only after the request has been checked: a refusal before this
    // point leaves the running preview and the modified flag alone.
    Change(EditorSession& s, bool edit = false) : s_(s), edit_(edit) {
        s_.preview_.stop();
        s_.render_.reset();
    }
    ~Change() { finish(); }
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;

    // Finishing first matters, because restartPreview sets the generation that state reports. The
    // destructor runs afterwards and finds nothing left to do.
    json done() {
        finish();
        return s_.state();
    }
    // The change turned out to edit the scene.
    void edited() { edit_ = true; }

private:
    void finish() {
        if (finished_) return;
        // Set before the work, so that an exception from updateMaps or restartPreview inside
        // done() does not make the destructor run the same steps again.
        finished_ = true;
        if (edit_) s_.modified_ = true;
        s_.updateMaps();
        s_.restartPreview();
    }

    EditorSession& s_;
    bool edit_;
    bool finished_ = false;
};

// The Change lives until the end of the constructor body, so its destructor performs the first map
// update and starts the first preview once adopt has set the map, time and view. A preview size
// below 8 is raised to 8.
EditorSession::EditorSession(std::unique_ptr<Scene> scene, const fs::path& path, Preview& preview, int previewSize)
    : preview_(preview), previewSize_(std::max(8, previewSize)) {
    Change change(*this);
    adopt(std::move(scene), path);
}

// The order mirrors the start: the preview stops, the render session ends, then the dialogs go.
// All of this happens while scene_ still exists, because members are destroyed only after this
// body.
EditorSession::~EditorSession() {
    preview_.stop();
    render_.reset();
    closeRollouts();
}

// Call it only inside a Change: assigning scene_ destroys the previous scene, whose maps a running
// preview would still be using. The rollouts are closed first for the same reason, since they edit
// maps of the old scene. The path is made absolute so that folder_ is a real folder even when the
// scene was given as a bare file name.
void EditorSession::adopt(std::unique_ptr<Scene> scene, const fs::path& path) {
    closeRollouts();
    scene_ = std::move(scene);
    path_ = fs::absolute(path);
    folder_ = path_.parent_path();
    modified_ = false;
    time_ = scene_->render.time;
    view_ = scene_->render.view;
    output_ = scene_->render.outputs.empty() ? OutputKind::Color : scene_->render.outputs.front();
    // The rollout interface and the core interface each keep their own time. Both are set before
    // openRollouts, so the new dialog starts at the scene's time.
    imp_.SetTime(time_);
    GetCOREInterface()->SetTime(time_);
    current_ = scene_->renderMap();
    // Without a render map the first map in the scene's list is shown. An empty scene leaves
    // current_ null, and the methods that use it have to allow for that.
    if (!current_ && !scene_->maps().empty()) current_ = scene_->maps().front().second;
    openRollouts();
}

void EditorSession::openRollouts() {
    if (current_) dlg_ = current_->CreateParamDlg(nullptr, &imp_);
}

void EditorSession::closeRollouts() {
    if (dlg_) dlg_->DeleteThis();
    dlg_ = nullptr;
    imp_.DeleteAllRollupPages();
}

// Updates all the scene's maps and not just the current one, because a map may depend on others.
// The validity interval is handed from map to map, and its final value is not used.
void EditorSession::updateMaps() {
    Interval valid = FOREVER;
    for (const auto& [name, m] : scene_->maps()) m->Update(time_, valid);
}

// Describes the current map and settings as a job and starts it. Called from Change::finish, after
// the previous preview was stopped and the maps updated. Without a current map nothing starts and
// the old generation number stays.
void EditorSession::restartPreview() {
    if (!current_) return;
    PreviewJob job;
    job.map = current_;
    const std::string saved = scene_->render.view;
    // scene_->view() works from the scene's own settings, so the session's view is put in for the
    // call and the saved one restored. Previewing another view therefore does not alter the
    // scene's stored choice.
    scene_->render.view = view_;
    job.view = scene_->view();
    scene_->render.view = saved;
    // The full size keeps the scene's aspect with its longer side at the preview size.
    const RenderRequest& r = scene_->render;
    // With a preview size of 480, a scene of 1920 x 1080 gets the scale 0.25 and a job of 480 x
    // 270. A very narrow scene could round to zero on its short side, hence the lower limit of 1
    // on both.
    const float scale = static_cast<float>(previewSize_) / static_cast<float>(std::max(r.width, r.height));
    job.width = std::max(1, static_cast<int>(std::lround(r.width * scale)));
    job.height = std::max(1, static_cast<int>(std::lround(r.height * scale)));
    job.samples = r.samples;
    job.time = time_;
    job.output = output_;
    job.filterMaps = r.filterMaps;
    job.bumpAmount = r.bumpAmount;
    job.lit = r.lit;
    // The render session is created before the preview starts and is kept in render_, so that it
    // spans the whole preview; Change releases it only after stopping. The generation is read
    // after start, so that it belongs to this job.
    render_ = std::make_unique<RenderSession>(current_, time_, job.view.inMtlEditor ? RENDERBEGIN_IN_MEDIT : 0);
    preview_.start(job);
    generation_ = preview_.generation();
}

// The name in the scene's list wins, as it is the one that find and the page's requests use. A map
// outside that list answers with its own name, and null gives an empty text.
std::string EditorSession::nameOf(Texmap* m) const {
    for (const auto& [n, map] : scene_->maps())
        if (map == m) return n;
    return m ? std::string(m->GetName()) : std::string();
}

HWND EditorSession::pageAt(int page) {
    HWND h = imp_.GetRollupPage(page);
    if (!h) throw EditError(404, "there is no rollout page " + std::to_string(page));
    return h;
}

// A map is a root when no other scene map holds it directly in a slot; a slot of the map itself
// does not count. If A holds B and B holds C, only A is marked. Empty slots are reported with a
// null map, so their positions survive.
json EditorSession::mapTree() const {
    json maps = json::array();
    for (const auto& [name, m] : scene_->maps()) {
        bool used = false;
        for (const auto& [n2, other] : scene_->maps())
            for (int i = 0; other != m && i < other->NumSubTexmaps(); ++i)
                if (other->GetSubTexmap(i) == m) used = true;
        json slots = json::array();
        for (int i = 0; i < m->NumSubTexmaps(); ++i) {
            Texmap* sub = m->GetSubTexmap(i);
            slots.push_back({{"slot", std::string(m->GetSubTexmapSlotName(i))},
                             {"map", sub ? json(nameOf(sub)) : json(nullptr)}});
        }
        maps.push_back({{"name", name}, {"class", className(classOf(m))}, {"root", !used}, {"slots", slots}});
    }
    return maps;
}

// Describes one rollout with the fields its control kinds need, and adds the bound parameter where
// bindingOf finds one. It is not const because custom windows may repaint themselves on the way.
json EditorSession::describePage(int index, HWND page) {
    json controls = json::array();
    for (DialogControl& c : page->controls()) {
        json j = {{"id", c.id}, {"kind", kindName(c.kind)}, {"text", c.text}, {"x", c.x}, {"y", c.y},
                  {"w", c.w}, {"h", c.h}, {"enabled", c.enabled}, {"visible", c.visible}};
        switch (c.kind) {
            case ControlKind::DropDown:
                j["items"] = c.items;
                j["selection"] = c.selection;
                break;
            case ControlKind::Edit:
            case ControlKind::Spinner:
                j["value"] = c.value;
                // Unlimited spinners hold the largest float as their ends.
                if (c.low > -3.0e38f) j["low"] = c.low;
                if (c.high < 3.0e38f) j["high"] = c.high;
                j["step"] = c.step;
                break;
            case ControlKind::CheckBox:
            case ControlKind::CheckButton:
            case ControlKind::RadioButton:
                j["checked"] = c.checked;
                break;
            case ControlKind::ColorSwatch:
                j["color"] = {c.color.r, c.color.g, c.color.b};
                break;
            case ControlKind::Picture: {
                // The template's text numbers a bitmap of the map's own module; without one the
                // page draws the frame.
                ClassDesc* cd = current_ ? classOf(current_) : nullptr;
                if (const BitmapResource* bm = cd ? FindBitmapResource(cd->HInstance(), std::atoi(c.text.c_str())) : nullptr)
                    j["bitmap"] = {{"width", bm->width}, {"height", bm->height}, {"pixels", bitmapPixels(*bm)}};
                break;
            }
            case ControlKind::Custom:
                // A custom control with a window shows the pixels of the window's own painting.
                if (c.window) {
                    // UpdateWindow makes a pending repaint happen now, so the surface read next
                    // shows the values of the latest edit.
                    UpdateWindow(c.window);
                    const PixelBuffer& px = c.window->surface();
                    j["window"] = {{"class", c.window->className()}, {"width", px.width}, {"height", px.height},
                                   {"pixels", windowPixels(px)}};
                }
                break;
            default:
                break;
        }
        // Controls with a negative id cannot be addressed by a request, and setControl refuses
        // them as well, so no binding is looked up.
        if (c.id >= 0 && current_) {
            const Binding b = bindingOf(current_, page, c.id);
            if (b.def) {
                const int bt = baseType(b.def->type);
                // "integer" is simply the opposite of a float type and is therefore also true for
                // texts, maps and nodes. "isText" separates the texts; "map" and "node" appear
                // only for their own button types.
                json p = {{"name", b.def->int_name}, {"integer", !isFloatType(bt)}, {"isText", bt == TYPE_STRING}};
                if (b.def->ctrlType == TYPE_TEXMAPBUTTON) {
                    Texmap* sub = b.block->GetTexmap(b.def->id, time_);
                    p["map"] = sub ? json(nameOf(sub)) : json(nullptr);
                }
                if (b.def->ctrlType == TYPE_PICKNODEBUTTON) {
                    const HostNode* node = toHostNode(b.block->GetReferenceTarget(b.def->id));
                    p["node"] = node ? json(node->GetName()) : json(nullptr);
                }
                // Only the key times are sent, in ticks. An unanimated parameter has no "keys"
                // entry at all.
                if (b.block->IsAnimated(b.def->id)) {
                    json keys = json::array();
                    for (const auto& [t, v] : b.block->GetKeys(b.def->id)) keys.push_back(t);
                    p["keys"] = keys;
                }
                j["param"] = p;
            }
        }
        controls.push_back(j);
    }
    const DialogTemplate* t = page->dialogTemplate();
    return {{"index", index},           {"title", page->title}, {"closed", page->closed},
            {"width", t ? t->width : 0}, {"height", t ? t->height : 0}, {"controls", controls}};
}

// Answers null unless the current map holds a curve control that has a curve and whose window is
// one of the open rollout pages. It takes the first such control and describes curve 0 only, the
// same one that curve() edits.
json EditorSession::describeCurve() {
    if (!current_) return nullptr;
    ICurveCtl* ctl = nullptr;
    for (int i = 0; i < current_->NumRefs() && !ctl; ++i) ctl = asCurveControl(current_->GetReference(i));
    if (!ctl || !ctl->GetHWND() || ctl->GetNumCurves() < 1) return nullptr;
    int pageIndex = -1;
    for (int i = 0; i < imp_.NumRollupPages(); ++i)
        if (imp_.GetRollupPage(i) == ctl->GetHWND()) pageIndex = i;
    if (pageIndex < 0) return nullptr;
    // The control draws itself over the frame of its page: the largest static without text.
    int frame = -1, area = 0;
    // The strict comparison keeps the first of several equally large frames and ignores those
    // without area. If none qualifies, "frame" stays -1.
    for (const DialogControl& c : ctl->GetHWND()->controls())
        if (c.kind == ControlKind::Static && c.text.empty() && c.w * c.h > area) {
            frame = c.id;
            area = c.w * c.h;
        }
    ICurve* curve = ctl->GetControlCurve(0);
    const Point2 xr = ctl->GetXRange(), yr = ctl->GetYRange();
    json points = json::array();
    for (int i = 0; i < curve->GetNumPts(); ++i) {
        const CurvePoint p = curve->GetPoint(time_, i);
        points.push_back({{"x", p.p.x}, {"y", p.p.y}, {"in", {p.in.x, p.in.y}}, {"out", {p.out.x, p.out.y}},
                          {"flags", p.flags}});
    }
    json values = json::array();
    for (int i = 0; i < kCurveSamples; ++i) {
        Interval v = FOREVER;
        // Dividing by 100, one less than the number of samples, puts a sample on both ends of the
        // range. For a range of 0 to 1, sample 25 lies at 0.25 and sample 100 at 1.
        const float x = xr.x + (xr.y - xr.x) * static_cast<float>(i) / (kCurveSamples - 1);
        values.push_back(curve->GetValue(time_, x, v));
    }
    return {{"page", pageIndex}, {"frame", frame}, {"title", ctl->GetTitle() ? ctl->GetTitle() : ""},
            {"xRange", {xr.x, xr.y}}, {"yRange", {yr.x, yr.y}}, {"points", points}, {"values", values}};
}

// Builds the full answer that the requests return. Calls that use a Change must let it finish
// first, or the generation and values here would describe the situation before the restart.
json EditorSession::state() {
    json pages = json::array();
    for (int i = 0; i < imp_.NumRollupPages(); ++i) pages.push_back(describePage(i, imp_.GetRollupPage(i)));
    json classes = json::array();
    for (ClassDesc* cd : ClassDirectory::instance().classes())
        if (cd->SuperClassID() == TEXMAP_CLASS_ID && cd->IsPublic()) classes.push_back(className(cd));
    json nodes = json::array();
    for (const HostNode* n : scene_->nodes()) nodes.push_back(n->GetName());
    json outputs = json::array();
    for (OutputKind k : {OutputKind::Color, OutputKind::Mono, OutputKind::Bump, OutputKind::Normal, OutputKind::Height})
        outputs.push_back(outputName(k));
    json views = json::array();
    for (const char* v : kViews)
        if (std::strcmp(v, "scene") != 0 || scene_->customView) views.push_back(v);
    // The time slider covers at least 100 frames and every key of the scene.
    TimeValue end = 16000;
    // A key at tick 24000 moves the end to 24000, while a scene whose keys all lie earlier than
    // 16000 keeps 16000. Blocks of held texture outputs count too, through rolloutBlocks.
    for (const auto& [name, m] : scene_->maps())
        for (IParamBlock2* pb : rolloutBlocks(m))
            for (const ParamDef& d : pb->GetDesc()->Params())
                for (const auto& [t, v] : pb->GetKeys(d.id)) end = std::max(end, t);
    return {{"file", path_.filename().string()},
            {"modified", modified_},
            {"time", time_},
            {"timeRange", {0, end}},
            {"animate", animate_},
            {"maps", mapTree()},
            {"classes", classes},
            {"nodes", nodes},
            {"current", current_ ? json(nameOf(current_)) : json(nullptr)},
            {"currentClass", current_ ? json(className(classOf(current_))) : json(nullptr)},
            {"pages", pages},
            {"curve", describeCurve()},
            {"preview", {{"view", view_}, {"output", outputName(output_)}, {"views", views},
                         {"outputs", outputs}, {"generation", generation_}}}};
}

json EditorSession::select(const std::string& map) {
    Texmap* m = scene_->find(map);
    if (!m) throw EditError(404, "the scene has no map named \"" + map + "\"");
    // Choosing the map already shown changes nothing and leaves the preview running. Otherwise the
    // old dialog is closed while current_ still names its map. The inner scope ends the Change
    // before state() is called.
    if (m != current_) {
        Change change(*this);
        closeRollouts();
        current_ = m;
        openRollouts();
    }
    return state();
}

// Edits one control as a user could: a rolled-up page or a greyed-out control answers 409. The
// value is then checked by the kind of parameter bound to the control, and all these checks
// precede the Change, so a refused value leaves the scene as it was.
json EditorSession::setControl(int pageIndex, int id, const json& value) {
    HWND page = pageAt(pageIndex);
    DialogControl* c = page->item(id);
    if (!c || id < 0) throw EditError(404, "rollout \"" + page->title + "\" has no control " + std::to_string(id));
    const std::string what = "control " + std::to_string(id) + " of rollout \"" + page->title + "\"";
    if (page->closed) throw EditError(409, "rollout \"" + page->title + "\" is rolled up");
    if (!c->enabled) throw EditError(409, what + " is greyed out");
    const Binding b = current_ ? bindingOf(current_, page, id) : Binding{};
    if (!b.def) {
        // A button of the rollout's own procedure: pressed, as a click would.
        if (c->kind != ControlKind::Button && c->kind != ControlKind::CheckButton)
            throw EditError(400, what + " (" + kindName(c->kind) + ") is bound to no parameter and takes no edit");
        Change change(*this, true);
        // The check button flips before the message goes out, because the rollout's procedure
        // reads the new state when it handles the click. The request's value is not looked at on
        // this path.
        if (c->kind == ControlKind::CheckButton) c->checked = !c->checked;
        page->send(WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(id), BN_CLICKED), reinterpret_cast<LPARAM>(c));
        return change.done();
    }
    const ParamDef& d = *b.def;
    const int bt = baseType(d.type);
    const std::string param = what + " (" + d.int_name + ")";
    ParamValue v;
    switch (d.ctrlType) {
        case TYPE_SPINNER: {
            float f = finiteNumber(value, param);
            // Parameters that are not float types accept 3 or 3.0 but not 2.5, whose floor is 2.
            // The accepted number is still passed on as a float.
            if (!isFloatType(bt) && f != std::floor(f)) throw EditError(400, param + " takes a whole number, not " + value.dump());
            if (f < c->low || f > c->high)
                throw EditError(400, param + ": " + value.dump() + " is outside its range " + describeNumber(c->low) +
                                         " to " + describeNumber(c->high));
            // The range test above works in the degrees the control shows, and only then is the
            // value converted: 90 becomes about 1.5708. Converting earlier would compare radians
            // with limits in degrees.
            if (bt == TYPE_ANGLE) f /= kRadToDeg;
            v = ParamValue::ofFloat(f);
            break;
        }
        case TYPE_SINGLECHEKBOX:
        case TYPE_CHECKBUTTON:
            if (!value.is_boolean()) throw EditError(400, param + " takes true or false, not " + value.dump());
            v = ParamValue::ofBool(value.get<bool>());
            break;
        case TYPE_INTLISTBOX: {
            if (!value.is_number_integer()) throw EditError(400, param + " takes a list position, not " + value.dump());
            // Read as a long long so that a large number is compared at full width before it is
            // narrowed to int. Positions count from 0, so a list of 4 takes 0 to 3.
            const long long i = value.get<long long>();
            if (i < 0 || i >= static_cast<long long>(c->items.size()))
                throw EditError(400, param + ": position " + value.dump() + " is outside its list of " +
                                         std::to_string(c->items.size()));
            v = ParamValue::ofInt(static_cast<int>(i));
            break;
        }
        case TYPE_COLORSWATCH: {
            if (!value.is_array() || value.size() != 3) throw EditError(400, param + " takes [r, g, b], not " + value.dump());
            float rgb[3];
            for (int k = 0; k < 3; ++k) {
                rgb[k] = finiteNumber(value[k], param);
                if (rgb[k] < 0.0f || rgb[k] > 1.0f)
                    throw EditError(400, param + ": " + value.dump() + " has a component outside 0 to 1");
            }
            // The page sends three components only, and the fourth is always set to 1.
            v = ParamValue::ofAColor(AColor(rgb[0], rgb[1], rgb[2], 1.0f));
            break;
        }
        case TYPE_EDITBOX:
            if (bt == TYPE_STRING) {
                if (!value.is_string()) throw EditError(400, param + " takes a text, not " + value.dump());
                v = ParamValue::ofString(value.get<std::string>().c_str());
            } else {
                const float f = finiteNumber(value, param);
                if (!isFloatType(bt) && f != std::floor(f)) throw EditError(400, param + " takes a whole number, not " + value.dump());
                v = ParamValue::ofFloat(f);
            }
            break;
        case TYPE_RADIO: {
            // A click on one button of the group: the parameter takes that button's position.
            if (value != json(true)) throw EditError(400, param + " is a radio button: it takes a click (true), not " + value.dump());
            int k = 0;
            while (d.radioIDs[k] != id) ++k;
            v = ParamValue::ofInt(k);
            break;
        }
        case TYPE_TEXMAPBUTTON:
            throw EditError(400, param + " is a map button: it takes a map (assign)");
        case TYPE_PICKNODEBUTTON: {
            // A pick names one of the scene's nodes (state's "nodes"), or null for none.
            if (!value.is_null() && !value.is_string())
                throw EditError(400, param + " takes the name of a scene node or null, not " + value.dump());
            // Null leaves node null, which is then stored as an empty pick. A name that is not
            // found is kept apart from that case and answers 404, so a misspelt name does not
            // clear the parameter.
            HostNode* node = value.is_null() ? nullptr : scene_->findNode(value.get<std::string>());
            if (!value.is_null() && !node) throw EditError(404, "the scene has no node named " + value.dump());
            v.type = TYPE_INODE;
            v.r = node;
            break;
        }
        default:
            throw EditError(400, param + " takes no edit");
    }
    Change change(*this, true);
    // Applies the session's animate setting to this edit. The value goes through the rollout's
    // UserSet and not straight into the block, so it takes the route of an edit made in the
    // dialog.
    AnimateGuard animate(animate_);
    b.rollout->UserSet(d.id, v);
    return change.done();
}

// Puts a map into the slot behind a map button: a new one of a given class, an existing one by
// name, or none for a null "map". If the request has both keys, "class" is used and "map" is
// ignored.
json EditorSession::assign(int pageIndex, int id, const json& what) {
    HWND page = pageAt(pageIndex);
    DialogControl* c = page->item(id);
    if (!c || id < 0) throw EditError(404, "rollout \"" + page->title + "\" has no control " + std::to_string(id));
    const Binding b = current_ ? bindingOf(current_, page, id) : Binding{};
    if (!b.def || b.def->ctrlType != TYPE_TEXMAPBUTTON)
        throw EditError(400, "control " + std::to_string(id) + " of rollout \"" + page->title + "\" is not a map button");
    if (page->closed) throw EditError(409, "rollout \"" + page->title + "\" is rolled up");
    if (!c->enabled) throw EditError(409, "control " + std::to_string(id) + " of rollout \"" + page->title + "\" is greyed out");
    if (!what.is_object()) throw EditError(400, "a map is named by {\"class\": ...} or {\"map\": ...}, not " + what.dump());

    Texmap* target = nullptr;
    ClassDesc* newClass = nullptr;
    if (what.contains("class")) {
        const json& cls = what["class"];
        if (!cls.is_string()) throw EditError(400, "\"class\" is a class name, not " + cls.dump());
        newClass = ClassDirectory::instance().findByName(cls.get<std::string>().c_str());
        if (!newClass || newClass->SuperClassID() != TEXMAP_CLASS_ID || !newClass->IsPublic())
            throw EditError(400, "no plug-in offers a map class \"" + cls.get<std::string>() + "\"");
    } else if (what.contains("map")) {
        const json& name = what["map"];
        if (!name.is_null()) {
            if (!name.is_string()) throw EditError(400, "\"map\" is a map name or null, not " + name.dump());
            target = scene_->find(name.get<std::string>());
            if (!target) throw EditError(404, "the scene has no map named " + name.dump());
            // Refuses a target that holds the current map at any depth, or is the current map
            // itself. Such a link would close a loop, and recursive walks like reaches would then
            // never end.
            if (reaches(target, current_))
                throw EditError(400, "map " + name.dump() + " holds \"" + nameOf(current_) +
                                         "\" already: it cannot be its sub-map too");
        }
    } else {
        throw EditError(400, "a map is named by {\"class\": ...} or {\"map\": ...}, not " + what.dump());
    }

    Change change(*this, true);
    if (newClass) {
        target = static_cast<Texmap*>(newClass->Create(FALSE));
        if (!target) throw EditError(500, std::string("the class \"") + className(newClass) + "\" could not make a map");
        std::string stem = className(newClass);
        // Drops the common prefix unless nothing would remain after it, then writes the rest in
        // lower case. The cast to unsigned char is needed because tolower is undefined for
        // negative values.
        if (stem.rfind("Varnex", 0) == 0 && stem.size() > 6) stem = stem.substr(6);
        std::transform(stem.begin(), stem.end(), stem.begin(), [](unsigned char ch) { return std::tolower(ch); });
        std::string name;
        // The empty name makes the first round run; after that, counting goes on while the scene
        // already has the name. For the stem "tiles" with tiles1 taken, the result is tiles2.
        for (int n = 1; name.empty() || scene_->find(name); ++n) name = stem + std::to_string(n);
        target->SetName(name);
        // Added under the same name that SetName received, before it is put in the slot. From then
        // on the map tree lists it and find can reach it.
        scene_->add(name, target);
    }
    ParamValue v;
    v.type = TYPE_TEXMAP;
    v.r = target;
    b.rollout->UserSet(b.def->id, v);
    return change.done();
}

// Edits curve 0 of the current map's first curve control. Each branch makes its own Change after
// its checks and ends it with the branch, so that the shared state() at the end sees the restarted
// preview.
json EditorSession::curve(const json& request) {
    ICurveCtl* ctl = nullptr;
    for (int i = 0; current_ && i < current_->NumRefs() && !ctl; ++i) ctl = asCurveControl(current_->GetReference(i));
    if (!ctl || ctl->GetNumCurves() < 1) throw EditError(404, "the map \"" + nameOf(current_) + "\" has no curve control");
    if (!request.is_object() || !request.contains("op") || !request["op"].is_string())
        throw EditError(400, "a curve edit names its \"op\": move, insert, delete or reset");
    const std::string op = request["op"].get<std::string>();
    ICurve* c = ctl->GetControlCurve(0);
    const int n = c->GetNumPts();
    // Checks presence before indexing, because a const JSON object may not be indexed by a key it
    // lacks. The bounds are inclusive and are chosen by each operation.
    auto index = [&](int lo, int hi) {
        if (!request.contains("index") || !request["index"].is_number_integer())
            throw EditError(400, "curve " + op + ": \"index\" is a point number");
        const int i = request["index"].get<int>();
        if (i < lo || i > hi) throw EditError(400, "curve " + op + ": there is no point " + std::to_string(i) + " to " + op);
        return i;
    };
    // A coordinate outside the control's range is moved to the nearest end and not refused: 1.4 in
    // a range of 0 to 1 becomes 1. Taking min and max of the two ends makes this work for a range
    // given in reverse as well.
    auto coordinate = [&](const char* key, Point2 range) {
        if (!request.contains(key)) throw EditError(400, "curve " + op + ": \"" + key + "\" is missing");
        const float v = finiteNumber(request[key], "curve " + op + " \"" + key + "\"");
        return std::min(std::max(v, std::min(range.x, range.y)), std::max(range.x, range.y));
    };
    const Point2 xr = ctl->GetXRange(), yr = ctl->GetYRange();
    if (op == "move") {
        const int i = index(0, n - 1);
        const float x = coordinate("x", xr), y = coordinate("y", yr);
        Change change(*this, true);
        // Starts from the existing point, so that its tangents and flags survive and only the
        // position is replaced.
        CurvePoint p = c->GetPoint(time_, i);
        p.p = Point2(x, y);
        c->SetPoint(time_, i, &p, TRUE, TRUE);
    } else if (op == "insert") {
        const float x = coordinate("x", xr), y = coordinate("y", yr);
        std::vector<CurvePoint> pts;
        for (int i = 0; i < n; ++i) pts.push_back(c->GetPoint(time_, i));
        int at = 0;
        while (at < n && pts[at].p.x < x) ++at;
        // The search assumes points in rising x. For points at 0, 0.5 and 1, a new x of 0.25 gives
        // at = 1. Stopping at 0 or n means the new point lies outside the end points, and an equal
        // x would put two points at one place.
        if (at == 0 || at == n || pts[at].p.x == x)
            throw EditError(400, "curve insert: a new point lies between two points of the curve");
        Change change(*this, true);
        CurvePoint p;
        p.p = Point2(x, y);
        pts.insert(pts.begin() + at, p);
        c->SetNumPts(n + 1);
        // Writes from the end down to the new point; earlier points keep their numbers and are not
        // touched. pts was copied before SetNumPts, so the writes do not depend on what the resize
        // left behind. Only the new point, written last, passes TRUE as the final argument.
        for (int i = n; i >= at; --i) c->SetPoint(time_, i, &pts[i], FALSE, i == at);
    } else if (op == "delete") {
        // The two end points cannot be deleted. With only two points the bounds are 1 to 0, which
        // refuse every index.
        const int i = index(1, n - 2);
        Change change(*this, true);
        // With five points and index 2, the saved point 3 is written to place 2, the count drops
        // to 4, and the saved point 4 is written to place 3. Reading from the copy keeps the
        // result independent of the order of these writes.
        std::vector<CurvePoint> pts;
        for (int k = 0; k < n; ++k) pts.push_back(c->GetPoint(time_, k));
        // Fewer points keep the last one and drop interior points from the end: the points
        // after the deleted one move down first.
        for (int k = i; k < n - 2; ++k) c->SetPoint(time_, k, &pts[k + 1], FALSE, FALSE);
        c->SetNumPts(n - 1);
        c->SetPoint(time_, n - 2, &pts[n - 1], FALSE, TRUE);
    } else if (op == "reset") {
        Change change(*this, true);
        ctl->ResetCurves();
    } else {
        throw EditError(400, "curve edit \"" + op + "\" is none of move, insert, delete and reset");
    }
    return state();
}

// Only the page's display state changes, so there is no Change: the preview goes on and the scene
// is not marked modified. The flag does matter for later requests, as edits to a closed page are
// refused.
json EditorSession::rollup(int pageIndex, bool open) {
    pageAt(pageIndex)->closed = !open;
    return state();
}

// Finds a control's custom window for windowEvent under the same rules as an edit: the page must
// be open and the control enabled. No parameter binding is needed, because the window handles its
// own input.
HostWindow* EditorSession::windowAt(int pageIndex, int id) {
    HWND page = pageAt(pageIndex);
    DialogControl* c = page->item(id);
    if (!c || id < 0) throw EditError(404, "rollout \"" + page->title + "\" has no control " + std::to_string(id));
    if (!c->window) throw EditError(400, "control " + std::to_string(id) + " of rollout \"" + page->title + "\" has no window");
    if (page->closed) throw EditError(409, "rollout \"" + page->title + "\" is rolled up");
    if (!c->enabled) throw EditError(409, "control " + std::to_string(id) + " of rollout \"" + page->title + "\" is greyed out");
    return c->window;
}

// Replays one mouse event in a custom window. A menu takes two requests: "menu" alone dismisses
// the menu and returns its entries, and "menu" with a "command" repeats the right click and
// chooses that entry. Coordinates are pixels from the window's top left corner.
json EditorSession::windowEvent(int pageIndex, int id, const json& e) {
    HostWindow* w = windowAt(pageIndex, id);
    if (!e.contains("event") || !e["event"].is_string())
        throw EditError(400, "a window event names its \"event\": down, move, up or menu");
    const std::string kind = e["event"].get<std::string>();
    auto coordinate = [&](const char* key) {
        // A drag may leave the window; a press far outside it is no mouse's.
        if (!e.contains(key) || !e[key].is_number_integer())
            throw EditError(400, std::string("window ") + kind + ": \"" + key + "\" is a whole number of pixels");
        const long long v = e[key].get<long long>();
        // These bounds also keep both coordinates within the signed 16-bit halves of the message
        // parameter. An x of -3 is packed as 0xFFFD and reads back as -3.
        if (v < -4096 || v > 8192) throw EditError(400, std::string("window ") + kind + ": \"" + key + "\" is out of reach");
        return static_cast<int>(v);
    };
    const int x = coordinate("x"), y = coordinate("y");
    bool alt = false;
    if (e.contains("alt")) {
        if (!e["alt"].is_boolean()) throw EditError(400, "\"alt\" is true or false, not " + e["alt"].dump());
        alt = e["alt"].get<bool>();
    }
    UINT msg = 0;
    WPARAM buttons = 0;
    // A move is sent with the left button held, so it acts as part of a drag. For "up" the button
    // is already released, so the mask stays 0.
    if (kind == "down") msg = WM_LBUTTONDOWN, buttons = MK_LBUTTON;
    else if (kind == "move") msg = WM_MOUSEMOVE, buttons = MK_LBUTTON;
    else if (kind == "up") msg = WM_LBUTTONUP;
    else if (kind == "menu") msg = WM_RBUTTONUP;
    else throw EditError(400, "window event \"" + kind + "\" is none of down, move, up and menu");
    int command = 0;
    const bool choosing = kind == "menu" && e.contains("command");
    if (choosing) {
        // Zero is excluded because MenuAnswer takes it as the order to dismiss the menu. The upper
        // limit is the largest 16-bit command number.
        if (!e["command"].is_number_integer() || e["command"].get<long long>() <= 0 || e["command"].get<long long>() > 0xFFFF)
            throw EditError(400, "\"command\" is a menu command's number, not " + e["command"].dump());
        command = e["command"].get<int>();
    }

    json menu;
    {
        Change change(*this);
        // Declared after the Change, so it is destroyed first: the former menu chooser is back
        // before the maps are updated and the preview restarts, also when an exception leaves the
        // block.
        MenuAnswer answer(command);
        SetKeyState(VK_MENU, alt);
        const RECT& r = w->screenRect();
        // The cursor is placed in screen coordinates to agree with the message, for window code
        // that asks for the cursor position instead of reading the message.
        SetCursorPos(r.left + x, r.top + y);
        w->send(msg, buttons, MAKELPARAM(x, y));
        SetKeyState(VK_MENU, false);
        if (kind == "menu" && !choosing) menu = answer.shown();
        if (answer.refused()) throw EditError(400, "the window's menu has no command " + std::to_string(command));
        // menu is null for every event except the plain menu request, whose list is an array even
        // when empty. Looking at a menu therefore leaves the modified flag alone, while presses,
        // drags and chosen commands set it.
        if (menu.is_null()) change.edited();
    }
    json s = state();
    if (!menu.is_null()) s["menu"] = menu;
    return s;
}

// Gives the new time to the rollout interface, the core and the open dialog before done() updates
// the maps at it. Moving in time is no edit, so the scene is not marked modified.
json EditorSession::setTime(TimeValue t) {
    if (t < -kTimeLimit || t > kTimeLimit) throw EditError(400, "time " + std::to_string(t) + " is outside a day either way");
    Change change(*this);
    time_ = t;
    imp_.SetTime(t);
    GetCOREInterface()->SetTime(t);
    if (dlg_) dlg_->SetTime(t);
    return change.done();
}

// Only stores the setting; it takes effect in later setControl calls through AnimateGuard. Nothing
// visible changes, so the preview is not restarted.
json EditorSession::setAnimate(bool on) {
    animate_ = on;
    return state();
}

json EditorSession::setPreview(const json& request) {
    if (!request.is_object()) throw EditError(400, "preview settings are an object, not " + request.dump());
    // Both settings are worked out in local copies and stored only when both are valid. A request
    // with a good view and an unknown output thus changes neither, and a missing key keeps the
    // present setting.
    std::string view = view_;
    OutputKind output = output_;
    if (request.contains("view")) {
        const json& v = request["view"];
        const bool known = v.is_string() && std::any_of(std::begin(kViews), std::end(kViews),
                                                        [&](const char* k) { return v.get<std::string>() == k; });
        if (!known) throw EditError(400, "view " + v.dump() + " is none of sphere, plane, box, bake and scene");
        if (v == "scene" && !scene_->customView) throw EditError(400, "the view \"scene\" needs a \"scene\" section in the scene file");
        view = v.get<std::string>();
    }
    if (request.contains("output")) {
        const json& o = request["output"];
        const std::optional<OutputKind> k = o.is_string() ? outputByName(o.get<std::string>()) : std::nullopt;
        if (!k) throw EditError(400, "output " + o.dump() + " is none of " + outputNames());
        output = *k;
    }
    Change change(*this);
    view_ = view;
    output_ = output;
    return change.done();
}

// Turns a name from a request into a path in the scene folder, or throws. The extension must be
// exactly ".json" in lower case. A file that does not exist is accepted unless mustExist is set,
// which lets save create one.
fs::path EditorSession::inFolder(const std::string& file, bool mustExist) const {
    // A plain file name of the folder: no folders, no hidden files, a scene file's extension.
    const bool plain = !file.empty() && file.find('/') == std::string::npos && file.find('\\') == std::string::npos &&
                       file[0] != '.' && file.find('\0') == std::string::npos;
    if (!plain || fs::path(file).extension() != ".json")
        throw EditError(400, "\"" + file + "\" is not a scene file of the scene folder (a name like scene.json)");
    const fs::path p = folder_ / file;
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is missing still counts as
    // existing; canonical then fails and the name is refused. A plain exists would report such a
    // link as absent.
    if (fs::exists(fs::symlink_status(p, ec))) {
        // A link may not lead out of the folder.
        const fs::path real = fs::canonical(p, ec);
        if (ec || real.parent_path() != fs::canonical(folder_, ec))
            throw EditError(403, "\"" + file + "\" leads out of the scene folder");
    } else if (mustExist) {
        throw EditError(404, "the scene folder has no file \"" + file + "\"");
    }
    return p;
}

// An empty name saves to the current file, for which overwrite is not asked. Any other existing
// file needs it. Saving under another name makes that file the session's current one.
json EditorSession::save(const std::string& file, bool overwrite) {
    const fs::path target = file.empty() ? path_ : inFolder(file, false);
    std::error_code ec;
    if (target != path_ && fs::exists(target, ec) && !overwrite)
        throw EditError(409, "\"" + file + "\" is a file of the scene folder already; save with overwrite to replace it");
    // A scene saved with several root maps must still say which one it renders.
    if (scene_->render.map.empty())
        if (Texmap* root = scene_->renderMap()) scene_->render.map = nameOf(root);
    std::string error;
    // path_ and modified_ are changed only after the write has succeeded, so a failed save leaves
    // the session on its old file and still marked as modified.
    if (!writeScene(*scene_, target.string(), error)) throw EditError(500, error);
    path_ = target;
    modified_ = false;
    json s = state();
    s["saved"] = target.filename().string();
    return s;
}

json EditorSession::open(const std::string& file) {
    const fs::path p = inFolder(file, true);
    // The file is read completely before the Change begins. A scene that cannot be read answers
    // 400 while the present scene and its preview carry on; on success adopt drops the old scene
    // together with its edits.
    std::unique_ptr<Scene> next;
    try {
        next = readScene(p.string());
    } catch (const SceneError& e) {
        throw EditError(400, e.what());
    }
    Change change(*this);
    adopt(std::move(next), p);
    return change.done();
}

json EditorSession::files() const {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code form, a folder that cannot be read gives an empty list and no exception.
    // The order of a directory is unspecified, so the names are sorted afterwards.
    for (const auto& e : fs::directory_iterator(folder_, ec)) {
        const std::string n = e.path().filename().string();
        if (e.is_regular_file(ec) && e.path().extension() == ".json" && n[0] != '.') names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace varnex
