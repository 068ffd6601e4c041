// Parameter-block descriptions and parameter blocks: typed values by ID, tables, animation keys
// with linear or stepped interpolation, validity, references and change notification.
#include "host/params.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "host/core.h"

namespace {

// How values of a type behave: what they convert to, how they interpolate between keys.
enum class Kind { Float, Int, Colour, String, Ref, None };

// Classes a type by the ParamValue field that carries its data: f, i, c, s or r. Types not listed
// are None, which convertValue refuses.
Kind kindOf(int type) {
    switch (baseType(type)) {
    case TYPE_FLOAT:
    case TYPE_ANGLE:
    case TYPE_PCNT_FRAC:
    case TYPE_WORLD: return Kind::Float;
    case TYPE_INT:
    case TYPE_BOOL:
    case TYPE_TIMEVALUE: return Kind::Int;
    case TYPE_RGBA:
    case TYPE_FRGBA:
    case TYPE_POINT3: return Kind::Colour;
    case TYPE_STRING: return Kind::String;
    case TYPE_TEXMAP:
    case TYPE_REFTARG:
    case TYPE_INODE: return Kind::Ref;
    default: return Kind::None;
    }
}

bool isRefType(int type) { return kindOf(type) == Kind::Ref; }

// Keys of floats and colours are joined by straight lines; everything else holds its value
// until the next key.
bool interpolatesLinearly(int type) {
    Kind k = kindOf(type);
    return k == Kind::Float || k == Kind::Colour;
}

// Alpha of a colour-like value stored as type: a colour is opaque, a point has none.
float storedAlpha(int type, const ParamValue& from) {
    // The target type decides first: an AColor with alpha 0.3 gets 1 in RGBA and 0 in a point. An
    // FRGBA target keeps the 0.3, and gives alpha 1 to a source of another type.
    if (type == TYPE_RGBA) return 1.0f;
    if (type == TYPE_POINT3) return 0.0f;
    return from.type == TYPE_FRGBA ? from.c.a : 1.0f;
}

// The natural conversions between value types: int and bool, the float-valued types among
// themselves, Color, AColor and Point3 among themselves, strings, and references (a texture-map
// value must hold a texture map). False for anything else.
bool convertValue(const ParamValue& in, int to, ParamValue& out) {
    to = baseType(to);
    Kind k = kindOf(to);
    // The kinds must match, so an int is refused where a float is wanted. out is untouched on this
    // exit, and defaultOfType relies on that to keep the type and alpha it has prepared.
    if (k == Kind::None || kindOf(in.type) != k) return false;
    out = ParamValue();
    out.type = to;
    switch (k) {
    case Kind::Float: out.f = in.f; break;
    // Bools are stored as exactly 0 or 1: an int 7 becomes 1.
    case Kind::Int: out.i = to == TYPE_BOOL ? (in.i != 0 ? 1 : 0) : in.i; break;
    case Kind::Colour:
        out.c = in.c;
        out.c.a = storedAlpha(to, in);
        break;
    case Kind::String: out.s = in.s; break;
    case Kind::Ref:
        // An empty reference passes. By this point out has been reset, so a failure here leaves it
        // with only its type set.
        if (to == TYPE_TEXMAP && in.r && in.r->SuperClassID() != TEXMAP_CLASS_ID) return false;
        out.r = in.r;
        break;
    case Kind::None: return false;
    }
    return true;
}

// Defaults are written in the tables as literals (def(0) for a float, def(1) for a bool), so a
// default also converts between ints and floats.
ParamValue defaultOfType(int type, const ParamValue& given) {
    // The result starts as an empty value of the right type, which is what remains when given
    // cannot be converted, such as a string for a float.
    int base = baseType(type);
    ParamValue out;
    out.type = base;
    if (base == TYPE_RGBA) out.c.a = 1.0f;
    if (convertValue(given, base, out)) return out;
    if (kindOf(base) == Kind::Float && kindOf(given.type) == Kind::Int) out.f = static_cast<float>(given.i);
    // The cast truncates before the bool test: 2.9 gives 2 for an int, and 0.5 gives 0, hence
    // false, for a bool.
    if (kindOf(base) == Kind::Int && kindOf(given.type) == Kind::Float) {
        int i = static_cast<int>(given.f);
        out.i = base == TYPE_BOOL ? (i != 0 ? 1 : 0) : i;
    }
    return out;
}

float lerp(float a, float b, float u) { return a + (b - a) * u; }

const ParamDef& noParamDef() {
    static const ParamDef none;
    return none;
}

}  // namespace

