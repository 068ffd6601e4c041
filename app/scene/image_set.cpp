#include "app/scene/image_set.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "app/scene/map_params.h"
#include "host/bitmap_texture.h"
#include "host/image_files.h"

namespace varnex {

namespace fs = std::filesystem;

std::string scenePath(const std::string& sceneFile, const std::string& name) {
    const fs::path p(name);
    if (name.empty() || p.is_absolute()) return name;
    const fs::path folder = fs::path(sceneFile).parent_path();
    if (!fs::exists(fs::path(sceneFile))) return name;
    return (folder / p).lexically_normal().string();
}

namespace {

// Image files of a folder, in name order.
std::vector<std::string> imagesIn(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
        if (e.is_regular_file(ec) && isImageFileName(e.path().string())) out.push_back(e.path().string());
    }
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
    if (a && b && a->IsStdUVGen() && b->IsStdUVGen())
        static_cast<StdUVGen*>(a)->SetBlur(static_cast<StdUVGen*>(b)->GetBlur(0), 0);
}

ImageSet readImageSet(const LocatedJson& doc, const nlohmann::ordered_json& list, const std::string& pointer,
                      const std::string& mapName, Texmap* map) {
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
        const std::string path = scenePath(doc.fileName(), list[i].get<std::string>());
        std::error_code ec;
        if (fs::is_directory(path, ec)) {
            const std::vector<std::string> found = imagesIn(path);
            if (found.empty()) doc.fail(ip, what + ": the folder " + path + " holds no image files");
            files.insert(files.end(), found.begin(), found.end());
            set.entries.push_back(path.back() == '/' ? path : path + "/");
        } else {
            files.push_back(path);
            set.entries.push_back(path);
        }
    }
    set.first = block->Count(table);
    block->SetCount(table, set.first + static_cast<int>(files.size()));
    for (size_t k = 0; k < files.size(); ++k) {
        BitmapTex* b = newSetBitmap(files[k]);
        set.bitmaps.push_back(b);
        block->SetValue(table, 0, static_cast<Texmap*>(b), set.first + static_cast<int>(k));
    }
    return set;
}

nlohmann::ordered_json imageSetJson(const ImageSet& set, const std::string& folder) {
    // Whole paths without a trailing separator, so that a folder compares as its name.
    auto whole = [](const fs::path& p) {
        std::error_code ec;
        fs::path a = fs::absolute(p, ec);
        a = (ec ? p : a).lexically_normal();
        return a.has_filename() || a == a.root_path() ? a : a.parent_path();
    };
    std::error_code ec;
    const fs::path base = whole(folder.empty() ? fs::current_path(ec) : fs::path(folder));
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const std::string& entry : set.entries) {
        const bool isFolder = entry.back() == '/';
        const fs::path p = whole(entry);
        const fs::path rel = p.lexically_relative(base);
        std::string text = !rel.empty() && *rel.begin() != ".." ? rel.generic_string() : p.generic_string();
        if (isFolder && text.back() != '/') text += '/';
        out.push_back(text);
    }
    return out;
}

std::vector<std::string> imageErrors(const Scene& scene) {
    std::vector<std::string> out;
    std::set<Texmap*> seen;
    std::set<std::string> files;
    std::vector<Texmap*> todo;
    for (auto it = scene.maps().rbegin(); it != scene.maps().rend(); ++it) todo.push_back(it->second);
    while (!todo.empty()) {
        Texmap* m = todo.back();
        todo.pop_back();
        if (!m || !seen.insert(m).second) continue;
        if (BitmapTex* b = asBitmapTex(m)) {
            const std::string why = b->GetLoadError();
            const std::string path = b->GetMapName();
            if (!why.empty() && files.insert(path).second) out.push_back(path + ": " + why);
        }
        for (int i = m->NumSubTexmaps() - 1; i >= 0; --i) todo.push_back(m->GetSubTexmap(i));
    }
    return out;
}

}  // namespace varnex
