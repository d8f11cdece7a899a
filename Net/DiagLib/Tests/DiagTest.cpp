/*
 * Checks the diagnostic from the command runner up to the dialog, with loopback servers and fake
 * resolvers in place of real hosts. The DiagRun tests start a run, wait for it to end, stop it and
 * read the saved log; most of them watch it through an Outcome that the run's thread fills. The
 * dialog test runs DialogChecks in a child process on a display of its own, once for each way
 * through the window, and the hooks there reach the current case through s_dialogRun. A resolver
 * has to be set before a run starts and stay until it has stopped.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

#include "Base/Os/Event.h"
#include "Base/Os/Thread.h"
#include "Base/Rtl/Url.h"
#include "Net/DiagLib/Diag.h"
#include "Testing/Process.h"
#include "Testing/Testing.h"
#include "Testing/Xvfb.h"

#include <SDL.h>

namespace {

std::string LogText(const DiagLog& log) {
    return log.text.Count() ? std::string(log.text.Ptr()) : std::string();
}

TEST(DiagExecRun, CapturesBothStreamsAndTheExitCode) {
    DiagLog log;
    // The doubled backslash reaches the shell as a backslash and an n, which printf turns into a
    // newline. The echoed command therefore holds the two characters, the output the real line
    // end.
    ASSERT_TRUE(DiagExecRun("printf 'out1\\nout2'; echo err >&2; exit 2", &log, nullptr));
    const std::string text = LogText(log);
    EXPECT_EQ(0u, text.find("*--> printf 'out1\\nout2'; echo err >&2; exit 2 <--*\n"));
    EXPECT_NE(std::string::npos, text.find("out1\n"));
    EXPECT_NE(std::string::npos, text.find("out2"));
    EXPECT_NE(std::string::npos, text.find("err\n"));
    EXPECT_NE(std::string::npos, text.find("' exit code 2"));
    // The last occurrence must also be the end of the text: nothing, not even a newline, follows
    // the exit code.
    EXPECT_EQ(text.size() - strlen("' exit code 2"), text.rfind("' exit code 2"));
}

TEST(DiagExecRun, InputIsAtItsEndAndCancelStopsTheCommand) {
    DiagLog log;
    // cat without arguments would wait on an open input, so reaching the echo shows that the
    // command's input is at its end.
    ASSERT_TRUE(DiagExecRun("cat; echo done", &log, nullptr));
    EXPECT_NE(std::string::npos, LogText(log).find("done\n"));

    COsEvent cancel(true);
    // Set before the command starts, so the event has to end it long before the 30 seconds pass; a
    // canceled command has no exit code line.
    cancel.Set();
    DiagLog slow;
    ASSERT_TRUE(DiagExecRun("sleep 30", &slow, &cancel));
    EXPECT_EQ(std::string::npos, LogText(slow).find("failed to end"));
    EXPECT_EQ(std::string::npos, LogText(slow).find("exit code"));
}

TEST(DiagExecStart, RunsOnItsOwnThread) {
    DiagLog log;
    HThread thread = DiagExecStart("echo hello", &log, nullptr);
    ASSERT_TRUE(ThreadWait(thread, 10000));
    EXPECT_NE(std::string::npos, LogText(log).find("hello\n"));
}

TEST(DiagTextToCrlf, LineEndsBecomeCrLf) {
    const char text[] = "a\nb\r\nc\r\0d\n";
    TArray<char> out;
    // sizeof counts the literal's own zero, so 11 bytes go in: two CRs and two zeros are dropped,
    // three LFs gain a CR, and 10 bytes come out.
    DiagTextToCrlf(text, sizeof(text), &out);
    EXPECT_EQ(std::string("a\r\nb\r\ncd\r\n"), std::string(out.Ptr(), out.Count()));
}

// A one-shot HTTP server on the loopback address.
struct HttpPeer {
    int listener = -1;
    uint16_t port = 0;
    std::string reply;
    HThread thread = nullptr;

    // Port 0 lets the system pick a free port, which getsockname then reads back. The socket
    // listens before the constructor returns, so a client can connect at once even if the thread
    // has not reached accept.
    explicit HttpPeer(std::string body) : reply(std::move(body)) {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        socklen_t size = sizeof(addr);
        getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &size);
        port = ntohs(addr.sin_port);
        // Only one connection is accepted, but the kernel completes others in the backlog, which
        // is enough for a client that just tests the connect.
        listen(listener, 8);
        thread = ThreadCreate(Serve, uintptr_t(this), u"HttpPeer");
    }
    // The shutdown wakes a thread still in accept when no client came. The listener is closed
    // after the join, so the thread cannot meet a descriptor number given out anew.
    ~HttpPeer() {
        shutdown(listener, SHUT_RDWR);
        ThreadWait(thread, 10000);
        close(listener);
    }
    static uint32_t Serve(HExeThread* self) {
        HttpPeer* peer = reinterpret_cast<HttpPeer*>(self->param);
        const int fd = accept(peer->listener, nullptr, nullptr);
        if (fd < 0)
            return 0;
        std::string request;
        char buffer[1024];
        // Reads the request up to its blank line before answering; closing with unread bytes could
        // reset the connection and lose the reply.
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
            if (got <= 0)
                break;
            request.append(buffer, size_t(got));
        }
        // MSG_NOSIGNAL turns a client that has already gone into an error instead of a SIGPIPE
        // that would end the test process.
        send(fd, peer->reply.data(), peer->reply.size(), MSG_NOSIGNAL);
        close(fd);
        return 0;
    }
};

// Names ending in ".test" are the loopback address, except "missing.test".
uint32_t FakeResolve(const char* host, uint32_t* addresses, uint32_t) {
    const std::string name(host);
    // The size is checked first, because for a name of 3 characters size() - 5 would wrap to a
    // huge position and substr would throw.
    if (name == "missing.test" || name.size() < 5 || name.substr(name.size() - 5) != ".test")
        return 0;
    addresses[0] = htonl(INADDR_LOOPBACK);
    return 1;
}

struct Outcome {
    COsEvent done{true};
    bool canceled = false;
    uint32_t rows[DIAG_TESTS] = {};
};

// Adds 1 for a start and 10 for an end, so 11 means one of each, while 1 is a test that never
// ended and 22 one that ran twice.
void OnRow(void* context, uint32_t test, bool complete) {
    static_cast<Outcome*>(context)->rows[test] += complete ? 10 : 1;
}
void OnFinished(void* context, bool canceled) {
    Outcome* outcome = static_cast<Outcome*>(context);
    outcome->canceled = canceled;
    outcome->done.Set();
}

class DiagRun : public ::testing::Test {
protected:
    void SetUp() override { DiagSetResolver(FakeResolve); }
    // The run is stopped before the resolver goes, so that no lookup of this run turns to the
    // system. When the test has stopped it already, DiagTestsStop does nothing.
    void TearDown() override {
        DiagTestsStop();
        DiagSetResolver(nullptr);
    }
    // The outcome must outlive the run, which writes to it from its own thread. The log is read
    // only after DiagTestsStop has joined that thread.
    std::string RunAll(const DiagConfig& config, Outcome* outcome, bool cancelAtOnce = false) {
        char16_t path[260];
        DiagGetLogFileName(Testing::Wide(m_dir.Path()).c_str(), path, 260);
        EXPECT_EQ(m_dir.File("NetworkDiag.log"), Testing::Utf8(path));
        EXPECT_TRUE(DiagTestsStart(path, config, {OnRow, OnFinished, outcome}));
        if (cancelAtOnce)
            DiagTestsCancel();
        EXPECT_TRUE(outcome->done.Wait(60000));
        DiagTestsStop();
        return m_dir.Read("NetworkDiag.log");
    }
    Testing::TempDir m_dir;
};

TEST_F(DiagRun, AllSixTestsWriteTheirSectionsWithCrLf) {
    HttpPeer web("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<html><BODY>203.0.113.7</body></html>");
    const int closed = socket(AF_INET, SOCK_STREAM, 0);  // bound but not listening: refuses
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The socket stays open until the run has ended, so that no other program can take the port
    // and accept the connects.
    bind(closed, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t size = sizeof(addr);
    getsockname(closed, reinterpret_cast<sockaddr*>(&addr), &size);

    DiagConfig config = DiagDefaultConfig();
    config.externalHost = "web.test";
    config.externalPort = web.port;
    config.serverHosts[0] = "srv.test";
    config.serverHosts[1] = "missing.test";
    config.serverHosts[2] = "missing.test";
    config.serverHosts[3] = "missing.test";
    // Both ports are the refusing one, since the default 6112 and 80 could have a real server on
    // this machine.
    config.serverPorts[0] = ntohs(addr.sin_port);
    config.serverPorts[1] = ntohs(addr.sin_port);
    config.routeHost = "missing.test";
    Outcome outcome;
    const std::string text = RunAll(config, &outcome);
    close(closed);

    EXPECT_FALSE(outcome.canceled);
    for (uint32_t test = 0; test < DIAG_TESTS; ++test) {
        EXPECT_EQ(11u, outcome.rows[test]) << test;
        EXPECT_NE(std::string::npos, text.find("= " + Testing::Utf8(DiagTestLabel(test)) + "\r\n")) << test;
    }
    EXPECT_EQ(0u, text.find("Halvane diagnostic utility ["));
    EXPECT_NE(std::string::npos, text.find(std::string(78, '=') + "\r\n"));
    EXPECT_NE(std::string::npos, text.find("*--> ip addr  <--*"));
    EXPECT_NE(std::string::npos, text.find("*--> ss -n  <--*"));
    EXPECT_NE(std::string::npos, text.find("\r\n203.0.113.7\r\n\r\n"));
    EXPECT_NE(std::string::npos, text.find("srv.test\r\n"));
    EXPECT_NE(std::string::npos,
              text.find("127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + " - connect failed"));
    EXPECT_NE(std::string::npos, text.find("missing.test - address lookup failed\r\n"));
    // The graphics report: the kernel's graphics devices and the display, under their own command.
    EXPECT_NE(std::string::npos, text.find("*--> cat /sys/class/drm/card*/device/uevent"));
    EXPECT_NE(std::string::npos, text.find("\r\nDISPLAY="));
    EXPECT_NE(std::string::npos, text.find("Completed in "));
    EXPECT_NE(std::string::npos, text.find("= Result\r\n"));
    EXPECT_EQ(text.size() - strlen("Test complete\r\n<EOF>\r\n"), text.rfind("Test complete\r\n<EOF>\r\n"));
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << i;
        }
    }
}

