// The host's standard texture output: output amount, RGB level and offset, invert, clamp,
// alpha from RGB intensity and bump amount, applied to a map's results. Its defaults leave
// every value unchanged. It keeps its settings in a parameter block of its own ("output"),
// so scene files and the rollout set them like any other parameter.
#pragma once

#include "host/params.h"

constexpr Class_ID TEXOUT_CLASS_ID(0x00001A2B, 0x0000C0DE);

// Parameter IDs of the output block.
enum TexOutParam : ParamID {
    texout_output_amount = 0,  // float, default 1
    texout_rgb_level = 1,      // float, default 1
    texout_rgb_offset = 2,     // float, default 0
    texout_invert = 3,         // bool, default off
    texout_clamp = 4,          // bool, default off
    texout_alpha_from_rgb = 5, // bool, default off
    texout_bump_amount = 6,    // float, default 1
};

class TextureOutput : public ReferenceTarget {
public:
    // Reads the block at t into plain fields; narrows valid.
    virtual void Update(TimeValue t, Interval& valid) = 0;
    virtual void Reset() = 0;
    // Colour filter: invert (1 - rgb), then rgb * level + offset, then times the output
    // amount, then clamp to 0..1 when on; alpha from the RGB mean when on.
    virtual AColor Filter(const AColor& c) = 0;
    virtual float Filter(float f) = 0;
    // Vector filter: the bump scaled by the bump amount, negated when inverted.
    virtual Point3 Filter(const Point3& n) = 0;
    virtual ParamDlg* CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) = 0;
    virtual IParamBlock2* GetParamBlock(int i) override = 0;

    // True while Filter(AColor) returns every colour bit for bit as given, so that a map may
    // leave the call out; an output that does not know says false.
    bool leavesColours() const { return leavesColours_; }
    // The same for Filter(Point3) and every vector.
    bool leavesVectors() const { return leavesVectors_; }

protected:
    bool leavesColours_ = false;
    bool leavesVectors_ = false;
};

// A new texture output at its defaults.
TextureOutput* GetNewDefaultTextureOutput();
