// SPDX-License-Identifier: MIT
#include "window/names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QList>
#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

#include "commands/message.h"
#include "text/escapes.h"

namespace window {

QString ShownName(const QByteArray& name) {
  const std::string_view bytes(name.constData(), static_cast<std::size_t>(name.size()));
  bool asItIs = true;
  // One code point that a text layout acts on, or one byte outside valid UTF-8, is enough to have
  // the whole name escaped. The flag never goes back to true, and an empty name is shown as it is.
  wav::ForEachCodePoint(
      bytes, [&](char32_t ch, std::string_view) { asItIs = asItIs && !wav::IsActedOn(ch); },
      [&](std::uint8_t) { asItIs = false; });
  return asItIs ? QString::fromUtf8(name) : QString::fromStdString(wav::EscapedText(bytes));
}

QString FailureSentence(std::string_view action, const QByteArray& path, const std::error_code& error) {
  return QString::fromStdString(commands::FailureSentence(action, ShownName(path).toStdString(), error.message()));
}

QByteArray FileSystemName(const QString& typed) { return QFile::encodeName(typed); }

QByteArray NormalPath(const QByteArray& path) {
  QByteArray absolute = path;
  if (!path.startsWith('/')) {
    // A working folder that has gone has no name; the path is then taken
    // from the root.
    std::string working(256, '\0');
    // ERANGE means only that the buffer is too small, so it is doubled and the call repeated; any
    // other error ends the loop with an empty name.
    while (::getcwd(working.data(), working.size()) == nullptr) {
      if (errno != ERANGE) {
        working.clear();
        break;
      }
      working.resize(working.size() * 2);
    }
    // Reading through c_str() stops at the NUL that getcwd wrote and leaves out the buffer's
    // unused tail.
    absolute = QByteArray(working.c_str()) + '/' + path;
  }
  QList<QByteArray> parts;
  for (const QByteArray& part : absolute.split('/')) {
    if (part.isEmpty() || part == ".") continue;
    // The step up is taken in the text, without asking the file system: "/a/link/../b" becomes
    // "/a/b" wherever the link leads. At the root it is dropped, so "/../a" becomes "/a".
    if (part == "..") {
      if (!parts.isEmpty()) parts.removeLast();
    } else {
      parts.append(part);
    }
  }
  QByteArray normal;
  for (const QByteArray& part : parts) normal += '/' + part;
  return normal.isEmpty() ? QByteArray("/") : normal;
}

QByteArray JoinedPath(const QByteArray& directory, const QByteArray& name) {
  return directory.endsWith('/') ? directory + name : directory + '/' + name;
}

std::error_code IsDirectory(const QByteArray& path, bool& directory) {
  struct stat info {};
  // On failure `directory` keeps the caller's value, so the error has to be looked at first.
  if (::stat(path.constData(), &info) != 0) return {errno, std::generic_category()};
  directory = S_ISDIR(info.st_mode);
  return {};
}

QByteArray NameToOpen(const QString& text, const ChosenName& chosen) {
  // The shown form may be escaped, and encoding it again would then name another file. Any edit of
  // the text makes it a typed name.
  return !chosen.bytes.isEmpty() && text == chosen.shown ? chosen.bytes : FileSystemName(text);
}

}  // namespace window
