// SPDX-License-Identifier: MIT
#pragma once

// Reading one folder: what it holds, in the order that the lists show, read
// on a worker thread so that a folder of thousands of files does not hold up
// the window.

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <memory>
#include <system_error>
#include <vector>

namespace window {

/// What a folder holds, as the lists show it: names as the file system
/// spells them, without any folder, each kind in the order of a file manager.
struct DirectoryEntries {
  std::vector<QByteArray> files;           ///< regular files, links to them included; hidden ones (".x") left out
  std::vector<QByteArray> subdirectories;  ///< folders, links to them included; hidden ones too, "." and ".." not
};

/// The entries of one folder, or why they could not all be read.
struct DirectoryRead {
  DirectoryEntries entries;
  std::error_code error;
};
using DirectoryReadPtr = std::shared_ptr<const DirectoryRead>;

/// Opens the folder at once and reads its entries on a worker thread. Fails
/// only when the folder cannot be opened.
std::error_code StartReading(const QByteArray& directory, QFuture<DirectoryReadPtr>& read);

/// Sorts names the way a file manager does: letters without regard to case
/// or accents, runs of digits by their number ("file2" before "file10"),
/// punctuation before digits and digits before letters.
void SortNames(std::vector<QByteArray>& names);

/// The message for a folder that cannot be read.
QString CannotReadMessage(const QByteArray& directory, const std::error_code& error);

}  // namespace window
