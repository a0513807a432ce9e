// SPDX-License-Identifier: MIT
// Property: the metadata that a walk reads from any file stays within its
// bounds: no more than wav::kMetadataBudget bytes of texts, at most
// wav::kMaxMetadataWarnings warnings and one line that counts the rest, a
// cue point for every 24 bytes at most, each point with at most one label
// and one note; and the walk lists the same chunks as without the reader.
// The same bytes through a pipe give the same metadata. The input is the
// whole file, held in memory by a memfd.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "files/wav_file.h"
#include "fuzz/fuzz_check.h"
#include "wav/metadata.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int memory = ::memfd_create("metadata_fuzz", MFD_CLOEXEC);
  const std::string path = fuzz::HeldInMemory(memory, data, size);

  wav::File file;
  wav::FileStatus status;
  FUZZ_CHECK(!wav::File::OpenForReading(path, file, status));
  const auto length = static_cast<std::int64_t>(size);
  wav::ChunkWalk walk;
  wav::MetadataReader reader;
  {
    wav::FileStart start(file, length);
    FUZZ_CHECK(!wav::WalkChunks(start, length, walk, wav::WalkUntil::kFormEnd, &reader));
  }
  const std::unique_ptr<wav::Metadata> read = reader.Finish();
  const wav::Metadata metadata = read ? *read : wav::Metadata{};
  // Nothing at all is given as nothing.
  FUZZ_CHECK(!read || !(*read == wav::Metadata{}));

  wav::ChunkWalk plain;
  FUZZ_CHECK(!wav::WalkChunks(file, length, plain));
  FUZZ_CHECK(plain.chunks == walk.chunks && plain.end == walk.end && plain.format == walk.format);

  std::size_t texts = 0;
  for (const wav::InfoTag& tag : metadata.info) texts += tag.text.size();
  if (metadata.bext) {
    const wav::Bext& bext = *metadata.bext;
    texts += bext.codingHistory.size();
    // Each field's bytes, at most two a byte in UTF-8.
    FUZZ_CHECK(bext.description.size() <= std::size_t{512} && bext.originator.size() <= std::size_t{64} &&
               bext.originatorReference.size() <= std::size_t{64} && bext.originationDate.size() <= std::size_t{20} &&
               bext.originationTime.size() <= std::size_t{16});
    FUZZ_CHECK(bext.umid.empty() || bext.umid.size() == 32 || bext.umid.size() == 64);
  }
  std::size_t cueBytes = 0;
  for (const wav::CuePoint& cue : metadata.cues) {
    cueBytes += 24;
    texts += (cue.label ? cue.label->size() : 0) + (cue.note ? cue.note->size() : 0);
  }
  // Latin-1 turned into UTF-8 takes at most two bytes a byte.
  FUZZ_CHECK(texts <= 2 * wav::kMetadataBudget);
  FUZZ_CHECK(cueBytes <= wav::kMetadataBudget);
  FUZZ_CHECK(cueBytes <= size);
  FUZZ_CHECK(metadata.warnings.size() <= wav::kMaxMetadataWarnings + 1);
  if (metadata.ixml) {
    const wav::Ixml& ixml = *metadata.ixml;
    FUZZ_CHECK(ixml.offset >= 12 && ixml.offset + 8 <= length);
    for (const auto* field : {&ixml.project, &ixml.scene, &ixml.take, &ixml.tape}) {
      FUZZ_CHECK(!field->has_value() || (*field)->size() <= 2 * ixml.size);
    }
  }

  // Through a pipe, read only forward: the same.
  const int pipe = fuzz::PipeHolding(data, size);
  {
    wav::File stream;
    wav::FileStatus piped;
    FUZZ_CHECK(!wav::File::OpenForStreaming("/proc/self/fd/" + std::to_string(pipe), stream, piped));
    wav::StreamReader streamReader(stream);
    wav::ChunkWalk streamed;
    wav::MetadataReader streamMetadata;
    std::int64_t counted = -1;
    FUZZ_CHECK(!wav::WalkStream(streamReader, streamed, counted, &streamMetadata));
    FUZZ_CHECK(counted == length);
    const std::unique_ptr<wav::Metadata> streamRead = streamMetadata.Finish();
    FUZZ_CHECK((streamRead ? *streamRead : wav::Metadata{}) == metadata);
  }
  ::close(pipe);
  return 0;
}
