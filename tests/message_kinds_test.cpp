// SPDX-License-Identifier: MIT
// Each message of the commands says what kind it is, so that no host has to
// tell a failure by its words.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "tests/command_fixture.h"

namespace {

using commands::MessageKind;
using testing_support::Bytes;
using testing_support::WriteFile;

class MessageKinds : public testing_support::CommandTest {};

TEST_F(MessageKinds, ACreateAnnouncesThenSaysDone) {
  WriteFile(dir / "song.raw", Bytes(10, 0x11));
  Create("song.raw");
  EXPECT_EQ(host.messages, (std::vector<std::string>{Announcement("song.raw"), "done!"}));
  EXPECT_EQ(host.kinds, (std::vector<MessageKind>{MessageKind::kNotice, MessageKind::kDone}));
}

TEST_F(MessageKinds, AnInputThatCannotBeOpenedCarriesTheSystemsReason) {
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
    ASSERT_EQ(host.reasons.size(), 1u);
    EXPECT_EQ(host.reasons[0], std::error_code(ENOENT, std::system_category())) << creating;
  }
}

TEST_F(MessageKinds, EveryOtherFailureIsAFailure) {
  WriteFile(dir / "song.raw", Bytes(10, 0x11));
  std::filesystem::create_directory(dir / commands::OutputFileName("song.raw"));
  Create("song.raw");
  ASSERT_EQ(host.kinds.size(), 2u);
  EXPECT_EQ(host.kinds[0], MessageKind::kNotice);
  EXPECT_EQ(host.kinds[1], MessageKind::kFailure) << host.messages[1];
}

}  // namespace
