// The noise map: maps a sample to texture space, optionally displaces and folds the point,
// computes one fractal noise value in 0..1, optionally reshapes it with the function value
// curve and mixes two colours or sub-maps by it. Thirteen noise settings and the size can
// each be scaled per sample by a parameter-driving sub-map.
#pragma once

#include <cmath>

#include "common/curve.h"
#include "common/viewport_texture.h"
#include "common/xyz_mapping.h"
#include "host/curve_control.h"
#include "host/params.h"
#include "host/texmap.h"
#include "host/texture_output.h"
#include "maps/noise/noise_params.h"
#include "noise/fractal_noise.h"

namespace varnex {

class VarnexNoise : public Texmap, public VarnexCurveCallback {
public:
    VarnexNoise();
    ~VarnexNoise() override;
    VarnexNoise(const VarnexNoise&) = delete;
    VarnexNoise& operator=(const VarnexNoise&) = delete;

    // Animatable.
    void GetClassName(TSTR& s) override { s = "VarnexNoise"; }
    Class_ID ClassID() override { return VARNEX_NOISE_CLASS_ID; }
    int NumSubs() override { return noiseref::count; }
    Animatable* SubAnim(int i) override { return GetReference(i); }
    TSTR SubAnimName(int i) override;
    int NumParamBlocks() override { return 4; }
    IParamBlock2* GetParamBlock(int i) override;
    IParamBlock2* GetParamBlockByID(BlockID id) override;

    // References.
    int NumRefs() override { return noiseref::count; }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle rtarg) override;
    RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message, bool propagate) override;
    RefTargetHandle Clone(RemapDir& remap) override;

    // MtlBase.
    void Update(TimeValue t, Interval& valid) override;
    void Reset() override;
    Interval Validity(TimeValue t) override;
    ParamDlg* CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) override;
    ULONG LocalRequirements(int subMtlNum) override;
    BOOL SupportTexDisplay() override { return TRUE; }
    void ActivateTexDisplay(BOOL onoff) override;
    DWORD_PTR GetActiveTexHandle(TimeValue t, TexHandleMaker& thmaker) override;

    // Texmap.
    AColor EvalColor(ShadeContext& sc) override;
    float EvalMono(ShadeContext& sc) override;
    Point3 EvalNormalPerturb(ShadeContext& sc) override;

    // Sub-maps: 0 map1, 1 map2, 2 map3 (distortion), 3 map4 (distortion strength), 4 to 17
    // bmap1 to bmap14.
    int NumSubTexmaps() override { return NOISE_NUM_SUBTEXMAPS; }
    Texmap* GetSubTexmap(int i) override;
    void SetSubTexmap(int i, Texmap* m) override;
    int SubTexmapOn(int i) override { return 1; }
    TSTR GetSubTexmapSlotName(int i) override;
    BOOL SetDlgThing(ParamDlg* dlg) override;

    // Reads useDistortion, noise_function and fractalType from the main block at time 0 into
    // the cached fields and greys out the controls of the open main rollout that do not apply.
    void applyEnableStates();

    ICurveCtl* curveControl() const { return curveCtl; }
    TextureOutput* textureOutput() const { return texout; }
    const XYZMapping& mapping() const { return xyz; }

    // Cached at Update.
    Color color1, color2;
    AColor swatch1{color1, 1.0f}, swatch2{color2, 1.0f};  // the colours with alpha 1
    bool map1Enabled = true, map2Enabled = true;
    float size = 25.0f;
    float thresholdLow = 0.0f, thresholdHigh = 1.0f;
    float phase = 0.0f, worleySpread = 3.0f;
    float wF1 = 1.0f, wF2 = 0.0f, wF3 = 0.0f, wF4 = 0.0f;
    float levels = 3.0f, fractalH = 0.5f, fractalOffset = 0.0f, fractalGain = 5.0f, fractalLacunarity = 2.0f;
    int noise_function = NOISE_PERLIN_3D, worleyDistance = 0, fractalType = FRACTAL_NONE, UVWdistortion = UVW_NORMAL;
    bool useDistortion = false;
    float distortionStr = 0.1f;
    bool bmapEnabled[noisemaps::count] = {true, true, true, true, true, true, true,
                                          true, true, true, true, true, true, true};
    bool enableCurve = false;
    bool anyParamMap = false;

private:
    // Steps shared by EvalColor and EvalNormalPerturb: the mapped point (with its scaled
    // derivatives when a colour sample filters, or the bump basis when basis is given),
    // displaced, divided by the size and folded. False when the mapping has no texture at
    // this sample.
    bool buildNoisePoint(ShadeContext& sc, Point3& p, Point3& dPdx, Point3& dPdy, Point3* basis) const;
    // The settings with the driving maps 2 to 14 applied, in that order.
    NoiseParams drivenParams(ShadeContext& sc) const;
    // EvalColor past its early answers when plainColour does not hold.
    [[gnu::noinline]] AColor shadedColour(ShadeContext& sc) const;
    // The texture output and the result cache applied to a sample's colour.
    AColor finishedColour(ShadeContext& sc, AColor c) const;
    // The colour sample's noise through the thresholds and the curve.
    float sampleNoise(ShadeContext& sc, const Point3& p, const Point3& dPdx, const Point3& dPdy,
                      const NoiseParams& np) const;
    // Copies the cached fields into params, the settings of every sample without driving maps.
    void storeParams();
    float driven(ShadeContext& sc, float value, int n) const;
    Texmap* bmap(int n) const { return subTex[4 + n - 1]; }
    // The factor that scales a point of size s (1 for a size of 0 or NaN).
    static float sizeFactor(float s) { return std::fabs(s) > 0.0f ? 1.0f / s : 1.0f; }

    IParamBlock2* xyzBlock = nullptr;
    IParamBlock2* pblock = nullptr;
    IParamBlock2* curveBlock = nullptr;
    IParamBlock2* mapBlock = nullptr;
    Texmap* subTex[NOISE_NUM_SUBTEXMAPS] = {};
    TextureOutput* texout = nullptr;
    ICurveCtl* curveCtl = nullptr;
    XYZMapping xyz;
    NoiseParams params;
    // Worked out at Update: the unfiltered noise for the settings' basis and fractal type,
    // the size's factor where no map drives the size.
    NoiseValueFunction noiseValueFn = nullptr;
    // The same for the map's own thresholds, as the plain colour sample takes it.
    NoiseValueFunction plainNoiseFn = nullptr;
    bool sizeDriven = false;
    // The common colour sample: the point only mapped and divided by the size, the map's own
    // settings, the two swatches and no curve; its steps need no check per sample.
    bool plainColour = false;
    float sizeScale = 1.0f / 25.0f;
    Interval ivalid = NEVER;
    ViewportTexture viewport;
};

// The main rollout's procedure: fills the four drop-down lists from the string table and
// selects the block's values in them.
class VarnexNoiseDlgProc : public ParamMap2UserDlgProc {
public:
    explicit VarnexNoiseDlgProc(VarnexNoise* m) : map_(m) {}
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    void SetThing(ReferenceTarget* m) override { map_ = static_cast<VarnexNoise*>(m); }
    void DeleteThis() override { delete this; }

private:
    VarnexNoise* map_;
};

// The curve rollout's procedure of the noise map.
class VarnexCurveDlgProcNOISE : public VarnexCurveDlgProcBase {
public:
    explicit VarnexCurveDlgProcNOISE(VarnexNoise* m) : VarnexCurveDlgProcBase(m, noiseref::curveControl) {}
};

}  // namespace varnex
