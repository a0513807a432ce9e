// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

#include "text/numbers.h"
#include "wav/wav_header.h"

namespace wav {

/// The textual, editable face of a WavHeader: one UTF-8 text per field,
/// named after the text box that shows it. Any text may stand in any of them.
struct HeaderFieldSet {
  std::string TID;   ///< "ID": ChunkID
  std::string TCS;   ///< "Chunk Size  FL -8": ChunkSize
  std::string TFMT;  ///< "Format": Format
  std::string TWAV;  ///< "fmt": Subchunk1ID
  std::string TPCM;  ///< "16 for PCM": Subchunk1Size
  std::string TPC;   ///< "PCM = 1": AudioFormat
  std::string TCH;   ///< "Channels": NumChannels
  std::string TR;    ///< "Sample Rate": SampleRate
  std::string TB;    ///< "Byte Rate": ByteRate
  std::string TBL;   ///< "Block Align": BlockAlign
  std::string TBS;   ///< "Bits per sample": BitsPerSample
  std::string TD;    ///< "Data": Subchunk2ID
  std::string TS;    ///< "Data Size": Subchunk2Size

  friend bool operator==(const HeaderFieldSet&, const HeaderFieldSet&) = default;
};

/// One row of the header field set: the caption of its label and its text.
struct HeaderRow {
  const char* caption;
  std::string HeaderFieldSet::*text;
};

/// The 13 rows from top to bottom, in the order of the header's fields.
extern const std::array<HeaderRow, 13> kHeaderRows;

/// Replaces all 13 texts: ids as their four characters, numbers in signed decimal.
void FieldsFromHeader(const WavHeader& header, HeaderFieldSet& fields);

/// The record that the 13 texts spell, or why they spell none.
struct HeaderFromFieldsResult {
  std::optional<WavHeader> header;
  /// When header is empty: which row's text is no number of its field's
  /// range, in words for the user.
  std::string error;
};

/// Makes a record of the texts. An id is its text cut or filled with spaces
/// to four characters; a number must be a signed decimal integer in its
/// field's range, or the whole conversion is refused.
HeaderFromFieldsResult HeaderFromFields(const HeaderFieldSet& fields);

/// The UTF-8 text of a four-character id, as its field shows it.
std::string IdText(const FixedText4& id);

}  // namespace wav