// A null name becomes an empty string, so FindParamDefByName can compare without a null test. The
// default set here serves parameters that have no def call.
ParamDef::ParamDef(ParamID id_, const char* name, int type_, int flags_, int localName)
    : id(id_), int_name(name ? name : ""), type(type_), flags(flags_), local_name(localName) {
    defaultValue = defaultOfType(type_, ParamValue());
}

// Each def overload tags its literal with a type and lets defaultOfType turn it into the
// parameter's own type, fixed by the constructor. Returning the definition lets these calls be
// chained.
ParamDef& ParamDef::def(float v) { defaultValue = defaultOfType(type, ParamValue::ofFloat(v)); return *this; }
ParamDef& ParamDef::def(int v) { defaultValue = defaultOfType(type, ParamValue::ofInt(v)); return *this; }
ParamDef& ParamDef::def(bool v) { defaultValue = defaultOfType(type, ParamValue::ofBool(v)); return *this; }
ParamDef& ParamDef::def(const Color& v) { defaultValue = defaultOfType(type, ParamValue::ofColor(v)); return *this; }
ParamDef& ParamDef::def(const AColor& v) { defaultValue = defaultOfType(type, ParamValue::ofAColor(v)); return *this; }
ParamDef& ParamDef::def(const Point3& v) { defaultValue = defaultOfType(type, ParamValue::ofPoint3(v)); return *this; }
ParamDef& ParamDef::def(const char* v) { defaultValue = defaultOfType(type, ParamValue::ofString(v)); return *this; }

ParamDef& ParamDef::range(float lo, float hi) {
    hasRange = true;
    rangeLow = lo;
    rangeHigh = hi;
    return *this;
}

ParamDef& ParamDef::label(const char* text) { labelText = text; return *this; }

ParamDef& ParamDef::spinner(EditType et, int editID, int spinID, float scale) {
    ctrlType = TYPE_SPINNER;
    editType = et;
    ctrlIDs[0] = editID;
    ctrlIDs[1] = spinID;
    spinScale = scale;
    return *this;
}

ParamDef& ParamDef::checkbox(int ctrl) { ctrlType = TYPE_SINGLECHEKBOX; ctrlIDs[0] = ctrl; return *this; }
ParamDef& ParamDef::checkbutton(int ctrl) { ctrlType = TYPE_CHECKBUTTON; ctrlIDs[0] = ctrl; return *this; }
ParamDef& ParamDef::swatch(int ctrl) { ctrlType = TYPE_COLORSWATCH; ctrlIDs[0] = ctrl; return *this; }
ParamDef& ParamDef::mapButton(int ctrl) { ctrlType = TYPE_TEXMAPBUTTON; ctrlIDs[0] = ctrl; return *this; }
ParamDef& ParamDef::nodeButton(int ctrl) { ctrlType = TYPE_PICKNODEBUTTON; ctrlIDs[0] = ctrl; return *this; }
ParamDef& ParamDef::dropdown(int ctrl) { ctrlType = TYPE_INTLISTBOX; ctrlIDs[0] = ctrl; return *this; }
ParamDef& ParamDef::editBox(int ctrl) { ctrlType = TYPE_EDITBOX; ctrlIDs[0] = ctrl; return *this; }

// At most eight IDs are kept, and further ones are dropped. Slot 0 of ctrlIDs repeats the first
// button, or is 0 for an empty list.
ParamDef& ParamDef::radio(std::initializer_list<int> ids) {
    ctrlType = TYPE_RADIO;
    numRadio = 0;
    for (int id : ids)
        if (numRadio < 8) radioIDs[numRadio++] = id;
    ctrlIDs[0] = numRadio > 0 ? radioIDs[0] : 0;
    return *this;
}

// Marks the parameter's values as living in the owner. For a table, refNumber belongs to element
// 0, and element k is found at refNumber + k.
ParamDef& ParamDef::ownersRef(int refNumber) {
    flags |= P_OWNERS_REF;
    refno = refNumber;
    return *this;
}

ParamDef& ParamDef::subTexNo(int n) { subtexno = n; return *this; }
ParamDef& ParamDef::tableSize(int n) { tabSize = n < 0 ? 0 : n; return *this; }

ParamBlockDesc2::ParamBlockDesc2(const BlockDef& header, std::initializer_list<ParamDef> params)
    : ID(header.id),
      int_name(header.int_name ? header.int_name : ""),
      local_name(header.local_name),
      cd(header.cd),
      flags(header.flags),
      ref_no(header.ref_no),
      dlg_template(header.dialog),
      title(header.title),
      rollup_flags(header.rollup_flags),
      params_(params) {
    if (cd) cd->AddParamBlockDesc(this);
}

