#include "app/scene/scene.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "app/render/atomic_file.h"
#include "app/render/input_file.h"
#include "app/scene/image_set.h"
#include "app/scene/key_table.h"
#include "app/scene/map_params.h"
#include "app/scene/mesh_objects.h"
#include "app/scene/scene_nodes.h"
#include "app/scene/suggest.h"
#include "host/core.h"
#include "host/curve_control.h"

namespace varnex {

using ojson = nlohmann::ordered_json;

namespace {

// Shortest decimal text that reads back as the same float.
std::string floatText(float f) {
    // The shortest text of a float fits well within 64 characters, so r.ec is not looked at. The
    // result does not depend on the locale, unlike printf's.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, f);
    return std::string(buf, r.ptr);
}

// A float as a JSON number that prints as its shortest text and reads back exactly.
ojson floatJson(float f) {
    // JSON has no infinity or NaN, so they become null. The detour through the text gives the
    // double nearest to the short decimal: 0.1f widened directly would print as
    // 0.10000000149011612.
    if (!std::isfinite(f)) return ojson(nullptr);
    return ojson(std::strtod(floatText(f).c_str(), nullptr));
}

// Whole numbers in full ("1000000", not "1e+06"), others as their shortest float text.
std::string numberText(double d) {
    // Below 1e15 a whole double is exact and fits long long, so the cast loses nothing. Infinity
    // equals its own floor but fails the size test and goes to floatText().
    if (d == std::floor(d) && std::fabs(d) < 1e15) return std::to_string(static_cast<long long>(d));
    return floatText(static_cast<float>(d));
}

std::string inQuotes(const std::string& s) { return quotedText(s); }

// A value as a message shows it: in full when short, else what kind it is.
std::string jsonKind(const ojson& v) {
    // Numbers are dumped before the limit of shortJson() comes in, since they are short anyway. An
    // empty text from shortJson() means the value was too long, and then its kind is named: a list
    // of 100 numbers shows as "a list".
    if (v.is_null()) return "null";
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    if (v.is_number()) return v.dump();
    const std::string text = shortJson(v);
    if (!text.empty()) return text;
    return v.is_array() ? "a list" : v.is_object() ? "an object" : "a long text";
}

// Whether every element of a list of numbers is finite as a float: 1e300 is a double but
// would be stored as infinity, which the canonical text cannot write.
bool finiteFloats(const ojson& list) {
    // Callers check first that the elements are numbers: on a text, get<float> would throw a
    // library error that names no line of the scene.
    return std::all_of(list.begin(), list.end(), [](const ojson& c) { return std::isfinite(c.get<float>()); });
}

// Both bounds are exact as doubles, and NaN fails the comparison, so a value that passes can be
// cast to a 32-bit int.
bool fitsInt(double d) { return d >= -2147483648.0 && d <= 2147483647.0; }

// 3.0 counts as whole just as 3 does. A float form must be below 2^31 in size, but an integer
// literal passes however large it is, so callers still check the range before they narrow it:
// whole() through number(), convert() through fitsInt().
bool isWhole(const ojson& v) {
    if (v.is_number_integer() || v.is_number_unsigned()) return true;
    if (!v.is_number_float()) return false;
    const double d = v.get<double>();
    return std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 2147483648.0;
}

const char* typeText(int base, bool dropDown) {
    switch (base) {
        case TYPE_FLOAT:
        case TYPE_ANGLE:
        case TYPE_PCNT_FRAC:
        case TYPE_WORLD: return "a number";
        case TYPE_INT: return dropDown ? "a list entry (its text or position)" : "a whole number";
        case TYPE_TIMEVALUE: return "a whole number of ticks";
        case TYPE_BOOL: return "true or false";
        case TYPE_RGBA: return "a colour [r, g, b]";
        case TYPE_FRGBA: return "a colour [r, g, b] or [r, g, b, a]";
        case TYPE_POINT3: return "a point [x, y, z]";
        case TYPE_STRING: return "a text";
        case TYPE_TEXMAP: return "the name of a map";
        default: return "a value";
    }
}

// Compares just the member of ParamValue that the type uses, exactly and without a tolerance;
// colours and points without alpha leave c.a out. Two NaNs count as equal, so that a NaN default
// is not taken for a change when entryJson() compares with a fresh map.
bool sameValue(const ParamValue& a, const ParamValue& b, int base) {
    switch (base) {
        case TYPE_INT:
        case TYPE_BOOL:
        case TYPE_TIMEVALUE: return a.i == b.i;
        case TYPE_RGBA:
        case TYPE_POINT3: return a.c.r == b.c.r && a.c.g == b.c.g && a.c.b == b.c.b;
        case TYPE_FRGBA: return a.c == b.c;
        case TYPE_STRING: return a.s == b.s;
        case TYPE_TEXMAP:
        case TYPE_REFTARG:
        case TYPE_INODE: return a.r == b.r;
        default: return a.f == b.f || (std::isnan(a.f) && std::isnan(b.f));
    }
}

ClassDesc* classOf(Animatable* a) { return ClassDirectory::instance().find(a->SuperClassID(), a->ClassID()); }

// The internal name comes first, and the class name only when that is missing or empty.
// createMap() lists these names in its message and writeMap() writes them as "class".
const char* className(ClassDesc* cd) {
    const char* n = cd->InternalName();
    return n && *n ? n : cd->ClassName();
}

// By class rather than by dynamic_cast: the control may come from another library.
ICurveCtl* asCurveControl(ReferenceTarget* t) {
    return t && t->SuperClassID() == REF_TARGET_CLASS_ID && t->ClassID() == CURVE_CONTROL_CLASS_ID
               ? static_cast<ICurveCtl*>(t)
               : nullptr;
}

// The values of "view" in the render settings. Scene::view() has a branch for each but "sphere",
// which is its last resort, so a new name needs a branch there too.
const char* const VIEW_NAMES[] = {"sphere", "plane", "box", "bake", "scene"};

}  // namespace

// ---------------------------------------------------------------------------------------
// The scene

class Scene::Holder final : public ReferenceMaker {
public:
    // Done here and not left to the base class: in a base destructor, virtual calls no longer
    // reach the overrides below, and refs would already be gone.
    ~Holder() override { DeleteAllRefs(); }
    int NumRefs() override { return static_cast<int>(refs.size()); }
    RefTargetHandle GetReference(int i) override { return i >= 0 && i < NumRefs() ? refs[i] : nullptr; }
    // Only stores the pointer. The slots are filled through ReplaceReference(), which is what
    // makes the reference known to the target.
    void SetReference(int i, RefTargetHandle t) override {
        if (i >= 0 && i < NumRefs()) refs[i] = t;
    }
    std::vector<ReferenceTarget*> refs;
};

// Constructor and destructor are defined here because Holder is complete only in this file, and
// unique_ptr needs the whole type to make and to delete it.
Scene::Scene() : holder_(std::make_unique<Holder>()) {}
Scene::~Scene() = default;

// The empty slot comes first, so that the index given to ReplaceReference() is within NumRefs().
// maps_ keeps the order of the file for reading and writing, byName_ serves find(). Names do not
// repeat, since LocatedJson refuses a key given twice in one object.
void Scene::add(const std::string& name, Texmap* map) {
    holder_->refs.push_back(nullptr);
    holder_->ReplaceReference(holder_->NumRefs() - 1, map);
    maps_.emplace_back(name, map);
    byName_.emplace(name, map);
}

void Scene::addNode(HostNode* node, bool helper) {
    holder_->refs.push_back(nullptr);
    holder_->ReplaceReference(holder_->NumRefs() - 1, node);
    nodes_.push_back(node);
    if (helper) helpers_.push_back(node);
}

// Searches in the order the nodes were added, so on equal names the first wins; readNodes() adds
// the objects before the helpers.
HostNode* Scene::findNode(const std::string& name) const {
    for (HostNode* n : nodes_)
        if (name == n->GetName()) return n;
    return nullptr;
}

Texmap* Scene::find(const std::string& name) const {
    const auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

namespace {

// The sub-maps an object holds through texture-map parameters, its own and its targets'.
void subMaps(Animatable* a, std::vector<Texmap*>& out) {
    // Appends to out without clearing it, which lets the cycle walk in override() use its work
    // list as out. Empty slots are skipped, and a map held by two parameters comes twice; both
    // callers filter with a set.
    for (IParamBlock2* pb : paramBlocks(a)) {
        for (const ParamDef& d : pb->GetDesc()->Params()) {
            if (baseType(d.type) != TYPE_TEXMAP) continue;
            const int n = isTab(d.type) ? pb->Count(d.id) : 1;
            for (int i = 0; i < n; ++i)
                if (Texmap* t = pb->GetTexmap(d.id, 0, i)) out.push_back(t);
        }
    }
}

}  // namespace

// Without a map named in the settings, the root is the one map that no other uses. With "marble"
// using "veinlets" and "swirl", only "marble" is left and is returned; with two unused maps the
// choice is open and the result is null. A named map that does not exist gives null as well.
Texmap* Scene::renderMap() const {
    if (!render.map.empty()) return find(render.map);
    std::set<Texmap*> used;
    for (const auto& [n, m] : maps_) {
        std::vector<Texmap*> subs;
        subMaps(m, subs);
        used.insert(subs.begin(), subs.end());
    }
    Texmap* root = nullptr;
    for (const auto& [n, m] : maps_) {
        if (used.count(m)) continue;
        if (root) return nullptr;
        root = m;
    }
    return root;
}

// "scene" needs both the setting and a custom view; without the view it ends, like "sphere", in
// the sample sphere.
ViewDesc Scene::view() const {
    if (render.view == "scene" && customView) return *customView;
    if (render.view == "plane") return planeView(render.realWorld);
    if (render.view == "box") return boxView(render.realWorld);
    if (render.view == "bake") return bakeView(render.bakeSize, render.realWorld);
    return sampleSphereView();
}

// ---------------------------------------------------------------------------------------
// Reading

namespace {

class SceneReader {
public:
    explicit SceneReader(const LocatedJson& doc) : doc_(doc) {}

    // The order matters. The render settings come first because ticks() needs the time unit and
    // the rate for the key times in the maps. The maps are then created, given their values and
    // linked, in three passes, so that one may name another further down the file. Nodes are
    // linked last, when readNodes() has made them from the "scene" section.
    std::unique_ptr<Scene> read() {
        const ojson& root = doc_.root();
        if (!root.is_object()) doc_.fail("", "a scene is a JSON object, not " + jsonKind(root));
        for (const auto& [key, value] : root.items()) {
            if (key != "varnex" && key != "maps" && key != "render" && key != "scene")
                doc_.fail("/" + key, "unknown key " + inQuotes(key) + " (a scene has varnex, maps, render and scene)", true);
        }
        // A missing version is accepted, and 1.0 counts as 1.
        if (root.contains("varnex") && !(isWhole(root["varnex"]) && root["varnex"].get<double>() == 1.0))
            doc_.fail("/varnex", "this reader knows scene version 1, not " + jsonKind(root["varnex"]));

        scene_ = std::make_unique<Scene>();
        scene_->fileNames.readFrom(doc_.fileName());
        if (root.contains("render")) readRender(root["render"], "/render");
        if (!root.contains("maps")) doc_.fail("", "the scene has no \"maps\"");
        const ojson& maps = root["maps"];
        if (!maps.is_object()) doc_.fail("/maps", "\"maps\" is an object of maps by name, not " + jsonKind(maps));
        if (maps.empty()) doc_.fail("/maps", "the scene has no maps");
        for (const auto& [name, m] : maps.items()) createMap(name, m, LocatedJson::child("/maps", name));
        for (const auto& [name, m] : maps.items()) configureMap(name, m, LocatedJson::child("/maps", name));
        linkSubMaps();
        if (root.contains("scene")) scene_->customView = readView(root["scene"], "/scene");
        if (scene_->customView) readNodes(root["scene"], *scene_->customView);
        linkNodes();

        RenderRequest& r = scene_->render;
        // Checks that need the finished scene. A file with a "scene" section that names no view of
        // its own shows that section; an explicit "view" is kept.
        if (r.view == "scene" && !scene_->customView) doc_.fail("/render/view", "the view \"scene\" needs a \"scene\" section");
        if (!root.contains("render") || !root["render"].contains("view"))
            if (scene_->customView) r.view = "scene";
        if (!r.map.empty() && !scene_->find(r.map))
            doc_.fail("/render/map", "render: no map named " + inQuotes(r.map));
        // scene_ is a member, so it has to be moved explicitly; the reader is empty afterwards.
        return std::move(scene_);
    }

    // One value set on a scene already read, with the lookup, typing and checks of a "params"
    // entry; doc_ holds the value alone. A sub-map must not lead back to the map.
    void override(Scene& scene, const std::string& name, const std::string& param) {
        // scene_ only borrows the caller's object so that the shared methods work on it. The guard
        // declared next gives it back on return and on an exception alike; without it the
        // unique_ptr would delete a scene it does not own.
        scene_.reset(&scene);
        struct Release {
            std::unique_ptr<Scene>& held;
            ~Release() { (void)held.release(); }
        } release{scene_};
        Texmap* map = scene.find(name);
        ClassDesc* cd = map ? classOf(map) : nullptr;
        // For an unknown map the block list is empty, so lookUp() fails before cd or map is used.
        const std::vector<IParamBlock2*> blocks = paramBlocks(map);
        setParam(name, cd, lookUp(name, blocks, nullptr, param, "", ""), doc_.root(), "", param);
        // linkSubMaps() sees only the links in pending_, not those the scene already has, so a
        // cycle through existing sub-maps is looked for here, from the new target down through the
        // live maps. If "a" uses "b" and "b" is now to use "a", the walk starts at "a", meets "b",
        // which is the map being set, and fails before the link is made. seen keeps a shared
        // sub-map from being expanded twice.
        for (const Pending& e : pending_) {
            Texmap* target = e.none ? nullptr : scene.find(e.target);
            std::vector<Texmap*> todo{target};
            std::set<Texmap*> seen;
            while (target && !todo.empty()) {
                Texmap* t = todo.back();
                todo.pop_back();
                if (t == map)
                    doc_.fail(e.pointer, context(name, param) + "the map " + inQuotes(e.target) + " leads back to " +
                                             inQuotes(name) + ": a reference cycle");
                if (seen.insert(t).second) subMaps(t, todo);
            }
        }
        linkSubMaps();
    }

private:
    // A parameter that names a map or node, kept until the targets exist. pointer and param serve
    // the message, tab is the place in a table (0 for a single parameter). none marks a null in
    // the file, which clears the parameter; it is kept apart from an empty target, so that "" is
    // still looked up as a name.
    struct Pending {
        std::string owner, target, pointer, param;
        IParamBlock2* block;
        ParamID id;
        int tab;
        bool none;
    };
    std::vector<Pending> pendingNodes_;

    // ---- render settings and view

    TimeValue ticks(const ojson& v, const std::string& p, const std::string& what) const {
        // A frame count becomes t * TICKS_PER_SEC / fps, rounded to the nearest tick: frame 15 at
        // 30 frames a second is half of TICKS_PER_SEC. Times given in ticks must be whole already,
        // so 10.5 is refused. The bound of 2.0e9 keeps the result within 32 bits. The time unit
        // and rate must have been read before, or the defaults of RenderRequest apply.
        if (!v.is_number()) doc_.fail(p, what + ": a time is a number, not " + jsonKind(v));
        const double t = v.get<double>();
        const RenderRequest& r = scene_->render;
        const double tk = r.frames ? t * TICKS_PER_SEC / r.fps : t;
        if (!std::isfinite(tk) || std::fabs(tk) > 2.0e9) doc_.fail(p, what + ": the time " + v.dump() + " is out of range");
        if (!r.frames && tk != std::floor(tk)) doc_.fail(p, what + ": times are whole ticks, not " + v.dump());
        return static_cast<TimeValue>(std::llround(tk));
    }

    // obj must hold the key, here and in the small readers below: [] on a const JSON object does
    // not add one. Both ends of the range are allowed.
    double number(const ojson& obj, const std::string& key, const std::string& p, double lo, double hi,
                  const std::string& what) const {
        const ojson& v = obj[key];
        const std::string vp = LocatedJson::child(p, key);
        if (!v.is_number()) doc_.fail(vp, what + " \"" + key + "\" expects a number, not " + jsonKind(v));
        const double d = v.get<double>();
        if (!(d >= lo && d <= hi))
            doc_.fail(vp, what + " \"" + key + "\": " + v.dump() + " is out of range " + numberText(lo) + " to " + numberText(hi));
        return d;
    }
    // isWhole() refuses 2.5 with a message of its own; number() then applies the range, and since
    // lo and hi are ints, the cast cannot overflow.
    int whole(const ojson& obj, const std::string& key, const std::string& p, int lo, int hi,
              const std::string& what) const {
        const ojson& v = obj[key];
        if (!isWhole(v))
            doc_.fail(LocatedJson::child(p, key), what + " \"" + key + "\" expects a whole number, not " + jsonKind(v));
        return static_cast<int>(number(obj, key, p, lo, hi, what));
    }
    bool flag(const ojson& obj, const std::string& key, const std::string& p, const std::string& what) const {
        const ojson& v = obj[key];
        if (!v.is_boolean())
            doc_.fail(LocatedJson::child(p, key), what + " \"" + key + "\" expects true or false, not " + jsonKind(v));
        return v.get<bool>();
    }
    std::string text(const ojson& obj, const std::string& key, const std::string& p, const std::string& what) const {
        const ojson& v = obj[key];
        if (!v.is_string())
            doc_.fail(LocatedJson::child(p, key), what + " \"" + key + "\" expects a text, not " + jsonKind(v));
        return v.get<std::string>();
    }
    template <size_t N>
    std::string choice(const ojson& obj, const std::string& key, const std::string& p, const char* const (&names)[N],
                       const std::string& what) const {
        const std::string s = text(obj, key, p, what);
        for (const char* n : names)
            if (s == n) return s;
        std::string list;
        for (size_t i = 0; i < N; ++i) list += std::string(i ? ", " : "") + names[i];
        doc_.fail(LocatedJson::child(p, key), what + " \"" + key + "\": " + inQuotes(s) + " is not one of " + list);
    }
    Point3 point(const ojson& obj, const std::string& key, const std::string& p, const std::string& what) const {
        const ojson& v = obj[key];
        if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number())
            doc_.fail(LocatedJson::child(p, key), what + " \"" + key + "\" expects [x, y, z], not " + jsonKind(v));
        if (!finiteFloats(v))
            doc_.fail(LocatedJson::child(p, key), what + " \"" + key + "\": " + jsonKind(v) + " has a component too large for a float");
        return Point3(v[0].get<float>(), v[1].get<float>(), v[2].get<float>());
    }
    // Also refuses anything that is not an object, so callers that start with it can use
    // contains() and [] afterwards. The error points at the line of the key, not of its value,
    // which may be further down.
    void onlyKeys(const ojson& obj, const std::string& p, std::initializer_list<const char*> keys,
                  const std::string& what) const {
        if (!obj.is_object()) doc_.fail(p, what + " is an object, not " + jsonKind(obj));
        for (const auto& [key, value] : obj.items()) {
            bool known = false;
            for (const char* k : keys) known = known || key == k;
            if (known) continue;
            std::string list;
            for (const char* k : keys) list += std::string(list.empty() ? "" : ", ") + k;
            doc_.fail(LocatedJson::child(p, key), what + ": unknown key " + inQuotes(key) + " (known: " + list + ")", true);
        }
    }

    void readRender(const ojson& r, const std::string& p) {
        const std::string what = "render";
        onlyKeys(r, p, {"map", "view", "width", "height", "samples", "time", "timeUnit", "fps", "output", "realWorld",
                        "bakeSize", "object", "filter", "bumpAmount", "lit", "depth"}, what);
        RenderRequest& q = scene_->render;
        // Unit and rate are read before "time", wherever they stand in the file, because ticks()
        // uses both.
        if (r.contains("timeUnit")) {
            const char* const units[] = {"ticks", "frames"};
            q.frames = choice(r, "timeUnit", p, units, what) == "frames";
        }
        if (r.contains("fps")) q.fps = static_cast<float>(number(r, "fps", p, 0.001, 100000.0, what));
        if (r.contains("map")) q.map = text(r, "map", p, what);
        if (r.contains("view")) q.view = choice(r, "view", p, VIEW_NAMES, what);
        if (r.contains("width")) q.width = whole(r, "width", p, 1, 65536, what);
        if (r.contains("height")) q.height = whole(r, "height", p, 1, 65536, what);
        if (r.contains("samples")) q.samples = whole(r, "samples", p, 1, 4096, what);
        if (r.contains("time")) q.time = ticks(r["time"], LocatedJson::child(p, "time"), what + " \"time\"");
        if (r.contains("output")) {
            std::string why;
            const auto outputs = parseOutputList(text(r, "output", p, what), why);
            if (!outputs) doc_.fail(LocatedJson::child(p, "output"), what + " \"output\": " + why);
            q.outputs = *outputs;
        }
        if (r.contains("realWorld")) q.realWorld = flag(r, "realWorld", p, what);
        if (r.contains("bakeSize")) q.bakeSize = static_cast<float>(number(r, "bakeSize", p, 1e-6, 1e9, what));
        if (r.contains("object")) q.object = text(r, "object", p, what);
        if (r.contains("filter")) q.filterMaps = flag(r, "filter", p, what);
        if (r.contains("bumpAmount")) q.bumpAmount = static_cast<float>(number(r, "bumpAmount", p, -1e6, 1e6, what));
        if (r.contains("lit")) q.lit = flag(r, "lit", p, what);
        if (r.contains("depth")) {
            // The range check runs first, then the set of depths: 40 is out of range, 24 is
            // refused as not offered, and 0 passes.
            q.depth = whole(r, "depth", p, 0, 32, what);
            if (q.depth != 0 && q.depth != 8 && q.depth != 16 && q.depth != 32)
                doc_.fail(LocatedJson::child(p, "depth"), "render \"depth\": " + std::to_string(q.depth) +
                                                              " bits per channel is not offered (8, 16 or 32)");
        }
    }

    // A time of the file (ticks, or frames when the render settings say so) within [lo, hi].
    TimeValue timeIn(const ojson& obj, const std::string& key, const std::string& p, TimeValue lo, TimeValue hi,
                     const std::string& what) const {
        // The bounds are in ticks even when the file counts frames. With lo = 1, a "life" of 0
        // frames becomes 0 ticks and is refused; the message shows the number as written beside
        // the bounds in ticks.
        const std::string vp = LocatedJson::child(p, key);
        const TimeValue t = ticks(obj[key], vp, what + " \"" + key + "\"");
        if (t < lo || t > hi)
            doc_.fail(vp, what + " \"" + key + "\": " + obj[key].dump() + " is out of range (" + std::to_string(lo) +
                              " to " + std::to_string(hi) + " ticks)");
        return t;
    }

    // The particles of a particle system: given one by one under "particles", or made by an
    // emitter from "count" and "seed". "size" and "life" serve both: the emitter's mean, and
    // the value of a given particle that names none.
    void readParticles(const ojson& o, const std::string& p, const std::string& what, ParticleSystemDesc& d) const {
        constexpr TimeValue MAX_TIME = 2000000000;
        if (o.contains("mtlNumByParticle")) d.mtlNumByParticle = flag(o, "mtlNumByParticle", p, what);
        if (o.contains("size")) d.size = static_cast<float>(number(o, "size", p, 1e-6, 1e9, what));
        if (o.contains("life")) d.life = timeIn(o, "life", p, 1, MAX_TIME, what);
        if (o.contains("particles")) {
            // Emitter keys beside a list are refused instead of ignored. This list has to grow
            // with the keys read after the early return below.
            for (const char* k : {"count", "seed", "emitter", "direction", "spread", "speed", "speedVariation",
                                  "sizeVariation", "lifeVariation", "emit"})
                if (o.contains(k))
                    doc_.fail(LocatedJson::child(p, k), what + " \"" + k + "\" belongs to an emitter; the system " +
                                                            "lists its \"particles\"", true);
            const ojson& list = o["particles"];
            const std::string lp = LocatedJson::child(p, "particles");
            if (!list.is_array() || list.empty())
                doc_.fail(lp, what + " \"particles\" is a list of particles, not " + jsonKind(list));
            if (list.size() > static_cast<size_t>(MAX_PARTICLES))
                doc_.fail(lp, what + " has more than " + std::to_string(MAX_PARTICLES) + " particles");
            for (size_t i = 0; i < list.size(); ++i) {
                const ojson& e = list[i];
                const std::string ep = LocatedJson::child(lp, i);
                const std::string ew = what + ", particle " + std::to_string(i);
                onlyKeys(e, ep, {"position", "velocity", "birth", "life", "size"}, ew);
                if (!e.contains("position")) doc_.fail(ep, ew + " has no \"position\"");
                ParticleDesc q;
                q.position = point(e, "position", ep, ew);
                if (e.contains("velocity")) q.velocity = point(e, "velocity", ep, ew);
                q.birth = e.contains("birth") ? timeIn(e, "birth", ep, -MAX_TIME, MAX_TIME, ew) : 0;
                q.life = e.contains("life") ? timeIn(e, "life", ep, 1, MAX_TIME, ew) : d.life;
                q.size = e.contains("size") ? static_cast<float>(number(e, "size", ep, 1e-6, 1e9, ew)) : d.size;
                d.particles.push_back(q);
            }
            return;
        }
        if (o.contains("count")) d.count = whole(o, "count", p, 1, MAX_PARTICLES, what);
        if (o.contains("seed")) d.seed = whole(o, "seed", p, 0, 2147483647, what);
        if (o.contains("emitter")) {
            const ojson& e = o["emitter"];
            const std::string ep = LocatedJson::child(p, "emitter");
            const std::string ew = what + " emitter";
            if (!e.is_object()) doc_.fail(ep, ew + " is an object, not " + jsonKind(e));
            // The shape is read before the keys are checked, because it decides which are known:
            // "radius" for a sphere, "size" for a box. Without a "shape" the default of d decides.
            if (e.contains("shape")) {
                const char* const shapes[] = {"box", "sphere"};
                d.emitter = choice(e, "shape", ep, shapes, ew) == "sphere" ? EmitterShape::Sphere : EmitterShape::Box;
            }
            if (d.emitter == EmitterShape::Sphere) {
                onlyKeys(e, ep, {"shape", "radius"}, ew);
                // A sphere keeps its radius in all three components, and writeParticles() reads it
                // back from x. Without a "radius" it is 50.
                const float r = e.contains("radius") ? static_cast<float>(number(e, "radius", ep, 0.0, 1e9, ew)) : 50.0f;
                d.emitterSize = Point3(r, r, r);
            } else {
                onlyKeys(e, ep, {"shape", "size"}, ew);
                if (e.contains("size")) {
                    // One number makes a cube: 20 becomes (20, 20, 20). An emitter may have no
                    // extent, so 0 is allowed here, unlike for a single number in an object's
                    // "size".
                    if (e["size"].is_number()) {
                        const float f = static_cast<float>(number(e, "size", ep, 0.0, 1e9, ew));
                        d.emitterSize = Point3(f, f, f);
                    } else {
                        d.emitterSize = point(e, "size", ep, ew);
                        if (!(d.emitterSize.x >= 0.0f && d.emitterSize.y >= 0.0f && d.emitterSize.z >= 0.0f))
                            doc_.fail(LocatedJson::child(ep, "size"), ew + " \"size\": sizes are 0 or more");
                    }
                }
            }
        }
        if (o.contains("direction")) {
            d.direction = point(o, "direction", p, what);
            if (d.direction.LengthSquared() == 0.0f)
                doc_.fail(LocatedJson::child(p, "direction"), what + " \"direction\": [0, 0, 0] points nowhere");
        }
        if (o.contains("spread")) d.spread = static_cast<float>(number(o, "spread", p, 0.0, 180.0, what));
        if (o.contains("speed")) d.speed = static_cast<float>(number(o, "speed", p, 0.0, 1e9, what));
        if (o.contains("speedVariation")) d.speedVariation = static_cast<float>(number(o, "speedVariation", p, 0.0, 1.0, what));
        if (o.contains("sizeVariation")) d.sizeVariation = static_cast<float>(number(o, "sizeVariation", p, 0.0, 1.0, what));
        if (o.contains("lifeVariation")) d.lifeVariation = static_cast<float>(number(o, "lifeVariation", p, 0.0, 1.0, what));
        if (o.contains("emit")) {
            const ojson& e = o["emit"];
            const std::string ep = LocatedJson::child(p, "emit");
            if (!e.is_array() || e.size() != 2)
                doc_.fail(ep, what + " \"emit\" is [first birth, last birth], not " + jsonKind(e));
            d.emitStart = ticks(e[0], LocatedJson::child(ep, size_t{0}), what + " \"emit\"");
            d.emitStop = ticks(e[1], LocatedJson::child(ep, size_t{1}), what + " \"emit\"");
            if (d.emitStop < d.emitStart)
                doc_.fail(ep, what + " \"emit\": the last birth " + e[1].dump() + " comes before the first " + e[0].dump());
        }
    }

    ViewDesc readView(const ojson& s, const std::string& p) {
        const std::string what = "scene";
        onlyKeys(s, p, {"camera", "objects", "lights", "ambient", "background", "mtlEditor", "lit", "helpers"}, what);
        ViewDesc v;
        v.lights.clear();
        if (s.contains("camera")) {
            const ojson& c = s["camera"];
            const std::string cp = LocatedJson::child(p, "camera");
            const std::string cw = "camera";
            onlyKeys(c, cp, {"type", "position", "target", "up", "fov", "width", "height"}, cw);
            if (c.contains("type")) {
                const char* const types[] = {"perspective", "orthographic"};
                v.camera.orthographic = choice(c, "type", cp, types, cw) == "orthographic";
            }
            if (c.contains("position")) v.camera.position = point(c, "position", cp, cw);
            if (c.contains("target")) v.camera.target = point(c, "target", cp, cw);
            if (c.contains("up")) v.camera.up = point(c, "up", cp, cw);
            if (c.contains("fov")) v.camera.fov = static_cast<float>(number(c, "fov", cp, 0.01, 179.0, cw));
            if (c.contains("width")) v.camera.orthoWidth = static_cast<float>(number(c, "width", cp, 1e-6, 1e9, cw));
            if (c.contains("height")) v.camera.orthoHeight = static_cast<float>(number(c, "height", cp, 1e-6, 1e9, cw));
        }
        if (s.contains("objects")) {
            const ojson& objs = s["objects"];
            const std::string op = LocatedJson::child(p, "objects");
            if (!objs.is_array()) doc_.fail(op, "scene \"objects\" is a list, not " + jsonKind(objs));
            std::set<long long> handles;
            for (size_t i = 0; i < objs.size(); ++i) {
                const ojson& o = objs[i];
                const std::string ip = LocatedJson::child(op, i);
                const std::string ow = "object " + std::to_string(i + 1);
                if (!o.is_object()) doc_.fail(ip, ow + " is an object, not " + jsonKind(o));
                ObjectDesc d;
                if (!o.contains("type")) doc_.fail(ip, ow + " has no \"type\" (plane, box, sphere, particles or mesh)");
                const char* const kinds[] = {"plane", "box", "sphere", "particles", "mesh"};
                const std::string k = choice(o, "type", ip, kinds, ow);
                d.kind = k == "plane" ? ObjectKind::Plane : k == "box" ? ObjectKind::Box
                       : k == "sphere" ? ObjectKind::Sphere : k == "mesh" ? ObjectKind::Mesh : ObjectKind::Particles;
                if (d.kind == ObjectKind::Mesh) {
                    onlyKeys(o, ip, MESH_OBJECT_KEYS, ow);
                    readMeshObject(doc_, o, ip, ow, d);
                    scene_->fileNames.note(d.meshPath, d.meshFile);
                } else if (d.kind == ObjectKind::Particles) {
                    onlyKeys(o, ip, {"type", "name", "handle", "position", "rotation", "scale", "realWorld", "mtlNum",
                                     "mtlNumByParticle", "count", "seed", "emitter", "direction", "spread", "speed",
                                     "speedVariation", "size", "sizeVariation", "life", "lifeVariation", "emit",
                                     "particles"}, ow);
                    readParticles(o, ip, ow, d.particles);
                } else {
                    onlyKeys(o, ip, {"type", "name", "handle", "size", "radius", "position", "rotation", "scale",
                                     "realWorld", "mtlNum"}, ow);
                }
                if (d.kind == ObjectKind::Sphere) d.size = Point3(50.0f, 50.0f, 50.0f);
                if (o.contains("name")) d.name = text(o, "name", ip, ow);
                if (o.contains("handle")) {
                    d.handle = static_cast<ULONG>(whole(o, "handle", ip, 1, 2147483647, ow));
                    if (!handles.insert(d.handle).second)
                        doc_.fail(LocatedJson::child(ip, "handle"), ow + ": the handle " + std::to_string(d.handle) +
                                                                       " is taken by another object");
                }
                if (o.contains("size") && d.kind != ObjectKind::Particles) {
                    const ojson& sz = o["size"];
                    if (sz.is_number()) {
                        const float f = static_cast<float>(number(o, "size", ip, 1e-6, 1e9, ow));
                        d.size = Point3(f, f, f);
                    } else {
                        d.size = point(o, "size", ip, ow);
                        if (!(d.size.x > 0.0f && d.size.y > 0.0f && d.size.z >= 0.0f))
                            doc_.fail(LocatedJson::child(ip, "size"), ow + " \"size\": sizes are positive");
                    }
                }
                if (o.contains("radius")) {
                    const float r = static_cast<float>(number(o, "radius", ip, 1e-6, 1e9, ow));
                    d.size = Point3(r, r, r);
                }
                if (o.contains("position")) d.position = point(o, "position", ip, ow);
                if (o.contains("rotation")) d.rotation = point(o, "rotation", ip, ow);
                if (o.contains("scale")) d.scale = point(o, "scale", ip, ow);
                if (o.contains("realWorld")) d.realWorld = flag(o, "realWorld", ip, ow);
                if (o.contains("mtlNum")) d.mtlNum = whole(o, "mtlNum", ip, 0, 65535, ow);
                v.objects.push_back(d);
            }
        }
        if (s.contains("lights")) {
            const ojson& ls = s["lights"];
            const std::string lp = LocatedJson::child(p, "lights");
            if (!ls.is_array()) doc_.fail(lp, "scene \"lights\" is a list, not " + jsonKind(ls));
            for (size_t i = 0; i < ls.size(); ++i) {
                const ojson& l = ls[i];
                const std::string ip = LocatedJson::child(lp, i);
                const std::string lw = "light " + std::to_string(i + 1);
                onlyKeys(l, ip, {"type", "direction", "position", "color", "shadows"}, lw);
                LightDesc d;
                if (l.contains("type")) {
                    const char* const kinds[] = {"directional", "point"};
                    d.point = choice(l, "type", ip, kinds, lw) == "point";
                }
                const char* where = d.point ? "position" : "direction";
                if (!l.contains(where)) doc_.fail(ip, lw + " needs a \"" + where + "\"");
                d.vector = point(l, where, ip, lw);
                if (l.contains("color")) {
                    const Point3 c = point(l, "color", ip, lw);
                    d.color = Color(c.x, c.y, c.z);
                }
                if (l.contains("shadows")) d.castShadows = flag(l, "shadows", ip, lw);
                v.lights.push_back(d);
            }
        }
        if (s.contains("ambient")) {
            const Point3 a = point(s, "ambient", p, what);
            v.ambient = Color(a.x, a.y, a.z);
        }
        if (s.contains("background")) {
            const char* const kinds[] = {"black", "checker", "dark"};
            const std::string kind = choice(s, "background", p, kinds, what);
            v.background = kind == "checker" ? Background::Checker : kind == "dark" ? Background::Dark : Background::Black;
        }
        if (s.contains("mtlEditor")) v.inMtlEditor = flag(s, "mtlEditor", p, what);
        if (s.contains("lit")) v.lit = flag(s, "lit", p, what);
        if (v.objects.empty()) doc_.fail(p, "the scene has no objects");
        return v;
    }

    // ---- maps

    void createMap(const std::string& name, const ojson& m, const std::string& p) {
        const std::string what = "map " + inQuotes(name);
        if (!m.is_object()) doc_.fail(p, what + " is an object with its \"class\", not " + jsonKind(m));
        if (!m.contains("class")) doc_.fail(p, what + " has no \"class\"");
        const ojson& c = m["class"];
        const std::string cp = LocatedJson::child(p, "class");
        if (!c.is_string()) doc_.fail(cp, what + ": \"class\" is a class name, not " + jsonKind(c));
        const std::string cls = c.get<std::string>();
        ClassDesc* cd = ClassDirectory::instance().findByName(cls.c_str());
        if (!cd || cd->SuperClassID() != TEXMAP_CLASS_ID) {
            std::string known;
            std::vector<std::string> names;
            for (ClassDesc* k : ClassDirectory::instance().classes())
                if (k->SuperClassID() == TEXMAP_CLASS_ID) {
                    known += std::string(known.empty() ? "" : ", ") + className(k);
                    names.push_back(className(k));
                }
            doc_.fail(cp, what + ": unknown class " + inQuotes(cls) + didYouMean(cls, names) +
                              (known.empty() ? " (no plug-in offers a texture map)" : " (known: " + known + ")"));
        }
        auto* map = static_cast<Texmap*>(cd->Create(FALSE));
        if (!map) doc_.fail(cp, what + ": the class " + inQuotes(cls) + " could not make a map");
        map->SetName(name);
        scene_->add(name, map);
        classes_[map] = cd;
    }

    // Second pass: gives one map its values. The keys are taken in file order, so where two of
    // them set the same parameter the later one wins. Links that name other maps are only queued
    // here, whichever key they come from, and linkSubMaps() assigns them.
    void configureMap(const std::string& name, const ojson& m, const std::string& p) {
        Texmap* map = scene_->find(name);
        ClassDesc* cd = classes_[map];
        const std::vector<IParamBlock2*> blocks = paramBlocks(map);
        for (const auto& [key, value] : m.items()) {
            const std::string kp = LocatedJson::child(p, key);
            if (key == "class" || key == "images") continue;
            if (key == "params") {
                if (!value.is_object()) doc_.fail(kp, "map " + inQuotes(name) + ": \"params\" is an object, not " + jsonKind(value));
                applyParams(name, cd, blocks, nullptr, value, kp, "");
                continue;
            }
            if (key == "keys") {
                applyKeys(name, cd, blocks, value, kp);
                continue;
            }
            // Takes only texture-map parameters, which "params" accepts too. The slot is looked up
            // here to check its type and then handed to setParam(), which queues the link.
            if (key == "maps") {
                if (!value.is_object()) doc_.fail(kp, "map " + inQuotes(name) + ": \"maps\" is an object, not " + jsonKind(value));
                for (const auto& [param, target] : value.items()) {
                    const std::string pp = LocatedJson::child(kp, param);
                    const ParamSlot slot = lookUp(name, blocks, nullptr, param, pp, "");
                    if (baseType(slot.def->type) != TYPE_TEXMAP)
                        doc_.fail(pp, "map " + inQuotes(name) + ", parameter " + inQuotes(param) +
                                          ": not a texture-map parameter; give its value under \"params\"", true);
                    setParam(name, cd, slot, target, pp, param);
                }
                continue;
            }
            // Any other key must be the label of a block, whose parameters then go by their plain
            // names. A block labelled "params" cannot be named this way, as that key already means
            // the parameters of all blocks; SceneWriter::writeParams() makes the same exception.
            IParamBlock2* block = nullptr;
            for (IParamBlock2* b : blocks)
                if (blockLabel(blocks, b) == key && key != "params") block = b;
            if (!block) {
                std::string list;
                for (IParamBlock2* b : blocks)
                    if (blockLabel(blocks, b) != "params") list += ", " + blockLabel(blocks, b);
                doc_.fail(kp, "map " + inQuotes(name) + ": unknown key " + inQuotes(key) + " (known: class, params, maps" + list + ")", true);
            }
            if (!value.is_object())
                doc_.fail(kp, "map " + inQuotes(name) + ": " + inQuotes(key) + " is an object of parameters, not " + jsonKind(value));
            applyParams(name, cd, blocks, block, value, kp, "");
        }
        // After "maps", which may size the same table: the images are appended to it.
        if (m.contains("images"))
            scene_->imageSets.push_back(
                readImageSet(doc_, m["images"], LocatedJson::child(p, "images"), name, map, scene_->fileNames));
    }

    // The named objects' nodes and the helpers (scene_nodes.h).
    void readNodes(const ojson& s, const ViewDesc& v) {
        std::vector<std::string> names;
        for (const ObjectDesc& o : v.objects)
            if (HostNode* n = objectNode(o)) {
                scene_->addNode(n, false);
                names.push_back(o.name);
            }
        if (!s.contains("helpers")) return;
        const RenderRequest& r = scene_->render;
        const double perUnit = r.frames ? TICKS_PER_SEC / r.fps : 1.0;
        for (HostNode* h : readHelpers(doc_, s["helpers"], "/scene/helpers", names, perUnit)) scene_->addNode(h, true);
    }

    // Runs after readNodes(), so a parameter can name an object or helper that stands anywhere in
    // the file. A null in the file sets a null node; a name without a node fails and lists the
    // known ones.
    void linkNodes() {
        for (const Pending& e : pendingNodes_) {
            HostNode* node = e.none ? nullptr : scene_->findNode(e.target);
            if (!e.none && !node) {
                std::string known;
                for (HostNode* n : scene_->nodes()) known += std::string(known.empty() ? "" : ", ") + inQuotes(n->GetName());
                doc_.fail(e.pointer, context(e.owner, e.param) + "no node named " + inQuotes(e.target) +
                                         (known.empty() ? " (the scene names no objects or helpers)" : " (known: " + known + ")"));
            }
            if (!e.block->SetValue(e.id, 0, static_cast<ReferenceTarget*>(node)))
                doc_.fail(e.pointer, context(e.owner, e.param) + "the node could not be set");
        }
    }

    // A "keys" list fills the map's three key tables (key_table.h).
    void applyKeys(const std::string& map, ClassDesc* cd, const std::vector<IParamBlock2*>& blocks, const ojson& v,
                   const std::string& p) {
        const KeyTableSlots k = keyTableSlots(blocks);
        if (!k) doc_.fail(p, "map " + inQuotes(map) + ": this class keeps no keys", true);
        const std::vector<SceneKey> keys = parseKeyTable(doc_, v, p, "map " + inQuotes(map) + ", ");
        const int n = static_cast<int>(keys.size());
        // All three tables get their length first, so that each index below exists when it is set.
        // Entries left over from a longer table are cut off.
        for (const ParamDef* d : {k.positions, k.colors, k.submaps}) k.block->SetCount(d->id, n);
        for (int i = 0; i < n; ++i) {
            const SceneKey& key = keys[static_cast<size_t>(i)];
            const std::string ctx = context(map, "keys[" + std::to_string(i) + "]");
            setOne(cd, ParamSlot{k.block, k.positions}, key.position, key.positionPointer, ctx, i);
            setOne(cd, ParamSlot{k.block, k.colors}, key.color, key.colorPointer, ctx, i);
            // Sub-maps of keys go the same way as other links, with the key's number as the place
            // in the table: the map of keys[2] waits with tab 2. A key without a map queues
            // nothing.
            if (key.hasMap && !key.map.empty())
                pending_.push_back(Pending{map, key.map, key.mapPointer, "keys[" + std::to_string(i) + "]", k.block,
                                           k.submaps->id, i, false});
        }
    }

    // Does not return without a slot: fail() throws, so callers use slot.def unchecked. prefix is
    // only for the message, where it completes the name of a parameter of a held object, as
    // "output." and "rgbLevel". An unknown name gets a suggestion from paramNames(), an ambiguous
    // one the text of findParam().
    ParamSlot lookUp(const std::string& map, const std::vector<IParamBlock2*>& blocks, IParamBlock2* only,
                     const std::string& name, const std::string& p, const std::string& prefix) const {
        std::string why;
        const ParamSlot slot = findParam(blocks, name, only, why);
        if (!slot.def) {
            const std::string where = only ? " in block " + inQuotes(blockLabel(blocks, only)) : "";
            doc_.fail(p, "map " + inQuotes(map) + ", parameter " + inQuotes(prefix + name) + ": " +
                             (why == "unknown" ? "unknown parameter" + where + didYouMean(name, paramNames(blocks, only)) : why),
                      true);
        }
        return slot;
    }

    // With only given, keys are looked up in that block alone. setParam() comes back here for an
    // object that a parameter holds, with that object's blocks and a longer prefix.
    void applyParams(const std::string& map, ClassDesc* cd, const std::vector<IParamBlock2*>& blocks,
                     IParamBlock2* only, const ojson& params, const std::string& p, const std::string& prefix) {
        for (const auto& [key, value] : params.items()) {
            const std::string kp = LocatedJson::child(p, key);
            setParam(map, cd, lookUp(map, blocks, only, key, kp, prefix), value, kp, prefix + key);
        }
    }

    std::string context(const std::string& map, const std::string& param) const {
        return "map " + inQuotes(map) + ", parameter " + inQuotes(param) + ": ";
    }

    // Sends a value to the right place by the type of the parameter. Names of maps and nodes are
    // queued, since their targets may come later in the file; an object held by a parameter is
    // entered through applyParams(); a table is sized and filled entry by entry; the rest goes to
    // setOne(). The texture-map and reference cases come before the general table case, because
    // their entries are no plain values.
    void setParam(const std::string& map, ClassDesc* cd, const ParamSlot& slot, const ojson& v, const std::string& p,
                  const std::string& param) {
        const ParamDef& d = *slot.def;
        const int base = baseType(d.type);
        const std::string ctx = context(map, param);
        // A key table given under its own name has its length checked before SetCount() makes it
        // that long.
        if (isTab(d.type) && keyTableSlots({slot.block}).holds(&d)) checkKeyCount(doc_, v, p, ctx + "the key table");
        if (base == TYPE_TEXMAP) {
            auto link = [&](const ojson& t, const std::string& tp, int tab) {
                if (!t.is_null() && !t.is_string())
                    doc_.fail(tp, ctx + "expects the name of a map (or null), not " + jsonKind(t));
                pending_.push_back(Pending{map, t.is_null() ? "" : t.get<std::string>(), tp, param, slot.block, d.id,
                                           tab, t.is_null()});
            };
            // The table is sized now although its entries are assigned later, because an image set
            // is appended to it before linkSubMaps() runs. ["a", null, "b"] gives a length of 3
            // and three links with tab 0, 1 and 2, the second with none set.
            if (isTab(d.type)) {
                if (!v.is_array()) doc_.fail(p, ctx + "expects a list of map names, not " + jsonKind(v));
                slot.block->SetCount(d.id, static_cast<int>(v.size()));
                for (size_t i = 0; i < v.size(); ++i) link(v[i], LocatedJson::child(p, i), static_cast<int>(i));
            } else {
                link(v, p, 0);
            }
            return;
        }
        if (base == TYPE_REFTARG) {
            ReferenceTarget* target = slot.block->GetReferenceTarget(d.id);
            if (ICurveCtl* curve = asCurveControl(target)) {
                setCurve(curve, v, p, ctx);
                return;
            }
            // A null target has no blocks either and ends in the same message, so classOf() below
            // gets a real object.
            const std::vector<IParamBlock2*> inner = paramBlocks(target);
            if (inner.empty()) doc_.fail(p, ctx + "cannot be set from a scene");
            if (!v.is_object()) doc_.fail(p, ctx + "expects an object of its parameters, not " + jsonKind(v));
            applyParams(map, classOf(target), inner, nullptr, v, p, param + ".");
            return;
        }
        if (base == TYPE_INODE) {
            if (!v.is_null() && !v.is_string()) doc_.fail(p, ctx + "expects the name of a node (or null), not " + jsonKind(v));
            pendingNodes_.push_back(Pending{map, v.is_null() ? "" : v.get<std::string>(), p, param, slot.block, d.id, 0,
                                            v.is_null()});
            return;
        }
        if (isTab(d.type)) {
            if (!v.is_array()) doc_.fail(p, ctx + "expects a list, not " + jsonKind(v));
            slot.block->SetCount(d.id, static_cast<int>(v.size()));
            for (size_t i = 0; i < v.size(); ++i)
                setOne(cd, slot, v[i], LocatedJson::child(p, i), ctx, static_cast<int>(i));
            return;
        }
        setOne(cd, slot, v, p, ctx, 0);
    }

    // Sets one value, a parameter's own or entry tab of its table. A JSON object means an animated
    // value; convert() accepts no object for any type, so the two forms cannot be confused.
    void setOne(ClassDesc* cd, const ParamSlot& slot, const ojson& v, const std::string& p, const std::string& ctx,
                int tab) {
        const ParamDef& d = *slot.def;
        if (v.is_object()) {
            if (v.size() != 1 || !v.contains("keys"))
                doc_.fail(p, ctx + "an animated value is { \"keys\": [[time, value], ...] }");
            if (!(d.flags & P_ANIMATABLE)) doc_.fail(p, ctx + "is not animatable; give one value");
            const ojson& keys = v["keys"];
            const std::string kp = LocatedJson::child(p, "keys");
            if (!keys.is_array() || keys.empty()) doc_.fail(kp, ctx + "\"keys\" is a list of [time, value] pairs");
            struct Key {
                TimeValue t;
                ParamValue value;
                size_t index;
            };
            // The keys are all converted before the first is set, so a bad one is reported while
            // the parameter has no new key yet. index keeps a key's place in the file, which the
            // sort would lose and the message needs.
            std::vector<Key> parsed;
            for (size_t i = 0; i < keys.size(); ++i) {
                const ojson& k = keys[i];
                const std::string ip = LocatedJson::child(kp, i);
                if (!k.is_array() || k.size() != 2) doc_.fail(ip, ctx + "a key is [time, value], not " + jsonKind(k));
                // ticks() adds its own ": " after what, so the one at the end of ctx is cut off.
                const TimeValue t = ticks(k[0], LocatedJson::child(ip, 0), ctx.substr(0, ctx.size() - 2));
                parsed.push_back(Key{t, convert(cd, slot, k[1], LocatedJson::child(ip, 1), ctx), i});
            }
            // Set in time order, so that each key lands at the end of the list (keys in
            // descending order would each go to its front and move all the others); a later
            // key of the same time still replaces an earlier one.
            std::stable_sort(parsed.begin(), parsed.end(), [](const Key& a, const Key& b) { return a.t < b.t; });
            // While the guard stands, SetParamValue() at a time makes a key there.
            AnimateGuard animate(true);
            for (const Key& k : parsed)
                if (!slot.block->SetParamValue(d.id, k.t, k.value, tab))
                    doc_.fail(LocatedJson::child(kp, k.index), ctx + "the key could not be set");
            return;
        }
        const ParamValue value = convert(cd, slot, v, p, ctx);
        // Animation is switched off for a plain value, so that it is set as a constant and not as
        // a key at time 0.
        AnimateGuard still(false);
        if (!slot.block->SetParamValue(d.id, 0, value, tab)) doc_.fail(p, ctx + "the value could not be set");
    }

    // Does nothing for a parameter without a declared range. Both bounds are allowed; x is what
    // gets compared, while v is what the message shows.
    void checkRange(const ParamDef& d, double x, const ojson& v, const std::string& p, const std::string& ctx) const {
        if (d.hasRange && !(x >= d.rangeLow && x <= d.rangeHigh))
            doc_.fail(p, ctx + v.dump() + " is out of range " + numberText(d.rangeLow) + " to " + numberText(d.rangeHigh));
    }

    // Turns a JSON value into a ParamValue of the parameter's type or throws; the block is not
    // changed. wrong() and fail() do not return, so each case goes on with a value of the right
    // kind.
    ParamValue convert(ClassDesc* cd, const ParamSlot& slot, const ojson& v, const std::string& p,
                       const std::string& ctx) const {
        const ParamDef& d = *slot.def;
        const int base = baseType(d.type);
        const bool drop = isDropDown(d);
        auto wrong = [&]() { doc_.fail(p, ctx + "expects " + typeText(base, drop) + ", not " + jsonKind(v)); };
        // n3 and n4 are the two lengths allowed: (3, 3) takes three numbers only, (3, 4) takes a
        // colour with or without alpha.
        auto components = [&](size_t n3, size_t n4) {
            if (!v.is_array() || (v.size() != n3 && v.size() != n4)) wrong();
            for (const ojson& c : v)
                if (!c.is_number()) wrong();
            if (!finiteFloats(v)) doc_.fail(p, ctx + jsonKind(v) + " has a component too large for a float");
        };
        switch (base) {
            case TYPE_FLOAT:
            case TYPE_ANGLE:
            case TYPE_PCNT_FRAC:
            case TYPE_WORLD: {
                if (!v.is_number()) wrong();
                const double x = v.get<double>();
                if (!std::isfinite(static_cast<float>(x))) doc_.fail(p, ctx + v.dump() + " is too large for a float");
                // As the float it is stored as, against the float bounds: the canonical text
                // writes the shortest decimal of a float (0.001 for the bound 0.001f, which
                // is a little more as a double), and that must read back.
                checkRange(d, static_cast<float>(x), v, p, ctx);
                ParamValue pv = ParamValue::ofFloat(static_cast<float>(x));
                pv.type = base;
                return pv;
            }
            case TYPE_INT:
            case TYPE_TIMEVALUE: {
                // The two arms are a reference and a temporary, so the result is a copy, which
                // items keeps alive for the rest of the case.
                const std::vector<std::string>& items = drop ? listItems(cd, slot.block->ID(), d.id)
                                                             : std::vector<std::string>{};
                // The first entry with exactly this text gives its position. If the texts could
                // not be read, only a number can be accepted.
                if (drop && v.is_string()) {
                    const std::string s = v.get<std::string>();
                    if (items.empty())
                        doc_.fail(p, ctx + "its list texts are not known; give the position of the entry (0 for the first)");
                    for (size_t i = 0; i < items.size(); ++i)
                        if (items[i] == s) return ParamValue::ofInt(static_cast<int>(i));
                    std::string list;
                    for (size_t i = 0; i < items.size(); ++i) list += std::string(i ? ", " : "") + inQuotes(items[i]);
                    doc_.fail(p, ctx + inQuotes(s) + " is not one of " + list + didYouMean(s, items));
                }
                if (!isWhole(v)) wrong();
                const double x = v.get<double>();
                if (!fitsInt(x)) doc_.fail(p, ctx + v.dump() + " is out of range for a whole number");
                // With 3 known texts, 0 to 2 pass and 3 is refused. Without known texts only the
                // declared range below limits the position.
                if (drop && !items.empty() && !(x >= 0 && x < static_cast<double>(items.size())))
                    doc_.fail(p, ctx + v.dump() + " is out of range 0 to " + std::to_string(items.size() - 1) +
                                     " (the list has " + std::to_string(items.size()) + " entries)");
                checkRange(d, x, v, p, ctx);
                ParamValue pv = ParamValue::ofInt(static_cast<int>(x));
                pv.type = base;
                return pv;
            }
            case TYPE_BOOL:
                if (!v.is_boolean()) wrong();
                return ParamValue::ofBool(v.get<bool>());
            case TYPE_RGBA:
                components(3, 3);
                return ParamValue::ofColor(Color(v[0].get<float>(), v[1].get<float>(), v[2].get<float>()));
            case TYPE_FRGBA:
                components(3, 4);
                // Three numbers mean an opaque colour: [1, 0, 0] gets an alpha of 1.
                return ParamValue::ofAColor(AColor(v[0].get<float>(), v[1].get<float>(), v[2].get<float>(),
                                                   v.size() == 4 ? v[3].get<float>() : 1.0f));
            case TYPE_POINT3:
                components(3, 3);
                return ParamValue::ofPoint3(Point3(v[0].get<float>(), v[1].get<float>(), v[2].get<float>()));
            case TYPE_STRING:
                if (!v.is_string()) wrong();
                // The value is handed on as a C string, which would end at the first NUL and lose
                // the rest.
                if (v.get_ref<const std::string&>().find('\0') != std::string::npos)
                    doc_.fail(p, ctx + "a text cannot hold a NUL character (\\u0000)");
                // The map gets the path that scenePath() makes from the name; the name as written
                // is noted beside it, so that the writer can ask for it again.
                if (d.flags & P_FILENAME) {
                    const std::string seen = scenePath(doc_.fileName(), v.get<std::string>());
                    scene_->fileNames.note(seen, v.get<std::string>());
                    return ParamValue::ofString(seen.c_str());
                }
                return ParamValue::ofString(v.get<std::string>().c_str());
            default:
                doc_.fail(p, ctx + "cannot be set from a scene");
        }
    }

    Point2 pair(const ojson& v, const std::string& p, const std::string& ctx) const {
        if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
            doc_.fail(p, ctx + "expects [x, y], not " + jsonKind(v));
        if (!finiteFloats(v)) doc_.fail(p, ctx + jsonKind(v) + " has a component too large for a float");
        return Point2(v[0].get<float>(), v[1].get<float>());
    }

    // Sets the first curve of a control. The whole list is checked into points before the curve is
    // touched, so a bad point leaves the old curve as it was. A bare [x, y] keeps the in, out and
    // flags that CurvePoint starts with.
    void setCurve(ICurveCtl* control, const ojson& v, const std::string& p, const std::string& ctx) const {
        if (!v.is_array() || v.size() < 2)
            doc_.fail(p, ctx + "a curve is a list of two or more points, [x, y] or {\"p\": [x, y], \"in\": ..., \"out\": ...}");
        ICurve* curve = control->GetControlCurve(0);
        if (!curve) doc_.fail(p, ctx + "the curve control has no curve");
        std::vector<CurvePoint> points;
        for (size_t i = 0; i < v.size(); ++i) {
            const ojson& e = v[i];
            const std::string ip = LocatedJson::child(p, i);
            CurvePoint pt;
            if (e.is_array()) {
                pt.p = pair(e, ip, ctx);
            } else {
                onlyKeys(e, ip, {"p", "in", "out", "flags"}, ctx.substr(0, ctx.size() - 2) + " point");
                if (!e.contains("p")) doc_.fail(ip, ctx + "a point needs its position \"p\"");
                pt.p = pair(e["p"], LocatedJson::child(ip, "p"), ctx);
                if (e.contains("in")) pt.in = pair(e["in"], LocatedJson::child(ip, "in"), ctx);
                if (e.contains("out")) pt.out = pair(e["out"], LocatedJson::child(ip, "out"), ctx);
                if (e.contains("flags")) {
                    if (!isWhole(e["flags"]) || !fitsInt(e["flags"].get<double>()))
                        doc_.fail(LocatedJson::child(ip, "flags"), ctx + "point flags are a whole number of 32 bits");
                    pt.flags = e["flags"].get<int>();
                }
            }
            // Equal x is allowed, which makes a vertical step: [0.5, 0] then [0.5, 1] passes, a
            // following [0.4, 1] does not.
            if (i > 0 && pt.p.x < points.back().p.x) doc_.fail(ip, ctx + "curve points go from left to right");
            points.push_back(pt);
        }
        curve->SetNumPts(static_cast<int>(points.size()));
        for (size_t i = 0; i < points.size(); ++i) curve->SetPoint(0, static_cast<int>(i), &points[i], FALSE, TRUE);
    }

    // Checks the sub-map graph (every target exists, no cycle, no chain deeper than a render
    // evaluates) by an iterative depth-first search in file order, then assigns the sub-maps
    // in its post-order: a map gets its sub-maps before any map gets it, so that the change
    // each assignment announces reaches no chain of maps above it.
    void linkSubMaps() {
        const auto& maps = scene_->maps();
        const size_t n = maps.size();
        // Positions by name. The owner of a link is a map of this scene, so at() finds it; a
        // target comes from the file and may be missing.
        std::unordered_map<std::string, size_t> index;
        for (size_t i = 0; i < n; ++i) index.emplace(maps[i].first, i);
        struct Edge {
            size_t target;
            const Pending* link;
        };
        std::vector<std::vector<Edge>> edges(n);
        // links holds each map's entries of pending_ in reading order, with the nulls, for the
        // assignment; edges holds only those that lead to a map, for the search. Both point into
        // pending_, so nothing may be added to it from here on.
        std::vector<std::vector<const Pending*>> links(n);
        for (const Pending& e : pending_) {
            const size_t owner = index.at(e.owner);
            links[owner].push_back(&e);
            if (e.none) continue;
            const auto target = index.find(e.target);
            if (target == index.end())
                doc_.fail(e.pointer, context(e.owner, e.param) + "no map named " + inQuotes(e.target) + " in the scene");
            edges[owner].push_back(Edge{target->second, &e});
        }
        // NEW has not been met, ON_PATH is on the current chain, DONE has been left with its depth
        // final. path replaces recursion, so a long chain in a file cannot exhaust the stack.
        enum : char { NEW, ON_PATH, DONE };
        std::vector<char> state(n, NEW);
        std::vector<int> depth(n, 1);  // maps in the longest chain from each map, itself included
        std::vector<size_t> order;
        struct Frame {
            size_t map, edge;
        };
        std::vector<Frame> path;
        for (size_t root = 0; root < n; ++root) {
            if (state[root] != NEW) continue;
            state[root] = ON_PATH;
            path.push_back(Frame{root, 0});
            while (!path.empty()) {
                // f refers into path and is stale once a frame is pushed, which is why a push is
                // followed by continue at once. The edge counter is advanced before that, so the
                // search resumes with the next edge.
                Frame& f = path.back();
                if (f.edge < edges[f.map].size()) {
                    const Edge& e = edges[f.map][f.edge++];
                    // A target on the current path closes a cycle. With "a" using "b", "b" using
                    // "c" and "c" using "b", path is a, b, c; from is counted back to b, and the
                    // message reads "b -> c -> b". The count back ends because an ON_PATH map is
                    // in path.
                    if (state[e.target] == ON_PATH) {
                        std::string cycle;
                        size_t from = path.size();
                        while (path[from - 1].map != e.target) --from;
                        for (size_t k = from - 1; k < path.size(); ++k) cycle += printable(maps[path[k].map].first) + " -> ";
                        doc_.fail(e.link->pointer, context(e.link->owner, e.link->param) + "reference cycle " + cycle +
                                                       printable(e.link->target));
                    }
                    if (state[e.target] == NEW) {
                        state[e.target] = ON_PATH;
                        path.push_back(Frame{e.target, 0});
                    }
                    continue;
                }
                // All edges are done by now, so the depths below are final. For "marble" over
                // "veinlets" over "swirl" they come out as 3, 2 and 1, and order as swirl,
                // veinlets, marble.
                for (const Edge& e : edges[f.map]) depth[f.map] = std::max(depth[f.map], depth[e.target] + 1);
                state[f.map] = DONE;
                order.push_back(f.map);
                path.pop_back();
            }
        }
        // Checked for the whole graph before the first assignment, so a scene that is refused has
        // had no links made.
        for (size_t i = 0; i < n; ++i)
            if (depth[i] > MAX_MAP_DEPTH) failDepth(i, depth, edges);
        for (size_t owner : order) {
            for (const Pending* e : links[owner]) {
                // A null is assigned too, so that it clears whatever the slot held.
                ParamValue v;
                v.type = TYPE_TEXMAP;
                v.r = e->none ? nullptr : maps[index.at(e->target)].second;
                if (!e->block->SetParamValue(e->id, 0, v, e->tab))
                    doc_.fail(e->pointer, context(e->owner, e->param) + "the map could not be assigned");
            }
        }
    }

    // A chain of sub-maps deeper than a render evaluates, named from its top by its first maps.
    template <class Edges>
    [[noreturn]] void failDepth(size_t top, const std::vector<int>& depth, const Edges& edges) const {
        // Names the longest chain by following the deepest sub-map from each map; on a tie the
        // first one listed. Up to four names follow the top one, then "..." if more are below.
        // deepest() needs a map with an edge: top has one, since a map without edges has depth 1,
        // and the loop tests the rest. The error is placed at the first link of the chain.
        const auto& maps = scene_->maps();
        const auto deepest = [&](size_t m) {
            const auto* best = &edges[m].front();
            for (const auto& e : edges[m])
                if (depth[e.target] > depth[best->target]) best = &e;
            return best;
        };
        const auto* first = deepest(top);
        std::string chain = printable(maps[top].first);
        size_t m = top;
        for (int k = 0; k < 4 && !edges[m].empty(); ++k) {
            m = deepest(m)->target;
            chain += " -> " + printable(maps[m].first);
        }
        if (!edges[m].empty()) chain += " -> ...";
        doc_.fail(first->link->pointer, context(first->link->owner, first->link->param) + "a chain of " +
                                            std::to_string(depth[top]) + " maps (" + chain + ") is deeper than the " +
                                            std::to_string(MAX_MAP_DEPTH) + " a render evaluates");
    }

    const LocatedJson& doc_;
    std::unique_ptr<Scene> scene_;
    // Filled by createMap() for configureMap(); override() makes no maps and asks classOf()
    // instead.
    std::map<Texmap*, ClassDesc*> classes_;
    std::vector<Pending> pending_;
};

}  // namespace

std::unique_ptr<Scene> parseScene(const std::string& text, const std::string& fileName) {
    const LocatedJson doc(text, fileName);
    return SceneReader(doc).read();
}

void setMapParam(Scene& scene, const std::string& map, const std::string& param, const std::string& value,
                 const std::string& origin) {
    // The value is parsed as a document of its own, with origin in place of a file name, so
    // messages begin with "origin:line:". applyOverride() relies on that form when it cuts the
    // line out again.
    const LocatedJson doc(value, origin);
    SceneReader(doc).override(scene, map, param);
}

namespace {
std::atomic<uintmax_t> sceneBytes{kDefaultSceneFileLimit};
}  // namespace

uintmax_t sceneFileLimit() { return sceneBytes.load(std::memory_order_relaxed); }
void setSceneFileLimit(uintmax_t bytes) { sceneBytes.store(bytes, std::memory_order_relaxed); }

std::unique_ptr<Scene> readScene(const std::string& path) {
    std::string text, why;
    if (!readInputFile(path, sceneFileLimit(), text, why)) throw SceneError(path + ": cannot read the scene file: " + why);
    return parseScene(text, path);
}

// ---------------------------------------------------------------------------------------
// Writing

namespace {

// Arrays of numbers stay on one line; objects and other arrays are indented by two.
void dumpCanonical(const ojson& v, int indent, std::string& out) {
    // pad is the indentation of the children, two more than that of v. The opening bracket goes
    // where out ends, so the caller has already written the indentation or the key before it.
    const std::string pad(static_cast<size_t>(indent + 2), ' ');
    if (v.is_object()) {
        if (v.empty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        bool first = true;
        for (const auto& [k, e] : v.items()) {
            if (!first) out += ",\n";
            first = false;
            out += pad + ojson(k).dump() + ": ";
            dumpCanonical(e, indent + 2, out);
        }
        out += "\n" + std::string(static_cast<size_t>(indent), ' ') + "}";
        return;
    }
    if (v.is_array()) {
        // One line also for lists of texts and for lists of such lists, as long as they nest no
        // deeper: [[0, 1], [10, 2]] stays flat, a list with an object in it is broken up. An empty
        // list counts as flat.
        const bool flat = std::all_of(v.begin(), v.end(), [](const ojson& e) {
            return e.is_primitive() || (e.is_array() && std::all_of(e.begin(), e.end(), [](const ojson& x) { return x.is_primitive(); }));
        });
        if (flat) {
            out += "[";
            for (size_t i = 0; i < v.size(); ++i) {
                if (i) out += ", ";
                dumpCanonical(v[i], indent, out);
            }
            out += "]";
            return;
        }
        out += "[\n";
        for (size_t i = 0; i < v.size(); ++i) {
            if (i) out += ",\n";
            out += pad;
            dumpCanonical(v[i], indent + 2, out);
        }
        out += "\n" + std::string(static_cast<size_t>(indent), ' ') + "]";
        return;
    }
    out += v.dump();
}

ojson pointJson(const Point3& p) { return ojson::array({floatJson(p.x), floatJson(p.y), floatJson(p.z)}); }
ojson colorJson(const Color& c) { return ojson::array({floatJson(c.r), floatJson(c.g), floatJson(c.b)}); }

class SceneWriter {
public:
    SceneWriter(const Scene& scene, const std::string& folder) : scene_(scene), folder_(folder) {
        for (const auto& [name, map] : scene.maps()) {
            names_[map] = name;
            order_.push_back(map);
        }
    }

    ojson write() {
        ojson root;
        root["varnex"] = 1;
        ojson maps = ojson::object();
        for (size_t i = 0; i < order_.size(); ++i) {  // order_ grows with unnamed sub-maps
            // The pointer is copied because writeMap() can append to order_ and move its elements.
            Texmap* m = order_[i];
            // Names are unique: appended without the search an ordered object's [] makes.
            maps.get_ref<ojson::object_t&>().emplace_back(names_[m], writeMap(m));
        }
        root["maps"] = maps;
        root["render"] = writeRender();
        if (scene_.customView) {
            root["scene"] = writeView(*scene_.customView);
            if (!scene_.helpers().empty()) root["scene"]["helpers"] = helpersJson(scene_.helpers());
        }
        return root;
    }

private:
    // Gives a map its name in the text. One that has none is called after where it was first met,
    // "wall.map1", or "wall.map1.2" when that is taken by a map of the scene or an earlier
    // sub-map, and is queued in order_ to be written itself. A map met again gets the same name,
    // so sharing is kept.
    std::string nameOf(Texmap* m, const std::string& owner, const std::string& param) {
        const auto it = names_.find(m);
        if (it != names_.end()) return it->second;
        std::string base = owner + "." + param, name = base;
        for (int k = 2; scene_.find(name) || taken_.count(name); ++k) name = base + "." + std::to_string(k);
        names_[m] = name;
        taken_.insert(name);
        order_.push_back(m);
        return name;
    }

    ojson valueJson(ClassDesc* cd, IParamBlock2* pb, const ParamDef& d, const ParamValue& v) const {
        ojson j = paramValueJson(cd, pb, d, v);
        if ((d.flags & P_FILENAME) && j.is_string()) j = fileName(j.get<std::string>());
        return j;
    }

    // A file name as the maps see it, for the written file's folder.
    std::string fileName(const std::string& seen) const { return scene_.fileNames.written(seen, folder_); }

    // One value (or the keys of an animated one), or null when it equals the fresh map's.
    ojson entryJson(ClassDesc* cd, IParamBlock2* pb, IParamBlock2* fresh, const ParamDef& d, int tab, bool force) const {
        // Keys are written in full and without a comparison, their times in ticks like those of
        // writeRender(). force asks for the value even when it equals the fresh one, as the
        // entries of a written table need.
        const int base = baseType(d.type);
        if (pb->NumKeys(d.id, tab) > 0) {
            ojson keys = ojson::array();
            for (const auto& [t, v] : pb->GetKeys(d.id, tab)) keys.push_back(ojson::array({t, valueJson(cd, pb, d, v)}));
            return ojson{{"keys", keys}};
        }
        ParamValue v, f;
        Interval iv = FOREVER;
        pb->GetParamValue(d.id, 0, v, iv, tab);
        // The fresh table may be shorter than this one, so its length is tested before entry tab
        // is asked for. A fresh value that is missing or animated counts as different.
        const bool hasFresh = fresh && (!isTab(d.type) || tab < fresh->Count(d.id)) && fresh->NumKeys(d.id, tab) == 0 &&
                              fresh->GetParamValue(d.id, 0, f, iv, tab);
        if (!force && hasFresh && sameValue(v, f, base)) return ojson();
        return valueJson(cd, pb, d, v);
    }

    // Null when the curve has no points or equals the fresh one. A null control gives an empty
    // list of points, so fresh may be missing. Each point is written in full, with the keys that
    // setCurve() reads.
    ojson curveJson(ICurveCtl* c, ICurveCtl* fresh) const {
        auto points = [](ICurveCtl* ctl) {
            std::vector<CurvePoint> pts;
            ICurve* curve = ctl ? ctl->GetControlCurve(0) : nullptr;
            if (curve)
                for (int i = 0; i < curve->GetNumPts(); ++i) pts.push_back(curve->GetPoint(0, i));
            return pts;
        };
        const std::vector<CurvePoint> mine = points(c), base = points(fresh);
        const bool same = mine.size() == base.size() && std::equal(mine.begin(), mine.end(), base.begin(), [](const CurvePoint& a, const CurvePoint& b) {
            return a.p == b.p && a.in == b.in && a.out == b.out && a.flags == b.flags;
        });
        if (same || mine.empty()) return ojson();
        ojson out = ojson::array();
        for (const CurvePoint& pt : mine)
            out.push_back(ojson{{"p", ojson::array({floatJson(pt.p.x), floatJson(pt.p.y)})},
                                {"in", ojson::array({floatJson(pt.in.x), floatJson(pt.in.y)})},
                                {"out", ojson::array({floatJson(pt.out.x), floatJson(pt.out.y)})},
                                {"flags", pt.flags}});
        return out;
    }

    // The parameters of an object (a map or its texture output) that differ from a fresh one.
    // Texture maps go to subs; values to the object of their block or to "params".
    void writeParams(Animatable* obj, Animatable* fresh, const std::string& owner, const std::string& prefix,
                     ojson& out, ojson& subs) {
        // Walks the blocks of obj beside their counterparts in fresh. Without a fresh object,
        // values have nothing to equal and are written. An empty prefix means obj is the map
        // itself; for an object that a parameter holds, the prefix is for example "output.", and
        // the names of its sub-maps carry it.
        ClassDesc* cd = classOf(obj);
        const std::vector<IParamBlock2*> blocks = paramBlocks(obj);
        // A map's key tables are written as one "keys" list.
        const KeyTableSlots keyTables = prefix.empty() ? keyTableSlots(blocks) : KeyTableSlots{};
        if (keyTables) out["keys"] = keysJson(cd, keyTables, owner);
        for (IParamBlock2* pb : blocks) {
            IParamBlock2* fb = fresh ? fresh->GetParamBlockByID(pb->ID()) : nullptr;
            const std::string label = blockLabel(blocks, pb);
            // A block whose label is its internal name gets an object of its own, as "Mapping": {
            // "xyz_size_x": 1.6 }, with plain names. The others, and all blocks of a held object,
            // go to "params" under qualified names.
            const bool ownObject = prefix.empty() && label != "params" && label == pb->GetDesc()->int_name;
            for (const ParamDef& d : pb->GetDesc()->Params()) {
                const ParamSlot slot{pb, &d};
                if (keyTables && pb == keyTables.block && keyTables.holds(&d)) continue;
                if (d.flags & P_TRANSIENT) continue;
                const std::string name = ownObject ? std::string(d.int_name) : qualifiedName(blocks, slot);
                const int base = baseType(d.type);
                ojson entry;
                if (base == TYPE_TEXMAP) {
                    // A standing image set's bitmaps are written as its "images".
                    const bool setTable = writingSet_ && obj == writingSet_->map && pb->ID() == writingSet_->block &&
                                          d.id == writingSet_->table;
                    // For the standing set's table only the maps before its bitmaps are counted;
                    // the bitmaps follow under "images".
                    const int n = setTable ? writingSet_->first : isTab(d.type) ? pb->Count(d.id) : 1;
                    ojson list = ojson::array();
                    bool any = false;
                    for (int i = 0; i < n; ++i) {
                        Texmap* t = pb->GetTexmap(d.id, 0, i);
                        list.push_back(t ? ojson(nameOf(t, owner, prefix + name)) : ojson());
                        any = any || t;
                    }
                    // A table is written when it holds a map or its length differs from the fresh
                    // one, with null for the empty places so that positions stay right. Three
                    // empty slots against two in the fresh map give [null, null, null].
                    if (isTab(d.type) ? (any || (fb && n != fb->Count(d.id))) : any)
                        subs[prefix + name] = isTab(d.type) ? list : list[0];
                    continue;
                }
                if (base == TYPE_INODE) {
                    const HostNode* node = toHostNode(pb->GetReferenceTarget(d.id));
                    if (!node) continue;
                    entry = node->GetName();
                } else if (base == TYPE_REFTARG) {
                    ReferenceTarget* t = pb->GetReferenceTarget(d.id);
                    ReferenceTarget* ft = fb ? fb->GetReferenceTarget(d.id) : nullptr;
                    if (ICurveCtl* c = asCurveControl(t)) {
                        entry = curveJson(c, asCurveControl(ft));
                    } else if (t && !isTab(d.type) && !paramBlocks(t).empty()) {
                        // With a prefix, writeParams() puts values only under "params", so that is
                        // all there is to take from inner. The names in innerSubs already carry
                        // the prefix and join the outer ones unchanged.
                        ojson inner = ojson::object(), innerSubs = ojson::object();
                        writeParams(t, ft, owner, prefix + name + ".", inner, innerSubs);
                        for (const auto& [k, v] : innerSubs.items()) subs[k] = v;
                        if (inner.contains("params") && !inner["params"].empty()) entry = inner["params"];
                    }
                } else if (isTab(d.type)) {
                    const int n = pb->Count(d.id);
                    // A list in the file replaces the whole table, so one changed entry brings all
                    // of them along. Each entry is made twice: forced, for the list, and unforced,
                    // where a result that is not null means a difference.
                    bool differs = !fb || fb->Count(d.id) != n;
                    ojson list = ojson::array();
                    for (int i = 0; i < n; ++i) {
                        ojson e = entryJson(cd, pb, fb, d, i, true);
                        differs = differs || !entryJson(cd, pb, fb, d, i, false).is_null();
                        list.push_back(e);
                    }
                    if (differs) entry = list;
                } else {
                    entry = entryJson(cd, pb, fb, d, 0, false);
                }
                if (entry.is_null()) continue;
                if (ownObject) out[label][name] = entry;
                else out["params"][name] = entry;
            }
        }
    }

    ojson keysJson(ClassDesc* cd, const KeyTableSlots& k, const std::string& owner) {
        IParamBlock2* pb = k.block;
        // A key needs its row in all three tables, so the shortest one sets the count. With no
        // fresh block given, defaults are written too.
        const int n = std::min({pb->Count(k.positions->id), pb->Count(k.colors->id), pb->Count(k.submaps->id)});
        ojson keys = ojson::array();
        for (int i = 0; i < n; ++i) {
            Texmap* t = pb->GetTexmap(k.submaps->id, 0, i);
            keys.push_back(keyJson(entryJson(cd, pb, nullptr, *k.positions, i, true),
                                   entryJson(cd, pb, nullptr, *k.colors, i, true),
                                   t ? ojson(nameOf(t, owner, "keys[" + std::to_string(i) + "]")) : ojson()));
        }
        return keys;
    }

    // The image set of m if it still stands as it was read: its bitmaps in their places at the
    // end of the table, each as the set made it but for what its map hands to all of them.
    // Otherwise (none, or one changed since) the table's bitmaps are written as maps of their
    // own, so that nothing is lost.
    const ImageSet* standingSet(Texmap* m) {
        for (const ImageSet& set : scene_.imageSets) {
            if (set.map != m) continue;
            IParamBlock2* pb = m->GetParamBlockByID(set.block);
            const int n = static_cast<int>(set.bitmaps.size());
            // The bitmaps must end the table exactly. With first = 2 and 5 bitmaps the count has
            // to be 7; a map added or removed since makes it differ.
            if (!pb || pb->Count(set.table) != set.first + n) return nullptr;
            // A set appended to a map's key table is written with its keys, as maps.
            const KeyTableSlots keys = keyTableSlots(paramBlocks(m));
            if (keys && keys.block == pb && keys.submaps && keys.submaps->id == set.table) return nullptr;
            BitmapTex* first = n > 0 ? asBitmapTex(pb->GetTexmap(set.table, 0, set.first)) : nullptr;
            for (int k = 0; k < n; ++k) {
                Texmap* t = pb->GetTexmap(set.table, 0, set.first + k);
                // The places must hold the very objects the set lists. Bitmaps with sub-maps are
                // refused before the trial below, so that writeParams() has none to name and queue
                // there.
                if (t != set.bitmaps[k] || !first || !asBitmapTex(t) || t->NumSubTexmaps() > 0) return nullptr;
                // A bitmap made anew from the same file, with what the first one was handed copied
                // in, is the standard. writeParams() serves as the comparison: params and subs
                // stay empty when nothing else was changed.
                BitmapTex* made = newSetBitmap(set.files[k]);
                takeHandedDown(made, first);
                ojson params = ojson::object(), subs = ojson::object();
                writeParams(t, made, "", "", params, subs);
                made->DeleteMe();
                if (!params.empty() || !subs.empty()) return nullptr;
            }
            return &set;
        }
        return nullptr;
    }

    ojson writeMap(Texmap* m) {
        ojson out = ojson::object();
        ClassDesc* cd = classOf(m);
        // A class the directory does not know is written by its name alone, as there is no fresh
        // object to compare with.
        if (!cd) {
            TSTR n;
            m->GetClassName(n);
            out["class"] = n;
            return out;
        }
        out["class"] = className(cd);
        // Made only for the comparison and deleted right after it. If the class makes none, the
        // values are written without one to compare.
        auto* fresh = static_cast<Texmap*>(cd->Create(FALSE));
        ojson params = ojson::object(), subs = ojson::object();
        // Has to be set before writeParams(), which leaves out the set's bitmaps on its account,
        // and is cleared at the end so that it does not reach the next map. standingSet() itself
        // runs while it is null.
        writingSet_ = standingSet(m);
        writeParams(m, fresh, names_[m], "", params, subs);
        if (fresh) fresh->DeleteMe();
        // Copied one by one to fix the order in the text, which would otherwise follow the order
        // of the blocks: keys, params, the blocks' own objects, maps, images.
        if (params.contains("keys")) out["keys"] = params["keys"];
        if (params.contains("params")) out["params"] = params["params"];
        for (const auto& [k, v] : params.items())
            if (k != "params" && k != "keys") out[k] = v;
        if (!subs.empty()) out["maps"] = subs;
        if (writingSet_) out["images"] = imageSetJson(*writingSet_, scene_.fileNames, folder_);
        writingSet_ = nullptr;
        return out;
    }

    ojson writeRender() const {
        // View and size are written even at their defaults; the rest is left out when it equals a
        // new RenderRequest or is not set.
        const RenderRequest& r = scene_.render;
        const RenderRequest d;
        ojson out = ojson::object();
        if (!r.map.empty()) out["map"] = r.map;
        out["view"] = r.view;
        out["width"] = r.width;
        out["height"] = r.height;
        if (r.samples != d.samples) out["samples"] = r.samples;
        if (r.time != d.time) out["time"] = r.time;
        if (r.outputs != d.outputs) out["output"] = outputListText(r.outputs);
        // Times are written in ticks; the rate still names the frames of --frames.
        if (r.fps != d.fps) out["fps"] = floatJson(r.fps);
        if (r.realWorld != d.realWorld) out["realWorld"] = r.realWorld;
        if (r.bakeSize != d.bakeSize) out["bakeSize"] = floatJson(r.bakeSize);
        if (!r.object.empty()) out["object"] = r.object;
        if (r.filterMaps != d.filterMaps) out["filter"] = r.filterMaps;
        if (r.bumpAmount != d.bumpAmount) out["bumpAmount"] = floatJson(r.bumpAmount);
        if (r.lit) out["lit"] = *r.lit;
        if (r.depth != d.depth) out["depth"] = r.depth;
        return out;
    }

    // A particle system: its given particles in full, or its emitter's settings (count, seed
    // and shape always, the rest where they differ from the defaults). Times in ticks.
    static void writeParticles(const ParticleSystemDesc& d, ojson& j) {
        const ParticleSystemDesc def;
        if (!d.particles.empty()) {
            ojson list = ojson::array();
            for (const ParticleDesc& q : d.particles) {
                ojson e = ojson::object();
                e["position"] = pointJson(q.position);
                if (!(q.velocity == Point3())) e["velocity"] = pointJson(q.velocity);
                if (q.birth != 0) e["birth"] = q.birth;
                // Written even when it equals the system's, because the system's own "life" and
                // "size" are not written beside a list.
                e["life"] = q.life;
                e["size"] = floatJson(q.size);
                list.push_back(e);
            }
            j["particles"] = list;
        } else {
            j["count"] = d.count;
            j["seed"] = d.seed;
            ojson e = ojson::object();
            if (d.emitter == EmitterShape::Sphere) {
                e["shape"] = "sphere";
                e["radius"] = floatJson(d.emitterSize.x);
            } else {
                e["shape"] = "box";
                e["size"] = pointJson(d.emitterSize);
            }
            j["emitter"] = e;
            if (!(d.direction == def.direction)) j["direction"] = pointJson(d.direction);
            if (d.spread != def.spread) j["spread"] = floatJson(d.spread);
            if (d.speed != def.speed) j["speed"] = floatJson(d.speed);
            if (d.speedVariation != def.speedVariation) j["speedVariation"] = floatJson(d.speedVariation);
            if (d.size != def.size) j["size"] = floatJson(d.size);
            if (d.sizeVariation != def.sizeVariation) j["sizeVariation"] = floatJson(d.sizeVariation);
            if (d.life != def.life) j["life"] = d.life;
            if (d.lifeVariation != def.lifeVariation) j["lifeVariation"] = floatJson(d.lifeVariation);
            if (d.emitStart != def.emitStart || d.emitStop != def.emitStop) j["emit"] = ojson::array({d.emitStart, d.emitStop});
        }
        if (!d.mtlNumByParticle) j["mtlNumByParticle"] = false;
    }

    ojson writeView(const ViewDesc& v) const {
        ojson out = ojson::object();
        const CameraDesc dc;
        ojson cam = ojson::object();
        cam["type"] = v.camera.orthographic ? "orthographic" : "perspective";
        cam["position"] = pointJson(v.camera.position);
        cam["target"] = pointJson(v.camera.target);
        if (!(v.camera.up == dc.up)) cam["up"] = pointJson(v.camera.up);
        if (v.camera.orthographic) {
            cam["width"] = floatJson(v.camera.orthoWidth);
            if (v.camera.orthoHeight > 0.0f) cam["height"] = floatJson(v.camera.orthoHeight);
        } else {
            cam["fov"] = floatJson(v.camera.fov);
        }
        out["camera"] = cam;
        ojson objs = ojson::array();
        for (const ObjectDesc& o : v.objects) {
            ojson j = ojson::object();
            j["type"] = o.kind == ObjectKind::Plane ? "plane" : o.kind == ObjectKind::Box ? "box"
                      : o.kind == ObjectKind::Sphere ? "sphere" : o.kind == ObjectKind::Mesh ? "mesh" : "particles";
            if (!o.name.empty()) j["name"] = o.name;
            if (o.handle) j["handle"] = o.handle;
            if (o.kind == ObjectKind::Sphere) j["radius"] = floatJson(o.size.x);
            else if (o.kind == ObjectKind::Mesh) writeMeshObject(o, fileName(o.meshPath.empty() ? o.meshFile : o.meshPath), j);
            else if (o.kind != ObjectKind::Particles) j["size"] = pointJson(o.size);
            else writeParticles(o.particles, j);
            if (!(o.position == Point3())) j["position"] = pointJson(o.position);
            if (!(o.rotation == Point3())) j["rotation"] = pointJson(o.rotation);
            if (!(o.scale == Point3(1, 1, 1))) j["scale"] = pointJson(o.scale);
            if (o.realWorld) j["realWorld"] = true;
            if (o.mtlNum) j["mtlNum"] = o.mtlNum;
            objs.push_back(j);
        }
        out["objects"] = objs;
        ojson lights = ojson::array();
        for (const LightDesc& l : v.lights) {
            ojson j = ojson::object();
            j["type"] = l.point ? "point" : "directional";
            j[l.point ? "position" : "direction"] = pointJson(l.vector);
            j["color"] = colorJson(l.color);
            if (!l.castShadows) j["shadows"] = false;
            lights.push_back(j);
        }
        out["lights"] = lights;
        out["ambient"] = colorJson(v.ambient);
        out["background"] = v.background == Background::Checker ? "checker" : v.background == Background::Dark ? "dark" : "black";
        if (v.inMtlEditor) out["mtlEditor"] = true;
        if (!v.lit) out["lit"] = false;
        return out;
    }

    const Scene& scene_;
    const std::string folder_;
    const ImageSet* writingSet_ = nullptr;  // the set of the map being written, while it stands
    std::map<Texmap*, std::string> names_;
    std::unordered_set<std::string> taken_;  // the names given to unnamed sub-maps
    std::vector<Texmap*> order_;
};

}  // namespace

std::string sceneText(const Scene& scene, const std::string& folder) {
    std::string out;
    dumpCanonical(SceneWriter(scene, folder).write(), 0, out);
    out += "\n";
    return out;
}

// The text is built in full before the file is touched. Its folder is taken from the absolute
// path, so that a bare file name works too, and file names in the scene are written for that
// folder. error is set only when false comes back.
bool writeScene(const Scene& scene, const std::string& path, std::string& error, bool force) {
    std::error_code ec;
    const std::string text = sceneText(scene, std::filesystem::absolute(path, ec).parent_path().string());
    std::string why;
    if (writeFileAtomically(path, text.data(), text.size(), force, why)) return true;
    error = path + ": cannot write the scene: " + why;
    return false;
}

// The veined marble of the examples: thin dark veins where a distorted turbulence is near
// zero, lighter veinlets in the stone between them.
const char* const DEMO_SCENE = R"({
  "varnex": 1,
  "maps": {
    "marble": {
      "class": "VarnexNoise",
      "params": {
        "color1": [0.24, 0.25, 0.28],
        "noise_function": "Simplex 3D",
        "fractalType": "fBm Turbulence",
        "levels": 1,
        "size": 60,
        "thresholdLow": 0,
        "thresholdHigh": 0.08,
        "useDistortion": true,
        "distortionStr": 20
      },
      "Mapping": { "xyz_size_x": 1.6, "xyz_angle_y": 35 },
      "maps": { "map2": "veinlets", "map3": "swirl" }
    },
    "veinlets": {
      "class": "VarnexNoise",
      "params": {
        "color1": [0.62, 0.63, 0.65],
        "color2": [0.96, 0.95, 0.93],
        "noise_function": "Simplex 3D",
        "fractalType": "fBm Turbulence",
        "levels": 2,
        "fractalH": 1,
        "size": 25,
        "thresholdLow": 0,
        "thresholdHigh": 0.15,
        "useDistortion": true,
        "distortionStr": 6
      },
      "maps": { "map3": "swirl" }
    },
    "swirl": {
      "class": "VarnexNoise",
      "params": { "fractalType": "fBm", "levels": 3, "fractalH": 1.2, "size": 80 }
    }
  },
  "render": { "map": "marble", "view": "sphere", "width": 512, "height": 512, "samples": 4 }
}
)";

}  // namespace varnex
