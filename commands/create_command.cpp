// SPDX-License-Identifier: MIT
#include "commands/create_command.h"

#include <unistd.h>

#include <csignal>
#include <utility>

#include "commands/exact_copy.h"
#include "wav/pcm_format.h"

namespace commands {
namespace {

std::string Quoted(const std::string& path) { return '"' + path + '"'; }

// The texts of a PCM header in the created format for `length` bytes of
// sound. The two sizes are written from the whole length, which the caller
// has checked against what a field can carry.
void FillPcmFields(std::int64_t length, wav::HeaderFieldSet& fields) {
  wav::FieldsFromHeader(wav::PcmHeader(wav::kCreatedPcmFormat, 0), fields);
  fields.TCS = wav::DecimalText((length + static_cast<std::int64_t>(wav::kHeaderSize)) - 8);
  fields.TS = wav::DecimalText(length);
}

// The file that this run writes, open from its creation to the end of the
// run, so that no write can go anywhere else. When the run cannot complete
// it, it is removed again, so that no header is left claiming data that never
// arrived; but only when it is a regular file that this run created or began
// to rewrite, and still the entry at its name: never a device, a link, or a
// file that took its place.
class Output {
 public:
  explicit Output(std::string path) : path_(std::move(path)) {}

  const std::string& Path() const { return path_; }
  wav::File& File() { return file_; }
  const wav::FileIdentity& Identity() const { return status_.identity; }
  bool Regular() const { return status_.regular; }

  std::error_code Create() { return wav::File::OpenOrCreateForWriting(path_, file_, owned_, status_); }

  // Makes an old file of the name the new output: its content goes, and it
  // is removed like a new one when the run fails.
  std::error_code Replace() {
    // A new file, a device or a FIFO has nothing to cut; an empty file is
    // left as it is, as cutting it would make some file systems write it out
    // at once.
    if (std::exchange(owned_, true) || !status_.regular || status_.length == 0) return {};
    return file_.Truncate(0);
  }

  // Whether the name still leads to the open file, and not to a link or a
  // file put in its place meanwhile.
  bool AtItsName() const {
    wav::FileStatus found;
    return !wav::StatusOfEntry(path_, wav::FinalLink::kExamine, found) && found.identity == status_.identity;
  }

  // Closes the file and removes it. Says whether it is gone.
  bool Discard() {
    file_.Close();
    if (!owned_ || !status_.regular) return false;
    wav::FileStatus found;
    if (wav::StatusOfEntry(path_, wav::FinalLink::kExamine, found)) return true;
    // Through a link the entry is the link, and what it leads to is left alone.
    return found.identity == status_.identity && found.regular && ::unlink(path_.c_str()) == 0;
  }

