// SPDX-License-Identifier: MIT
#pragma once

// File names and paths as the file system spells them: bytes, which need not
// be UTF-8. They travel as bytes from the listing of a folder to the commands;
// only what the window shows of them is text.

#include <QByteArray>
#include <QString>
#include <string_view>
#include <system_error>

namespace window {

/// The shown form of a name or path: the name as it is, backslashes too,
/// unless it holds what a text layout acts on (a control character, a
/// bidirectional control, a line or paragraph separator) or a byte that is
/// not part of valid UTF-8. Such a name is shown as the command line prints
/// it (wav::EscapedText), its backslashes doubled so that its escapes read
/// back to one name: no name misleads by a newline or by reading backwards.
QString ShownName(const QByteArray& name);

/// The sentence of a box that tells a failure on the file or folder at
/// `path`: "Cannot ACTION 'PATH': REASON.", the path shown by ShownName and
/// the whole in the one form of every failure (commands::FailureSentence).
QString FailureSentence(std::string_view action, const QByteArray& path, const std::error_code& error);

/// A name typed by the user, in the file system's encoding.
QByteArray FileSystemName(const QString& typed);

/// The absolute path in the lists' normal form: a relative path is taken from
/// the working folder; no "." or ".." parts, no doubled separators, a trailing
/// "/" only at the root.
QByteArray NormalPath(const QByteArray& path);

/// The path of an entry of the directory.
QByteArray JoinedPath(const QByteArray& directory, const QByteArray& name);

/// Whether the path leads to a folder, links followed.
std::error_code IsDirectory(const QByteArray& path, bool& directory);

/// A file named by its bytes, with the form in which the window shows it.
struct ChosenName {
  QByteArray bytes;
  QString shown;
};

/// The name that the commands open for the text of the name box: the chosen
/// file's own bytes while the box still shows that file, else what was typed.
QByteArray NameToOpen(const QString& text, const ChosenName& chosen);

}  // namespace window
