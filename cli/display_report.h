// SPDX-License-Identifier: MIT
#pragma once

// The display's report as the command line prints it: lines for people and
// one JSON object, beside the create's in cli/create_report.h and the
// repair's in cli/repair_report.h.

#include <string>
#include <string_view>

#include "commands/display_command.h"
#include "commands/host.h"
#include "wav/chunks.h"
#include "wav/header_fields.h"

namespace cli {

/// The captions of the three sizes, as the window's boxes are called.
inline constexpr const char* kFileLengthCaption = "FS";
inline constexpr const char* kCorrectChunkSizeCaption = "Chunk size of a correct header";
inline constexpr const char* kCorrectDataSizeCaption = "Data size of a correct header";

/// A display for people: a line with "File" and the path, then the 13 rows
/// and the three sizes, then the chunks, each a caption, spaces and the
/// value, with every value in one column. The chunks are one "Chunk" line
/// each ("fmt  at 12, size 16", with ", past the end of the file" on one
/// that runs past it), a "Chunks" line when there are none or the walk
/// stopped at wav::kMaxChunks, the format, the data (its size as stored,
/// with the bytes of it that the file holds where they differ, and the
/// frames and seconds of those), and whether the file is the canonical
/// 44-byte layout, or which of its sizes do not match the file. Then the
/// metadata, each line only where the file has it: an "Info tag" line for
/// each LIST/INFO tag (its id, two spaces, its text); the bext fields, one
/// a line ("bext description", ..., "bext time reference" in samples and as
/// a time at the file's rate, "bext version", "bext UMID" in hex,
/// "bext coding history"); "iXML" with its offset and size, and its
/// project, scene, take and tape; a "Cue point" line for each point (its
/// id, frame and seconds), each followed by its "Cue label" and "Cue note";
/// and a "Metadata warning" line for each chunk that did not read whole.
/// Texts go through wav::EscapedText. Every line ends in '\n'.
std::string DisplayLines(std::string_view path, const wav::HeaderFieldSet& fields, const commands::SizeFields& sizes,
                         const commands::DisplayResult& report);

/// One line of JSON, without its '\n', for a displayed file: its path, with
/// "stream": true for a FIFO or a pipe that was read to its end, the 13
/// fields under their header names (ids as strings, numbers as numbers),
/// FileLength, CorrectChunkSize and CorrectDataSize, then "chunks": a list of
/// {"id": ID, "offset": N, "size": N}, with "pastEnd": true added on a chunk
/// that runs past the end of the file, "moreChunks": true only when the walk
/// stopped at wav::kMaxChunks, "canonical": true or false, "sizesMatch":
/// whether the RIFF and data sizes match the file (null without a data
/// chunk), "format" (the first fmt chunk's fields, or null), "data" (the data
/// chunk's offset, size as stored, presentSize, and the frames and seconds of
/// the bytes present, or null) and "trailingBytes". A file with metadata
/// adds "metadata": {"info": [{"id", "text"}], "bext": {"description",
/// "originator", "originatorReference", "originationDate",
/// "originationTime", "timeReference", "timeReferenceSeconds", "version",
/// "umid", "codingHistory"} or null, "ixml": {"offset", "size", "project",
/// "scene", "take", "tape"} or null, "cues": [{"id", "frame", "seconds",
/// "label", "note"}], "warnings": [...]}; each text as wav::JsonName gives
/// a name, a string or, where it is not UTF-8, an array of its bytes.
std::string DisplayJson(std::string_view path, const wav::HeaderFieldSet& fields, const commands::SizeFields& sizes,
                        const commands::DisplayResult& report);
}  // namespace cli