TEST_F(DiagRun, ConnectSucceedsAndAReplyWithoutBodyIsInvalid) {
    HttpPeer web("HTTP/1.1 200 OK\r\n\r\nno tags here");
    HttpPeer server("");
    DiagConfig config = DiagDefaultConfig();
    config.externalHost = "web.test";
    config.externalPort = web.port;
    for (const char*& host : config.serverHosts)
        host = "missing.test";
    config.serverHosts[0] = "srv.test";
    config.serverPorts[0] = server.port;
    config.serverPorts[1] = server.port;
    config.routeHost = "srv.test";  // the route command runs against the loopback address
    Outcome outcome;
    const std::string text = RunAll(config, &outcome);
    EXPECT_NE(std::string::npos, text.find("*--> tracepath -n 127.0.0.1 <--*\r\n"));
    EXPECT_NE(std::string::npos, text.find("Invalid http response\r\n"));
    EXPECT_NE(std::string::npos,
              text.find("127.0.0.1:" + std::to_string(server.port) + " - connect succeeded"));
}

TEST_F(DiagRun, CancelEndsWithTheCanceledResult) {
    DiagConfig config = DiagDefaultConfig();
    config.externalHost = config.routeHost = "missing.test";
    for (const char*& host : config.serverHosts)
        host = "missing.test";
    Outcome outcome;
    const std::string text = RunAll(config, &outcome, true);
    EXPECT_TRUE(outcome.canceled);
    EXPECT_EQ(text.size() - strlen("Test canceled\r\n<EOF>\r\n"), text.rfind("Test canceled\r\n<EOF>\r\n"));
}

