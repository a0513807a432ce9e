// SPDX-License-Identifier: MIT
#pragma once

// The messages of the commands, and the one form of every failure that a
// host shows: "cannot ACTION 'FILE': WHY; what became of the output".

#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace commands {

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
  /// For kFailure and kNoInput, the parts that the text is made of
  /// (FailureText): what could not be done, the file it was done to, and
  /// why, what became of the output included.
  std::string action;
  FailedFile subject = FailedFile::kOther;
  std::string file;
  std::string why;
};

/// A name in a message's text: in single quotes, or in double quotes when
/// it holds a single quote and no double one. Every name that a message
/// shows, a failure's or another's, is quoted by it.
std::string QuotedName(std::string_view name);

/// The one form of every failure: "cannot ACTION 'FILE': WHY", the file
/// quoted by QuotedName, and, without a file, "cannot ACTION: WHY". WHY is
/// the system's reason or the command's own, a phrase without a period;
/// after a "; " it tells what became of the output. The command line puts
/// the program's name in front, as the GNU tools do (cli::FailureLine).
std::string FailureText(std::string_view action, std::string_view file, std::string_view why);

/// The same failure as a sentence, as a box shows it: from a capital to a
/// period, "Cannot ACTION 'FILE': WHY.".
std::string FailureSentence(std::string_view action, std::string_view file, std::string_view why);

inline Message Notice(std::string text) { return {MessageKind::kNotice, std::move(text), {}, {}, {}, {}, {}}; }
/// A failure of `action` on `file`, which is the `subject`, because of `why`.
Message Failure(std::string action, FailedFile subject, std::string file, std::string why);
/// The same, for a failure whose reason is the system's.
Message Failure(std::string action, FailedFile subject, std::string file, std::error_code reason);
/// An input that cannot be opened; `left` tells what became of an output
/// that was begun, after a "; ".
inline Message NoInput(std::error_code reason, const std::string& left = {}) {
  return {MessageKind::kNoInput, kNoInputFileMessage, reason, "open", FailedFile::kInput, {}, reason.message() + left};
}
inline Message Done() { return {MessageKind::kDone, kDoneMessage, {}, {}, {}, {}, {}}; }

}  // namespace commands
