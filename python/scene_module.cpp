// varnex.Scene and the module's other names over the tool's own libraries: the plug-ins
// loaded as the tool loads them, scenes read, edited and written by the scene reader and
// writer, rendered and baked by the renderer and the bake, and images written by the tool's
// image writer with its colour policy. Long work runs with the GIL released on a thread of
// its own while the calling thread watches for Ctrl-C, which stops the work at its next
// pixel and raises KeyboardInterrupt.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "app/bake/bake.h"
#include "app/bake/uv_layout.h"
#include "app/render/image_writer.h"
#include "app/render/interrupt.h"
#include "app/render/render_session.h"
#include "app/render/renderer.h"
#include "app/scene/image_set.h"
#include "app/scene/map_params.h"
#include "app/scene/mesh_objects.h"
#include "app/scene/scene.h"
#include "app/scene/suggest.h"
#include "app/tool/color_space.h"
#include "app/tool/params_command.h"
#include "app/tool/plugin_path.h"
#include "app/tool/render_command.h"
#include "host/core.h"
#include "python/module.h"

namespace varnex::python {

namespace {

namespace fs = std::filesystem;

// ---- plug-ins

// Where the plug-ins are for this module: beside it in a build tree (build/python/varnex ->
// build/bin), or in an installed tree (lib/pythonX.Y/site-packages/varnex -> lib/varnex/plugins).
std::string ownPluginFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&ownPluginFolder), &info) || !info.dli_fname) return "";
    std::error_code ec;
    const fs::path here = fs::canonical(info.dli_fname, ec).parent_path();
    for (const fs::path& f : {here / ".." / ".." / "bin", here / ".." / ".." / ".." / "varnex" / "plugins"}) {
        const fs::path real = fs::weakly_canonical(f, ec);
        if (!ec && fs::is_directory(real, ec)) return real.string();
    }
    return "";
}

std::mutex pluginMutex;
// Held for the life of the process: maps of the scenes still alive run the plug-ins' code.
LoadedPlugins* plugins = nullptr;

// Loads the plug-ins once: those of $VARNEX_PLUGIN_PATH, then the module's own.
const LoadedPlugins& loadedPlugins() {
    std::vector<std::string> errors;
    {
        std::lock_guard<std::mutex> lock(pluginMutex);
        if (plugins) return *plugins;
        std::string path;
        if (const char* env = std::getenv("VARNEX_PLUGIN_PATH")) path = env;
        const std::string own = ownPluginFolder();
        if (!own.empty()) path += (path.empty() ? "" : ":") + own;
        plugins = new LoadedPlugins(loadPlugins(path));
        errors = plugins->errors;
    }
    py::module_ warnings = py::module_::import("warnings");
    for (const std::string& e : errors) warnings.attr("warn")("varnex: " + e, py::module_::import("builtins").attr("RuntimeWarning"));
    return *plugins;
}

// One scene operation at a time: the renderer and the scene reader set the host's current
// time and the maps' caches. Taken with the GIL released, so that a thread waiting for it
// never holds up one that needs the GIL to finish.
std::mutex workMutex;

class WorkLock {
public:
    WorkLock() {
        py::gil_scoped_release release;
        lock_ = std::unique_lock<std::mutex>(workMutex);
    }

private:
    std::unique_lock<std::mutex> lock_;
};

// ---- errors

py::object sceneErrorType;

[[noreturn]] void raiseSceneError(const std::string& message, const std::string& file, int line,
                                  const std::string& parameter) {
    py::object e = sceneErrorType(message);
    e.attr("file") = file.empty() ? py::none() : py::object(py::str(file));
    e.attr("line") = line > 0 ? py::object(py::int_(line)) : py::none();
    e.attr("parameter") = parameter.empty() ? py::none() : py::object(py::str(parameter));
    PyErr_SetObject(sceneErrorType.ptr(), e.ptr());
    throw py::error_already_set();
}

// The parameter a reader's message names ("map \"wall\", parameter \"tileWidth\": ...").
std::string namedParameter(const std::string& message) {
    static const std::regex pattern("parameter \"([^\"]*)\"");
    std::smatch m;
    return std::regex_search(message, m, pattern) ? m[1].str() : "";
}

[[noreturn]] void raiseSceneError(const SceneError& e) {
    raiseSceneError(e.what(), e.file(), e.line(), namedParameter(e.what()));
}

[[noreturn]] void raiseOSError(const std::string& message) {
    PyErr_SetString(PyExc_OSError, message.c_str());
    throw py::error_already_set();
}

// Runs work with the GIL released on a thread of its own; the calling thread runs the
// interpreter's signal handlers meanwhile (Python runs them on its main thread only). When a
// handler raises (Ctrl-C: KeyboardInterrupt), the work is asked to stop, is waited for and
// the handler's exception is raised; nothing the work made is kept. Exceptions of the work
// itself are raised as they are.
void runInterruptible(const std::function<void()>& work) {
    std::exception_ptr failure;
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    PyObject *type = nullptr, *value = nullptr, *trace = nullptr;
    {
        py::gil_scoped_release release;
        std::thread worker([&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(m);
            done = true;
            cv.notify_all();
        });
        std::unique_lock<std::mutex> lock(m);
        while (!done) {
            cv.wait_for(lock, std::chrono::milliseconds(20));
            if (done || type) continue;
            lock.unlock();
            {
                py::gil_scoped_acquire acquire;
                if (PyErr_CheckSignals() != 0) {
                    PyErr_Fetch(&type, &value, &trace);
                    askToStop();
                }
            }
            lock.lock();
        }
        lock.unlock();
        worker.join();
    }
    if (type) {
        clearStopRequest();
        PyErr_Restore(type, value, trace);
        throw py::error_already_set();
    }
    if (failure) std::rethrow_exception(failure);
}

