/*
 * Expands the "images" list of a map into bitmap textures, writes such a list back, and gathers
 * the load errors of a scene's bitmaps. readImageSet first finds the table to fill, then collects
 * and counts the files of all entries, and only then changes the map, so an entry that fails
 * leaves the table as it was. The entries it keeps in the ImageSet, together with the forms noted
 * in GivenFileNames, are what imageSetJson needs later.
 */
#include "app/scene/image_set.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "app/scene/map_params.h"
#include "host/bitmap_texture.h"
#include "host/image_files.h"

namespace varnex {

namespace fs = std::filesystem;

namespace {

// Image files of a folder, in name order; the listing stops past most of them (more than
// most are found: the caller refuses the set).
std::vector<std::string> imagesIn(const fs::path& folder, size_t most) {
    std::vector<std::string> out;
    std::error_code ec;
    // A folder that cannot be opened gives an empty listing through ec, which the caller reports
    // as a folder without images.
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
        if (e.is_regular_file(ec) && isImageFileName(e.path().string())) out.push_back(e.path().string());
        // One file past the bound is enough for the caller to see the excess: with room for 2, the
        // third image ends the listing, unsorted.
        if (out.size() > most) return out;
    }
    // The file system lists a folder in no fixed order; sorting gives the same set on each read.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

BitmapTex* newSetBitmap(const std::string& file) {
    BitmapTex* b = NewDefaultBitmapTex();
    b->SetName(fs::path(file).filename().string());
    if (IParamBlock2* bp = b->GetParamBlock(0)) bp->SetValue(bmtex_filename, 0, file.c_str());
    return b;
}

void takeHandedDown(BitmapTex* to, BitmapTex* from) {
    to->SetFilterType(from->GetFilterType());
    UVGen* a = to->GetTheUVGen();
    UVGen* b = from->GetTheUVGen();
    // The casts hold only for standard UV generators; with another kind on either side, only the
    // filter type is carried over.
    if (a && b && a->IsStdUVGen() && b->IsStdUVGen())
        static_cast<StdUVGen*>(a)->SetBlur(static_cast<StdUVGen*>(b)->GetBlur(0), 0);
}

ImageSet readImageSet(const LocatedJson& doc, const nlohmann::ordered_json& list, const std::string& pointer,
                      const std::string& mapName, Texmap* map, GivenFileNames& names) {
    const std::string what = "map \"" + mapName + "\": \"images\"";
    if (!list.is_array()) doc.fail(pointer, what + " is a list of image files and folders");
    IParamBlock2* block = nullptr;
    ParamID table = -1;
    for (IParamBlock2* b : paramBlocks(map)) {
        for (const ParamDef& d : b->GetDesc()->Params())
            if (!block && d.type == TYPE_TEXMAP_TAB) {
                block = b;
                table = d.id;
            }
    }
    // The last argument places the error at the line of the key instead of its value.
    if (!block) doc.fail(pointer, what + ": the map holds no set of sub-maps", true);

    ImageSet set;
    set.map = map;
    set.block = block->ID();
    set.table = table;
    std::vector<std::string>& files = set.files;
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string ip = LocatedJson::child(pointer, i);
        if (!list[i].is_string() || list[i].get_ref<const std::string&>().empty())
            doc.fail(ip, what + " lists file and folder names, not " + list[i].dump());
        const std::string& given = list[i].get_ref<const std::string&>();
        const std::string path = scenePath(doc.fileName(), given);
        std::error_code ec;
        // This cannot wrap below zero, since both branches fail before files grows past
        // MAX_SET_IMAGES. With 9998 files held, room is 2, and a folder of three images is
        // refused.
        const size_t room = MAX_SET_IMAGES - files.size();
        const auto tooMany = [&](const std::string& with) {
            doc.fail(ip, what + " has more than " + std::to_string(MAX_SET_IMAGES) + " images" + with);
        };
        if (fs::is_directory(path, ec)) {
            const std::vector<std::string> found = imagesIn(path, room);
            if (found.empty()) doc.fail(ip, what + ": the folder " + path + " holds no image files");
            if (found.size() > room) tooMany(" with those of the folder " + path);
            files.insert(files.end(), found.begin(), found.end());
            // Its files are given as the folder is, for when they are written as maps of their own.
            for (const std::string& f : found) names.note(f, given);
            // The closing '/' marks the entry as a folder for GivenFileNames::written, which puts
            // it back after its path handling has dropped it.
            set.entries.push_back(path.back() == '/' ? path : path + "/");
        } else {
            if (room == 0) tooMany("");
            files.push_back(path);
            set.entries.push_back(path);
        }
        // Noted under the entry's final text, with the '/' added, because written finds the form
        // by the same string.
        names.note(set.entries.back(), given);
    }
    // Taken before the table grows, so sub-maps already there keep their places: with 2 present
    // and 3 files, the count becomes 5 and the new bitmaps go to 2, 3 and 4.
    set.first = block->Count(table);
    block->SetCount(table, set.first + static_cast<int>(files.size()));
    for (size_t k = 0; k < files.size(); ++k) {
        BitmapTex* b = newSetBitmap(files[k]);
        set.bitmaps.push_back(b);
        block->SetValue(table, 0, static_cast<Texmap*>(b), set.first + static_cast<int>(k));
    }
    return set;
}

nlohmann::ordered_json imageSetJson(const ImageSet& set, const GivenFileNames& names, const std::string& folder) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    // Entries are written, not the files they stood for, so a folder stays one name and is listed
    // anew when the scene is read again.
    for (const std::string& entry : set.entries) out.push_back(names.written(entry, folder));
    return out;
}

std::vector<std::string> imageErrors(const Scene& scene) {
    std::vector<std::string> out;
    std::set<Texmap*> seen;
    std::set<std::string> files;
    std::vector<Texmap*> todo;
    // The stack gives back the last map pushed first, so pushing in reverse visits the maps in
    // scene order; the sub-maps below are pushed in reverse for the same reason.
    for (auto it = scene.maps().rbegin(); it != scene.maps().rend(); ++it) todo.push_back(it->second);
    while (!todo.empty()) {
        Texmap* m = todo.back();
        todo.pop_back();
        // Skips empty slots and maps already visited; a sub-map shared by several parents is
        // checked once, and a loop among maps would still end.
        if (!m || !seen.insert(m).second) continue;
        if (BitmapTex* b = asBitmapTex(m)) {
            const std::string why = b->GetLoadError();
            const std::string path = b->GetMapName();
            // A path enters files only when it has an error, so of several failing bitmaps with
            // one path the first gives the reason.
            if (!why.empty() && files.insert(path).second) out.push_back(path + ": " + why);
        }
        for (int i = m->NumSubTexmaps() - 1; i >= 0; --i) todo.push_back(m->GetSubTexmap(i));
    }
    return out;
}

}  // namespace varnex
