#include "app/scene/image_set.h"

#include <filesystem>
#include <set>

#include "host/bitmap_texture.h"

namespace varnex {

namespace fs = std::filesystem;

std::string scenePath(const std::string& sceneFile, const std::string& name) {
    const fs::path p(name);
    if (name.empty() || p.is_absolute()) return name;
    const fs::path folder = fs::path(sceneFile).parent_path();
    if (!fs::exists(fs::path(sceneFile))) return name;
    return (folder / p).lexically_normal().string();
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
