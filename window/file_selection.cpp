/*
 * Fills a drive list, a folder list and a file list from the file system, so that a choice in one
 * can move the next. DirList::SetPath opens a folder on the calling thread and hands the open
 * stream to a worker, which reads and sorts. While it emits Change, it keeps that read in the slot
 * behind SharedRead, where FileList::SetPath finds it instead of reading the folder again. Each
 * list waits with its own watcher and fills itself in Arrived. Both put paths through Normal
 * first, since the slot compares them as text.
 */
#include "window/file_selection.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <QAbstractListModel>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSet>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "window/form1.h"

namespace window {
namespace {

// The absolute path in the lists' normal form: no "." or ".." parts, no
// doubled separators, a trailing "/" only at the root.
QString Normal(const QString& path) { return QDir::cleanPath(QDir::current().absoluteFilePath(path)); }

// Only the root ends in a separator in normal form: "/" and "etc" give "/etc", not "//etc".
QString Joined(const QString& directory, const QString& name) {
  return directory.endsWith('/') ? directory + name : directory + '/' + name;
}

// Places a directory list's entry at its level below the root.
constexpr int kPathRole = Qt::UserRole;
constexpr int kLevelRole = Qt::UserRole + 1;
constexpr int kIndentPerLevel = 8;

class LevelDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem indented(option);
    indented.rect.setLeft(option.rect.left() + Indent(index));
    QStyledItemDelegate::paint(painter, indented, index);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The row grows by what paint shifts it, so that the end of an indented name still counts in
    // the row's width.
    return QStyledItemDelegate::sizeHint(option, index) + QSize(Indent(index), 0);
  }

 private:
  // A folder at level 3 starts 24 pixels in; an item without a level counts as 0.
  static int Indent(const QModelIndex& index) { return kIndentPerLevel * index.data(kLevelRole).toInt(); }
};

// File systems that hold no user's files: the kernel's views of itself,
// memory-backed scratch space, and read-only images mounted by packages.
bool IsPseudoFileSystem(const QByteArray& type) {
  static const QSet<QByteArray> kPseudo = {"autofs",   "binfmt_misc", "bpf",        "cgroup",      "cgroup2",
                                           "configfs", "debugfs",     "devpts",     "devtmpfs",    "efivarfs",
                                           "fusectl",  "hugetlbfs",   "mqueue",     "nsfs",        "proc",
                                           "pstore",   "ramfs",       "rpc_pipefs", "securityfs",  "squashfs",
                                           "sysfs",    "tmpfs",       "tracefs",    "fuse.portal", "fuse.gvfsd-fuse"};
  return kPseudo.contains(type);
}

bool IsSystemMount(const QString& path) {
  for (const char* top : {"/proc", "/sys", "/dev", "/run", "/snap"}) {
    const QString prefix = QString::fromLatin1(top);
    // The added separator keeps "/devices" from matching "/dev". Below "/run",
    // "/run/media/ann/disk" is not a system mount, while "/run/user/1000" is.
    if (path == prefix || path.startsWith(prefix + '/')) return !path.startsWith("/run/media/");
  }
  return false;
}

// The root needs its own case, since top + '/' would be "//" there. Elsewhere the separator keeps
// "/home2" from counting as below "/home".
bool Below(const QString& path, const QString& top) {
  return top == "/" ? path.startsWith('/') : path == top || path.startsWith(top + '/');
}

}  // namespace

