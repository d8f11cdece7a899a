/*
 * Runs a fixed series of network and system checks on one background thread and writes their
 * results to a text log. DiagTestsStart copies its arguments into a Run and starts DiagThread,
 * which walks the test tables by index, gets each test's hosts from TestHosts and hands them to
 * RunTest. Connects use nonblocking sockets polled in short steps, so that a cancel is noticed
 * quickly. The text gathers in the Run's log and is saved with CRLF line ends before the observer
 * hears of the end. DiagTestsStop must follow each run before another can start.
 */
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>

#include <atomic>

#include "Base/Os/Assert.h"
#include "Base/Os/Clock.h"
#include "Base/Os/Exe/Nt/Addr.h"
#include "Base/Os/Syscall.h"
#include "Base/Rtl/App.h"
#include "Base/Rtl/FileLoad.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Net/DiagLib/Diag.h"

namespace {

constexpr uint32_t MAX_ADDRESSES = 16;
constexpr uint32_t LOG_RESERVE = 64 * 1024;
constexpr uint32_t POLL_STEP_MS = 50;
// How long a test waits for a host's addresses before it cancels the lookup.
constexpr uint32_t DIAG_LOOKUP_WAIT_MS = 10000;

struct TestUi {
    uint32_t testIndex;
    const char16_t* label;
};
// The position in this table is the test number, which s_testKind and the cases of TestHosts
// share, so a test added or moved must change in all three.
constexpr TestUi s_testUi[DIAG_TESTS] = {
    {0, u"Gathering adapter settings"},   {1, u"Detecting network connections"},
    {2, u"Discovering external address"}, {3, u"Checking server connectivity"},
    {4, u"Tracing network paths"},        {5, u"Collecting graphics details"},
};

// The tests' kinds: a command line, or "A" (external address), "T" (connect), "R" (route) and
// "P" (graphics report).
constexpr const char* s_testKind[DIAG_TESTS] = {"ip addr", "ss -n", "A", "T", "R", "P"};
constexpr const char* ROUTE_COMMAND = "tracepath -n";
constexpr const char* GRAPHICS_COMMAND =
    "cat /sys/class/drm/card*/device/uevent 2>&1; "
    "echo \"DISPLAY=$DISPLAY WAYLAND_DISPLAY=$WAYLAND_DISPLAY XDG_SESSION_TYPE=$XDG_SESSION_TYPE\"";

const DiagConfig s_defaultConfig = {
    "whatismyip.halvane.net",
    80,
    {"login1.halvane.net", "login2.halvane.net", "game1.halvane.net", "game2.halvane.net"},
    {6112, 80},
    "game1.halvane.net",
};

std::atomic<DiagResolveProc> s_resolve{nullptr};

// The lookups' resolver while a diagnostic resolver is set.
uint32_t ResolveThroughDiag(const char* host, uint32_t* addresses, uint32_t maxAddresses, uint32_t* count) {
    // Loaded once, so that DiagSetResolver clearing it between the check and the call cannot lead
    // to a call through null. Without a resolver the host simply has no addresses.
    const DiagResolveProc resolve = s_resolve;
    *count = resolve ? resolve(host, addresses, maxAddresses) : 0;
    return 0;
}

struct Run {
    char16_t logPath[260];
    DiagConfig config;
    DiagObserver observer;
    DiagLog log;
    // A cancel is told twice: the event is handed to the running commands, while the flag is read
    // by the loops here between their waits.
    COsEvent cancelEvent{true};
    std::atomic<bool> cancel{false};
};

// Non-null from DiagTestsStart until DiagTestsStop, also after the thread has finished. No lock
// guards it, so start, cancel and stop belong on one thread.
Run* s_run;
HThread s_thread;

void Separator(DiagLog* log, const char16_t* title) {
    char line[80];
    memset(line, '=', 78);
    line[78] = '\n';
    line[79] = 0;
    DiagLogPrintf(log, "\n%s= %S\n%s", line, title, line);
}

// One lookup's answer, kept until the test that waits for it has read it.
struct LookupWait {
    COsEvent done{true};
    uint32_t count = 0;
    uint32_t addresses[MAX_ADDRESSES] = {};
};

void OnLookup(uintptr_t param, const char16_t*, uint32_t count, const NetAddr* addrs) {
    LookupWait* wait = reinterpret_cast<LookupWait*>(param);
    wait->count = count < MAX_ADDRESSES ? count : MAX_ADDRESSES;
    for (uint32_t i = 0; i < wait->count; ++i)
        wait->addresses[i] = addrs[i].address;
    // Set last, because the waiting thread reads count and addresses as soon as it wakes, and wait
    // may be gone after that.
    wait->done.Set();
}

// Waits for the event until it is set, the run is canceled or ms have passed.
bool WaitOrCancel(Run* run, COsEvent* event, uint32_t ms) {
    // The wait is on one event only, so the cancel flag is looked at between steps of 50 ms; a
    // wait of 10000 ms takes up to 200 of them.
    for (uint32_t waited = 0; waited < ms && !run->cancel; waited += POLL_STEP_MS)
        if (event->Wait(POLL_STEP_MS))
            return true;
    return event->Wait(0);
}

// The addresses of a host (network order), at most MAX_ADDRESSES; 0 after the lookup-failed line.
uint32_t DiagLookup(Run* run, const char* host, uint32_t* addresses, uint32_t defaultPort) {
    char16_t name[256];
    uint32_t length = 0;
    for (; host[length] && length + 1 < arrsize(name); ++length)
        name[length] = char16_t(uint8_t(host[length]));
    name[length] = 0;
    LookupWait wait;
    uint32_t cancelId = 0;
    AddrLookupStart(&cancelId, OnLookup, name, defaultPort, reinterpret_cast<uintptr_t>(&wait));
    if (!WaitOrCancel(run, &wait.done, DIAG_LOOKUP_WAIT_MS)) {
        // A canceled lookup still answers once, with nothing; the answer is written into wait.
        AddrLookupCancel(OnLookup, cancelId);
        // The callback writes through the address of a local, so the function must not return
        // before it has run, however many one-second waits that takes.
        while (!wait.done.Wait(1000)) {
        }
    }
    for (uint32_t i = 0; i < wait.count; ++i)
        addresses[i] = wait.addresses[i];
    if (!wait.count)
        DiagLogPrintf(&run->log, "%s - address lookup failed\n", host);
    return wait.count;
}

// Starts a connect and returns its socket, which the caller must close, or -1 when it fails at
// once. address is already in network order, port is not.
int ConnectStart(uint32_t address, uint16_t port) {
    const int fd = OsSysSocket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = address;
    // On a nonblocking socket EINPROGRESS is the usual start of a connect; its result is read
    // later by ConnectSucceeded.
    if (OsSysConnect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) && errno != EINPROGRESS) {
        OsSysClose(fd);
        return -1;
    }
    return fd;
}

