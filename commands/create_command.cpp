// SPDX-License-Identifier: MIT
#include "commands/create_command.h"

#include <limits>
#include <optional>
#include <vector>

#include "commands/exact_copy.h"
#include "commands/output_file.h"
#include "wav/float_header.h"
#include "wav/pcm_format.h"
#include "wav/rf64_header.h"

namespace commands {
namespace {

// How the output heads the input's bytes: the 44-byte header, or RF64's,
// whose ds64 chunk holds the sizes; for float, each with a fmt of 18 bytes
// and a fact chunk (wav/float_header.h).
struct Heading {
  std::optional<wav::Ds64> ds64;
  bool isFloat = false;

  // The header's bytes: where the input's first byte goes in the output.
  std::int64_t Size() const {
    if (isFloat) return static_cast<std::int64_t>(ds64 ? wav::kRf64FloatHeaderSize : wav::kFloatHeaderSize);
    return static_cast<std::int64_t>(ds64 ? wav::kRf64HeaderSize : wav::kHeaderSize);
  }
};

// The heading of the format, before its length is known: without ds64.
Heading HeadingOf(const wav::PcmFormat& format) { return {std::nullopt, format.coding == wav::SampleCoding::kFloat}; }

// The longest input that the options let the header of 32-bit sizes head in
// the format: their limit, which is the 44-byte header's, less the bytes by
// which the format's header is longer, so that its RIFF size stays within
// the same bound.
std::int64_t LongestRiffInput(const CreateOptions& options) {
  return options.longestRiffInput -
         static_cast<std::int64_t>(wav::CreatedHeaderSize(options.format) - wav::kHeaderSize);
}

// The header's image as the heading lays it out, of the 13 fields in
// `header`. A float header's fact counts the frames of the data size that
// the fields give, and 0 where that size is 0xFFFFFFFF (a stream's, until
// it has ended).
std::vector<std::uint8_t> HeaderImage(const wav::WavHeader& header, const Heading& heading) {
  if (heading.isFloat) {
    if (heading.ds64) return wav::EncodeRf64FloatHeader(header, *heading.ds64);
    const auto dataSize = static_cast<std::uint32_t>(header.Subchunk2Size);
    const auto blockAlign = static_cast<std::uint16_t>(header.BlockAlign);
    const std::uint32_t frames =
        dataSize == wav::kSizeInDs64 || blockAlign == 0 ? wav::kFactUnknown : dataSize / blockAlign;
    return wav::EncodeFloatHeader(header, frames);
  }
  if (heading.ds64) {
    const wav::Rf64HeaderImage image = wav::EncodeRf64Header(header, *heading.ds64);
    return {image.begin(), image.end()};
  }
  const wav::HeaderImage image = wav::EncodeHeader(header);
  return {image.begin(), image.end()};
}

// The 44-byte header of `length` bytes of sound. Its sizes go into the signed
// fields with their 32 bits unchanged: up to wav::kMaxRiffDataSize they read
// right as RIFF reads them, unsigned.
wav::WavHeader RiffHeader(const wav::PcmFormat& format, std::int64_t length) {
  return wav::PcmHeader(format, static_cast<std::int32_t>(static_cast<std::uint32_t>(length)));
}

// The refusal of an output name that holds something, with --no-clobber;
// `left` tells what became of the run's own file, if it made one.
Message Exists(const OutputFile& output, const std::string& left = {}) {
  return Failure("create", FailedFile::kOutput, output.Path(), "it exists already; it was left as it is" + left);
}

// The refusal of an output that is the input itself, which discards the
// run's own file.
Message SameFile(OutputFile& output) {
  return Failure("write", FailedFile::kOutput, output.Path(), "it is the input itself" + output.Leftover());
}

// Opens the output. Shows why when it cannot, and then says false.
bool OpenOutput(OutputFile& output, Host& host) {
  if (auto error = output.Open()) {
    if (error == std::errc::file_exists && output.NoClobber()) {
      host.ShowMessage(Exists(output));
    } else if (error == std::errc::too_many_symbolic_link_levels) {
      host.ShowMessage(
          Failure("create", FailedFile::kOutput, output.Path(), "it is a symbolic link" + output.Leftover()));
    } else if (output.NoNewFile()) {
      // Written anywhere but in a file of its own, the output could be left
      // half new.
      host.ShowMessage(Failure("make a new file in the folder", FailedFile::kOther, output.Folder(),
                               error.message() + output.Leftover()));
    } else {
      host.ShowMessage(Failure("create", FailedFile::kOutput, output.Path(), error.message() + output.Leftover()));
    }
    return false;
  }
  return true;
}

// The input of a create: the parts it was given, and the path they make.
struct Input {
  const std::string& directory;
  const std::string& name;
  const std::string& path;
};

// What the host is told of an input past its limit, which the output heads
// as RF64.
Message Rf64Notice(const std::string& name, const CreateOptions& options) {
  return Notice(QuotedName(name) + " is longer than the " + wav::DecimalText(LongestRiffInput(options)) +
                " bytes of sound that a RIFF header counts: the output is RF64, whose ds64 chunk holds the sizes.");
}

// The sizes of an input of `length` bytes under the heading.
SizeFields SizesOf(std::int64_t length, const Heading& heading) {
  return {wav::DecimalText(length), wav::DecimalText(wav::CorrectSizesForLength(length + heading.Size()).chunkSize),
          wav::DecimalText(length)};
}

// Settles the texts of the output's header, and tells the host.
void SettleFields(const wav::WavHeader& header, CreateResult& result, Host& host) {
  wav::FieldsFromHeader(header, result.fields.emplace());
  host.Found(result);
}

// Every failure once the output is open removes this run's own file, never
// what holds the output's name, and says why.
void FailWith(Host& host, OutputFile& output, const std::string& what, FailedFile subject, const std::string& path,
              std::error_code error) {
  host.ShowMessage(Failure(what, subject, path, error.message() + output.Leftover()));
}

// The write of the output, one of the ways in which a copy fails.
void FailToWrite(Host& host, OutputFile& output, std::error_code error) {
  FailWith(host, output, "write", FailedFile::kOutput, output.Path(), error);
}

// The failure of a move that found something else than the run's file at
// its hidden name, which the run's file had until then.
void FailIntruded(Host& host, OutputFile& output) {
  const std::string hidden = QuotedName(output.OwnPath());
  const std::string what = output.Intruder().empty() ? "something else" : output.Intruder();
  std::string left = "; the output's name was left as it was";
  if (output.IntruderAtName()) {
    left = "; that took the output's name";
    if (output.OldAtHiddenName()) {
      left += ", the old output is at " + hidden;
    } else if (output.Replacing()) {
      left += ", the old output is gone";
    }
  }
  // Whole but nowhere, the new output goes too, as a failure says.
  const std::string gone = output.Leftover();
  left += gone == OutputFile::kRemovedLeftover ? ", and the new output is gone" : gone;
  host.ShowMessage(Failure("write", FailedFile::kOutput, output.Path(),
                           "the hidden name " + hidden + " held " + what + ", not the new output" + left));
}

void Cancel(Host& host, OutputFile& output) {
  const bool kept = output.Taken() == OutputFile::Way::kInPlace;
  const std::string left = output.Leftover();
  Message message = Failure("create", FailedFile::kOutput, output.Path(),
                            kept ? "cancelled; it was left as it is" : "cancelled" + left);
  // The window's own words for the two usual endings.
  if (kept) message.text = kCreateCancelledKeptMessage;
  if (left == OutputFile::kRemovedLeftover) message.text = kCreateCancelledMessage;
  host.ShowMessage(message);
}

// The file that a copy reads, and what the copy says of it when it held
// other than the copy counted: what could not be done to it, and why.
struct CopySource {
  FailedFile subject;
  std::string path;
  std::string action;
  std::string changed;
};

// Ends a copy into the output that stopped short as its ending says: a read
// of the source or a write of the output that failed, a stop, or a source
// that held other than the copy counted. Says whether the copy completed.
bool Completed(const CopyResult& copy, const CopySource& source, OutputFile& output, Host& host) {
  switch (copy.ending) {
    case CopyEnding::kComplete:
      return true;
    case CopyEnding::kReadFailed:
      FailWith(host, output, "read", source.subject, source.path, copy.error);
      break;
    case CopyEnding::kWriteFailed:
      FailToWrite(host, output, copy.error);
      break;
    case CopyEnding::kInputChanged:
    case CopyEnding::kTooLong:
      host.ShowMessage(Failure(source.action, source.subject, source.path, source.changed + output.Leftover()));
      break;
    case CopyEnding::kStopped:
      Cancel(host, output);
      break;
  }
  return false;
}

// Makes and opens the output that the options choose; shows why when it
// cannot, and then says false.
bool OpenChosenOutput(const Input& input, const CreateOptions& options, const wav::FileIdentity& inputIdentity,
                      std::optional<OutputFile>& chosen, Host& host) {
  if (options.outputDescriptor >= 0) {
    chosen.emplace(options.outputDescriptor, options.outputShown);
  } else {
    chosen.emplace(options.outputName.empty() ? input.directory : options.outputDirectory,
                   options.outputName.empty() ? OutputFileName(input.name) : options.outputName, options.noClobber);
  }
  OutputFile& output = *chosen;
  if (!OpenOutput(output, host)) return false;
  // Written in place, as a descriptor or a device is, the input would take
  // the header over its own first bytes.
  if (output.Identity() == inputIdentity) {
    host.ShowMessage(SameFile(output));
    return false;
  }
  // A FIFO or a terminal at the name, whose reader may never read, waits
  // for room together with the stop descriptor.
  if (auto error = output.File().StopWaitsWith(options.stopDescriptor)) {
    FailToWrite(host, output, error);
    return false;
  }
  return true;
}

// Writes the header that the fields give at the output's start, with the
// heading's ds64 chunk for RF64; says false when it did not, once it has
// said why.
bool WriteHeaderFromFields(const Heading& heading, CreateResult& result, OutputFile& output, Host& host) {
  const wav::HeaderFromFieldsResult parsed = wav::HeaderFromFields(*result.fields);
  if (!parsed.header) {
    Message message =
        Failure("write the header of", FailedFile::kOutput, output.Path(), parsed.error + output.Leftover());
    message.text = parsed.error;
    host.ShowMessage(message);
    return false;
  }
  result.header = *parsed.header;
  host.Found(result);
  const std::error_code error = output.WriteHeader(0, HeaderImage(*result.header, heading));
  if (error == std::errc::operation_canceled) {
    Cancel(host, output);
    return false;
  }
  if (error) {
    FailToWrite(host, output, error);
    return false;
  }
  return true;
}

// Gives the complete output of `length` bytes of sound its name, and says
// "done!" once it is there.
void Finish(OutputFile& output, std::int64_t length, Host& host) {
  // "done!" only for data and a name that have reached the device: a write
  // error that shows only on write-back (a full thin or loop-backed disk)
  // ends here.
  if (auto error = output.Ready()) return FailToWrite(host, output, error);
  // The last moment to stop: a stop asked for until now, during the wait
  // for the device too, leaves the name as it was. Once the file has moved
  // over the name the run completes, and says so.
  if (!host.Progress(length, length)) return Cancel(host, output);
  // Once the file has moved, only the last steps can fail: the removal of
  // the old output, the wait for the name. The output is whole then, but
  // its name may not be on the device. Short of that, a name that someone
  // took meanwhile is kept from being replaced, and what someone put at the
  // run's hidden name never takes it.
  if (auto error = output.TakeName()) {
    if (!output.Intruder().empty() || output.IntruderAtName()) return FailIntruded(host, output);
    if (error != std::errc::file_exists || !output.NoClobber()) {
      return FailToWrite(host, output, error);
    }
    host.ShowMessage(Exists(output, output.Leftover()));
    return;
  }
  host.ShowMessage(Done());
}

// A create from a stream, whose length is known only at its end: it gets the
// 44-byte header, whose sizes say 0xFFFFFFFF until then, as streaming writers
// leave them. In a file of the run's own they are written right once the
// stream has ended; a stream longer than the host's limit is then made RF64,
// its sound moved up to make room for the ds64 chunk, where the host allows
// it, and fails and leaves nothing where not. Into standard output, a FIFO
// or a device, which cannot be rewritten, the sizes stay 0xFFFFFFFF.
void CreateFromStream(wav::File& input, const wav::FileStatus& status, const Input& given, CreateResult& result,
                      Host& host, const CreateOptions& options) {
  // 0xFFFFFFFF in both sizes.
  wav::WavHeader unknown = wav::PcmHeader(options.format, -1);
  unknown.ChunkSize = -1;
  SettleFields(unknown, result, host);
  const Heading riff = HeadingOf(options.format);
  const std::int64_t longest = LongestRiffInput(options);
  host.ShowMessage(Notice("Will create header &  make a .WAV for " + given.name));
  std::optional<OutputFile> chosen;
  if (!OpenChosenOutput(given, options, status.identity, chosen, host)) return;
  OutputFile& output = *chosen;
  if (!WriteHeaderFromFields(riff, result, output, host)) return;
  host.Repaint();

  const bool rewritten = output.Taken() != OutputFile::Way::kInPlace;
  const std::int64_t limit = rewritten && !options.rf64Beyond ? longest : std::numeric_limits<std::int64_t>::max();
  const CopyResult copy = CopyStream(input, output.File(), riff.Size(), limit, options.stopDescriptor,
                                     [&](std::int64_t copied) { return host.Progress(copied, kUnknownLength); });
  const CopySource source{
      FailedFile::kInput, given.path, "copy",
      "it holds more than the " + wav::DecimalText(longest) + " bytes of sound that a WAV header can carry"};
  if (!Completed(copy, source, output, host)) return;
  input.Close();
  Heading heading = riff;
  if (rewritten && copy.copied > longest) {
    heading.ds64 = wav::Rf64Sizes(options.format, static_cast<std::uint64_t>(copy.copied));
    host.ShowMessage(Rf64Notice(given.name, options));
    // Within the run's own file, which only this run reads or writes.
    const CopyResult moved = MoveForward(output.File(), riff.Size(), copy.copied, heading.Size() - riff.Size(),
                                         [&](std::int64_t) { return host.Progress(copy.copied, kUnknownLength); });
    // A file of the run's own that ends short of what was written to it.
    const CopySource own{FailedFile::kOutput, output.Path(), "read",
                         std::make_error_code(std::errc::io_error).message()};
    if (!Completed(moved, own, output, host)) return;
  }
  result.sizes = SizesOf(copy.copied, heading);
  host.Found(result);
  if (rewritten) {
    SettleFields(heading.ds64 ? wav::Rf64PcmHeader(options.format) : RiffHeader(options.format, copy.copied), result,
                 host);
    if (!WriteHeaderFromFields(heading, result, output, host)) return;
  }
  Finish(output, copy.copied, host);
}

// Copies the regular input, of the `length` bytes that the header counts,
// into the output, whose header is written, and gives the output its name.
// The input is opened again: the copy reads whatever its path leads to now.
void CopyRegular(const Input& given, std::int64_t length, const Heading& heading, OutputFile& output, Host& host) {
  wav::File input;
  wav::FileStatus opened;
  if (auto error = wav::File::OpenForReading(given.path, input, opened)) {
    host.ShowMessage(NoInput(error, output.Leftover()));
    return;
  }
  if (!output.AtItsName()) {
    // Whatever is at the name now is not this run's to write into or remove.
    host.ShowMessage(Failure("write", FailedFile::kOutput, output.Path(),
                             "it was replaced while the command ran; nothing more was written"));
    return;
  }
  // The output's name may be a second name of the input, or the input a link
  // to the output's name: what the input is must never be damaged, nor a
  // name of it replaced. Asked of the input as it was opened for the copy,
  // whatever its path led to before.
  if (opened.identity == output.Identity() || output.Replaces(opened.identity)) {
    host.ShowMessage(SameFile(output));
    return;
  }
  if (opened.length != length) {
    // The header counts the length that the announcement was made for.
    const std::string left = output.Leftover();
    host.ShowMessage(Failure("copy", FailedFile::kInput, given.path,
                             "it changed before it was copied: it holds " + wav::DecimalText(opened.length) +
                                 " bytes now, not the " + wav::DecimalText(length) + " that the header counts" + left));
    return;
  }

  const CopyResult copy = CopyExactly(input, output.File(), heading.Size(), length,
                                      [&](std::int64_t copied) { return host.Progress(copied, length); });
  const CopySource source{FailedFile::kInput, given.path, "copy",
                          "it changed while it was copied; it no longer holds the " + wav::DecimalText(length) +
                              " bytes that the header counts"};
  if (!Completed(copy, source, output, host)) return;
  input.Close();
  Finish(output, length, host);
}

// A create from a regular file, `announced`, whose length is known: the
// header's sizes and texts are settled before anything is written.
void CreateFromFile(wav::File& announced, const wav::FileStatus& status, const Input& given, CreateResult& result,
                    Host& host, const CreateOptions& options) {
  const std::int64_t length = status.length;
  Heading heading = HeadingOf(options.format);
  const std::int64_t longest = LongestRiffInput(options);
  if (length > longest) {
    if (!options.rf64Beyond) {
      host.ShowMessage(Failure("create a header for", FailedFile::kInput, given.path,
                               "it is " + wav::DecimalText(length) +
                                   " bytes long, and a WAV header can carry at most " + wav::DecimalText(longest) +
                                   " bytes of sound; nothing was written"));
      return;
    }
    heading.ds64 = wav::Rf64Sizes(options.format, static_cast<std::uint64_t>(length));
  }

  result.sizes = SizesOf(length, heading);
  SettleFields(heading.ds64 ? wav::Rf64PcmHeader(options.format) : RiffHeader(options.format, length), result, host);
  host.ShowMessage(Notice("Will create header &  make a .WAV for " + given.name));
  if (heading.ds64) host.ShowMessage(Rf64Notice(given.name, options));

  std::optional<OutputFile> chosen;
  if (!OpenChosenOutput(given, options, status.identity, chosen, host)) return;
  announced.Close();
  OutputFile& output = *chosen;
  if (!WriteHeaderFromFields(heading, result, output, host)) return;
  host.Repaint();
  CopyRegular(given, length, heading, output, host);
}

}  // namespace

std::string OutputFileName(const std::string& name) { return "WAV-HEADER-PLUS-" + name + ".WAV"; }

CreateResult RunCreateCommand(const std::string& directory, const std::string& name, Host& host,
                              const CreateOptions& options) {
  CreateResult result;
  const std::string inputPath = SelectedFilePath(directory, name);
  // The input as it is announced, held open until the output is open and
  // compared with it: the inode number of a file that is gone may be the
  // next new file's, the output's.
  wav::File announced;
  wav::FileStatus status;
  if (auto error = options.readStreams ? wav::File::OpenForStreaming(inputPath, announced, status)
                                       : wav::File::OpenForReading(inputPath, announced, status)) {
    host.ShowMessage(NoInput(error));
  } else if (status.fifo) {
    CreateFromStream(announced, status, {directory, name, inputPath}, result, host, options);
  } else {
    CreateFromFile(announced, status, {directory, name, inputPath}, result, host, options);
  }
  return result;
}

}  // namespace commands
