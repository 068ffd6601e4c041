// The small pieces that the maps of library VarnexNoise do the same way: the bump's step,
// the swatch mono and the mapping's requirements; their strings and drop-down lists; their
// parameter blocks and sub-maps among their references; their texture-output rollout; a
// changed block's rollout entry and viewport image; the parameter-driving sub-maps. Each map
// keeps its own fields and reference numbering; these only do the part that is alike.
#pragma once

#include <initializer_list>

#include "common/viewport_texture.h"
#include "common/xyz_mapping.h"
#include "host/params.h"
#include "host/texmap.h"
#include "host/texture_output.h"
#include "host/ui.h"
#include "resources/plugin_module.h"

namespace varnex {

// A float parameter of a map's block: animatable, with its default, its range and its spinner.
inline ParamDef floatParam(ParamID id, const char* name, int label, float def, float lo, float hi, int edit, int spin) {
    return ParamDef(id, name, TYPE_FLOAT, P_ANIMATABLE, label).def(def).range(lo, hi).spinner(EDITTYPE_FLOAT, edit, spin);
}

// The bump of the noise, wood and tile maps takes one-sided differences over a step of 0.001
// texture units and divides by the step as stored: 999.99994 is the float just below 1000.
constexpr float kBumpStep = 0.001f;
constexpr float kBumpScale = 999.99994f;

// A colour swatch's mono value in the bumps of the wood and tile maps: the channels summed
// blue first, then a third of the sum.
inline float colorMono(const Color& c) { return (c.b + c.g + c.r) * 0.33333334f; }

// LocalRequirements of a map with that mapping: texture coordinates for the 2D and the
// real-world channel, nothing for object, world and screen space.
inline ULONG mappingRequirements(const XYZMapping& xyz) {
    return xyz.type == XYZ_CHANNEL_2D || xyz.type == XYZ_CHANNEL_REAL_WORLD ? MTLREQ_UV : 0;
}

// String id of the library's table; empty when the table lacks it.
inline TSTR resourceText(int id) {
    const char* s = loadResourceString(id);
    return s ? TSTR(s) : TSTR();
}

// Appends string id of the library's table to a drop-down list; an empty entry when the
// table lacks it.
inline void addStringItem(DialogControl& list, int id) {
    const char* s = loadResourceString(id);
    list.addItem(s ? s : "");
}

// Refills a drop-down list with the strings ids[0] to ids[count - 1], in that order.
inline void fillList(DialogControl& list, const int* ids, int count) {
    list.resetItems();
    for (int k = 0; k < count; ++k) addStringItem(list, ids[k]);
}

// Refills a drop-down list with count strings whose ids follow each other from first.
inline void fillListFrom(DialogControl& list, int first, int count) {
    list.resetItems();
    for (int k = 0; k < count; ++k) addStringItem(list, first + k);
}

// The parameter block a reference slot receives, or none when the target is something else
// (or nothing).
inline IParamBlock2* asParamBlock(RefTargetHandle r) {
    return r && r->SuperClassID() == PARAMETER_BLOCK2_CLASS_ID ? static_cast<IParamBlock2*>(r) : nullptr;
}

// Block i of a map's blocks listed in the order of their indices; none past the end.
inline IParamBlock2* blockAt(std::initializer_list<IParamBlock2*> blocks, int i) {
    return i >= 0 && i < static_cast<int>(blocks.size()) ? blocks.begin()[i] : nullptr;
}

// The first of a map's blocks, in the order given, whose ID is id; missing blocks are passed
// over. None when no block has that ID.
inline IParamBlock2* blockByID(std::initializer_list<IParamBlock2*> blocks, BlockID id) {
    for (IParamBlock2* b : blocks) {
        if (b && b->ID() == id) return b;
    }
    return nullptr;
}

// A stored value as one sample sees it: times the driving map's mono value when the map is
// assigned and switched on, the stored value itself otherwise.
inline float drivenValue(ShadeContext& sc, float value, Texmap* map, bool enabled) {
    return map && enabled ? value * map->EvalMono(sc) : value;
}

// Appends the texture output's rollout to the map's rollouts, when both exist.
inline void addOutputRollout(IAutoMParamDlg* masterDlg, TextureOutput* texout, HWND hwMtlEdit, IMtlParams* imp) {
    if (!masterDlg || !texout) return;
    if (ParamDlg* outDlg = texout->CreateParamDlg(hwMtlEdit, imp)) masterDlg->AddDlg(outDlg);
}

// SetDlgThing of a map with a texture output: an output rollout is handed the map's output.
// False for any other rollout, and when the map has no output.
inline BOOL handOverOutputRollout(ParamDlg* dlg, TextureOutput* texout) {
    if (dlg && texout && dlg->ClassID() == TEXOUT_CLASS_ID) {
        dlg->SetThing(texout);
        return TRUE;
    }
    return FALSE;
}

// A block of the map sent REFMSG_CHANGE: its rollout redraws the changed parameter (all of
// them when the change names none), and a change of a named parameter drops the viewport
// image.
inline void blockChanged(IParamBlock2& block, ParamBlockDesc2& desc, ViewportTexture& viewport) {
    const ParamID changing = block.LastNotifyParamID();
    desc.InvalidateUI(changing);
    if (changing != -1) viewport.release();
}

// The sub-map slot that reference i holds, for a map whose count sub-maps take the
// references first to first + count - 1; -1 for every other reference.
constexpr int subTexSlot(int i, int first, int count) { return i >= first && i < first + count ? i - first : -1; }

// Updates each sub-map the map has at t, narrowing valid.
template <int N>
void updateSubTexmaps(Texmap* const (&subTex)[N], TimeValue t, Interval& valid) {
    for (Texmap* m : subTex) {
        if (m) m->Update(t, valid);
    }
}

// Gives the copy a clone of each sub-map the original has, at the same reference numbers.
template <int N>
void cloneSubTexmaps(ReferenceMaker& copy, Texmap* const (&subTex)[N], int first, RemapDir& remap) {
    for (int i = 0; i < N; ++i) {
        if (subTex[i]) copy.ReplaceReference(first + i, remap.CloneRef(subTex[i]));
    }
}

}  // namespace varnex
