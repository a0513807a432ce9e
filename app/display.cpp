// SPDX-License-Identifier: MIT
#include "app/display.h"

#include <xcb/xcb.h>

#include <string_view>

#include "wav/escapes.h"

namespace app {

std::optional<std::string> MissingDisplay(const char* platform, const char* x11, const char* wayland) {
  // The platform's name, without its options ("xcb:option") or the names of
  // further ones to try ("xcb;offscreen").
  const std::string_view chosen =
      platform == nullptr ? "" : std::string_view(platform).substr(0, std::string_view(platform).find_first_of(":;"));
  if (!chosen.empty() && chosen != "xcb") return std::nullopt;
  if (chosen.empty() && wayland != nullptr && *wayland != '\0') return std::nullopt;
  if (x11 == nullptr || *x11 == '\0') return "DISPLAY is not set";
  xcb_connection_t* connection = xcb_connect(x11, nullptr);
  const bool reached = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  if (reached) return std::nullopt;
  return "cannot reach the X display '" + wav::EscapedText(x11) + "'";
}

}  // namespace app
