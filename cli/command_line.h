// SPDX-License-Identifier: MIT
#pragma once

// The command line's host of the commands: create and display, with the
// same messages as the window, written as lines of text instead of boxes,
// and the repair of a header in place and the guess of what a raw file
// holds, which only the command line offers; with no windowing code
// anywhere.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/exit_status.h"
#include "cli/failure_line.h"
#include "cli/output.h"
#include "commands/host.h"
#include "commands/repair_command.h"
#include "wav/chunks.h"
#include "wav/header_fields.h"
#include "wav/pcm_format.h"

namespace cli {

/// The output that the create command writes for a path, spelt as the path
/// was given: "dir/WAV-HEADER-PLUS-name.WAV", or the bare name without a dir;
/// with a folder for the outputs, that folder instead of dir.
std::string GivenOutputPath(const std::string& path, const std::optional<std::string>& outputDirectory = {});

enum class CommandLineAction { Create, Display, Repair, Guess };

/// The FILE that stands for standard input, and the OUTPUT that stands for
/// standard output.
inline constexpr std::string_view kStandardStream = "-";

/// What the command line asks for, once parsed.
struct CommandLineRun {
  CommandLineAction action = CommandLineAction::Display;
  bool json = false;
  /// No announcement, no "done!" and no progress; failures and JSON as ever.
  bool quiet = false;
  /// The PCM format that a create writes; one that a header can carry.
  wav::PcmFormat format = wav::kCreatedPcmFormat;
  /// With a create: the channels and the sample width come from a guess of
  /// each FILE (commands::RunGuessCommand), the rate from `format`; a FILE
  /// that the guess calls no PCM is refused, and nothing is written for it.
  bool guess = false;
  /// With a create: the output of the one path (a FILE, or kStandardOutput), or the folder
  /// that takes each path's output under the name it has beside its input.
  /// Neither: beside each input.
  std::optional<std::string> output{};
  std::optional<std::string> outputDirectory{};
  /// With a create: an output name that holds anything is refused.
  bool noClobber = false;
  /// How a repair goes about its work.
  commands::RepairOptions repair{};
  /// With a display: how many threads read the files ahead of their lines;
  /// none reads each file in turn. By default
  /// commands::DisplayReadAhead::DefaultThreads.
  std::optional<unsigned> readAheadThreads{};
  /// As given, in the file system's encoding: the program's arguments
  /// themselves, or other texts that outlive the run, so that a call with
  /// many paths holds no copy of them.
  std::vector<const char*> paths;
};

/// Where a run writes, and what it watches.
struct CommandLineStreams {
  Output& out;
  Output& err;
  /// Standard error is a terminal, which shows a progress line.
  bool errIsTerminal = false;
  /// A create that has run this long shows its progress.
  std::chrono::milliseconds progressAfter = commands::kProgressDelay;
  /// Standard output is a terminal: a display is flushed at the end of each
  /// path. Elsewhere its lines go out in blocks. A create's lines are always
  /// flushed as they come.
  bool outIsTerminal = false;
  /// Standard output's descriptor, behind `out`, into which a create with
  /// the output kStandardStream writes; `out` then takes no line, and the
  /// lines that it would take go to `err`.
  int outDescriptor = 1;
  /// Readable once the run must stop (the descriptor of the signals that
  /// the program holds), or -1. A create then stops at its next progress
  /// report, or at the latest before its output takes the name, and removes
  /// its incomplete output; one whose output has the name completes. No
  /// further path is run.
  int stopDescriptor = -1;
};

/// How a run of the command line ended.
struct CommandLineEnding {
  /// kExitSuccess when every path succeeded, kExitFailure otherwise.
  int status = kExitSuccess;
  /// The stop descriptor ended the run with a path left undone: one whose
  /// create was stopped, or one not reached. The program then ends by the
  /// signal. A stop that came only once the last path was done leaves this
  /// false.
  bool interrupted = false;
};

/// Runs the command on each path in turn, whatever happened to the ones
/// before, until the stop descriptor is readable. Failures go to `err`, one
/// line each; the other messages go to `out`, or, with json, one object per
/// path and nothing else. Whether every line reached `out` is the owner of
/// `out`'s to check (FinishOutput).
CommandLineEnding RunCommandLine(const CommandLineRun& run, const CommandLineStreams& streams);

}  // namespace cli
