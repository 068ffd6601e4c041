// `varnex farm`: a render split by frames and strips for a farm.
//   submit SCENE --frames A-B --tiles N -o PATTERN   a Slurm job array of frame x strip tasks,
//                                                    then an assembly job after it
//   status JOB|FOLDER                                frames done, running, failed, waiting
//   requeue JOB|FOLDER                               failed or cancelled tasks run again
//   tasks SCENE ... [--json]                         the same split as independent commands,
//                                                    for other farm managers
// Every task writes its strip as a piece (render --piece-of) into the job's folder; a retried
// task keeps a piece already written (--skip-existing); the assembly joins each frame's pieces
// into the image a single render writes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "app/tool/render_command.h"

namespace varnex {

struct FarmOptions {
    // submit and tasks
    std::string scene, frames, image;
    int tiles = 1;
    int threads = 1;                    // per task: its --cpus-per-task
    std::optional<double> memory;       // MiB per task; none: from the render's own estimate
    std::string name, folder;           // job name; the job's folder (scripts, pieces, logs)
    std::string partition, account, time, qos;
    std::vector<std::string> sbatchArgs;
    bool dryRun = false, json = false;
    RenderOptions render;               // the render's own options, passed to every task
    // status and requeue
    std::string job;
    std::string tasks;                  // requeue: task numbers (default: every failed one)
};

// Adds `farm` with its subcommands; the one chosen is returned through which.
CLI::App* addFarmCommand(CLI::App& app, FarmOptions& o);

// Exit code: 0 done, 1 the scene, Slurm or a job failed, 2 a bad setting.
int farmCommand(CLI::App& farm, const FarmOptions& o);

// A word for a POSIX shell: as it is when it holds only safe characters, else in single
// quotes (a quote inside as '\'').
std::string shellQuoted(const std::string& word);

}  // namespace varnex
