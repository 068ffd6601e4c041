// File names in scene files. A scene file names its files (a bitmap's image, a mesh object's
// file, the entries of a set of images) relative to its own folder or absolute; the maps see
// them as the tool does, relative to the working folder. A scene written back names each file
// again for the folder it is written into, so that reading it finds the same files whatever the
// working folder and wherever the scene lies:
//
//   read examples/wall.json, "images/a.jpg"  ->  the maps see examples/images/a.jpg
//   written to examples/copy.json            ->  "images/a.jpg"
//   written to /tmp/copy.json                ->  "/work/repo/examples/images/a.jpg"
#pragma once

#include <string>
#include <unordered_map>

namespace varnex {

// A file name of a scene file as the maps see it: relative names are taken from the scene
// file's folder; absolute ones, and every name of a scene given as text without a file,
// stay as they are.
std::string scenePath(const std::string& sceneFile, const std::string& name);

// How a scene file gave the names the maps see, for writing them again.
class GivenFileNames {
public:
    // The scene was read from sceneFile (a name of a scene given as text, without a file, is
    // none): the folder standard output writes for.
    void readFrom(const std::string& sceneFile);
    // The maps see as seen a name the scene file gave as given.
    void note(const std::string& seen, const std::string& given);

    // The name of the file seen for a scene file written into folder. Empty: the text is shown
    // in place of the scene read (standard output), for its folder, or for the working folder
    // where it was given as text. A name given absolute stays as it was given. Others are
    // written relative to folder where the file lies under it, also with "../" where the name
    // was given with "../" and the file and the folder share more than the root; else whole.
    // A name that ends in '/' (a folder of a set of images) keeps its '/'. Names the file never
    // gave (set later) are taken as given as they stand.
    std::string written(const std::string& seen, const std::string& folder) const;

private:
    std::string home_;  // the whole folder of the scene file read; empty: none
    struct Form {
        bool absolute = false;  // given as a whole path
        bool climbs = false;    // given leading out of the scene file's folder ("../")
    };
    static Form formOf(const std::string& given);
    std::unordered_map<std::string, Form> forms_;
};

}  // namespace varnex
