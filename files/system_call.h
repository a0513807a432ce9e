// SPDX-License-Identifier: MIT
#pragma once

// Every system call of the file layer is written WAV_SYSTEM(call(args)).
// In the program that is the call itself, ::call(args), and costs nothing.
// A test build of the same source defines WAV_SYSTEM_SEAM to a header that
// declares functions of the same names and arguments in namespace
// wav_system, which make the real call unless a test has arranged for it to
// fail or to be preceded by a change of the file system.
#ifdef WAV_SYSTEM_SEAM
#include WAV_SYSTEM_SEAM
#define WAV_SYSTEM(call) ::wav_system::call
#else
#define WAV_SYSTEM(call) ::call
#endif
