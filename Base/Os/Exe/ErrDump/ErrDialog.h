// The crash report dialog and the report mail. After an assertion or a fault has been written to
// the crash log, the reporter runs the dialog in a clean child process: the program started
// again with the crash-dialog switch, reading the report from an inherited file. The player can
// read the report, add notes and send it; the mail goes over SMTP from a thread of the child.
#pragma once

#include <cstdint>

// The crash-dialog switch: "<program> -crashdialog <fd>", fd holding the dialog's data.
constexpr const char* ERR_DIALOG_SWITCH = "-crashdialog";
constexpr uint32_t ERR_CRASH_TEXTS = 10;

// Runs the dialog modally (in its child process) and returns when it ends. Safe in a signal
// handler: the data goes to an anonymous file and the child is started with fork and exec.
// reportPath: where the report was written (the crash log), which the dialog names; may be empty.
void ErrReportDialog(const char* programName, const char* kind, const char* sourceFile, int line,
                     uint32_t capacity, const char* text, const char* reportPath);
// Index below 10 (others are ignored); only the pointer is kept.
void ErrSetCrashText(uint32_t index, const char* text);
const char* ErrGetCrashText(uint32_t index);
// The player's address, offered as the reply address of the report (128 bytes as UTF-8).
void ErrSetReplyAddress(const char16_t* address);
const char* ErrGetReplyAddress();

// The report server ("host" or "host:port") and the recipient list ("a@b;c@d"). The program's
// own values are built in; tests point the mail at a server of their own.
void ErrSetMailServer(const char* server, const char* recipients);

// Called first by the program's entry: with the crash-dialog switch, runs the dialog and gives
// the exit code to end with (0 when the report was sent, 1 otherwise). False without the switch.
bool ErrDialogRunIfAsked(int argc, char** argv, int* exitCode);