// Valid once poll has reported the socket, which it does for a refused connect as well; SO_ERROR
// then tells the two apart, with 0 for success.
bool ConnectSucceeded(int fd) {
    int error = 0;
    uint32_t size = sizeof(error);
    return !OsSysGetsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) && !error;
}

// Waits up to DIAG_WAIT_MS for fds to become ready (events), stopping early on cancel.
bool PollAll(Run* run, pollfd* fds, uint32_t count, uint32_t* elapsedMs) {
    // elapsedMs belongs to the caller and carries over from call to call, so a connect and the
    // reads after it share one limit of DIAG_WAIT_MS.
    while (*elapsedMs < DIAG_WAIT_MS && !run->cancel) {
        const int ready = OsSysPoll(fds, count, int(POLL_STEP_MS));
        *elapsedMs += POLL_STEP_MS;
        if (ready > 0)
            return true;
    }
    return false;
}

void TestExternalAddress(Run* run, const char* host) {
    uint32_t addresses[MAX_ADDRESSES];
    if (!DiagLookup(run, host, addresses, 80))
        return;
    const int fd = ConnectStart(addresses[0], run->config.externalPort);
    if (fd < 0) {
        DiagLogPrintf(&run->log, "Connect failed\n");
        return;
    }
    uint32_t elapsed = 0;
    pollfd p{fd, POLLOUT, 0};
    if (!PollAll(run, &p, 1, &elapsed) || !ConnectSucceeded(fd)) {
        if (!run->cancel)
            DiagLogPrintf(&run->log, "Connect failed\n");
        OsSysClose(fd);
        return;
    }
    TArray<char> request;
    StrPrintfArrayA(&request, "GET /index.html HTTP/1.1\r\nHost: %s\r\n\r\n", host);
    if (OsSysSend(fd, request.Ptr(), request.Count() - 1, 0) < 0) {
        DiagLogPrintf(&run->log, "Connect failed\n");
        OsSysClose(fd);
        return;
    }
    TArray<char> reply;
    bool closed = false;
    // The end of the reply is known only by the connection closing; no length header is read. A
    // receive error ends the loop the same way, and what has arrived is then searched.
    while (!closed) {
        p = {fd, POLLIN, 0};
        if (!PollAll(run, &p, 1, &elapsed))
            break;
        char buffer[4096];
        const int64_t got = OsSysRecv(fd, buffer, sizeof(buffer), 0);
        if (got <= 0)
            closed = true;
        else
            reply.Append(buffer, uint32_t(got));
    }
    OsSysClose(fd);
    if (!closed)
        return;
    reply.Add(0);
    const char* body = StrStrIA(reply.Ptr(), "<body>");
    const char* end = body ? StrStrIA(body + 6, "</body>") : nullptr;
    if (!end) {
        DiagLogPrintf(&run->log, "Invalid http response\n");
        return;
    }
    DiagLogAppend(&run->log, body + 6, uint32_t(end - body - 6));
    DiagLogPrintf(&run->log, "\n\n");
}

