// SPDX-License-Identifier: MIT
#include "window/names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QList>
#include <cerrno>
#include <string>
#include <string_view>

#include "wav/code_page.h"

namespace window {

QString ShownName(const QByteArray& name) {
  constexpr char32_t kReplacement = 0xFFFD;
  static constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";
  std::string_view rest(name.constData(), static_cast<std::size_t>(name.size()));
  std::string shown;
  shown.reserve(rest.size());
  while (!rest.empty()) {
    const std::string_view before = rest;
    const char32_t ch = wav::PopUtf8(rest);
    if (ch == kReplacement && !before.starts_with(kReplacementUtf8)) {
      static constexpr char kHex[] = "0123456789abcdef";
      const auto byte = static_cast<unsigned char>(before.front());
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xF];
    } else {
      shown.append(before.substr(0, before.size() - rest.size()));
    }
  }
  return QString::fromStdString(shown);
}

QByteArray FileSystemName(const QString& typed) { return QFile::encodeName(typed); }

QByteArray NormalPath(const QByteArray& path) {
  QByteArray absolute = path;
  if (!path.startsWith('/')) {
    // A working folder that has gone has no name; the path is then taken
    // from the root.
    std::string working(256, '\0');
    while (::getcwd(working.data(), working.size()) == nullptr) {
      if (errno != ERANGE) {
        working.clear();
        break;
      }
      working.resize(working.size() * 2);
    }
    absolute = QByteArray(working.c_str()) + '/' + path;
  }
  QList<QByteArray> parts;
  for (const QByteArray& part : absolute.split('/')) {
    if (part.isEmpty() || part == ".") continue;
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
  if (::stat(path.constData(), &info) != 0) return {errno, std::generic_category()};
  directory = S_ISDIR(info.st_mode);
  return {};
}

QByteArray NameToOpen(const QString& text, const ChosenName& chosen) {
  return !chosen.bytes.isEmpty() && text == chosen.shown ? chosen.bytes : FileSystemName(text);
}

}  // namespace window
