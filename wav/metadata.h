// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "wav/chunks.h"

// What a WAVE file says about its recording, beside the sound:
//   "LIST" of type "INFO"  tags, each a chunk of its own: an id ("INAM" the
//                          title, "IART" the artist, "ICMT" a comment, ...)
//                          and a text that ends in a NUL
//   "bext"                 the broadcast extension (EBU Tech 3285): fixed
//                          fields from byte 0 to 602, then the coding history
//   "iXML"                 an XML document of the production, as field
//                          recorders write it
//   "cue "                 a count, then points of 24 bytes each
//   "LIST" of type "adtl"  "labl" and "note" chunks: a cue point's id, then
//                          its text
// Texts are bytes; they are kept as UTF-8 where they are UTF-8 or Latin-1,
// else as the file holds them (MetadataText).
namespace wav {

/// The most bytes of metadata that one file's reading takes, all chunks
/// together: a file of any size costs no more.
inline constexpr std::size_t kMetadataBudget = std::size_t{4} << 20;

/// The most warnings that one file's reading gives one by one; the rest
/// are counted.
inline constexpr std::size_t kMaxMetadataWarnings = 100;

/// The fixed part of a bext chunk, and where its fields stand in it.
inline constexpr std::size_t kBextFixedSize = 602;
inline constexpr std::size_t kBextDescriptionAt = 0;            ///< 256 bytes
inline constexpr std::size_t kBextOriginatorAt = 256;           ///< 32 bytes
inline constexpr std::size_t kBextOriginatorReferenceAt = 288;  ///< 32 bytes
inline constexpr std::size_t kBextOriginationDateAt = 320;      ///< 10 bytes, "yyyy-mm-dd"
inline constexpr std::size_t kBextOriginationTimeAt = 330;      ///< 8 bytes, "hh:mm:ss"
inline constexpr std::size_t kBextTimeReferenceAt = 338;        ///< 8 bytes: samples since midnight
inline constexpr std::size_t kBextVersionAt = 346;              ///< 2 bytes
inline constexpr std::size_t kBextUmidAt = 348;                 ///< 64 bytes, SMPTE 330M
inline constexpr std::size_t kBextUmidSize = 64;

/// One tag of a LIST/INFO chunk.
struct InfoTag {
  ChunkId id{};      ///< "INAM", "IART", ...
  std::string text;  ///< up to its first NUL, as MetadataText gives it
  friend bool operator==(const InfoTag&, const InfoTag&) = default;
};

/// The fields of a bext chunk; a text field is up to its first NUL. A
/// number is absent where the chunk ends before it.
struct Bext {
  std::string description;
  std::string originator;
  std::string originatorReference;
  std::string originationDate;
  std::string originationTime;
  std::optional<std::uint64_t> timeReference;  ///< the first sample's count of samples since midnight
  std::optional<std::uint16_t> version;        ///< 0, 1 or 2
  /// The UMID's bytes, when they are there and not all zero: 32 (a basic
  /// UMID) when the second half is zero, else all 64.
  std::vector<std::uint8_t> umid;
  std::string codingHistory;  ///< the text after the fixed fields, lines ending in CR LF
  friend bool operator==(const Bext&, const Bext&) = default;
};

/// An iXML chunk and the fields directly under its root element.
struct Ixml {
  std::int64_t offset = 0;  ///< its chunk header's offset
  std::uint64_t size = 0;   ///< its chunk's size
  std::optional<std::string> project;
  std::optional<std::string> scene;
  std::optional<std::string> take;
  std::optional<std::string> tape;
  friend bool operator==(const Ixml&, const Ixml&) = default;
};

/// A cue point and its texts from LIST/adtl.
struct CuePoint {
  std::uint32_t id = 0;
  std::uint32_t frame = 0;           ///< "dwSampleOffset": frames from the start of the data
  std::optional<std::string> label;  ///< its "labl"
  std::optional<std::string> note;   ///< its "note"
  friend bool operator==(const CuePoint&, const CuePoint&) = default;
};

/// All that a file's metadata chunks say, in the order of the file.
struct Metadata {
  std::vector<InfoTag> info;
  std::optional<Bext> bext;
  std::optional<Ixml> ixml;
  std::vector<CuePoint> cues;
  /// What did not read whole: a chunk cut by the end of the file or by
  /// kMetadataBudget, or one whose parts contradict each other. Each in
  /// words, naming the chunk and its offset.
  std::vector<std::string> warnings;
  friend bool operator==(const Metadata&, const Metadata&) = default;
};

/// The text of bytes up to their first NUL: as they are when they are
/// UTF-8; turned into UTF-8 when they are Latin-1 (no byte from 0x80 to
/// 0x9F, which is neither); else the bytes as they are, which the shown
/// forms of text/escapes.h then give byte by byte.
std::string MetadataText(std::span<const std::uint8_t> bytes);

/// Reads the metadata chunks as a walk lists them (wav::WalkChunks with it
/// as the visitor), each once, and no more than kMetadataBudget bytes of
/// them in all. Finish() then gives each cue point its texts.
/// A file without metadata costs a comparison of ids a chunk.
class MetadataReader final : public ChunkVisitor {
 public:
  std::error_code Visit(ByteReader& reader, const Chunk& chunk) override;
  /// What was read, the cue points given their labels and notes; nothing
  /// where nothing was read and nothing is to be warned of. Held apart,
  /// so that a display of files without metadata moves one pointer a file.
  std::unique_ptr<Metadata> Finish();

 private:
  // A text of LIST/adtl, for the cue point of that id.
  struct CueText {
    std::uint32_t id = 0;
    std::string text;
    bool note = false;
    std::int64_t offset = 0;
  };
  // Reads the chunk's data from `from` on, as much of it as the file and the
  // budget give, into buffer_; warns of what it could not read.
  std::error_code ReadData(ByteReader& reader, const Chunk& chunk, std::uint64_t from,
                           std::span<const std::uint8_t>& data);
  void ReadList(std::span<const std::uint8_t> data, const Chunk& chunk, bool info);
  void Warn(std::string warning);
  // Reads a chunk that may be metadata; kept out of Visit, which every
  // chunk passes through.
  [[gnu::noinline]] std::error_code ReadChunk(ByteReader& reader, const Chunk& chunk);
  // What was read, the warnings past kMaxMetadataWarnings counted.
  std::unique_ptr<Metadata> Finished();

  std::unique_ptr<Metadata> metadata_;  ///< made at the first metadata chunk
  std::vector<CueText> texts_;
  std::size_t budget_ = kMetadataBudget;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t unsaid_ = 0;  ///< warnings past kMaxMetadataWarnings
};

}  // namespace wav