// A resolver that holds "slow.test" until released, telling when it has started.
COsEvent s_slowAsked{true};
COsEvent s_slowRelease{true};
uint32_t SlowResolve(const char* host, uint32_t* addresses, uint32_t max) {
    if (!strcmp(host, "slow.test")) {
        // Signals before it blocks, so the test cancels only once the lookup is really under way.
        // The two-minute limit lets the thread go on if it is never released.
        s_slowAsked.Set();
        s_slowRelease.Wait(120000);
    }
    return FakeResolve(host, addresses, max);
}

// The tests look their hosts up through the lookup thread: a cancel while a lookup is outstanding
// gives it up (the resolver's late answer is dropped or used, whichever comes first) and the run
// ends canceled without running the tests after it.
TEST_F(DiagRun, ACancelWhileALookupIsOutstandingEndsTheRun) {
    DiagSetResolver(SlowResolve);
    s_slowAsked.Reset();
    s_slowRelease.Reset();
    DiagConfig config = DiagDefaultConfig();
    config.externalHost = "slow.test";
    config.routeHost = "missing.test";
    for (const char*& host : config.serverHosts)
        host = "missing.test";
    char16_t path[260];
    DiagGetLogFileName(Testing::Wide(m_dir.Path()).c_str(), path, 260);
    Outcome outcome;
    ASSERT_TRUE(DiagTestsStart(path, config, {OnRow, OnFinished, &outcome}));
    ASSERT_TRUE(s_slowAsked.Wait(60000));
    // Cancel goes before the release. The other way round the lookup could be answered first and
    // the run go on to connect.
    DiagTestsCancel();
    s_slowRelease.Set();
    EXPECT_TRUE(outcome.done.Wait(60000));
    DiagTestsStop();
    EXPECT_TRUE(outcome.canceled);
    const std::string text = m_dir.Read("NetworkDiag.log");
    // The lookups of missing.test belong to the tests after this one, so a line for it would show
    // that they ran.
    EXPECT_EQ(std::string::npos, text.find("missing.test - address lookup failed"));
    EXPECT_NE(std::string::npos, text.find("Test canceled\r\n<EOF>\r\n"));
}