void TestConnect(Run* run, const char* host) {
    uint32_t addresses[MAX_ADDRESSES];
    const uint32_t count = DiagLookup(run, host, addresses, 6112);
    if (!count)
        return;
    DiagLogPrintf(&run->log, "%s\n", host);
    pollfd fds[2 * MAX_ADDRESSES];
    char names[2 * MAX_ADDRESSES][32];
    uint32_t n = 0;
    for (uint16_t port : run->config.serverPorts) {
        for (uint32_t i = 0; i < count; ++i) {
            in_addr a{addresses[i]};
            char text[INET_ADDRSTRLEN];
            inet_ntop(AF_INET, &a, text, sizeof(text));
            StrPrintfA(names[n], sizeof(names[n]), "%s:%u", text, port);
            const int fd = ConnectStart(addresses[i], port);
            if (fd < 0) {
                DiagLogPrintf(&run->log, "%20s - connect %s\n", names[n], "failed");
                // n stays as it is, so the next address reuses this name's slot and fds and names
                // keep matching indexes.
                continue;
            }
            fds[n++] = {fd, POLLOUT, 0};
        }
    }
    uint32_t pending = n, elapsed = 0;
    while (pending && PollAll(run, fds, n, &elapsed)) {
        for (uint32_t i = 0; i < n; ++i) {
            if (fds[i].fd < 0 || !fds[i].revents)
                continue;
            DiagLogPrintf(&run->log, "%20s - connect %s\n", names[i],
                          ConnectSucceeded(fds[i].fd) ? "succeeded" : "failed");
            OsSysClose(fds[i].fd);
            // poll skips a negative descriptor and clears its revents, so a finished entry can
            // stay in the array and is not counted twice.
            fds[i].fd = -1;
            --pending;
        }
    }
    // Whatever is still open ran out of time or was canceled. After a cancel the sockets are
    // closed without a line, since their outcome is unknown.
    for (uint32_t i = 0; i < n; ++i) {
        if (fds[i].fd >= 0) {
            if (!run->cancel)
                DiagLogPrintf(&run->log, "%20s - connect %s\n", names[i], "failed");
            OsSysClose(fds[i].fd);
        }
    }
    DiagLogPrintf(&run->log, "\n");
}

