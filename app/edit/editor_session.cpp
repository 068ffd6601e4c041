#include "app/edit/editor_session.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "app/render/atomic_file.h"
#include "app/render/renderer.h"
#include "app/scene/key_table.h"
#include "app/scene/map_params.h"
#include "host/classes.h"
#include "host/core.h"
#include "host/bitmap_texture.h"
#include "host/curve_control.h"
#include "host/shell.h"

#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>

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

// Does from reach to through its sub-maps (or is it to)? Each map is walked once, so shared
// sub-trees cost nothing more.
bool reaches(Texmap* from, Texmap* to) {
    std::unordered_set<Texmap*> seen;
    std::vector<Texmap*> open{from};
    while (!open.empty()) {
        Texmap* m = open.back();
        open.pop_back();
        if (!m || !seen.insert(m).second) continue;
        if (m == to) return true;
        for (int i = 0; i < m->NumSubTexmaps(); ++i) open.push_back(m->GetSubTexmap(i));
    }
    return false;
}

// Maps in the longest chain from m down through its sub-maps, m included; the scene holds no
// chain deeper than a render evaluates, so the recursion is as shallow as that.
int chainBelow(Texmap* m, std::unordered_map<Texmap*, int>& memo) {
    if (!m) return 0;
    if (const auto it = memo.find(m); it != memo.end()) return it->second;
    int deepest = 0;
    for (int i = 0; i < m->NumSubTexmaps(); ++i) deepest = std::max(deepest, chainBelow(m->GetSubTexmap(i), memo));
    return memo[m] = deepest + 1;
}

// Maps in the longest chain from m down to target, both included; 0 when m does not reach it.
int chainTo(Texmap* m, Texmap* target, std::unordered_map<Texmap*, int>& memo) {
    if (!m) return 0;
    if (m == target) return 1;
    if (const auto it = memo.find(m); it != memo.end()) return it->second;
    int deepest = 0;
    for (int i = 0; i < m->NumSubTexmaps(); ++i) deepest = std::max(deepest, chainTo(m->GetSubTexmap(i), target, memo));
    return memo[m] = deepest ? deepest + 1 : 0;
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

// The value as the parameter stores it (a float, the angles in radians) against the limits
// the scene reader checks a saved value against, compared as the reader compares them: what
// the editor takes must read back. A control's own range is that of the control bound (an
// edit box beside a spinner has none), and a number too small for a float is 0 once stored.
void checkAsStored(const ParamDef& d, float f, const json& value, const std::string& param) {
    const bool whole = !isFloatType(baseType(d.type));
    if (whole && !(f >= static_cast<float>(INT_MIN) && f < -static_cast<float>(INT_MIN)))
        throw EditError(400, param + ": " + value.dump() + " is outside the range of a whole number");
    if (d.hasRange && !(f >= d.rangeLow && f <= d.rangeHigh)) {
        const bool changed = static_cast<double>(f) != value.get<double>();
        throw EditError(400, param + ": " + value.dump() + (changed ? " (" + describeNumber(f) + " as stored)" : "") +
                                 " is outside its range " + describeNumber(d.rangeLow) + " to " +
                                 describeNumber(d.rangeHigh));
    }
}

// While it lives, the host's file chooser is this one; the one before it comes back at the end.
class FileChooserGuard {
public:
    explicit FileChooserGuard(FileChooser chooser) : previous_(SetFileChooser(std::move(chooser))) {}
    ~FileChooserGuard() { SetFileChooser(previous_); }
    FileChooserGuard(const FileChooserGuard&) = delete;
    FileChooserGuard& operator=(const FileChooserGuard&) = delete;

private:
    FileChooser previous_;
};

// Holds references to maps while a table of them is rearranged, so that a map between two
// places is not deleted; at its end the maps no table holds any more are.
class Keeper : public ReferenceMaker {
public:
    explicit Keeper(const std::vector<Texmap*>& maps) : refs_(maps.size(), nullptr) {
        for (size_t i = 0; i < maps.size(); ++i)
            if (maps[i]) ReplaceReference(static_cast<int>(i), maps[i]);
    }
    ~Keeper() override {
        for (size_t i = 0; i < refs_.size(); ++i)
            if (refs_[i]) DeleteReference(static_cast<int>(i));
    }
    int NumRefs() override { return static_cast<int>(refs_.size()); }
    RefTargetHandle GetReference(int i) override { return i >= 0 && i < NumRefs() ? refs_[i] : nullptr; }
    void SetReference(int i, RefTargetHandle t) override {
        if (i >= 0 && i < NumRefs()) refs_[i] = t;
    }
    RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, bool) override { return REF_SUCCEED; }

private:
    std::vector<RefTargetHandle> refs_;
};

