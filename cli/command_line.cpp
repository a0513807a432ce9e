// SPDX-License-Identifier: MIT
#include "cli/command_line.h"

#include <poll.h>

#include "cli/create_report.h"
#include "cli/display_report.h"
#include "cli/guess_report.h"
#include "cli/repair_report.h"
#include "commands/create_command.h"
#include "commands/display_command.h"
#include "commands/guess_command.h"
#include "commands/repair_command.h"
#include "files/paths.h"
#include "text/escapes.h"
#include "wav/rf64_header.h"

namespace cli {
namespace {

using commands::SizeFields;
using wav::EscapedText;

// Whether the descriptor that asks the run to stop is readable; it stays so,
// for the program to read the signal afterwards.
bool StopAsked(int descriptor) {
  if (descriptor < 0) return false;
  pollfd watched{descriptor, POLLIN, 0};
  return ::poll(&watched, 1, 0) > 0 && (watched.revents & POLLIN) != 0;
}

// Erases the terminal's current line, and the rest of it from the cursor on.
constexpr std::string_view kClearLine = "\r\x1b[K";
constexpr std::string_view kEraseToEnd = "\x1b[K";

// Writes the messages of one command on one path as lines, and remembers the
// first failure.
class LineHost final : public commands::Host {
 public:
  /// `output` is a create's output as the user would spell it.
  LineHost(const CommandLineRun& run, const CommandLineStreams& streams, std::string path, std::string name,
           std::string output = {})
      : run_(run),
        streams_(streams),
        lines_(run.output == kStandardStream ? streams.err : streams.out),
        path_(std::move(path)),
        name_(std::move(name)),
        output_(std::move(output)),
        start_(std::chrono::steady_clock::now()) {}
  ~LineHost() override { ClearProgress(); }
  LineHost(const LineHost&) = delete;
  LineHost& operator=(const LineHost&) = delete;

  void ShowMessage(const commands::Message& message) override {
    ClearProgress();
    switch (message.kind) {
      case commands::MessageKind::kDone:
        done_ = true;
        [[fallthrough]];
      case commands::MessageKind::kNotice:
        if (run_.json || run_.quiet) return;
        lines_ << EscapedText(message.text) << '\n';
        lines_.Flush();
        return;
      case commands::MessageKind::kNoInput:
      case commands::MessageKind::kFailure:
        Fail(message);
        return;
    }
  }

  void Repaint() override {}

  bool Progress(std::int64_t copied, std::int64_t total) override {
    if (StopAsked(streams_.stopDescriptor)) return false;
    if (run_.quiet || !streams_.errIsTerminal || std::chrono::steady_clock::now() - start_ < streams_.progressAfter)
      return true;
    // The line is rewritten in place, and ends erased: a shorter one must
    // not keep the end of the one before.
    streams_.err << '\r' << ProgressText(name_, copied, total, std::chrono::steady_clock::now() - start_)
                 << kEraseToEnd;
    streams_.err.Flush();
    progressShown_ = true;
    return true;
  }

  bool Failed() const { return !failure_.empty(); }
  /// The first failure's text, exactly, without the program's name.
  const std::string& Failure() const { return failure_; }
  bool Done() const { return done_; }

 private:
  // Names the file as the user gave it where the command named it its own way.
  void Fail(const commands::Message& message) {
    const std::string& file = message.subject == commands::FailedFile::kInput    ? path_
                              : message.subject == commands::FailedFile::kOutput ? output_
                                                                                 : message.file;
    if (failure_.empty()) failure_ = commands::FailureText(message.action, file, message.why);
    streams_.err << FailureLine(kProgramName, message.action, file, message.why) << '\n';
    streams_.err.Flush();
  }

  void ClearProgress() {
    if (!progressShown_) return;
    streams_.err << kClearLine;
    streams_.err.Flush();
    progressShown_ = false;
  }

