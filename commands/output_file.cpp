// SPDX-License-Identifier: MIT
#include "commands/output_file.h"

#include <utility>

namespace commands {

OutputFile::OutputFile(std::string directory, std::string name)
    : directoryPath_(std::move(directory)), name_(std::move(name)), path_(SelectedFilePath(directoryPath_, name_)) {}

OutputFile::~OutputFile() { Discard(); }

std::error_code OutputFile::Open() {
  if (auto error = wav::Directory::Open(directoryPath_, directory_)) return error;
  wav::FileStatus found;
  if (auto error = directory_.StatusOf(name_, found)) {
    // A name too long or otherwise refused ends here, before any copying.
    if (error != std::errc::no_such_file_or_directory) return error;
  } else if (found.link) {
    return std::make_error_code(std::errc::too_many_symbolic_link_levels);
  } else if (found.directory) {
    return std::make_error_code(std::errc::is_a_directory);
  } else if (!found.regular) {
    return OpenInPlace();
  } else {
    replacing_ = true;
    old_ = found;
  }

  way_ = Way::kUnnamed;
  std::error_code error = directory_.CreateUnnamed(file_);
  if (error == std::errc::operation_not_supported) {
    way_ = Way::kHidden;
    error = directory_.CreateUnique(kHiddenPrefix, file_, hiddenName_);
  }
  // A directory that takes no new file may still hold an old output that
  // may be written.
  if ((error == std::errc::permission_denied || error == std::errc::operation_not_permitted) && replacing_) {
    return OpenInPlace();
  }
  if (error) return error;
  owned_ = true;
  return file_.Status(written_);
}

std::error_code OutputFile::OpenInPlace() {
  way_ = Way::kInPlace;
  return wav::File::OpenForWriting(path_, file_, written_);
}

std::error_code OutputFile::Clear() {
  if (way_ != Way::kInPlace || std::exchange(owned_, true) || !written_.regular) return {};
  // An empty file is left as it is: cutting it would make some file systems
  // write it out at once.
  return written_.length == 0 ? std::error_code() : file_.Truncate(0);
}

bool OutputFile::NameLeadsTo(const wav::FileIdentity& identity) const {
  wav::FileStatus found;
  return !directory_.StatusOf(name_, found) && !found.link && found.identity == identity;
}

bool OutputFile::AtItsName() const { return way_ != Way::kInPlace || NameLeadsTo(written_.identity); }

std::error_code OutputFile::Commit() {
  if (written_.regular) {
    if (auto error = file_.SyncData()) return error;
  }
  if (way_ == Way::kInPlace) {
    owned_ = false;
    return file_.Close();
  }
  if (replacing_) {
    if (auto error = file_.SetPermissions(old_.permissions)) return error;
  }
  // A name that was free at the start is taken in one step. Over an old
  // output, or a file that took the free name meanwhile, the run's file
  // gets a hidden name and then replaces what the name holds.
  std::error_code linked = std::make_error_code(std::errc::file_exists);
  if (way_ == Way::kUnnamed && !replacing_) linked = directory_.Link(file_, name_);
  if (linked == std::errc::file_exists) {
    if (way_ == Way::kUnnamed) {
      if (auto error = directory_.LinkUnique(file_, kHiddenPrefix, hiddenName_)) return error;
    }
    if (auto error = directory_.Rename(hiddenName_, name_)) return error;
    hiddenName_.clear();
  } else if (linked) {
    return linked;
  }
  owned_ = false;
  if (auto error = file_.Close()) return error;
  return directory_.Sync();
}

bool OutputFile::Discard() {
  file_.Close();
  if (!std::exchange(owned_, false)) return false;
  if (way_ == Way::kUnnamed && hiddenName_.empty()) return true;
  const std::string& name = way_ == Way::kInPlace ? name_ : hiddenName_;
  wav::FileStatus found;
  if (auto error = directory_.StatusOf(name, found)) return error == std::errc::no_such_file_or_directory;
  // Through a link the entry is the link, and what it leads to is left alone.
  return !found.link && found.regular && found.identity == written_.identity && !directory_.Remove(name);
}

}  // namespace commands
