// SPDX-License-Identifier: MIT
// Each message of the commands says what kind it is, so that no host has to
// tell a failure by its words.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "cli/command_line.h"
#include "tests/command_fixture.h"

namespace {

using commands::MessageKind;
using testing_support::Bytes;
using testing_support::WriteFile;

// Adds nothing to the shared fixture and only gives these tests a suite name of their own; dir,
// host, Create and Display come from the base.
class MessageKinds : public testing_support::CommandTest {};

// The host records texts and kinds in two lists in the order of arrival, so entry n of one belongs
// to entry n of the other.
TEST_F(MessageKinds, ACreateAnnouncesThenSaysDone) {
  WriteFile(dir / "song.raw", Bytes(10, 0x11));
  Create("song.raw");
  EXPECT_EQ(host.messages, (std::vector<std::string>{Announcement("song.raw"), "done!"}));
  EXPECT_EQ(host.kinds, (std::vector<MessageKind>{MessageKind::kNotice, MessageKind::kDone}));
}

TEST_F(MessageKinds, AnInputThatCannotBeOpenedCarriesTheSystemsReason) {
  // Both commands must report a missing input alike. The host goes on collecting across the two
  // rounds, so its lists are emptied before each.
  for (const bool creating : {true, false}) {
    host.messages.clear();
    host.kinds.clear();
    host.reasons.clear();
    if (creating) {
      Create("missing");
    } else {
      Display("missing");
    }
    EXPECT_EQ(host.messages, std::vector<std::string>{"No input file selected!"}) << creating;
    EXPECT_EQ(host.kinds, std::vector<MessageKind>{MessageKind::kNoInput}) << creating;
    // Stops the test before the index below could go past the end of an empty list.
    ASSERT_EQ(host.reasons.size(), 1u);
    // Error codes are equal only when their categories are too, so ENOENT from the generic
    // category would not pass here.
    EXPECT_EQ(host.reasons[0], std::error_code(ENOENT, std::system_category())) << creating;
  }
}

TEST_F(MessageKinds, EveryOtherFailureIsAFailure) {
  WriteFile(dir / "song.raw", Bytes(10, 0x11));
  // A folder already stands where the output file should go. Unlike a folder without write
  // permission, this stops root as well, so the test works for any user.
  std::filesystem::create_directory(dir / commands::OutputFileName("song.raw"));
  Create("song.raw");
  ASSERT_EQ(host.kinds.size(), 2u);
  // The notice still comes first: Create announces its work before it finds that the output cannot
  // be made.
  EXPECT_EQ(host.kinds[0], MessageKind::kNotice);
  EXPECT_EQ(host.kinds[1], MessageKind::kFailure) << host.messages[1];
}

// Every failure line has one form, "PROGRAM: cannot ACTION 'FILE': WHY",
// quoted and escaped one way, and with no period at its end, as the GNU
// tools write theirs; the window shows the same words as a sentence.
TEST(FailureLines, HaveOneFormForEveryFileAndReason) {
  // The first three texts after what are the input. From them line is what the command line
  // prints, and box is the sentence that the window shows.
  struct Case {
    const char* what;
    std::string action, file, why, line, box;
  };
  // A name is put in single quotes, or in double quotes when it holds a single one; with both
  // kinds in it, single quotes are used again and nothing inside is escaped. The two forms differ
  // in more than the capital and the period: the line turns a stray byte, a line end or an escape
  // character into visible text such as \xe9, while the box keeps them as they are. A double quote
  // in the reason stays plain in both.
  const std::vector<Case> cases = {
      {"a plain name", "open", "song.raw", "No such file or directory",
       "wavheader: cannot open 'song.raw': No such file or directory",
       "Cannot open 'song.raw': No such file or directory."},
      {"a folder and what became of the output", "make a new file in the folder", "dir/sub",
       "Permission denied; nothing was written",
       "wavheader: cannot make a new file in the folder 'dir/sub': Permission denied; nothing was written",
       "Cannot make a new file in the folder 'dir/sub': Permission denied; nothing was written."},
      {"a single quote in the name", "read", "it's.raw", "Input/output error",
       "wavheader: cannot read \"it's.raw\": Input/output error", "Cannot read \"it's.raw\": Input/output error."},
      {"both quotes in the name", "read", "a'b\"c", "Input/output error",
       "wavheader: cannot read 'a'b\"c': Input/output error", "Cannot read 'a'b\"c': Input/output error."},
      {"a byte that is no UTF-8, a line end and a backslash", "repair", "caf\xe9\nx\\y.wav", "no \"data\" chunk",
       R"(wavheader: cannot repair 'caf\xe9\nx\\y.wav': no "data" chunk)",
       "Cannot repair 'caf\xe9\nx\\y.wav': no \"data\" chunk."},
      {"an escape sequence in the reason", "create", "out.WAV", "it is \x1b[2J",
       "wavheader: cannot create 'out.WAV': it is \\x1b[2J", "Cannot create 'out.WAV': it is \x1b[2J."},
      {"standard input", "repair", "-", "standard input cannot be written in place",
       "wavheader: cannot repair '-': standard input cannot be written in place",
       "Cannot repair '-': standard input cannot be written in place."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cli::FailureLine("wavheader", c.action, c.file, c.why), c.line) << c.what;
    // FailedFile::kInput is passed for every row, even those about an output, because only the
    // text is compared here.
    EXPECT_EQ(commands::Failure(c.action, commands::FailedFile::kInput, c.file, c.why).text, c.box) << c.what;
  }
}

}  // namespace
