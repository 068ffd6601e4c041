#include "app/edit/edit_command.h"

#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include <CLI/CLI.hpp>

#include "app/edit/editor_parts.h"
#include "app/edit/editor_server.h"
#include "app/scene/scene.h"
#include "app/tool/input_check.h"
#include "app/tool/plugin_path.h"

namespace varnex {

namespace fs = std::filesystem;

namespace {

constexpr int EXIT_FAILED = 1;

// Hands the address to the desktop's opener, without a shell and with the signals the
// editor blocks unblocked again, and reports on its own thread if it failed (an opener may
// wait for the browser it started, so the editor does not wait for it).
void openInBrowser(const std::string& url) {
    char opener[] = "xdg-open";
    std::string arg = url;
    char* argv[] = {opener, arg.data(), nullptr};
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, opener, nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    if (started != 0) {
        std::fprintf(stderr, "varnex: warning: xdg-open could not start; open the address by hand\n");
        return;
    }
    std::thread([pid] {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
            std::fprintf(stderr, "varnex: warning: xdg-open could not open the address; open it by hand\n");
    }).detach();
}

}  // namespace

CLI::App* addEditCommand(CLI::App& app, EditOptions& o, const char* pluginsHelp) {
    CLI::App* cmd = app.add_subcommand("edit", "Edit a scene's maps in a browser: serves the editor on 127.0.0.1");
    cmd->add_option("scene", o.scene, "Scene file (JSON); its folder is where the editor reads and saves")
        ->required()
        ->check(existingInput());
    cmd->add_option("--port", o.port, "Port on 127.0.0.1 (default: a free one)")->check(CLI::Range(0, 65535));
    cmd->add_option("--preview-size", o.previewSize, "Longer side of the full preview in pixels")->check(CLI::Range(16, 4096));
    cmd->add_flag("--open", o.open, "Open the address in the desktop's browser");
    cmd->add_option("--plugins", o.pluginPath, pluginsHelp);
    return cmd;
}

int editCommand(const EditOptions& o) {
    // SIGINT and SIGTERM end the editor through one waiting thread; every thread started
    // from here on inherits the blocked set.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);

    const LoadedPlugins plugins = loadPlugins(o.pluginPath);
    for (const std::string& e : plugins.errors) std::fprintf(stderr, "varnex: warning: %s\n", e.c_str());

    std::unique_ptr<EditorParts> parts;
    try {
        parts = std::make_unique<EditorParts>(fs::path(o.scene), o.previewSize);
    } catch (const SceneError& e) {
        std::fprintf(stderr, "varnex: %s\n", e.what());
        return EXIT_FAILED;
    }

    int code = 0;
    {
        EditorServer server(parts->ui, *parts->session, parts->preview, makeToken());
        if (server.bind(o.port) < 0) {
            std::fprintf(stderr, "varnex: cannot listen on 127.0.0.1:%d (in use?)\n", o.port);
            code = EXIT_FAILED;
        } else {
            std::thread waiter([&] {
                int sig = 0;
                sigwait(&ending, &sig);
                // The preview first: its end lets the page's waiting requests go at once, so
                // the server's threads are free to stop.
                parts->preview.shutdown();
                server.stop();
            });
            std::printf("varnex: editing %s at %s\n", printable(o.scene).c_str(), server.url().c_str());
            std::printf("varnex: open the address in a browser; Ctrl-C ends the editor\n");
            std::fflush(stdout);
            if (o.open) openInBrowser(server.url());
            server.run();
            // The server may also end on its own; the waiting thread is then woken.
            pthread_kill(waiter.native_handle(), SIGTERM);
            waiter.join();
        }
    }
    // Unsaved edits stay in the autosave beside the scene, which the next editor offers back.
    const std::string kept = parts->ui.call([&] {
        return parts->session->modified() ? parts->session->autosavePath().string() : std::string();
    });
    if (!kept.empty())
        std::fprintf(stderr, "varnex: the editor ended with edits that were not saved; %s keeps them for the next edit of the scene\n",
                     kept.c_str());
    parts->close();
    return code;
}

}  // namespace varnex