// The files a chooser of images offers, by their extensions.
bool isImageFile(const fs::path& p) {
    static const char* const kinds[] = {".png", ".jpg", ".jpeg", ".tif", ".tiff", ".exr", ".hdr", ".tga",
                                        ".bmp", ".tx",  ".webp", ".gif",  ".psd", ".dpx", ".jp2"};
    std::string e = p.extension().string();
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char ch) { return std::tolower(ch); });
    return std::any_of(std::begin(kinds), std::end(kinds), [&](const char* k) { return e == k; });
}

// The table of sub-maps of a map that holds a set of images (Quiltex's): the first table of
// texture maps among its blocks that is not a key table.
std::pair<IParamBlock2*, const ParamDef*> imageTable(Texmap* map) {
    if (!map) return {nullptr, nullptr};
    const std::vector<IParamBlock2*> blocks = paramBlocks(map);
    const KeyTableSlots keys = keyTableSlots(blocks);
    for (IParamBlock2* pb : blocks)
        for (const ParamDef& d : pb->GetDesc()->Params())
            if (baseType(d.type) == TYPE_TEXMAP && isTab(d.type) && d.ctrlType == CTRL_NONE && !keys.holds(&d))
                return {pb, &d};
    return {nullptr, nullptr};
}

constexpr size_t kMostChoosable = 2000;  // images a chooser lists at most

}  // namespace

// Stops the preview before a change and, at the end of the change, brings the maps up to the
// editor's time and starts the preview again.
// done() does it at once and answers the new state; a change left by an exception is ended
// by the destructor. An edit of the scene (label: what it edits, for the undo step) becomes an
// undo step when the scene's text changed, and marks the session modified.
class EditorSession::Change {
public:
    explicit Change(EditorSession& s, std::string label = {}, bool edit = false)
        : s_(s), label_(std::move(label)), edit_(edit) {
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
        finished_ = true;
        if (edit_) s_.noteEdit(label_);
        s_.gesture_.clear();
        s_.updateMaps();
        s_.restartPreview();
    }

    EditorSession& s_;
    std::string label_;
    bool edit_;
    bool finished_ = false;
};

EditorSession::EditorSession(std::unique_ptr<Scene> scene, const fs::path& path, Preview& preview, int previewSize)
    : preview_(preview), previewSize_(std::max(8, previewSize)) {
    Change change(*this);
    adopt(std::move(scene), path);
    findAutosave();
}

// The order mirrors the start: the preview stops, the render session ends, then the dialogs go.
// All of this happens while scene_ still exists, because members are destroyed only after this
// body.
EditorSession::~EditorSession() {
    preview_.stop();
    render_.reset();
    closeRollouts();
}

