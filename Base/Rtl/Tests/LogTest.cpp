/*
 * Tests the log from the formatting calls through to its outputs: the capture, reader queues and
 * files. Queues each keep their own reading position, and a message is held until the last queue
 * that needs it has read past it or is destroyed. Throttling is tested on a fake clock that the
 * tests advance by hand, and files are read back byte for byte from a temporary folder. Queues and
 * files are shared by the whole process, so each test closes or destroys what it opens, and a
 * leftover would change what later tests see.
 */
#include "Base/Rtl/Log.h"
#include "Base/Rtl/LogFile.h"
#include "Base/Rtl/Time.h"
#include "Testing/FakeClock.h"
#include "Testing/LogCapture.h"
#include "Testing/Testing.h"

#include <sys/resource.h>
#include <csignal>
#include <fstream>
#include <string>
#include <vector>

using Testing::LogCapture;

namespace {

// Converts each 16-bit unit on its own, without joining surrogate pairs, so the texts compared
// here stay within the first 65,536 code points. A null text gives an empty string.
std::string Utf8(const char16_t* text) {
    std::string out;
    for (; text && *text; ++text) {
        char16_t c = *text;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            // U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, which are the bytes C3 A9.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            // U+4E2D gives E4, B8 and AD: its top 4 bits, middle 6 bits and low 6 bits.
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Reads a queue dry: "severity:text" per message.
std::vector<std::string> Drain(LogQueue* logQ) {
    std::vector<std::string> lines;
    // Starts at a value that no read stores, so the check after the loop proves that the last
    // read, the one that returned null, wrote the severity too.
    int severity = -1;
    while (const char16_t* text = LogQueueRead(logQ, &severity))
        lines.push_back(std::to_string(severity) + ":" + Utf8(text));
    EXPECT_EQ(LOG_NUM_LOGTYPES, severity);
    return lines;
}

using Lines = std::vector<std::string>;

// LogMsgV takes an argument list that has already been started, so this wrapper makes one from
// ordinary arguments and ends it in the same function, as va_start requires.
void LogViaList(int severity, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    LogMsgV(severity, format, args);
    va_end(args);
}

}  // namespace

TEST(Log, MisuseAsserts) {
    const char* noFormat = nullptr;
    EXPECT_ASSERT(LogMsg(4, "x"), "severity >= 0 && severity < LOG_NUM_LOGTYPES");
    EXPECT_ASSERT(LogMsg(-1, "x"), "severity >= 0 && severity < LOG_NUM_LOGTYPES");
    EXPECT_ASSERT(LogMsgW(LOG_NUM_LOGTYPES, u"x"), "severity >= 0 && severity < LOG_NUM_LOGTYPES");
    EXPECT_ASSERT(LogMsg(LOG_ERROR, noFormat), "format");
    EXPECT_ASSERT(LogMsgV(LOG_ERROR, u"x", nullptr), "argListPtr");
    EXPECT_ASSERT(LogMsgThrottled(7, __FILE__, __LINE__, "x"),
                  "severity >= 0 && severity < LOG_NUM_LOGTYPES");
    EXPECT_ASSERT(LogQueueDestroy(nullptr), "logQ");
}

TEST(Log, EveryEntryPointFormatsWithItsOwnConventions) {
    LogCapture capture;
    // In the narrow call %s takes UTF-8 and %S takes 16-bit text. In the wide call below the two
    // swap roles.
    LogMsg(LOG_DEBUG, "narrow %s, wide %S, %u", "n\xC3\xA9", u"w\u00E9", 7u);
    LogMsgW(LOG_PERF, u"wide %s, narrow %S", u"\u4E2D", "n");
    LogViaList(LOG_ERROR, u"list %d", -3);
    LogMsg(LOG_FATAL, "%s", std::string(2000, 'x').c_str());
    const auto& lines = capture.Lines();
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ(LOG_DEBUG, lines[0].severity);
    EXPECT_EQ("narrow n\xC3\xA9, wide w\xC3\xA9, 7", lines[0].text);
    EXPECT_EQ(LOG_PERF, lines[1].severity);
    EXPECT_EQ("wide \xE4\xB8\xAD, narrow n", lines[1].text);
    EXPECT_EQ("list -3", lines[2].text);
    EXPECT_EQ(std::string(LOG_MAX_CHARS - 1, 'x'), lines[3].text) << "cut to 1,023 characters";
}

TEST(LogQueue, ReaderSeesLaterMessagesOrAlsoThoseStillHeld) {
    // Keeps the three messages held. Without a queue that still needs them, the one opened from
    // the head further down would find nothing.
    LogQueue* holder = LogQueueCreate(0);
    LogMsg(LOG_DEBUG, "one");
    LogMsg(LOG_ERROR, "two");
    LogMsg(LOG_FATAL, "three");

    // Opened with 0, a queue starts behind the messages already logged. With LOG_QUEUE_FROM_HEAD
    // it starts at the oldest one still held.
    LogQueue* later = LogQueueCreate(0);
    LogQueue* all = LogQueueCreate(LOG_QUEUE_FROM_HEAD);
    EXPECT_EQ(Lines{}, Drain(later));
    EXPECT_EQ((Lines{"0:one", "2:two", "3:three"}), Drain(all));

    LogMsg(LOG_PERF, "four");
    EXPECT_EQ((Lines{"1:four"}), Drain(later));
    EXPECT_EQ((Lines{"1:four"}), Drain(all));
    // The holder has not read until now, so it gets the four messages in order, whatever the other
    // two have read.
    EXPECT_EQ((Lines{"0:one", "2:two", "3:three", "1:four"}), Drain(holder));

    LogQueueDestroy(later);
    LogQueueDestroy(all);
    LogQueueDestroy(holder);
}

TEST(LogQueue, MessagesAreHeldExactlyAsLongAsSomeReaderNeedsThem) {
    LogQueue* reader = LogQueueCreate(0);
    LogMsg(LOG_DEBUG, "alone");
    EXPECT_EQ((Lines{"0:alone"}), Drain(reader));
    LogQueue* probe = LogQueueCreate(LOG_QUEUE_FROM_HEAD);
    EXPECT_EQ(Lines{}, Drain(probe)) << "reading to the end frees what no one else needs";
    LogQueueDestroy(probe);

    // Opened after "alone" was read, and never read from, so it pins "a" and "b" while reader runs
    // past them.
    LogQueue* idle = LogQueueCreate(0);
    LogMsg(LOG_DEBUG, "a");
    LogMsg(LOG_DEBUG, "b");
    EXPECT_EQ((Lines{"0:a", "0:b"}), Drain(reader));

    probe = LogQueueCreate(LOG_QUEUE_FROM_HEAD);
    EXPECT_EQ((Lines{"0:a", "0:b"}), Drain(probe)) << "the idle reader still holds them";
    LogQueueDestroy(probe);

    // The reader has already passed both messages, so the idle queue was the last to need them and
    // destroying it frees them.
    LogQueueDestroy(idle);
    probe = LogQueueCreate(LOG_QUEUE_FROM_HEAD);
    EXPECT_EQ(Lines{}, Drain(probe)) << "read by every reader, so freed";
    LogQueueDestroy(probe);
    LogQueueDestroy(reader);
}

TEST(LogQueue, ReadTextStaysValidUntilTheNextReadAndReadsResumeInOrder) {
    LogQueue* logQ = LogQueueCreate(0);
    LogMsg(LOG_ERROR, "first");
    int severity = -1;
    // The returned pointer leads into the held message, which therefore counts as needed until
    // logQ reads again.
    const char16_t* text = LogQueueRead(logQ, &severity);
    LogMsg(LOG_ERROR, "second");
    // A second queue still finds "first", although logQ has read it, and draining that queue must
    // not free the text logQ's caller is holding.
    LogQueue* other = LogQueueCreate(LOG_QUEUE_FROM_HEAD);
    EXPECT_EQ((Lines{"2:first", "2:second"}), Drain(other));
    LogQueueDestroy(other);
    EXPECT_EQ("first", Utf8(text));
    EXPECT_EQ((Lines{"2:second"}), Drain(logQ));
    // Having run dry does not end a queue: the next message logged is its next read.
    LogMsg(LOG_ERROR, "third");
    EXPECT_EQ((Lines{"2:third"}), Drain(logQ));
    LogQueueDestroy(logQ);
}

TEST(LogThrottle, SamePositionAndTextLogsOncePerTenSeconds) {
    Testing::FakeClock clock;
    TimeDisableContexts();
    LogCapture capture;
    // Two named arrays are distinct objects and so have different addresses, which two equal
    // string literals would not guarantee.
    static const char fileA[] = "a.cpp";
    static const char fileB[] = "a.cpp";  // equal text, another file: positions compare by address
    const struct Step {
        uint32_t advanceMs;
        const char* file;
        int line;
        const char* text;
        bool logged;
    } steps[] = {
        {0, fileA, 10, "repeat", true},     {0, fileA, 11, "repeat", true},
        {0, fileB, 10, "repeat", true},     {0, fileA, 10, "other", true},
        {5000, fileA, 10, "repeat", false}, {4999, fileA, 10, "repeat", false},
        {1, fileA, 10, "repeat", true},     {1, fileA, 10, "repeat", false},
        {0, fileA, 11, "repeat", true},
    };
    for (const Step& step : steps) {
        clock.Advance(step.advanceMs);
        capture.Clear();
        // The format string is the same in each step, yet "other" logs next to "repeat" at one
        // position, so it is the formatted text that counts.
        LogMsgThrottled(LOG_ERROR, step.file, step.line, "%s %d", step.text, 1);
        EXPECT_EQ(step.logged, capture.Contains(std::string(step.text) + " 1"))
            << step.file << ":" << step.line << " " << step.text << " at " << clock.RawMs();
    }

    capture.Clear();
    LogMsgThrottledW(LOG_FATAL, fileA, 12, u"wide %s", u"text");
    LogMsgThrottledW(LOG_FATAL, fileA, 12, u"wide %s", u"text");
    ASSERT_EQ(1u, capture.Lines().size());
    EXPECT_EQ(LOG_FATAL, capture.Lines()[0].severity);
    EXPECT_EQ("wide text", capture.Lines()[0].text);
}

TEST(LogThrottle, PercentSignsInTheTextAreNotFormattedTwice) {
    Testing::FakeClock clock;
    LogCapture capture;
    // The argument becomes the finished message. Formatting that again would take its %s and %d
    // for conversions and read arguments that were not passed.
    LogMsgThrottled(LOG_ERROR, __FILE__, __LINE__, "%s", "100%s %d");
    ASSERT_EQ(1u, capture.Lines().size());
    EXPECT_EQ("100%s %d", capture.Lines()[0].text);
}

TEST(LogFile, LinesEndInCrLfAndIndexesStayWithTheirFiles) {
    Testing::TempDir dir;
    // Widens byte by byte, which is right for a temporary path in plain ASCII.
    const std::u16string base = std::u16string(dir.Path().begin(), dir.Path().end());
    const std::u16string pathA = base + u"\\a.log";  // the program's separator
    const std::u16string pathB = base + u"/b.log";
    const std::u16string pathC = base + u"/c\u00E9.log";

    // Indexes count from 1, which leaves 0 free to report a failed open.
    EXPECT_EQ(1u, LogFileOpen(pathA.c_str()));
    EXPECT_EQ(2u, LogFileOpen(pathB.c_str()));
    LogMsg(LOG_ERROR, "abc");
    LogMsgW(LOG_DEBUG, u"\u00E9t\u00E9");

    // File b keeps index 2 although index 1 is closed, so an index held by a caller stays good
    // while other files come and go.
    LogFileClose(1);
    LogMsg(LOG_PERF, "only b");
    EXPECT_EQ(1u, LogFileOpen(pathC.c_str())) << "a closed index is reused";
    LogMsg(LOG_FATAL, "b and c");
    // Indexes 0 and 3 name no open file, and the second close of 2 finds it closed already. These
    // calls must leave file c, open under index 1, logging.
    LogFileClose(0);
    LogFileClose(3);
    LogFileClose(2);
    LogFileClose(2);
    LogMsg(LOG_DEBUG, "only c");
    LogFileClose(1);
    LogMsg(LOG_DEBUG, "nowhere");

    EXPECT_EQ("Error: abc\r\nDebug: \xC3\xA9t\xC3\xA9\r\n", dir.Read("a.log"));
    EXPECT_EQ("Error: abc\r\nDebug: \xC3\xA9t\xC3\xA9\r\nPerf: only b\r\nFatal: b and c\r\n",
              dir.Read("b.log"));
    EXPECT_EQ("Fatal: b and c\r\nDebug: only c\r\n", dir.Read("c\xC3\xA9.log"));
}

// A disk that takes only part of a line (a full one; here the file size limit the system holds the
// writer to, which cuts a write as a full disk does) gets none of it: the file ends after the last
// whole line, and the next line that fits follows that one.
TEST(LogFile, ALineTheDiskTakesOnlyInPartIsTakenBack) {
    Testing::TempDir dir;
    const std::string path = dir.File("a.log");
    const uint32_t index = LogFileOpen(std::u16string(path.begin(), path.end()).c_str());
    ASSERT_NE(0u, index);
    LogMsg(LOG_DEBUG, "first");  // 14 bytes with its end
    rlimit old = {};
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &old));
    // Going over the size limit raises SIGXFSZ, which ends the process by default. Once it is
    // ignored, the write just fails or comes back short, as on a full disk.
    struct sigaction ignore = {}, before = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &before);
    // Copies the old limits so that the hard limit stays as it was, which is what allows the soft
    // limit to be raised again afterwards.
    rlimit limit = old;
    // Leaves room for 10 bytes after the first line. "Debug: too long" needs 17 and "Perf: fits"
    // needs 12, so both are taken back, while "Perf: x" with its 9 bytes goes in right behind the
    // first line.
    limit.rlim_cur = 14 + 10;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limit));
    LogMsg(LOG_ERROR, "a line longer than what is left");
    LogMsg(LOG_DEBUG, "too long");
    LogMsg(LOG_PERF, "fits");  // 12 bytes
    LogMsg(LOG_PERF, "x");     // 9 bytes
    // The limit is lifted before the signal's old handling returns, so no write can meet the limit
    // with the default action in force.
    setrlimit(RLIMIT_FSIZE, &old);
    sigaction(SIGXFSZ, &before, nullptr);
    LogMsg(LOG_DEBUG, "after");
    LogFileClose(index);
    EXPECT_EQ("Debug: first\r\nPerf: x\r\nDebug: after\r\n", dir.Read("a.log"));
}

