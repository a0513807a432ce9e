// SPDX-License-Identifier: MIT
#include "window/long_create.h"

#include <QApplication>
#include <QByteArray>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <charconv>
#include <system_error>

#include "commands/create_command.h"
#include "window/background_command.h"
#include "window/form1.h"
#include "window/names.h"

namespace window {

// Carries a create's progress and messages to the window while its copy runs. BoxHost takes the
// command's requests: a repaint puts the current texts on screen and starts CopyWatch's delay, and
// a message stops the watch before its box opens. When the delay runs out, CopyWatch shows its
// dialog and polls the followed command's byte counts. They share Qt's stack of override cursors,
// so a restore made for the user's sake is paired with a later set, and busy must be true only
// while an hourglass is set.
WaitCursor::WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }

WaitCursor::~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }

InputBarrier::InputBarrier(QWidget& window) : window_(window) { qApp->installEventFilter(this); }

InputBarrier::~InputBarrier() { qApp->removeEventFilter(this); }

bool InputBarrier::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::HoverLeave: {
      // The window system's input reaches the window's own QWindow first,
      // which hands the keyboard focus to the control under a click before
      // any control sees the press: it stops there. Input sent to a control
      // directly stops at the control.
      if (const auto* widget = qobject_cast<const QWidget*>(watched)) return widget->window() == &window_;
      // Before the window has a native handle, windowHandle() is null and matches no watched
      // object, so the event passes.
      return watched == static_cast<const QObject*>(window_.windowHandle());
    }
    default:
      return false;
  }
}

CopyWatch::CopyWatch(QWidget& window, const QRect& place, bool busy, std::chrono::milliseconds delay)
    : window_(window), place_(place), busy_(busy), dialog_(QString::fromLatin1(kApplicationTitle), &window) {
  constexpr std::chrono::milliseconds kUpdate{100};
  // Never early: the dialog does not flash up for a copy that ends in time.
  delay_.setTimerType(Qt::PreciseTimer);
  delay_.setSingleShot(true);
  delay_.setInterval(delay);
  update_.setInterval(kUpdate);
  QObject::connect(&delay_, &QTimer::timeout, &dialog_, [this] { Show(); });
  QObject::connect(&update_, &QTimer::timeout, &dialog_, [this] { Update(); });
  QObject::connect(&dialog_, &QDialog::rejected, &dialog_, [this] {
    if (command_ != nullptr) command_->Cancel();
    Hidden();
  });
  // A window manager gives the keyboard focus to a window that is clicked,
  // this one too, although it takes no input; the dialog takes the focus
  // back, as a modal dialog does, so that Escape still cancels.
  QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, &dialog_, [this](QWindow* focused) {
    if (focused == nullptr || focused != window_.windowHandle() || !dialog_.isVisible()) return;
    dialog_.activateWindow();
    dialog_.raise();
  });
}

CopyWatch::~CopyWatch() { Stop(); }

void CopyWatch::Start(std::int64_t total) {
  total_ = total;
  delay_.start();
}

void CopyWatch::Stop() {
  delay_.stop();
  // Hiding the dialog does not emit rejected, so Hidden is called here; a second Stop finds
  // nothing visible.
  if (dialog_.isVisible()) {
    dialog_.hide();
    Hidden();
  }
}

void CopyWatch::Show() {
  // This check also covers Update, which uses command_ unchecked and runs only from here and from
  // the timer started below.
  if (command_ == nullptr || command_->Cancelled()) return;
  Update();
  if (busy_) QGuiApplication::restoreOverrideCursor();
  shown_ = true;
  dialog_.ShowOver(window_, place_);
  update_.start();
}

void CopyWatch::Update() {
  const CopiedBytes copied = command_->Copied();
  dialog_.SetCopied(copied.copied, copied.total > 0 ? copied.total : total_);
}

void CopyWatch::Hidden() {
  update_.stop();
  // Show took one cursor off; the flag puts back just one, however often this is called.
  if (!shown_) return;
  shown_ = false;
  if (busy_) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

namespace {

// The whole decimal number in a size field, or 0.
std::int64_t SizeOf(const std::string& text) {
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // "1024" gives 1024; "12 KB" stops at the space and gives 0, as do an empty text and a number
  // too large for 64 bits.
  return error == std::errc() && end == text.data() + text.size() ? number : 0;
}

}  // namespace

BoxHost::BoxHost(Form1& form, wav::HeaderFieldSet& fields, commands::SizeFields& sizes, bool busy, CopyWatch* copy)
    : form_(form), fields_(fields), sizes_(sizes), busy_(busy), copy_(copy) {}

void BoxHost::ShowMessage(const commands::Message& message) {
  // Stop puts the hourglass back if the dialog was up, so the restore below has one to take off.
  if (copy_ != nullptr) copy_->Stop();
  form_.WriteBoxes(fields_, sizes_);
  // The user answers the box with the ordinary pointer.
  if (busy_) QGuiApplication::restoreOverrideCursor();
  form_.ShowMessage(ShownName(QByteArray::fromStdString(message.text)));
  if (busy_) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void BoxHost::Found(const commands::CreateResult& sofar) {
  if (sofar.sizes) sizes_ = *sofar.sizes;
  if (sofar.fields) fields_ = *sofar.fields;
}

commands::CreateResult RunWindowCreate(Form1& form, const QRect& progressPlace, std::chrono::milliseconds delay,
                                       const std::string& directory, const std::string& name,
                                       wav::HeaderFieldSet& fields, commands::SizeFields& sizes,
                                       BackgroundCommand*& running) {
  const WaitCursor wait;
  const InputBarrier barrier(form);
  CopyWatch copy(form, progressPlace, true, delay);
  BoxHost host(form, fields, sizes, true, &copy);
  commands::CreateOptions options;
  commands::CreateResult created;
  BackgroundCommand command(
      host, [&](commands::Host& on) { created = commands::RunCreateCommand(directory, name, on, options); });
  options.stopDescriptor = command.StopDescriptor();
  copy.Follow(command);
  running = &command;
  command.Run();
  running = nullptr;
  host.Found(created);
  return created;
}

void BoxHost::Repaint() {
  form_.WriteBoxes(fields_, sizes_);
  form_.repaint();
  if (copy_ != nullptr) copy_->Start(SizeOf(sizes_.fileLength));
}

}  // namespace window