TEST_F(DiagRun, HeadlessRunReportsCompletion) {
    DiagConfig config = DiagDefaultConfig();
    config.externalHost = config.routeHost = "missing.test";
    for (const char*& host : config.serverHosts)
        host = "missing.test";
    const std::string path = m_dir.File("NetworkDiag.log");
    // Every lookup fails here and the result is still 1: it tells that the run went through, not
    // that the hosts were reached.
    EXPECT_EQ(1, DiagRunHeadless(Testing::Wide(path).c_str(), config));
    EXPECT_NE(std::string::npos, m_dir.Read("NetworkDiag.log").find("Test complete\r\n<EOF>\r\n"));
}

// ---- The dialog, in a real window ----

struct DialogRun {
    bool cancel = false;         // close the window while the external-address test runs
    bool viewer = false;         // a launcher for the log's viewer is installed
    bool launcherFails = false;  // it ends without opening the log (no viewer behind it)
    // The hook may be called many times with the same state; this flag and the next make each push
    // happen once.
    bool acted = false;
    bool closed = false;
    // Set by the dialog's thread once the window shows the cancel taken; the tests' thread waits
    // for it before the external-address test looks its host up, so the cancel cannot come too
    // late however slowly the window first shows.
    std::atomic<bool> canceling{false};
    std::string opened;
    std::string lastButton;
    bool caption = false;
    bool resultsShown = false;
    std::string results[DIAG_TESTS];
};
// The hooks take no context of their own, so they find the current case here. It points at a local
// of DialogChecks and must be set before the dialog runs.
DialogRun* s_dialogRun;

