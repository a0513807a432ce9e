// SPDX-License-Identifier: MIT
#pragma once

// The machinery of a create that copies on a thread of its own while the
// window goes on painting: the hourglass, a barrier that drops the user's
// input to the window, the progress dialog that follows a copy that lasts,
// and the host that hands the command's messages and repaints to the window.

#include <QObject>
#include <QRect>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <string>

#include "commands/host.h"
#include "wav/header_fields.h"
#include "window/copy_progress_dialog.h"

class QWidget;

namespace window {

class BackgroundCommand;
class Form1;

/// How long a copy runs before its progress dialog appears.
inline constexpr std::chrono::milliseconds kProgressDelay = commands::kProgressDelay;

/// Shows the hourglass until the end of the scope.
class WaitCursor {
 public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

/// Drops the user's input to one window and its controls while it lives; the
/// window still paints, keeps its keyboard focus where it was, and its own
/// dialogs and message boxes take input. It cannot stop a screen reader's
/// press of a button, which calls the button's click directly.
class InputBarrier : public QObject {
 public:
  explicit InputBarrier(QWidget& window);
  ~InputBarrier() override;
  InputBarrier(const InputBarrier&) = delete;
  InputBarrier& operator=(const InputBarrier&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget& window_;
};

/// The dialog of a long copy: shown once the copy has run for `delay`,
/// brought up to date ten times a second, its Cancel handed to the command.
/// While it shows, the user has the ordinary pointer, and the keyboard focus
/// that the window is given goes back to the dialog.
class CopyWatch {
 public:
  /// A dialog of `window`, centred over `place` (in the window's
  /// coordinates) when it appears; `busy` when the hourglass shows meanwhile.
  CopyWatch(QWidget& window, const QRect& place, bool busy, std::chrono::milliseconds delay);
  ~CopyWatch();
  CopyWatch(const CopyWatch&) = delete;
  CopyWatch& operator=(const CopyWatch&) = delete;

  /// The command whose copy this watches.
  void Follow(BackgroundCommand& command) { command_ = &command; }
  /// The copy of `total` bytes begins.
  void Start(std::int64_t total);
  /// The copy has ended, or the command has something to say.
  void Stop();

 private:
  void Show();
  void Update();
  void Hidden();

  const QWidget& window_;
  QRect place_;
  BackgroundCommand* command_ = nullptr;
  bool busy_;
  bool shown_ = false;
  std::int64_t total_ = 0;
  QTimer delay_;
  QTimer update_;
  CopyProgressDialog dialog_;
};

/// What a command asks of the window, on the window's thread. The texts that
/// the command has written so far go into the boxes before each message and
/// each repaint, so that the user sees them behind the box and during the
/// copy. The create command's repaint comes just before its copy, and a
/// message after it.
class BoxHost final : public commands::Host {
 public:
  BoxHost(Form1& form, wav::HeaderFieldSet& fields, commands::SizeFields& sizes, bool busy, CopyWatch* copy = nullptr);

  /// Shows a modal box with the message's text and one OK button; returns
  /// when the user has closed it.
  void ShowMessage(const commands::Message& message) override;
  /// Redraws the whole window at once.
  void Repaint() override;
  /// Takes what a create has settled into the texts that the boxes show.
  void Found(const commands::CreateResult& sofar) override;

 private:
  Form1& form_;
  wav::HeaderFieldSet& fields_;
  commands::SizeFields& sizes_;
  bool busy_;
  CopyWatch* copy_;
};

/// Runs a create of directory/name as the window's create runs: the command
/// copies on a thread of its own while the hourglass shows and the window
/// paints and answers the desktop but takes no input; a copy that lasts
/// `delay` shows its progress centred over `progressPlace`, and its Cancel
/// ends even a write that waits for a FIFO's reader. What the create
/// settles goes into `fields` and `sizes` as it goes, and the boxes show
/// them at each message and repaint; the last of it is handed back. `running` points at the command while
/// it runs, for a window that goes away meanwhile to abandon it.
commands::CreateResult RunWindowCreate(Form1& form, const QRect& progressPlace, std::chrono::milliseconds delay,
                                       const std::string& directory, const std::string& name,
                                       wav::HeaderFieldSet& fields, commands::SizeFields& sizes,
                                       BackgroundCommand*& running);

}  // namespace window
