// SPDX-License-Identifier: MIT
#pragma once

// Where the window opens.

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>

#include "window/form1.h"

namespace app {

/// The folder that the window opens on when no path is given: the program's
/// folder when the user may create files in it (a copy run from where it was
/// built or unpacked), else the home folder, which every user may write to.
/// With no home either, the program's folder.
std::string DefaultStartFolder(const std::string& programFolder, const char* home);

/// Opens the window's lists on the path given on the command line, or, with
/// none, on the default folder. A path that cannot be chosen opens the
/// default folder too; the answer is then the message that names the path as
/// it was typed and says why. Otherwise the answer is empty.
QString OpenStart(window::Form1& form, const std::optional<QByteArray>& path, const std::string& defaultFolder);

}  // namespace app
