// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include "commands/create_command.h"
#include "commands/display_command.h"
#include "tests/test_support.h"

namespace testing_support {

/// Runs a create and takes what it hands back into the texts and the
/// record, as the window takes it into its boxes: each part that it settled.
inline void CreateInto(const std::string& directory, const std::string& name, wav::HeaderFieldSet& fields,
                       commands::SizeFields& sizes, wav::WavHeader& shared, commands::Host& host,
                       const commands::CreateOptions& options = {}) {
  const commands::CreateResult created = commands::RunCreateCommand(directory, name, host, options);
  if (created.sizes) sizes = *created.sizes;
  if (created.fields) fields = *created.fields;
  if (created.header) shared = *created.header;
}

/// Runs a display and takes what it read into the texts and the record, as
/// the window does; a display that read nothing leaves them as they were.
inline commands::DisplayResult DisplayInto(const std::string& directory, const std::string& name,
                                           wav::HeaderFieldSet& fields, commands::SizeFields& sizes,
                                           wav::WavHeader& shared, commands::Host& host,
                                           const commands::DisplayOptions& options = {}) {
  commands::DisplayResult shown = commands::RunDisplayCommand(directory, name, host, options);
  if (shown.read) {
    shared = shown.header;
    wav::FieldsFromHeader(shown.header, fields);
    sizes = shown.sizes;
  }
  return shown;
}

/// A directory to work in and the texts, shared header and host that the
/// window would hand a command, filled with marks so that a change shows.
class CommandTest : public ::testing::Test {
 protected:
  CommandTest() {
    for (const wav::HeaderRow& row : wav::kHeaderRows) fields.*row.text = std::string("typed ") + row.caption;
    sizes = {"typed FS", "typed 2", "typed 4"};
    shared.ChunkSize = 12345;
    shared.ChunkID = {U'o', U'l', U'd', U'!'};
    fieldsBefore = fields;
    sizesBefore = sizes;
    sharedBefore = shared;
  }

  void Create(const std::string& name) { CreateInto(dir.String(), name, fields, sizes, shared, host); }
  void Display(const std::string& name) { DisplayInto(dir.String(), name, fields, sizes, shared, host); }

  std::string Announcement(const std::string& name) const { return "Will create header &  make a .WAV for " + name; }
  std::filesystem::path OutputOf(const std::string& name) const { return dir / commands::OutputFileName(name); }

  // The 16 texts and the shared header are as they were before the command.
  void ExpectNothingChanged() const {
    EXPECT_EQ(fields, fieldsBefore);
    EXPECT_EQ(sizes, sizesBefore);
    EXPECT_EQ(shared, sharedBefore);
  }

  TempDir dir;
  wav::HeaderFieldSet fields;
  commands::SizeFields sizes;
  wav::WavHeader shared;
  RecordingHost host;

  wav::HeaderFieldSet fieldsBefore;
  commands::SizeFields sizesBefore;
  wav::WavHeader sharedBefore;
};

}  // namespace testing_support
