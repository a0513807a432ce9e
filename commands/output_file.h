// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <system_error>

#include "commands/host.h"
#include "files/file.h"

namespace commands {

/// The file that a create writes, made as careful savers make one: the bytes
/// go into a file of the run's own in the output's directory, and only once
/// that file is complete and on the device does it take the output's name,
/// in one step. Until then the name holds the old output or nothing, however
/// the run ends, and two runs at once each leave a whole file: the last to
/// finish wins. A directory that takes no new file is refused, as nowhere
/// else could the copy be kept whole.
///
/// The run's own file has no name at all where the file system allows it,
/// so that not even a killed run leaves anything behind; it takes a hidden
/// name, kHiddenPrefix and more, only for the moment between its link and
/// the move over an old output. Elsewhere it has a hidden name from the
/// start, which a failure removes.
///
/// Over what the name holds, the file takes the name by a swap of the two
/// names, which is undone where the name does not hold the file written
/// then: something put at the hidden name never takes the output's name.
///
/// A device or a FIFO at the name, which has no content to keep whole, is
/// written into as it stands, and so is an open descriptor that the output
/// is given instead of a name.
///
/// With noClobber nothing at the name is ever replaced: a name that holds
/// anything is refused at the start, and at the end the file takes the name
/// only where it is still free, in one step that fails where it is not.
class OutputFile {
 public:
  static constexpr const char* kHiddenPrefix = ".wavheader-";

  enum class Way {
    kUnnamed,  ///< a file with no name until TakeName()
    kHidden,   ///< a file with a hidden name until TakeName()
    kInPlace,  ///< the device or FIFO at the name itself
  };

  OutputFile(std::string directory, std::string name, bool noClobber = false);
  /// The output that goes into the open `descriptor` (standard output), in
  /// order from where it stands, as into a device; messages name it `shown`.
  OutputFile(int descriptor, std::string shown);
  /// Every run's own file must have taken the name or been discarded on
  /// purpose (TakeName(), Discard(), Leftover()) before it is dropped, which
  /// a debug build asserts; a release build discards it here.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  /// The output's path, as messages name it.
  const std::string& Path() const { return path_; }
  /// The output's directory, as it was given.
  const std::string& DirectoryPath() const { return directoryPath_; }
  /// The directory as messages name it: as it was given, or "/" for the
  /// root, which SelectedFilePath() gives as "".
  std::string Folder() const { return directoryPath_.empty() ? "/" : directoryPath_; }
  /// The path of the run's own hidden file, while it has one.
  std::string OwnPath() const { return SelectedFilePath(directoryPath_, hiddenName_); }
  Way Taken() const { return way_; }
  /// Whether the name held a regular file, the old output, when Open() ran.
  bool Replacing() const { return replacing_; }
  /// Whether `identity` is the file that the name held when Open() ran.
  bool Replaces(const wav::FileIdentity& identity) const { return replacing_ && old_.identity == identity; }
  /// Whether TakeName() has moved the file over the name.
  bool Moved() const { return moved_; }
  /// Whether the output refuses a name that holds anything.
  bool NoClobber() const { return noClobber_; }
  /// Whether Open() failed at making the run's own file in the directory.
  bool NoNewFile() const { return noNewFile_; }
  wav::File& File() { return file_; }
  /// The file that this run writes.
  const wav::FileIdentity& Identity() const { return written_.identity; }

  /// Opens the file to write. Refuses a symbolic link at the name with
  /// ELOOP, a directory with EISDIR, and with noClobber anything at the name
  /// with EEXIST. The run's own file starts empty.
  [[nodiscard]] std::error_code Open();

  /// Whether an output written in place is still the file at the name, and
  /// not a link or a file put there meanwhile. Always true for the other
  /// ways, whose name is taken only by TakeName(), and for a descriptor.
  bool AtItsName() const;

  /// Makes the written bytes ready to be the output: gives the file the old
  /// output's owner and access, as far as the process may, and waits until
  /// the bytes are on the device. The name is not touched yet.
  [[nodiscard]] std::error_code Ready();

  /// Moves the file over the name, in one step, and waits until the name is
  /// on the device too. Once it has moved the file is the output, whatever
  /// the answer (Moved()): a failure then is only the removal of what the
  /// name held (OldAtHiddenName()), or the wait's. With noClobber a name
  /// that holds anything by now fails with EEXIST and keeps what it holds.
  /// Something else than the run's file at its hidden name never takes the
  /// name where the file system can swap two names: the move fails, and
  /// Intruder() tells what that was.
  [[nodiscard]] std::error_code TakeName();

  /// Whether the move replaced something at the name, the old output.
  bool Replaced() const { return replaced_; }
  /// What was at the hidden name in place of the run's file, as a message
  /// calls it ("a symbolic link"), once TakeName() found it; else empty.
  const std::string& Intruder() const { return intruder_; }
  /// Whether that took the output's name all the same, as only a file
  /// system that cannot swap two names lets it.
  bool IntruderAtName() const { return intruderAtName_; }
  /// Whether what the name held before is left at the hidden name, OwnPath().
  bool OldAtHiddenName() const { return oldAtHiddenName_; }

  /// Closes and removes the run's own file. Answers why a removal failed,
  /// and nothing once none of the run's own file stays: removed, never
  /// named, or its hidden name taken by a file of someone else's, which is
  /// left alone. An output written in place is never removed.
  [[nodiscard]] std::error_code Discard();

  /// Discards the run's own file, as Discard() does, and tells what became
  /// of the output, for the end of a failure's reason after a "; ":
  /// "; nothing was written" before the first write; "; the incomplete
  /// output was removed" (kRemovedLeftover) after it; the removal's own
  /// failure where the file stays. Once the file has taken the name, what
  /// the name holds; an output written in place says nothing more once
  /// written into. Where Open() could make no file of the run's own, an old
  /// output at the name was left as it is, and says so.
  [[nodiscard]] std::string Leftover();

  /// Writes the header's bytes at `offset`, as the first write of a run
  /// does; the copy writes into File() after it.
  [[nodiscard]] std::error_code WriteHeader(std::int64_t offset, std::span<const std::uint8_t> bytes);

  /// What Leftover() tells of an incomplete output that was removed.
  static constexpr const char* kRemovedLeftover = "; the incomplete output was removed";

 private:
  std::error_code OpenInPlace();
  /// Whether the entry `name` is the run's file; `found` tells what it is.
  bool Holds(const std::string& name, wav::FileStatus& found) const;
  std::error_code MoveFromHiddenName();
  std::error_code CheckSwap();
  std::error_code MoveOverName();

  std::string directoryPath_;
  std::string name_;
  /// The descriptor that the output was given instead of a name, or -1.
  int given_ = -1;
  std::string path_;
  wav::Directory directory_;
  Way way_ = Way::kUnnamed;
  wav::File file_;
  std::string hiddenName_;
  wav::FileStatus written_;
  /// Whether the file written is this run's to remove.
  bool owned_ = false;
  bool noClobber_ = false;
  bool noNewFile_ = false;
  /// Whether any byte went to the file.
  bool begun_ = false;
  bool moved_ = false;
  bool replaced_ = false;
  bool oldAtHiddenName_ = false;
  std::string intruder_;
  bool intruderAtName_ = false;
  /// What the name held when the run began, when it held a regular file;
  /// held for as long as the run lasts, so that its identity stays its own.
  bool replacing_ = false;
  wav::File oldHeld_;
  wav::FileStatus old_;
};

}  // namespace commands