// ---- JSON values to and from Python, through the json module

py::object toPython(const nlohmann::ordered_json& v) {
    return py::module_::import("json").attr("loads")(v.dump());
}

// ---- classes and parameters

py::list classList() {
    const LoadedPlugins& loaded = loadedPlugins();
    py::list out;
    for (const auto& lib : loaded.libraries) {
        for (int i = 0; i < lib->numClasses(); ++i) {
            ClassDesc* cd = lib->classDesc(i);
            if (!cd) continue;
            py::dict d;
            const char* internal = cd->InternalName();
            d["name"] = std::string(internal && *internal ? internal : cd->ClassName());
            d["label"] = std::string(cd->ClassName());
            d["class_id"] = py::make_tuple(static_cast<unsigned long>(cd->ClassID().PartA()),
                                           static_cast<unsigned long>(cd->ClassID().PartB()));
            d["super_class_id"] = static_cast<unsigned long>(cd->SuperClassID());
            d["category"] = std::string(cd->Category() ? cd->Category() : "");
            d["library"] = fs::path(lib->path()).filename().string();
            out.append(d);
        }
    }
    return out;
}

py::object classParams(const std::string& name) {
    loadedPlugins();
    std::string error;
    std::optional<std::string> json;
    {
        WorkLock lock;
        json = paramsJson(name, error);
    }
    if (!json) throw py::value_error(error);
    return py::module_::import("json").attr("loads")(*json);
}

// ---- images between the renderer and numpy

// An image as a (height, width, channels) float32 array that owns its pixels.
py::array imageArray(Image&& image) {
    auto* pixels = new RenderedPixels(std::move(image.pixels));
    py::capsule owner(pixels, [](void* p) { delete static_cast<RenderedPixels*>(p); });
    return py::array_t<float>({static_cast<py::ssize_t>(image.height), static_cast<py::ssize_t>(image.width),
                               static_cast<py::ssize_t>(image.channels)},
                              pixels->data(), owner);
}

// A (height, width[, channels]) array as an image of 1 to 4 channels.
Image arrayImage(const py::handle& data) {
    py::array a = py::module_::import("numpy").attr("asarray")(data);
    const py::dtype dt = a.dtype();
    if (dt.kind() != 'f' || (dt.itemsize() != 4 && dt.itemsize() != 8))
        throw py::value_error("write_image expects an image of shape (height, width, channels) or (height, width) "
                              "as float32 or float64, not " + dt.attr("name").cast<std::string>());
    if ((a.ndim() != 2 && a.ndim() != 3) || (a.ndim() == 3 && (a.shape(2) < 1 || a.shape(2) > 4)) ||
        a.shape(0) < 1 || a.shape(1) < 1) {
        std::string shape = "(";
        for (py::ssize_t i = 0; i < a.ndim(); ++i) shape += (i ? ", " : "") + std::to_string(a.shape(i));
        throw py::value_error("write_image expects an image of shape (height, width, channels) with 1 to 4 "
                              "channels, or (height, width), not " + shape + (a.ndim() == 1 ? ",)" : ")"));
    }
    const py::array_t<float, py::array::c_style | py::array::forcecast> f(a);
    Image image;
    image.height = static_cast<int>(a.shape(0));
    image.width = static_cast<int>(a.shape(1));
    image.channels = a.ndim() == 3 ? static_cast<int>(a.shape(2)) : 1;
    image.fullWidth = image.width;
    image.fullHeight = image.height;
    image.pixels.assign(f.data(), f.data() + f.size());
    return image;
}

std::vector<OutputKind> outputList(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ",") + n;
    std::string why;
    const auto kinds = parseOutputList(text, why);
    if (!kinds) throw py::value_error("outputs: " + why);
    return *kinds;
}

NormalConvention normalConvention(const std::string& name) {
    if (name == "opengl") return NormalConvention::OpenGL;
    if (name == "directx") return NormalConvention::DirectX;
    throw py::value_error("normals is \"opengl\" or \"directx\", not \"" + name + "\"");
}

std::string timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y:%m:%d %H:%M:%S", &tm);
    return buf;
}

// Writes an image as `varnex render` writes an output: colour outputs converted for the
// file and tagged with their colour space, data tagged as data, through a temporary file.
void writeArray(const py::handle& data, const fs::path& file, const std::optional<std::string>& output,
                std::optional<int> depth, const std::string& colorSpace, const std::string& colorConfig,
                const std::string& compression, int quality, bool force, int threads,
                const std::vector<std::pair<std::string, std::string>>& metadata) {
    const std::string path = file.string();
    Image image = arrayImage(data);
    const OutputKind kind = [&] {
        if (!output) return image.channels >= 3 ? OutputKind::Color : OutputKind::Mono;
        const auto k = outputByName(*output);
        if (!k) throw py::value_error("unknown output \"" + *output + "\" (known: " + outputNames() + ")");
        return *k;
    }();
    std::string error;
    const std::unique_ptr<OutputColor> color = OutputColor::open(colorConfig, colorSpace, error);
    if (!color) throw py::value_error(error);
    ImageWriteOptions w;
    w.bits = depth.value_or(0);
    w.quality = quality;
    w.compression = compression;
    w.force = force;
    w.threads = threads;
    ImageFormat f;
    if (!imageFormat(path, w.bits, f, error) || !checkWriteOptions(path, w, error)) throw py::value_error(error);
    if (outputChannels(kind) == image.channels) w.channelNames = outputChannelNames(kind);
    w.colorSpace = isDataOutput(kind) ? color->dataSpace() : color->space(f.floating);
    if (!isDataOutput(kind)) w.oiioColorSpace = color->oiioTag(f.floating);
    w.metadata = {{"Software", std::string("varnex ") + VARNEX_VERSION_TEXT},
                  {"DateTime", timestamp()},
                  {"varnex:outputs", outputName(kind)}};
    w.metadata.insert(w.metadata.end(), metadata.begin(), metadata.end());
    bool ok = false;
    runInterruptible([&] {
        if (!isDataOutput(kind)) color->convert(image, f.floating, threads);
        ok = writeImage(image, path, w, error);
    });
    if (!ok) raiseOSError(error);
}