namespace {

// The read that a SharedRead holds.
struct HeldRead {
  QString directory;
  QFuture<DirectoryReadPtr> read;
  bool held = false;
};
// One slot without a lock, so SharedRead must be made, asked and destroyed on one thread. The
// workers never touch it.
HeldRead held;

// Reads the entries of an open directory and closes it; runs on a worker thread.
DirectoryReadPtr ReadOpenDirectory(DIR* stream) {
  // Links are looked up relative to the open folder, so no path has to be built for each entry.
  const int at = ::dirfd(stream);
  DirectoryEntries found;
  std::error_code error;
  for (;;) {
    // A null entry means either the end or a failure, and only errno tells them apart; it is
    // cleared because the end leaves it unchanged.
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (entry == nullptr) {
      if (errno != 0) error.assign(errno, std::generic_category());
      break;
    }
    if (entry->d_name[0] == '.') continue;  // hidden, and "." and ".."
    // Turns the entry's type into mode bits, so that it and the result of fstatat go through the
    // same tests below. Sockets, pipes and devices pass neither test.
    mode_t type = DTTOIF(entry->d_type);
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      // Follows links; a dangling link is neither kind and is left out.
      struct stat info {};
      if (::fstatat(at, entry->d_name, &info, 0) != 0) continue;
      type = info.st_mode & S_IFMT;
    }
    if (S_ISREG(type)) {
      found.files.emplace_back(entry->d_name);
    } else if (S_ISDIR(type)) {
      found.subdirectories.emplace_back(entry->d_name);
    }
  }
  ::closedir(stream);
  SortNames(found.files);
  SortNames(found.subdirectories);
  // Entries read before a failure are kept beside the error. The result is constant and shared, so
  // both lists can hold it without a copy.
  return std::make_shared<const DirectoryRead>(DirectoryRead{std::move(found), error});
}

// The longest run of digits that a key tells apart by its length.
constexpr std::size_t kLongestNumber = 127;

// The length before the digits makes longer numbers sort later: "2" becomes '0', 1, "2" and "10"
// becomes '0', 2, "10", so 2 comes first. "007" gives the same key as "7", and a lone "0" keeps
// its digit.
void AppendNumber(std::string& key, std::string_view digits) {
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  key += '0';
  // The cap keeps the length in one ASCII byte. Numbers of 127 digits or more share that mark and
  // compare digit by digit.
  key += static_cast<char>(std::min(digits.size(), kLongestNumber));
  key += digits;
}

// A key whose byte order is the order of a file manager: letters folded to
// one case and stripped of accents, each run of digits as its number (a
// mark, its length, its digits without leading zeros), punctuation before
// digits and digits before letters. Keys of names with and without
// non-ASCII characters compare alike, since UTF-8 keeps the order of code
// points.
std::string SortKey(const std::string& name) {
  std::string key;
  key.reserve(name.size() + 2);
  const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // Names in plain ASCII skip the conversion to QString. "File10.txt" becomes "file", the number
  // mark, the length 2, "10" and ".txt".
  if (ascii) {
    for (std::size_t i = 0; i < name.size(); ++i) {
      const char c = name[i];
      if (c >= '0' && c <= '9') {
        std::size_t end = i;
        while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
        AppendNumber(key, std::string_view(name).substr(i, end - i));
        // The loop's own increment then moves on to the first character after the number.
        i = end - 1;
      } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        key += static_cast<char>(c | 0x20);
      } else {
        // '/' is the byte just before '0', so characters such as '_' that lie above the digits
        // sort before them as well. "a_b" and "a[b" thus get the same key, and LessFolded decides
        // between them.
        key += c < '0' ? c : '/';
      }
    }
    return key;
  }
  // Decomposing splits an accented letter into the letter and its mark. The loop drops the mark,
  // so "é" sorts as "e".
  const QString text = QFile::decodeName(name.c_str()).normalized(QString::NormalizationForm_D);
  QString folded;
  folded.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c.unicode() >= u'0' && c.unicode() <= u'9') {
      qsizetype end = i;
      while (end < text.size() && text[end].unicode() >= u'0' && text[end].unicode() <= u'9') ++end;
      // The text gathered so far must enter the key before the number does, or the parts would
      // change places.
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

// Settles names whose keys are equal. "File" and "file" differ only in the last, bytewise
// comparison, which puts "File" first; two different names never tie, so the order does not depend
// on how the folder was read.
bool LessFolded(const std::string& a, const std::string& b) {
  const int folded = ::strcasecmp(a.c_str(), b.c_str());
  return folded != 0 ? folded < 0 : a < b;
}

}  // namespace

std::error_code StartReading(const QString& directory, QFuture<DirectoryReadPtr>& read) {
  DIR* stream = ::opendir(QFile::encodeName(directory).constData());
  if (stream == nullptr) return {errno, std::generic_category()};
  // The worker owns the stream from here on and closes it. The caller's future is set only on
  // success.
  read = QtConcurrent::run(ReadOpenDirectory, stream);
  return {};
}

SharedRead::SharedRead(const QString& directory, const QFuture<DirectoryReadPtr>& read) {
  held = {directory, read, true};
}

