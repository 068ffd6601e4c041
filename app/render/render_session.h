// A render as the maps see it: every map of the rendered tree is told that a render begins
// (RenderBegin) before the first sample and that it ended (RenderEnd) when the session goes.
// Material-editor views pass RENDERBEGIN_IN_MEDIT, production views 0.
#pragma once

#include <algorithm>
#include <vector>

#include "host/texmap.h"

namespace varnex {

class RenderSession {
public:
    RenderSession(Texmap* root, TimeValue t, ULONG flags) : t_(t) {
        collect(root);
        for (Texmap* m : maps_) m->RenderBegin(t, flags);
    }
    ~RenderSession() {
        for (Texmap* m : maps_) m->RenderEnd(t_);
    }
    RenderSession(const RenderSession&) = delete;
    RenderSession& operator=(const RenderSession&) = delete;

    const std::vector<Texmap*>& maps() const { return maps_; }

private:
    // Each map of the tree once, the root first; a map shared by several slots is told once.
    void collect(Texmap* m) {
        if (!m || std::find(maps_.begin(), maps_.end(), m) != maps_.end()) return;
        maps_.push_back(m);
        for (int i = 0; i < m->NumSubTexmaps(); ++i) collect(m->GetSubTexmap(i));
    }

    TimeValue t_;
    std::vector<Texmap*> maps_;
};

}  // namespace varnex