void EditorSession::adopt(std::unique_ptr<Scene> scene, const fs::path& path) {
    closeRollouts();
    scene_ = std::move(scene);
    path_ = fs::absolute(path);
    folder_ = path_.parent_path();
    modified_ = false;
    text_ = savedText_ = snapshot();
    undo_.clear();
    redo_.clear();
    recovery_.clear();
    time_ = scene_->render.time;
    view_ = scene_->render.view;
    output_ = scene_->render.outputs.empty() ? OutputKind::Color : scene_->render.outputs.front();
    imp_.SetTime(time_);
    GetCOREInterface()->SetTime(time_);
    current_ = scene_->renderMap();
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

Texmap* EditorSession::parentOf(Texmap* map) const {
    // The map the scene renders comes first, then the others in file order.
    Texmap* root = scene_->renderMap();
    std::vector<Texmap*> order;
    if (root) order.push_back(root);
    for (const auto& [n, m] : scene_->maps())
        if (m != root) order.push_back(m);
    for (Texmap* m : order)
        for (int i = 0; m != map && i < m->NumSubTexmaps(); ++i)
            if (m->GetSubTexmap(i) == map) return m;
    return nullptr;
}

void EditorSession::restartPreview() {
    if (!current_) return;
    PreviewJob job;
    // A sub-map in context: the render of the map that holds it, where what the parent hands
    // it (a tile's number, an object's handle) varies across the image.
    Texmap* parent = inContext_ ? parentOf(current_) : nullptr;
    job.map = parent ? parent : current_;
    const std::string saved = scene_->render.view;
    scene_->render.view = view_;
    job.view = scene_->view();
    scene_->render.view = saved;
    // The full size keeps the scene's aspect with its longer side at the preview size.
    const RenderRequest& r = scene_->render;
    // At full size (1:1 in the page), the scene's own size, within the editor's largest.
    const float longest = fullSize_ ? static_cast<float>(std::min(std::max(r.width, r.height), 4096))
                                    : static_cast<float>(previewSize_);
    const float scale = longest / static_cast<float>(std::max(r.width, r.height));
    job.width = std::max(1, static_cast<int>(std::lround(r.width * scale)));
    job.height = std::max(1, static_cast<int>(std::lround(r.height * scale)));
    job.samples = r.samples;
    job.time = time_;
    job.output = output_;
    job.filterMaps = r.filterMaps;
    job.bumpAmount = r.bumpAmount;
    job.lit = r.lit;
    previewWidth_ = job.width;
    previewHeight_ = job.height;
    render_ = std::make_unique<RenderSession>(job.map, time_, job.view.inMtlEditor ? RENDERBEGIN_IN_MEDIT : 0);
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
    Texmap* parent = current_ ? parentOf(current_) : nullptr;
    json views = json::array();
    for (const char* v : kViews)
        if (std::strcmp(v, "scene") != 0 || scene_->customView) views.push_back(v);
    // The time slider covers at least 100 frames and every key of the scene.
    TimeValue end = 16000;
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
            {"undo", undo_.empty() ? json(nullptr) : json(undo_.back().label)},
            {"redo", redo_.empty() ? json(nullptr) : json(redo_.back().label)},
            {"autosave", recovery_.empty() ? json(nullptr) : json(autosavePath().filename().string())},
            {"autosaveError", autosaveError_.empty() ? json(nullptr) : json(autosaveError_)},
            {"images", imageSet()},
            {"preview", {{"view", view_}, {"output", outputName(output_)}, {"views", views},
                         {"outputs", outputs}, {"generation", generation_}, {"width", previewWidth_},
                         {"height", previewHeight_}, {"renderWidth", scene_->render.width},
                         {"renderHeight", scene_->render.height}, {"size", fullSize_ ? "full" : "fit"},
                         {"context", inContext_}, {"parent", parent ? json(nameOf(parent)) : json(nullptr)}}}};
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
        // (A picture that tells its procedure of clicks, as the banner does, is pressed too.)
        if (c->kind != ControlKind::Button && c->kind != ControlKind::CheckButton && c->kind != ControlKind::Picture)
            throw EditError(400, what + " (" + kindName(c->kind) + ") is bound to no parameter and takes no edit");
        // A press whose procedure asks for files to open: without "files" the page is told what
        // is asked ("chooser") and nothing is chosen; with them, the same press chooses them.
        std::vector<std::string> chosen;
        const bool answering = value.is_object() && value.contains("files");
        if (answering) {
            const json& files = value["files"];
            if (!files.is_array() || files.empty()) throw EditError(400, "\"files\" is a list of image files of the scene folder");
            for (const json& f : files) {
                if (!f.is_string()) throw EditError(400, "\"files\" holds file names, not " + f.dump());
                imageInFolder(f.get<std::string>());
                chosen.push_back(fs::path(f.get<std::string>()).generic_string());
            }
        }
        json asked;
        const size_t pages = OpenedPages().size();
        {
            Change change(*this, c->text.empty() ? "a button" : c->text, true);
            FileChooserGuard chooser([&](const OpenFileRequest& r, OpenFileAnswer& a) {
                if (!answering) {
                    asked = {{"title", r.title}, {"multiple", r.multiple}};
                    return false;
                }
                a.folder = folder_.string();
                a.names = r.multiple ? chosen : std::vector<std::string>(chosen.begin(), chosen.begin() + 1);
                return true;
            });
            if (c->kind == ControlKind::CheckButton) c->checked = !c->checked;
            page->send(WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(id), BN_CLICKED), reinterpret_cast<LPARAM>(c));
        }
        json s = state();
        if (!asked.is_null()) s["chooser"] = asked;
        // A page the press asked the system to open is shown to the user, not opened.
        const std::vector<std::string> opened = OpenedPages();
        if (opened.size() > pages) s["opened"] = opened.back();
        return s;
    }
    const ParamDef& d = *b.def;
    const int bt = baseType(d.type);
    const std::string param = what + " (" + d.int_name + ")";
    ParamValue v;
    switch (d.ctrlType) {
        case TYPE_SPINNER: {
            float f = finiteNumber(value, param);
            if (!isFloatType(bt) && f != std::floor(f)) throw EditError(400, param + " takes a whole number, not " + value.dump());
            if (f < c->low || f > c->high)
                throw EditError(400, param + ": " + value.dump() + " is outside its range " + describeNumber(c->low) +
                                         " to " + describeNumber(c->high));
            if (bt == TYPE_ANGLE) f /= kRadToDeg;
            checkAsStored(d, f, value, param);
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
                checkAsStored(d, f, value, param);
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
            HostNode* node = value.is_null() ? nullptr : scene_->findNode(value.get<std::string>());
            if (!value.is_null() && !node) throw EditError(404, "the scene has no node named " + value.dump());
            v.type = TYPE_INODE;
            v.r = node;
            break;
        }
        default:
            throw EditError(400, param + " takes no edit");
    }
    Change change(*this, std::string(d.int_name) + " of " + nameOf(current_), true);
    // Auto Key's first key of a value at another time than 0 keeps the value it had: a key of
    // the old value at 0, then the new one at this time, so that the value animates between
    // them. Later edits key this time only.
    if (animate_ && time_ != 0 && (d.flags & P_ANIMATABLE) && !b.block->IsAnimated(d.id)) {
        ParamValue old;
        Interval iv = FOREVER;
        if (b.block->GetParamValue(d.id, time_, old, iv)) {
            AnimateGuard on(true);
            b.block->SetParamValue(d.id, 0, old);
        }
    }
    {
        AnimateGuard animate(animate_);
        b.rollout->UserSet(d.id, v);
    }
    return change.done();
}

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
            if (reaches(target, current_))
                throw EditError(400, "map " + name.dump() + " holds \"" + nameOf(current_) +
                                         "\" already: it cannot be its sub-map too");
        }
    } else {
        throw EditError(400, "a map is named by {\"class\": ...} or {\"map\": ...}, not " + what.dump());
    }
    // The reader refuses a chain of sub-maps deeper than a render evaluates, so the editor
    // makes none: the longest chain down to this map, then the longest below the new sub-map.
    if (newClass || target) {
        std::unordered_map<Texmap*, int> above, below;
        int top = 0;
        for (const auto& [name, m] : scene_->maps()) top = std::max(top, chainTo(m, current_, above));
        const int depth = std::max(top, 1) + (newClass ? 1 : chainBelow(target, below));
        if (depth > MAX_MAP_DEPTH)
            throw EditError(400, "the map would make a chain of " + std::to_string(depth) + " maps, deeper than the " +
                                     std::to_string(MAX_MAP_DEPTH) + " a render evaluates");
    }

    Change change(*this, std::string(b.def->int_name) + " of " + nameOf(current_), true);
    if (newClass) {
        target = static_cast<Texmap*>(newClass->Create(FALSE));
        if (!target) throw EditError(500, std::string("the class \"") + className(newClass) + "\" could not make a map");
        std::string stem = className(newClass);
        if (stem.rfind("Varnex", 0) == 0 && stem.size() > 6) stem = stem.substr(6);
        std::transform(stem.begin(), stem.end(), stem.begin(), [](unsigned char ch) { return std::tolower(ch); });
        std::string name;
        for (int n = 1; name.empty() || scene_->find(name); ++n) name = stem + std::to_string(n);
        target->SetName(name);
        scene_->add(name, target);
    }
    ParamValue v;
    v.type = TYPE_TEXMAP;
    v.r = target;
    b.rollout->UserSet(b.def->id, v);
    return change.done();
}

