// SPDX-License-Identifier: MIT
#include "window/directory_read.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>

#include "window/names.h"

namespace window {
namespace {

// Reads the entries of an open folder and closes it; runs on a worker thread.
DirectoryReadPtr ReadOpenDirectory(DIR* stream) {
  const int at = ::dirfd(stream);
  DirectoryEntries found;
  std::error_code error;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (entry == nullptr) {
      if (errno != 0) error.assign(errno, std::generic_category());
      break;
    }
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    mode_t type = DTTOIF(entry->d_type);
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      // Follows links; a dangling link is neither kind and is left out.
      struct stat info {};
      if (::fstatat(at, entry->d_name, &info, 0) != 0) continue;
      type = info.st_mode & S_IFMT;
    }
    // Hidden files are left out of the file list; hidden folders are listed,
    // so that a file inside one can still be reached.
    if (S_ISREG(type)) {
      if (name.front() != '.') found.files.emplace_back(entry->d_name);
    } else if (S_ISDIR(type)) {
      found.subdirectories.emplace_back(entry->d_name);
    }
  }
  ::closedir(stream);
  SortNames(found.files);
  SortNames(found.subdirectories);
  return std::make_shared<const DirectoryRead>(DirectoryRead{std::move(found), error});
}

// The longest run of digits that a key tells apart by its length.
constexpr std::size_t kLongestNumber = 127;

void AppendNumber(std::string& key, std::string_view digits) {
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  key += '0';
  key += static_cast<char>(std::min(digits.size(), kLongestNumber));
  key += digits;
}

// A key whose byte order is the order of a file manager: letters folded to
// one case and stripped of accents, each run of digits as its number (a
// mark, its length, its digits without leading zeros), punctuation before
// digits and digits before letters. Keys of names with and without
// non-ASCII characters compare alike, since UTF-8 keeps the order of code
// points.
std::string SortKey(const QByteArray& name) {
  std::string key;
  key.reserve(static_cast<std::size_t>(name.size()) + 2);
  const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    for (qsizetype i = 0; i < name.size(); ++i) {
      const char c = name[i];
      if (c >= '0' && c <= '9') {
        qsizetype end = i;
        while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
        AppendNumber(key, std::string_view(name.constData() + i, static_cast<std::size_t>(end - i)));
        i = end - 1;
      } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        key += static_cast<char>(c | 0x20);
      } else {
        key += c < '0' ? c : '/';
      }
    }
    return key;
  }
  const QString text = ShownName(name).normalized(QString::NormalizationForm_D);
  QString folded;
  folded.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c.unicode() >= u'0' && c.unicode() <= u'9') {
      qsizetype end = i;
      while (end < text.size() && text[end].unicode() >= u'0' && text[end].unicode() <= u'9') ++end;
      if (!folded.isEmpty()) key += folded.toStdString();
      folded.clear();
      AppendNumber(key, text.mid(i, end - i).toStdString());
      i = end - 1;
    } else if (c.isLetter()) {
      folded += c.toCaseFolded();
    } else if (c.category() != QChar::Mark_NonSpacing) {
      folded += c.unicode() < u'0' ? c : QChar(u'/');
    }
  }
  key += folded.toStdString();
  return key;
}

bool LessFolded(const QByteArray& a, const QByteArray& b) {
  const int folded = ::strcasecmp(a.constData(), b.constData());
  return folded != 0 ? folded < 0 : a < b;
}

}  // namespace

std::error_code StartReading(const QByteArray& directory, QFuture<DirectoryReadPtr>& read) {
  DIR* stream = ::opendir(directory.constData());
  if (stream == nullptr) return {errno, std::generic_category()};
  read = QtConcurrent::run(ReadOpenDirectory, stream);
  return {};
}

void SortNames(std::vector<QByteArray>& names) {
  struct Keyed {
    std::string key;
    QByteArray name;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(names.size());
  for (QByteArray& name : names) keyed.push_back({SortKey(name), std::move(name)});
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.key != b.key) return a.key < b.key;
    return LessFolded(a.name, b.name);
  });
  names.clear();
  for (Keyed& entry : keyed) names.push_back(std::move(entry.name));
}

QString CannotReadMessage(const QByteArray& directory, const std::error_code& error) {
  return FailureSentence("read the folder", directory, error);
}

}  // namespace window
