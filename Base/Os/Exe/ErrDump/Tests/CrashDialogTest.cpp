/*
 * Drives the crash report dialog in two ways. Inside the test process, a CErrDialog built from
 * fixed parameters gets its commands and timer ticks by direct calls and mails to a scripted SMTP
 * server on the loopback address. A send is started by a command and its outcome is picked up by
 * later Timer calls, so a test sends, runs the timer until it disarms, and only then reads status,
 * message and transcript. Outside it, the CrashProbe program is run as a process and judged by its
 * exit code, its error output and the mail that arrived.
 */
#include "Base/Os/Clock.h"
#include "Base/Os/Exe/ErrDump/EdDialog.h"
#include "Base/Os/Thread.h"
#include "Testing/Process.h"
#include "Testing/SmtpServer.h"
#include "Testing/Testing.h"

#include <cstring>
#include <string>

namespace {

// The position decides the use: entry 0 is expected on the send button, 9 on the details button, 6
// and 7 as the closing messages, and 8 is the countdown format, whose %u takes the seconds left.
const char* const s_texts[ERR_CRASH_TEXTS] = {"&Send",          "Don't send",      "t2",    "t3",
                                              "&Notes",         "&Reply",          "sent!", "failed!",
                                              "Cancel send:%u", "Sho&w details >>"};

class CrashDialog : public ::testing::Test {
protected:
    // The result's server pointer leads into m_server, so a second call changes the text behind an
    // earlier result. A test that needs two dialogs finishes the first one's send before it asks
    // for parameters again.
    ErrDialogParams Params(uint16_t port, uint32_t timeoutMs = ERR_MAIL_TIMEOUT_MS) {
        m_server = "127.0.0.1:" + std::to_string(port);
        ErrDialogParams p = {};
        p.programName = "Vh";
        p.kind = "Assertion";
        p.sourceFile = "Game\\Probe\\Probe.cpp";
        p.line = 42;
        p.capacity = 0x80000;
        p.text = "*--> Crash <--*\r\n";
        // Copies the ten pointers, not the characters; the literals live as long as the program.
        memcpy(p.crashTexts, s_texts, sizeof(s_texts));
        p.replyAddress = "player@example.test";
        p.server = m_server.c_str();
        p.recipients = "reports@example.test";
        p.timeoutMs = timeoutMs;
        return p;
    }

    // Ticks the dialog's timer until it disarms, within a bound.
    static void RunTimer(CErrDialog& dialog) {
        // The timer is polled with the real clock because the mail's outcome reaches the dialog
        // through it. When the bound runs out nothing fails here; the caller's check of the status
        // shows it.
        Testing::WaitUntil(
            [&] {
                dialog.Timer(OsGetTickMs());
                return !dialog.TimerArmed();
            },
            10000);
    }

    std::string m_server;
};

}  // namespace

TEST_F(CrashDialog, StartsWithNineControlsAndTheDetailsHidden) {
    // Nothing is sent in this test, so the port is only a filler.
    CErrDialog dialog(Params(1));
    EXPECT_STREQ("&Send", dialog.Control(ERR_ID_SEND)->text);
    EXPECT_STREQ("Sho&w details >>", dialog.Control(ERR_ID_DETAILS)->text);
    EXPECT_FALSE(dialog.Control(ERR_ID_DETAILS_EDIT)->visible);
    EXPECT_TRUE(dialog.ReplyChecked());
    EXPECT_EQ(ERR_DIALOG_IDLE, dialog.Status());

    // The dialog grows by the distance between the two edits' bottoms, half of it upwards.
    dialog.Command(ERR_ID_DETAILS, 0);
    // Opening the details adds 130 to the height, and 130 / 2 = 65 moves the top to -65, which
    // keeps the middle of the dialog where it was.
    EXPECT_EQ(ERR_DIALOG_HEIGHT + 130, dialog.Height());
    EXPECT_EQ(-65, dialog.Top());
    EXPECT_TRUE(dialog.Control(ERR_ID_DETAILS_EDIT)->visible);
    EXPECT_FALSE(dialog.Control(ERR_ID_DETAILS)->visible);
    EXPECT_FALSE(dialog.Ended());
    dialog.Command(ERR_ID_CANCEL, 0);
    EXPECT_TRUE(dialog.Ended());
}

TEST_F(CrashDialog, SendingCountsDownThenEndsWithTheSentText) {
    Testing::CSmtpServer server({});
    CErrDialog dialog(Params(server.Port()));
    dialog.SetNotes("it broke");
    const uint32_t now = OsGetTickMs();
    dialog.Command(ERR_ID_SEND, now);
    EXPECT_EQ(ERR_DIALOG_SENDING, dialog.Status());
    EXPECT_STREQ("Cancel send:60", dialog.Control(ERR_ID_SEND)->text);
    // The tick is passed in, so no real waiting is needed: of 60 seconds, 1500 ms are gone and
    // 58.5 s remain, shown as 58 because the fraction is dropped.
    dialog.Timer(now + 1500);
    EXPECT_STREQ("Cancel send:58", dialog.Control(ERR_ID_SEND)->text);
    EXPECT_FALSE(dialog.Control(ERR_ID_REPLY_CHECK)->visible);
    EXPECT_FALSE(dialog.Control(ERR_ID_CANCEL)->visible);
    EXPECT_FALSE(dialog.Control(ERR_ID_NOTES)->enabled);
    RunTimer(dialog);
    EXPECT_EQ(ERR_DIALOG_SENT, dialog.Status());
    EXPECT_STREQ("sent!", dialog.TakeMessage());
    EXPECT_TRUE(dialog.Ended());
    const std::string transcript = server.Transcript();
    // The subject carries only the file name of "Game\Probe\Probe.cpp", and "(notes)" is there
    // because notes were entered.
    EXPECT_NE(std::string::npos, transcript.find("Subject: Error:Assertion Vh (Probe.cpp:42) (notes)\r\n"));
    EXPECT_NE(std::string::npos, transcript.find("*--> Email from <--*\r\nplayer@example.test\r\n\r\n"
                                                 "User notes:\r\nit broke\r\n\r\n.\r\n"));
}

