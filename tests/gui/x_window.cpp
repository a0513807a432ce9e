// SPDX-License-Identifier: MIT
// Another program's window in a real X server, for the tests that drive the
// built program there: its pixels, and the two messages that a window
// manager sends it.
//   x_window grab WINDOW-ID OUT.png
//       writes what the window shows now, as the screen shows it
//   x_window compare A.png B.png X Y WIDTH HEIGHT
//       says how many pixels of that rectangle differ; exit status 1 if any
//   x_window ping WINDOW-ID MILLISECONDS
//       sends _NET_WM_PING as a window manager does to tell a window that
//       does not respond; exit status 1 without an answer in that time
//   x_window close WINDOW-ID
//       asks the window to close, as its title bar's close button does
//   x_window focus-in WINDOW-ID MILLISECONDS COMMAND [ARGUMENT...]
//       runs the command (a click, say) and waits until the window gets the
//       keyboard focus after it; exit status 1 if it does not in that time

#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStringList>
#include <QThread>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace {

bool ParseWindow(const QString& text, xcb_window_t& window) {
  bool number = false;
  window = static_cast<xcb_window_t>(text.toULong(&number, 0));
  if (!number) std::fprintf(stderr, "not a window id: %s\n", qPrintable(text));
  return number;
}

int Grab(const QString& text, const QString& output) {
  xcb_window_t window = 0;
  if (!ParseWindow(text, window)) return 2;
  const QPixmap shown = QGuiApplication::primaryScreen()->grabWindow(window);
  if (shown.isNull() || !shown.save(output)) {
    std::fprintf(stderr, "cannot grab window %s into %s\n", qPrintable(text), qPrintable(output));
    return 2;
  }
  return 0;
}

int Compare(const QStringList& arguments) {
  const QImage a(arguments[0]);
  const QImage b(arguments[1]);
  const QRect region(arguments[2].toInt(), arguments[3].toInt(), arguments[4].toInt(), arguments[5].toInt());
  if (a.isNull() || b.isNull() || !a.rect().contains(region) || !b.rect().contains(region)) {
    std::fprintf(stderr, "cannot compare %s and %s there\n", qPrintable(arguments[0]), qPrintable(arguments[1]));
    return 2;
  }
  int differing = 0;
  for (int y = region.top(); y <= region.bottom(); ++y) {
    for (int x = region.left(); x <= region.right(); ++x) {
      if (a.pixel(x, y) != b.pixel(x, y)) ++differing;
    }
  }
  std::printf("%d of %d pixels differ\n", differing, region.width() * region.height());
  return differing == 0 ? 0 : 1;
}

// A connection of its own to the server that DISPLAY names.
class Connection {
 public:
  Connection() : connection_(xcb_connect(nullptr, &screenNumber_)) {}
  ~Connection() { xcb_disconnect(connection_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool Ok() const { return xcb_connection_has_error(connection_) == 0; }
  xcb_connection_t* Get() const { return connection_; }

  xcb_window_t Root() const {
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber_; ++i) xcb_screen_next(&screens);
    return screens.data->root;
  }

  xcb_atom_t Atom(const char* name) const {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection_, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }

  // Sends a WM_PROTOCOLS message of this protocol to the window.
  void SendProtocol(xcb_window_t window, const char* protocol, std::uint32_t stamp) const {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = Atom("WM_PROTOCOLS");
    message.data.data32[0] = Atom(protocol);
    message.data.data32[1] = stamp;
    message.data.data32[2] = window;
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    RoundTrip();
  }

  // Returns once the server has handled every request sent so far. A flush
  // only hands them to the socket: a client that disconnects right after it
  // may see them dropped, with no error to either side.
  void RoundTrip() const {
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  }

  // Waits up to `milliseconds` for an event that `wanted` accepts; returns
  // how long it took, or -1 when none came.
  qint64 WaitForEvent(int milliseconds, const std::function<bool(const xcb_generic_event_t&)>& wanted) const {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < milliseconds) {
      const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(xcb_poll_for_event(connection_),
                                                                             &std::free);
      if (!event) {
        QThread::msleep(5);
        continue;
      }
      if (wanted(*event)) return waited.elapsed();
    }
    return -1;
  }