// A linear search: IDs need not match positions, and with a duplicate ID the first one wins.
int ParamBlockDesc2::IDtoIndex(ParamID id) const {
    for (size_t i = 0; i < params_.size(); ++i) {
        if (params_[i].id == id) return static_cast<int>(i);
    }
    return -1;
}

const ParamDef& ParamBlockDesc2::GetParamDef(ParamID id) const {
    const ParamDef* d = FindParamDef(id);
    return d ? *d : noParamDef();
}

const ParamDef* ParamBlockDesc2::FindParamDef(ParamID id) const {
    int i = IDtoIndex(id);
    return i < 0 ? nullptr : &params_[i];
}

const ParamDef* ParamBlockDesc2::FindParamDefByName(const char* intName) const {
    if (!intName) return nullptr;
    for (const ParamDef& d : params_) {
        if (std::strcmp(d.int_name, intName) == 0) return &d;
    }
    return nullptr;
}

void ParamBlockDesc2::SetUserDlgProc(ParamMap2UserDlgProc* proc) {
    // The handler being replaced is told to delete itself. Attaching the same handler again must
    // not do this, or the pointer stored next would dangle.
    if (userDlgProc_ && userDlgProc_ != proc) userDlgProc_->DeleteThis();
    userDlgProc_ = proc;
    UserDlgProcAttached(this);
}

// The values of a block, parallel to its description's parameters. A parameter has one entry,
// a table one per element. An entry holds either a constant value or keys sorted by time.
// Reference values of the block's own references sit in entry values; P_OWNERS_REF entries are
// placeholders that only give a table its size.
struct IParamBlock2::Impl {
    using Key = std::pair<TimeValue, ParamValue>;
    // Keys take precedence: once an entry has any, valueAt no longer reads value. DeleteKeys
    // writes it again before it drops them.
    struct Entry {
        ParamValue value;
        std::vector<Key> keys;
    };
    // def points into the description's own parameter list, so the description has to outlive its
    // blocks and its list must not be reallocated.
    struct Param {
        const ParamDef* def;
        std::vector<Entry> entries;
    };
    std::vector<Param> params;

    static Entry defaultEntry(const ParamDef& d) { return Entry{d.defaultValue, {}}; }

    static std::vector<Entry> defaultEntries(const ParamDef& d) {
        return std::vector<Entry>(isTab(d.type) ? d.tabSize : 1, defaultEntry(d));
    }

    // A reference of the block itself, as opposed to one of the owner.
    static bool isBlockRef(const ParamDef& d) { return isRefType(d.type) && !(d.flags & P_OWNERS_REF); }

    // The result stays good across Insert and Delete, since params is filled in the constructor
    // and not resized afterwards. Pointers to entries do not survive those calls, which can move
    // the entries.
    Param* find(ParamID id) {
        for (Param& p : params) {
            if (p.def->id == id) return &p;
        }
        return nullptr;
    }
    const Param* find(ParamID id) const {
        for (const Param& p : params) {
            if (p.def->id == id) return &p;
        }
        return nullptr;
    }

    Entry* entry(ParamID id, int tabIndex) {
        Param* p = find(id);
        if (!p || tabIndex < 0 || tabIndex >= static_cast<int>(p->entries.size())) return nullptr;
        return &p->entries[tabIndex];
    }

    // The block's reference number of entry k of parameter p: block references are numbered in
    // parameter order, table elements one after another.
    int refIndex(const Param& p, int k) const {
        // Example: a texture map, a float, then a table of three maps. The float adds nothing, so
        // element 2 of the table has number 1 + 2 = 3. Resizing a table renumbers the references
        // of later parameters, so the number is worked out at each use.
        int n = 0;
        for (const Param& q : params) {
            if (&q == &p) return n + k;
            if (isBlockRef(*q.def)) n += static_cast<int>(q.entries.size());
        }
        return -1;
    }

    // The inverse of refIndex: in a block with one map and then a table of three, number 3 loses 1
    // for the map and becomes element 2 of the table. Numbers past the last reference give null.
    Entry* refEntry(int i, Param** owner = nullptr) {
        if (i < 0) return nullptr;
        for (Param& p : params) {
            if (!isBlockRef(*p.def)) continue;
            if (i < static_cast<int>(p.entries.size())) {
                if (owner) *owner = &p;
                return &p.entries[i];
            }
            i -= static_cast<int>(p.entries.size());
        }
        return nullptr;
    }

    int numRefs() const {
        int n = 0;
        for (const Param& p : params) {
            if (isBlockRef(*p.def)) n += static_cast<int>(p.entries.size());
        }
        return n;
    }

