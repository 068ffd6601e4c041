// Loading plug-in libraries: the loader opens the file, the module entry point receives a
// host-made module record (through which the library hands over its resources), the version
// word is checked, and the library's class descriptors join the class directory.
#include "host/plugins.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>

#include "host/ui.h"

namespace fs = std::filesystem;

namespace {

// The mask keeps the low 32 bits where unsigned long is 64 bits wide, so the text has eight digits
// and fits buf: VERSION_3DSMAX gives 0x2EE02100.
std::string hex32(unsigned long v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08lX", v & 0xFFFFFFFFul);
    return buf;
}

// dlerror answers null when nothing has failed since it was last asked, and asking clears the
// message, so it is read once and null is replaced before it becomes a string.
std::string loaderError() {
    const char* e = dlerror();
    return e ? e : "unknown loader error";
}

// Null when the library exports no such name. The name alone is looked up, so Fn must match the
// signature the library was built with.
template <class Fn>
Fn entryPoint(void* handle, const char* name) {
    return reinterpret_cast<Fn>(dlsym(handle, name));
}

// Loader handles of the libraries loaded now. The loader answers the same handle for a file
// loaded twice, and unloading either copy would take the classes away from the other.
std::set<void*>& loadedHandles() {
    static std::set<void*> handles;
    return handles;
}

bool isPluginFile(const fs::path& p) {
    std::string ext = p.extension().string();
    // The unsigned char parameter matters: tolower is undefined for negative char values, which
    // bytes above 127 may give. "Noise.DLT" passes.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".dlt";
}

}  // namespace

// Undoes LoadPlugin while the library is still mapped: its code answers the calls here, so dlclose
// must come last. The library has to keep answering its class count and descriptors after
// LibShutdown.
PluginLibrary::~PluginLibrary() {
    if (shutdown_) shutdown_();
    for (int i = 0, n = numClasses(); i < n; ++i) {
        if (ClassDesc* cd = classDesc(i)) ClassDirectory::instance().remove(cd);
    }
    if (auto entry = entryPoint<DllMainFn>(module_->handle, "DllMain")) entry(module_.get(), DLL_PROCESS_DETACH, nullptr);
    // The loader may reuse a handle value after dlclose; an entry left behind would make a later
    // library look already loaded.
    loadedHandles().erase(module_->handle);
    dlclose(module_->handle);
}

std::string PluginLibrary::description() const {
    const char* d = description_();
    return d ? d : "";
}

ULONG PluginLibrary::version() const { return version_(); }

// A negative count from the library becomes 0, so loops over the classes do nothing.
int PluginLibrary::numClasses() const { return std::max(0, numberClasses_()); }

// The library is asked only for indexes inside its current count; others give null.
ClassDesc* PluginLibrary::classDesc(int i) const {
    return i >= 0 && i < numClasses() ? classDesc_(i) : nullptr;
}

std::unique_ptr<PluginLibrary> LoadPlugin(const std::string& path, std::string& error) {
    error.clear();
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        error = "plug-in '" + path + "': no such file";
        return nullptr;
    }
    // An absolute path keeps the loader from searching its library folders for a bare name.
    const std::string file = fs::absolute(path, ec).string();
    // RTLD_NOW makes an unresolved function fail here instead of at its first call. RTLD_LOCAL
    // keeps the entry points, named alike in each library, out of the lookups of libraries loaded
    // later.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        error = "plug-in '" + path + "' cannot be loaded: " + loaderError();
        return nullptr;
    }
    if (loadedHandles().count(handle)) {
        error = "plug-in '" + path + "' is already loaded";
        // dlopen counted one more use of the library; this gives back that one, and the first copy
        // stays loaded.
        dlclose(handle);
        return nullptr;
    }

    // The library gets this record's address at attach and again at detach. Moving the unique_ptr
    // into the PluginLibrary later leaves that address unchanged.
    auto module = std::make_unique<HostModule>();
    module->path = path;
    module->handle = handle;

    auto entry = entryPoint<DllMainFn>(handle, "DllMain");
    auto description = entryPoint<LibDescriptionFn>(handle, "LibDescription");
    auto numberClasses = entryPoint<LibNumberClassesFn>(handle, "LibNumberClasses");
    auto classDesc = entryPoint<LibClassDescFn>(handle, "LibClassDesc");
    auto version = entryPoint<LibVersionFn>(handle, "LibVersion");
    auto initialize = entryPoint<LibInitializeFn>(handle, "LibInitialize");
    auto shutdown = entryPoint<LibShutdownFn>(handle, "LibShutdown");

    // Names the first one lacking, before any entry point has been called.
    const char* missing = !entry           ? "DllMain"
                          : !description   ? "LibDescription"
                          : !numberClasses ? "LibNumberClasses"
                          : !classDesc     ? "LibClassDesc"
                          : !version       ? "LibVersion"
                          : !initialize    ? "LibInitialize"
                          : !shutdown      ? "LibShutdown"
                                           : nullptr;
    if (missing) {
        error = "plug-in '" + path + "' lacks the entry point " + missing;
        dlclose(handle);
        return nullptr;
    }

    // A refused attach gets no detach call; the later failures send one, because by then the
    // attach has succeeded.
    if (!entry(module.get(), DLL_PROCESS_ATTACH, nullptr)) {
        error = "plug-in '" + path + "': its module entry point failed";
        dlclose(handle);
        return nullptr;
    }
    const ULONG built = version();
    // The whole word must be equal, and LibInitialize runs only after that.
    if (built != VERSION_3DSMAX) {
        error = "plug-in '" + path + "' was built for host version " + hex32(built) + "; this host is version " +
                hex32(VERSION_3DSMAX);
        entry(module.get(), DLL_PROCESS_DETACH, nullptr);
        dlclose(handle);
        return nullptr;
    }
    if (!initialize()) {
        error = "plug-in '" + path + "': LibInitialize reported failure";
        entry(module.get(), DLL_PROCESS_DETACH, nullptr);
        dlclose(handle);
        return nullptr;
    }

    // From here on the PluginLibrary destructor does the cleaning up, so handle and classes are
    // recorded only after the last check that can refuse the library.
    loadedHandles().insert(handle);
    std::unique_ptr<PluginLibrary> lib(new PluginLibrary());
    lib->module_ = std::move(module);
    lib->description_ = description;
    lib->numberClasses_ = numberClasses;
    lib->classDesc_ = classDesc;
    lib->version_ = version;
    lib->shutdown_ = shutdown;
    for (int i = 0, n = lib->numClasses(); i < n; ++i) {
        if (ClassDesc* cd = lib->classDesc(i)) ClassDirectory::instance().add(cd);
    }
    return lib;
}

std::vector<std::unique_ptr<PluginLibrary>> LoadPluginFolder(const std::string& dir, std::vector<std::string>& errors,
                                                             std::set<std::string>* skip) {
    std::vector<std::unique_ptr<PluginLibrary>> libs;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        errors.push_back("plug-in folder '" + dir + "' does not exist");
        return libs;
    }
    std::vector<fs::path> files;
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
        if (e.is_regular_file(ec) && isPluginFile(e.path())) files.push_back(e.path());
    }
    // Directory iteration has no fixed order; sorting makes load order, and so class registration
    // order, repeatable.
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
    for (const fs::path& f : files) {
        // The name is entered before the load is tried, so a file that fails also keeps its name
        // from being tried in a later folder sharing this set.
        if (skip && !skip->insert(f.filename().string()).second) continue;
        std::string error;
        if (auto lib = LoadPlugin(f.string(), error))
            libs.push_back(std::move(lib));
        else
            errors.push_back(error);
    }
    return libs;
}
