#include "window/file_selection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSet>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QStringListModel>
#include <QStyle>
#include <QStyledItemDelegate>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "window/form1.h"

namespace window {
namespace {

// The absolute path in the lists' normal form: no "." or ".." parts, no
// doubled separators, a trailing "/" only at the root.
QString Normal(const QString& path) { return QDir::cleanPath(QDir::current().absoluteFilePath(path)); }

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
    return QStyledItemDelegate::sizeHint(option, index) + QSize(Indent(index), 0);
  }

 private:
  static int Indent(const QModelIndex& index) { return kIndentPerLevel * index.data(kLevelRole).toInt(); }
};

// File systems that hold no user's files: the kernel's views of itself,
// memory-backed scratch space, and read-only images mounted by packages.
bool IsPseudoFileSystem(const QByteArray& type) {
  static const QSet<QByteArray> kPseudo = {
      "autofs",  "binfmt_misc", "bpf",        "cgroup",  "cgroup2",  "configfs", "debugfs", "devpts",
      "devtmpfs", "efivarfs",   "fusectl",    "hugetlbfs", "mqueue", "nsfs",     "proc",    "pstore",
      "ramfs",   "rpc_pipefs",  "securityfs", "squashfs", "sysfs",   "tmpfs",    "tracefs", "fuse.portal",
      "fuse.gvfsd-fuse"};
  return kPseudo.contains(type);
}

bool IsSystemMount(const QString& path) {
  for (const char* top : {"/proc", "/sys", "/dev", "/run", "/snap"}) {
    const QString prefix = QString::fromLatin1(top);
    if (path == prefix || path.startsWith(prefix + '/')) return !path.startsWith("/run/media/");
  }
  return false;
}

bool Below(const QString& path, const QString& top) {
  return top == "/" ? path.startsWith('/') : path == top || path.startsWith(top + '/');
}

}  // namespace

std::error_code ReadDirectory(const QString& directory, EntryKind kind, QStringList& names) {
  DIR* stream = ::opendir(QFile::encodeName(directory).constData());
  if (stream == nullptr) return {errno, std::generic_category()};
  const int at = ::dirfd(stream);
  const auto wanted = kind == EntryKind::Files ? S_IFREG : S_IFDIR;
  QStringList found;
  std::error_code error;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (entry == nullptr) {
      if (errno != 0) error.assign(errno, std::generic_category());
      break;
    }
    if (entry->d_name[0] == '.') continue;  // hidden, and "." and ".."
    mode_t type = DTTOIF(entry->d_type);
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      // Follows links; a dangling link is neither kind and is left out.
      struct stat info {};
      if (::fstatat(at, entry->d_name, &info, 0) != 0) continue;
      type = info.st_mode & S_IFMT;
    }
    if (type == static_cast<mode_t>(wanted)) found.push_back(QFile::decodeName(entry->d_name));
  }
  ::closedir(stream);
  if (error) return error;
  SortNames(found);
  names = std::move(found);
  return {};
}

namespace {

// A key whose plain order is the order of a file manager: letters folded to
// one case and stripped of accents, each run of digits as its number (its
// length first, then its digits, leading zeros dropped), punctuation before
// digits and digits before letters.
QString SortKey(const QString& name) {
  const bool plain = std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x80; });
  const QString text = plain ? name : name.normalized(QString::NormalizationForm_D);
  QString key;
  key.reserve(text.size() + 2);
  const qsizetype size = text.size();
  for (qsizetype i = 0; i < size; ++i) {
    const char16_t c = text[i].unicode();
    if (c >= u'0' && c <= u'9') {
      qsizetype end = i;
      while (end < size && text[end].unicode() >= u'0' && text[end].unicode() <= u'9') ++end;
      while (i + 1 < end && text[i] == u'0') ++i;
      key += u'0';
      key += QChar(static_cast<char16_t>(std::min<qsizetype>(end - i, 0xFFFF)));
      key += QStringView(text).mid(i, end - i);
      i = end - 1;
    } else if (QChar(c).isLetter()) {
      key += QChar(c).toCaseFolded();
    } else if (QChar(c).category() != QChar::Mark_NonSpacing) {
      key += QChar(c < u'0' ? c : u'/');
    }
  }
  return key;
}

}  // namespace

void SortNames(QStringList& names) {
  struct Keyed {
    QString key;
    QString name;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(static_cast<std::size_t>(names.size()));
  for (QString& name : names) keyed.push_back({SortKey(name), std::move(name)});
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.key != b.key) return a.key < b.key;
    const int folded = a.name.compare(b.name, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a.name < b.name;
  });
  names.clear();
  for (Keyed& entry : keyed) names.push_back(std::move(entry.name));
}

QString CannotReadMessage(const QString& directory, const std::error_code& error) {
  return QStringLiteral("The folder \"%1\" cannot be read: %2.")
      .arg(directory, QString::fromStdString(error.message()));
}

std::vector<Volume> MountedVolumes() {
  std::vector<Volume> volumes;
  for (const QStorageInfo& storage : QStorageInfo::mountedVolumes()) {
    const QString path = storage.rootPath();
    if (!storage.isValid() || !storage.isReady() || IsPseudoFileSystem(storage.fileSystemType())) continue;
    if (IsSystemMount(path) || !QFileInfo(path).isDir()) continue;
    const bool seen = std::any_of(volumes.begin(), volumes.end(), [&](const Volume& v) { return v.path == path; });
    if (!seen) volumes.push_back({path, storage.name()});
  }
  if (std::none_of(volumes.begin(), volumes.end(), [](const Volume& v) { return v.path == "/"; })) {
    volumes.push_back({QStringLiteral("/"), {}});
  }
  std::sort(volumes.begin(), volumes.end(), [](const Volume& a, const Volume& b) { return a.path < b.path; });
  return volumes;
}