json EditorSession::curve(const json& request) {
    ICurveCtl* ctl = nullptr;
    for (int i = 0; current_ && i < current_->NumRefs() && !ctl; ++i) ctl = asCurveControl(current_->GetReference(i));
    if (!ctl || ctl->GetNumCurves() < 1) throw EditError(404, "the map \"" + nameOf(current_) + "\" has no curve control");
    if (!request.is_object() || !request.contains("op") || !request["op"].is_string())
        throw EditError(400, "a curve edit names its \"op\": move, insert, delete or reset");
    const std::string op = request["op"].get<std::string>();
    ICurve* c = ctl->GetControlCurve(0);
    const int n = c->GetNumPts();
    auto index = [&](int lo, int hi) {
        if (!request.contains("index") || !request["index"].is_number_integer())
            throw EditError(400, "curve " + op + ": \"index\" is a point number");
        const int i = request["index"].get<int>();
        if (i < lo || i > hi) throw EditError(400, "curve " + op + ": there is no point " + std::to_string(i) + " to " + op);
        return i;
    };
    auto coordinate = [&](const char* key, Point2 range) {
        if (!request.contains(key)) throw EditError(400, "curve " + op + ": \"" + key + "\" is missing");
        const float v = finiteNumber(request[key], "curve " + op + " \"" + key + "\"");
        return std::min(std::max(v, std::min(range.x, range.y)), std::max(range.x, range.y));
    };
    const Point2 xr = ctl->GetXRange(), yr = ctl->GetYRange();
    if (op == "move") {
        const int i = index(0, n - 1);
        const float x = coordinate("x", xr), y = coordinate("y", yr);
        Change change(*this, "a curve point", true);
        CurvePoint p = c->GetPoint(time_, i);
        p.p = Point2(x, y);
        c->SetPoint(time_, i, &p, TRUE, TRUE);
    } else if (op == "insert") {
        const float x = coordinate("x", xr), y = coordinate("y", yr);
        std::vector<CurvePoint> pts;
        for (int i = 0; i < n; ++i) pts.push_back(c->GetPoint(time_, i));
        int at = 0;
        while (at < n && pts[at].p.x < x) ++at;
        if (at == 0 || at == n || pts[at].p.x == x)
            throw EditError(400, "curve insert: a new point lies between two points of the curve");
        Change change(*this, "a new curve point", true);
        CurvePoint p;
        p.p = Point2(x, y);
        pts.insert(pts.begin() + at, p);
        c->SetNumPts(n + 1);
        for (int i = n; i >= at; --i) c->SetPoint(time_, i, &pts[i], FALSE, i == at);
    } else if (op == "delete") {
        const int i = index(1, n - 2);
        Change change(*this, "a curve point's deletion", true);
        std::vector<CurvePoint> pts;
        for (int k = 0; k < n; ++k) pts.push_back(c->GetPoint(time_, k));
        // Fewer points keep the last one and drop interior points from the end: the points
        // after the deleted one move down first.
        for (int k = i; k < n - 2; ++k) c->SetPoint(time_, k, &pts[k + 1], FALSE, FALSE);
        c->SetNumPts(n - 1);
        c->SetPoint(time_, n - 2, &pts[n - 1], FALSE, TRUE);
    } else if (op == "reset") {
        Change change(*this, "the curve's reset", true);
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
    if (kind == "down") msg = WM_LBUTTONDOWN, buttons = MK_LBUTTON;
    else if (kind == "move") msg = WM_MOUSEMOVE, buttons = MK_LBUTTON;
    else if (kind == "up") msg = WM_LBUTTONUP;
    else if (kind == "menu") msg = WM_RBUTTONUP;
    else throw EditError(400, "window event \"" + kind + "\" is none of down, move, up and menu");
    int command = 0;
    const bool choosing = kind == "menu" && e.contains("command");
    if (choosing) {
        if (!e["command"].is_number_integer() || e["command"].get<long long>() <= 0 || e["command"].get<long long>() > 0xFFFF)
            throw EditError(400, "\"command\" is a menu command's number, not " + e["command"].dump());
        command = e["command"].get<int>();
    }

    json menu;
    {
        Change change(*this, "a key of " + nameOf(current_));
        MenuAnswer answer(command);
        SetKeyState(VK_MENU, alt);
        const RECT& r = w->screenRect();
        SetCursorPos(r.left + x, r.top + y);
        w->send(msg, buttons, MAKELPARAM(x, y));
        SetKeyState(VK_MENU, false);
        if (kind == "menu" && !choosing) menu = answer.shown();
        if (answer.refused()) throw EditError(400, "the window's menu has no command " + std::to_string(command));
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
    bool full = fullSize_, context = inContext_;
    if (request.contains("size")) {
        const json& z = request["size"];
        if (z != "fit" && z != "full") throw EditError(400, "preview size " + z.dump() + " is neither fit nor full");
        full = z == "full";
    }
    if (request.contains("context")) {
        if (!request["context"].is_boolean()) throw EditError(400, "\"context\" is true or false, not " + request["context"].dump());
        context = request["context"].get<bool>();
    }
    Change change(*this);
    view_ = view;
    output_ = output;
    fullSize_ = full;
    inContext_ = context;
    return change.done();
}

fs::path EditorSession::inFolder(const std::string& file, bool mustExist) const {
    // A plain file name of the folder: no folders, no hidden files, a scene file's extension.
    const bool plain = !file.empty() && file.find('/') == std::string::npos && file.find('\\') == std::string::npos &&
                       file[0] != '.' && file.find('\0') == std::string::npos;
    if (!plain || fs::path(file).extension() != ".json")
        throw EditError(400, quotedText(file) + " is not a scene file of the scene folder (a name like scene.json)");
    const fs::path p = folder_ / file;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(p, ec))) {
        // A link may not lead out of the folder.
        const fs::path real = fs::canonical(p, ec);
        if (ec || real.parent_path() != fs::canonical(folder_, ec))
            throw EditError(403, quotedText(file) + " leads out of the scene folder");
    } else if (mustExist) {
        throw EditError(404, "the scene folder has no file " + quotedText(file));
    }
    return p;
}

