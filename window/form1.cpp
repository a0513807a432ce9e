// SPDX-License-Identifier: MIT
#include "window/form1.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <utility>

#include "commands/create_command.h"
#include "commands/display_command.h"
#include "window/background_command.h"
#include "window/copy_progress_dialog.h"
#include "window/drive_list_accessible.h"
#include "window/layout_scale.h"
#include "window/list_views.h"
#include "window/long_create.h"
#include "window/message_box.h"
#include "window/reference_picture.h"
#include "window/volumes.h"
#include "window/window_accessible.h"

namespace window {

using enum ControlKind;

// Every control of the window, in the order in which it is built; a later
// control lies on top of an earlier one where they overlap, so that each
// header row's box covers the bottom edge of the box above it.
// clang-format off
const std::array<ControlRow, kControlCount> kControls = {{
    // name     kind          parent    left   top width height tab caption / spoken
    {"Drive1",  DriveListBox, nullptr,   480,  240, 2175,  315,  0, nullptr, "Drive"},
    {"Dir1",    DirListBox,   nullptr,   480,  720, 2175, 2790,  4, nullptr, "Folders"},
    {"File1",   FileListBox,  nullptr,  2880,  720, 2055, 2820,  1, nullptr, "Files"},
    {"Text1",   TextBox,      nullptr,  2760,  240, 4695,  285,  3, nullptr, "File name"},
    {"Label15", Label,        nullptr,  5040,  600,  375,  255, 34, "FS", nullptr},
    {"Text3",   TextBox,      nullptr,  5400,  600, 2055,  285, 33, nullptr, "FS: file size"},
    {"Text2",   TextBox,      nullptr,  5400,  960, 2055,  285, 35, nullptr, "Chunk size of a correct header"},
    {"Text4",   TextBox,      nullptr,  5400, 1320, 2055,  285, 36, nullptr, "Data size of a correct header"},
    {"Label1",  Label,        nullptr,  5280, 2520, 1215,  255,  5, "Display Header", nullptr},
    {"Command1", PushButton,  nullptr,  6840, 2520,  255,  255,  2, nullptr, "Display Header"},
    {"Label16", Label,        nullptr,  5280, 3240, 1455,  255, 38, "Create a header", nullptr},
    {"Command2", PushButton,  nullptr,  6840, 3240,  255,  255, 37, nullptr, "Create a header"},
    {"Label17", Label,        nullptr,  5040, 3720, 2415,  615, 39,
     "A \"Correct\" WAV should look like this bellow with only the  'Sizes' Different", nullptr},
    {"Image1",  Picture,      nullptr,  5040, 4320, 2295, 3195, -1, nullptr, "A correct WAV header"},
    {"Frame1",  Frame,        nullptr,   600, 3840, 4335, 3975,  6, "Header 44 bytes", nullptr},
    // The 13 rows of the header, 240 twips apart: a label at 120, a box at 1680.
    {"Label2",  Label,        "Frame1",  120,  480,  975,  255,  7, "ID", nullptr},
    {"TID",     TextBox,      "Frame1", 1680,  480,  855,  285,  8, nullptr, "ID"},
    {"Label3",  Label,        "Frame1",  120,  720, 1455,  255, 13, "Chunk Size  FL -8", nullptr},
    {"TCS",     TextBox,      "Frame1", 1680,  720, 1935,  285,  9, nullptr, "Chunk Size  FL -8"},
    {"Label4",  Label,        "Frame1",  120,  960, 1215,  255, 14, "Format", nullptr},
    {"TFMT",    TextBox,      "Frame1", 1680,  960,  855,  285, 10, nullptr, "Format"},
    {"Label5",  Label,        "Frame1",  120, 1200, 1215,  255, 15, "fmt", nullptr},
    {"TWAV",    TextBox,      "Frame1", 1680, 1200,  855,  285, 11, nullptr, "fmt"},
    {"Label6",  Label,        "Frame1",  120, 1440, 1095,  255, 16, "16 for PCM", nullptr},
    {"TPCM",    TextBox,      "Frame1", 1680, 1440,  855,  285, 12, nullptr, "16 for PCM"},
    {"Label7",  Label,        "Frame1",  120, 1680,  855,  255, 17, "PCM = 1", nullptr},
    {"TPC",     TextBox,      "Frame1", 1680, 1680,  495,  285, 18, nullptr, "PCM = 1"},
    {"Label8",  Label,        "Frame1",  120, 1920,  855,  255, 19, "Channels", nullptr},
    {"TCH",     TextBox,      "Frame1", 1680, 1920,  615,  285, 20, nullptr, "Channels"},
    {"Label9",  Label,        "Frame1",  120, 2160, 1095,  255, 21, "Sample Rate", nullptr},
    {"TR",      TextBox,      "Frame1", 1680, 2160, 1335,  285, 22, nullptr, "Sample Rate"},
    {"Label10", Label,        "Frame1",  120, 2400,  975,  255, 23, "Byte Rate", nullptr},
    {"TB",      TextBox,      "Frame1", 1680, 2400,  735,  285, 24, nullptr, "Byte Rate"},
    {"Label11", Label,        "Frame1",  120, 2640,  855,  255, 26, "Block Align", nullptr},
    {"TBL",     TextBox,      "Frame1", 1680, 2640,  735,  285, 25, nullptr, "Block Align"},
    {"Label12", Label,        "Frame1",  120, 2880, 1215,  255, 27, "Bits per sample", nullptr},
    {"TBS",     TextBox,      "Frame1", 1680, 2880,  735,  285, 28, nullptr, "Bits per sample"},
    {"Label13", Label,        "Frame1",  120, 3120,  735,  255, 29, "Data", nullptr},
    {"TD",      TextBox,      "Frame1", 1680, 3120,  735,  285, 30, nullptr, "Data"},
    {"Label14", Label,        "Frame1",  120, 3360,  855,  255, 31, "Data Size", nullptr},
    {"TS",      TextBox,      "Frame1", 1680, 3360, 2055,  285, 32, nullptr, "Data Size"},
}};
// clang-format on

std::vector<const ControlRow*> HeaderBoxRows() {
  std::vector<const ControlRow*> rows;
  for (const ControlRow& row : kControls) {
    if (row.kind == TextBox && row.parent != nullptr) rows.push_back(&row);
  }
  return rows;
}

namespace {

// Draws the reference picture at the layout's scale in the screen's own
// pixels, so that it stays sharp. Its texts are in the captions' font as the
// layout's 9 pt sees it, made smaller where a text would not fit its box;
// the label tells the font.
void ShowReferencePicture(QLabel& picture, const QFont& captionFont, qreal scale, qreal devicePixelRatio) {
  QFont font = captionFont;
  font.setPointSizeF(captionFont.pointSizeF() / scale);
  font = ReferencePictureFont(ReferenceFields(), HeaderBoxRows(), font);
  picture.setFont(font);
  QPixmap drawn = RenderReferencePicture(ReferenceFields(), HeaderBoxRows(), font, devicePixelRatio * scale);
  drawn.setDevicePixelRatio(devicePixelRatio);
  picture.setPixmap(drawn);
}

}  // namespace

template <typename Widget>
Widget* Form1::Control(const char* name) const {
  return findChild<Widget*>(QString::fromLatin1(name));
}

Form1::Form1(wav::WavHeader& shared, std::chrono::milliseconds progressDelay, QWidget* parent)
    : QWidget(parent),
      shared_(shared),
      progressDelay_(progressDelay),
      scale_(LayoutScale(font(), QSize(kClientWidth, kClientHeight), WindowRoom(*this))),
      model_(VolumesOf(MountEntries())) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromUtf8(kWindowTitle));
  setFont(WindowFont(font(), scale_));
  client_ = MakeClientArea(QSize(Pixels(kClientWidth, scale_), Pixels(kClientHeight, scale_)));
  // A file or folder dropped anywhere on the window is chosen; no control
  // takes a drop of its own.
  setAcceptDrops(true);

  std::vector<std::pair<int, QWidget*>> tabOrder;
  for (const ControlRow& row : kControls) {
    QWidget* parentWidget = row.parent == nullptr ? client_ : Control<QWidget>(row.parent);
    QWidget* widget = Make(row, parentWidget);
    widget->setObjectName(QString::fromLatin1(row.name));
    widget->setAccessibleName(QString::fromUtf8(row.caption != nullptr ? row.caption : row.spoken));
    if (widget->focusPolicy() != Qt::NoFocus) tabOrder.emplace_back(row.tabIndex, widget);
  }
  std::sort(tabOrder.begin(), tabOrder.end());
  for (std::size_t i = 1; i < tabOrder.size(); ++i) setTabOrder(tabOrder[i - 1].second, tabOrder[i].second);
  SetBuddies();

  text1_ = Control<QLineEdit>("Text1");
  text2_ = Control<QLineEdit>("Text2");
  text3_ = Control<QLineEdit>("Text3");
  text4_ = Control<QLineEdit>("Text4");
  for (const ControlRow* row : HeaderBoxRows()) headerBoxes_.push_back(Control<QLineEdit>(row->name));

  // The lists watch the model; before Load they stand on the process's
  // current directory.
  drive1_->SetVolumes(model_.Volumes());
  dir1_->SetListing(&model_.Folders());
  file1_->SetListing(&model_.Files());
  if (!model_.OpenFolder(".")) {
    drive1_->ShowDrive(model_.DriveOf(model_.Folders().Path()));
    Dir1_Change();
  }

  // The six events that the program handles, and the choice of a folder in
  // the folder list, which sets its Path.
  connect(drive1_, &DriveList::Change, this, &Form1::Drive1_Change);
  connect(dir1_, &DirList::Chosen, this, &Form1::OpenFolder);
  connect(file1_, &FileList::Click, this, &Form1::File1_Click);
  connect(Control<QPushButton>("Command1"), &QPushButton::clicked, this, &Form1::Command1_Click);
  connect(Control<QPushButton>("Command2"), &QPushButton::clicked, this, &Form1::Command2_Click);
  // A folder that cannot be read is reported; the lists stay as they were.
  connect(&model_.Folders(), &Listing::Failed, this, &Form1::ShowMessage);
  connect(&model_.Files(), &Listing::Failed, this, &Form1::ShowMessage);

  drive1_->setFocus();
}

