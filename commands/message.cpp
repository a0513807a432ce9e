// SPDX-License-Identifier: MIT
#include "commands/message.h"

namespace commands {

std::string QuotedName(std::string_view name) {
  // With both kinds of quote in the name, single ones are used and nothing is escaped: it's gives
  // "it's", but a"b'c gives 'a"b'c'.
  const char quote = name.find('\'') != std::string_view::npos && name.find('"') == std::string_view::npos ? '"' : '\'';
  std::string quoted(1, quote);
  quoted += name;
  quoted += quote;
  return quoted;
}

std::string FailureText(std::string_view action, std::string_view file, std::string_view why) {
  std::string text = "cannot ";
  text += action;
  if (!file.empty()) {
    text += ' ';
    text += QuotedName(file);
  }
  text += ": ";
  text += why;
  return text;
}

std::string FailureSentence(std::string_view action, std::string_view file, std::string_view why) {
  std::string text = FailureText(action, file, why);
  // FailureText starts with the literal "cannot ", so front() exists and is the c replaced here.
  text.front() = 'C';
  text += '.';
  return text;
}

Message Failure(std::string action, FailedFile subject, std::string file, std::string why) {
  // Built first, while the strings are whole: the return moves them into the message.
  std::string text = FailureSentence(action, file, why);
  return {MessageKind::kFailure, std::move(text), {}, std::move(action), subject, std::move(file), std::move(why)};
}

Message Failure(std::string action, FailedFile subject, std::string file, std::error_code reason) {
  // The code survives only as words in `why`; the message's `reason` stays default.
  return Failure(std::move(action), subject, std::move(file), reason.message());
}

}  // namespace commands
