// SPDX-License-Identifier: MIT
#include "commands/create_command.h"

#include <optional>

#include "commands/exact_copy.h"
#include "commands/output_file.h"
#include "wav/pcm_format.h"

namespace commands {
namespace {

std::string Quoted(const std::string& path) { return '"' + path + '"'; }

// The sizes of the output's header: the input's bytes follow it.
wav::CorrectSizes OutputSizes(std::int64_t inputLength) {
  return wav::CorrectSizesForLength(inputLength + static_cast<std::int64_t>(wav::kHeaderSize));
}

// The texts of a PCM header in the format for `length` bytes of sound. The
// two sizes are written from the whole length, which the caller has checked
// against what a field can carry.
void FillPcmFields(const wav::PcmFormat& format, std::int64_t length, wav::HeaderFieldSet& fields) {
  wav::FieldsFromHeader(wav::PcmHeader(format, 0), fields);
  fields.TCS = wav::DecimalText(OutputSizes(length).chunkSize);
  fields.TS = wav::DecimalText(length);
}

// Discards the run's own incomplete output, and gives the end of a message
// about a run that did not complete: what became of that output.
std::string Leftover(OutputFile& output) {
  const std::error_code error = output.Discard();
  if (output.Taken() == OutputFile::Way::kInPlace || output.Moved()) return "";
  if (!error) return " The incomplete output was removed.";
  return " The incomplete output " + Quoted(output.OwnPath()) + " could not be removed: " + error.message() + ".";
}

// The refusal of an output name that holds something, with --no-clobber.
std::string ExistsMessage(const OutputFile& output) {
  return Quoted(output.Path()) + " exists already; it was left as it is, and nothing was written.";
}

// The refusal of an output that is the input itself.
Message SameFile(const OutputFile& output, const std::string& inputPath) {
  return Failure(Quoted(output.Path()) + " and " + Quoted(inputPath) + " are the same file; nothing was written.");
}

// Opens the output. Shows why when it cannot, and then says false.
bool OpenOutput(OutputFile& output, Host& host) {
  if (auto error = output.Open()) {
    if (error == std::errc::file_exists && output.NoClobber()) {
      host.ShowMessage(Failure(ExistsMessage(output)));
    } else if (error == std::errc::too_many_symbolic_link_levels) {
      host.ShowMessage(Failure(Quoted(output.Path()) + " is a symbolic link; nothing was written."));
    } else if (output.NoNewFile()) {
      // Written anywhere but in a file of its own, the output could be left
      // half new.
      host.ShowMessage(Failure("Cannot make a new file in the folder " + Quoted(output.DirectoryPath()) + ": " +
                               error.message() + "; " +
                               (output.Replacing() ? "the old output " + Quoted(output.Path()) + " was left as it is."
                                                   : "nothing was written.")));
    } else {
      host.ShowMessage(Failure("Cannot create " + Quoted(output.Path()) + ": " + error.message()));
    }
    return false;
  }
  return true;
}

}  // namespace

std::string OutputFileName(const std::string& name) { return "WAV-HEADER-PLUS-" + name + ".WAV"; }

void RunCreateCommand(const std::string& directory, const std::string& name, wav::HeaderFieldSet& fields,
                      SizeFields& sizes, wav::WavHeader& shared, Host& host, const wav::PcmFormat& format) {
  CreateOptions options;
  options.format = format;
  RunCreateCommand(directory, name, fields, sizes, shared, host, options);
}

void RunCreateCommand(const std::string& directory, const std::string& name, wav::HeaderFieldSet& fields,
                      SizeFields& sizes, wav::WavHeader& shared, Host& host, const CreateOptions& options) {
  const std::string inputPath = SelectedFilePath(directory, name);
  std::int64_t length = 0;
  wav::FileIdentity inputIdentity;
  {
    wav::File input;
    wav::FileStatus status;
    if (auto error = wav::File::OpenForReading(inputPath, input, status)) {
      host.ShowMessage(NoInput(error));
      return;
    }
    length = status.length;
    inputIdentity = status.identity;
  }
  if (length > kMaxInputLength) {
    host.ShowMessage(Failure(Quoted(name) + " is " + wav::DecimalText(length) +
                             " bytes long. A WAV header can carry at most " + wav::DecimalText(kMaxInputLength) +
                             " bytes of sound; nothing was written."));
    return;
  }

  sizes.fileLength = wav::DecimalText(length);
  sizes.correctChunkSize = wav::DecimalText(OutputSizes(length).chunkSize);
  sizes.correctDataSize = wav::DecimalText(length);
  FillPcmFields(options.format, length, fields);
  host.ShowMessage(Notice("Will create header &  make a .WAV for " + name));

  std::optional<OutputFile> chosen;
  if (options.outputDescriptor >= 0) {
    chosen.emplace(options.outputDescriptor, options.outputShown);
  } else {
    chosen.emplace(options.outputName.empty() ? directory : options.outputDirectory,
                   options.outputName.empty() ? OutputFileName(name) : options.outputName, options.noClobber);
  }
  OutputFile& output = *chosen;
  if (!OpenOutput(output, host)) return;
  // Written in place, as a descriptor or a device is, the input would take
  // the header over its own first bytes.
  if (output.Identity() == inputIdentity) {
    static_cast<void>(output.Discard());
    host.ShowMessage(SameFile(output, inputPath));
    return;
  }
  // Every later failure removes this run's own file, never what holds the
  // output's name, and says why.
  auto fail = [&](const std::string& what, const std::string& path, std::error_code error) {
    host.ShowMessage(Failure("Cannot " + what + " " + Quoted(path) + ": " + error.message() + "." + Leftover(output)));
  };
  auto cancelled = [&] {
    const std::string left = Leftover(output);
    if (output.Taken() == OutputFile::Way::kInPlace) return host.ShowMessage(Failure(kCreateCancelledKeptMessage));
    host.ShowMessage(Failure("Create was cancelled." + left));
  };

  const wav::HeaderFromFieldsResult parsed = wav::HeaderFromFields(fields);
  if (!parsed.header) {
    static_cast<void>(output.Discard());
    host.ShowMessage(Failure(parsed.error));
    return;
  }
  shared = *parsed.header;
  if (auto error = wav::WriteHeader(output.File(), shared)) return fail("write", output.Path(), error);
  host.Repaint();

  wav::File input;
  wav::FileStatus opened;
  if (auto error = wav::File::OpenForReading(inputPath, input, opened)) {
    static_cast<void>(output.Discard());
    host.ShowMessage(NoInput(error));
    return;
  }
  if (!output.AtItsName()) {
    // Whatever is at the name now is not this run's to write into or remove.
    host.ShowMessage(Failure(Quoted(output.Path()) + " was replaced while the command ran; nothing more was written."));
    return;
  }
  // The output's name may be a second name of the input, or the input a link
  // to the output's name: what the input is must never be damaged, nor a
  // name of it replaced. Asked of the input as it was opened for the copy,
  // whatever its path led to before.
  if (opened.identity == output.Identity() || output.Replaces(opened.identity)) {
    static_cast<void>(output.Discard());
    host.ShowMessage(SameFile(output, inputPath));
    return;
  }
  if (opened.length != length) {
    // The header counts the length that the announcement was made for.
    const std::string left = Leftover(output);
    host.ShowMessage(Failure(Quoted(inputPath) + " changed before it was copied: it holds " +
                             wav::DecimalText(opened.length) + " bytes now, not the " + wav::DecimalText(length) +
                             " that the header counts." + left));
    return;
  }

  const CopyResult copy = CopyExactly(input, output.File(), wav::kHeaderSize, length,
                                      [&](std::int64_t copied) { return host.Progress(copied, length); });
  switch (copy.ending) {
    case CopyEnding::kComplete:
      break;
    case CopyEnding::kReadFailed:
      return fail("read", inputPath, copy.error);
    case CopyEnding::kWriteFailed:
      return fail("write", output.Path(), copy.error);
    case CopyEnding::kInputChanged:
      host.ShowMessage(Failure(Quoted(inputPath) + " changed while it was copied; it no longer holds the " +
                               wav::DecimalText(length) + " bytes that the header counts." + Leftover(output)));
      return;
    case CopyEnding::kStopped:
      return cancelled();
  }
  // "done!" only for data and a name that have reached the device: a write
  // error that shows only on write-back (a full thin or loop-backed disk)
  // ends here.
  if (auto error = output.Ready()) return fail("write", output.Path(), error);
  // The last moment to stop: a stop asked for until now, during the wait
  // for the device too, leaves the name as it was. Once the file has moved
  // over the name the run completes, and says so.
  if (!host.Progress(length, length)) return cancelled();
  // Once the file has moved, only the wait for the name can fail: the
  // output is whole, but its name may not be on the device. Short of that,
  // a name that someone took meanwhile is kept from being replaced.
  if (auto error = output.TakeName()) {
    if (error != std::errc::file_exists || !output.NoClobber()) return fail("write", output.Path(), error);
    static_cast<void>(output.Discard());
    host.ShowMessage(Failure(ExistsMessage(output)));
    return;
  }
  input.Close();
  host.ShowMessage(Done());
}

}  // namespace commands