// ---- scenes

struct PyScene {
    std::unique_ptr<Scene> scene;
    std::string name;  // the file read, or the name given to from_json
};

std::shared_ptr<PyScene> loadScene(const std::function<std::unique_ptr<Scene>()>& read, const std::string& name) {
    loadedPlugins();
    auto s = std::make_shared<PyScene>();
    s->name = name;
    try {
        WorkLock lock;
        s->scene = read();
    } catch (const SceneError& e) {
        raiseSceneError(e);
    }
    return s;
}

Texmap* findMap(const PyScene& s, const std::string& name) {
    Texmap* m = s.scene->find(name);
    if (!m) {
        std::vector<std::string> names;
        for (const auto& [n, t] : s.scene->maps()) names.push_back(n);
        throw py::key_error("the scene has no map named " + quotedText(name) + didYouMean(name, names));
    }
    return m;
}

std::string mapName(const Scene& scene, Texmap* map) {
    for (const auto& [name, m] : scene.maps())
        if (m == map) return name;
    return "";
}

// One map of a scene, its parameters by the names a scene file gives them.
struct MapView {
    std::shared_ptr<PyScene> owner;
    std::string name;

    Texmap* map() const { return findMap(*owner, name); }

    std::string className() const {
        Texmap* m = map();
        ClassDesc* cd = ClassDirectory::instance().find(m->SuperClassID(), m->ClassID());
        if (!cd) return "";
        return cd->InternalName() && *cd->InternalName() ? cd->InternalName() : cd->ClassName();
    }

    std::vector<std::string> keys() const { return paramNames(paramBlocks(map())); }

    // The value at a time, as a scene file writes it: numbers, true and false, colours as
    // lists, drop-downs by their list text, sub-maps by name; "output.rgbLevel" names a
    // parameter of the texture output.
    py::object get(const std::string& param, std::optional<TimeValue> time) const {
        WorkLock lock;
        Animatable* obj = map();
        std::string inner = param;
        std::vector<IParamBlock2*> blocks = paramBlocks(obj);
        std::string why;
        ParamSlot slot = findParam(blocks, param, nullptr, why);
        const size_t dot = param.find('.');
        if (!slot.def && dot != std::string::npos) {
            // A parameter of the object a parameter holds (the texture output).
            ParamSlot holder = findParam(blocks, param.substr(0, dot), nullptr, why);
            if (holder.def && baseType(holder.def->type) == TYPE_REFTARG) {
                if (ReferenceTarget* t = holder.block->GetReferenceTarget(holder.def->id)) {
                    obj = t;
                    blocks = paramBlocks(t);
                    slot = findParam(blocks, param.substr(dot + 1), nullptr, why);
                }
            }
        }
        if (!slot.def) {
            const std::vector<std::string> names = paramNames(paramBlocks(map()));
            throw py::key_error("map " + quotedText(name) + " has no parameter " + quotedText(param) +
                                didYouMean(param, names));
        }
        ClassDesc* cd = ClassDirectory::instance().find(obj->SuperClassID(), obj->ClassID());
        const TimeValue t = time.value_or(owner->scene->render.time);
        const ParamDef& d = *slot.def;
        const int base = baseType(d.type);
        const int n = isTab(d.type) ? slot.block->Count(d.id) : 1;
        py::list values;
        for (int i = 0; i < n; ++i) {
            if (base == TYPE_TEXMAP) {
                Texmap* sub = slot.block->GetTexmap(d.id, t, i);
                values.append(sub ? py::object(py::str(mapName(*owner->scene, sub))) : py::none());
                continue;
            }
            ParamValue v;
            Interval iv = FOREVER;
            if (!slot.block->GetParamValue(d.id, t, v, iv, i)) {
                values.append(py::none());
                continue;
            }
            values.append(toPython(paramValueJson(cd, slot.block, d, v)));
        }
        return isTab(d.type) ? py::object(values) : values[0];
    }

