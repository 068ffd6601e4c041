// Materials' base and texture maps: what the host asks of a map.
#pragma once

#include <memory>
#include <vector>

#include "host/references.h"
#include "host/shading.h"

class ParamDlg;
class IMtlParams;
class Texmap;

// Requirement flag: the map needs texture coordinates (map channels).
constexpr ULONG MTLREQ_UV = 16;

// RenderBegin flag: the render is the material editor's sample view.
constexpr ULONG RENDERBEGIN_IN_MEDIT = 1;

// A rollout set shown for one object in the material editor.
class ParamDlg {
public:
    virtual ~ParamDlg() = default;
    virtual Class_ID ClassID() = 0;
    virtual void SetThing(ReferenceTarget* m) = 0;
    virtual ReferenceTarget* GetThing() = 0;
    virtual void SetTime(TimeValue t) {}
    virtual void ReloadDialog() {}
    virtual void DeleteThis() = 0;
    virtual void ActivateDlg(BOOL onOff) {}
};

// An image in memory, rows from the top, as the host hands it to the viewport texture maker.
struct HostBitmap {
    int width = 0, height = 0;
    std::vector<AColor> pixels;  // width * height
};

// Turns a rendered image into a display handle.
class TexHandleMaker {
public:
    virtual ~TexHandleMaker() = default;
    virtual DWORD_PTR CreateHandle(const HostBitmap& image) = 0;
};

// The display handle of a viewport texture.
class TexHandle {
public:
    virtual ~TexHandle() = default;
    virtual DWORD_PTR GetHandle() = 0;
    virtual void DeleteThis() { delete this; }
};

class MtlBase : public ReferenceTarget {
public:
    const TSTR& GetName() const { return name_; }
    void SetName(const TSTR& n) { name_ = n; }
    int GetGBufID() const { return gbufID_; }
    void SetGBufID(int id) { gbufID_ = id; }

    virtual void Update(TimeValue t, Interval& valid) = 0;
    virtual void Reset() = 0;
    virtual Interval Validity(TimeValue t) = 0;
    virtual ParamDlg* CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) = 0;
    // What this object itself needs from the renderer (MTLREQ_ flags).
    virtual ULONG LocalRequirements(int subMtlNum) { return 0; }
    // Its own requirements and those of its sub-maps.
    virtual ULONG Requirements(int subMtlNum);
    // Called by the renderer before and after every render of a material that uses this
    // object; flags RENDERBEGIN_IN_MEDIT for a material-editor render, 0 for a production one.
    virtual int RenderBegin(TimeValue t, ULONG flags = 0) { return 1; }
    virtual int RenderEnd(TimeValue t) { return 1; }
    virtual BOOL SupportTexDisplay() { return FALSE; }
    virtual void ActivateTexDisplay(BOOL onoff) {}
    virtual DWORD_PTR GetActiveTexHandle(TimeValue t, TexHandleMaker& thmaker) { return 0; }

    SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }

protected:
    // Copies name and G-buffer number; the map's Clone calls it.
    void copyBase(const MtlBase& from) { name_ = from.name_; gbufID_ = from.gbufID_; }

private:
    TSTR name_;
    int gbufID_ = 0;
};

// The sub-map face of a map: numbered texture slots.
class ISubMap {
public:
    virtual ~ISubMap() = default;
    virtual int NumSubTexmaps() { return 0; }
    virtual Texmap* GetSubTexmap(int i) { return nullptr; }
    virtual void SetSubTexmap(int i, Texmap* m) {}
    virtual int SubTexmapOn(int i) { return 1; }
    virtual TSTR GetSubTexmapSlotName(int i) { return TSTR(); }
    // The slot name as the track view shows it: the slot name and the sub-map's name.
    TSTR GetSubTexmapTVName(int i);
    // The output rollout of another map is handed over; true when this map took it.
    virtual BOOL SetDlgThing(ParamDlg* dlg) { return FALSE; }
};

class Texmap : public MtlBase, public ISubMap {
public:
    virtual AColor EvalColor(ShadeContext& sc) = 0;
    // The mean of the colour, unless the map knows better.
    virtual float EvalMono(ShadeContext& sc) { return Intens(EvalColor(sc)); }
    // A camera-space bump vector.
    virtual Point3 EvalNormalPerturb(ShadeContext& sc) = 0;

    ULONG Requirements(int subMtlNum) override;

    // The host renders the map over the unit square of channel 1 into an image of w x h
    // (64 x 64 when not forced) for the viewport; valid is narrowed by the map's validity.
    HostBitmap GetVPDisplayDIB(TimeValue t, TexHandleMaker& thmaker, Interval& valid, BOOL mono = FALSE,
                               int forceW = 0, int forceH = 0);
};

inline Texmap* toTexmap(ReferenceTarget* r) {
    return (r && r->SuperClassID() == TEXMAP_CLASS_ID) ? static_cast<Texmap*>(r) : nullptr;
}
