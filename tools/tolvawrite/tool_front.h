// The tool's front, the same on every platform: the one-line answers to bad input and
// to what cannot run, every job checked before anything is loaded or started, and the
// progress form a run draws.
#pragma once
#include <string>
#include <vector>

#include "command_line.h"
#include "job_plan.h"
#include "progress_view.h"

// One line, as the README promises of every bad argument; exit code 2.
int BadArgument(const std::string& message);
// Bad input found once the devices could be looked at: nothing was started; exit code 2.
int BadChoice(const std::string& message);
// What keeps the tool from running at all; exit code 1.
int CannotRun(const std::string& message);

// Every job of `line` planned from `folder` (where the boot loader and writer are looked
// for), and the folders and files the options name checked: the first problem, or empty.
std::string PlanAll(const CommandLine& line, const std::string& folder, std::vector<JobPlan>& plans);

// The progress form of a run: a worker's lines for its parent, else the form asked for,
// "auto" drawn in place on a terminal and as lines elsewhere.
ProgressForm FormFor(const RunOptions& options, bool toTerminal);

// DIR is a folder, or can become one (its parent exists): one line for the user, or empty.
// Each platform's dry run defines it.
std::string CheckVirtualFolder(const std::string& folder);