json EditorSession::save(const std::string& file, bool overwrite) {
    const fs::path target = file.empty() ? path_ : inFolder(file, false);
    std::error_code ec;
    if (target != path_ && fs::exists(target, ec) && !overwrite)
        throw EditError(409, quotedText(file) + " is a file of the scene folder already; save with overwrite to replace it");
    // The tool's writer would suggest its --force, which the editor does not take.
    std::string why;
    if (!AtomicFile::replaceable(target.string(), false, why) && fs::is_regular_file(target, ec))
        throw EditError(409, quotedText(target.filename().string()) + " is write-protected: the editor does not replace it");
    // A scene saved with several root maps must still say which one it renders.
    if (scene_->render.map.empty())
        if (Texmap* root = scene_->renderMap()) scene_->render.map = nameOf(root);
    std::string error;
    if (!writeScene(*scene_, target.string(), error)) throw EditError(500, error);
    removeAutosave();
    path_ = target;
    text_ = savedText_ = snapshot();
    modified_ = false;
    json s = state();
    s["saved"] = target.filename().string();
    return s;
}

void EditorSession::refusedUnsaved(const std::string& what) const {
    throw EditError(409, "\"" + path_.filename().string() + "\" has edits that are not saved: save them, or " + what +
                             " with discard to drop them");
}