void Form1::setVisible(bool visible) {
  QWidget::setVisible(visible);
  if (visible && !finished_) {
    finished_ = true;
    FinishControls();
  }
}

void Form1::FinishControls() {
  // Fitting shapes every caption's text, and the smaller font and the
  // picture's load fonts of their own: work that only the window's painting
  // needs, which its map does not wait for. The captions that do not fit
  // their boxes in the window's font take a smaller one; everything else
  // keeps the window's.
  const CaptionFit captions = FitCaptions(font(), scale_, kControls);
  for (const ControlRow* row : captions.rows) Control<QLabel>(row->name)->setFont(captions.font);
  ShowReferencePicture(*Control<QLabel>("Image1"), captions.font, scale_, devicePixelRatioF());
}

QWidget* Form1::MakeClientArea(const QSize& client) {
  const QSize window =
      FittedWindowSize(client, WindowRoom(*this), style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
  setFixedSize(window);
  if (window == client) return this;
  // Larger than the screen has room for (a large scale factor or font
  // resolution on a small screen): the client area keeps its layout, in a
  // scroll area as large as the room, which follows the keyboard focus.
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("ClientScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->setGeometry(rect());
  auto* area = new QWidget;
  area->setObjectName(QStringLiteral("ClientArea"));
  area->setFixedSize(client);
  scroll->setWidget(area);
  // The whole control, with a margin around it: the scroll area's own
  // following of the focus shows only a text box's cursor.
  connect(qApp, &QApplication::focusChanged, scroll, [scroll, area](QWidget*, QWidget* now) {
    constexpr int kMargin = 8;
    if (now == nullptr || !area->isAncestorOf(now)) return;
    const QRect place(now->mapTo(area, QPoint(0, 0)), now->size());
    scroll->ensureVisible(place.center().x(), place.center().y(), place.width() / 2 + kMargin,
                          place.height() / 2 + kMargin);
  });
  return area;
}

QWidget* Form1::Make(const ControlRow& row, QWidget* parent) {
  switch (row.kind) {
    case Label:
      return MakeLabel(row, parent);
    case TextBox:
      return MakeTextBox(row, parent);
    case Frame:
      return MakeFrame(row, parent);
    case PushButton:
      return MakePushButton(row, parent);
    case DriveListBox:
      return MakeDriveList(row, parent);
    case DirListBox:
      return MakeDirList(row, parent);
    case FileListBox:
      return MakeFileList(row, parent);
    case Picture:
      return MakePicture(row, parent);
  }
  return nullptr;
}

QLabel* Form1::MakeLabel(const ControlRow& row, QWidget* parent) {
  auto* label = new QLabel(QString::fromUtf8(row.caption), parent);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setWordWrap(true);
  label->setGeometry(PixelRect(row, scale_));
  return label;
}

QLineEdit* Form1::MakeTextBox(const ControlRow& row, QWidget* parent) {
  auto* box = new QLineEdit(parent);
  // A text box has no length limit.
  box->setMaxLength(std::numeric_limits<int>::max());
  box->setAcceptDrops(false);
  box->setGeometry(PixelRect(row, scale_));
  return box;
}

QWidget* Form1::MakeFrame(const ControlRow& row, QWidget* parent) {
  auto* frame = new QGroupBox(QString::fromUtf8(row.caption), parent);
  frame->setGeometry(PixelRect(row, scale_));
  return frame;
}

QPushButton* Form1::MakePushButton(const ControlRow& row, QWidget* parent) {
  auto* button = new QPushButton(parent);
  // A button outside a dialog takes Enter only when told to; neither is the
  // window's default button.
  button->setAutoDefault(true);
  button->setDefault(false);
  button->setGeometry(PixelRect(row, scale_));
  return button;
}

DriveList* Form1::MakeDriveList(const ControlRow& row, QWidget* parent) {
  drive1_ = new window::DriveList(parent);
  // Its height is the toolkit's own.
  QRect place = PixelRect(row, scale_);
  place.setHeight(drive1_->sizeHint().height());
  drive1_->setGeometry(place);
  return drive1_;
}

DirList* Form1::MakeDirList(const ControlRow& row, QWidget* parent) {
  dir1_ = new window::DirList(parent);
  PlaceOnScreen(*dir1_, PixelRect(row, scale_), devicePixelRatioF());
  return dir1_;
}

FileList* Form1::MakeFileList(const ControlRow& row, QWidget* parent) {
  file1_ = new window::FileList(parent);
  PlaceOnScreen(*file1_, PixelRect(row, scale_), devicePixelRatioF());
  return file1_;
}

QLabel* Form1::MakePicture(const ControlRow& row, QWidget* parent) {
  auto* picture = new QLabel(parent);
  picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  picture->setGeometry(PixelRect(row, scale_));
  return picture;
}

void Form1::ReadBoxes(wav::HeaderFieldSet& fields, commands::SizeFields& sizes) const {
  for (std::size_t i = 0; i < wav::kHeaderRows.size(); ++i) {
    fields.*wav::kHeaderRows[i].text = headerBoxes_[i]->text().toStdString();
  }
  // The three size fields are the boxes Text3, Text2 and Text4.
  sizes.fileLength = text3_->text().toStdString();
  sizes.correctChunkSize = text2_->text().toStdString();
  sizes.correctDataSize = text4_->text().toStdString();
}

void Form1::WriteBoxes(const wav::HeaderFieldSet& fields, const commands::SizeFields& sizes) {
  // A box keeps its cursor and its undo history when its text stays. A new
  // text shows from its start, as a value wider than its box would show
  // only its end, sign and leading digits hidden.
  auto put = [](QLineEdit* box, const std::string& text) {
    const QString shown = QString::fromStdString(text);
    if (box->text() == shown) return;
    box->setText(shown);
    box->setCursorPosition(0);
  };
  for (std::size_t i = 0; i < wav::kHeaderRows.size(); ++i) put(headerBoxes_[i], fields.*wav::kHeaderRows[i].text);
  put(text3_, sizes.fileLength);
  put(text2_, sizes.correctChunkSize);
  put(text4_, sizes.correctDataSize);
}

namespace {

// Runs a task from the event loop once a window is on the screen, where the
// desktop has placed it: after its first expose, which comes once the
// window manager has framed and moved it. It then goes.
class OnceExposed : public QObject {
 public:
  OnceExposed(QWindow& window, std::function<void()> task, QObject& owner)
      : QObject(&owner), window_(window), task_(std::move(task)) {
    soon_.setSingleShot(true);
    connect(&soon_, &QTimer::timeout, this, [this] {
      task_();
      deleteLater();
    });
    if (window_.isExposed()) {
      soon_.start(0);
    } else {
      window_.installEventFilter(this);
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &window_ && event->type() == QEvent::Expose && window_.isExposed()) {
      window_.removeEventFilter(this);
      soon_.start(0);
    }
    return false;
  }

 private:
  QWindow& window_;
  std::function<void()> task_;
  QTimer soon_;
};

}  // namespace

void Form1::ShowMessageOnceShown(const QString& prompt) {
  // The window exists once it has been shown.
  create();
  new OnceExposed(
      *windowHandle(), [this, prompt] { ShowMessage(prompt); }, *this);
}

void Form1::ShowMessage(const QString& prompt) {
  ShowMessageBox(QString::fromLatin1(kApplicationTitle), prompt, *this);
}

void Form1::SetBuddies() {
  // A label names the control that stands right of it at the same height:
  // each header row's box, the size field FS and the two square buttons.
  for (const ControlRow& label : kControls) {
    if (label.kind != Label) continue;
    const ControlRow* nearest = nullptr;
    for (const ControlRow& row : kControls) {
      const bool beside = row.kind != Label && row.kind != Frame && row.kind != Picture && row.top == label.top &&
                          row.left > label.left &&
                          (row.parent == label.parent || (row.parent != nullptr && label.parent != nullptr &&
                                                          std::string_view(row.parent) == label.parent));
      if (beside && (nearest == nullptr || row.left < nearest->left)) nearest = &row;
    }
    if (nearest != nullptr) Control<QLabel>(label.name)->setBuddy(Control<QWidget>(nearest->name));
  }
}

void Form1::closeEvent(QCloseEvent* event) {
  // The copy stops at its next report and removes its output, with no
  // message; the program ends once it has.
  if (running_ != nullptr) running_->Abandon();
  QWidget::closeEvent(event);
}

namespace {

// The first local file or folder of a drop, as the file system spells it.
std::optional<QByteArray> DroppedPath(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return std::nullopt;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) return QFile::encodeName(url.toLocalFile());
  }
  return std::nullopt;
}

}  // namespace

