// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

#include "commands/host.h"
#include "wav/pcm_format.h"

namespace commands {

/// The longest input whose chunk size, its length + 36, fits a signed 32-bit
/// field: the window's limit, within which every size reads the same signed
/// or unsigned.
inline constexpr std::int64_t kMaxInputLength = 2'147'483'611;

/// The answer when the host asks the create command to stop during the copy,
/// or at the latest before its output takes the name. Should the run's own
/// file not be removed, the message says why instead of its second sentence.
inline constexpr const char* kCreateCancelledMessage = "Create was cancelled. The incomplete output was removed.";
/// The same, for an output that is not a regular file, such as a device,
/// and so is not removed.
inline constexpr const char* kCreateCancelledKeptMessage = "Create was cancelled. The output was left as it is.";

/// The name of the file that the create command writes beside the input.
std::string OutputFileName(const std::string& name);

/// Where a create writes and how, when not as the window has it.
struct CreateOptions {
  /// The format of the header; one that a header can carry (wav::FitsPcmHeader).
  /// Float sound gets the 58-byte header of wav/float_header.h.
  wav::PcmFormat format = wav::kCreatedPcmFormat;
  /// The longest input that the 44-byte header heads, at most
  /// wav::kMaxRiffDataSize. Past kMaxInputLength its sizes are right as RIFF
  /// reads them, unsigned, and the fields show their 32 bits as the signed
  /// numbers of the window's view. The float header, 14 bytes longer, heads
  /// 14 bytes less, so that its RIFF size keeps within the same bound.
  std::int64_t longestRiffInput = kMaxInputLength;
  /// A longer input is headed as RF64 (wav/rf64_header.h), with its sizes
  /// in a ds64 chunk, instead of refused.
  bool rf64Beyond = false;
  /// The output's folder and name. With an empty name the output is
  /// OutputFileName(name) beside the input.
  std::string outputDirectory;
  std::string outputName;
  /// An open descriptor (standard output) that takes the output instead, in
  /// order from where it stands, or -1; messages name it outputShown.
  int outputDescriptor = -1;
  std::string outputShown;
  /// Refuses an output name that holds anything, whether at the start or
  /// once the output is complete: the output then never replaces a name.
  bool noClobber = false;
  /// Reads a FIFO or a pipe as a stream, to its end (see RunCreateCommand).
  bool readStreams = false;
  /// Readable once the create must stop, or -1: a wait for a stream's
  /// bytes ends then, as a cancel.
  int stopDescriptor = -1;
};

/// Writes "WAV-HEADER-PLUS-" + name + ".WAV" beside directory/name, or where
/// and as the options say: a 44-byte PCM header (by default 2 channels,
/// 44,100 Hz, 16 bits; sizes from the input's length) followed by every byte
/// of the input, which is only read. An input longer than longestRiffInput
/// is headed as RF64 with rf64Beyond, and refused without, before anything
/// is written. The header that it writes is read from the 13 texts that it
/// settles for it, and it tells the host what it settles as it goes
/// (Host::Found) and hands back the last of it. Every failure ends in a
/// message; an output that cannot be completed is removed again. The format
/// must fit a header (wav::FitsPcmHeader).
///
/// With readStreams a FIFO or a pipe is read to its end, and its length is
/// what came: the 44-byte header's sizes say 0xFFFFFFFF until it has ended,
/// and then, in a file of the run's own, are written right; into a
/// descriptor, a FIFO or a device they stay so. A stream longer than
/// longestRiffInput becomes RF64 in a file of the run's own with rf64Beyond,
/// its sound moved up to make room for the ds64 chunk once it has ended,
/// and fails without, its file removed.
CreateResult RunCreateCommand(const std::string& directory, const std::string& name, Host& host,
                              const CreateOptions& options = {});

}  // namespace commands