    // The value of e at t, of the parameter's base type; ivalid is narrowed to the span over
    // which it holds. Stepped and constant values are answered from storage, interpolated ones
    // in scratch. Reads only.
    static const ParamValue& valueAt(const Entry& e, int type, TimeValue t, Interval& ivalid,
                                     ParamValue& scratch) {
        const std::vector<Key>& k = e.keys;
        if (k.empty()) return e.value;
        const TimeValue first = k.front().first, last = k.back().first;

        if (interpolatesLinearly(type)) {
            // Both ends are answered first, equal times included. What goes on has first < t <
            // last, so the search below finds a key on each side.
            if (t <= first) {
                ivalid &= Interval(TIME_NegInfinity, first);
                return k.front().second;
            }
            if (t >= last) {
                ivalid &= Interval(last, TIME_PosInfinity);
                return k.back().second;
            }
            auto hi = std::upper_bound(k.begin(), k.end(), t, [](TimeValue x, const Key& key) { return x < key.first; });
            const Key& b = *hi;
            const Key& a = *(hi - 1);
            // Between keys the value may change at every tick, so the result holds for t alone,
            // even when t falls exactly on a key.
            ivalid &= Interval(t, t);
            if (t == a.first) return a.second;
            // Times are subtracted in 64 bits, as keys far apart could overflow a TimeValue. Keys
            // of 2.0 at 100 and 6.0 at 300 give u = 50 / 200 = 0.25 at 150, and a value of 3.0.
            const float u = static_cast<float>(static_cast<int64_t>(t) - a.first) /
                            static_cast<float>(static_cast<int64_t>(b.first) - a.first);
            scratch = a.second;
            if (kindOf(type) == Kind::Float) {
                scratch.f = lerp(a.second.f, b.second.f, u);
            } else {
                scratch.c = AColor(lerp(a.second.c.r, b.second.c.r, u), lerp(a.second.c.g, b.second.c.g, u),
                                   lerp(a.second.c.b, b.second.c.b, u), lerp(a.second.c.a, b.second.c.a, u));
            }
            return scratch;
        }

        if (t < first) {
            ivalid &= Interval(TIME_NegInfinity, first);
            return k.front().second;
        }
        // t is at or after the first key here, so next - 1 exists. With keys at 10 and 20, a t of
        // 15 takes the key at 10, valid from 10 to 19.
        auto next = std::upper_bound(k.begin(), k.end(), t, [](TimeValue x, const Key& key) { return x < key.first; });
        const Key& at = *(next - 1);
        ivalid &= Interval(at.first, next == k.end() ? TIME_PosInfinity : next->first - 1);
        return at.second;
    }

    // Keeps the keys sorted with one per time, which the searches and the division in valueAt
    // need. The first key of a constant entry makes it keyed, so that key's value then holds at
    // all times.
    static void setKey(Entry& e, TimeValue t, const ParamValue& v) {
        auto it = std::lower_bound(e.keys.begin(), e.keys.end(), t, [](const Key& key, TimeValue x) { return key.first < x; });
        if (it != e.keys.end() && it->first == t)
            it->second = v;
        else
            e.keys.insert(it, Key{t, v});
    }

    // Moves every key of a keyed number or colour by the difference between v and the value
    // at t, so the animation keeps its shape and passes through v at t.
    static void shiftKeys(Entry& e, int type, TimeValue t, const ParamValue& v) {
        ParamValue scratch;
        Interval iv = FOREVER;
        const ParamValue cur = valueAt(e, type, t, iv, scratch);
        // Keys of 2 at 0 and 4 at 10 read 3 at time 5. Setting 7 there gives d = 4 and keys of 6
        // and 8, which read 7 at time 5.
        if (kindOf(type) == Kind::Float) {
            const float d = v.f - cur.f;
            for (Key& k : e.keys) k.second.f += d;
        } else if (kindOf(type) == Kind::Int) {
            const int d = v.i - cur.i;
            for (Key& k : e.keys) k.second.i += d;
        } else {
            const AColor d = v.c - cur.c;
            for (Key& k : e.keys) {
                k.second.c = k.second.c + d;
                // Whatever the arithmetic does to alpha, an RGBA key goes back to 1 and a point to
                // 0; an FRGBA key keeps its shifted alpha.
                k.second.c.a = storedAlpha(type, k.second);
            }
        }
    }
};

// Builds one Param per definition in the description's order, which Clone relies on to pair
// parameters by position. desc must not be null; owner may be.
IParamBlock2::IParamBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner)
    : desc_(desc), owner_(owner), impl_(std::make_unique<Impl>()) {
    impl_->params.reserve(desc_->Params().size());
    for (const ParamDef& d : desc_->Params()) impl_->params.push_back(Impl::Param{&d, Impl::defaultEntries(d)});
}

