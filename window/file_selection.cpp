#include "window/file_selection.h"

#include <QCollator>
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

#include <algorithm>
#include <filesystem>

#include "window/form1.h"

namespace window {
namespace {

namespace fs = std::filesystem;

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
  std::error_code error;
  fs::directory_iterator entry(fs::path(QFile::encodeName(directory).toStdString()), error);
  if (error) return error;
  QStringList found;
  while (entry != fs::directory_iterator()) {
    const std::string name = entry->path().filename().string();
    if (!name.empty() && name.front() != '.') {
      // Follows links; a dangling link is neither and is left out.
      std::error_code typeError;
      const bool wanted = kind == EntryKind::Files ? entry->is_regular_file(typeError) : entry->is_directory(typeError);
      if (wanted) found.push_back(QFile::decodeName(QByteArray::fromStdString(name)));
    }
    entry.increment(error);
    if (error) return error;
  }
  SortNames(found);
  names = std::move(found);
  return {};
}

void SortNames(QStringList& names) {
  // The user's language decides the order of letters; without one, English.
  QLocale locale;
  if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
  QCollator collator(locale);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  collator.setNumericMode(true);

  struct Keyed {
    QCollatorSortKey key;
    QString name;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(static_cast<std::size_t>(names.size()));
  for (QString& name : names) keyed.push_back({collator.sortKey(name), std::move(name)});
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    const int order = a.key.compare(b.key);
    return order != 0 ? order < 0 : a.name < b.name;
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
