// The editor's model of one scene: the maps of a scene file, the map whose rollouts are open
// on the headless editor, the time, the animate switch and the preview. What the page asks
// for arrives here as small requests; each is checked, applied through the same rollouts,
// parameter blocks and maps as everywhere else, and answered with the whole state as JSON.
// Every member runs on the user-interface thread.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <vector>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "app/edit/preview.h"
#include "app/render/render_session.h"
#include "app/scene/scene.h"
#include "host/editor.h"
#include "host/window.h"

namespace varnex {

// A request that cannot be done: the HTTP status to answer and what was wrong.
class EditError : public std::runtime_error {
public:
    EditError(int status, const std::string& what) : std::runtime_error(what), status(status) {}
    int status;
};

class EditorSession {
public:
    // The scene read from path; its folder is the only place the session reads or writes.
    // previewSize: the longer side of the full preview in pixels.
    EditorSession(std::unique_ptr<Scene> scene, const std::filesystem::path& path, Preview& preview,
                  int previewSize = 512);
    ~EditorSession();
    EditorSession(const EditorSession&) = delete;
    EditorSession& operator=(const EditorSession&) = delete;

    using json = nlohmann::json;

    json state();
    // Opens the rollouts of the named map.
    json select(const std::string& map);
    // A user's edit of control id on rollout page: a number (spinner, edit box of a number),
    // true or false (check box, check button), a list position (drop-down), [r, g, b] (colour
    // swatch) or a text (edit box of a text). A button without a parameter is pressed.
    json setControl(int page, int id, const json& value);
    // A map button's slot gets a new map of a class ({"class": name}), another map of the
    // scene ({"map": name}) or none ({"map": null}).
    json assign(int page, int id, const json& what);
    // The curve control: {"op": "move", "index", "x", "y"}, {"op": "insert", "x", "y"},
    // {"op": "delete", "index"} or {"op": "reset"}.
    json curve(const json& request);
    json rollup(int page, bool open);
    // A mouse event on a custom control's window (the gradient key editor): {"event": "down",
    // "move", "up" or "menu", "x", "y" (client pixels), "alt"}; "menu" is the right button's
    // release. A menu event without "command" answers the pop-up menu the window shows, as
    // "menu": [{"text", "command"}], and chooses nothing; with "command" the same release
    // chooses it.
    json windowEvent(int page, int id, const json& event);
    json setTime(TimeValue t);
    json setAnimate(bool on);
    // {"view": ..., "output": ..., "size": "fit" or "full", "context": true or false}: the
    // preview's view and output; "full" renders at the scene's own size (for 1:1) in place of
    // the longer side at the preview size; "context" shows a sub-map in the render of the map
    // that holds it.
    json setPreview(const json& request);
    // The edits of the next request that share this name with the last undo step (the values
    // of one drag) join that step; empty: a step of its own.
    void setGesture(const std::string& gesture) { gesture_ = gesture; }
    // Goes back to the scene before the last edit (or forward again to the one after the edit
    // undone last), with the map edited shown at the time of the edit.
    json undo();
    json redo();
    // The autosave of a scene that ended with edits unsaved: restore brings its scene back as
    // an edit (undoable, unsaved); otherwise the autosave is removed.
    json recover(bool restore);
    // The file of the autosave beside the scene file: ".NAME~".
    std::filesystem::path autosavePath() const;
    // The images a chooser may offer: the image files of the scene folder and of its folders,
    // relative to it, in name order (hidden ones and links out of it left out).
    json images() const;
    // A small picture of an image of the folder: {"width", "height", "pixels"} (8-bit RGBA,
    // base64), its longer side at most size.
    json thumbnail(const std::string& file, int size);
    // A map's set of images (Quiltex's table of bitmaps): {"order": [positions]} keeps the
    // bitmaps at those positions, in that order.
    json arrangeImages(const json& request);
    // Writes the scene in canonical form to a file of the scene folder (its own file when
    // none is named); the file written becomes the session's file. Another file that exists
    // already is replaced only with overwrite.
    json save(const std::string& file, bool overwrite = false);
    // A new scene of one map of the class, as untitled.json of the folder (not written until
    // saved). Refused while there are unsaved edits unless discard.
    json newScene(const std::string& mapClass, bool discard = false);
    // Edited since the scene was read or last saved.
    bool modified() const { return modified_; }
    // Reads another scene of the folder in place of this one; a scene with a mistake is
    // refused and the open one kept, and so is any while there are unsaved edits unless
    // discard (which removes their autosave).
    json open(const std::string& file, bool discard = false);
    // The scene files of the folder.
    json files() const;

private:
    class Change;
    // One undo step: the scene's text before and after the edit, the map shown and the time.
    struct Step {
        std::string before, after, map, label, gesture;
        TimeValue time = 0;
    };

    // Puts the scene of a snapshot text in place of the one open, showing the named map at t,
    // the rollouts rolled up as they were.
    void restore(const std::string& text, const std::string& map, TimeValue t);
    // After a change: a new undo step when the scene's text changed, the modified mark, and
    // the autosave written (or removed once the scene is as saved).
    void noteEdit(const std::string& label);
    void writeAutosave();
    void removeAutosave();
    // Looks for an autosave of the scene file left by an editor that ended with edits unsaved.
    void findAutosave();
    Texmap* parentOf(Texmap* map) const;
    std::string snapshot() const;
    json imageSet();
    std::filesystem::path imageInFolder(const std::string& file) const;
    [[noreturn]] void refusedUnsaved(const std::string& what) const;

    // Takes a scene read from path: its time, view and output, its render map's rollouts.
    void adopt(std::unique_ptr<Scene> scene, const std::filesystem::path& path);
    void openRollouts();
    void closeRollouts();
    void restartPreview();
    void updateMaps();
    HWND pageAt(int page);
    std::filesystem::path inFolder(const std::string& file, bool mustExist) const;
    std::string nameOf(Texmap* m) const;
    json describePage(int index, HWND page);
    json describeCurve();
    HostWindow* windowAt(int page, int id);
    json mapTree() const;

    std::unique_ptr<Scene> scene_;
    std::filesystem::path path_, folder_;
    Preview& preview_;
    int previewSize_;
    Texmap* current_ = nullptr;
    HeadlessMtlParams imp_;
    ParamDlg* dlg_ = nullptr;
    TimeValue time_ = 0;
    bool animate_ = false;
    bool modified_ = false;
    std::string view_;
    OutputKind output_ = OutputKind::Color;
    uint64_t generation_ = 0;
    bool fullSize_ = false;
    int previewWidth_ = 0, previewHeight_ = 0;
    bool inContext_ = true;
    std::string text_, savedText_;  // the scene as text now and as last read or saved
    std::vector<Step> undo_, redo_;
    std::string gesture_;
    std::string autosaveError_;
    std::string recovery_;          // the text of an autosave found at start, until answered
    std::string opened_;            // the page a button asked the shell to open, for one answer
    std::map<std::string, json> thumbnails_;  // by file, size and modification time
    // The maps of the preview's tree are told a render runs while the preview may evaluate
    // them: from its start to the next change, both on this thread.
    std::unique_ptr<RenderSession> render_;
};

}  // namespace varnex
