// Each thread of the platform layer handles fatal signals on a stack of its own, so that a stack
// overflow can still be reported. The crash reporter also asks for the bounds of the thread's
// normal stack, recorded when the signal stack was installed, to tell an overflow from other
// faults; that query is safe inside a signal handler.
#pragma once

#include <cstdint>

// Installs the signal stack on the calling thread (nothing when it has one already).
void OsSignalStackInstall();
// Removes and frees the calling thread's signal stack; called before the thread ends.
void OsSignalStackRemove();
// The calling thread's stack [low, high) as recorded by OsSignalStackInstall; false when none was.
bool OsThreadStackBounds(uintptr_t* low, uintptr_t* high);

// Bytes of each signal stack, guard page excluded.
constexpr uint32_t OS_SIGNAL_STACK_BYTES = 256 * 1024;