void TestRoute(Run* run, const char* host) {
    uint32_t addresses[MAX_ADDRESSES];
    const uint32_t count = DiagLookup(run, host, addresses, 80);
    if (!count)
        return;
    // The commands run at the same time, so each writes to a log of its own to keep their lines
    // apart. ALLOC gives raw memory, hence the placement new and the explicit destructor calls.
    DiagLog* logs = static_cast<DiagLog*>(ALLOC(sizeof(DiagLog) * count));
    HThread threads[MAX_ADDRESSES];
    for (uint32_t i = 0; i < count; ++i) {
        new (&logs[i]) DiagLog;
        in_addr a{addresses[i]};
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &a, text, sizeof(text));
        TArray<char> command;
        StrPrintfArrayA(&command, "%s %s", ROUTE_COMMAND, text);
        threads[i] = DiagExecStart(command.Ptr(), &logs[i], &run->cancelEvent);
    }
    for (uint32_t i = 0; i < count; ++i) {
        // Joining in address order keeps the output in that order whichever command ends first,
        // and a log may be read and destroyed only once its thread has ended.
        ThreadWait(threads[i]);
        const uint32_t bytes = logs[i].text.Count();
        if (bytes)
            DiagLogAppend(&run->log, logs[i].text.Ptr(), bytes - 1);
        logs[i].~DiagLog();
    }
    FREE(logs);
}

void RunTest(Run* run, uint32_t test, const char* host) {
    const char* kind = s_testKind[test];
    if (!strcmp(kind, "A")) {
        TestExternalAddress(run, host);
    } else if (!strcmp(kind, "T")) {
        TestConnect(run, host);
    } else if (!strcmp(kind, "R")) {
        TestRoute(run, host);
    } else if (!strcmp(kind, "P")) {
        // The graphics report here: the graphics devices the kernel knows and the display the
        // program draws on.
        DiagExecRun(GRAPHICS_COMMAND, &run->log, &run->cancelEvent);
    } else {
        // The host is empty for the plain commands, so the first one runs as "ip addr " with a
        // trailing space.
        TArray<char> command;
        StrPrintfArrayA(&command, "%s %s", kind, host);
        DiagExecRun(command.Ptr(), &run->log, &run->cancelEvent);
    }
}

// Fills hosts with borrowed pointers and returns how many; the array needs DIAG_SERVER_HOSTS
// entries. Tests without a host still get one empty name, since a count of 0 would keep DiagThread
// from running them.
uint32_t TestHosts(const Run* run, uint32_t test, const char** hosts) {
    switch (test) {
        case 2:
            hosts[0] = run->config.externalHost;
            return 1;
        case 3:
            for (uint32_t i = 0; i < DIAG_SERVER_HOSTS; ++i)
                hosts[i] = run->config.serverHosts[i];
            return DIAG_SERVER_HOSTS;
        case 4:
            hosts[0] = run->config.routeHost;
            return 1;
        default:
            hosts[0] = "";
            return 1;
    }
}

uint32_t DiagThread(HExeThread* thread) {
    Run* run = reinterpret_cast<Run*>(thread->param);
    DiagLog* log = &run->log;
    log->text.ReserveAdd(LOG_RESERVE);
    DiagLogPrintf(log, "Halvane diagnostic utility [%u]\n\n", AppGetBuildId());
    char sysname[65], release[65], version[65], machine[65];
    OsSysKernelName(sysname, release, version, machine);
    DiagLogPrintf(log, "System version: %s %s\n%s\n%s\n\n", sysname, release, version, machine);

    for (uint32_t test = 0; test < DIAG_TESTS && !run->cancel; ++test) {
        ASSERT(s_testUi[test].testIndex == test);
        run->observer.rowState(run->observer.context, test, false);
        Separator(log, s_testUi[test].label);
        const uint32_t start = OsGetTickMs();
        const char* hosts[DIAG_SERVER_HOSTS];
        const uint32_t count = TestHosts(run, test, hosts);
        for (uint32_t i = 0; i < count && !run->cancel; ++i)
            RunTest(run, test, hosts[i]);
        DiagLogPrintf(log, "Completed in %3.2f seconds\n\n", double(OsGetTickMs() - start) / 1000.0);
        run->observer.rowState(run->observer.context, test, true);
    }
    Separator(log, u"Result");
    DiagLogPrintf(log, "Test %s\n<EOF>\n", run->cancel ? "canceled" : "complete");

    TArray<char> crlf;
    DiagTextToCrlf(log->text.Ptr(), log->text.Count(), &crlf);
    if (!FileSaveAll(run->logPath, crlf.Ptr(), crlf.Count()))
        LogMsgW(LOG_ERROR, u"Diag: unable to write %s", run->logPath);
    // Called after the file is written, so whoever waits for it can read the log. It runs on this
    // thread, where calling DiagTestsStop would wait for the thread itself.
    run->observer.finished(run->observer.context, run->cancel);
    return 0;
}

}  // namespace