TEST_F(CrashDialog, FailedOrTimedOutSendShowsTheFailureAndWaitsForClose) {
    Testing::SmtpScript refuse;
    // The server refuses the sender, so the exchange ends by an answer and not by the time limit.
    // Unlike a sent report, a failed one leaves the dialog open until the player closes it.
    refuse.mail = "550 go away\r\n";
    Testing::CSmtpServer refusing(refuse);
    CErrDialog failed(Params(refusing.Port()));
    failed.SetReplyChecked(false);
    failed.Command(ERR_ID_SEND, OsGetTickMs());
    RunTimer(failed);
    EXPECT_EQ(ERR_DIALOG_FAILED, failed.Status());
    EXPECT_STREQ("failed!", failed.TakeMessage());
    EXPECT_FALSE(failed.Ended());
    EXPECT_STREQ(ERR_NO_REPLY, failed.Job().sender);  // the check box was cleared
    failed.Command(ERR_ID_SEND, OsGetTickMs());       // one attempt per dialog
    EXPECT_EQ(1u, failed.Attempts());
    failed.Command(ERR_ID_CANCEL, OsGetTickMs());
    EXPECT_TRUE(failed.Ended());

    Testing::SmtpScript mute;
    mute.silent = true;
    Testing::CSmtpServer silent(mute);
    // A server that never answers leaves only the time limit to end the send; 300 ms replaces the
    // default to keep the test short.
    CErrDialog timedOut(Params(silent.Port(), 300));
    timedOut.Command(ERR_ID_SEND, OsGetTickMs());
    RunTimer(timedOut);
    EXPECT_EQ(ERR_DIALOG_FAILED, timedOut.Status());
    EXPECT_STREQ("failed!", timedOut.TakeMessage());
}

// The failing program runs the dialog in a child process of its own; headless, it answers from
// the environment and mails the report.
TEST_F(CrashDialog, ChildProcessRunsHeadlessAndMailsTheReport) {
    Testing::CSmtpServer server({});
    Testing::TempDir dir;
    // The settings go in through the environment, which the dialog's child process inherits from
    // the probe. Leak detection is off because in a sanitizer build it could add output and change
    // the exit code.
    const auto result =
        Testing::RunProcess({Testing::ProgramBeside("CrashProbe"), dir.Path(), "assert"},
                            {"HV_CRASH_DIALOG=send", "HV_CRASH_NOTES=my notes", "ASAN_OPTIONS=detect_leaks=0",
                             "HV_PROBE_MAIL_SERVER=127.0.0.1:" + std::to_string(server.Port())});
    EXPECT_EQ(1, result.exitCode);
    EXPECT_NE(std::string::npos, result.err.find("CrashProbe: Your error log has been sent to Halvane."))
        << result.err;
    const std::string transcript = server.Transcript();
    EXPECT_NE(std::string::npos, transcript.find("rcpt to:<reports@example.test>\r\n"));
    EXPECT_NE(std::string::npos,
              transcript.find("Subject: Error:Assertion CrashProbe (Probe.cpp:42) (notes)\r\n"));
    // The blank line ends the mail's headers, so this also checks that the report opens the body.
    EXPECT_NE(std::string::npos, transcript.find("\r\n\r\n*--> Crash <--*\r\nAssertion: probe < limit\r\n"));
    EXPECT_NE(std::string::npos, transcript.find("player@example.test\r\n\r\nUser notes:\r\nmy notes\r\n"));
}

TEST(CrashDialogChoice, AWindowUnlessThereIsNoDisplayOrAScriptedAnswer) {
    struct Case {
        const char* display;
        const char* answer;
        const char* ci;
        bool headless;
    };
    // An empty answer differs from an unset one: with display ":5" it still makes the dialog
    // headless. An empty DISPLAY counts as no display, so the last row is headless without any
    // answer.
    const Case cases[] = {
        {":5", nullptr, "true", false},  // the machine's CI flag is not the program's business
        {":5", "", nullptr, true},
        {":5", "send", nullptr, true},
        {"", nullptr, nullptr, true},
    };
    for (const Case& c : cases) {
        Testing::EnvScope display("DISPLAY", c.display);
        // Removed for each row, so that a Wayland session on the test machine cannot stand in for
        // the display under test.
        Testing::EnvScope wayland("WAYLAND_DISPLAY", nullptr);
        Testing::EnvScope answer("HV_CRASH_DIALOG", c.answer);
        Testing::EnvScope ci("CI", c.ci);
        EXPECT_EQ(c.headless, ErrDialogHeadlessWanted())
            << c.display << " " << (c.answer ? c.answer : "(unset)") << " " << (c.ci ? c.ci : "(unset)");
    }
}

TEST_F(CrashDialog, DialogSwitchWithoutReportEndsCleanly) {
    // Descriptor 99 provides no report to the child. The empty HV_CRASH_DIALOG keeps it headless,
    // and the exit code 1 is the one for a report that was not sent.
    const auto result = Testing::RunProcess({Testing::ProgramBeside("CrashProbe"), "-crashdialog", "99"},
                                            {"HV_CRASH_DIALOG=", "ASAN_OPTIONS=detect_leaks=0"});
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(1, result.exitCode);
    EXPECT_NE(std::string::npos, result.err.find("no crash report to show"));
}
