// The resources of library VarnexNoise: the parts agree on every string and template they
// share, the merged table holds what the maps and shared rollouts name, the noise map's
// templates have their sizes and rows, and every control a block description binds exists
// in its rollout's template with the right kind.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/classes.h"
#include "host/params.h"
#include "host/ui.h"
#include "resources/plugin_module.h"
#include "resources/resource_parts.h"

extern "C" {
// With C linkage the parameter and return types aren't part of the linked name, so these
// declarations have to match the library's definitions by hand; the linker would not report a
// difference.
int LibNumberClasses();
ClassDesc* LibClassDesc(int i);
}

namespace varnex {
namespace {

// The static flag makes the attach happen on the first call only, and later calls return the same
// module. Resource lookups below go through this address, so a test that needs them has to pass
// here first.
HINSTANCE module() {
    static HostModule m;
    static const bool attached = (attachModule(&m, "VarnexNoise"), true);
    (void)attached;
    return &m;
}

// A LoadString result of 0 turns into "<missing>", so an absent string shows up in a comparison as
// a readable text that no entry expects. An empty string counts as absent too, and a text of more
// than 255 characters would be cut to fit the buffer.
std::string text(int id) {
    char buf[256];
    return LoadString(module(), id, buf, sizeof buf) > 0 ? std::string(buf) : std::string("<missing>");
}


// Returns the first control with the ID, or null. Controls without an identity of their own share
// ID -1, so the lookup is useful only for other IDs. The pointer leads into the template's own
// list and is valid only as long as that list.
const ControlTemplate* control(const DialogTemplate& d, int id) {
    for (const ControlTemplate& c : d.controls)
        if (c.id == id) return &c;
    return nullptr;
}

// Collects the strings and dialogs of the parts first, then holds the merged tables against that
// collection, so a conflict is reported with the names of both parts before the merged result is
// judged.
TEST(LibraryResources, PartsAgreeOnEveryString) {
    std::map<int, std::pair<std::string, std::string>> seen;  // id -> (text, part)
    std::map<int, std::string> dialogs;                        // template -> part
    const std::vector<ResourcePart> parts = resourceParts("VarnexNoise");
    ASSERT_FALSE(parts.empty());
    for (const ResourcePart& p : parts) {
        // A part may bring no strings or no dialogs; the function for them is then not set and
        // must not be called.
        if (p.strings) {
            for (const StringEntry& s : p.strings()) {
                ASSERT_NE(s.text, nullptr) << p.name << ' ' << s.id;
                // try_emplace leaves an entry that is already there alone, so it still points to
                // the first part that used the ID. Two parts may both define 7 as "Coordinates",
                // but a second part with another text for 7 fails and both part names are printed.
                auto [it, fresh] = seen.try_emplace(s.id, s.text, p.name);
                if (!fresh) {
                    EXPECT_EQ(it->second.first, s.text) << "string " << s.id << " in parts '" << it->second.second
                                                        << "' and '" << p.name << "'";
                }
            }
        }
        if (p.dialogs) {
            for (const DialogTemplate& d : p.dialogs()) {
                auto [it, fresh] = dialogs.try_emplace(d.id, p.name);
                // Templates follow a stricter rule than strings: an ID may appear once over all
                // parts, and even an identical copy fails.
                EXPECT_TRUE(fresh) << "dialog " << d.id << " in parts '" << it->second << "' and '" << p.name << "'";
            }
        }
    }

    const ModuleResources& merged = libraryResources("VarnexNoise");
    // seen holds one entry per ID, so a string shared by several parts has to be merged into one.
    ASSERT_EQ(merged.numStrings, static_cast<int>(seen.size()));
    for (int i = 1; i < merged.numStrings; ++i) EXPECT_LT(merged.strings[i - 1].id, merged.strings[i].id);
    for (const auto& [id, entry] : seen) EXPECT_EQ(text(id), entry.first) << id;
    EXPECT_EQ(merged.numDialogs, static_cast<int>(dialogs.size()));
    for (const auto& [id, part] : dialogs) EXPECT_NE(FindDialogTemplate(module(), id), nullptr) << id;
}

TEST(LibraryResources, StringsOfTheNoiseMapAndTheSharedRollouts) {
    struct Entry {
        int id;
        const char* text;
    };
    constexpr Entry entries[] = {
        {1, "Varnex's Noise Map"}, {2, "3D maps"},          {3, "VarnexNoise"},       {4, "Parameters"},
        {7, "Coordinates"},        {8, "Output"},           {12, "Distortion strength"}, {13, "Distortion map"},
        {14, "Worley (Voronoi)"},  {15, "Fractal"},         {16, "None"},             {17, "Turbulence"},
        {18, "fBm"},               {19, "Hetero Terrain"},  {20, "Hybrid Multi Fractal"}, {21, "Ridged Multi Fractal"},
        {22, "Fractal Gain"},      {23, "Fractal Offset"},  {24, "Fractal Lacunarity"}, {26, "Fractal H"},
        {27, "Minkovsky 0.5"},     {28, "Minkovsky 4"},     {38, "Distortion strength map"}, {39, "Use distortion"},
        {51, "Curve control"},     {66, "Curve param"},     {67, "Curve parameters"}, {72, "Map parameters"},
        {73, "Map1"},              {86, "Map14"},           {89, "MapOn1"},           {102, "MapOn14"},
        {117, "F1"},               {118, "F2"},             {119, "F3"},              {120, "F4"},
        {138, "UVWDist"},          {139, "Normal"},         {140, "Radial"},          {141, "Spherical"},
        {143, "fBm Turbulence"},   {223, "Simplex 3D"},     {224, "Simplex 4D"},      {225, "Perlin 2D"},
        {226, "Perlin 3D"},        {227, "Perlin 4D"},      {1051, "Color 1"},        {1052, "Color 2"},
        {1053, "Map 1"},           {1054, "Map 2"},         {1055, "Map 1 Enable"},   {1056, "Map 2 Enable"},
        {1057, "Noise Size"},      {1058, "Noise Phase"},   {1059, "Noise Levels"},   {1060, "Low Threshold"},
        {1061, "High Threshold"},  {1063, "Noise Function"}, {1066, "Simplex 2D"},    {1068, "Worley Distance"},
        {1069, "Fractal Type"},    {1070, "Worley Spread"}, {1071, "Linear"},         {1072, "Square"},
        {1073, "Manhattan"},       {1074, "Chebychev"},
    };
    for (const Entry& e : entries) EXPECT_EQ(text(e.id), e.text) << e.id;
    // The table above checks only the ends of the two runs; this covers them whole. n = 1 gives
    // IDs 73 and 89, n = 14 gives 86 and 102.
    for (int n = 1; n <= 14; ++n) {
        EXPECT_EQ(text(72 + n), "Map" + std::to_string(n));
        EXPECT_EQ(text(88 + n), "MapOn" + std::to_string(n));
    }
}

TEST(LibraryResources, NoiseMainRollout) {
    const DialogTemplate* d = FindDialogTemplate(module(), 101);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->width, 217);
    EXPECT_EQ(d->height, 258);
    std::vector<std::string> groups;
    for (const ControlTemplate& c : d->controls) {
        if (c.kind == ControlKind::Group) groups.push_back(c.text);
        EXPECT_LE(c.x + c.w, d->width) << c.id << ' ' << c.text;
        EXPECT_LE(c.y + c.h, d->height) << c.id << ' ' << c.text;
    }
    EXPECT_EQ(groups, (std::vector<std::string>{"General", "Noise Function", "Noise Fractal", "Mix", "Distortion"}));
    std::vector<std::string> labels;
    // Labels are gathered in template order, so moving one in the template changes the list. A
    // static control with an empty text would show as an empty entry and fail the comparison.
    for (const ControlTemplate& c : d->controls)
        if (c.kind == ControlKind::Static) labels.push_back(c.text);
    EXPECT_EQ(labels, (std::vector<std::string>{"Size:", "Low:", "High:", "UVW:", "Noise Type:", "Phase:", "Spread:",
                                                "F1:", "F2:", "F3:", "F4:", "Distance:", "Levels:", "Offset:", "Gain:",
                                                "Fractal Type:", "Lacunarity:", "Exponent:", "Color #1", "Color #2",
                                                "Use distortion:", "Strength:"}));
}

TEST(LibraryResources, NoiseMapParameterRollout) {
    const DialogTemplate* d = FindDialogTemplate(module(), 108);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->width, 217);
    EXPECT_EQ(d->height, 176);
    const char* labels[14] = {"Size", "Treshold low", "Treshold high", "Phase", "Spread", "F1",         "F2",
                              "F3",   "F4",           "Levels",        "Offset", "Gain",  "Lacunarity", "Exponent"};
    const int buttons[14] = {1033, 1034, 1035, 1036, 1037, 1038, 1039, 1040, 1041, 1042, 1043, 1044, 1045, 1046};
    // Buttons have consecutive IDs but the check boxes do not follow row order: the third row has
    // 1644, ahead of 1642 and 1643 in the next two.
    const int checks[14] = {1640, 1641, 1644, 1642, 1643, 1645, 1646, 1647, 1648, 1649, 1650, 1651, 1652, 1653};
    // 14 rows of 3 controls; the count is asserted because the loop indexes the list directly: row
    // 4 reads controls 12, 13 and 14 for label, button and check box.
    ASSERT_EQ(d->controls.size(), 42u);
    for (int row = 0; row < 14; ++row) {
        const ControlTemplate& label = d->controls[3 * row];
        const ControlTemplate& button = d->controls[3 * row + 1];
        const ControlTemplate& check = d->controls[3 * row + 2];
        EXPECT_EQ(label.kind, ControlKind::Static) << row;
        EXPECT_STREQ(label.text, labels[row]);
        EXPECT_EQ(button.kind, ControlKind::MapButton) << row;
        EXPECT_EQ(button.id, buttons[row]);
        EXPECT_EQ(check.kind, ControlKind::CheckBox) << row;
        EXPECT_EQ(check.id, checks[row]);
        EXPECT_EQ(label.y, button.y + 1) << row;
        if (row > 0) {
            EXPECT_GT(label.y, d->controls[3 * (row - 1)].y) << row;
        }
    }
}

