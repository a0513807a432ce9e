// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "commands/host.h"
#include "wav/chunks.h"
#include "wav/header_fields.h"

namespace commands {

/// What a display tells beyond the window's boxes.
struct DisplayReport {
  wav::ChunkWalk chunks;
  /// A FIFO or a pipe, read to its end to count its length.
  bool stream = false;
};

/// Shows the first 44 bytes of directory/name as the 13 header fields, and
/// beside them the file's length L, L - 8 and L - 44: the chunk and data
/// sizes a correct header for that length carries. Judges nothing; on
/// success shows no message. A file that cannot be opened, or a read that
/// fails, gives a message and changes nothing. The file's start is read in
/// one call. Given a report, it also walks the file's chunks from that
/// start (wav::WalkChunks), and takes a FIFO or a pipe too, which it reads
/// to its end, counting, so that the count is the length and the walk
/// covers what went by; the window, which shows no chunks, gives none.
void RunDisplayCommand(const std::string& directory, const std::string& name, wav::HeaderFieldSet& fields,
                       SizeFields& sizes, wav::WavHeader& shared, Host& host, DisplayReport* report = nullptr);

}  // namespace commands
