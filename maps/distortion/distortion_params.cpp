// The class descriptor of the distortion map and the descriptions of its two parameter
// blocks, in the order they are made: main (ID 0), mapping (1).
#include "maps/distortion/distortion_params.h"

#include "common/map_class_desc.h"
#include "common/xyz_mapping.h"
#include "maps/distortion/VarnexDistortion.h"
#include "resources/plugin_module.h"
#include "resources/varnex_noise/distortion_ids.h"

namespace varnex {

namespace {

using VarnexDistortionClassDesc = VarnexMapClassDesc<VarnexDistortion>;

VarnexDistortionClassDesc distortionCD(IDS_DISTORTION_CLASS_NAME, VARNEX_DISTORTION_CLASS_ID, "VarnexMapping");

using namespace distortionmain;

ParamBlockDesc2 mainBlk(
    {distortion_params, "params", 0, &distortionCD, P_AUTO_CONSTRUCT | P_AUTO_UI, distortionref::params,
     IDD_DISTORTION_MAIN, IDS_DISTORTION_PARAMETERS, 0},
    {
        ParamDef(map3, "map3", TYPE_TEXMAP, 0, IDS_DISTORTION_TEXMAP_LABEL).ownersRef(distortionref::map3).subTexNo(2)
            .mapButton(IDC_DISTORTION_TEXMAP),
        ParamDef(map1, "map1", TYPE_TEXMAP, 0, IDS_DISTORTION_MAP_LABEL).ownersRef(distortionref::map1).subTexNo(0)
            .mapButton(IDC_DISTORTION_MAP),
        ParamDef(map2, "map2", TYPE_TEXMAP, 0, IDS_DISTORTION_STRENGTH_MAP_LABEL).ownersRef(distortionref::map2)
            .subTexNo(1).mapButton(IDC_DISTORTION_STRENGTH_MAP),
        ParamDef(useDistortion, "useDistortion", TYPE_BOOL, 0, IDS_DISTORTION_USE).def(false)
            .checkbox(IDC_DISTORTION_USE_DISTORTION),
        ParamDef(distortionStr, "distortionStr", TYPE_FLOAT, P_ANIMATABLE, IDS_DISTORTION_STRENGTH_LABEL).def(0.1f)
            .range(0.0f, 1000.0f)
            .spinner(EDITTYPE_FLOAT, IDC_DISTORTION_STR_EDIT, IDC_DISTORTION_STR_SPIN, 0.001f),
    });

// Unlike the other maps' mapping rollouts, this one starts open: the mapping is what the map
// is for.
XYZ_Desc xyzBlk(&distortionCD, distortion_mapping, distortionref::mapping, XYZ_CHANNEL_2D, XYZ_STRETCH, true);

}  // namespace

ClassDesc2* GetVarnexDistortionDesc() { return &distortionCD; }
ParamBlockDesc2& distortionMainDesc() { return mainBlk; }
ParamBlockDesc2& distortionMappingDesc() { return xyzBlk; }

}  // namespace varnex