TEST(LogFile, UnopenablePathGivesZero) {
    Testing::TempDir dir;
    // The folder does not exist, and opening a log file does not create it.
    const std::string missing = dir.File("no-such-folder/x.log");
    EXPECT_EQ(0u, LogFileOpen(std::u16string(missing.begin(), missing.end()).c_str()));
    LogFileClose(1);  // nothing is open: ignored
}

namespace {

// A log file opened once its program knows the file is its own: the messages held until then come
// first; a file opened without emptying keeps what another writer put there, and each writer's
// lines go after everything written before them.
TEST(LogFile, HeldMessagesComeFirstAndAFileNotEmptiedKeepsAnotherWritersLines) {
    Testing::TempDir dir;
    dir.Write("a.log", "Debug: an earlier run\r\n");
    dir.Write("b.log", "Debug: the running copy\r\n");
    const std::string a = dir.File("a.log"), b = dir.File("b.log");
    // The queue has to exist before the message is logged, or nothing would hold the message until
    // the files are opened.
    LogQueue* held = LogQueueCreate(0);
    LogMsg(LOG_DEBUG, "before the file");
    const uint32_t own =
        LogFileOpenEx(std::u16string(a.begin(), a.end()).c_str(), LOG_FILE_TRUNCATE | LOG_FILE_WITH_HELD);
    ASSERT_NE(0u, own);
    // Opened without LOG_FILE_TRUNCATE, so the line already in b.log stays, and the held message
    // goes behind it.
    const uint32_t other = LogFileOpenEx(std::u16string(b.begin(), b.end()).c_str(), LOG_FILE_WITH_HELD);
    ASSERT_NE(0u, other);
    // The stream is a temporary that is flushed and closed at the end of this statement, so its
    // line is in the file before the next message. That message must land at the file's present
    // end and not where the log last stopped writing.
    std::ofstream(b, std::ios::app | std::ios::binary) << "Debug: the running copy again\r\n";
    LogMsg(LOG_ERROR, "after");
    LogFileClose(own);
    LogFileClose(other);
    LogQueueDestroy(held);
    // Other tests' queues may hold messages of their own too: only the order is this test's.
    const auto endsWith = [](const std::string& text, const std::string& end) {
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    };
    const std::string ownLines = dir.Read("a.log"), otherLines = dir.Read("b.log");
    EXPECT_TRUE(endsWith(ownLines, "Debug: before the file\r\nError: after\r\n")) << ownLines;
    EXPECT_EQ(std::string::npos, ownLines.find("an earlier run")) << ownLines;
    // A backward search limited to position 0 can match at the very start alone, so this asks
    // whether the file still begins with the other writer's line.
    EXPECT_EQ(0u, otherLines.rfind("Debug: the running copy\r\n", 0)) << otherLines;
    EXPECT_NE(std::string::npos, otherLines.find("Debug: before the file\r\n")) << otherLines;
    EXPECT_TRUE(endsWith(otherLines, "Debug: the running copy again\r\nError: after\r\n")) << otherLines;
}

}  // namespace
