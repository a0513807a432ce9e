// SPDX-License-Identifier: MIT
#include "cli/guess_report.h"

#include <array>
#include <charconv>

#include "commands/message.h"
#include "text/escapes.h"
#include "text/numbers.h"

namespace cli {
namespace {

using Verdict = wav::PcmGuess::Verdict;

// The confidence with two decimals, "0.97", as both forms print it.
std::string Confidence(double confidence) {
  std::array<char, 16> text{};
  const auto [end, status] =
      std::to_chars(text.data(), text.data() + text.size(), confidence, std::chars_format::fixed, 2);
  // to_chars writes no '\0', so the text is cut at `end`. A value whose digits do not fit the 16
  // characters gives "0", which is still a valid JSON number.
  return status == std::errc() ? std::string(text.data(), end) : "0";
}

// Gives bare members, with no braces and no comma at either end, so the caller can set them after
// its own members and must close the object.
std::string Layout(const wav::PcmGuess& guess) {
  return R"("channels": )" + wav::DecimalText(guess.channels) + R"(, "bits": )" + wav::DecimalText(guess.bits) +
         R"(, "confidence": )" + Confidence(guess.confidence);
}

}  // namespace

std::string GuessLine(std::string_view path, const wav::PcmGuess& guess) {
  const std::string quoted = commands::QuotedName(path);
  const std::string confidence = " (confidence " + Confidence(guess.confidence) + ")";
  switch (guess.verdict) {
    case Verdict::kPcm:
      return wav::EscapedText(quoted + " looks like " + wav::GuessText(guess) + confidence);
    case Verdict::kSignature:
      return wav::EscapedText(quoted + " looks like " + guess.format + ", not raw PCM");
    case Verdict::kBigEndian:
    case Verdict::kFloat:
      return wav::EscapedText(quoted + " looks like " + wav::GuessText(guess) + ", not raw PCM of a WAV header" +
                              confidence);
    // Leaves the switch for the return below it, which carries no confidence.
    case Verdict::kUnsure:
      break;
  }
  return wav::EscapedText(quoted + ": unsure: " + wav::GuessText(guess));
}

std::string GuessJson(std::string_view path, const wav::PcmGuess& guess) {
  // The object is left open here: each return below has to add its last members and the closing
  // brace. "ok" is true even for an unsure guess.
  const std::string start = R"({"file": )" + wav::JsonName(path) + R"(, "ok": true, )";
  switch (guess.verdict) {
    case Verdict::kPcm:
      return start + R"("pcm": true, )" + Layout(guess) + "}";
    case Verdict::kSignature:
      return start + R"("pcm": false, "format": )" + wav::JsonString(guess.format) + "}";
    case Verdict::kBigEndian:
      return start + R"("pcm": false, "format": "big-endian PCM", )" + Layout(guess) + "}";
    case Verdict::kFloat:
      // The format goes inside the parentheses before the quoting, so JsonString escapes the whole
      // value as one string.
      return start + R"("pcm": false, "format": )" + wav::JsonString("32-bit float (" + guess.format + ")") + ", " +
             Layout(guess) + "}";
    case Verdict::kUnsure:
      break;
  }
  // A null instead of false lets a reader tell an undecided guess from a file that is something
  // other than PCM.
  return start + R"("pcm": null, "unsure": )" + wav::JsonString(wav::UnsureText(guess.why)) + "}";
}

}  // namespace cli
