// The host's bitmap texture: an image file shown over its UV generator's coordinates, with
// three filterings of the lookup (pyramidal: mip-mapped through OpenImageIO's texture
// system, summed area: the mean under the sample's footprint from a table of our own, none:
// the pixel itself). Colours come premultiplied by the file's alpha (1 where it has none);
// float files hold scene-linear values and are shown as display values. A file that cannot
// be read leaves the map transparent black and its reason in GetLoadError.
#pragma once

#include <string>

#include "host/params.h"
#include "host/uv_generator.h"

constexpr Class_ID BMTEX_CLASS_ID(0x240, 0);

// Parameter IDs of the bitmap's block "bitmap".
enum BitmapParam : ParamID {
    bmtex_filtering = 8,  // int: FILTER_PYR, FILTER_SAT or FILTER_NADA
    bmtex_coords = 14,    // the UV generator, the bitmap's reference 1
    bmtex_filename = 16,  // string: the image file
};

// Filterings of a lookup.
enum BitmapFilter { FILTER_PYR = 0, FILTER_SAT = 1, FILTER_NADA = 2 };

class BitmapTex : public Texmap {
public:
    virtual void SetFilterType(int filter) = 0;
    virtual int GetFilterType() = 0;
    virtual void SetMapName(const char* path) = 0;
    virtual const char* GetMapName() = 0;
    virtual UVGen* GetTheUVGen() = 0;
    // Reads the image file again (forgetting what any cache kept of it) and tells the
    // map's dependents that it changed.
    virtual void ReloadBitmapAndUpdate() = 0;
    // Why the file cannot be shown, empty while it can; known after Update (the header) or
    // after the lookup that tried to read the pixels.
    virtual std::string GetLoadError() = 0;
};

// A new bitmap texture without a file.
BitmapTex* NewDefaultBitmapTex();

// The bitmap texture behind a map, or none when the map is something else.
inline BitmapTex* asBitmapTex(Animatable* a) {
    return a && a->SuperClassID() == TEXMAP_CLASS_ID && a->ClassID() == BMTEX_CLASS_ID ? static_cast<BitmapTex*>(a)
                                                                                       : nullptr;
}
