// Self-patching: the program replaces its own executable X. The new image is written beside it
// as X.tmp (or, when that cannot be written, X.000 to X.999) and handed over to with " -image";
// that program waits for the patch lock, copies itself over X and hands over to X; X then empties
// X.tmp and deletes the numbered leftovers. One lock across processes, "HL-Mutex-OsPatch" with the
// installation's key (the folder of the program being replaced), keeps the steps of two processes
// of one installation apart; a process holds it until it releases it or ends.
//
// On this platform the real executable carries no extension: a program whose own file ends in
// ".tmp" or a three-digit extension is the temporary image, and X is its path without it. A
// running executable cannot be opened for writing (the system answers "text file busy"), which
// is met as the sharing violation it stands for: the file is moved aside and written anew.
// Executables are written with mode 0755.
#pragma once

#include <cstdint>

// Takes the patch lock, waiting without time-out; fatal when the lock cannot be made. False when
// the player asked the program to end while it waited (OsWindowRequestEnd).
bool OsPatchLock();
// Takes the lock, writes the image (when bytes is not 0) and starts it; failures are fatal
// assertions. target null: the program's own file. The caller ends its process afterwards. False
// only when the program was asked to end while it waited for the lock.
bool OsPatchWriteAndRun(const void* data, uint32_t bytes, const char16_t* target, bool image);
// Names the program that takes this process's place when it ends, with this process's arguments
// (and " -image" with the flag); false, with a log line, when it is no program that could start.
// The hand-over keeps the process: whoever started this one (a shell, the run command) waits for
// the program it handed over to and gets that one's exit code.
bool OsRunProgram(const char16_t* path, bool image);
// Whether a hand-over waits for this process's end; the cancel forgets it.
bool OsHandOverPending();
void OsHandOverCancel();
// Called last by the program's entry, once everything has ended: replaces this process by the
// program OsRunProgram named. Returns (with a log line) only when there is none, it failed, or an
// interrupt asked the program to end (ExeInterruptRequested), which no hand-over outlives.
void OsHandOver();
bool OsRestartProgram();
// false: this process handed over to the real executable and must end; true: it may go on.
bool OsPatchFinish();
// A file descriptor, or -1.
int OsPatchOpenFile(const char16_t* path, bool write, uint32_t waitMs);
// True when written completely; the file ends where the data ends.
bool OsPatchWriteFile(const char16_t* path, const void* data, uint32_t bytes, uint32_t waitMs);
// Readable by every account, writable by its owner only.
void OsFileSetOpenSecurity(const char16_t* path);

// The command line OsRunProgram starts: "\"path\"" followed by this process's arguments (from
// the first blank after the program name) and " -image" with the flag.
void OsPatchCommandLine(char16_t* dst, uint32_t dstChars, const char16_t* path, const char16_t* commandLine,
                        bool image);