// Takes a copy of the event, so the caller can change and push its own again. The window id lies
// in a different member of the SDL union for window and mouse events.
void PushToWindow(OsWnd* window, SDL_Event e) {
    const uint32_t id = SDL_GetWindowID(reinterpret_cast<SDL_Window*>(window));
    if (e.type == SDL_WINDOWEVENT)
        e.window.windowID = id;
    else
        e.button.windowID = id;
    SDL_PushEvent(&e);
}

void ClickAt(OsWnd* window, int32_t x, int32_t y) {
    SDL_Event click = {};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = SDL_BUTTON_LEFT;
    click.button.x = x;
    click.button.y = y;
    PushToWindow(window, click);
    click.type = SDL_MOUSEBUTTONUP;
    PushToWindow(window, click);
}

// Plays the user. In a cancel case it closes the window once row 2 shows that it is testing.
// Otherwise it clicks when the run is done and, if the results then show in the window, clicks
// again to close it.
void DialogHook(OsWnd* window, const DiagDialogView& view) {
    DialogRun* run = s_dialogRun;
    if (view.state == DIAG_STATE_CANCELING)
        run->canceling = true;
    run->lastButton = view.button;
    run->caption = view.caption;
    for (uint32_t i = 0; i < DIAG_TESTS; ++i)
        run->results[i] = view.results[i];
    if (run->cancel && !run->acted && view.state == DIAG_STATE_RUNNING && run->results[2] == "Testing...") {
        run->acted = true;
        SDL_Event close = {};
        close.type = SDL_WINDOWEVENT;
        close.window.event = SDL_WINDOWEVENT_CLOSE;
        PushToWindow(window, close);
    } else if (!run->cancel && !run->acted && view.state == DIAG_STATE_DONE) {
        run->acted = true;
        ClickAt(window, view.buttonX, view.buttonY);  // "&View results"
    } else if (!run->cancel && !run->closed && view.state == DIAG_STATE_RESULTS) {
        // The results show in the window; its button closes it.
        run->resultsShown = true;
        run->closed = true;
        ClickAt(window, view.buttonX, view.buttonY);
    }
}

bool RecordOpen(const char* url) {
    s_dialogRun->opened = url;
    // False plays a system without a launcher; after true, LauncherFailed tells whether the
    // launcher gave up.
    return s_dialogRun->viewer;
}

bool LauncherFailed() {
    return s_dialogRun->launcherFails;
}

// The dialog's resolver: when the run is to be canceled, the external-address test's lookup waits
// until the window has taken the cancel (at most two minutes).
uint32_t DialogResolve(const char* host, uint32_t* addresses, uint32_t max) {
    const DialogRun* run = s_dialogRun;
    if (run->cancel && !strcmp(host, "web.test"))
        for (uint32_t waited = 0; !run->canceling && waited < 120000; waited += 10)
            ExeSleep(10);
    return FakeResolve(host, addresses, max);
}