    // Sets a value as the scene file's "params" would, typed and range-checked by the reader.
    void set(const std::string& param, const py::object& value) const {
        py::object v = py::reinterpret_borrow<py::object>(value);
        if (py::isinstance<MapView>(value)) v = py::str(value.cast<MapView>().name);
        const py::object json = py::module_::import("json");
        std::string text;
        try {
            // numpy numbers and arrays become plain numbers and lists.
            const py::cpp_function plain([](const py::handle& o) -> py::object {
                if (py::hasattr(o, "tolist")) return o.attr("tolist")();
                if (py::isinstance<MapView>(o)) return py::str(o.cast<MapView>().name);
                throw py::type_error("a parameter value is a number, a text, true or false, a list or a map, not " +
                                     py::repr(o).cast<std::string>());
            });
            text = json.attr("dumps")(v, py::arg("allow_nan") = false, py::arg("default") = plain).cast<std::string>();
        } catch (py::error_already_set& e) {
            if (!e.matches(PyExc_ValueError) && !e.matches(PyExc_TypeError)) throw;
            raiseSceneError("map " + quotedText(name) + ", parameter " + quotedText(param) + ": " +
                                py::str(e.value()).cast<std::string>(),
                            "", 0, param);
        }
        // "output.rgbLevel": the object form the file writes, { "output": { "rgbLevel": ... } }.
        std::string target = param;
        const size_t dot = param.find('.');
        if (dot != std::string::npos) {
            std::string why;
            const ParamSlot holder = findParam(paramBlocks(map()), param.substr(0, dot), nullptr, why);
            if (holder.def && baseType(holder.def->type) == TYPE_REFTARG) {
                target = param.substr(0, dot);
                text = "{" + json.attr("dumps")(param.substr(dot + 1)).cast<std::string>() + ": " + text + "}";
            }
        }
        const std::string origin = "maps[" + json.attr("dumps")(name).cast<std::string>() + "][" +
                                   json.attr("dumps")(param).cast<std::string>() + "]";
        WorkLock lock;
        try {
            setMapParam(*owner->scene, name, target, text, origin);
        } catch (const SceneError& e) {
            // The value is the whole "file": its line says nothing.
            std::string message = e.what();
            const std::string prefix = origin + ":1: ";
            if (message.compare(0, prefix.size(), prefix) == 0) message = message.substr(prefix.size());
            raiseSceneError(message, "", 0, param);
        }
    }
};

struct MapsView {
    std::shared_ptr<PyScene> owner;
};

// The render settings of a scene with a call's own values in their place while it runs.
class SettingsFor {
public:
    SettingsFor(Scene& scene, const RenderRequest& r) : scene_(scene), saved_(scene.render) { scene.render = r; }
    ~SettingsFor() { scene_.render = saved_; }

private:
    Scene& scene_;
    RenderRequest saved_;
};

void checkRange(const char* what, int v, int lo, int hi) {
    if (v < lo || v > hi)
        throw py::value_error(std::string(what) + " is " + std::to_string(lo) + " to " + std::to_string(hi) + ", not " +
                              std::to_string(v));
}

void checkMemory(size_t need, const std::string& what) {
    const size_t limit = defaultMemoryLimit();
    if (need > limit) {
        const std::string message = what + " needs " + memoryText(need) + ", more than the limit of " +
                                    memoryText(limit) + " (half of this machine's memory)";
        PyErr_SetString(PyExc_MemoryError, message.c_str());
        throw py::error_already_set();
    }
}

void updateMaps(Scene& scene, TimeValue t) {
    GetCOREInterface()->SetTime(t);
    Interval valid = FOREVER;
    for (const auto& [n, m] : scene.maps()) m->Update(t, valid);
}

void checkImages(const PyScene& s) {
    const std::vector<std::string> errors = imageErrors(*s.scene);
    if (errors.empty()) return;
    std::string all;
    for (const std::string& e : errors) all += (all.empty() ? "image " : "; image ") + e;
    raiseSceneError(all, "", 0, "");
}

py::dict render(const std::shared_ptr<PyScene>& s, std::optional<int> width, std::optional<int> height,
                std::optional<int> samples, std::optional<std::vector<std::string>> outputs,
                std::optional<TimeValue> time, std::optional<std::string> view, std::optional<std::string> map,
                const std::string& normals, bool filter, int threads) {
    RenderRequest r = s->scene->render;
    if (width) r.width = *width;
    if (height) r.height = *height;
    if (samples) r.samples = *samples;
    if (time) r.time = *time;
    if (view) r.view = *view;
    if (map) r.map = *map;
    if (outputs) r.outputs = outputList(*outputs);
    if (!filter) r.filterMaps = false;
    checkRange("width", r.width, 1, 65536);
    checkRange("height", r.height, 1, 65536);
    checkRange("samples", r.samples, 1, 4096);
    if (threads < 0) throw py::value_error("threads is 0 (every core) or more");
    static const std::vector<std::string> views = {"sphere", "plane", "box", "bake", "scene"};
    if (std::find(views.begin(), views.end(), r.view) == views.end())
        throw py::value_error("view is one of sphere, plane, box, bake or scene, not \"" + r.view + "\"");
    if (r.view == "scene" && !s->scene->customView)
        raiseSceneError("the view \"scene\" needs a \"scene\" section in the scene file", "", 0, "");
    if (r.view == "bake" && !r.object.empty())
        throw py::value_error("the scene bakes into the UV layout of " + quotedText(r.object) +
                              ": call bake() for it, or render another view");
    const NormalConvention convention = normalConvention(normals);

    WorkLock lock;
    const SettingsFor using_(*s->scene, r);
    Texmap* root = s->scene->renderMap();
    if (!root) {
        if (!r.map.empty()) raiseSceneError("the scene has no map named " + quotedText(r.map), "", 0, "");
        raiseSceneError("the scene has several maps; name the one to render (map=...)", "", 0, "");
    }
    RenderSettings settings;
    settings.width = r.width;
    settings.height = r.height;
    settings.samples = r.samples;
    settings.time = r.time;
    settings.outputs = r.outputs;
    settings.normals = convention;
    settings.threads = threads;
    settings.filterMaps = r.filterMaps;
    settings.bumpAmount = r.bumpAmount;
    settings.lit = r.lit;
    checkMemory(renderBytes(settings), "an image of " + std::to_string(r.width) + " x " + std::to_string(r.height) +
                                           " pixels for " + outputListText(r.outputs));
    updateMaps(*s->scene, r.time);
    checkImages(*s);
    std::vector<Image> images;
    const ViewDesc desc = s->scene->view();
    runInterruptible([&] {
        const RenderView rv(desc, r.width, r.height, r.time);
        const TexmapShader shader(root);
        const RenderSession session(root, r.time, rv.desc().inMtlEditor ? RENDERBEGIN_IN_MEDIT : 0);
        images = renderOutputs(rv, shader, settings);
    });
    checkImages(*s);
    py::dict out;
    for (size_t i = 0; i < images.size(); ++i) out[outputName(r.outputs[i])] = imageArray(std::move(images[i]));
    return out;
}