// The slot is emptied when the scope ends, so a later request for the same folder reads it afresh.
SharedRead::~SharedRead() { held = {}; }

bool SharedRead::Take(const QString& directory, QFuture<DirectoryReadPtr>& read) {
  if (!held.held || held.directory != directory) return false;
  // A copy of the future refers to the same read, whether it is finished or still running.
  read = held.read;
  return true;
}

void SortNames(std::vector<std::string>& names) {
  struct Keyed {
    std::string key;
    std::string name;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(names.size());
  // The parts in braces are evaluated from left to right, so the key is made before the name is
  // moved away. Each key is made once, not at every comparison.
  for (std::string& name : names) keyed.push_back({SortKey(name), std::move(name)});
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.key != b.key) return a.key < b.key;
    return LessFolded(a.name, b.name);
  });
  names.clear();
  for (Keyed& entry : keyed) names.push_back(std::move(entry.name));
}

QString CannotReadMessage(const QString& directory, const std::error_code& error) {
  // Both texts are put in by one call, so a "%2" within a folder's name is not taken for a place
  // marker.
  return QStringLiteral("The folder \"%1\" cannot be read: %2.")
      .arg(directory, QString::fromStdString(error.message()));
}

std::vector<Volume> MountedVolumes() {
  std::vector<Volume> volumes;
  for (const QStorageInfo& storage : QStorageInfo::mountedVolumes()) {
    const QString path = storage.rootPath();
    if (!storage.isValid() || !storage.isReady() || IsPseudoFileSystem(storage.fileSystemType())) continue;
    if (IsSystemMount(path) || !QFileInfo(path).isDir()) continue;
    // A mount point reported twice is listed once, with the name it had first.
    const bool seen = std::any_of(volumes.begin(), volumes.end(), [&](const Volume& v) { return v.path == path; });
    if (!seen) volumes.push_back({path, storage.name()});
  }
  // The root may have been filtered out above, for example on a memory-backed system. Adding it
  // keeps the list from being empty and gives DriveOf's fallback an entry to find.
  if (std::none_of(volumes.begin(), volumes.end(), [](const Volume& v) { return v.path == "/"; })) {
    volumes.push_back({QStringLiteral("/"), {}});
  }
  std::sort(volumes.begin(), volumes.end(), [](const Volume& a, const Volume& b) { return a.path < b.path; });
  return volumes;
}

QString DriveDirectories::DriveOf(const QString& path) const {
  QString best;
  for (const QString& drive : drives_) {
    // The longest match wins: with "/" and "/home" mounted, "/home/ann" belongs to "/home", though
    // it lies below both.
    if (Below(path, drive) && drive.size() > best.size()) best = drive;
  }
  return best.isEmpty() ? QStringLiteral("/") : best;
}

void DriveDirectories::Remember(const QString& directory) { current_[DriveOf(directory)] = directory; }

QString DriveDirectories::CurrentDirectory(const QString& drive) const {
  const auto found = current_.find(drive);
  // A remembered folder may have been removed or unmounted since, so it is checked at each
  // request; the drive's own root stands in for it.
  if (found != current_.end() && QFileInfo(found->second).isDir()) return found->second;
  return drive;
}

DriveList::DriveList(QWidget* parent) : QComboBox(parent), directories_({}) {
  std::vector<QString> drives;
  for (const Volume& volume : MountedVolumes()) {
    addItem(volume.name.isEmpty() ? volume.path : volume.path + "  [" + volume.name + ']', volume.path);
    drives.push_back(volume.path);
  }
  directories_ = DriveDirectories(std::move(drives));
  // Connected after the entries are added: the first one becomes current on its own, which would
  // otherwise raise Change.
  connect(this, &QComboBox::currentIndexChanged, this, &DriveList::Change);
}

QString DriveList::Drive() const { return currentData().toString(); }

QString DriveList::CurrentDirectory() const { return directories_.CurrentDirectory(Drive()); }

// Follows a path chosen elsewhere. Signals are blocked because Change stands for a choice of
// drive, and Form1 answers it by opening that drive's folder.
void DriveList::ShowDriveOf(const QString& path) {
  const QSignalBlocker quiet(this);
  setCurrentIndex(findData(directories_.DriveOf(path)));
}

