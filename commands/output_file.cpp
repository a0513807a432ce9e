// SPDX-License-Identifier: MIT
#include "commands/output_file.h"

#include <utility>

namespace commands {

OutputFile::OutputFile(std::string directory, std::string name, bool noClobber)
    : directoryPath_(std::move(directory)),
      name_(std::move(name)),
      path_(SelectedFilePath(directoryPath_, name_)),
      noClobber_(noClobber) {}

OutputFile::OutputFile(int descriptor, std::string shown) : given_(descriptor), path_(std::move(shown)) {}

OutputFile::~OutputFile() { static_cast<void>(Discard()); }

std::error_code OutputFile::Open() {
  if (given_ >= 0) {
    way_ = Way::kInPlace;
    return wav::File::Duplicate(given_, file_, written_);
  }
  // An empty directory is the root, whose path SelectedFilePath() starts with.
  if (auto error = wav::Directory::Open(directoryPath_.empty() ? "/" : directoryPath_, directory_)) return error;
  wav::FileStatus found;
  wav::File held;
  if (auto error = directory_.Hold(name_, held, found)) {
    // A name too long or otherwise refused ends here, before any copying.
    if (error != std::errc::no_such_file_or_directory) return error;
  } else if (noClobber_) {
    return std::make_error_code(std::errc::file_exists);
  } else if (found.link) {
    return std::make_error_code(std::errc::too_many_symbolic_link_levels);
  } else if (found.directory) {
    return std::make_error_code(std::errc::is_a_directory);
  } else if (!found.regular) {
    return OpenInPlace();
  } else {
    replacing_ = true;
    oldHeld_ = std::move(held);
    old_ = found;
  }

  way_ = Way::kUnnamed;
  std::error_code error = directory_.CreateUnnamed(file_);
  if (error == std::errc::operation_not_supported) {
    way_ = Way::kHidden;
    error = directory_.CreateUnique(kHiddenPrefix, file_, hiddenName_);
  }
  // An old output is never written in place instead: a run that did not
  // finish would leave it half new.
  if (error) {
    noNewFile_ = true;
    return error;
  }
  owned_ = true;
  return file_.Status(written_);
}

std::error_code OutputFile::OpenInPlace() {
  way_ = Way::kInPlace;
  return wav::File::OpenForWriting(path_, file_, written_);
}

bool OutputFile::AtItsName() const {
  if (way_ != Way::kInPlace || given_ >= 0) return true;
  wav::FileStatus found;
  return !directory_.StatusOf(name_, found) && !found.link && found.identity == written_.identity;
}

std::error_code OutputFile::Ready() {
  if (!written_.regular) return {};
  if (replacing_) {
    if (auto error = file_.TakeOwnerAndAccess(path_, old_, written_)) return error;
  }
  return file_.SyncData();
}

std::error_code OutputFile::TakeName() {
  if (way_ == Way::kInPlace) return file_.Close();
  // A name that was free at the start is taken in one step. Over an old
  // output, or a file that took the free name meanwhile, the run's file
  // gets a hidden name and then replaces what the name holds.
  std::error_code linked = std::make_error_code(std::errc::file_exists);
  if (way_ == Way::kUnnamed && !replacing_) linked = directory_.Link(file_, name_);
  if (noClobber_) {
    // Linked or refused in one step, never over what took the name.
    if (way_ == Way::kHidden) linked = directory_.RenameNoReplace(hiddenName_, name_);
    if (linked) return linked;
    hiddenName_.clear();
  } else if (linked == std::errc::file_exists) {
    if (way_ == Way::kUnnamed) {
      if (auto error = directory_.LinkUnique(file_, kHiddenPrefix, written_.identity.inode, hiddenName_)) {
        hiddenName_.clear();
        return error;
      }
    }
    if (auto error = directory_.Rename(hiddenName_, name_)) return error;
    hiddenName_.clear();
  } else if (linked) {
    return linked;
  }
  owned_ = false;
  moved_ = true;
  const std::error_code synced = directory_.Sync(file_);
  const std::error_code closed = file_.Close();
  return synced ? synced : closed;
}

std::error_code OutputFile::Discard() {
  file_.Close();
  if (!std::exchange(owned_, false) || hiddenName_.empty()) return {};
  wav::FileStatus found;
  if (auto error = directory_.StatusOf(hiddenName_, found)) {
    return error == std::errc::no_such_file_or_directory ? std::error_code() : error;
  }
  // A file that someone else put at the hidden name is not this run's.
  if (found.link || !found.regular || found.identity != written_.identity) return {};
  return directory_.Remove(hiddenName_);
}

}  // namespace commands