py::dict bakeMaps(const std::shared_ptr<PyScene>& s, std::optional<std::string> object, int size,
                  std::optional<int> width, std::optional<int> height, std::optional<int> samples,
                  const std::vector<std::string>& outputs, int margin, int channel, std::optional<TimeValue> time,
                  std::optional<std::string> map, const std::string& normals, bool filter, int threads, bool udims) {
    Scene& scene = *s->scene;
    RenderRequest r = scene.render;
    if (map) r.map = *map;
    if (time) r.time = *time;
    const std::string name = object.value_or(r.object);
    if (name.empty()) throw py::value_error("name the mesh object to bake: object=..., or \"object\" in the render settings");
    BakeSettings settings;
    settings.outputs = outputList(outputs);
    settings.width = width.value_or(size);
    settings.height = height.value_or(size);
    settings.samples = samples.value_or(r.samples);
    settings.channel = channel;
    settings.margin = margin;
    settings.time = r.time;
    settings.filterMaps = r.filterMaps && filter;
    settings.bumpAmount = r.bumpAmount;
    settings.normals = normalConvention(normals);
    settings.threads = threads;
    checkRange("width", settings.width, 1, 16384);
    checkRange("height", settings.height, 1, 16384);
    checkRange("samples", settings.samples, 1, 4096);
    checkRange("margin", margin, 0, 4096);
    checkRange("channel", channel, 1, 99);
    if (threads < 0) throw py::value_error("threads is 0 (every core) or more");
    if (!scene.customView) raiseSceneError(s->name + ": a bake needs the mesh in the scene's \"scene\" section", "", 0, "");

    WorkLock lock;
    const SettingsFor using_(scene, r);
    Texmap* root = scene.renderMap();
    if (!root) {
        if (!r.map.empty()) raiseSceneError("the scene has no map named " + quotedText(r.map), "", 0, "");
        raiseSceneError("the scene has several maps; name the one to bake (map=...)", "", 0, "");
    }
    const ViewDesc viewDesc = *scene.customView;
    py::module_ warnings = py::module_::import("warnings");
    for (const std::string& w : meshWarnings(viewDesc)) warnings.attr("warn")("varnex: " + w);
    updateMaps(scene, r.time);
    checkImages(*s);
    // The shading samples are made in world space, as varnex bake makes them: the scene's
    // camera has no part in a bake.
    const RenderView view(bakeViewOf(viewDesc), r.width, r.height, r.time);
    RenderObject* target = nullptr;
    std::string names;
    for (size_t i = 0; i < view.numObjects(); ++i) {
        RenderObject& obj = view.object(i);
        if (obj.desc().name == name) target = &obj;
        if (obj.desc().kind == ObjectKind::Mesh && !obj.desc().name.empty())
            names += (names.empty() ? "" : ", ") + quotedText(obj.desc().name);
    }
    if (!target)
        raiseSceneError("the scene has no object named " + quotedText(name) + " (its meshes: " +
                            (names.empty() ? std::string("none with a name") : names) + ")",
                        "", 0, "");
    const std::string problem = bakeProblem(*target, settings.channel);
    if (!problem.empty()) raiseSceneError("cannot bake: " + problem, "", 0, "");
    {
        const UVLayout layout(*target->mesh(), settings.channel - 1);
        size_t perTexel = 1;
        for (OutputKind k : settings.outputs) perTexel += sizeof(float) * static_cast<size_t>(outputChannels(k));
        checkMemory(layout.tiles().size() * static_cast<size_t>(settings.width) * settings.height * perTexel,
                    std::to_string(layout.tiles().size()) + " tile(s) of " + std::to_string(settings.width) + " x " +
                        std::to_string(settings.height) + " texels for " + outputListText(settings.outputs));
    }
    BakeResult result;
    runInterruptible([&] {
        const TexmapShader shader(root);
        // A bake is a production render to the maps.
        const RenderSession session(root, r.time, 0);
        result = bake(view, *target, shader, settings);
    });
    checkImages(*s);
    if (!result.missingChannels.empty()) {
        const int ch = result.missingChannels.front();
        raiseSceneError("cannot bake: the map reads map channel " + std::to_string(ch) + ", and " + bakeProblem(*target, ch),
                        "", 0, "");
    }
    if (result.tiles.empty())
        raiseSceneError("cannot bake: no triangle of " + quotedText(name) + " lies in a UDIM tile (U 0 to 10, V from 0)",
                        "", 0, "");
    if (result.overlapTexels > 0)
        warnings.attr("warn")("varnex: " + std::to_string(result.overlapTexels) +
                              " texels lie on more than one triangle (overlapping UVs); each takes the "
                              "lowest-numbered triangle");
    if (result.outsideTriangles > 0)
        warnings.attr("warn")("varnex: " + std::to_string(result.outsideTriangles) +
                              " triangles lie outside every UDIM tile and are not baked");
    const auto tileDict = [&](BakedTile& t) {
        py::dict d;
        for (size_t i = 0; i < settings.outputs.size(); ++i)
            d[outputName(settings.outputs[i])] = imageArray(std::move(t.images[i]));
        return d;
    };
    if (!udims) {
        if (result.tiles.size() > 1 || result.tiles[0].udim != UDIM_FIRST) {
            std::string list;
            for (const BakedTile& t : result.tiles) list += (list.empty() ? "" : ", ") + std::to_string(t.udim);
            raiseSceneError("the UVs of " + quotedText(name) + " reach the UDIM tiles " + list +
                                ": bake with udims=True for a dict of tiles",
                            "", 0, "");
        }
        return tileDict(result.tiles[0]);
    }
    py::dict out;
    for (BakedTile& t : result.tiles) out[py::int_(t.udim)] = tileDict(t);
    return out;
}