void Form1::dragEnterEvent(QDragEnterEvent* event) {
  if (DroppedPath(event->mimeData())) event->acceptProposedAction();
}

void Form1::dropEvent(QDropEvent* event) {
  const std::optional<QByteArray> path = DroppedPath(event->mimeData());
  if (!path) return;
  event->acceptProposedAction();
  if (const std::error_code error = Choose(*path)) ShowMessage(CannotReadMessage(NormalPath(*path), error));
}

void Form1::Command1_Click() {
  // A screen reader presses a button by calling its click, which no input
  // barrier sees: while a command runs, neither button starts another.
  if (commandRunning_) return;
  const QScopedValueRollback running(commandRunning_, true);
  wav::HeaderFieldSet fields;
  commands::SizeFields sizes;
  ReadBoxes(fields, sizes);
  BoxHost host(*this, fields, sizes, false);
  const commands::DisplayResult shown = commands::RunDisplayCommand(SelectedDirectory(), SelectedName(), host);
  if (shown.read) {
    shared_ = shown.header;
    wav::FieldsFromHeader(shared_, fields);
    sizes = shown.sizes;
  }
  WriteBoxes(fields, sizes);
}

void Form1::Command2_Click() {
  if (commandRunning_) return;
  const QScopedValueRollback running(commandRunning_, true);
  wav::HeaderFieldSet fields;
  commands::SizeFields sizes;
  ReadBoxes(fields, sizes);
  const commands::CreateResult created = RunWindowCreate(*this, ProgressPlace(), progressDelay_, SelectedDirectory(),
                                                         SelectedName(), fields, sizes, running_);
  // The header written was read from the texts that the boxes now show.
  if (created.header) shared_ = *created.header;
  WriteBoxes(fields, sizes);
  // The command may have written its output beside the input.
  if (const std::error_code error = model_.Files().Reread(); error && isVisible()) {
    ShowMessage(CannotReadMessage(model_.Files().Path(), error));
  }
}

