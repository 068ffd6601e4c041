// Loading plug-in libraries and calling their entry points.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/basics.h"
#include "host/classes.h"
#include "host/ui.h"

// Reasons the module entry point is called with.
constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;

// The version word of the host SDK the plug-ins are built against (release 12000,
// interface 33, revision 0).
constexpr ULONG VERSION_3DSMAX = 0x2EE02100;

// Entry points a plug-in library exports by name (extern "C").
extern "C" {
using DllMainFn = BOOL (*)(HINSTANCE hinstDLL, DWORD reason, void* reserved);
using LibDescriptionFn = const char* (*)();
using LibNumberClassesFn = int (*)();
using LibClassDescFn = ClassDesc* (*)(int i);
using LibVersionFn = ULONG (*)();
using LibInitializeFn = int (*)();
using LibShutdownFn = int (*)();
}

// A loaded plug-in library.
class PluginLibrary {
public:
    ~PluginLibrary();  // LibShutdown, removes its classes, unloads
    const std::string& path() const { return module_->path; }
    HINSTANCE module() const { return module_.get(); }
    std::string description() const;
    ULONG version() const;
    int numClasses() const;
    ClassDesc* classDesc(int i) const;

private:
    friend std::unique_ptr<PluginLibrary> LoadPlugin(const std::string& path, std::string& error);
    PluginLibrary() = default;
    std::unique_ptr<HostModule> module_;
    LibDescriptionFn description_ = nullptr;
    LibNumberClassesFn numberClasses_ = nullptr;
    LibClassDescFn classDesc_ = nullptr;
    LibVersionFn version_ = nullptr;
    LibShutdownFn shutdown_ = nullptr;
};

// Loads a library: calls its module entry point with DLL_PROCESS_ATTACH, checks LibVersion,
// calls LibInitialize, and registers every class descriptor with the class directory. None
// with a message in error when the file cannot be loaded or lacks an entry point.
std::unique_ptr<PluginLibrary> LoadPlugin(const std::string& path, std::string& error);

// Loads every *.dlt of a folder, in name order; messages of failed loads go to errors. A file
// whose name is in skip is left alone (a library of that name came from an earlier folder);
// the names of those loaded are added to it.
std::vector<std::unique_ptr<PluginLibrary>> LoadPluginFolder(const std::string& dir, std::vector<std::string>& errors,
                                                             std::set<std::string>* skip = nullptr);