TEST(LibraryResources, SharedCurveAndMappingRollouts) {
    const DialogTemplate* curve = FindDialogTemplate(module(), 104);
    ASSERT_NE(curve, nullptr);
    const ControlTemplate* enable = control(*curve, 1032);
    ASSERT_NE(enable, nullptr);
    EXPECT_EQ(enable->kind, ControlKind::CheckBox);
    const ControlTemplate* frame = control(*curve, 1008);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->kind, ControlKind::Static);
    EXPECT_EQ(frame->w, 206);
    EXPECT_EQ(frame->h, 130);
    // Looked up by text rather than ID. The kind is tested first, so the text is compared only for
    // static controls; std::string makes it a comparison of characters and not of pointers.
    EXPECT_TRUE(std::any_of(curve->controls.begin(), curve->controls.end(), [](const ControlTemplate& c) {
        return c.kind == ControlKind::Static && std::string(c.text) == "Use function curve:";
    }));

    const DialogTemplate* mapping = FindDialogTemplate(module(), 112);
    ASSERT_NE(mapping, nullptr);
    const ControlTemplate* lock = control(*mapping, 1115);
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(lock->kind, ControlKind::CheckButton);
    for (int id : {1018, 1065, 1066, 1071}) {
        ASSERT_NE(control(*mapping, id), nullptr) << id;
        EXPECT_EQ(control(*mapping, id)->kind, ControlKind::DropDown) << id;
    }
    for (int id : {1093, 1033, 1034}) {
        ASSERT_NE(control(*mapping, id), nullptr) << id;
        EXPECT_EQ(control(*mapping, id)->kind, ControlKind::CheckBox) << id;
    }
}

