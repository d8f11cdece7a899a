/*
 * Checks the report mail below the dialog: how a server text is split, how the message is
 * formatted, and how the SMTP exchange runs. Each exchange test fills an ErrMailJob through the
 * Mail helper and calls ErrMailRun directly on the test's thread, where 0 means sent and 1 failed.
 * The scripted server shows the raw bytes on the wire, while a separate Python server shows what a
 * receiver makes of them after decoding.
 */
#include "Base/Os/Exe/ErrDump/EdDialog.h"
#include "Testing/Process.h"
#include "Testing/SmtpServer.h"
#include "Testing/Testing.h"

#include <cstdio>
#include <string>

namespace {

// Owns the report text that the job points into, so it must outlive the job's use and must not be
// copied or moved: the copy's job would still point at the first object's string.
struct Mail {
    ErrMailJob job;
    std::string text;

    Mail(uint16_t port, const char* recipients, std::string report) : text(std::move(report)) {
        job.text = text.c_str();
        job.textBytes = uint32_t(text.size());
        ErrMailSetServer(&job, ("127.0.0.1:" + std::to_string(port)).c_str());
        snprintf(job.sender, sizeof(job.sender), "player@example.test");
        snprintf(job.subject, sizeof(job.subject), "Error:Assertion Vh (Probe.cpp:42)");
        // With empty notes the body ends after the reply address, as the exact exchange below
        // shows.
        job.notes[0] = 0;
        snprintf(job.recipients, sizeof(job.recipients), "%s", recipients);
        job.noReply = ERR_NO_REPLY;
        job.domain = ERR_MAIL_DOMAIN;
    }
};

// Formats without any connection, for tests that look only at the message text.
std::string Message(const ErrMailJob& job) {
    char out[8192];
    ErrMailFormatMessage(job, out, sizeof(out));
    return out;
}

}  // namespace

TEST(CrashMail, ServerTextGivesHostAndPort) {
    ErrMailJob job;
    ErrMailSetServer(&job, "mail.example.test");
    EXPECT_STREQ("mail.example.test", job.server);
    // Without a port in the text, SMTP's standard port 25 is used. The same job is then set again,
    // which must replace both host and port.
    EXPECT_EQ(25u, job.port);
    ErrMailSetServer(&job, "mail.example.test:6112");
    EXPECT_STREQ("mail.example.test", job.server);
    EXPECT_EQ(6112u, job.port);
}

TEST(CrashMail, ExchangeWithScriptedServerIsExactToTheByte) {
    Testing::SmtpScript script;
    // Continuation lines carry '-' as their fourth character: only the last line answers.
    script.greeting = "220-welcome\r\n220-more\r\n220 ready\r\n";
    script.helo = "250-hello\r\n250-SIZE 1000\r\n250 done\r\n";
    Testing::CSmtpServer server(script);
    Mail mail(server.Port(), "a@example.test; b@example.test", "*--> Crash <--*\r\nAssertion: x\r\n");
    EXPECT_EQ(0u, ErrMailRun(&mail.job));
    // The byte 0x08 precedes the first command. The list "a; b" gives one rcpt command per address
    // with the space skipped, while the To header keeps it as written. The envelope names the
    // no-reply address; the player's own appears only in the body.
    const std::string expected = std::string("\x08") + "helo halvane.invalid\r\n" +
                                 "mail from:<noreply@halvane.invalid>\r\n" + "rcpt to:<a@example.test>\r\n" +
                                 "rcpt to:<b@example.test>\r\n" + "data\r\n" +
                                 "From: noreply@halvane.invalid <noreply@halvane.invalid>\r\n"
                                 "To: a@example.test; b@example.test\r\n"
                                 "Subject: Error:Assertion Vh (Probe.cpp:42)\r\n"
                                 "Content-Type: text/plain; charset=\"utf-8\"\r\n\r\n"
                                 "*--> Crash <--*\r\nAssertion: x\r\n"
                                 "\r\n*--> Email from <--*\r\nplayer@example.test\r\n\r\n"
                                 "\r\n.\r\n"
                                 "quit\r\n";
    EXPECT_EQ(expected, server.Transcript());
}