QRect Form1::ProgressPlace() const {
  // The window's right column, below the size boxes, where the progress
  // hides neither the lists nor the header's boxes.
  const int left = std::max(file1_->geometry().right(), Control<QWidget>("Frame1")->geometry().right()) + 1;
  const int top = text4_->geometry().bottom() + 1;
  // In the window's coordinates, and within what a scrolled client area
  // shows of it.
  const QRect column(client_->mapTo(this, QPoint(left, top)),
                     client_->mapTo(this, QPoint(client_->width() - 1, client_->height() - 1)));
  const QRect shown = column.intersected(rect());
  return shown.isEmpty() ? rect() : shown;
}

std::string Form1::SelectedDirectory() const { return model_.Files().Path().toStdString(); }

std::string Form1::SelectedName() const { return NameToOpen(text1_->text(), chosen_).toStdString(); }

// The file selection: the four handlers, and a choice made for the user.

void Form1::Load(const QByteArray& programFolder) { OpenFolder(programFolder + '/'); }

void Form1::Drive1_Change() { OpenFolder(model_.CurrentDirectory(drive1_->Drive())); }

void Form1::OpenFolder(const QByteArray& path) {
  if (const std::error_code error = model_.OpenFolder(path)) {
    ShowMessage(CannotReadMessage(NormalPath(path), error));
    return;
  }
  Dir1_Change();
}

// The folder list's read is handed on, so that the folder is read once.
void Form1::Dir1_Change() { model_.Files().Follow(model_.Folders()); }

void Form1::File1_Click() {
  const QByteArray name = file1_->FileName();
  chosen_ = {name, ShownName(name)};
  text1_->setText(chosen_.shown);
}

std::error_code Form1::Choose(const QByteArray& path) {
  const QByteArray normal = NormalPath(path);
  bool folder = false;
  if (const std::error_code error = IsDirectory(normal, folder)) return error;
  const qsizetype slash = normal.lastIndexOf('/');
  const QByteArray directory = folder ? normal : slash == 0 ? QByteArray("/") : normal.left(slash);
  if (const std::error_code error = model_.OpenFolder(directory)) return error;
  drive1_->ShowDrive(model_.DriveOf(directory));
  Dir1_Change();
  if (!folder) {
    // The file list is empty until the folder's entries arrive from their
    // worker thread; it keeps the name and selects the file then.
    const QByteArray name = normal.mid(slash + 1);
    file1_->Select(name);
    chosen_ = {name, ShownName(name)};
    text1_->setText(chosen_.shown);
  }
  return {};
}

}  // namespace window
