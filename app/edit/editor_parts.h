// A running editor's parts in the order they are made and must end: the preview, the
// user-interface thread, and the session that the thread owns (made and ended on it).
#pragma once

#include <filesystem>
#include <memory>

#include "app/edit/editor_session.h"
#include "app/edit/preview.h"
#include "app/edit/ui_thread.h"
#include "app/scene/scene.h"

namespace varnex {

struct EditorParts {
    // Reads the scene on the user-interface thread; SceneError when it has a mistake.
    EditorParts(const std::filesystem::path& scene, int previewSize) {
        ui.call([&] {
            session = std::make_unique<EditorSession>(readScene(scene.string()), scene, preview, previewSize);
            return 0;
        });
    }
    ~EditorParts() { close(); }
    EditorParts(const EditorParts&) = delete;
    EditorParts& operator=(const EditorParts&) = delete;

    // Ends the session on its thread, then the thread and the preview.
    void close() {
        if (session) {
            preview.stop();
            ui.call([&] {
                session.reset();
                return 0;
            });
        }
        ui.stop();
        preview.shutdown();
    }

    Preview preview;
    UiThread ui;
    std::unique_ptr<EditorSession> session;
};

}  // namespace varnex