py::dict renderSettings(const PyScene& s) {
    const RenderRequest& r = s.scene->render;
    py::dict d;
    d["map"] = r.map.empty() ? py::object(py::none()) : py::object(py::str(r.map));
    d["view"] = r.view;
    d["width"] = r.width;
    d["height"] = r.height;
    d["samples"] = r.samples;
    d["time"] = r.time;
    py::list outs;
    for (OutputKind k : r.outputs) outs.append(outputName(k));
    d["outputs"] = py::tuple(outs);
    d["object"] = r.object.empty() ? py::object(py::none()) : py::object(py::str(r.object));
    d["filter"] = r.filterMaps;
    return d;
}

const char* const WRITE_IMAGE_DOC =
    "Writes an image as `varnex render` writes an output, through a temporary file renamed at\n"
    "the end (a failed or interrupted write leaves the old file and nothing else).\n\n"
    "Args:\n"
    "    image: array of shape (height, width, channels) with 1 to 4 channels, or (height, width),\n"
    "        float32 or float64: display-referred values as render() and bake() return them.\n"
    "    path: the file: .png (8 or 16 bit), .jpg, .tif (8, 16 or 32 bit), .exr (16 or 32 bit),\n"
    "        .hdr, .tx (a tiled, mip-mapped texture).\n"
    "    output: what the image holds: \"color\", \"mono\", \"bump\", \"normal\" or \"height\"; default\n"
    "        \"color\" for 3 or 4 channels, \"mono\" for 1 or 2. Colour (and bump) is converted for\n"
    "        float files (scene-linear) and tagged with its colour space; the others are data,\n"
    "        stored as they are.\n"
    "    depth: bits per channel, 8, 16 or 32 as the format offers; None takes its default.\n"
    "    colorspace: the colour space of colour in the file (default sRGB in 8/16-bit files,\n"
    "        linear Rec.709 in float files).\n"
    "    colorconfig: an OpenColorIO configuration (default: $OCIO, else the built-in one).\n"
    "    compression: OpenEXR or TIFF compression by name, or PNG's zlib level \"0\" to \"9\".\n"
    "    quality: JPEG quality 1 to 100 (0: the default).\n"
    "    force: replace a write-protected file.\n"
    "    metadata: more text attributes for the file, {name: text}.\n"
    "    threads: threads preparing the rows (0: every core).\n\n"
    "Raises:\n"
    "    ValueError: a wrong shape or dtype, an unknown format, depth, colour space or option.\n"
    "    OSError: the file could not be written (the message names it and why).\n"
    "    KeyboardInterrupt: Ctrl-C during the write; no file is left.";

}  // namespace

