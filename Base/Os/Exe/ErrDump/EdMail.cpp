// The report mail over SMTP.
#include "Base/Os/Exe/ErrDump/EdDialog.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Str.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace {

constexpr uint32_t REPLY_BUFFER = 1460;
constexpr uint32_t SEND_BUFFER = 4096;
// Set for both receiving and sending in ErrMailRun. When it runs out, send or recv fails, so a
// server that stops answering ends the exchange instead of holding the thread for good.
constexpr uint32_t SOCKET_TIMEOUT_S = 60;

// Where the message goes, a character at a time. Body text is normalised: every line ends in
// CR LF, and a line that starts with '.' gets a second one, so no line of the report or the
// notes can end the message early.
class CMailOut {
public:
    virtual ~CMailOut() = default;

    // Raw leaves m_lineStart and m_afterCr alone. It suits the commands and the end mark, which
    // must go out exactly as given.
    void Raw(const char* text) { Raw(text, StrLenA(text)); }
    void Raw(const char* text, uint32_t bytes) {
        for (uint32_t i = 0; i < bytes; ++i)
            Put(text[i]);
    }
    void Body(const char* text) { Body(text, StrLenA(text)); }
    void Body(const char* text, uint32_t bytes) {
        for (uint32_t i = 0; i < bytes; ++i) {
            const char c = text[i];
            // CR, LF and CR LF each become one CR LF. For "a\r\nb" the CR writes the pair and sets
            // m_afterCr, and the LF that follows is swallowed.
            if (c == '\r' || c == '\n') {
                if (c == '\n' && m_afterCr) {
                    // Cleared here so that only one LF is swallowed per CR: "\r\n\n" gives two
                    // line ends, not one.
                    m_afterCr = false;
                    continue;
                }
                Put('\r');
                Put('\n');
                m_afterCr = c == '\r';
                m_lineStart = true;
                continue;
            }
            m_afterCr = false;
            // SMTP ends the message at a line holding a single dot, and the receiver strips one
            // leading dot. A report line ".x" therefore goes out as "..x" and arrives unchanged.
            if (m_lineStart && c == '.')
                Put('.');
            m_lineStart = false;
            Put(c);
        }
    }

protected:
    virtual void Put(char c) = 0;

private:
    // Both flags live across calls to Body, because WriteMessage builds a line from several
    // pieces. A piece that starts with '.' in the middle of a line is not doubled.
    bool m_lineStart = true;
    bool m_afterCr = false;
};

// Gathers characters into a buffer and sends them when it is full, on Flush, or on destruction. It
// does not own the descriptor: ErrMailRun closes it after Exchange has returned and this
// destructor has run.
class CMailSender : public CMailOut {
public:
    explicit CMailSender(int fd) : m_fd(fd) {}
    ~CMailSender() override { Flush(); }