// The block's own references are released by the reference bookkeeping of its base.
IParamBlock2::~IParamBlock2() = default;

// Values come out in the parameter's own type; getConverted adds the conversion. ivalid is only
// narrowed, so callers pass FOREVER or the interval they have gathered so far.
BOOL IParamBlock2::GetParamValue(ParamID id, TimeValue t, ParamValue& v, Interval& ivalid, int tabIndex) {
    const Impl::Param* p = impl_->find(id);
    if (!p || tabIndex < 0 || tabIndex >= static_cast<int>(p->entries.size())) return FALSE;
    const ParamDef& d = *p->def;
    // The owner is asked afresh at each read, since the block keeps no copy of such references.
    // ivalid is not narrowed, and without an owner the read succeeds with an empty reference.
    if (isRefType(d.type) && (d.flags & P_OWNERS_REF)) {
        v = ParamValue();
        v.type = baseType(d.type);
        v.r = owner_ ? owner_->GetReference(d.refno + tabIndex) : nullptr;
        return TRUE;
    }
    ParamValue scratch;
    v = Impl::valueAt(p->entries[tabIndex], baseType(d.type), t, ivalid, scratch);
    return TRUE;
}

namespace {

// Reads a parameter and converts it to the asked type; v is left alone on failure.
template <class T, class Extract>
BOOL getConverted(IParamBlock2& pb, ParamID id, TimeValue t, T& v, Interval& ivalid, int tabIndex, int asType,
                  Extract extract) {
    ParamValue stored, converted;
    // Narrowing happens on a copy that is written back at the end, so a failed read does not
    // shrink the caller's interval.
    Interval iv = ivalid;
    if (!pb.GetParamValue(id, t, stored, iv, tabIndex)) return FALSE;
    if (!convertValue(stored, asType, converted)) return FALSE;
    v = extract(converted);
    ivalid = iv;
    return TRUE;
}

}  // namespace

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, float& v, Interval& ivalid, int tabIndex) {
    return getConverted(*this, id, t, v, ivalid, tabIndex, TYPE_FLOAT, [](const ParamValue& p) { return p.f; });
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, int& v, Interval& ivalid, int tabIndex) {
    return getConverted(*this, id, t, v, ivalid, tabIndex, TYPE_INT, [](const ParamValue& p) { return p.i; });
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, bool& v, Interval& ivalid, int tabIndex) {
    return getConverted(*this, id, t, v, ivalid, tabIndex, TYPE_BOOL, [](const ParamValue& p) { return p.i != 0; });
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, Color& v, Interval& ivalid, int tabIndex) {
    return getConverted(*this, id, t, v, ivalid, tabIndex, TYPE_RGBA, [](const ParamValue& p) { return p.c.rgb(); });
}

// A Color or Point3 parameter read this way gets alpha 1 from storedAlpha.
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, AColor& v, Interval& ivalid, int tabIndex) {
    return getConverted(*this, id, t, v, ivalid, tabIndex, TYPE_FRGBA, [](const ParamValue& p) { return p.c; });
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, Point3& v, Interval& ivalid, int tabIndex) {
    return getConverted(*this, id, t, v, ivalid, tabIndex, TYPE_POINT3,
                        [](const ParamValue& p) { return Point3(p.c.r, p.c.g, p.c.b); });
}

// An empty reference passes the conversion, but the read fails when a general reference parameter
// holds something other than a texture map.
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, Texmap*& v, Interval& ivalid, int tabIndex) {
    return getConverted(*this, id, t, v, ivalid, tabIndex, TYPE_TEXMAP, [](const ParamValue& p) { return toTexmap(p.r); });
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, ReferenceTarget*& v, Interval& ivalid, int tabIndex) {
    return getConverted(*this, id, t, v, ivalid, tabIndex, TYPE_REFTARG, [](const ParamValue& p) { return p.r; });
}

// Does not go through getConverted: its value copies end with the call, and a text pointer taken
// from them would dangle.
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, const char*& v, Interval& ivalid, int tabIndex) {
    // The text is answered from the block's storage, so it stays valid until the value changes.
    const Impl::Param* p = impl_->find(id);
    if (!p || baseType(p->def->type) != TYPE_STRING) return FALSE;
    if (tabIndex < 0 || tabIndex >= static_cast<int>(p->entries.size())) return FALSE;
    ParamValue scratch;
    v = Impl::valueAt(p->entries[tabIndex], TYPE_STRING, t, ivalid, scratch).s.c_str();
    return TRUE;
}

