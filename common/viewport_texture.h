// The viewport image a map keeps for the host's interactive display: the map rendered over
// the unit square by the host, turned into a display handle, and kept while the map's
// validity covers the time asked for.
#pragma once

#include "host/texmap.h"

namespace varnex {

class ViewportTexture {
public:
    // The cached handle while its image still holds at t; otherwise a new image of map.
    DWORD_PTR handle(Texmap& map, TimeValue t, TexHandleMaker& thmaker) {
        if (handle_ && valid_.InInterval(t)) return handle_;
        release();
        valid_ = FOREVER;
        const HostBitmap image = map.GetVPDisplayDIB(t, thmaker, valid_);
        handle_ = thmaker.CreateHandle(image);
        return handle_;
    }

    // Forgets the image (display switched off, a parameter changed, the map goes away).
    void release() {
        handle_ = 0;
        valid_.SetEmpty();
    }

    bool held() const { return handle_ != 0; }

private:
    DWORD_PTR handle_ = 0;
    Interval valid_ = NEVER;
};

}  // namespace varnex
