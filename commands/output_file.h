// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <system_error>

#include "commands/host.h"
#include "wav/file.h"

namespace commands {

/// The file that a create writes, made as careful savers make one: the bytes
/// go into a file of the run's own in the output's directory, and only once
/// that file is complete and on the device does it take the output's name,
/// in one step. Until then the name holds the old output or nothing, however
/// the run ends, and two runs at once each leave a whole file: the last to
/// finish wins.
///
/// The run's own file has no name at all where the file system allows it,
/// so that not even a killed run leaves anything behind; elsewhere it has a
/// hidden name, kHiddenPrefix and random letters, that a failure removes.
///
/// Two outputs are written in place instead, as they stand: a device or a
/// FIFO at the name, which has no content to keep whole, and an old regular
/// output in a directory that allows no new file but lets that one be
/// written.
class OutputFile {
 public:
  static constexpr const char* kHiddenPrefix = ".wavheader-";

  enum class Way {
    kUnnamed,  ///< a file with no name until Commit()
    kHidden,   ///< a file with a hidden name until Commit()
    kInPlace,  ///< the file at the name itself
  };

  OutputFile(std::string directory, std::string name);
  /// Discards the run's own file unless Commit() made it the output.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  /// The output's path, as messages name it.
  const std::string& Path() const { return path_; }
  Way Taken() const { return way_; }
  wav::File& File() { return file_; }
  /// The file that this run writes.
  const wav::FileIdentity& Identity() const { return written_.identity; }
  /// Whether this run writes a regular file, which it can sync and remove.
  bool Regular() const { return written_.regular; }

  /// Opens the file to write. Refuses a symbolic link at the name with
  /// ELOOP, and a directory with EISDIR.
  std::error_code Open();

  /// Cuts an output written in place to nothing, once the caller has made
  /// sure that it is not the input; the run's own file starts empty.
  std::error_code Clear();

  /// Whether the output's name leads, at this moment, to the file `identity`
  /// names: the file that this run writes, or the old output it replaces.
  bool NameLeadsTo(const wav::FileIdentity& identity) const;

  /// Whether an output written in place is still the file at the name, and
  /// not a link or a file put there meanwhile. Always true for the other
  /// ways, whose name is taken only by Commit().
  bool AtItsName() const;

  /// Makes the written bytes the output: waits until they are on the device,
  /// gives the file the old output's permission bits, moves it over the name
  /// and waits until the name is on the device too.
  std::error_code Commit();

  /// Closes and removes the run's own file. Says whether it is gone; an
  /// output written in place that was never cut, that is no longer at its
  /// name, or that is not a regular file stays.
  bool Discard();

 private:
  std::error_code OpenInPlace();

  std::string directoryPath_;
  std::string name_;
  std::string path_;
  wav::Directory directory_;
  Way way_ = Way::kUnnamed;
  wav::File file_;
  std::string hiddenName_;
  wav::FileStatus written_;
  /// Whether the file written is this run's to remove.
  bool owned_ = false;
  /// What the name held when the run began, when it held a regular file.
  bool replacing_ = false;
  wav::FileStatus old_;
};

}  // namespace commands