void addScenes(py::module_& m) {
    sceneErrorType = py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(
        "varnex.SceneError",
        "An error in a scene or in an edit of one, with the tool's message (and its \"did you mean\").\n\n"
        "Attributes:\n"
        "    file: the scene file the error lies in, or None (an edit, a scene given as text without a name).\n"
        "    line: its line in that file, or None.\n"
        "    parameter: the parameter in error, or None.",
        nullptr, nullptr));
    for (const char* a : {"file", "line", "parameter"}) sceneErrorType.attr(a) = py::none();
    m.attr("SceneError") = sceneErrorType;
    // A scene error from anywhere below (a file a map reads while it renders) is one too.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const SceneError& e) {
            try {
                raiseSceneError(e);
            } catch (py::error_already_set& set) {
                set.restore();
            }
        }
    });

    m.attr("__version__") = std::string(VARNEX_VERSION_TEXT);

    m.def("classes", &classList,
          "The classes the plug-ins offer, as `varnex classes` lists them: a list of dicts with\n"
          "\"name\" (as a scene file names the class), \"label\", \"class_id\" (two ints),\n"
          "\"super_class_id\", \"category\" and \"library\" (the plug-in file).\n\n"
          "The plug-ins are those of $VARNEX_PLUGIN_PATH, then the module's own (the build tree's\n"
          "bin/ or the installed lib/varnex/plugins).");
    m.def("params", &classParams, py::arg("class_name"),
          "The parameters of a class as `varnex params CLASS --json` gives them: its blocks, each\n"
          "parameter's name, label, type, range, the value of a new map, the texts of a drop-down\n"
          "and whether it animates, and the map's sub-map slots.\n\n"
          "Raises:\n    ValueError: no such class (the message names the nearest ones).");

    m.def(
        "write_image",
        [](const py::object& image, const fs::path& path, std::optional<std::string> output,
           std::optional<int> depth, const std::string& colorspace, const std::string& colorconfig,
           const std::string& compression, int quality, bool force, std::map<std::string, std::string> metadata,
           int threads) {
            writeArray(image, path, output, depth, colorspace, colorconfig, compression, quality, force, threads,
                       {metadata.begin(), metadata.end()});
        },
        py::arg("image"), py::arg("path"), py::kw_only(), py::arg("output") = py::none(),
        py::arg("depth") = py::none(), py::arg("colorspace") = "", py::arg("colorconfig") = "",
        py::arg("compression") = "", py::arg("quality") = 0, py::arg("force") = false,
        py::arg("metadata") = std::map<std::string, std::string>{}, py::arg("threads") = 0, WRITE_IMAGE_DOC);

    py::class_<MapView>(m, "Map", "One map of a scene: its parameters by the names a scene file gives them.")
        .def_property_readonly("name", [](const MapView& v) { return v.name; }, "The map's name in the scene.")
        .def_property_readonly("class_name", &MapView::className, "The map's class, as a scene file names it.")
        .def("keys", &MapView::keys, "The names of the map's parameters, as `varnex params` lists them.")
        .def("__iter__", [](const MapView& v) { return py::iter(py::cast(v.keys())); })
        .def("__contains__", [](const MapView& v, const std::string& p) {
            const auto k = v.keys();
            return std::find(k.begin(), k.end(), p) != k.end();
        })
        .def("__getitem__", [](const MapView& v, const std::string& p) { return v.get(p, std::nullopt); },
             py::arg("param"))
        .def("get", &MapView::get, py::arg("param"), py::arg("time") = py::none(),
             "The value of a parameter at a time in ticks (default: the scene's render time), as a\n"
             "scene file writes it; a sub-map by its name; \"output.rgbLevel\" names a parameter of\n"
             "the texture output.\n\nRaises:\n    KeyError: no such parameter (with the nearest names).")
        .def("__setitem__", &MapView::set, py::arg("param"), py::arg("value"),
             "Sets a parameter as the scene file's \"params\" would: typed and range-checked as the\n"
             "scene reader checks them. A drop-down takes its list text or position, a colour a list,\n"
             "a sub-map a map's name (or Map), None clears it; {\"keys\": [[tick, value], ...]}\n"
             "animates a value.\n\nRaises:\n    SceneError: an unknown parameter, a wrong type or a value out of range.")
        .def("__repr__", [](const MapView& v) { return "<varnex.Map " + quotedText(v.name) + " " + v.className() + ">"; });

    py::class_<MapsView>(m, "Maps", "The maps of a scene by name, in the order of the file.")
        .def("__getitem__", [](const MapsView& v, const std::string& name) {
            findMap(*v.owner, name);
            return MapView{v.owner, name};
        })
        .def("__contains__", [](const MapsView& v, const std::string& name) { return v.owner->scene->find(name) != nullptr; })
        .def("__len__", [](const MapsView& v) { return v.owner->scene->maps().size(); })
        .def("keys", [](const MapsView& v) {
            std::vector<std::string> names;
            for (const auto& [n, t] : v.owner->scene->maps()) names.push_back(n);
            return names;
        })
        .def("__iter__", [](const MapsView& v) {
            std::vector<std::string> names;
            for (const auto& [n, t] : v.owner->scene->maps()) names.push_back(n);
            return py::iter(py::cast(names));
        });

    py::class_<PyScene, std::shared_ptr<PyScene>>(
        m, "Scene",
        "A Varnex scene: its maps, their parameters, the render settings and, optionally, objects\n"
        "to render them on, read from a scene file (JSON) by the tool's own reader.")
        .def(py::init([](const fs::path& path) {
                 const std::string p = path.string();
                 return loadScene([&] { return readScene(p); }, p);
             }),
             py::arg("path"),
             "Reads a scene file.\n\nRaises:\n    SceneError: the file cannot be read or is not a valid scene "
             "(with its file, line and parameter).")
        .def_static(
            "from_json",
            [](const std::string& text, const std::string& name) {
                return loadScene([&] { return parseScene(text, name); }, name);
            },
            py::arg("text"), py::arg("name") = "<string>",
            "A scene from the text of a scene file; errors name it `name`. Relative file names in it\n"
            "are taken from the current folder.\n\nRaises:\n    SceneError: the text is not a valid scene.")
        .def_property_readonly("name", [](const PyScene& s) { return s.name; }, "The file read, or the name given to from_json.")
        .def_property_readonly("maps", [](const std::shared_ptr<PyScene>& s) { return MapsView{s}; },
                               "The maps by name: scene.maps[\"wall\"][\"tileWidth\"] = 8.")
        .def_property_readonly("render_settings", &renderSettings,
                               "The scene's render settings (a copy): map, view, width, height, samples, time, "
                               "outputs, object, filter.")
        .def("render", &render, py::kw_only(), py::arg("width") = py::none(), py::arg("height") = py::none(),
             py::arg("samples") = py::none(), py::arg("outputs") = py::none(), py::arg("time") = py::none(),
             py::arg("view") = py::none(), py::arg("map") = py::none(), py::arg("normals") = "opengl",
             py::arg("filter") = true, py::arg("threads") = 0,
             "Renders the scene's map as `varnex render` does, into arrays.\n\n"
             "Args (each None takes the scene's render setting):\n"
             "    width, height: the image size in pixels, 1 to 65536.\n"
             "    samples: samples per pixel, 1 to 4096 (one in each row and column of an N x N grid).\n"
             "    outputs: names from \"color\", \"mono\", \"bump\", \"normal\", \"height\", all from one pass.\n"
             "    time: the time in ticks (4800 a second).\n"
             "    view: \"sphere\", \"plane\", \"box\", \"bake\" or \"scene\".\n"
             "    map: the name of the map to render.\n"
             "    normals: the normal map convention, \"opengl\" (+Y) or \"directx\" (-Y).\n"
             "    filter: evaluate the maps filtered (False: unfiltered).\n"
             "    threads: render threads, 0 for every core; the same image on any number.\n\n"
             "Returns:\n"
             "    {output: float32 array (height, width, channels)}: 4 channels (RGBA, associated alpha)\n"
             "    for color, bump and normal, 1 for mono and height; display-referred values, what an\n"
             "    8- or 16-bit file of `varnex render` stores before its quantisation.\n\n"
             "Raises:\n"
             "    SceneError: no map to render, an image file of the scene cannot be read.\n"
             "    ValueError: a setting out of range.\n"
             "    KeyboardInterrupt: Ctrl-C; the render stops at its next pixel.")
        .def("bake", &bakeMaps, py::kw_only(), py::arg("object") = py::none(), py::arg("size") = 1024,
             py::arg("width") = py::none(), py::arg("height") = py::none(), py::arg("samples") = py::none(),
             py::arg("outputs") = std::vector<std::string>{"color"}, py::arg("margin") = 16, py::arg("channel") = 1,
             py::arg("time") = py::none(), py::arg("map") = py::none(), py::arg("normals") = "opengl",
             py::arg("filter") = true, py::arg("threads") = 0, py::arg("udims") = false,
             "Bakes the scene's map into the UV layout of one of its mesh objects as `varnex bake` does,\n"
             "into arrays: the data `varnex bake` writes (before its quantisation).\n\n"
             "Args:\n"
             "    object: the mesh object (default: the render settings' \"object\").\n"
             "    size: texels across and down each tile, 1 to 16384 (default 1024); width and height\n"
             "        set one each.\n"
             "    samples: samples per texel (default: the scene's render samples).\n"
             "    outputs: names from \"color\", \"mono\", \"bump\", \"normal\", \"height\", all from one pass.\n"
             "    margin: texels by which the islands are extended, 0 to 4096 (default 16).\n"
             "    channel: the map channel whose UV layout is baked, 1 to 99 (default 1).\n"
             "    time: the time in ticks; map: the map to bake; normals: \"opengl\" or \"directx\";\n"
             "    filter: evaluate the maps filtered; threads: 0 for every core (the same texels on any).\n"
             "    udims: return every UDIM tile the UVs reach, {udim: {output: array}}; without it a\n"
             "        layout beyond the tile 1001 is an error.\n\n"
             "Returns:\n"
             "    {output: float32 array (height, width, channels)}, or {udim: {...}} with udims.\n\n"
             "Raises:\n"
             "    SceneError: no such mesh object, no UVs in that channel, no map to bake.\n"
             "    ValueError: a setting out of range.\n"
             "    KeyboardInterrupt: Ctrl-C; the bake stops at its next texel.")
        .def(
            "write_image",
            [](const std::shared_ptr<PyScene>& s, const py::object& image, const fs::path& path,
               std::optional<std::string> output, std::optional<int> depth, const std::string& colorspace,
               const std::string& colorconfig, const std::string& compression, int quality, bool force,
               std::map<std::string, std::string> metadata, int threads) {
                std::vector<std::pair<std::string, std::string>> meta{{"varnex:scene", s->name}};
                meta.insert(meta.end(), metadata.begin(), metadata.end());
                writeArray(image, path, output, depth, colorspace, colorconfig, compression, quality, force, threads,
                           meta);
            },
            py::arg("image"), py::arg("path"), py::kw_only(), py::arg("output") = py::none(),
            py::arg("depth") = py::none(), py::arg("colorspace") = "", py::arg("colorconfig") = "",
            py::arg("compression") = "", py::arg("quality") = 0, py::arg("force") = false,
            py::arg("metadata") = std::map<std::string, std::string>{}, py::arg("threads") = 0,
            (std::string(WRITE_IMAGE_DOC) + "\n\nThe file names the scene in its varnex:scene attribute.").c_str())
        .def(
            "save",
            [](const std::shared_ptr<PyScene>& s, const fs::path& path, bool force) {
                std::string error;
                bool ok;
                {
                    WorkLock lock;
                    ok = writeScene(*s->scene, path.string(), error, force);
                }
                if (!ok) raiseOSError(error);
            },
            py::arg("path"), py::kw_only(), py::arg("force") = false,
            "Writes the scene in canonical form (as `varnex scene` does) through a temporary file renamed\n"
            "at the end; reading it back gives the same maps. File names in it are written for the\n"
            "new file's folder.\n\nRaises:\n    OSError: the file could not be written (nothing is left behind).")
        .def(
            "to_json",
            [](const std::shared_ptr<PyScene>& s) {
                WorkLock lock;
                return sceneText(*s->scene);
            },
            "The scene in canonical form, as `varnex scene SCENE -o -` prints it.")
        .def("__repr__", [](const PyScene& s) {
            return "<varnex.Scene " + quotedText(s.name) + ", " + std::to_string(s.scene->maps().size()) + " maps>";
        });
}

}  // namespace varnex::python
