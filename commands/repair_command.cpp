// SPDX-License-Identifier: MIT
#include "commands/repair_command.h"

#include <cerrno>
#include <span>
#include <utility>

#include "wav/chunks.h"
#include "wav/file.h"
#include "wav/header_fields.h"
#include "wav/wav_header.h"

namespace commands {
namespace {

constexpr std::int64_t kHeaderLength = static_cast<std::int64_t>(wav::kHeaderSize);
// Where the two sizes stand in the header image, and their width.
constexpr std::size_t kChunkSizeOffset = 4;
constexpr std::size_t kDataSizeOffset = 40;
constexpr std::size_t kSizeWidth = 4;

std::string Quoted(const std::string& path) { return '"' + path + '"'; }

std::string Decimal(std::int64_t value) { return wav::DecimalText(value); }

RepairResult Refused(RepairResult result, RepairFailure failure, std::string message) {
  result.failure = failure;
  result.message = std::move(message);
  result.repaired = false;
  return result;
}

// Writes one size field of the corrected image in place.
std::error_code WriteSize(wav::File& file, const wav::HeaderImage& image, std::size_t offset) {
  return file.WriteAt(static_cast<std::int64_t>(offset), std::span(image).subspan(offset, kSizeWidth));
}

}  // namespace

RepairResult RepairHeader(const std::string& path) {
  RepairResult result;
  wav::File file;
  wav::FileStatus status;
  if (const std::error_code error = wav::File::OpenForUpdate(path, file, status)) {
    // A directory, and a socket or a device with nothing behind it, can only
    // be told by the open that refuses them.
    if (error.value() == EISDIR || error.value() == ENXIO) {
      return Refused(result, RepairFailure::kNotRegular,
                     "Cannot repair " + Quoted(path) + ": not a regular file (" + error.message() + ").");
    }
    return Refused(result, RepairFailure::kCannotOpen,
                   "Cannot open " + Quoted(path) + " for writing: " + error.message());
  }
  if (!status.regular) {
    return Refused(result, RepairFailure::kNotRegular, "Cannot repair " + Quoted(path) + ": not a regular file.");
  }
  result.length = status.length;
  if (status.length < kHeaderLength) {
    return Refused(result, RepairFailure::kTooShort,
                   "Cannot repair " + Quoted(path) + ": it is " + Decimal(status.length) +
                       " bytes long, shorter than the 44 bytes of a header.");
  }

  wav::WavHeader header;
  if (const std::error_code error = wav::ReadHeader(file, header)) {
    return Refused(result, RepairFailure::kCannotRead, "Cannot read " + Quoted(path) + ": " + error.message());
  }
  result.oldChunkSize = static_cast<std::uint32_t>(header.ChunkSize);
  result.oldDataSize = static_cast<std::uint32_t>(header.Subchunk2Size);
  if (const std::string departure = wav::CanonicalLayoutDeparture(header); !departure.empty()) {
    return Refused(result, RepairFailure::kOtherLayout,
                   "Cannot repair " + Quoted(path) + ": not the canonical 44-byte layout, as " + departure + '.');
  }
  if (status.length > kMaxRepairLength) {
    return Refused(result, RepairFailure::kTooLong,
                   "Cannot repair " + Quoted(path) + ": it is " + Decimal(status.length) +
                       " bytes long, more than the " + Decimal(kMaxRepairLength) + " that a chunk size can carry.");
  }

  result.newChunkSize = static_cast<std::uint32_t>(status.length - 8);
  result.newDataSize = static_cast<std::uint32_t>(status.length - kHeaderLength);
  if (result.newChunkSize == result.oldChunkSize && result.newDataSize == result.oldDataSize) {
    // Nothing written: no sync either, and a close of an unchanged file
    // cannot lose anything.
    file.Close();
    return result;
  }

  header.ChunkSize = static_cast<std::int32_t>(result.newChunkSize);
  header.Subchunk2Size = static_cast<std::int32_t>(result.newDataSize);
  const wav::HeaderImage image = wav::EncodeHeader(header);
  std::error_code error;
  if (result.newChunkSize != result.oldChunkSize) error = WriteSize(file, image, kChunkSizeOffset);
  if (!error && result.newDataSize != result.oldDataSize) error = WriteSize(file, image, kDataSizeOffset);
  if (!error) error = file.SyncData();
  const std::error_code closed = file.Close();
  if (!error) error = closed;
  if (error) {
    return Refused(result, RepairFailure::kCannotWrite, "Cannot write " + Quoted(path) + ": " + error.message());
  }
  result.repaired = true;
  return result;
}

}  // namespace commands