 private:
  int screenNumber_ = 0;
  xcb_connection_t* connection_;
};

int Ping(const QString& text, int milliseconds) {
  xcb_window_t window = 0;
  if (!ParseWindow(text, window)) return 2;
  const Connection x;
  if (!x.Ok()) return 2;
  // The answer is sent to the root window, as to a window manager, and to
  // every client that follows the root's structure.
  const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(x.Get(), x.Root(), XCB_CW_EVENT_MASK, &mask);
  const xcb_atom_t ping = x.Atom("_NET_WM_PING");
  constexpr std::uint32_t kStamp = 4711;
  x.SendProtocol(window, "_NET_WM_PING", kStamp);
  const qint64 waited = x.WaitForEvent(milliseconds, [&](const xcb_generic_event_t& event) {
    if ((event.response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    const auto& answer = reinterpret_cast<const xcb_client_message_event_t&>(event);
    return answer.data.data32[0] == ping && answer.data.data32[1] == kStamp && answer.data.data32[2] == window;
  });
  if (waited < 0) {
    std::printf("no answer in %d ms\n", milliseconds);
    return 1;
  }
  std::printf("answered in %lld ms\n", static_cast<long long>(waited));
  return 0;
}

int Close(const QString& text) {
  xcb_window_t window = 0;
  if (!ParseWindow(text, window)) return 2;
  const Connection x;
  if (!x.Ok()) return 2;
  x.SendProtocol(window, "WM_DELETE_WINDOW", XCB_CURRENT_TIME);
  return 0;
}

int FocusIn(const QString& text, int milliseconds, QStringList command) {
  xcb_window_t window = 0;
  if (!ParseWindow(text, window)) return 2;
  const Connection x;
  if (!x.Ok()) return 2;
  // Selected before the command runs, so that no focus change after it
  // goes unseen.
  const std::uint32_t mask = XCB_EVENT_MASK_FOCUS_CHANGE;
  xcb_change_window_attributes(x.Get(), window, XCB_CW_EVENT_MASK, &mask);
  x.RoundTrip();
  const QString program = command.takeFirst();
  if (QProcess::execute(program, command) != 0) {
    std::fprintf(stderr, "%s failed\n", qPrintable(program));
    return 2;
  }
  const qint64 waited = x.WaitForEvent(milliseconds, [&](const xcb_generic_event_t& event) {
    if ((event.response_type & 0x7f) != XCB_FOCUS_IN) return false;
    // The focus that enters only because the pointer is in the window that
    // has it says nothing of who was given the focus.
    const auto& focus = reinterpret_cast<const xcb_focus_in_event_t&>(event);
    return focus.event == window && focus.detail != XCB_NOTIFY_DETAIL_POINTER;
  });
  if (waited < 0) {
    std::printf("not focused in %d ms\n", milliseconds);
    return 1;
  }
  std::printf("focused after %lld ms\n", static_cast<long long>(waited));
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  const QGuiApplication application(argc, argv);
  QStringList arguments = QGuiApplication::arguments().mid(1);
  const QString command = arguments.isEmpty() ? QString() : arguments.takeFirst();
  if (command == QLatin1String("grab") && arguments.size() == 2) return Grab(arguments[0], arguments[1]);
  if (command == QLatin1String("compare") && arguments.size() == 6) return Compare(arguments);
  if (command == QLatin1String("ping") && arguments.size() == 2) return Ping(arguments[0], arguments[1].toInt());
  if (command == QLatin1String("close") && arguments.size() == 1) return Close(arguments[0]);
  if (command == QLatin1String("focus-in") && arguments.size() >= 3) {
    return FocusIn(arguments[0], arguments[1].toInt(), arguments.mid(2));
  }
  std::fprintf(stderr,
               "usage: x_window grab WINDOW-ID OUT.png | compare A.png B.png X Y WIDTH HEIGHT |"
               " ping WINDOW-ID MILLISECONDS | close WINDOW-ID |"
               " focus-in WINDOW-ID MILLISECONDS COMMAND [ARGUMENT...]\n");
  return 2;
}
