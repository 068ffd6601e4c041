// varnex: renders the maps of a scene file (or the built-in demo) with the plug-ins of its
// plug-in folders, lists the classes they offer and their parameters, and writes scenes in
// canonical form.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "app/edit/edit_command.h"
#include "app/render/atomic_file.h"
#include "app/tool/assemble_command.h"
#include "app/tool/farm_command.h"
#include "app/scene/scene.h"
#include "app/scene/suggest.h"
#include "app/tool/bake_command.h"
#include "app/tool/input_check.h"
#include "app/tool/keys_command.h"
#include "app/tool/messages.h"
#include "app/tool/number_flags.h"
#include "app/tool/params_command.h"
#include "app/tool/plugin_path.h"
#include "app/tool/render_command.h"
#include "host/core.h"

namespace {

using namespace varnex;

const char* superClassName(SClass_ID id) {
    switch (id) {
        case TEXMAP_CLASS_ID: return "texture map";
        case REF_TARGET_CLASS_ID: return "reference target";
        case REF_MAKER_CLASS_ID: return "reference maker";
        case PARAMETER_BLOCK2_CLASS_ID: return "parameter block";
        default: return "other";
    }
}

// Loading errors are only warnings: the commands go on with the libraries that did load. They go
// to the standard error, so a listing or a scene on the standard output stays free of them.
void warnAbout(const LoadedPlugins& plugins) {
    for (const std::string& e : plugins.errors) std::fprintf(stderr, "varnex: warning: %s\n", e.c_str());
}

// The separator is put before each folder but the first, so folders a and b give "a, b" and no
// folders give an empty text.
std::string folderList(const LoadedPlugins& plugins) {
    std::string list;
    for (const std::string& f : plugins.folders) list += (list.empty() ? "" : ", ") + f;
    return list;
}

int listClasses(const std::string& pluginPath) {
    const LoadedPlugins plugins = loadPlugins(pluginPath);
    warnAbout(plugins);
    std::printf("%-18s %-18s %-24s %-24s %s\n", "class", "internal name", "class ID", "super class", "category");
    int n = 0;
    for (const auto& lib : plugins.libraries) {
        for (int i = 0; i < lib->numClasses(); ++i) {
            ClassDesc* cd = lib->classDesc(i);
            if (!cd) continue;
            char id[40], super[40];
            std::snprintf(id, sizeof id, "(0x%08lX, 0x%08lX)", cd->ClassID().PartA(), cd->ClassID().PartB());
            std::snprintf(super, sizeof super, "0x%lX %s", cd->SuperClassID(), superClassName(cd->SuperClassID()));
            const char* internal = cd->InternalName();
            std::printf("%-18s %-18s %-24s %-24s %s\n", cd->ClassName(), internal ? internal : "", id, super,
                        cd->Category() ? cd->Category() : "");
            ++n;
        }
    }
    if (n == 0) {
        std::fprintf(stderr, "varnex: no plug-in classes found in %s\n", printable(folderList(plugins)).c_str());
        return EXIT_FAILED;
    }
    return 0;
}

int sceneCommand(const std::string& in, const std::string& out, const std::string& pluginPath, bool force) {
    const LoadedPlugins plugins = loadPlugins(pluginPath);
    warnAbout(plugins);
    try {
        const std::unique_ptr<Scene> scene = in.empty() ? parseScene(DEMO_SCENE, "demo scene") : readScene(in);
        if (out == "-") {
            std::fputs(sceneText(*scene).c_str(), stdout);
            return 0;
        }
        std::string error;
        if (!writeScene(*scene, out, error, force)) return failed(error);
    } catch (const SceneError& e) {
        return failed(e.what());
    }
    return 0;
}

// After an unknown option, the nearest options of the command given.
void suggestOptions(CLI::App& app, int argc, char** argv) {
    CLI::App* sub = nullptr;
    try {
        sub = app.get_subcommand(argv[1]);
    } catch (const CLI::OptionNotFound&) {
        return;
    }
    std::vector<std::string> names;
    for (const CLI::Option* o : sub->get_options())
        for (const std::string& n : o->get_lnames()) names.push_back("--" + n);
    for (int i = 2; i < argc; ++i) {
        const std::string arg = std::string(argv[i]).substr(0, std::string(argv[i]).find('='));
        if (arg.rfind("--", 0) != 0 || std::find(names.begin(), names.end(), arg) != names.end()) continue;
        const std::string near = didYouMean(arg, names);
        if (!near.empty()) std::fprintf(stderr, "varnex: unknown option %s%s\n", printable(arg).c_str(), near.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"varnex: renders Varnex texture maps from scene files", "varnex"};
    app.require_subcommand(1);
    // CLI11's messages quote the arguments as they were given: made safe for the terminal.
    app.failure_message([](const CLI::App* failing, const CLI::Error& e) {
        return "varnex: " + printable(e.what()) + "\n" + failing->help();
    });
    app.set_version_flag("--version", std::string("varnex ") + VARNEX_VERSION_TEXT);

    RenderOptions ro;
    CLI::App* renderCmd = app.add_subcommand("render", "Render a scene (the built-in demo when none is given)");
    renderCmd->add_option("scene", ro.scene, "Scene file (JSON); - reads it from the standard input")
        ->check(existingInput(true));
    addSharedOptions(renderCmd, ro, OptionsFor::Render);
    renderCmd->add_option("--view", ro.view, "View: sphere, plane, box, bake or scene")
        ->check(CLI::IsMember({"sphere", "plane", "box", "bake", "scene"}));
    renderCmd->add_flag("--seamless", ro.seamless,
                        "A flat bake (--view bake) that tiles without a seam: its edges cross-fade into the "
                        "map beyond the opposite edge");
    renderCmd->add_option("--piece-of", ro.pieceOf,
                          "Write the pixels as a piece of this image, for varnex assemble: -o then names the "
                          "piece's OpenEXR file (frame and {output} tokens as in -o)");
    renderCmd->add_flag("--skip-existing", ro.skipExisting,
                        "Keep a piece already written with the same scene, frame, region and settings (a retried "
                        "farm task) instead of rendering it again");

    std::string classesPath;
    CLI::App* classesCmd = app.add_subcommand("classes", "List the classes the plug-ins offer");
    classesCmd->add_option("--plugins", classesPath, PLUGINS_HELP);

    ParamsOptions po;
    CLI::App* paramsCmd = app.add_subcommand("params", "List the parameters of a class, as a scene file names them");
    paramsCmd->add_option("class", po.className, "Class name or internal name (varnex classes lists them)")->required();
    paramsCmd->add_flag("--json", po.json, "The same as JSON, for scripts");
    paramsCmd->add_option("--plugins", po.pluginPath, PLUGINS_HELP);

    KeysOptions ko;
    CLI::App* keysCmd = app.add_subcommand("keys", "Write the key editor's picture of a gradient map");
    keysCmd->add_option("scene", ko.scene, "Scene file (JSON)")->required()->check(existingInput());
    keysCmd->add_option("--map", ko.map, "Name of the map to show");
    keysCmd->add_option("-o,--image", ko.image, "Image to write (.png)")->required();
    keysCmd->add_option("--time", ko.time, "Time in ticks (4800 a second)");
    keysCmd->add_option("--plugins", ko.pluginPath, PLUGINS_HELP);

    std::string sceneIn, sceneOut, scenePath;
    CLI::App* sceneCmd = app.add_subcommand("scene", "Read a scene and write it in canonical form");
    sceneCmd->add_option("scene", sceneIn, "Scene file (JSON); the demo scene when none is given")->check(existingInput());
    sceneCmd->add_option("-o,--out", sceneOut, "Scene file to write, - for the standard output")->required();
    sceneCmd->add_option("--plugins", scenePath, PLUGINS_HELP);
    bool sceneForce = false;
    sceneCmd->add_flag("--force", sceneForce, "Replace a write-protected scene file");

    EditOptions eo;
    CLI::App* editCmd = addEditCommand(app, eo, PLUGINS_HELP);

    BakeCommandOptions bo;
    CLI::App* bakeCmd = addBakeCommand(app, bo);

    AssembleOptions ao;
    CLI::App* assembleCmd = addAssembleCommand(app, ao);

    FarmOptions fo;
    CLI::App* farmCmd = addFarmCommand(app, fo);

    // A mistyped command is named, with the nearest one.
    if (argc > 1 && argv[1][0] != '-') {
        std::vector<std::string> names;
        for (const CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) names.push_back(sub->get_name());
        if (std::find(names.begin(), names.end(), argv[1]) == names.end()) {
            std::fprintf(stderr, "varnex: unknown command %s%s\n%s", quotedText(argv[1]).c_str(), didYouMean(argv[1], names).c_str(),
                         app.help().c_str());
            return EXIT_USAGE;
        }
    }
    guardNumberFlags(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        if (code != 0 && argc > 1) suggestOptions(app, argc, argv);
        return code == 0 ? 0 : EXIT_USAGE;
    }
    catchFileSizeLimit();
    try {
        if (*renderCmd) {
            ro.finish();
            return renderCommand(ro);
        }
        if (*editCmd) return editCommand(eo);
        if (*classesCmd) return listClasses(classesPath);
        if (*paramsCmd) return paramsCommand(po);
        if (*keysCmd) return keysCommand(ko);
        if (*bakeCmd) {
            bo.finish();
            return bakeCommand(bo);
        }
        if (*assembleCmd) return assembleCommand(ao);
        if (*farmCmd) return farmCommand(*farmCmd, fo);
        return sceneCommand(sceneIn, sceneOut, scenePath, sceneForce);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "varnex: out of memory\n");
        return EXIT_FAILED;
    }
}
