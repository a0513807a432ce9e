// SPDX-License-Identifier: MIT
#include "commands/create_command.h"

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

// The end of a message about a run that did not complete: whether its own
// incomplete output is gone.
std::string Leftover(bool removed) { return removed ? " The incomplete output was removed." : ""; }

// Opens the output, checks that it is not the input, and clears it. Shows
// why when it cannot, and then says false.
bool OpenOutput(OutputFile& output, const std::string& inputPath, Host& host) {
  if (auto error = output.Open()) {
    if (error == std::errc::too_many_symbolic_link_levels) {
      host.ShowMessage(Failure(Quoted(output.Path()) + " is a symbolic link; nothing was written."));
    } else {
      host.ShowMessage(Failure("Cannot create " + Quoted(output.Path()) + ": " + error.message()));
    }
    return false;
  }
  // The output's name may be a second name of the input, or the input a link
  // to the output's name: what the input is must never be damaged, nor a
  // name of it replaced. The input path is asked again, as it may lead
  // elsewhere since it was first opened.
  wav::FileStatus input;
  if (!wav::StatusOfEntry(inputPath, wav::FinalLink::kFollow, input) &&
      (input.identity == output.Identity() || output.NameLeadsTo(input.identity))) {
    output.Discard();
    host.ShowMessage(
        Failure(Quoted(output.Path()) + " and " + Quoted(inputPath) + " are the same file; nothing was written."));
    return false;
  }
  if (auto error = output.Clear()) {
    host.ShowMessage(
        Failure("Cannot write " + Quoted(output.Path()) + ": " + error.message() + "." + Leftover(output.Discard())));
    return false;
  }
  return true;
}

}  // namespace

std::string OutputFileName(const std::string& name) { return "WAV-HEADER-PLUS-" + name + ".WAV"; }

void RunCreateCommand(const std::string& directory, const std::string& name, wav::HeaderFieldSet& fields,
                      SizeFields& sizes, wav::WavHeader& shared, Host& host, const wav::PcmFormat& format) {
  const std::string inputPath = SelectedFilePath(directory, name);
  std::int64_t length = 0;
  {
    wav::File input;
    wav::FileStatus status;
    if (auto error = wav::File::OpenForReading(inputPath, input, status)) {
      host.ShowMessage(NoInput(error));
      return;
    }
    length = status.length;
  }
  if (length > kMaxInputLength) {
    host.ShowMessage(Failure(Quoted(name) + " is " + wav::DecimalText(length) +
                             " bytes long. A WAV header can carry at most " + wav::DecimalText(kMaxInputLength) +
                             " bytes of sound; nothing was written."));
    return;
  }

  sizes.Text3 = wav::DecimalText(length);
  sizes.Text2 = wav::DecimalText(OutputSizes(length).chunkSize);
  sizes.Text4 = wav::DecimalText(length);
  FillPcmFields(format, length, fields);
  host.ShowMessage(Notice("Will create header &  make a .WAV for " + name));

  OutputFile output(directory, OutputFileName(name));
  if (!OpenOutput(output, inputPath, host)) return;
  // Every later failure removes this run's own file, never what holds the
  // output's name, and says why.
  auto fail = [&](const std::string& what, const std::string& path, std::error_code error) {
    host.ShowMessage(
        Failure("Cannot " + what + " " + Quoted(path) + ": " + error.message() + "." + Leftover(output.Discard())));
  };
  auto cancelled = [&] {
    host.ShowMessage(Failure(output.Discard() ? kCreateCancelledMessage : kCreateCancelledKeptMessage));
  };

  const wav::HeaderFromFieldsResult parsed = wav::HeaderFromFields(fields);
  if (!parsed.header) {
    output.Discard();
    host.ShowMessage(Failure(parsed.error));
    return;
  }
  shared = *parsed.header;
  if (auto error = wav::WriteHeader(output.File(), shared)) return fail("write", output.Path(), error);
  host.Repaint();

  wav::File input;
  wav::FileStatus opened;
  if (auto error = wav::File::OpenForReading(inputPath, input, opened)) {
    output.Discard();
    host.ShowMessage(NoInput(error));
    return;
  }
  if (!output.AtItsName()) {
    // Whatever is at the name now is not this run's to write into or remove.
    host.ShowMessage(Failure(Quoted(output.Path()) + " was replaced while the command ran; nothing more was written."));
    return;
  }
  if (opened.identity == output.Identity() || output.NameLeadsTo(opened.identity)) {
    // Copying a file into itself would never end, and the output's name
    // must not take the place of the input.
    const bool removed = output.Discard();
    host.ShowMessage(Failure(Quoted(inputPath) + " now leads to " + Quoted(output.Path()) +
                             " itself; its bytes were not copied." + Leftover(removed)));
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
                               wav::DecimalText(length) + " bytes that the header counts." +
                               Leftover(output.Discard())));
      return;
    case CopyEnding::kStopped:
      return cancelled();
  }
  if (!host.Progress(length, length)) return cancelled();
  // "done!" only for data and a name that have reached the device: a write
  // error that shows only on write-back (a full thin or loop-backed disk)
  // ends here.
  if (auto error = output.Commit()) return fail("write", output.Path(), error);
  input.Close();
  host.ShowMessage(Done());
}

}  // namespace commands
