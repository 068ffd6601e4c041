#include "app/tool/farm_command.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/render/atomic_file.h"
#include "app/render/image_writer.h"
#include "app/render/outputs.h"
#include "app/render/renderer.h"
#include "app/scene/located_json.h"
#include "app/scene/overrides.h"
#include "app/scene/scene.h"
#include "app/tool/color_space.h"
#include "app/tool/frames.h"
#include "app/tool/messages.h"
#include "app/tool/number_flags.h"
#include "app/tool/plugin_path.h"
#include "host/core.h"

namespace varnex {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const char* const USAGE_HINT =
    "Usage: varnex farm submit SCENE --frames A-B --tiles N -o PATTERN [OPTIONS] (varnex farm --help lists the "
    "commands)";
int usage(const std::string& message) { return varnex::usage(message, USAGE_HINT); }

// Memory a task takes besides its image: the tool, its plug-ins and libraries, the scene
// (about 145 MiB measured for the demo), and the writer's bands of rows.
constexpr double TASK_BASE_MIB = 256.0;

// A name Slurm and a file system take as it is: letters, digits, '.', '_' and '-'.
bool plainName(const std::string& s) {
    return !s.empty() && s.size() <= 200 && s[0] != '-' && s[0] != '.' &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '_' || c == '-'; });
}

std::string plainFrom(const std::string& s) {
    std::string out;
    for (unsigned char c : s) out += std::isalnum(c) || c == '.' || c == '_' || c == '-' ? static_cast<char>(c) : '_';
    while (!out.empty() && (out[0] == '.' || out[0] == '-')) out.erase(0, 1);
    return out.empty() ? "scene" : out;
}

// A value Slurm's option parser takes whole: printable, no white space.
bool plainValue(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return c > ' ' && c < 127; });
}

// A path in Slurm's --output takes '%' as the start of a replacement: "%%" is one.
std::string slurmPathText(const std::string& path) {
    std::string out;
    for (char c : path) out += c == '%' ? std::string("%%") : std::string(1, c);
    return out;
}

// The tool's own file, for the tasks to run.
std::string toolPath() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("varnex") : self.string();
}

std::string absolute(const std::string& p) { return fs::absolute(fs::path(p)).lexically_normal().string(); }

std::string quotedLine(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& w : words) line += (line.empty() ? "" : " ") + shellQuoted(w);
    return line;
}