// The SetValue overloads below all end here: the value is converted, stored, and then announced. A
// bad ID, index or type returns FALSE before anything changes.
BOOL IParamBlock2::SetParamValue(ParamID id, TimeValue t, const ParamValue& v, int tabIndex) {
    Impl::Param* p = impl_->find(id);
    if (!p || tabIndex < 0 || tabIndex >= static_cast<int>(p->entries.size())) return FALSE;
    const ParamDef& d = *p->def;
    const int type = baseType(d.type);
    ParamValue value;
    if (!convertValue(v, type, value)) return FALSE;

    // Set before the store, so code that runs during a reference replacement already sees which
    // parameter is changing.
    lastNotifyID_ = id;
    if (isRefType(type)) {
        if (d.flags & P_OWNERS_REF) {
            if (!owner_) return FALSE;
            owner_->ReplaceReference(d.refno + tabIndex, value.r);
        } else {
            // The entry is not written here: SetReference does that, and going through
            // ReplaceReference keeps the reference bookkeeping in step.
            ReplaceReference(impl_->refIndex(*p, tabIndex), value.r);
        }
    } else {
        Impl::Entry& e = p->entries[tabIndex];
        // With animation on and an animatable parameter, a key is set at t. Otherwise a keyed
        // entry stays keyed and is adjusted, while a constant is overwritten and t plays no part.
        const bool animate = GetCOREInterface()->AnimateOn() && (d.flags & P_ANIMATABLE);
        if (animate) {
            Impl::setKey(e, t, value);
        } else if (!e.keys.empty()) {
            const Kind k = kindOf(type);
            // Bools and strings have no meaningful difference to add to each key, so they get a
            // key at t instead, even with animation off.
            if (k == Kind::Float || k == Kind::Colour || (k == Kind::Int && type != TYPE_BOOL))
                Impl::shiftKeys(e, type, t, value);
            else
                Impl::setKey(e, t, value);
        } else {
            e.value = value;
        }
    }
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    if (map_) map_->Invalidate(id);
    return TRUE;
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, float v, int tabIndex) {
    return SetParamValue(id, t, ParamValue::ofFloat(v), tabIndex);
}

// An int is refused by a float parameter, since convertValue does not cross kinds; the leniency of
// def applies to defaults only.
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, int v, int tabIndex) {
    return SetParamValue(id, t, ParamValue::ofInt(v), tabIndex);
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, bool v, int tabIndex) {
    return SetParamValue(id, t, ParamValue::ofBool(v), tabIndex);
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, const Color& v, int tabIndex) {
    return SetParamValue(id, t, ParamValue::ofColor(v), tabIndex);
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, const AColor& v, int tabIndex) {
    return SetParamValue(id, t, ParamValue::ofAColor(v), tabIndex);
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, const Point3& v, int tabIndex) {
    return SetParamValue(id, t, ParamValue::ofPoint3(v), tabIndex);
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, Texmap* v, int tabIndex) {
    ParamValue p;
    p.type = TYPE_TEXMAP;
    p.r = v;
    return SetParamValue(id, t, p, tabIndex);
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, ReferenceTarget* v, int tabIndex) {
    ParamValue p;
    p.type = TYPE_REFTARG;
    p.r = v;
    return SetParamValue(id, t, p, tabIndex);
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, const char* v, int tabIndex) {
    return SetParamValue(id, t, ParamValue::ofString(v), tabIndex);
}

// This and the getters below drop GetValue's result, so a failed read cannot be told from a stored
// 0 or an empty value. Call GetValue where that matters.
float IParamBlock2::GetFloat(ParamID id, TimeValue t, int tabIndex) {
    float v = 0.0f;
    Interval iv = FOREVER;
    GetValue(id, t, v, iv, tabIndex);
    return v;
}

int IParamBlock2::GetInt(ParamID id, TimeValue t, int tabIndex) {
    int v = 0;
    Interval iv = FOREVER;
    GetValue(id, t, v, iv, tabIndex);
    return v;
}

Color IParamBlock2::GetColor(ParamID id, TimeValue t, int tabIndex) {
    Color v;
    Interval iv = FOREVER;
    GetValue(id, t, v, iv, tabIndex);
    return v;
}

AColor IParamBlock2::GetAColor(ParamID id, TimeValue t, int tabIndex) {
    AColor v;
    Interval iv = FOREVER;
    GetValue(id, t, v, iv, tabIndex);
    return v;
}

Point3 IParamBlock2::GetPoint3(ParamID id, TimeValue t, int tabIndex) {
    Point3 v;
    Interval iv = FOREVER;
    GetValue(id, t, v, iv, tabIndex);
    return v;
}

Texmap* IParamBlock2::GetTexmap(ParamID id, TimeValue t, int tabIndex) {
    Texmap* v = nullptr;
    Interval iv = FOREVER;
    GetValue(id, t, v, iv, tabIndex);
    return v;
}

