// The host's UV generator: where on an image a sample falls. A bitmap texture holds one as
// its coordinates; the standard one reads a map channel and applies offset, tiling and blur,
// keeping its settings in a parameter block of its own ("coords").
#pragma once

#include "host/params.h"

constexpr Class_ID STDUV_CLASS_ID(0x00005A17, 0x00000001);

// Parameter IDs of the standard generator's block.
enum StdUVParam : ParamID {
    uv_u_offset = 0,    // float, default 0: the image moves by this much along u
    uv_v_offset = 1,    // float, default 0
    uv_u_tiling = 2,    // float, default 1: repetitions over one unit of u
    uv_v_tiling = 3,    // float, default 1
    uv_u_tile = 4,      // bool, default on: repeat along u (off: nothing outside the image)
    uv_v_tile = 5,      // bool, default on
    uv_blur = 6,        // float, default 1: scales the lookup's footprint
    uv_map_channel = 7, // int, default 1: the map channel read
};

class UVGen : public ReferenceTarget {
public:
    // Reads the block at t into plain fields; narrows valid.
    virtual void Update(TimeValue t, Interval& valid) = 0;
    virtual void Reset() = 0;
    // The sample's place in the image's unit square (v up) and the widths of its footprint
    // there (the change per pixel, scaled by blur); wrapU and wrapV tell whether the image
    // repeats along each axis.
    virtual void GetUV(ShadeContext& sc, Point2& uv, Point2& duv, bool& wrapU, bool& wrapV) = 0;
    // How far uv moves per unit of the channel's u and v: the chain factor of derivatives.
    virtual Point2 GetScale() = 0;
    virtual int GetMapChannel() = 0;
    // True for the host's standard generator, which is a StdUVGen.
    virtual bool IsStdUVGen() { return false; }
};

class StdUVGen : public UVGen {
public:
    bool IsStdUVGen() override { return true; }
    virtual void SetBlur(float blur, TimeValue t) = 0;
    virtual float GetBlur(TimeValue t) = 0;
};

// A new standard generator at its defaults.
StdUVGen* GetNewDefaultUVGen();