  const CommandLineRun& run_;
  const CommandLineStreams& streams_;
  // Where the notices go: standard output, unless it takes the WAV.
  Output& lines_;
  std::string path_;
  std::string name_;
  std::string output_;
  std::chrono::steady_clock::time_point start_;
  std::string failure_;
  bool done_ = false;
  bool progressShown_ = false;
};

// Prints what a run tells of one path on standard output, its JSON object
// or its lines, and sends it out at once `now`, or on a terminal: lines that
// come fast go out in blocks where nobody watches.
void Print(const CommandLineStreams& streams, std::string_view report, bool now = false) {
  streams.out << report;
  if (now || streams.outIsTerminal) streams.out.Flush();
}

// Repairs the sizes of one path in place; says whether that succeeded. The
// repair tells nothing before it is done: its line is its report, which
// --quiet leaves as it is.
bool RepairOne(const CommandLineRun& run, const CommandLineStreams& streams, const std::string& path) {
  commands::RepairReport report;
  LineHost host(run, streams, path, wav::SplitPath(path).name);
  if (path == kStandardStream) {
    host.ShowMessage(
        commands::Failure("repair", commands::FailedFile::kInput, path, "standard input cannot be written in place"));
  } else {
    commands::RunRepairCommand(path, run.repair, report, host);
  }
  // Its lines come fast, as a display's do.
  if (run.json) {
    Print(
        streams,
        (host.Failed() ? RepairFailedJson(path, host.Failure()) : RepairJson(path, report, run.repair.dryRun)) + '\n');
  } else if (!host.Failed()) {
    Print(streams, RepairLine(path, report, run.repair.dryRun) + '\n');
  }
  return !host.Failed();
}

// "-" is standard input, as soxi and ffprobe read it: a pipe, or a file
// that the shell opened. The commands open it by its name in /dev.
wav::PathParts OpenedPath(const std::string& path) {
  return path == kStandardStream ? wav::PathParts{"/dev", "stdin"} : wav::SplitPath(path);
}

// Guesses what one path holds; says whether that succeeded. Its line is its
// report, as a repair's is.
bool GuessOne(const CommandLineRun& run, const CommandLineStreams& streams, const std::string& path) {
  const wav::PathParts opened = OpenedPath(path);
  LineHost host(run, streams, path, wav::SplitPath(path).name);
  wav::PcmGuess guess;
  const bool guessed =
      commands::RunGuessCommand(commands::SelectedFilePath(opened.directory, opened.name), guess, host);
  if (run.json) {
    Print(streams, (guessed ? GuessJson(path, guess) : FailedJson(path, host.Failure())) + '\n');
  } else if (guessed) {
    Print(streams, GuessLine(path, guess) + '\n');
  }
  return guessed;
}

// The format of a create with --guess: the guess's channels and width at
// the rate of the options. Shows why when the guess gives none.
std::optional<wav::PcmFormat> GuessedFormat(const CommandLineRun& run, const wav::PathParts& opened,
                                            commands::Host& host) {
  const std::string path = commands::SelectedFilePath(opened.directory, opened.name);
  wav::PcmGuess guess;
  if (!commands::RunGuessCommand(path, guess, host)) {
    return std::nullopt;
  }
  std::string refusal = commands::GuessRefusal(guess);
  if (!refusal.empty()) {
    // What the command line takes in place of a guess that is unsure.
    if (guess.verdict == wav::PcmGuess::Verdict::kUnsure) refusal += "; give --channels and --bits instead of --guess";
    host.ShowMessage(commands::Failure("create a header for", commands::FailedFile::kInput, path, refusal));
    return std::nullopt;
  }
  // Float, which the guess reads in either byte order, is refused above
  // unless little-endian, as the header has it.
  if (guess.verdict == wav::PcmGuess::Verdict::kFloat) {
    return wav::PcmFormat{guess.channels, run.format.sampleRate, wav::kFloatSampleWidth, wav::SampleCoding::kFloat};
  }
  return wav::PcmFormat{guess.channels, run.format.sampleRate, guess.bits};
}

// The options of a create of `path` as the run gives them, and the path of
// its output as the user would spell it, which its lines name.
commands::CreateOptions CreateOptionsOf(const CommandLineRun& run, const CommandLineStreams& streams,
                                        const std::string& path, std::string& outputPath) {
  commands::CreateOptions options;
  options.format = run.format;
  // The format's own limit, past the window's: the sizes read unsigned up
  // to 0xFFFFFFFF, and RF64 beyond.
  options.longestRiffInput = wav::kMaxRiffDataSize;
  options.rf64Beyond = true;
  options.noClobber = run.noClobber;
  options.readStreams = true;
  options.stopDescriptor = streams.stopDescriptor;
  outputPath = GivenOutputPath(path, run.outputDirectory);
  if (run.output == kStandardStream) {
    outputPath = kStandardStream;
    options.outputDescriptor = streams.outDescriptor;
    options.outputShown = "standard output";
  } else if (run.output) {
    outputPath = *run.output;
    const wav::PathParts output = wav::SplitPath(outputPath);
    options.outputDirectory = output.directory;
    options.outputName = output.name;
  } else if (run.outputDirectory) {
    options.outputDirectory = wav::WithoutFinalSlashes(*run.outputDirectory);
    options.outputName = commands::OutputFileName(wav::SplitPath(path).name);
  }
  return options;
}

// Creates the output of one path; says whether that succeeded. A create's
// lines go out as they come: each stands for a copy that takes its time,
// and someone may be watching for it.
bool CreateOne(const CommandLineRun& run, const CommandLineStreams& streams, const std::string& path) {
  const wav::PathParts opened = OpenedPath(path);
  std::string outputPath;
  commands::CreateOptions options = CreateOptionsOf(run, streams, path, outputPath);
  LineHost host(run, streams, path, wav::SplitPath(path).name, outputPath);
  // Binary sound garbles a terminal, so gzip and xz refuse to write
  // there; a pipe after the program writes it all the same.
  if (run.output == kStandardStream && streams.outIsTerminal) {
    host.ShowMessage(commands::Failure("write", commands::FailedFile::kOutput, outputPath,
                                       "standard output is a terminal, which the sound would garble; nothing was "
                                       "written; to write it there all the same, pipe it: -o - | cat"));
    return false;
  }
  if (run.guess) {
    const std::optional<wav::PcmFormat> guessed = GuessedFormat(run, opened, host);
    if (!guessed) {
      if (run.json) Print(streams, FailedJson(path, host.Failure()) + '\n', true);
      return false;
    }
    options.format = *guessed;
  }
  const commands::CreateResult created = commands::RunCreateCommand(opened.directory, opened.name, host, options);
  const bool ok = host.Done() && !host.Failed() && created.header.has_value();
  std::string report;
  if (run.json) {
    report =
        (ok ? CreatedJson(path, outputPath, wav::IdText(created.header->ChunkID)) : FailedJson(path, host.Failure())) +
        '\n';
  }
  Print(streams, report, true);
  return ok;
}

// Shows the header of one path, with what `ahead` read of it; says whether
// that succeeded.
bool DisplayOne(const CommandLineRun& run, const CommandLineStreams& streams, const std::string& path,
                commands::DisplayReadAhead* ahead, std::size_t index) {
  const wav::PathParts opened = OpenedPath(path);
  LineHost host(run, streams, path, wav::SplitPath(path).name);
  const commands::DisplayResult shown =
      commands::RunDisplayCommand(opened.directory, opened.name, host, {true, ahead, index});
  wav::HeaderFieldSet fields;
  wav::FieldsFromHeader(shown.header, fields);
  if (run.json) {
    Print(streams,
          (host.Failed() ? FailedJson(path, host.Failure()) : DisplayJson(path, fields, shown.sizes, shown)) + '\n');
  } else if (!host.Failed()) {
    Print(streams, DisplayLines(path, fields, shown.sizes, shown));
  }
  return !host.Failed();
}

// Runs one command on one path, the display with what `ahead` read of it;
// says whether it succeeded.
bool RunOne(const CommandLineRun& run, const CommandLineStreams& streams, const std::string& path,
            commands::DisplayReadAhead* ahead, std::size_t index) {
  switch (run.action) {
    case CommandLineAction::Repair:
      return RepairOne(run, streams, path);
    case CommandLineAction::Guess:
      return GuessOne(run, streams, path);
    case CommandLineAction::Create:
      return CreateOne(run, streams, path);
    case CommandLineAction::Display:
      break;
  }
  return DisplayOne(run, streams, path, ahead, index);
}

}  // namespace

std::string GivenOutputPath(const std::string& path, const std::optional<std::string>& outputDirectory) {
  const wav::PathParts given = wav::SplitPath(path);
  const std::string output = commands::OutputFileName(given.name);
  if (outputDirectory) return wav::JoinPath(wav::WithoutFinalSlashes(*outputDirectory), output);
  // A path without a '/' has no folder part to spell.
  return path.find('/') == std::string::npos ? output : wav::JoinPath(given.directory, output);
}

CommandLineEnding RunCommandLine(const CommandLineRun& run, const CommandLineStreams& streams) {
  // A display of many files reads them a few paths ahead on threads of its
  // own; standard input is read in order only. Dropped on every way out of
  // here, the read-ahead joins its threads.
  std::optional<commands::DisplayReadAhead> ahead;
  const unsigned threads = run.readAheadThreads.value_or(commands::DisplayReadAhead::DefaultThreads(run.paths.size()));
  if (run.action == CommandLineAction::Display && threads > 0) {
    ahead.emplace(run.paths, kStandardStream, threads, commands::DisplayReadAhead::kDefaultWindow);
  }
  bool allOk = true;
  bool interrupted = false;
  for (std::size_t i = 0; i < run.paths.size() && !interrupted; ++i) {
    const bool ok = RunOne(run, streams, std::string(run.paths[i]), ahead ? &*ahead : nullptr, i);
    allOk = ok && allOk;
    interrupted = (!ok || i + 1 < run.paths.size()) && StopAsked(streams.stopDescriptor);
  }
  return {interrupted || !allOk ? kExitFailure : kExitSuccess, interrupted};
}

}  // namespace cli
