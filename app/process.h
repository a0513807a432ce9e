// SPDX-License-Identifier: MIT
#pragma once

// The settings of the whole process that the program makes first thing,
// before it opens any file or starts any thread.

namespace app {

/// Puts /dev/null on each of the descriptors 0, 1 and 2 that the program
/// was started without, so that no file of its own gets one of those numbers
/// and receives what is meant for standard input, output or error. It is
/// opened the other way round (write-only for input, read-only for output
/// and error), so that using it fails as using a closed descriptor would:
/// output that has nowhere to go is still found lost.
void OpenMissingStandardDescriptors();

/// Makes every setting above, and ignores SIGXFSZ, so that a file size limit
/// ends a create in a message (the write fails with EFBIG) instead of
/// killing the program.
void SettleProcess();

}  // namespace app