// Runs the dialog in a child on the display; the child's exit code tells the result.
void DialogChecks(bool cancel, bool viewer, bool launcherFails, const std::string& dir) {
    DiagSetResolver(DialogResolve);
    HttpPeer web("HTTP/1.1 200 OK\r\n\r\n<body>203.0.113.7</body>");
    // A peer that takes the request and never answers holds the external-address test.
    const int silent = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(silent, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t size = sizeof(addr);
    getsockname(silent, reinterpret_cast<sockaddr*>(&addr), &size);
    // Nothing calls accept: the kernel completes the connect and takes the request, and the client
    // then waits for an answer until it is canceled or runs out of time.
    listen(silent, 4);

    DiagConfig config = DiagDefaultConfig();
    config.externalHost = "web.test";
    config.externalPort = cancel ? ntohs(addr.sin_port) : web.port;
    for (const char*& host : config.serverHosts)
        host = "missing.test";
    config.routeHost = "missing.test";
    DialogRun run;
    run.cancel = cancel;
    run.viewer = viewer;
    run.launcherFails = launcherFails;
    s_dialogRun = &run;
    DiagSetDialogHook(DialogHook);
    UrlSetOpenHook(RecordOpen);
    UrlSetOpenFailedHook(LauncherFailed);
    // The window the player was in: it has the keyboard again once the dialog has gone.
    SDL_Init(SDL_INIT_VIDEO);
    SDL_Window* game = SDL_CreateWindow("game", 0, 0, 200, 100, SDL_WINDOW_SHOWN);
    ASSERT_TRUE(game) << SDL_GetError();
    SDL_SetWindowInputFocus(game);
    // Focus changes arrive as events, so the queue is pumped and emptied on every try before the
    // focus is asked for.
    const auto keyboardIn = [](SDL_Window* window) {
        return Testing::WaitUntil(
            [&] {
                SDL_PumpEvents();
                SDL_Event ignored;
                while (SDL_PollEvent(&ignored)) {
                }
                return SDL_GetKeyboardFocus() == window;
            },
            20000);
    };
    // The game window must hold the keyboard before the dialog opens, or the later check would not
    // show that it came back.
    ASSERT_TRUE(keyboardIn(game));
    const std::string path = dir + "/NetworkDiag.log";
    const int result = DiagRunDialog(Testing::Wide(path).c_str(), config);
    DiagSetDialogHook(nullptr);
    close(silent);
    EXPECT_TRUE(keyboardIn(game)) << "the keyboard is back in the window the dialog was shown over";
    SDL_DestroyWindow(game);
    // No window manager runs on the display: the dialog draws its own title and close box.
    EXPECT_TRUE(run.caption);

    std::string text;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof(buffer), f)) > 0)
            text.append(buffer, got);
        fclose(f);
    }
    if (cancel) {
        EXPECT_EQ(0, result);
        EXPECT_TRUE(run.opened.empty());
        EXPECT_FALSE(run.resultsShown);
        EXPECT_NE(std::string::npos, text.find("Test canceled\r\n<EOF>\r\n"));
    } else {
        EXPECT_EQ(1, result);
        EXPECT_EQ(path, run.opened) << "View results hands the log to the system's viewer";
        // The viewer takes it and the tool is done; without one the results show in the dialog.
        const bool viewed = viewer && !launcherFails;
        // When a launcher is there but fails, viewed is false: the results must have shown, and
        // the last button seen is the one that closes them. With a working viewer the button never
        // gets that far.
        EXPECT_EQ(!viewed, run.resultsShown);
        EXPECT_EQ(viewed ? "&View results" : "&Close", run.lastButton);
        for (uint32_t i = 0; i < DIAG_TESTS; ++i)
            EXPECT_EQ("Complete", run.results[i]) << i;
        EXPECT_NE(std::string::npos, text.find("Test complete\r\n<EOF>\r\n"));
    }
}

TEST(DiagDialog, RunsToViewResultsOrClosesOnCancelUnderXvfb) {
    Testing::XvfbDisplay xvfb;
    ASSERT_TRUE(xvfb.Running()) << "Xvfb could not be started: " << xvfb.Error();
    // Both variables are set before the children start, so SDL in each of them opens this display
    // through its x11 driver.
    Testing::EnvScope display("DISPLAY", xvfb.Name().c_str());
    Testing::EnvScope driver("SDL_VIDEODRIVER", "x11");
    const struct {
        bool cancel, viewer, launcherFails;
        const char* name;
    } ways[] = {{false, true, false, "view results with a viewer"},
                {false, false, false, "view results without a launcher"},
                {false, true, true, "view results with a launcher but no viewer"},
                {true, false, false, "cancel"}};
    // Each way has its own directory and its own child, so no log, hook or SDL state carries over
    // from one to the next.
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        Testing::TempDir dir;
        Testing::ExpectChecksInChild(
            [&] { DialogChecks(way.cancel, way.viewer, way.launcherFails, dir.Path()); });
    }
}

}  // namespace
