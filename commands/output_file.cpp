// SPDX-License-Identifier: MIT
#include "commands/output_file.h"

#include <cassert>
#include <utility>

namespace commands {

OutputFile::OutputFile(std::string directory, std::string name, bool noClobber)
    : directoryPath_(std::move(directory)),
      name_(std::move(name)),
      path_(SelectedFilePath(directoryPath_, name_)),
      noClobber_(noClobber) {}

OutputFile::OutputFile(int descriptor, std::string shown) : given_(descriptor), path_(std::move(shown)) {}

OutputFile::~OutputFile() {
  assert(!owned_ && "the run's own file was neither given the name nor discarded");
  static_cast<void>(Discard());
}

std::error_code OutputFile::Open() {
  if (given_ >= 0) {
    way_ = Way::kInPlace;
    return wav::File::Duplicate(given_, file_, written_);
  }
  // An empty directory is the root, whose path SelectedFilePath() starts with.
  if (auto error = wav::Directory::Open(Folder(), directory_)) return error;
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

namespace {

// The reason of a move that found something else than the run's file at
// the hidden name; Intruder() tells what it was.
class HiddenNameCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "commands::output"; }
  std::string message(int) const override { return "the hidden name held something else than the new output"; }
};

std::error_code HiddenNameTaken() {
  static const HiddenNameCategory hiddenName;
  return {1, hiddenName};
}

// What a message calls an entry that is not the run's file.
std::string KindOf(const wav::FileStatus& found) {
  if (found.link) return "a symbolic link";
  if (found.fifo) return "a FIFO";
  if (found.directory) return "a directory";
  if (found.regular) return "another file";
  return "a device or a socket";
}

}  // namespace

bool OutputFile::Holds(const std::string& name, wav::FileStatus& found) const {
  return !directory_.StatusOf(name, found) && !found.link && found.identity == written_.identity;
}

std::error_code OutputFile::TakeName() {
  if (way_ == Way::kInPlace) return file_.Close();
  // A name that was free at the start is taken in one step. Over an old
  // output, or a file that took the free name meanwhile, the run's file
  // gets a hidden name and then takes the place of what the name holds.
  std::error_code linked = std::make_error_code(std::errc::file_exists);
  if (way_ == Way::kUnnamed && !replacing_) linked = directory_.Link(file_, name_);
  if (linked && linked != std::errc::file_exists) return linked;
  if (linked) {
    // With noClobber, linked or refused in one step, never over what took the name.
    if (noClobber_ && way_ == Way::kUnnamed) return linked;
    if (way_ == Way::kUnnamed) {
      if (auto error = directory_.LinkUnique(file_, kHiddenPrefix, written_.identity.inode, hiddenName_)) {
        hiddenName_.clear();
        return error;
      }
    }
    if (auto error = MoveFromHiddenName()) return error;
  }
  owned_ = false;
  moved_ = true;
  // The hidden name holds what the name held, which the run replaces.
  std::error_code removed;
  if (oldAtHiddenName_) {
    removed = directory_.Remove(hiddenName_);
    oldAtHiddenName_ = static_cast<bool>(removed);
  }
  if (!oldAtHiddenName_) hiddenName_.clear();
  const std::error_code synced = directory_.Sync(file_);
  const std::error_code closed = file_.Close();
  return removed ? removed : synced ? synced : closed;
}

// Anyone who may rename in the folder may put something at the hidden name
// while the run's file has it, and a move would then give that the output's
// name. So the names are swapped instead: the name is asked what it holds
// now, and where that is not the run's file, swapped back before anything
// is lost. Where the name holds nothing, a move that replaces nothing takes
// its place, and is moved back the same way.
std::error_code OutputFile::MoveFromHiddenName() {
  wav::FileStatus found;
  std::error_code moved;
  // A name that someone empties and fills again meanwhile is tried again, a
  // few times.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!noClobber_) {
      const std::error_code swapped = directory_.Exchange(hiddenName_, name_);
      if (swapped == std::errc::operation_not_supported) return MoveOverName();
      if (!swapped) return CheckSwap();
      if (swapped != std::errc::no_such_file_or_directory) return swapped;
    }
    moved = directory_.RenameNoReplace(hiddenName_, name_);
    if (!moved) {
      if (Holds(name_, found)) return {};
      if (auto error = directory_.StatusOf(name_, found)) return error;
      intruder_ = KindOf(found);
      // The name was free: it is free again once the stranger is back.
      if (directory_.RenameNoReplace(name_, hiddenName_)) intruderAtName_ = true;
      return HiddenNameTaken();
    }
    if (moved != std::errc::file_exists || noClobber_) return moved;
  }
  return moved;
}

// After the swap: keeps it where the name holds the run's file, and undoes
// it where not, or where what the name held is a directory, which a move
// would not have replaced either.
std::error_code OutputFile::CheckSwap() {
  wav::FileStatus found;
  wav::FileStatus displaced;
  const bool ours = Holds(name_, found);
  const std::error_code unknown = ours ? std::error_code() : directory_.StatusOf(name_, found);
  const bool keep = ours && (directory_.StatusOf(hiddenName_, displaced) || !displaced.directory);
  if (!keep && !directory_.Exchange(hiddenName_, name_)) {
    if (!ours && !unknown) intruder_ = KindOf(found);
    if (unknown) return unknown;
    return ours ? std::make_error_code(std::errc::is_a_directory) : HiddenNameTaken();
  }
  // Kept, or beyond undoing: the hidden name holds what the name held.
  oldAtHiddenName_ = true;
  if (ours) {
    replaced_ = true;
    return {};
  }
  intruderAtName_ = true;
  if (!unknown) intruder_ = KindOf(found);
  return unknown ? unknown : HiddenNameTaken();
}

// Where the file system cannot swap two names, the run's file replaces what
// the name holds by a plain move. That move is guarded only by the question
// just before it: what took the hidden name at any moment until then is
// refused with the name left as it was; what takes it in the instant
// between the question and the move still takes the output's name, and the
// question after the move then fails the run instead of its "done!".
std::error_code OutputFile::MoveOverName() {
  wav::FileStatus found;
  if (!Holds(hiddenName_, found)) {
    if (auto error = directory_.StatusOf(hiddenName_, found)) return error;
    intruder_ = KindOf(found);
    return HiddenNameTaken();
  }
  if (auto error = directory_.Rename(hiddenName_, name_)) return error;
  if (Holds(name_, found)) {
    replaced_ = replacing_;
    return {};
  }
  intruder_ = KindOf(found);
  intruderAtName_ = true;
  return HiddenNameTaken();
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

std::error_code OutputFile::WriteHeader(std::int64_t offset, std::span<const std::uint8_t> bytes) {
  begun_ = true;
  return file_.WriteAt(offset, bytes);
}

std::string OutputFile::Leftover() {
  const std::error_code error = Discard();
  // Moved, the new output is whole: only the last steps failed.
  if (moved_ && oldAtHiddenName_) {
    return "; the name holds the new output, and the old one is at " + QuotedName(OwnPath());
  }
  if (moved_)
    return replaced_ ? "; the old output is gone, and the name holds the new one" : "; the name holds the new output";
  if (error) return "; the incomplete output " + QuotedName(OwnPath()) + " could not be removed: " + error.message();
  if (begun_) return way_ == Way::kInPlace ? "" : kRemovedLeftover;
  // Written nowhere else, the old output is not touched when no file of the
  // run's own can be made; its name in the directory, which the message names.
  if (noNewFile_ && replacing_) return "; the old output " + QuotedName(name_) + " was left as it is";
  return "; nothing was written";
}

}  // namespace commands
