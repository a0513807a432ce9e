#include "commands/create_command.h"

#include <unistd.h>

#include <array>
#include <csignal>
#include <memory>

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

// Which side of a copy failed, and why.
struct CopyFailure {
  bool output = false;
  std::error_code error;
};

// Copies the input from its start to its end into the output from `offset` on,
// in constant memory. The kernel copies without a trip through user space
// where it can; where it refuses (another file system, a special file), or
// reports an early end as some pseudo files do, one fixed buffer finishes the
// job from where the kernel stopped and tells which side failed.
CopyFailure CopyToOffset(const wav::File& input, wav::File& output, std::int64_t offset) {
  loff_t from = 0;
  loff_t to = offset;
  for (;;) {
    const ssize_t n = ::copy_file_range(input.Descriptor(), &from, output.Descriptor(), &to, 1 << 30, 0);
    if (n <= 0) break;
  }
  constexpr std::size_t kBufferSize = 1 << 20;
  const auto buffer = std::make_unique<std::array<std::uint8_t, kBufferSize>>();
  for (;;) {
    std::size_t got = 0;
    if (auto error = input.ReadAt(from, *buffer, got)) return {false, error};
    if (got == 0) return {};
    if (auto error = output.WriteAt(to, std::span(buffer->data(), got))) return {true, error};
    from += static_cast<loff_t>(got);
    to += static_cast<loff_t>(got);
  }
}

// The file that this run writes. When the run cannot complete it, it is
// removed again, so that no header is left claiming data that never arrived;
// but only when it is a regular file that this run opened, never a device.
class Output {
 public:
  explicit Output(std::string path) : path_(std::move(path)) {}

  const std::string& Path() const { return path_; }
  wav::File& File() { return file_; }
  const wav::FileIdentity& Identity() const { return identity_; }
  bool Regular() const { return regular_; }

  std::error_code Create() {
    if (auto error = wav::File::OpenOrCreateForWriting(path_, file_)) return error;
    if (auto error = file_.Identity(identity_)) return error;
    return file_.IsRegular(regular_);
  }

  std::error_code Reopen() { return wav::File::OpenForWriting(path_, file_); }

  // Closes the file and removes it. Says whether it is gone.
  bool Discard() {
    file_.Close();
    if (!regular_) return false;
    wav::FileIdentity found;
    bool entryRegular = false;
    if (wav::IdentityOfEntry(path_, found, entryRegular)) return true;
    // Through a link the entry is the link, and what it leads to is left alone.
    return found == identity_ && entryRegular && ::unlink(path_.c_str()) == 0;
  }

 private:
  std::string path_;
  wav::File file_;
  wav::FileIdentity identity_;
  bool regular_ = false;
};

}  // namespace

std::string OutputFileName(const std::string& name) { return "WAV-HEADER-PLUS-" + name + ".WAV"; }

void RunCreateCommand(const std::string& directory, const std::string& name, wav::HeaderFieldSet& fields,
                      SizeFields& sizes, wav::WavHeader& shared, Host& host) {
  // A file size limit must end in a message, not in the signal's default of
  // killing the program; with the signal ignored the write fails with EFBIG.
  std::signal(SIGXFSZ, SIG_IGN);

  const std::string inputPath = SelectedFilePath(directory, name);
  std::int64_t length = 0;
  wav::FileIdentity inputIdentity;
  {
    wav::File input;
    if (wav::File::OpenForReading(inputPath, input)) {
      host.ShowMessage(kNoInputFileMessage);
      return;
    }
    std::error_code error = input.Length(length);
    if (!error) error = input.Identity(inputIdentity);
    if (error) {
      host.ShowMessage("Cannot read " + Quoted(inputPath) + ": " + error.message());
      return;
    }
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
    host.ShowMessage("Cannot create " + Quoted(output.Path()) + ": " + error.message());
    return;
  }
  // Checked before anything is truncated: a link may lead the output name
  // back to the input, which must never be damaged.
  if (output.Identity() == inputIdentity) {
    output.File().Close();
    host.ShowMessage(Quoted(output.Path()) + " and " + Quoted(inputPath) + " are the same file; nothing was written.");
    return;
  }
  auto fail = [&](const std::string& what, const std::string& path, std::error_code error) {
    const bool removed = output.Discard();
    host.ShowMessage("Cannot " + what + " " + Quoted(path) + ": " + error.message() +
                     (removed ? ". The incomplete " + Quoted(output.Path()) + " was removed." : "."));
  };

  // A device or FIFO has no length to cut; a regular file starts empty.
  if (output.Regular()) {
    if (auto error = output.File().Truncate(0)) return fail("write", output.Path(), error);
  }
  const wav::HeaderFromFieldsResult parsed = wav::HeaderFromFields(fields);
  if (!parsed.header) {
    output.Discard();
    host.ShowMessage(parsed.error);
    return;
  }
  shared = *parsed.header;
  if (auto error = wav::WriteHeader(output.File(), shared)) return fail("write", output.Path(), error);
  host.Repaint();
  if (auto error = output.File().Close()) return fail("write", output.Path(), error);

  wav::File input;
  if (wav::File::OpenForReading(inputPath, input)) {
    // The header-only output stays, as it would with a plain byte copy.
    host.ShowMessage(kNoInputFileMessage);
    return;
  }
  if (auto error = output.Reopen()) return fail("write", output.Path(), error);
  wav::FileIdentity reopened;
  if (auto error = input.Identity(reopened)) return fail("read", inputPath, error);
  if (reopened == output.Identity()) {
    // The input was replaced by a link to the output since it was first
    // opened; copying a file into itself would never end.
    output.File().Close();
    host.ShowMessage(Quoted(inputPath) + " now leads to " + Quoted(output.Path()) +
                     " itself; its bytes were not copied.");
    return;
  }
  if (const CopyFailure failure = CopyToOffset(input, output.File(), wav::kHeaderSize); failure.error) {
    return fail(failure.output ? "write" : "read", failure.output ? output.Path() : inputPath, failure.error);
  }
  if (auto error = output.File().Close()) return fail("write", output.Path(), error);
  input.Close();
  host.ShowMessage("done!");
}

}  // namespace commands