// Runs a program (no shell) with its standard output captured; its standard error too when
// errors is given. The exit code, or -1 when it could not run.
int runProgram(const std::vector<std::string>& argv, std::string& out, std::string* errors = nullptr) {
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0) return -1;
    if (pipe(errPipe) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return -1;
    }
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        close(outPipe[0]);
        close(errPipe[0]);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        std::fprintf(stderr, "%s: %s\n", argv[0].c_str(), std::strerror(errno));
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    // Both pipes are read to their ends; the errors are few, read after the output.
    char buf[4096];
    ssize_t n;
    while ((n = read(outPipe[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    std::string err;
    while ((n = read(errPipe[0], buf, sizeof buf)) > 0) err.append(buf, static_cast<size_t>(n));
    close(outPipe[0]);
    close(errPipe[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (errors) *errors = err;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return code == 127 && err.find(std::strerror(ENOENT)) != std::string::npos ? -1 : code;
}

std::string trimmed(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(i);
}

// ---- the split

// The render's own options a task takes, as they were given.
std::vector<std::string> renderArguments(const RenderOptions& r) {
    std::vector<std::string> a;
    auto opt = [&](const char* flag, const std::string& v) {
        if (!v.empty()) a.insert(a.end(), {flag, v});
    };
    auto num = [&](const char* flag, const std::optional<int>& v) {
        if (v) a.insert(a.end(), {flag, std::to_string(*v)});
    };
    num("--width", r.width);
    num("--height", r.height);
    num("--samples", r.samples);
    opt("--view", r.view);
    opt("--output", r.outputs);
    opt("--normal", r.normals);
    opt("--map", r.map);
    for (const std::string& s : r.overrides) opt("--set", s);
    num("--depth", r.depth);
    num("--quality", r.quality);
    opt("--compression", r.compression);
    opt("--colorspace", r.colorSpace);
    opt("--colorconfig", r.colorConfig);
    if (r.noFilter) a.push_back("--no-filter");
    if (r.maxImagePixels) opt("--max-image-pixels", std::to_string(r.maxImagePixels));
    opt("--plugins", r.pluginPath);
    return a;
}

struct Task {
    std::string id;                    // render-F-S or assemble-F
    int frame = 0, strip = 0;          // strip 0: the frame's assembly
    std::vector<std::string> command;
    std::vector<std::string> outputs;  // the files it writes
    std::vector<std::string> depends;  // ids of the tasks it waits for
};

struct Plan {
    std::string name, folder, cwd, tool;
    std::vector<int> frames;
    int tiles = 1;
    std::vector<std::string> outputNames;  // the names {output} takes; one empty name without it
    std::vector<Task> tasks;               // the render tasks in array order, then one assembly per frame
    double memoryMiB = 0;                  // per render task
    double assemblyMiB = 0;
    std::string piecePattern;              // the render tasks' -o, with the strip's number as "%S"
};

std::string framePart(int frame) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%04d", frame < 0 ? "-" : "", std::abs(frame));
    return buf;
}

// The job's plan, from the scene (read to know its size and outputs and to fail before
// anything is submitted).
int makePlan(const FarmOptions& o, Plan& plan) {
    std::string why;
    const std::optional<std::vector<int>> frames = parseFrameList(o.frames, why);
    if (!frames) return usage("--frames: " + why);
    if (frames->size() > 1 && !hasFrameToken(o.image))
        return usage("the image name " + o.image + " needs a frame token (#### or %04d) for " +
                     std::to_string(frames->size()) + " frames");
    if (!o.name.empty() && !plainName(o.name))
        return usage("--name " + quotedText(o.name) + ": a job name is letters, digits, '.', '_' and '-'");
    for (const auto& [flag, v] : {std::pair{"--partition", &o.partition}, std::pair{"--account", &o.account},
                                  std::pair{"--time", &o.time}, std::pair{"--qos", &o.qos}})
        if (!v->empty() && !plainValue(*v)) return usage(std::string(flag) + " " + quotedText(*v) + ": not a Slurm value");
    std::optional<std::vector<OutputKind>> outputs;
    if (!o.render.outputs.empty() && !(outputs = parseOutputList(o.render.outputs, why))) return usage("--output: " + why);

    {
        std::string error;
        if (!OutputColor::open(o.render.colorConfig, o.render.colorSpace, error)) return usage(error);
    }
    const LoadedPlugins plugins = loadPlugins(o.render.pluginPath);
    for (const std::string& e : plugins.errors) std::fprintf(stderr, "varnex: warning: %s\n", e.c_str());
    std::unique_ptr<Scene> scene;
    try {
        scene = readScene(o.scene);
        for (const std::string& s : o.render.overrides) applyOverride(*scene, s);
    } catch (const SceneError& e) {
        return failed(e.what());
    }
    RenderRequest& r = scene->render;
    if (o.render.width) r.width = *o.render.width;
    if (o.render.height) r.height = *o.render.height;
    if (o.render.depth) r.depth = *o.render.depth;
    if (!o.render.view.empty()) r.view = o.render.view;
    if (!o.render.map.empty()) r.map = o.render.map;
    if (outputs) r.outputs = *outputs;
    if (r.view == "bake" && !r.object.empty()) return usage("a bake into a mesh's UV layout is not split by strips");
    if (!scene->renderMap()) {
        if (!r.map.empty()) return failed("the scene has no map named " + quotedText(r.map));
        return failed("the scene has several maps; name the one to render (render.map or --map)");
    }
    const int region[4] = {0, 0, r.width, r.height};
    const int high = r.height;
    if (o.tiles > high)
        return usage("--tiles: " + std::to_string(o.tiles) + " strips of an image " + std::to_string(high) +
                     " pixels high would leave some empty");
    const bool perOutput = o.image.find("{output}") != std::string::npos;
    if (!perOutput && r.outputs.size() > 1) {
        ImageFormat f;
        if (!imageFormat(o.image, 0, f, why)) return usage(why);
        if (f.name != "openexr" || f.texture)
            return usage("several outputs (" + outputListText(r.outputs) + ") go to one file per output, with " +
                         "{output} in the image name, or to the channels of one OpenEXR file, not to " + o.image);
    }
    for (OutputKind k : r.outputs) plan.outputNames.push_back(perOutput ? outputName(k) : "");
    if (!perOutput) plan.outputNames.resize(1);
    {
        ImageWriteOptions w;
        w.bits = r.depth;
        w.quality = o.render.quality.value_or(0);
        w.compression = o.render.compression;
        const std::string first = expandName(o.image, frames->front(), plan.outputNames.front());
        ImageFormat f;
        if (!imageFormat(first, r.depth, f, why) || !checkWriteOptions(first, w, why)) return usage(why);
    }

    // Memory: the tallest strip's images, held once and written row by row, and the tool.
    RenderSettings size;
    size.width = r.width;
    size.height = r.height;
    size.outputs = r.outputs;
    const int stripHigh = (high + o.tiles - 1) / o.tiles;
    size.region = PixelRegion{region[0], region[1], region[2], region[1] + stripHigh};
    const double need = static_cast<double>(renderBytes(size)) / (1024.0 * 1024.0);
    plan.memoryMiB = o.memory ? *o.memory : std::ceil(TASK_BASE_MIB + 1.25 * need);
    // The assembly holds bands of rows; a .tx texture its whole image.
    size.region = std::nullopt;
    const double whole = static_cast<double>(renderBytes(size)) / (1024.0 * 1024.0);
    plan.assemblyMiB = o.memory ? *o.memory
                                : std::ceil(TASK_BASE_MIB + (fs::path(o.image).extension() == ".tx" ? 2.0 * whole : 0.0));

    plan.frames = *frames;
    plan.tiles = o.tiles;
    plan.name = !o.name.empty() ? o.name : "varnex-" + plainFrom(fs::path(o.scene).stem().string());
    plan.cwd = fs::current_path().string();
    plan.tool = toolPath();
    const fs::path imageFolder = fs::path(absolute(o.image)).parent_path();
    plan.folder = !o.folder.empty() ? absolute(o.folder) : (imageFolder / (plan.name + ".farm")).string();
    const std::string pieces = plan.folder + "/pieces/frame-####.strip-%S-of-" + std::to_string(o.tiles) +
                               (perOutput ? ".{output}" : "") + ".exr";
    plan.piecePattern = pieces;

    const std::vector<std::string> passed = renderArguments(o.render);
    const std::string threads = std::to_string(o.threads);
    for (int f : plan.frames) {
        Task assemble;
        assemble.id = "assemble-" + framePart(f);
        assemble.frame = f;
        for (int s = 1; s <= o.tiles; ++s) {
            Task t;
            t.id = "render-" + framePart(f) + "-" + std::to_string(s);
            t.frame = f;
            t.strip = s;
            std::string piece = pieces;
            piece.replace(piece.find("%S"), 2, std::to_string(s));
            t.command = {plan.tool, "render", o.scene, "--frame", std::to_string(f), "--tile",
                         std::to_string(s) + "/" + std::to_string(o.tiles), "--piece-of", o.image, "-o", piece,
                         "--skip-existing", "--threads", threads, "--progress", "lines"};
            if (o.memory) t.command.insert(t.command.end(), {"--max-memory", std::to_string(*o.memory)});
            t.command.insert(t.command.end(), passed.begin(), passed.end());
            for (const std::string& out : plan.outputNames) t.outputs.push_back(expandName(piece, f, out));
            assemble.depends.push_back(t.id);
            plan.tasks.push_back(std::move(t));
        }
        plan.tasks.push_back(std::move(assemble));
    }
    // Each frame's assemblies: one per file of the frame, from its strips' pieces of that file.
    for (Task& t : plan.tasks) {
        if (t.strip != 0) continue;
        for (size_t k = 0; k < plan.outputNames.size(); ++k) {
            std::vector<std::string> cmd{plan.tool, "assemble"};
            for (const Task& s : plan.tasks)
                if (s.frame == t.frame && s.strip != 0) cmd.push_back(s.outputs[k]);
            const std::string image = expandName(o.image, t.frame, plan.outputNames[k]);
            cmd.insert(cmd.end(), {"-o", image, "--threads", threads});
            t.outputs.push_back(image);
            if (k == 0) t.command = cmd;
            else {
                // Several files of one frame: one command line joined by "&&" in the scripts;
                // other managers get the first file's command and the rest as their own.
                t.command.push_back("&&");
                t.command.insert(t.command.end(), cmd.begin(), cmd.end());
            }
        }
    }
    return 0;
}

// The render tasks, in array order, and the assemblies.
std::vector<const Task*> renderTasks(const Plan& p) {
    std::vector<const Task*> v;
    for (const Task& t : p.tasks)
        if (t.strip != 0) v.push_back(&t);
    return v;
}
std::vector<const Task*> assemblyTasks(const Plan& p) {
    std::vector<const Task*> v;
    for (const Task& t : p.tasks)
        if (t.strip == 0) v.push_back(&t);
    return v;
}

// A command of the plan as a shell line: the "&&" between commands stays a word of the shell.
std::string commandLine(const std::vector<std::string>& cmd) {
    std::string line;
    for (const std::string& w : cmd) line += (line.empty() ? "" : " ") + (w == "&&" ? w : shellQuoted(w));
    return line;
}

// ---- Slurm's scripts

std::string renderScript(const Plan& p) {
    const std::vector<const Task*> tasks = renderTasks(p);
    std::ostringstream s;
    s << "#!/bin/bash\n"
      << "# Render tasks of the farm job " << p.name << ", written by varnex farm submit: a Slurm job array of "
      << tasks.size() << " tasks,\n"
      << "# task T renders strip T % " << p.tiles << " + 1 of frame number T / " << p.tiles
      << " of the list below into its piece,\n"
      << "# and keeps a piece an earlier try of it wrote.\n"
      << "set -euo pipefail\n"
      << "frames=(";
    for (size_t k = 0; k < p.frames.size(); ++k) s << (k ? " " : "") << p.frames[k];
    s << ")\n"
      << "tiles=" << p.tiles << "\n"
      << "task=${SLURM_ARRAY_TASK_ID:?this script runs as a task of a Slurm job array}\n"
      << "frame=${frames[task / tiles]}\n"
      << "strip=$((task % tiles + 1))\n"
      << "echo \"varnex farm: " << p.name
      << " task $task: frame $frame, strip $strip of $tiles, try $((${SLURM_RESTART_COUNT:-0} + 1))\"\n"
      << "cd " << shellQuoted(p.cwd) << "\n";
    // The first task's command with its frame and strip made the script's variables.
    std::vector<std::string> cmd = tasks[0]->command;
    std::string line = "exec";
    // The words after the fixed start (render SCENE --frame F --tile S/N --piece-of IMAGE -o
    // PIECE) are the render's own options, taken as they are.
    constexpr size_t FIXED = 11;
    for (size_t k = 0; k < cmd.size(); ++k) {
        std::string w = cmd[k];
        if (k >= FIXED) {
            line += " " + shellQuoted(w);
            continue;
        }
        if (k > 0 && cmd[k - 1] == "--frame") {
            line += " \"$frame\"";
            continue;
        }
        if (k > 0 && cmd[k - 1] == "--tile") {
            line += " \"$strip/$tiles\"";
            continue;
        }
        if (k > 0 && cmd[k - 1] == "-o") {
            // The piece's name, with its strip's number from the task.
            std::string pattern = p.piecePattern;
            const size_t at = pattern.find("%S");
            line += " " + shellQuoted(pattern.substr(0, at)) + "\"$strip\"" + shellQuoted(pattern.substr(at + 2));
            continue;
        }
        line += " " + shellQuoted(w);
    }
    s << line << "\n";
    return s.str();
}

std::string assemblyScript(const Plan& p) {
    std::ostringstream s;
    s << "#!/bin/bash\n"
      << "# Assembly of the farm job " << p.name
      << ", written by varnex farm submit: each frame's pieces joined into its image,\n"
      << "# run after every render task has ended well. A frame that fails does not stop the others.\n"
      << "set -uo pipefail\n"
      << "cd " << shellQuoted(p.cwd) << "\n"
      << "failed=0\n";
    for (const Task* t : assemblyTasks(p)) s << commandLine(t->command) << " || failed=1\n";
    s << "exit $failed\n";
    return s.str();
}

std::vector<std::string> passThrough(const FarmOptions& o) {
    std::vector<std::string> a;
    if (!o.partition.empty()) a.push_back("--partition=" + o.partition);
    if (!o.account.empty()) a.push_back("--account=" + o.account);
    if (!o.time.empty()) a.push_back("--time=" + o.time);
    if (!o.qos.empty()) a.push_back("--qos=" + o.qos);
    a.insert(a.end(), o.sbatchArgs.begin(), o.sbatchArgs.end());
    return a;
}

std::vector<std::string> renderSubmission(const FarmOptions& o, const Plan& p) {
    std::vector<std::string> a{"sbatch",
                               "--parsable",
                               "--job-name=" + p.name,
                               "--array=0-" + std::to_string(renderTasks(p).size() - 1),
                               "--cpus-per-task=" + std::to_string(o.threads),
                               "--mem=" + std::to_string(static_cast<long long>(p.memoryMiB)) + "M",
                               "--requeue",
                               "--open-mode=append",
                               "--output=" + slurmPathText(p.folder) + "/logs/render-%a.log",
                               "--chdir=" + p.cwd};
    const std::vector<std::string> more = passThrough(o);
    a.insert(a.end(), more.begin(), more.end());
    a.push_back(p.folder + "/render.sh");
    return a;
}

std::vector<std::string> assemblySubmission(const FarmOptions& o, const Plan& p, const std::string& renderJob) {
    std::vector<std::string> a{"sbatch",
                               "--parsable",
                               "--job-name=" + p.name + "-assemble",
                               "--dependency=afterok:" + renderJob,
                               "--kill-on-invalid-dep=no",
                               "--cpus-per-task=" + std::to_string(o.threads),
                               "--mem=" + std::to_string(static_cast<long long>(p.assemblyMiB)) + "M",
                               "--requeue",
                               "--open-mode=append",
                               "--output=" + slurmPathText(p.folder) + "/logs/assemble.log",
                               "--chdir=" + p.cwd};
    const std::vector<std::string> more = passThrough(o);
    a.insert(a.end(), more.begin(), more.end());
    a.push_back(p.folder + "/assemble.sh");
    return a;
}

bool writeText(const std::string& path, const std::string& text, bool executable, std::string& error) {
    AtomicFile file;
    std::string why;
    if (!file.open(path, true, why)) {
        error = path + ": " + why;
        return false;
    }
    file.pwrite(text.data(), text.size(), 0);
    if (!file.commit(why)) {
        error = path + ": " + why;
        return false;
    }
    if (executable) fs::permissions(path, fs::perms::owner_exec | fs::perms::group_exec, fs::perm_options::add);
    return true;
}

// The job id sbatch --parsable prints ("12" or "12;cluster").
std::string jobId(const std::string& out) {
    const std::string line = trimmed(out.substr(0, out.find('\n')));
    return line.substr(0, line.find(';'));
}

int submit(const FarmOptions& o) {
    Plan p;
    if (const int code = makePlan(o, p)) return code;
    const std::string script = renderScript(p), assembly = assemblyScript(p);
    if (o.dryRun) {
        std::printf("# %s/render.sh, submitted as\n#   %s\n%s\n", p.folder.c_str(),
                    quotedLine(renderSubmission(o, p)).c_str(), script.c_str());
        std::printf("# %s/assemble.sh, submitted after it as\n#   %s\n%s", p.folder.c_str(),
                    quotedLine(assemblySubmission(o, p, "RENDER_JOB")).c_str(), assembly.c_str());
        return 0;
    }
    std::error_code ec;
    for (const char* sub : {"logs", "pieces"}) {
        fs::create_directories(fs::path(p.folder) / sub, ec);
        if (ec) return failed(p.folder + "/" + sub + ": cannot make the folder: " + ec.message());
    }
    std::string error;
    if (!writeText(p.folder + "/render.sh", script, true, error) ||
        !writeText(p.folder + "/assemble.sh", assembly, true, error))
        return failed(error);
    std::string out, err;
    int code = runProgram(renderSubmission(o, p), out, &err);
    if (code < 0) return failed("sbatch is not found: is Slurm installed here (scripts/slurm-local.sh starts a local one)?");
    if (code != 0) return failed("sbatch refused the render tasks: " + trimmed(err));
    const std::string renderJob = jobId(out);
    out.clear();
    code = runProgram(assemblySubmission(o, p, renderJob), out, &err);
    if (code != 0) {
        std::string ignored;
        runProgram({"scancel", renderJob}, ignored);
        return failed("sbatch refused the assembly job (the render tasks are cancelled): " + trimmed(err));
    }
    const std::string assemblyJob = jobId(out);
    json j;
    j["name"] = p.name;
    j["render"] = renderJob;
    j["assemble"] = assemblyJob;
    j["frames"] = p.frames;
    j["tiles"] = p.tiles;
    json images = json::object();
    for (const Task* t : assemblyTasks(p)) images[std::to_string(t->frame)] = t->outputs;
    j["images"] = images;
    json pieces = json::array();
    for (const Task* t : renderTasks(p)) pieces.push_back(t->outputs);
    j["pieces"] = pieces;
    if (!writeText(p.folder + "/job.json", j.dump(2) + "\n", false, error)) return failed(error);
    std::printf("varnex: submitted %s: render job %s (%zu tasks: %zu frames x %d strips), assembly job %s; logs in %s/logs; "
                "varnex farm status %s\n",
                p.name.c_str(), renderJob.c_str(), renderTasks(p).size(), p.frames.size(), p.tiles, assemblyJob.c_str(),
                p.folder.c_str(), renderJob.c_str());
    return 0;
}

int tasks(const FarmOptions& o) {
    Plan p;
    if (const int code = makePlan(o, p)) return code;
    // The pieces' folder is made here, for managers that run the commands as they are.
    std::error_code ec;
    fs::create_directories(fs::path(p.folder) / "pieces", ec);
    if (ec) return failed(p.folder + "/pieces: cannot make the folder: " + ec.message());
    if (o.json) {
        json list = json::array();
        for (const Task& t : p.tasks) {
            json j;
            j["id"] = t.id;
            j["frame"] = t.frame;
            // Several files of a frame: their assemblies one after the other.
            json commands = json::array();
            std::vector<std::string> one;
            for (const std::string& w : t.command) {
                if (w == "&&") {
                    commands.push_back(one);
                    one.clear();
                } else {
                    one.push_back(w);
                }
            }
            commands.push_back(one);
            j["commands"] = commands;
            j["cwd"] = p.cwd;
            j["outputs"] = t.outputs;
            j["depends"] = t.depends;
            j["threads"] = o.threads;
            j["memory_mib"] = t.strip ? p.memoryMiB : p.assemblyMiB;
            list.push_back(j);
        }
        json all;
        all["name"] = p.name;
        all["tasks"] = list;
        std::printf("%s\n", all.dump(2).c_str());
        return 0;
    }
    std::printf("cd %s\n", shellQuoted(p.cwd).c_str());
    for (const Task& t : p.tasks) {
        std::string after;
        if (!t.depends.empty()) after = " (after " + t.depends.front() + " to " + t.depends.back() + ")";
        std::printf("# %s%s\n%s\n", t.id.c_str(), after.c_str(), commandLine(t.command).c_str());
    }
    return 0;
}

// ---- a submitted job

struct Job {
    std::string folder, name, render, assemble;
    std::vector<int> frames;
    int tiles = 1;
    std::map<int, std::vector<std::string>> images;
    std::vector<std::vector<std::string>> pieces;  // by task
};

bool allExist(const std::vector<std::string>& files) {
    return !files.empty() && std::all_of(files.begin(), files.end(), [](const std::string& f) {
        std::error_code ec;
        return fs::exists(f, ec);
    });
}

// A job from its folder, or from its render or assembly job's id (its folder is where
// Slurm runs its script from).
bool findJob(const std::string& what, Job& job, std::string& error) {
    std::string folder;
    std::error_code ec;
    if (fs::is_directory(what, ec)) {
        folder = what;
    } else {
        if (what.empty() || !std::all_of(what.begin(), what.end(), [](unsigned char c) { return std::isdigit(c); })) {
            error = quotedText(what) + " is neither a job number nor a farm job's folder";
            return false;
        }
        std::string out, err;
        const int code = runProgram({"squeue", "-h", "--states=all", "-j", what, "-o", "%o"}, out, &err);
        if (code < 0) {
            error = "squeue is not found: is Slurm installed here?";
            return false;
        }
        const std::string line = trimmed(out.substr(0, out.find('\n')));
        if (code != 0 || line.empty()) {
            error = "Slurm does not know the job " + what + (err.empty() ? "" : " (" + trimmed(err) + ")") +
                    "; name the job's folder (its render.sh and job.json) instead";
            return false;
        }
        folder = fs::path(line).parent_path().string();
    }
    std::ifstream in(fs::path(folder) / "job.json");
    if (!in) {
        error = folder + " holds no farm job (no job.json)";
        return false;
    }
    try {
        const json j = json::parse(in);
        job.folder = folder;
        job.name = j.at("name").get<std::string>();
        job.render = j.at("render").get<std::string>();
        job.assemble = j.at("assemble").get<std::string>();
        job.frames = j.at("frames").get<std::vector<int>>();
        job.tiles = j.at("tiles").get<int>();
        for (const auto& [f, files] : j.at("images").items()) job.images[std::stoi(f)] = files.get<std::vector<std::string>>();
        job.pieces = j.at("pieces").get<std::vector<std::vector<std::string>>>();
    } catch (const std::exception& e) {
        error = folder + "/job.json is damaged: " + e.what();
        return false;
    }
    return true;
}

// The state of each render task (by its number in the array) and of the assembly job, as
// squeue knows them, else as accounting (sacct) does.
void jobStates(const Job& job, std::map<int, std::string>& tasks, std::string& assembly) {
    std::string out;
    runProgram({"squeue", "-h", "-r", "--states=all", "-j", job.render + "," + job.assemble, "-o", "%i|%T"}, out);
    auto take = [&](const std::string& id, const std::string& state) {
        if (id == job.assemble) assembly = state;
        const std::string prefix = job.render + "_";
        if (id.rfind(prefix, 0) == 0 && id.find('[') == std::string::npos) {
            try {
                tasks[std::stoi(id.substr(prefix.size()))] = state;
            } catch (const std::exception&) {
            }
        }
    };
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const size_t bar = line.find('|');
        if (bar != std::string::npos) take(trimmed(line.substr(0, bar)), trimmed(line.substr(bar + 1)));
    }
    if (!tasks.empty() && !assembly.empty()) return;
    const bool knewTasks = !tasks.empty();
    out.clear();
    if (runProgram({"sacct", "-n", "-P", "-X", "-j", job.render + "," + job.assemble, "-o", "JobID,State"}, out) != 0)
        return;
    std::istringstream acct(out);
    for (std::string line; std::getline(acct, line);) {
        const size_t bar = line.find('|');
        if (bar == std::string::npos) continue;
        const std::string id = trimmed(line.substr(0, bar));
        std::string state = trimmed(line.substr(bar + 1));
        state = state.substr(0, state.find(' '));  // "CANCELLED by 0"
        // squeue's answers stand; accounting fills in the jobs it has forgotten.
        if (id == job.assemble ? assembly.empty() : !knewTasks) take(id, state);
    }
}

bool failedState(const std::string& s) {
    static const std::set<std::string> FAILED{"FAILED", "CANCELLED", "TIMEOUT", "NODE_FAIL", "OUT_OF_MEMORY",
                                              "BOOT_FAIL", "DEADLINE", "PREEMPTED"};
    return FAILED.count(s) > 0;
}
bool runningState(const std::string& s) {
    return s == "RUNNING" || s == "COMPLETING" || s == "CONFIGURING" || s == "SIGNALING" || s == "STAGE_OUT";
}

int status(const FarmOptions& o) {
    Job job;
    std::string error;
    if (!findJob(o.job, job, error)) return failed(error);
    std::map<int, std::string> tasks;
    std::string assembly;
    jobStates(job, tasks, assembly);
    std::printf("%s: render job %s (%zu frames x %d strips), assembly job %s (%s); folder %s\n", job.name.c_str(),
                job.render.c_str(), job.frames.size(), job.tiles, job.assemble.c_str(),
                assembly.empty() ? "unknown to Slurm" : assembly.c_str(), job.folder.c_str());
    int done = 0, running = 0, failedFrames = 0, waiting = 0;
    for (size_t k = 0; k < job.frames.size(); ++k) {
        const int f = job.frames[k];
        std::vector<std::string> failedStrips, runningStrips;
        int finished = 0;
        for (int s = 0; s < job.tiles; ++s) {
            const int task = static_cast<int>(k) * job.tiles + s;
            const auto it = tasks.find(task);
            const std::string state = it == tasks.end() ? "" : it->second;
            // A task Slurm no longer knows counts as done when its pieces are there.
            const bool piecesThere = state.empty() && static_cast<size_t>(task) < job.pieces.size() &&
                                     allExist(job.pieces[static_cast<size_t>(task)]);
            if (state == "COMPLETED" || piecesThere) ++finished;
            else if (failedState(state))
                failedStrips.push_back(std::to_string(s + 1) + " " + state + " (log " + job.folder + "/logs/render-" +
                                       std::to_string(task) + ".log)");
            else if (runningState(state)) runningStrips.push_back(std::to_string(s + 1));
        }
        const std::vector<std::string>& images = job.images[f];
        const bool assembled = (assembly == "COMPLETED" || (assembly.empty() && finished == job.tiles)) && allExist(images);
        std::string line;
        if (!failedStrips.empty()) {
            ++failedFrames;
            line = "failed: strip";
            for (size_t i = 0; i < failedStrips.size(); ++i) line += (i ? ", " : " ") + failedStrips[i];
        } else if (assembled) {
            ++done;
            line = "done:";
            for (const std::string& i : images) line += " " + i;
        } else if (finished == job.tiles) {
            ++running;
            line = "rendered, " + std::string(failedState(assembly) ? "its assembly failed (log " + job.folder +
                                                                          "/logs/assemble.log)"
                                              : assembly.empty() ? "not assembled (Slurm no longer knows the assembly job)"
                                                                 : "waiting for the assembly");
        } else if (!runningStrips.empty() || finished > 0) {
            ++running;
            line = "rendering: " + std::to_string(finished) + " of " + std::to_string(job.tiles) + " strips done, " +
                   std::to_string(runningStrips.size()) + " running";
        } else {
            ++waiting;
            line = "waiting";
        }
        std::printf("frame %d: %s\n", f, line.c_str());
    }
    std::printf("frames: %d done, %d running, %d failed, %d waiting\n", done, running, failedFrames, waiting);
    return 0;
}

int requeue(const FarmOptions& o) {
    Job job;
    std::string error;
    if (!findJob(o.job, job, error)) return failed(error);
    std::map<int, std::string> states;
    std::string assembly;
    jobStates(job, states, assembly);
    const int count = static_cast<int>(job.frames.size()) * job.tiles;
    std::vector<int> chosen;
    if (!o.tasks.empty()) {
        std::string why;
        const std::optional<std::vector<int>> list = parseFrameList(o.tasks, why);
        if (!list) return usage("--tasks: " + why);
        for (int t : *list) {
            if (t < 0 || t >= count)
                return usage("--tasks: the job has tasks 0 to " + std::to_string(count - 1) + ", not " + std::to_string(t));
            chosen.push_back(t);
        }
    } else {
        for (const auto& [t, s] : states)
            if (failedState(s)) chosen.push_back(t);
    }
    if (chosen.empty()) {
        std::printf("varnex: no task of %s has failed; nothing is requeued\n", job.name.c_str());
        return 0;
    }
    std::string ids;
    for (int t : chosen) ids += (ids.empty() ? "" : ",") + job.render + "_" + std::to_string(t);
    std::string out, err;
    if (runProgram({"scontrol", "requeue", ids}, out, &err) != 0) return failed("scontrol requeue " + ids + ": " + trimmed(err));
    // A requeued task waits a while before it may start again; these may start at once.
    for (int t : chosen) {
        out.clear();
        runProgram({"scontrol", "update", "JobId=" + job.render + "_" + std::to_string(t), "StartTime=now"}, out, &err);
    }
    // The assembly waits on the array as a whole, which a failed task has marked as never
    // to succeed: it waits on each task instead, the requeued ones now pending again.
    if (assembly == "PENDING") {
        std::string each;
        for (int t = 0; t < count; ++t) each += ":" + job.render + "_" + std::to_string(t);
        out.clear();
        if (runProgram({"scontrol", "update", "JobId=" + job.assemble, "Dependency=afterok" + each}, out, &err) != 0)
            return failed("the assembly job " + job.assemble + " could not be made to wait for the requeued tasks: " +
                          trimmed(err));
    } else if (!assembly.empty()) {
        std::fprintf(stderr, "varnex: warning: the assembly job %s is %s, not waiting: assemble the frames with varnex "
                             "assemble once the tasks are done\n",
                     job.assemble.c_str(), assembly.c_str());
    }
    std::printf("varnex: requeued %zu task%s of %s: %s\n", chosen.size(), chosen.size() == 1 ? "" : "s",
                job.name.c_str(), ids.c_str());
    return 0;
}

void addSplitOptions(CLI::App* cmd, FarmOptions& o) {
    RenderOptions& r = o.render;
    cmd->add_option("scene", o.scene, "Scene file (JSON)")->required()->check(CLI::ExistingFile);
    cmd->add_option("--frames", o.frames, "Frames to render: 1-90, 1-90x2, lists 1,5,10-20")->required();
    cmd->add_option("--tiles", o.tiles, "Strips each frame is split into, one task each (default 1)")
        ->check(CLI::Range(1, 65536));
    cmd->add_option("-o,--image", o.image,
                    "Images to write, as varnex render takes them: #### or %04d for the frame, {output} for the output")
        ->required();
    cmd->add_option("--threads", o.threads, "Threads of each task, its --cpus-per-task (default 1)")
        ->check(CLI::Range(1, 4096));
    cmd->add_option("--mem", o.memory, "Memory of each task in MiB (default: the render's own estimate)")
        ->check(memoryMiB());
    cmd->add_option("--name", o.name, "The job's name (default varnex-SCENE): letters, digits, '.', '_', '-'");
    cmd->add_option("--dir", o.folder,
                    "The job's folder: its scripts, pieces and logs (default: NAME.farm beside the images)");
    // The render's own options, passed to every task.
    cmd->add_option("--width", r.width, "Image width in pixels (default: the scene's)")->check(CLI::Range(1, 65536));
    cmd->add_option("--height", r.height, "Image height in pixels (default: the scene's)")->check(CLI::Range(1, 65536));
    cmd->add_option("--samples", r.samples, "Samples per pixel (default: the scene's)")->check(CLI::Range(1, 4096));
    cmd->add_option("--view", r.view, "View: sphere, plane, box, bake or scene")
        ->check(CLI::IsMember({"sphere", "plane", "box", "bake", "scene"}));
    cmd->add_option("--output", r.outputs, "Outputs, comma-separated, as varnex render takes them");
    cmd->add_option("--normal", r.normals, "Normal map convention: opengl or directx")
        ->check(CLI::IsMember({"opengl", "directx"}));
    cmd->add_option("--map", r.map, "Name of the map to render");
    cmd->add_option("--set", r.overrides, "Override a parameter: MAP.PARAM=VALUE (repeatable)");
    cmd->add_option("-d,--depth", r.depth, "Bits per channel, as varnex render takes them")->check(CLI::IsMember({8, 16, 32}));
    cmd->add_option("--quality", r.quality, "JPEG quality, 1 to 100")->check(CLI::Range(1, 100));
    cmd->add_option("--compression", r.compression, "OpenEXR, TIFF or PNG compression, as varnex render takes it");
    cmd->add_option("--colorspace", r.colorSpace, "Colour space of colour outputs");
    cmd->add_option("--colorconfig", r.colorConfig, "OpenColorIO configuration");
    cmd->add_flag("--no-filter", r.noFilter, "Evaluate maps unfiltered");
    cmd->add_option("--max-image-pixels", r.maxImagePixels, "Largest image file to read, in pixels")
        ->check(positiveCount());
    cmd->add_option("--plugins", r.pluginPath, "Plug-in folders, colon-separated");
}

}  // namespace

std::string shellQuoted(const std::string& word) {
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](unsigned char c) {
        return std::isalnum(c) || std::string("%+,-./:=@_").find(static_cast<char>(c)) != std::string::npos;
    });
    if (plain) return word;
    std::string q = "'";
    for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

CLI::App* addFarmCommand(CLI::App& app, FarmOptions& o) {
    CLI::App* farm = app.add_subcommand("farm", "Split a render by frames and strips for a farm: submit to Slurm, "
                                                "follow, requeue, or list the tasks for another manager");
    farm->require_subcommand(1);
    CLI::App* sub = farm->add_subcommand("submit", "Submit a Slurm job array of frame x strip tasks and an assembly job after it");
    addSplitOptions(sub, o);
    sub->add_option("--partition", o.partition, "Slurm partition");
    sub->add_option("--account", o.account, "Slurm account");
    sub->add_option("--time", o.time, "Slurm time limit of each task (as sbatch --time takes it)");
    sub->add_option("--qos", o.qos, "Slurm quality of service");
    sub->add_option("--sbatch-arg", o.sbatchArgs, "Another option for sbatch, as one word (repeatable): --sbatch-arg=--exclusive")
        ->allow_extra_args(false);
    sub->add_flag("--dry-run", o.dryRun, "Print the batch scripts and the sbatch commands instead of submitting them");
    CLI::App* tasksCmd = farm->add_subcommand("tasks", "Print the split as independent commands with their outputs and "
                                                       "dependencies, for other farm managers");
    addSplitOptions(tasksCmd, o);
    tasksCmd->add_flag("--json", o.json, "As JSON: a list of tasks, each its commands, outputs and dependencies");
    CLI::App* statusCmd = farm->add_subcommand("status", "Frames done, running, failed and waiting of a submitted job");
    statusCmd->add_option("job", o.job, "The render job's number (as submit printed it) or the job's folder")->required();
    CLI::App* requeueCmd = farm->add_subcommand("requeue", "Run failed or cancelled tasks again; the assembly waits for them");
    requeueCmd->add_option("job", o.job, "The render job's number or the job's folder")->required();
    requeueCmd->add_option("--tasks", o.tasks, "Task numbers to requeue, as a list 3,5-7 (default: every failed one)");
    return farm;
}

int farmCommand(CLI::App& farm, const FarmOptions& o) {
    if (farm.got_subcommand("submit")) return submit(o);
    if (farm.got_subcommand("tasks")) return tasks(o);
    if (farm.got_subcommand("status")) return status(o);
    return requeue(o);
}

}  // namespace varnex