DirList::DirList(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setItemDelegate(new LevelDelegate(this));
  // The path is copied out of the item before the call, since ShowPath clears the list and so
  // deletes the item.
  connect(this, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { SetPath(item->data(kPathRole).toString()); });
  connect(&watcher_, &QFutureWatcherBase::finished, this, &DirList::Arrived);
}

bool DirList::SetPath(const QString& path) {
  const QString normal = Normal(path);
  QFuture<DirectoryReadPtr> read;
  if (const std::error_code error = StartReading(normal, read)) {
    emit Failed(CannotReadMessage(normal, error));
    return false;
  }
  // Reached only once the folder is open, so a failure leaves the list and its path as they were.
  ShowPath(normal);
  pending_ = true;
  watcher_.setFuture(read);
  // Must outlive the emit: a file list that opens the same folder from a slot on Change takes this
  // read.
  const SharedRead shared(normal, read);
  emit Change();
  return true;
}

// Unlike SetPath, this shows the path even if the folder cannot be opened, and raises neither
// Failed nor Change.
void DirList::StartAt(const QString& path) {
  const QString normal = Normal(path);
  ShowPath(normal);
  QFuture<DirectoryReadPtr> read;
  if (StartReading(normal, read)) return;
  pending_ = true;
  watcher_.setFuture(read);
}

// Lists the folder and those above it: "/home/ann" gives "/", "home" and "ann" at levels 0, 1 and
// 2, each holding its full path, with the last one current. Subfolders follow in Arrived.
void DirList::ShowPath(const QString& path) {
  const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
  auto add = [&](const QString& text, const QString& target, qsizetype level) {
    auto* item = new QListWidgetItem(open, text, this);
    item->setData(kPathRole, target);
    item->setData(kLevelRole, static_cast<int>(level));
    return item;
  };
  clear();
  QListWidgetItem* here = add(QStringLiteral("/"), QStringLiteral("/"), 0);
  const QStringList parts = path.split('/', Qt::SkipEmptyParts);
  QString along;
  for (qsizetype level = 0; level < parts.size(); ++level) {
    along += '/' + parts[level];
    here = add(parts[level], along, level + 1);
  }
  setCurrentItem(here);

  path_ = path;
  if (drives_ != nullptr) drives_->Remember(path_);
}

void DirList::Arrived() {
  pending_ = false;
  const DirectoryReadPtr read = watcher_.result();
  if (read->error) emit Failed(CannotReadMessage(path_, read->error));
  const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
  // One level below the open folder: "/home/ann" has two separators, so its subfolders get level
  // 3. The root has one separator but no part after it, so its subfolders get level 1.
  const int level = static_cast<int>(path_.count('/')) + (path_ == "/" ? 0 : 1);
  for (const std::string& entry : read->entries.subdirectories) {
    const QString name = QFile::decodeName(entry.c_str());
    auto* item = new QListWidgetItem(closed, name, this);
    item->setData(kPathRole, Joined(path_, name));
    item->setData(kLevelRole, level);
  }
  scrollToItem(currentItem());
  emit Filled();
}

// The names of the file list, decoded only when a row is shown.
class FileList::Model : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  /// Shows the files of the read; none for nullptr.
  void SetRead(DirectoryReadPtr read) {
    beginResetModel();
    // The pointer is never null, so Names and the row functions need no check.
    read_ = read != nullptr ? std::move(read) : Empty();
    endResetModel();
  }
  const std::vector<std::string>& Names() const { return read_->entries.files; }

  int rowCount(const QModelIndex& parent) const override {
    // A valid parent is a row, and the rows of a flat list have no children.
    return parent.isValid() ? 0 : static_cast<int>(Names().size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) return {};
    return QFile::decodeName(Names()[static_cast<std::size_t>(index.row())].c_str());
  }

 private:
  static DirectoryReadPtr Empty() {
    static const DirectoryReadPtr empty = std::make_shared<const DirectoryRead>();
    return empty;
  }
  DirectoryReadPtr read_ = Empty();
};

