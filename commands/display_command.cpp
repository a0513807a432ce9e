// SPDX-License-Identifier: MIT
#include "commands/display_command.h"

namespace commands {

void RunDisplayCommand(const std::string& directory, const std::string& name, wav::HeaderFieldSet& fields,
                       SizeFields& sizes, wav::WavHeader& shared, Host& host, DisplayReport* report) {
  const std::string path = SelectedFilePath(directory, name);
  wav::File file;
  wav::FileStatus status;
  const std::error_code opened = report != nullptr ? wav::File::OpenForStreaming(path, file, status)
                                                   : wav::File::OpenForReading(path, file, status);
  if (opened) {
    host.ShowMessage(NoInput(opened));
    return;
  }

  // Everything is read before anything is shown, so that a failed read
  // leaves the window as it was. Bytes past the end of a shorter file read
  // as zero.
  std::int64_t length = status.length;
  wav::HeaderImage image{};
  std::size_t got = 0;
  wav::ChunkWalk walk;
  std::error_code error;
  if (status.fifo) {
    wav::StreamReader stream(file);
    error = stream.ReadAt(0, image, got);
    if (!error) error = wav::WalkStream(stream, walk, length);
  } else {
    wav::FileStart start(file, length);
    error = start.ReadAt(0, image, got);
    if (!error && report != nullptr) error = wav::WalkChunks(start, length, walk);
  }
  const std::error_code closed = file.Close();
  if (!error) error = closed;
  if (error) {
    host.ShowMessage(Failure("read", FailedFile::kInput, path, error));
    return;
  }

  // The length is the true one, also past 2 GiB; the differences cannot overflow.
  sizes.fileLength = wav::DecimalText(length);
  const wav::CorrectSizes correct = wav::CorrectSizesForLength(length);
  sizes.correctChunkSize = wav::DecimalText(correct.chunkSize);
  sizes.correctDataSize = wav::DecimalText(correct.dataSize);
  shared = wav::DecodeHeader(image);
  wav::FieldsFromHeader(shared, fields);
  if (report != nullptr) *report = {std::move(walk), status.fifo};
}

}  // namespace commands