    bool Flush() {
        uint32_t done = 0;
        while (done < m_fill && !m_failed) {
            // MSG_NOSIGNAL turns a connection closed by the server into an error return; without
            // it SIGPIPE could end the process. send may also take only part of the data, hence
            // the loop.
            const ssize_t n = send(m_fd, m_buffer + done, m_fill - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                m_failed = true;
            else
                done += uint32_t(n);
        }
        // The buffer is emptied after a failure too. Put relies on this, since it stores a
        // character right after Flush and would otherwise write past the end. m_failed stays set,
        // so later flushes send nothing and report false.
        m_fill = 0;
        return !m_failed;
    }

private:
    void Put(char c) override {
        if (m_fill == sizeof(m_buffer))
            Flush();
        m_buffer[m_fill++] = c;
    }

    int m_fd;
    char m_buffer[SEND_BUFFER];
    uint32_t m_fill = 0;
    bool m_failed = false;
};

// A line begins with the pattern; '?' matches any character.
bool Matches(const char* line, uint32_t lineBytes, const char* pattern) {
    const uint32_t length = StrLenA(pattern);
    if (lineBytes < length)
        return false;
    for (uint32_t i = 0; i < length; ++i) {
        if (pattern[i] != '?' && pattern[i] != line[i])
            return false;
    }
    return true;
}

// The message as one run: headers, the report, the sender's section, the notes.
void WriteMessage(CMailOut& out, const ErrMailJob& job) {
    out.Body("From: ");
    out.Body(job.noReply);
    out.Body(" <");
    out.Body(job.noReply);
    out.Body(">\r\nTo: ");
    out.Body(job.recipients);
    out.Body("\r\nSubject: ");
    out.Body(job.subject);
    out.Body("\r\nContent-Type: text/plain; charset=\"utf-8\"");
    // The blank line ends the headers; what follows is the text of the mail.
    out.Body("\r\n\r\n");
    out.Body(job.text, job.textBytes);
    out.Body("\r\n*--> Email from <--*\r\n");
    out.Body(job.sender);
    out.Body("\r\n\r\n");
    out.Body(job.notes);
    // Written with Raw because Body would double the dot, and the server would go on waiting for
    // the end of the message.
    out.Raw("\r\n.\r\n");
}

// Step actions; returns the next step.
uint32_t Act(CMailSender& out, const ErrMailJob& job, uint32_t step, const char** recipient) {
    // The step says which command goes out next, and the return value is the step to take at the
    // next matching reply.
    switch (step) {
        case 0:
            out.Raw("helo ");
            out.Raw(job.domain);
            out.Raw("\r\n");
            return 1;
        case 1:
            out.Raw("mail from:<");
            out.Raw(job.noReply);
            out.Raw(">\r\n");
            return 2;
        case 2: {
            const char* p = *recipient;
            while (*p == ' ')
                ++p;
            // Recipients are parted by ';'. With "a@x; b@y" the first call sends a@x, moves
            // *recipient past the ';' and returns 2 again; the second skips the blank, sends b@y
            // and returns 3.
            const char* end = StrChrA(p, ';', 0xFFFFFFFF);
            const uint32_t bytes = end ? uint32_t(end - p) : StrLenA(p);
            out.Raw("rcpt to:<");
            out.Raw(p, bytes);
            out.Raw(">\r\n");
            *recipient = end ? end + 1 : p + bytes;
            return end ? 2 : 3;
        }
        case 3:
            out.Raw("data\r\n");
            return 4;
        case 4:
            WriteMessage(out, job);
            return 5;
        default:
            out.Raw("quit\r\n");
            return 5;
    }
}

// Runs the dialogue in lockstep: a matching reply triggers one Act, whose output is flushed before
// more input is read. The server's greeting is matched at step 0 and answered with helo.
uint32_t Exchange(int fd, const ErrMailJob& job) {
    CMailSender out(fd);
    if (job.port != 25) {
        out.Raw("\x08", 1);
        out.Flush();
    }
    const char* recipient = job.recipients;
    uint32_t step = 0;
    char buffer[REPLY_BUFFER];
    uint32_t used = 0;
    for (;;) {
        // Consume every complete line (or a partial one long enough to match).
        for (;;) {
            const char* lf = static_cast<const char*>(memchr(buffer, '\n', used));
            const uint32_t lineBytes = lf ? uint32_t(lf - buffer) : used;
            // Only the reply to "data" is a 354; the other steps wait for a 2xx code. A refusal
            // such as "550 no" matches neither, is dropped as a line, and leaves the step where it
            // was.
            const char* pattern = step == 4 ? "354 " : "2?? ";
            uint32_t consumed;
            if (Matches(buffer, lineBytes, pattern)) {
                // Only the matched four characters are taken. The rest of the line stays in the
                // buffer and goes through the same test on the next pass.
                consumed = StrLenA(pattern);
                step = Act(out, job, step, &recipient);
                if (!out.Flush())
                    return step == 5 ? 0 : 1;
            } else if (lf) {
                consumed = lineBytes + 1;
            } else {
                break;
            }
            memmove(buffer, buffer + consumed, used - consumed);
            used -= consumed;
        }
        // With a full buffer recv would be asked for zero bytes and return 0, which the code below
        // takes for a closed connection.
        if (used == sizeof(buffer))
            used = 0;  // a line longer than the buffer cannot be a reply we wait for
        const ssize_t n = recv(fd, buffer + used, sizeof(buffer) - used, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return step == 5 ? 0 : 1;
        used += uint32_t(n);
    }
}

}  // namespace

void ErrMailSetServer(ErrMailJob* job, const char* serverText) {
    StrCopyA(job->server, serverText ? serverText : "", sizeof(job->server));
    job->port = 25;
    // "mail:2525" is split in place into server "mail" and port 2525. Without a colon the port
    // stays 25.
    if (char* colon = const_cast<char*>(StrChrA(job->server, ':', sizeof(job->server)))) {
        *colon = 0;
        job->port = StrToUnsignedA(colon + 1, nullptr, 10);
    }
}

uint32_t ErrMailRun(ErrMailJob* job) {
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    if (getaddrinfo(job->server, nullptr, &hints, &addresses) || !addresses)
        return 1;
    int fd = -1;
    for (addrinfo* a = addresses; a; a = a->ai_next) {
        if (a->ai_family != AF_INET || a->ai_addrlen != sizeof(sockaddr_in))
            continue;
        sockaddr_in address;
        memcpy(&address, a->ai_addr, sizeof(address));
        // getaddrinfo was given no service name, so the addresses it returns carry no port; it is
        // filled in here in network byte order.
        address.sin_port = htons(uint16_t(job->port));
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            continue;
        timeval timeout = {SOCKET_TIMEOUT_S, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
        // Published before the flag is read. In the opposite order, a cancel could fall between
        // the two steps, find no socket to act on, and go unnoticed until connect returns.
        job->socket.store(fd);
        if (job->cancelled.load()) {
            job->socket.store(-1);
            close(fd);
            fd = -1;
            break;
        }
        if (!connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)))
            break;
        // Withdrawn before close, because the kernel may hand the same number to another file once
        // it is closed.
        job->socket.store(-1);
        close(fd);
        fd = -1;
    }
    freeaddrinfo(addresses);
    if (fd < 0)
        return 1;
    const uint32_t result = Exchange(fd, *job);
    job->socket.store(-1);
    close(fd);
    return result;
}

namespace {
// Collects the message in memory.
class CMessageSink : public CMailOut {
public:
    CMessageSink(char* out, uint32_t bytes) : m_out(out), m_bytes(bytes) {}
    uint32_t Length() const { return m_used; }

private:
    void Put(char c) override {
        // Characters beyond the buffer are counted but not stored, and one byte is kept for the
        // closing zero. With 10 bytes and a message of 25, nine are stored and the length returned
        // is 25.
        if (m_used + 1 < m_bytes)
            m_out[m_used] = c;
        ++m_used;
    }
    char* m_out;
    uint32_t m_bytes;
    uint32_t m_used = 0;
};
}  // namespace

uint32_t ErrMailFormatMessage(const ErrMailJob& job, char* out, uint32_t bytes) {
    CMessageSink sink(out, bytes);
    WriteMessage(sink, job);
    const uint32_t length = sink.Length();
    // With a size of zero nothing is written to out, so a caller can ask for the length alone.
    if (bytes)
        out[length < bytes ? length : bytes - 1] = 0;
    return length;
}