json EditorSession::open(const std::string& file, bool discard) {
    const fs::path p = inFolder(file, true);
    if (modified_ && !discard) refusedUnsaved("open");
    std::unique_ptr<Scene> next;
    try {
        next = readScene(p.string());
    } catch (const SceneError& e) {
        throw EditError(400, e.what());
    }
    Change change(*this);
    if (modified_) removeAutosave();
    adopt(std::move(next), p);
    findAutosave();
    return change.done();
}

json EditorSession::newScene(const std::string& mapClass, bool discard) {
    ClassDesc* cd = ClassDirectory::instance().findByName(mapClass.c_str());
    if (!cd || cd->SuperClassID() != TEXMAP_CLASS_ID || !cd->IsPublic())
        throw EditError(400, "no plug-in offers a map class \"" + mapClass + "\"");
    if (modified_ && !discard) refusedUnsaved("make a new scene");
    std::string stem = className(cd);
    if (stem.rfind("Varnex", 0) == 0 && stem.size() > 6) stem = stem.substr(6);
    std::transform(stem.begin(), stem.end(), stem.begin(), [](unsigned char ch) { return std::tolower(ch); });
    std::string file = "untitled.json";
    std::error_code ec;
    for (int n = 2; fs::exists(folder_ / file, ec) || fs::exists(folder_ / ("." + file + "~"), ec); ++n)
        file = "untitled" + std::to_string(n) + ".json";
    const json text = {{"varnex", 1}, {"maps", {{stem + "1", {{"class", className(cd)}}}}}};
    std::unique_ptr<Scene> next;
    try {
        next = parseScene(text.dump(), (folder_ / file).string());
    } catch (const SceneError& e) {
        throw EditError(500, e.what());
    }
    Change change(*this);
    if (modified_) removeAutosave();
    adopt(std::move(next), folder_ / file);
    return change.done();
}

std::string EditorSession::snapshot() const {
    // Written as a save writes it, whatever the edit that asks was done under: the writer's
    // fresh maps of each class must not take keys.
    AnimateGuard off(false);
    return sceneText(*scene_, folder_.string());
}

void EditorSession::noteEdit(const std::string& label) {
    std::string now = snapshot();
    if (now != text_) {
        redo_.clear();
        Step* last = undo_.empty() ? nullptr : &undo_.back();
        if (!gesture_.empty() && last && last->gesture == gesture_) {
            last->after = now;
        } else {
            undo_.push_back({text_, now, nameOf(current_), label, gesture_, time_});
            // A long afternoon keeps its last few hundred steps.
            if (undo_.size() > 500) undo_.erase(undo_.begin());
        }
        text_ = std::move(now);
    }
    modified_ = text_ != savedText_;
    if (modified_)
        writeAutosave();
    else
        removeAutosave();
}

void EditorSession::restore(const std::string& text, const std::string& map, TimeValue t) {
    AnimateGuard off(false);
    std::unique_ptr<Scene> next;
    try {
        next = parseScene(text, path_.string());
    } catch (const SceneError& e) {
        throw EditError(500, std::string("the scene could not be brought back: ") + e.what());
    }
    std::map<std::string, bool> closed;
    for (int i = 0; i < imp_.NumRollupPages(); ++i) closed[imp_.GetRollupPage(i)->title] = imp_.GetRollupPage(i)->closed;
    closeRollouts();
    scene_ = std::move(next);
    text_ = text;
    time_ = t;
    imp_.SetTime(t);
    GetCOREInterface()->SetTime(t);
    current_ = scene_->find(map);
    if (!current_) current_ = scene_->renderMap();
    if (!current_ && !scene_->maps().empty()) current_ = scene_->maps().front().second;
    openRollouts();
    for (int i = 0; i < imp_.NumRollupPages(); ++i) {
        const auto it = closed.find(imp_.GetRollupPage(i)->title);
        if (it != closed.end()) imp_.GetRollupPage(i)->closed = it->second;
    }
    modified_ = text_ != savedText_;
    if (modified_)
        writeAutosave();
    else
        removeAutosave();
}

