// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "wav/header_fields.h"
#include "wav/wav_header.h"

namespace commands {

/// The three sizes that both commands find, as signed decimal numbers.
struct SizeFields {
  std::string fileLength;        ///< "FS": the file's length
  std::string correctChunkSize;  ///< the RIFF chunk size of a correctly headed file
  std::string correctDataSize;   ///< that file's data size

  friend bool operator==(const SizeFields&, const SizeFields&) = default;
};

/// What a create has settled of its output's header so far: each part is
/// empty until then. The header that it writes is read from the texts.
struct CreateResult {
  /// The input's length, and the sizes that a correct header for it carries.
  std::optional<SizeFields> sizes;
  /// The header's 13 texts, from which the header written is read.
  std::optional<wav::HeaderFieldSet> fields;
  /// The header read from those texts, as the output's start takes it.
  std::optional<wav::WavHeader> header;
};

/// What a message tells, so that a host can show the kinds apart: the
/// command line writes failures to standard error and the rest to standard
/// output; the window shows each in a box.
enum class MessageKind {
  kNotice,   ///< what the command is about to do
  kDone,     ///< the command completed
  kFailure,  ///< why the command did not complete
  kNoInput,  ///< the input could not be opened; `reason` says why
};

/// The answer to an input file that cannot be opened, in both commands.
inline constexpr const char* kNoInputFileMessage = "No input file selected!";
/// What the create command says once its output is complete.
inline constexpr const char* kDoneMessage = "done!";

/// Which file a failure is about, so that a host that knows how its user
/// spelt that file can name it so; the command names it as it opened it.
enum class FailedFile {
  kInput,   ///< the file the command was given
  kOutput,  ///< the file a create writes
  kOther,   ///< another file or folder, named in `file` alone
};

/// A message of a command: its kind and the text that the window shows.
struct Message {
  MessageKind kind = MessageKind::kFailure;
  std::string text;
  /// For kNoInput, the system's reason, which a host that knows the path as
  /// the user gave it can tell instead of the text.
  std::error_code reason;
  /// For kFailure, the parts that the text is made of (FailureText): what
  /// could not be done, the file it was done to, and why.
  std::string action;
  FailedFile subject = FailedFile::kOther;
  std::string file;
  std::string why;
};

/// A name in a failure's text: in single quotes, or in double quotes when
/// it holds a single quote and no double one.
std::string QuotedName(std::string_view name);

/// The one form of every failure: "cannot ACTION 'FILE': WHY", the file
/// quoted by QuotedName, and, without a file, "cannot ACTION: WHY". WHY is the system's reason or the command's own, a
/// phrase without a period; after a "; " it may tell what became of the files. The window shows it as a sentence, from
/// a capital to a period; the command line puts the program's name in front, as the GNU tools do.
std::string FailureText(std::string_view action, std::string_view file, std::string_view why);

inline Message Notice(std::string text) { return {MessageKind::kNotice, std::move(text), {}, {}, {}, {}, {}}; }
/// A failure of `action` on `file`, which is the `subject`, because of `why`.
Message Failure(std::string action, FailedFile subject, std::string file, std::string why);
/// The same, for a failure whose reason is the system's.
Message Failure(std::string action, FailedFile subject, std::string file, std::error_code reason);
inline Message NoInput(std::error_code reason) {
  return {MessageKind::kNoInput, kNoInputFileMessage, reason, "open", FailedFile::kInput, {}, reason.message()};
}
inline Message Done() { return {MessageKind::kDone, kDoneMessage, {}, {}, {}, {}, {}}; }

/// How long a create's copy runs before a host shows its progress, in the
/// window as on a terminal: a copy shorter than that shows none.
inline constexpr std::chrono::milliseconds kProgressDelay{500};

/// The steps of a command that writes into the file it was given (the
/// repair), once it has decided what to write.
enum class WriteStep {
  kOpening,  ///< about to open the file for writing
  kWriting,  ///< the file is open and found to be the one read; the writes follow
  kSyncing,  ///< the writes are done; the sync, and a last look at the file, follow
};

/// What a command asks of the host it runs in, and nothing more.
class Host {
 public:
  virtual ~Host() = default;
  /// Shows a modal box with the message's text and one OK button; returns
  /// when the user has closed it.
  virtual void ShowMessage(const Message& message) = 0;
  /// Redraws the whole window at once and returns when that is done.
  virtual void Repaint() = 0;
  /// Told what a create has settled so far, each time that grows, before
  /// the message or the repaint that follows: for a host that shows it as
  /// the command goes. The command hands back the last of it when it ends.
  virtual void Found(const CreateResult& sofar) { static_cast<void>(sofar); }
  /// Told how far the create command's copy has got, every few MiB and once
  /// at its end: `copied` of `total` bytes, or of kUnknownLength for a
  /// stream until it has ended. Answering false asks the command
  /// to stop; it then removes the incomplete output, says so, and shows no
  /// "done!". A host that shows no progress lets every copy run to its end.
  virtual bool Progress(std::int64_t copied, std::int64_t total) {
    static_cast<void>(copied);
    static_cast<void>(total);
    return true;
  }
  /// Told each step of a command's writes into the file it was given, just
  /// before the command takes it: the moments at which another program that
  /// changes the file meanwhile must not lead it astray. A host shows
  /// nothing for them.
  virtual void Step(WriteStep step) { static_cast<void>(step); }
};

/// The total of a copy from a stream, whose length is known only at its end.
inline constexpr std::int64_t kUnknownLength = -1;

/// How much of a copy of `total` bytes has arrived, in whole per cents
/// rounded down, so that 100 means every byte; a copy of nothing is whole.
/// Every host shows it as the number and "%": "(40%)".
std::int64_t PerCentCopied(std::int64_t copied, std::int64_t total);

/// The directory, one separator and the name, joined with no check of either.
/// An empty name gives the directory itself, which no command can open.
std::string SelectedFilePath(const std::string& directory, const std::string& name);

}  // namespace commands