void DiagSetResolver(DiagResolveProc proc) {
    // The lookups ask the diagnostic's resolver while one is set, and the system again after.
    s_resolve = proc;
    AddrLookupSetResolver(proc ? ResolveThroughDiag : nullptr);
}

const DiagConfig& DiagDefaultConfig() {
    return s_defaultConfig;
}

const char16_t* DiagTestLabel(uint32_t test) {
    ASSERT(test < DIAG_TESTS);
    return s_testUi[test].label;
}

void DiagGetLogFileName(const char16_t* folder, char16_t* dst, uint32_t dstChars) {
    StrPrintf(dst, dstChars, u"%s/NetworkDiag.log", folder);
}

// Drops zeros and every CR, then puts one CR before each LF, so mixed line ends come out even and
// a CRLF is not doubled. The log's own closing zero vanishes the same way.
void DiagTextToCrlf(const char* text, uint32_t bytes, TArray<char>* out) {
    out->Clear();
    out->ReserveAdd(bytes + bytes / 16);
    for (uint32_t i = 0; i < bytes; ++i) {
        const char c = text[i];
        if (!c || c == '\r')
            continue;
        if (c == '\n')
            out->Add('\r');
        out->Add(c);
    }
}

// Returns false while an earlier run has not been stopped. The config is copied but its host names
// stay the caller's pointers, so they must last until DiagTestsStop, as must the observer's
// context.
bool DiagTestsStart(const char16_t* logPath, const DiagConfig& config, const DiagObserver& observer) {
    ASSERT(logPath);
    if (s_run)
        return false;
    s_run = NEW(Run);
    StrCopy(s_run->logPath, logPath, arrsize(s_run->logPath));
    s_run->config = config;
    s_run->observer = observer;
    s_thread = ThreadCreate(DiagThread, uintptr_t(s_run), u"Diag");
    return true;
}

void DiagTestsCancel() {
    if (!s_run)
        return;
    // The flag goes first: a command ended by the event returns to loops that must already see the
    // cancel.
    s_run->cancel = true;
    s_run->cancelEvent.Set();
}

void DiagTestsStop() {
    if (!s_run)
        return;
    DiagTestsCancel();
    // The thread uses the Run until it ends, so it is joined before the Run is deleted.
    ThreadWait(s_thread);
    s_thread = nullptr;
    DEL(s_run);
    s_run = nullptr;
}

// Blocks until the run ends and returns 1 when it was not canceled, 0 when it was or could not
// start. A failed lookup or connect shows only in the log.
int DiagRunHeadless(const char16_t* logPath, const DiagConfig& config) {
    struct Wait {
        COsEvent done{true};
        bool canceled = false;
    } wait;
    const DiagObserver observer = {
        [](void*, uint32_t, bool) {},
        [](void* context, bool canceled) {
            Wait* w = static_cast<Wait*>(context);
            w->canceled = canceled;
            w->done.Set();
        },
        &wait,
    };
    if (!DiagTestsStart(logPath, config, observer))
        return 0;
    wait.done.Wait(OS_WAIT_INFINITE);
    DiagTestsStop();
    return wait.canceled ? 0 : 1;
}