json EditorSession::undo() {
    if (undo_.empty()) throw EditError(409, "there is no edit to undo");
    Change change(*this);
    Step step = undo_.back();
    restore(step.before, step.map, step.time);
    undo_.pop_back();
    step.gesture.clear();
    redo_.push_back(std::move(step));
    return change.done();
}

json EditorSession::redo() {
    if (redo_.empty()) throw EditError(409, "there is no undone edit to redo");
    Change change(*this);
    Step step = redo_.back();
    restore(step.after, step.map, step.time);
    redo_.pop_back();
    undo_.push_back(std::move(step));
    return change.done();
}

fs::path EditorSession::autosavePath() const { return folder_ / ("." + path_.filename().string() + "~"); }

void EditorSession::writeAutosave() {
    // Through a file of its own renamed over the last autosave, so that a crash mid-write
    // leaves the previous one whole. An autosave that cannot be written loses no edit of the
    // open scene; the page is told through the state.
    const fs::path target = autosavePath(), temp = target.string() + ".tmp";
    std::error_code ec;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text_;
        out.close();
        if (!out) {
            fs::remove(temp, ec);
            autosaveError_ = "the autosave " + target.filename().string() + " cannot be written";
            return;
        }
    }
    fs::rename(temp, target, ec);
    if (ec) fs::remove(temp, ec);
    autosaveError_ = ec ? "the autosave " + target.filename().string() + " cannot be written: " + ec.message() : "";
}

void EditorSession::removeAutosave() {
    std::error_code ec;
    fs::remove(autosavePath(), ec);
    autosaveError_.clear();
}

void EditorSession::findAutosave() {
    recovery_.clear();
    const fs::path p = autosavePath();
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(p, ec))) return;
    std::ifstream in(p, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // One that holds the scene as it is, or that does not read, offers nothing.
    if (!in || text.str() == text_) return;
    try {
        parseScene(text.str(), path_.string());
    } catch (const SceneError&) {
        return;
    }
    recovery_ = text.str();
}

json EditorSession::recover(bool restoreIt) {
    if (recovery_.empty()) throw EditError(409, "there is no autosave to restore");
    if (!restoreIt) {
        recovery_.clear();
        if (!modified_) removeAutosave();
        return state();
    }
    Change change(*this);
    const std::string before = text_;
    restore(recovery_, nameOf(current_), time_);
    recovery_.clear();
    redo_.clear();
    undo_.push_back({before, text_, nameOf(current_), "the autosave's restore", "", time_});
    return change.done();
}

fs::path EditorSession::imageInFolder(const std::string& file) const {
    // A relative name inside the scene folder: no "..", no hidden parts, an image's extension.
    const fs::path rel(file);
    bool plain = !file.empty() && rel.is_relative() && file.find('\0') == std::string::npos && file.find('\\') == std::string::npos;
    for (const fs::path& part : rel) plain = plain && !part.empty() && part.string()[0] != '.';
    if (!plain || !isImageFile(rel)) throw EditError(400, "\"" + file + "\" is not an image file of the scene folder");
    const fs::path p = folder_ / rel;
    std::error_code ec;
    const fs::path real = fs::canonical(p, ec);
    if (ec || !fs::is_regular_file(real, ec)) throw EditError(404, "the scene folder has no image \"" + file + "\"");
    const fs::path root = fs::canonical(folder_, ec);
    const auto [end, at] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
    if (end != root.end()) throw EditError(403, "\"" + file + "\" leads out of the scene folder");
    return p;
}