ReferenceTarget* IParamBlock2::GetReferenceTarget(ParamID id, TimeValue t, int tabIndex) {
    ReferenceTarget* v = nullptr;
    Interval iv = FOREVER;
    GetValue(id, t, v, iv, tabIndex);
    return v;
}

// Null means the read failed, as a stored empty text gives a non-null pointer. The text belongs to
// the block.
const char* IParamBlock2::GetStr(ParamID id, TimeValue t, int tabIndex) {
    const char* v = nullptr;
    Interval iv = FOREVER;
    GetValue(id, t, v, iv, tabIndex);
    return v;
}

int IParamBlock2::NumKeys(ParamID id, int tabIndex) const {
    const Impl::Entry* e = impl_->entry(id, tabIndex);
    return e ? static_cast<int>(e->keys.size()) : 0;
}

std::vector<std::pair<TimeValue, ParamValue>> IParamBlock2::GetKeys(ParamID id, int tabIndex) const {
    const Impl::Entry* e = impl_->entry(id, tabIndex);
    return e ? e->keys : std::vector<std::pair<TimeValue, ParamValue>>();
}

void IParamBlock2::DeleteKeys(ParamID id, int tabIndex) {
    Impl::Param* p = impl_->find(id);
    Impl::Entry* e = impl_->entry(id, tabIndex);
    if (!e || e->keys.empty()) return;
    // The value shown at the current time stays as the constant value.
    ParamValue scratch;
    Interval iv = FOREVER;
    // valueAt may return a reference into the keys, so the value has to be copied out before they
    // are cleared.
    e->value = Impl::valueAt(*e, baseType(p->def->type), GetCOREInterface()->GetTime(), iv, scratch);
    e->keys.clear();
    lastNotifyID_ = id;
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    if (map_) map_->Invalidate(id);
}

// A plain parameter counts 0 although it has one entry, so 0 does not mean that it holds no value.
int IParamBlock2::Count(ParamID id) const {
    const Impl::Param* p = impl_->find(id);
    return p && isTab(p->def->type) ? static_cast<int>(p->entries.size()) : 0;
}

// From 3 entries, asking for 5 inserts 2 at index 3, and asking for 1 deletes 2 from index 1. A
// plain parameter is left alone, as Insert refuses it.
void IParamBlock2::SetCount(ParamID id, int n) {
    const int count = Count(id);
    if (n < 0) n = 0;
    if (n > count)
        Insert(id, count, n - count);
    else if (n < count)
        Delete(id, n, count - n);
}

int IParamBlock2::Append(ParamID id, int num) {
    return Insert(id, Count(id), num);
}

// Returns the new size of the table, or -1 if the ID is unknown or not a table. A start outside
// the table is moved to its nearest end.
int IParamBlock2::Insert(ParamID id, int start, int num) {
    Impl::Param* p = impl_->find(id);
    if (!p || !isTab(p->def->type)) return -1;
    const int count = static_cast<int>(p->entries.size());
    if (num <= 0) return count;
    start = std::clamp(start, 0, count);
    // New entries hold no reference yet, so the block's references after them only change number.
    p->entries.insert(p->entries.begin() + start, num, Impl::defaultEntry(*p->def));
    lastNotifyID_ = id;
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    if (map_) map_->Invalidate(id);
    return static_cast<int>(p->entries.size());
}

int IParamBlock2::Delete(ParamID id, int start, int num) {
    Impl::Param* p = impl_->find(id);
    if (!p || !isTab(p->def->type)) return -1;
    const int count = static_cast<int>(p->entries.size());
    start = std::clamp(start, 0, count);
    // Asking for 5 entries from index 2 of 4 removes 2. Nothing is announced when the range ends
    // up empty.
    num = std::clamp(num, 0, count - start);
    if (num == 0) return count;
    // References are released while their entries still exist, because refIndex counts entries and
    // SetReference must find the slot. Erasing first would drop the pointers with the bookkeeping
    // still counting them.
    if (Impl::isBlockRef(*p->def)) {
        for (int k = start + num - 1; k >= start; --k) {
            if (p->entries[k].value.r) DeleteReference(impl_->refIndex(*p, k));
        }
    }
    p->entries.erase(p->entries.begin() + start, p->entries.begin() + start + num);
    lastNotifyID_ = id;
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    if (map_) map_->Invalidate(id);
    return static_cast<int>(p->entries.size());
}

