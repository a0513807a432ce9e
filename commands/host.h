// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "commands/message.h"
#include "wav/header_fields.h"
#include "wav/wav_header.h"

namespace commands {

/// The three sizes that both commands find, as signed decimal numbers.
struct SizeFields {
  std::string fileLength;        ///< "FS": the file's length
  std::string correctChunkSize;  ///< the RIFF chunk size of a correctly headed file
  std::string correctDataSize;   ///< that file's data size

  friend bool operator==(const SizeFields&, const SizeFields&) = default;
};

/// What a create has settled of its output's header so far: each part is
/// empty until then. The header that it writes is read from the texts.
struct CreateResult {
  /// The input's length, and the sizes that a correct header for it carries.
  std::optional<SizeFields> sizes;
  /// The header's 13 texts, from which the header written is read.
  std::optional<wav::HeaderFieldSet> fields;
  /// The header read from those texts, as the output's start takes it.
  std::optional<wav::WavHeader> header;
};

/// How long a create's copy runs before a host shows its progress, in the
/// window as on a terminal: a copy shorter than that shows none.
inline constexpr std::chrono::milliseconds kProgressDelay{500};

/// The steps of a command that writes into the file it was given (the
/// repair), once it has decided what to write.
enum class WriteStep {
  kOpening,  ///< about to open the file for writing
  kWriting,  ///< the file is open and found to be the one read; the writes follow
  kSyncing,  ///< the writes are done; the sync, and a last look at the file, follow
};

/// What a command asks of the host it runs in, and nothing more.
class Host {
 public:
  virtual ~Host() = default;
  /// Shows the message to the user, and returns once it has been shown as
  /// the host shows one.
  virtual void ShowMessage(const Message& message) = 0;
  /// Shows the fields as they stand now, and returns when that is done.
  virtual void Repaint() = 0;
  /// Told what a create has settled so far, each time that grows, before
  /// the message or the repaint that follows: for a host that shows it as
  /// the command goes. The command hands back the last of it when it ends.
  virtual void Found(const CreateResult& sofar) { static_cast<void>(sofar); }
  /// Told how far the create command's copy has got, every few MiB and once
  /// at its end: `copied` of `total` bytes, or of kUnknownLength for a
  /// stream until it has ended. Answering false asks the command
  /// to stop; it then removes the incomplete output, says so, and shows no
  /// "done!". A host that shows no progress lets every copy run to its end.
  virtual bool Progress(std::int64_t copied, std::int64_t total) {
    static_cast<void>(copied);
    static_cast<void>(total);
    return true;
  }
  /// Told each step of a command's writes into the file it was given, just
  /// before the command takes it: the moments at which another program that
  /// changes the file meanwhile must not lead it astray. A host shows
  /// nothing for them.
  virtual void Step(WriteStep step) { static_cast<void>(step); }
};

/// The total of a copy from a stream, whose length is known only at its end.
inline constexpr std::int64_t kUnknownLength = -1;

/// How much of a copy of `total` bytes has arrived, in whole per cents
/// rounded down, so that 100 means every byte; a copy of nothing is whole.
/// Every host shows it as the number and "%": "(40%)".
std::int64_t PerCentCopied(std::int64_t copied, std::int64_t total);

/// The directory, one separator and the name, joined with no check of either.
/// An empty name gives the directory itself, which no command can open.
std::string SelectedFilePath(const std::string& directory, const std::string& name);

}  // namespace commands