 private:
  std::string path_;
  wav::File file_;
  wav::FileStatus status_;
  bool owned_ = false;
};

// Whether the input path leads, at this moment, to the file that is open as
// the output. A path that leads nowhere now is not the output.
bool InputIsOutput(const std::string& inputPath, const Output& output) {
  wav::FileStatus input;
  return !wav::StatusOfEntry(inputPath, wav::FinalLink::kFollow, input) && input.identity == output.Identity();
}

}  // namespace

std::string OutputFileName(const std::string& name) { return "WAV-HEADER-PLUS-" + name + ".WAV"; }

void RunCreateCommand(const std::string& directory, const std::string& name, wav::HeaderFieldSet& fields,
                      SizeFields& sizes, wav::WavHeader& shared, Host& host) {
  // A file size limit must end in a message, not in the signal's default of
  // killing the program; with the signal ignored the write fails with EFBIG.
  std::signal(SIGXFSZ, SIG_IGN);

  const std::string inputPath = SelectedFilePath(directory, name);
  std::int64_t length = 0;
  {
    wav::File input;
    wav::FileStatus status;
    if (wav::File::OpenForReading(inputPath, input, status)) {
      host.ShowMessage(kNoInputFileMessage);
      return;
    }
    length = status.length;
  }
  if (length > kMaxInputLength) {
    host.ShowMessage(Quoted(name) + " is " + wav::DecimalText(length) + " bytes long. A WAV header can carry at most " +
                     wav::DecimalText(kMaxInputLength) + " bytes of sound; nothing was written.");
    return;
  }

  sizes.Text3 = wav::DecimalText(length);
  sizes.Text2 = wav::DecimalText((length - 8) + 44);
  sizes.Text4 = wav::DecimalText(length);
  FillPcmFields(length, fields);
  host.ShowMessage("Will create header &  make a .WAV for " + name);

  Output output(SelectedFilePath(directory, OutputFileName(name)));
  if (auto error = output.Create()) {
    output.Discard();
    if (error == std::errc::too_many_symbolic_link_levels) {
      host.ShowMessage(Quoted(output.Path()) + " is a symbolic link; nothing was written.");
    } else {
      host.ShowMessage("Cannot create " + Quoted(output.Path()) + ": " + error.message());
    }
    return;
  }
  // Checked before anything is cut: the output name may be a second name of
  // the input, which must never be damaged. The input path is asked again, as
  // it may lead elsewhere since it was first opened.
  if (InputIsOutput(inputPath, output)) {
    output.Discard();
    host.ShowMessage(Quoted(output.Path()) + " and " + Quoted(inputPath) + " are the same file; nothing was written.");
    return;
  }
  auto fail = [&](const std::string& what, const std::string& path, std::error_code error) {
    const bool removed = output.Discard();
    host.ShowMessage("Cannot " + what + " " + Quoted(path) + ": " + error.message() +
                     (removed ? ". The incomplete " + Quoted(output.Path()) + " was removed." : "."));
  };

  if (auto error = output.Replace()) return fail("write", output.Path(), error);
  const wav::HeaderFromFieldsResult parsed = wav::HeaderFromFields(fields);
  if (!parsed.header) {
    output.Discard();
    host.ShowMessage(parsed.error);
    return;
  }
  shared = *parsed.header;
  if (auto error = wav::WriteHeader(output.File(), shared)) return fail("write", output.Path(), error);
  host.Repaint();

  wav::File input;
  wav::FileStatus opened;
  if (wav::File::OpenForReading(inputPath, input, opened)) {
    // The header-only output stays, as it would with a plain byte copy.
    host.ShowMessage(kNoInputFileMessage);
    return;
  }
  if (!output.AtItsName()) {
    // Whatever is at the name now is not this run's to write into or remove,
    // and the file that this run wrote is no longer there to be removed.
    host.ShowMessage(Quoted(output.Path()) + " was replaced while the command ran; nothing more was written.");
    return;
  }
  if (opened.identity == output.Identity()) {
    // Copying a file into itself would never end.
    const bool removed = output.Discard();
    host.ShowMessage(Quoted(inputPath) + " now leads to " + Quoted(output.Path()) +
                     " itself; its bytes were not copied" +
                     (removed ? ", and the incomplete output was removed." : "."));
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
    case CopyEnding::kInputChanged: {
      const bool removed = output.Discard();
      host.ShowMessage(Quoted(inputPath) + " changed while it was copied; it no longer holds the " +
                       wav::DecimalText(length) + " bytes that the header counts." +
                       (removed ? " The incomplete " + Quoted(output.Path()) + " was removed." : ""));
      return;
    }
    case CopyEnding::kStopped:
      host.ShowMessage(output.Discard() ? kCreateCancelledMessage : kCreateCancelledKeptMessage);
      return;
  }
  // "done!" only for data that has reached the device: a write error that
  // shows only on write-back (a full thin or loop-backed disk) ends here.
  if (output.Regular()) {
    if (auto error = output.File().SyncData()) return fail("write", output.Path(), error);
  }
  if (!host.Progress(length, length)) {
    host.ShowMessage(output.Discard() ? kCreateCancelledMessage : kCreateCancelledKeptMessage);
    return;
  }
  if (auto error = output.File().Close()) return fail("write", output.Path(), error);
  input.Close();
  host.ShowMessage("done!");
}

}  // namespace commands