QString DriveDirectories::DriveOf(const QString& path) const {
  QString best;
  for (const QString& drive : drives_) {
    if (Below(path, drive) && drive.size() > best.size()) best = drive;
  }
  return best.isEmpty() ? QStringLiteral("/") : best;
}

void DriveDirectories::Remember(const QString& directory) { current_[DriveOf(directory)] = directory; }

QString DriveDirectories::CurrentDirectory(const QString& drive) const {
  const auto found = current_.find(drive);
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
  connect(this, &QComboBox::currentIndexChanged, this, &DriveList::Change);
}

QString DriveList::Drive() const { return currentData().toString(); }

QString DriveList::CurrentDirectory() const { return directories_.CurrentDirectory(Drive()); }

void DriveList::ShowDriveOf(const QString& path) {
  const QSignalBlocker quiet(this);
  setCurrentIndex(findData(directories_.DriveOf(path)));
}

DirList::DirList(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setItemDelegate(new LevelDelegate(this));
  connect(this, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { SetPath(item->data(kPathRole).toString()); });
}

bool DirList::SetPath(const QString& path) {
  const QString normal = Normal(path);
  if (const std::error_code error = Fill(normal)) {
    emit Failed(CannotReadMessage(normal, error));
    return false;
  }
  emit Change();
  return true;
}

void DirList::StartAt(const QString& path) {
  path_ = Normal(path);
  Fill(path_);
}

std::error_code DirList::Fill(const QString& path) {
  QStringList subdirectories;
  if (const std::error_code error = ReadDirectory(path, EntryKind::Subdirectories, subdirectories)) return error;

  const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
  auto add = [this](const QIcon& icon, const QString& text, const QString& target, qsizetype level) {
    auto* item = new QListWidgetItem(icon, text, this);
    item->setData(kPathRole, target);
    item->setData(kLevelRole, static_cast<int>(level));
    return item;
  };
  clear();
  QListWidgetItem* here = add(open, QStringLiteral("/"), QStringLiteral("/"), 0);
  const QStringList parts = path.split('/', Qt::SkipEmptyParts);
  QString along;
  for (qsizetype level = 0; level < parts.size(); ++level) {
    along += '/' + parts[level];
    here = add(open, parts[level], along, level + 1);
  }
  for (const QString& name : subdirectories) add(closed, name, Joined(path, name), parts.size() + 1);
  setCurrentItem(here);
  scrollToItem(here);

  path_ = path;
  if (drives_ != nullptr) drives_->Remember(path_);
  return {};
}

FileList::FileList(QWidget* parent) : QListView(parent), model_(new QStringListModel(this)) {
  setModel(model_);
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this](const QItemSelection& selected) {
    if (!quiet_ && !selected.isEmpty()) emit Click();
  });
}

QString FileList::FileName() const {
  const QModelIndexList selected = selectionModel()->selectedIndexes();
  return selected.isEmpty() ? QString() : selected.front().data().toString();
}

QStringList FileList::Names() const { return model_->stringList(); }

bool FileList::SetPath(const QString& path) {
  const QString normal = Normal(path);
  if (const std::error_code error = Fill(normal, {})) {
    emit Failed(CannotReadMessage(normal, error));
    return false;
  }
  path_ = normal;
  return true;
}

void FileList::StartAt(const QString& path) {
  path_ = Normal(path);
  Fill(path_, {});
}

void FileList::Refresh() {
  if (path_.isEmpty()) return;
  if (const std::error_code error = Fill(path_, FileName())) emit Failed(CannotReadMessage(path_, error));
}

std::error_code FileList::Fill(const QString& path, const QString& keep) {
  QStringList names;
  if (const std::error_code error = ReadDirectory(path, EntryKind::Files, names)) return error;
  quiet_ = true;
  const qsizetype kept = keep.isEmpty() ? -1 : names.indexOf(keep);
  model_->setStringList(names);
  if (kept >= 0) setCurrentIndex(model_->index(static_cast<int>(kept)));
  quiet_ = false;
  return {};
}

void FileList::mousePressEvent(QMouseEvent* event) {
  // A press on the entry already selected changes no selection, yet it is a
  // choice of that file all the same.
  const QModelIndex hit = indexAt(event->position().toPoint());
  const bool wasSelected = hit.isValid() && selectionModel()->isSelected(hit);
  QListView::mousePressEvent(event);
  if (wasSelected && event->button() == Qt::LeftButton && selectionModel()->isSelected(hit)) emit Click();
}

// The four handlers of the file selection.

void Form1::Load() { Load(QCoreApplication::applicationDirPath()); }

void Form1::Load(const QString& programFolder) { dir1_->SetPath(programFolder + '/'); }

void Form1::Drive1_Change() { dir1_->SetPath(drive1_->CurrentDirectory()); }

void Form1::Dir1_Change() { file1_->SetPath(dir1_->Path()); }

void Form1::File1_Click() { text1_->setText(file1_->FileName()); }

}  // namespace window