// A negative tabIndex resets the whole parameter, and so returns a table to its default size; an
// index resets one element and keeps the size. Keys go as well.
void IParamBlock2::Reset(ParamID id, int tabIndex) {
    Impl::Param* p = impl_->find(id);
    if (!p) return;
    const ParamDef& d = *p->def;
    if (isRefType(d.type) && (d.flags & P_OWNERS_REF)) return;
    if (tabIndex >= static_cast<int>(p->entries.size())) return;

    const int first = tabIndex < 0 ? 0 : tabIndex;
    const int last = tabIndex < 0 ? static_cast<int>(p->entries.size()) - 1 : tabIndex;
    if (Impl::isBlockRef(d)) {
        for (int k = last; k >= first; --k) {
            if (p->entries[k].value.r) DeleteReference(impl_->refIndex(*p, k));
        }
    }
    if (tabIndex < 0)
        p->entries = Impl::defaultEntries(d);
    else
        p->entries[tabIndex] = Impl::defaultEntry(d);
    lastNotifyID_ = id;
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    if (map_) map_->Invalidate(id);
}

void IParamBlock2::ResetAll(BOOL updateUI) {
    for (Impl::Param& p : impl_->params) {
        const ParamDef& d = *p.def;
        if (isRefType(d.type) && (d.flags & P_OWNERS_REF)) continue;
        if (Impl::isBlockRef(d)) {
            for (int k = static_cast<int>(p.entries.size()) - 1; k >= 0; --k) {
                if (p.entries[k].value.r) DeleteReference(impl_->refIndex(p, k));
            }
        }
        p.entries = Impl::defaultEntries(d);
    }
    // -1 says that no single parameter is behind the change, and is passed to the map in the same
    // sense.
    lastNotifyID_ = -1;
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    if (updateUI && map_) map_->Invalidate(-1);
}

int IParamBlock2::NumRefs() {
    return impl_->numRefs();
}

RefTargetHandle IParamBlock2::GetReference(int i) {
    const Impl::Entry* e = impl_->refEntry(i);
    return e ? e->value.r : nullptr;
}

// Only stores the pointer, with no bookkeeping and no message, so setters go through
// ReplaceReference instead. An unknown number is ignored.
void IParamBlock2::SetReference(int i, RefTargetHandle rtarg) {
    if (Impl::Entry* e = impl_->refEntry(i)) e->value.r = rtarg;
}

RefResult IParamBlock2::NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID,
                                         RefMessage message, bool propagate) {
    // The owner learns which parameter's target changed; a deleted target leaves an empty
    // value behind, and the owner hears of it as a change of that parameter.
    for (int i = 0, n = impl_->numRefs(); i < n; ++i) {
        Impl::Param* p = nullptr;
        Impl::Entry* e = impl_->refEntry(i, &p);
        if (e->value.r != hTarget) continue;
        lastNotifyID_ = p->def->id;
        if (message == REFMSG_TARGET_DELETED) {
            // The same target may sit in several entries, and each would be left dangling.
            // Starting at i is enough, as earlier entries did not match, and n stays right because
            // clearing changes no table size.
            for (int j = i; j < n; ++j) {
                Impl::Entry* other = impl_->refEntry(j);
                if (other->value.r == hTarget) other->value.r = nullptr;
            }
            NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
            if (map_) map_->Invalidate(lastNotifyID_);
        }
        break;
    }
    return REF_SUCCEED;
}

RefTargetHandle IParamBlock2::Clone(RemapDir& remap) {
    // The clone's owner is the maker that stores it (see ReplaceReference).
    auto* clone = new IParamBlock2(desc_, nullptr);
    // The first pass copies values and keys and gives each table its size; the second attaches
    // references. With the sizes settled, refIndex gives the same numbers in the clone as in the
    // source.
    for (size_t pi = 0; pi < impl_->params.size(); ++pi) {
        const Impl::Param& from = impl_->params[pi];
        Impl::Param& to = clone->impl_->params[pi];
        if (!isRefType(from.def->type)) {
            to.entries = from.entries;
        } else {
            // References start empty: a pointer copied here would be unknown to the clone's
            // bookkeeping. P_OWNERS_REF entries stay placeholders, so only their count is taken
            // over.
            to.entries.assign(from.entries.size(), Impl::defaultEntry(*from.def));
        }
    }
    for (size_t pi = 0; pi < impl_->params.size(); ++pi) {
        const Impl::Param& from = impl_->params[pi];
        if (!Impl::isBlockRef(*from.def)) continue;
        const Impl::Param& to = clone->impl_->params[pi];
        for (size_t k = 0; k < from.entries.size(); ++k) {
            if (RefTargetHandle r = from.entries[k].value.r)
                clone->ReplaceReference(clone->impl_->refIndex(to, static_cast<int>(k)), remap.CloneRef(r));
        }
    }
    BaseClone(this, clone, remap);
    return clone;
}
