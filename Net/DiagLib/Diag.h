// The network diagnostic tool: six tests run one after another on a "Diag" thread (the adapter
// settings, the open connections, the external address, connections to the game's servers, the
// network paths to a server and the graphics report), everything they find written into
// "NetworkDiag.log" with CR LF line ends. The system's own commands run as hidden child
// processes whose output is captured through pipes.
#pragma once

#include <cstdint>

#include "Base/Os/Event.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/Array.h"

constexpr uint32_t DIAG_TESTS = 6;
constexpr uint32_t DIAG_SERVER_HOSTS = 4;
constexpr uint32_t DIAG_WAIT_MS = 10000;

// Log text shared by the threads of one run.
struct DiagLog {
    CCritSect lock;
    TArray<char> text;  // ends with a NUL once anything was logged
};
void DiagLogPrintf(DiagLog* log, const char* format, ...);
void DiagLogAppend(DiagLog* log, const char* text, uint32_t bytes);

// Runs one command line (through the shell, hidden, standard input at its end) and logs
// "*--> command <--*", its output and, for a non-zero exit, the exit-code line. cancel may be
// null. False when the command could not be started.
bool DiagExecRun(const char* command, DiagLog* log, COsEvent* cancel);
// The same on an "Exec" thread; wait for it with ThreadWait.
HThread DiagExecStart(const char* command, DiagLog* log, COsEvent* cancel);

// Resolves a host to IPv4 addresses (network byte order); returns how many were stored.
using DiagResolveProc = uint32_t (*)(const char* host, uint32_t* addresses, uint32_t maxAddresses);
void DiagSetResolver(DiagResolveProc proc);  // null: the system's resolver

struct DiagConfig {
    const char* externalHost;  // answers GET /index.html with the caller's address in <body>
    uint16_t externalPort;     // 80
    const char* serverHosts[DIAG_SERVER_HOSTS];
    uint16_t serverPorts[2];  // 6112, 80
    const char* routeHost;
};
const DiagConfig& DiagDefaultConfig();

// What the dialog (or a headless caller) hears from the tests' thread.
struct DiagObserver {
    void (*rowState)(void* context, uint32_t test, bool done);  // "Testing..." / "Complete"
    void (*finished)(void* context, bool canceled);
    void* context;
};

// Starts the tests; only one run at a time.
bool DiagTestsStart(const char16_t* logPath, const DiagConfig& config, const DiagObserver& observer);
void DiagTestsCancel();
// Cancels (when still running) and waits for the tests' thread.
void DiagTestsStop();

// Runs the tests without a dialog and waits for them: 1 when they completed (the caller may open
// the log), 0 when they were canceled or could not start.
int DiagRunHeadless(const char16_t* logPath, const DiagConfig& config);

// The tool as the program's diag switch runs it, writing to logPath: its dialog runs the tests and
// ends with 1 when the player asked to see the results (shown in the dialog, which a close then
// ends), 0 when canceled. Without a display the tests run headless and the answer is 0.
int DiagRun(const char16_t* logPath);
int DiagRunDialog(const char16_t* logPath, const DiagConfig& config);

// The dialog's states and the private messages the tests' thread posts to it.
enum : uint32_t { DIAG_STATE_RUNNING = 0, DIAG_STATE_CANCELING = 1, DIAG_STATE_DONE = 2 };
// What the dialog's hook hears while the window shows the results.
constexpr uint32_t DIAG_STATE_RESULTS = 3;
constexpr uint32_t DIAG_MSG_END = 0x8000;    // the dialog ends with 0
constexpr uint32_t DIAG_MSG_ROW = 0x8001;    // (test, done): "Complete" or "Testing..."
constexpr uint32_t DIAG_MSG_STATE = 0x8002;  // (state)
// Tests: called at each idle pass of the dialog with its window, state, button label, the button's
// middle (in the window's 96-DPI units), whether the dialog draws its own caption, and the result
// texts.
struct OsWnd;
struct DiagDialogView {
    uint32_t state;
    const char* button;
    int32_t buttonX, buttonY;
    bool caption;
    const char* const* results;  // DIAG_TESTS texts
};
using DiagDialogHook = void (*)(OsWnd* window, const DiagDialogView& view);
void DiagSetDialogHook(DiagDialogHook hook);

const char16_t* DiagTestLabel(uint32_t test);
// folder + "/NetworkDiag.log".
void DiagGetLogFileName(const char16_t* folder, char16_t* dst, uint32_t dstChars);
// Line ends as CR LF: NUL and CR bytes dropped, a CR put before each LF.
void DiagTextToCrlf(const char* text, uint32_t bytes, TArray<char>* out);
