#include "app/tool/keys_command.h"

#include <cstdio>
#include <memory>

#include "app/render/image_writer.h"
#include "app/scene/scene.h"
#include "app/tool/plugin_path.h"
#include "host/core.h"
#include "host/editor.h"
#include "host/window.h"

namespace varnex {

bool keyEditorPicture(Texmap* map, TimeValue t, Image& image, std::string& error) {
    HeadlessMtlParams editor(t);
    ParamDlg* dlg = map->CreateParamDlg(nullptr, &editor);
    HostWindow* window = nullptr;
    // Takes the first control that has a window, in page order; the loop condition ends the outer
    // search once one is found.
    for (int i = 0; i < editor.NumRollupPages() && !window; ++i) {
        for (DialogControl& c : editor.GetRollupPage(i)->controls()) {
            if (c.window) {
                window = c.window;
                break;
            }
        }
    }
    if (window) {
        // Must come before the surface is read, so that the pixels are those of a finished paint.
        UpdateWindow(window);
        const PixelBuffer& px = window->surface();
        image.width = px.width;
        image.height = px.height;
        image.channels = 3;
        image.pixels.resize(static_cast<size_t>(px.width) * px.height * 3);
        for (int y = 0; y < px.height; ++y)
            for (int x = 0; x < px.width; ++x) {
                // A COLORREF is packed with red in the lowest byte, so the channels are taken
                // apart by macro and stored as red, green, blue from 0 to 1.
                const COLORREF c = px.at(x, y);
                float* out = &image.pixels[(static_cast<size_t>(y) * px.width + x) * 3];
                out[0] = GetRValue(c) / 255.0f;
                out[1] = GetGValue(c) / 255.0f;
                out[2] = GetBValue(c) / 255.0f;
            }
    } else {
        error = "its rollout has no key editor";
    }
    // The editor closes the rollouts before the map they show can go.
    if (dlg) dlg->DeleteThis();
    editor.DeleteAllRollupPages();
    // Only compared with null: the rollouts are closed by now, so the window must not be used any
    // more.
    return window != nullptr;
}

int keysCommand(const KeysOptions& o) {
    const LoadedPlugins plugins = loadPlugins(o.pluginPath);
    for (const std::string& e : plugins.errors) std::fprintf(stderr, "varnex: warning: %s\n", e.c_str());
    std::unique_ptr<Scene> scene;
    try {
        scene = readScene(o.scene);
    } catch (const SceneError& e) {
        std::fprintf(stderr, "varnex: %s\n", e.what());
        return 1;
    }
    if (!o.map.empty()) scene->render.map = o.map;
    Texmap* map = scene->renderMap();
    if (!map) {
        if (!o.map.empty())
            std::fprintf(stderr, "varnex: the scene has no map named %s\n", quotedText(o.map).c_str());
        else
            std::fprintf(stderr, "varnex: the scene has several maps; name the one to show (--map)\n");
        return 1;
    }
    std::string error;
    if (!canWriteImage(o.image, error)) {
        std::fprintf(stderr, "varnex: %s\n", error.c_str());
        return 1;
    }
    GetCOREInterface()->SetTime(o.time);
    Interval valid = FOREVER;
    for (const auto& [name, m] : scene->maps()) m->Update(o.time, valid);
    Image image;
    if (!keyEditorPicture(map, o.time, image, error)) {
        std::fprintf(stderr, "varnex: map \"%s\": %s\n", map->GetName().c_str(), error.c_str());
        return 1;
    }
    // The picture's bytes are the rollout's own: written as 8-bit data, unconverted.
    if (!writeImage(image, o.image, 8, error)) {
        std::fprintf(stderr, "varnex: %s\n", error.c_str());
        return 1;
    }
    std::printf("varnex: wrote %s (%d x %d, the key editor of \"%s\")\n", o.image.c_str(), image.width, image.height,
                map->GetName().c_str());
    return 0;
}

}  // namespace varnex
