// `varnex keys SCENE --map NAME -o ramp.png`: the key editor's picture of a map, as its rollout
// shows it: the rollout opened headless, its key editor window painted, its pixels written.
#pragma once

#include <string>

#include "app/render/renderer.h"
#include "host/texmap.h"

namespace varnex {

struct KeysOptions {
    std::string scene, map, image, pluginPath;
    TimeValue time = 0;
};

// The picture of the first key editor window among map's rollouts; false with a message when
// its rollouts have none.
bool keyEditorPicture(Texmap* map, TimeValue t, Image& image, std::string& error);

// Exit code: 0 written, 1 the scene, the map or the image failed.
int keysCommand(const KeysOptions& options);

}  // namespace varnex