// The template kinds a control type binds to: a spinner is an edit box and its spinner.
std::vector<std::pair<int, ControlKind>> boundControls(const ParamDef& def) {
    // Control types outside these cases, radio buttons among them, give an empty list and are
    // therefore not checked against the template.
    switch (def.ctrlType) {
        case TYPE_SPINNER: return {{def.ctrlIDs[0], ControlKind::Edit}, {def.ctrlIDs[1], ControlKind::Spinner}};
        case TYPE_SINGLECHEKBOX: return {{def.ctrlIDs[0], ControlKind::CheckBox}};
        case TYPE_CHECKBUTTON: return {{def.ctrlIDs[0], ControlKind::CheckButton}};
        case TYPE_COLORSWATCH: return {{def.ctrlIDs[0], ControlKind::ColorSwatch}};
        case TYPE_TEXMAPBUTTON: return {{def.ctrlIDs[0], ControlKind::MapButton}};
        case TYPE_INTLISTBOX: return {{def.ctrlIDs[0], ControlKind::DropDown}};
        case TYPE_EDITBOX: return {{def.ctrlIDs[0], ControlKind::Edit}};
        default: return {};
    }
}

TEST(LibraryResources, EveryBoundControlIsInItsTemplate) {
    module();
    const int n = LibNumberClasses();
    ASSERT_GE(n, 1);
    for (int i = 0; i < n; ++i) {
        // Parameter block descriptions belong to ClassDesc2, so a class that offers only the plain
        // ClassDesc fails here.
        auto* cd = dynamic_cast<ClassDesc2*>(LibClassDesc(i));
        ASSERT_NE(cd, nullptr) << i;
        for (int b = 0; b < cd->NumParamBlockDescs(); ++b) {
            const ParamBlockDesc2* pbd = cd->GetParamBlockDesc(b);
            // Only blocks with an automatic rollout are held against a template; the others are
            // skipped with their titles and parameter names as well.
            if (!(pbd->flags & P_AUTO_UI)) continue;
            const DialogTemplate* d = FindDialogTemplate(module(), pbd->dlg_template);
            ASSERT_NE(d, nullptr) << cd->InternalName() << " block " << pbd->ID << " dialog " << pbd->dlg_template;
            std::set<int> ids;
            for (const ControlTemplate& c : d->controls) {
                // -1 may be repeated within a template, while another ID used twice would leave it
                // open which control a parameter binds to.
                if (c.id != -1) {
                    EXPECT_TRUE(ids.insert(c.id).second) << "dialog " << d->id << " control " << c.id;
                }
            }
            for (const ParamDef& def : pbd->Params()) {
                for (const auto& [id, kind] : boundControls(def)) {
                    const ControlTemplate* c = control(*d, id);
                    ASSERT_NE(c, nullptr) << cd->InternalName() << ' ' << def.int_name << " control " << id
                                          << " missing from dialog " << d->id;
                    EXPECT_EQ(c->kind, kind) << cd->InternalName() << ' ' << def.int_name << " control " << id;
                }
            }
            // A title or local name of 0 means none was given, so only nonzero IDs have to resolve
            // to a string.
            if (pbd->title) {
                EXPECT_NE(text(pbd->title), "<missing>") << cd->InternalName() << " title " << pbd->title;
            }
            for (const ParamDef& def : pbd->Params()) {
                if (def.local_name) {
                    EXPECT_NE(text(def.local_name), "<missing>") << cd->InternalName() << ' ' << def.int_name;
                }
            }
        }
        const char* name = cd->ClassName();
        EXPECT_TRUE(name && *name) << i;
    }
}

}  // namespace
}  // namespace varnex