// A line of the report that is a single '.' would end the message early, and the rest would be
// read as commands: such lines are doubled, and every line ends in CR LF.
TEST(CrashMail, MessageBodyIsDotStuffedWithCrLfLines) {
    Mail mail(25, "a@example.test", ".\nquit\r\n..two\rthree\n");
    snprintf(mail.job.notes, sizeof(mail.job.notes), "User notes:\r\n.\r\n");
    const std::string message = Message(mail.job);
    // Any line that starts with a dot gains one, not just a lone dot: "." becomes ".." and "..two"
    // becomes "...two". LF, CR LF and a bare CR each turn into one CR LF.
    EXPECT_NE(std::string::npos,
              message.find("\r\n\r\n..\r\nquit\r\n...two\r\nthree\r\n\r\n*--> Email from"));
    // The notes are stuffed in the same way; the single dot after them is the real end of the
    // message.
    EXPECT_NE(std::string::npos, message.find("User notes:\r\n..\r\n\r\n.\r\n"));
    for (size_t i = 0; i < message.size(); ++i) {
        if (message[i] == '\n') {
            EXPECT_EQ('\r', message[i - 1]) << i;
        }
        // At the last character, index i + 1 reads the string's terminating null, which is
        // permitted and makes a trailing CR fail the check.
        if (message[i] == '\r') {
            EXPECT_EQ('\n', message[i + 1]) << i;
        }
    }
}

TEST(CrashMail, RefusedOrClosedExchangeFails) {
    Testing::SmtpScript refuse;
    // The three failures come at different stages: a refused recipient, a connection closed after
    // the greeting, and no connection at all. Each must give 1.
    refuse.rcpt = "550 no such user\r\n";
    Testing::CSmtpServer refusing(refuse);
    Mail first(refusing.Port(), "a@example.test", "report");
    EXPECT_EQ(1u, ErrMailRun(&first.job));

    Testing::SmtpScript closing;
    closing.closeAfterGreeting = true;
    Testing::CSmtpServer closed(closing);
    Mail second(closed.Port(), "a@example.test", "report");
    EXPECT_EQ(1u, ErrMailRun(&second.job));

    Mail nobody(1, "a@example.test", "report");  // nothing listens on port 1
    EXPECT_EQ(1u, ErrMailRun(&nobody.job));
}

TEST(CrashMail, RealServerReceivesTheReportIntact) {
    Testing::TempDir dir;
    const std::string command =
        "/usr/bin/python3 " + Testing::ProgramBeside("SmtpPeer.py") + " " + dir.Path();
    FILE* peer = popen(command.c_str(), "r");
    ASSERT_TRUE(peer);
    char line[32] = {};
    // The peer prints its port as its first line, and reading it also waits until the peer has
    // started.
    const bool started = fgets(line, sizeof(line), peer) != nullptr;
    if (!started) {
        // FAIL returns from the test, so the pipe has to be closed before it.
        pclose(peer);
        FAIL() << "the SMTP peer (python3-aiosmtpd) did not start";
    }
    const std::string report = "*--> Crash <--*\r\n.\r\nline after a dot\nbare\rend\r\n";
    Mail mail(uint16_t(std::stoi(line)), "a@example.test;b@example.test", report);
    EXPECT_EQ(0u, ErrMailRun(&mail.job));
    // Waits for the peer to exit, so the files it leaves in the folder are complete before they
    // are read.
    pclose(peer);
    EXPECT_EQ("noreply@halvane.invalid", dir.Read("mail_from"));
    EXPECT_EQ("a@example.test;b@example.test", dir.Read("rcpt_tos"));
    const std::string content = dir.Read("content");
    // The receiver has removed the stuffing, so the lone dot is single again and the text after it
    // survived. The line ends stay converted: "bare\rend" arrives as two lines.
    EXPECT_NE(
        std::string::npos,
        content.find(
            "\r\n\r\n*--> Crash <--*\r\n.\r\nline after a dot\r\nbare\r\nend\r\n\r\n*--> Email from <--*"
            "\r\nplayer@example.test\r\n"))
        << content;
    EXPECT_NE(std::string::npos, content.find("Subject: Error:Assertion Vh (Probe.cpp:42)\r\n"));
}
