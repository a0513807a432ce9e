// SPDX-License-Identifier: MIT
#include "window/list_views.h"

#include <QAbstractListModel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <algorithm>

#include "window/names.h"

namespace window {
namespace {

// Places a folder list's entry at its level below the root.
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

// A folder as the folder list draws it, closed or open, 16 pixels square on
// the screen's pixels. Drawn here rather than taken from the style, whose
// standard folder icons look up the desktop's icon theme and load every
// image format plugin while the window is built, before it is first shown.
QIcon FolderIcon(bool open, qreal devicePixelRatio) {
  constexpr int kSide = 16;
  QPixmap pixmap(QSize(kSide, kSide) * devicePixelRatio);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor edge(0x8a, 0x6d, 0x1f);
  painter.setPen(QPen(edge, 1));
  painter.setBrush(QColor(0xe0, 0xb2, 0x48));
  // The tab, then the back of the folder below it.
  painter.drawRoundedRect(QRectF(1.5, 2.5, 6, 3), 1, 1);
  painter.drawRect(QRectF(1.5, 4.5, 13, 9));
  if (open) {
    // The front, tilted open towards the viewer.
    painter.setBrush(QColor(0xf6, 0xd3, 0x7a));
    painter.drawPolygon(QPolygonF({QPointF(3.5, 7.5), QPointF(15.5, 7.5), QPointF(13.5, 13.5), QPointF(1.5, 13.5)}));
  }
  painter.end();
  return {pixmap};
}

}  // namespace

DriveList::DriveList(QWidget* parent) : QComboBox(parent) {
  connect(this, &QComboBox::currentIndexChanged, this, &DriveList::Change);
}

void DriveList::SetVolumes(const std::vector<Volume>& volumes) {
  const QSignalBlocker quiet(this);
  clear();
  for (const Volume& volume : volumes) {
    const QString path = ShownName(volume.path);
    // A label is the file system's text, shown as a name is.
    const QString label = ShownName(volume.name.toUtf8());
    addItem(volume.name.isEmpty() ? path : QStringLiteral("%1  [%2]").arg(path, label), volume.path);
  }
}

QByteArray DriveList::Drive() const { return currentData().toByteArray(); }

void DriveList::ShowDrive(const QByteArray& drive) {
  const QSignalBlocker quiet(this);
  setCurrentIndex(findData(drive));
}

DirList::DirList(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setItemDelegate(new LevelDelegate(this));
  connect(this, &QListWidget::itemActivated, this,
          [this](const QListWidgetItem* item) { emit Chosen(item->data(kPathRole).toByteArray()); });
}

void DirList::SetListing(const Listing* listing) {
  listing_ = listing;
  connect(listing, &Listing::Opened, this, &DirList::ShowPath);
  connect(listing, &Listing::Arrived, this, &DirList::ShowSubdirectories);
  ShowPath();
  if (!listing->Pending()) ShowSubdirectories();
}

void DirList::ShowPath() {
  const QIcon open = FolderIcon(true, devicePixelRatioF());
  auto add = [&](const QString& text, const QByteArray& target, qsizetype level) {
    auto* item = new QListWidgetItem(open, text, this);
    item->setData(kPathRole, target);
    item->setData(kLevelRole, static_cast<int>(level));
    return item;
  };
  clear();
  const QByteArray path = listing_->Path();
  if (path.isEmpty()) return;
  QListWidgetItem* here = add(QStringLiteral("/"), "/", 0);
  const QList<QByteArray> parts = path.split('/');
  QByteArray along;
  qsizetype level = 0;
  for (const QByteArray& part : parts) {
    if (part.isEmpty()) continue;
    along += '/' + part;
    here = add(ShownName(part), along, ++level);
  }
  setCurrentItem(here);
}

void DirList::ShowSubdirectories() {
  const QIcon closed = FolderIcon(false, devicePixelRatioF());
  const QByteArray path = listing_->Path();
  const int level = static_cast<int>(path.count('/')) + (path == "/" ? 0 : 1);
  for (const QByteArray& entry : listing_->Entries().subdirectories) {
    auto* item = new QListWidgetItem(closed, ShownName(entry), this);
    item->setData(kPathRole, JoinedPath(path, entry));
    item->setData(kLevelRole, level);
  }
  scrollToItem(currentItem());
}

// The names of the file list, each shown only when its row is painted.
class FileList::Model : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  void SetNames(std::vector<QByteArray> names) {
    beginResetModel();
    names_ = std::move(names);
    endResetModel();
  }
  const std::vector<QByteArray>& Names() const { return names_; }

  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(names_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) return {};
    return ShownName(names_[static_cast<std::size_t>(index.row())]);
  }

 private:
  std::vector<QByteArray> names_;
};

FileList::FileList(QWidget* parent) : QListView(parent), model_(new Model(this)) {
  setModel(model_);
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this](const QItemSelection& selected) {
    if (!quiet_ && !selected.isEmpty()) emit Click();
  });
}

void FileList::SetListing(const Listing* listing) {
  listing_ = listing;
  connect(listing, &Listing::Opened, this, &FileList::Clear);
  connect(listing, &Listing::Arrived, this, &FileList::Show);
  Clear();
  if (!listing->Pending()) Show();
}

QByteArray FileList::FileName() const {
  const QModelIndexList selected = selectionModel()->selectedIndexes();
  return selected.isEmpty() ? QByteArray() : model_->Names()[static_cast<std::size_t>(selected.front().row())];
}

QStringList FileList::Names() const {
  QStringList names;
  for (const QByteArray& name : model_->Names()) names.push_back(ShownName(name));
  return names;
}

void FileList::Select(const QByteArray& name) {
  wanted_ = name;
  if (!Pending()) SelectQuietly(name);
}

void FileList::Clear() {
  wanted_.clear();
  model_->SetNames({});
}

void FileList::Show() {
  // The entry selected when the files arrive, which the user may have chosen
  // while they were being read, or else the one asked for meanwhile.
  const QByteArray kept = wanted_.isEmpty() ? FileName() : wanted_;
  wanted_.clear();
  quiet_ = true;
  model_->SetNames(listing_->Entries().files);
  quiet_ = false;
  SelectQuietly(kept);
}

void FileList::SelectQuietly(const QByteArray& name) {
  const std::vector<QByteArray>& names = model_->Names();
  const auto found = name.isEmpty() ? names.end() : std::find(names.begin(), names.end(), name);
  if (found == names.end()) return;
  quiet_ = true;
  setCurrentIndex(model_->index(static_cast<int>(found - names.begin())));
  quiet_ = false;
}

void FileList::mousePressEvent(QMouseEvent* event) {
  // A press on the entry already selected changes no selection, yet it is a
  // choice of that file all the same.
  const QModelIndex hit = indexAt(event->position().toPoint());
  const bool wasSelected = hit.isValid() && selectionModel()->isSelected(hit);
  QListView::mousePressEvent(event);
  if (wasSelected && event->button() == Qt::LeftButton && selectionModel()->isSelected(hit)) emit Click();
}

}  // namespace window