json EditorSession::images() const {
    std::vector<std::string> names;
    std::error_code ec;
    // Hidden folders are left out, and so are links: a link may lead out of the folder or
    // round in a loop.
    for (auto it = fs::recursive_directory_iterator(folder_, fs::directory_options::none, ec);
         !ec && it != fs::recursive_directory_iterator() && names.size() < kMostChoosable; it.increment(ec)) {
        const fs::path& p = it->path();
        const std::string n = p.filename().string();
        if (n.empty() || n[0] == '.' || it->is_symlink(ec)) {
            if (it->is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        if (it.depth() >= 3) it.disable_recursion_pending();
        if (it->is_regular_file(ec) && isImageFile(p)) names.push_back(fs::relative(p, folder_, ec).generic_string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

json EditorSession::thumbnail(const std::string& file, int size) {
    const fs::path p = imageInFolder(file);
    size = std::clamp(size, 8, 256);
    std::error_code ec;
    const auto stamp = fs::last_write_time(p, ec).time_since_epoch().count();
    const std::string key = file + "|" + std::to_string(size) + "|" + std::to_string(stamp);
    if (const auto it = thumbnails_.find(key); it != thumbnails_.end()) return it->second;
    OIIO::ImageBuf src(p.string());
    if (!src.read(0, 0, true, OIIO::TypeDesc::FLOAT)) throw EditError(422, "\"" + file + "\" cannot be read: " + src.geterror());
    const OIIO::ImageSpec& spec = src.spec();
    if (spec.width <= 0 || spec.height <= 0) throw EditError(422, "\"" + file + "\" holds no pixels");
    const float scale = static_cast<float>(size) / static_cast<float>(std::max(spec.width, spec.height));
    const int w = std::max(1, static_cast<int>(std::lround(spec.width * std::min(1.0f, scale))));
    const int h = std::max(1, static_cast<int>(std::lround(spec.height * std::min(1.0f, scale))));
    OIIO::ImageBuf small = OIIO::ImageBufAlgo::resize(src, "", 0.0f, OIIO::ROI(0, w, 0, h, 0, 1, 0, spec.nchannels));
    std::vector<float> px(static_cast<size_t>(w) * h * spec.nchannels);
    small.get_pixels(OIIO::ROI(0, w, 0, h, 0, 1, 0, spec.nchannels), OIIO::TypeDesc::FLOAT, px.data());
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 255);
    const auto byte = [](float f) { return static_cast<uint8_t>(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f)); };
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i)
        for (int c = 0; c < 4 && c < std::max(3, spec.nchannels); ++c) {
            const int from = spec.nchannels >= 3 ? c : (c < 3 ? 0 : 1);
            if (from < spec.nchannels) rgba[i * 4 + c] = byte(px[i * spec.nchannels + from]);
        }
    json out = {{"width", w}, {"height", h}, {"pixels", base64(rgba)}};
    if (thumbnails_.size() > 512) thumbnails_.clear();
    thumbnails_[key] = out;
    return out;
}

json EditorSession::imageSet() {
    const auto [pb, d] = imageTable(current_);
    if (!pb) return nullptr;
    json list = json::array();
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(folder_, ec);
    for (int i = 0; i < pb->Count(d->id); ++i) {
        Texmap* t = pb->GetTexmap(d->id, time_, i);
        BitmapTex* b = asBitmapTex(t);
        json e = {{"index", i}, {"name", t ? json(t->GetName()) : json(nullptr)}};
        if (b && b->GetMapName()) {
            const fs::path f = fs::weakly_canonical(fs::absolute(b->GetMapName()), ec);
            const fs::path rel = fs::relative(f, root, ec);
            const bool inside = !ec && !rel.empty() && rel.begin()->string() != "..";
            e["file"] = inside ? rel.generic_string() : f.string();
            e["inFolder"] = inside;
            const std::string error = b->GetLoadError();
            if (!error.empty()) e["error"] = error;
        }
        list.push_back(e);
    }
    return list;
}

json EditorSession::arrangeImages(const json& request) {
    const auto [pb, d] = imageTable(current_);
    if (!pb) throw EditError(404, "the map \"" + nameOf(current_) + "\" holds no set of images");
    if (!request.contains("order") || !request["order"].is_array())
        throw EditError(400, "a set is arranged by \"order\": the positions of the images to keep, in their new order");
    const int n = pb->Count(d->id);
    std::vector<int> order;
    std::vector<bool> seen(static_cast<size_t>(n), false);
    for (const json& k : request["order"]) {
        if (!k.is_number_integer() || k.get<long long>() < 0 || k.get<long long>() >= n)
            throw EditError(400, "\"order\" holds positions 0 to " + std::to_string(n - 1) + ", not " + k.dump());
        const int i = k.get<int>();
        if (seen[i]) throw EditError(400, "\"order\" names position " + std::to_string(i) + " twice");
        seen[i] = true;
        order.push_back(i);
    }
    Change change(*this, "the images of " + nameOf(current_), true);
    std::vector<Texmap*> maps;
    for (int i = 0; i < n; ++i) maps.push_back(pb->GetTexmap(d->id, time_, i));
    Keeper keep(maps);
    pb->SetCount(d->id, 0);
    for (int i : order) {
        const int at = pb->Append(d->id, 1);
        pb->SetValue(d->id, time_, maps[i], at - 1);
    }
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