FileList::FileList(QWidget* parent) : QListView(parent), model_(new Model(this)) {
  // The model is set before selectionModel is asked for, because setModel gives the view a new
  // selection model and a connection to the earlier one would hear nothing.
  setModel(model_);
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this](const QItemSelection& selected) {
    // Quiet while Arrived selects a file again, which is not the user's choice; a selection that
    // is merely cleared is no click either.
    if (!quiet_ && !selected.isEmpty()) emit Click();
  });
  connect(&watcher_, &QFutureWatcherBase::finished, this, &FileList::Arrived);
}

QString FileList::FileName() const {
  const QModelIndexList selected = selectionModel()->selectedIndexes();
  return selected.isEmpty() ? QString() : selected.front().data().toString();
}

QStringList FileList::Names() const {
  QStringList names;
  for (const std::string& name : model_->Names()) names.push_back(QFile::decodeName(name.c_str()));
  return names;
}

bool FileList::SetPath(const QString& path) {
  const QString normal = Normal(path);
  QFuture<DirectoryReadPtr> read;
  // A read held by the folder list is used if it is for this folder; otherwise the folder is
  // opened here.
  if (!SharedRead::Take(normal, read)) {
    if (const std::error_code error = StartReading(normal, read)) {
      emit Failed(CannotReadMessage(normal, error));
      return false;
    }
  }
  path_ = normal;
  // The old names go at once, so that none of them can be chosen under the new path. The selection
  // goes with them and is not restored.
  model_->SetRead(nullptr);
  Await(read, false);
  return true;
}

void FileList::StartAt(const QString& path) {
  path_ = Normal(path);
  QFuture<DirectoryReadPtr> read;
  if (!StartReading(path_, read)) Await(read, false);
}

void FileList::Refresh() {
  QFuture<DirectoryReadPtr> read;
  if (const std::error_code error = StartReading(path_, read)) {
    emit Failed(CannotReadMessage(path_, error));
    return;
  }
  // The old rows stay until the new ones arrive, and the selected file is looked up again then.
  Await(read, true);
}

void FileList::Await(const QFuture<DirectoryReadPtr>& read, bool keepSelection) {
  pending_ = true;
  keepSelection_ = keepSelection;
  watcher_.setFuture(read);
}

void FileList::Arrived() {
  pending_ = false;
  const DirectoryReadPtr read = watcher_.result();
  if (read->error) emit Failed(CannotReadMessage(path_, read->error));
  // The entry selected when the files arrive, which the user may have
  // chosen while they were being read.
  const std::string kept = keepSelection_ ? QFile::encodeName(FileName()).toStdString() : std::string();
  const std::vector<std::string>& names = read->entries.files;
  // Looked up by the bytes of its name, since its row may have changed. The iterator stays valid
  // after SetRead because read still holds the same names.
  const auto found = kept.empty() ? names.end() : std::find(names.begin(), names.end(), kept);
  quiet_ = true;
  model_->SetRead(read);
  // A file that is gone leaves nothing selected, as the model's reset has cleared the selection.
  if (found != names.end()) setCurrentIndex(model_->index(static_cast<int>(found - names.begin())));
  quiet_ = false;
  emit Filled();
}

void FileList::mousePressEvent(QMouseEvent* event) {
  // A press on the entry already selected changes no selection, yet it is a
  // choice of that file all the same.
  const QModelIndex hit = indexAt(event->position().toPoint());
  // Asked before the base class handles the press, which may change the selection. A newly
  // selected entry raises Click through selectionChanged, so one press does not raise it twice.
  const bool wasSelected = hit.isValid() && selectionModel()->isSelected(hit);
  QListView::mousePressEvent(event);
  if (wasSelected && event->button() == Qt::LeftButton && selectionModel()->isSelected(hit)) emit Click();
}

// The four handlers of the file selection.

void Form1::Load() { Load(QCoreApplication::applicationDirPath()); }

// Normal removes the added separator again; with an empty folder name it stands for the root.
void Form1::Load(const QString& programFolder) { dir1_->SetPath(programFolder + '/'); }

void Form1::Drive1_Change() { dir1_->SetPath(drive1_->CurrentDirectory()); }

// Run from within the folder list's Change, this finds the read still held and shares it.
void Form1::Dir1_Change() { file1_->SetPath(dir1_->Path()); }

void Form1::File1_Click() { text1_->setText(file1_->FileName()); }

}  // namespace window
