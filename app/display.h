// SPDX-License-Identifier: MIT
#pragma once

// Whether the window has a display to open on, asked before the toolkit
// starts, which would abort the program without one.

#include <optional>
#include <string>

namespace app {

/// Why the toolkit would find no display, in words for the user, or nothing
/// when it may try. `platform` is QT_QPA_PLATFORM, `x11` DISPLAY and
/// `wayland` WAYLAND_DISPLAY, each null when unset. An X display is tried for
/// the xcb platform, the toolkit's choice when none is set; a platform of
/// another kind (offscreen, wayland) is left to the toolkit, and so is a
/// Wayland session with no platform set.
std::optional<std::string> MissingDisplay(const char* platform, const char* x11, const char* wayland);

}  // namespace app
