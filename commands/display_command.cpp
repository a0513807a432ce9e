// SPDX-License-Identifier: MIT
#include "commands/display_command.h"

namespace commands {

void RunDisplayCommand(const std::string& directory, const std::string& name, wav::HeaderFieldSet& fields,
                       SizeFields& sizes, wav::WavHeader& shared, Host& host, wav::ChunkWalk* chunks) {
  const std::string path = SelectedFilePath(directory, name);
  wav::File file;
  wav::FileStatus status;
  if (auto error = wav::File::OpenForReading(path, file, status)) {
    host.ShowMessage(NoInput(error));
    return;
  }

  // Everything is read before anything is shown, so that a failed read
  // leaves the window as it was. The start is read in one call, and bytes
  // past the end of a shorter file read as zero.
  const std::int64_t length = status.length;
  wav::FileStart start(file, length);
  wav::HeaderImage image{};
  std::size_t got = 0;
  std::error_code error = start.ReadAt(0, image, got);
  wav::ChunkWalk walk;
  if (!error && chunks != nullptr) error = wav::WalkChunks(start, length, walk);
  const std::error_code closed = file.Close();
  if (!error) error = closed;
  if (error) {
    host.ShowMessage(Failure("Cannot read \"" + path + "\": " + error.message()));
    return;
  }

  // The length is the true one, also past 2 GiB; the differences cannot overflow.
  sizes.Text3 = wav::DecimalText(length);
  const wav::CorrectSizes correct = wav::CorrectSizesForLength(length);
  sizes.Text2 = wav::DecimalText(correct.chunkSize);
  sizes.Text4 = wav::DecimalText(correct.dataSize);
  shared = wav::DecodeHeader(image);
  wav::FieldsFromHeader(shared, fields);
  if (chunks != nullptr) *chunks = std::move(walk);
}

}  // namespace commands
