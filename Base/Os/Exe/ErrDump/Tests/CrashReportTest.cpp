/*
 * Runs the crash probe as a separate process, once for each way of failing, and checks what it
 * leaves: exit code, output, the text of Halvane.log and a non-empty Crash.dmp. RunProbe gathers
 * these into a ProbeRun once the process has ended; each run has a temporary folder of its own, so
 * none reads another's files. Sections and SectionBody split the log at its title lines. A find
 * that must give 0 pins the text to the log's very start. Fatal failures end with exit code 1,
 * while the breakpoint and the deadlock snapshot let the probe go on to 0.
 */
#include "Testing/Process.h"
#include "Testing/Testing.h"

#include <sys/stat.h>
#include <string>
#include <vector>

namespace {

struct ProbeRun {
    Testing::ProcessResult result;
    std::string log;
    bool dump;
};

// Runs the crash probe in a folder of its own; the report dialog answers headless, whatever display
// this process has.
ProbeRun RunProbe(const Testing::TempDir& dir, const std::string& how) {
    ProbeRun run;
    // Leak detection is off because a leak reported at exit would change the exit code the tests
    // compare.
    run.result = Testing::RunProcess({Testing::ProgramBeside("CrashProbe"), dir.Path(), how},
                                     {"HV_CRASH_DIALOG=", "DISPLAY=", "ASAN_OPTIONS=detect_leaks=0"});
    run.log = dir.Read("Halvane.log");
    struct stat info;
    run.dump = stat(dir.File("Crash.dmp").c_str(), &info) == 0 && info.st_size > 0;
    return run;
}

// A line feed passes only right after a carriage return. An empty text passes too, so the tests
// also look for content.
bool OnlyCrLf(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return false;
    }
    return true;
}

// The titles of the report's sections, in order.
std::vector<std::string> Sections(const std::string& log) {
    std::vector<std::string> titles;
    for (size_t at = log.find("*--> "); at != std::string::npos; at = log.find("*--> ", at + 1)) {
        const size_t end = log.find(" <--*", at);
        // The 5 is the length of the opening marker with its blank: for "*--> Code <--*" at 0 the
        // end is at 9, so the four characters from 5 on are the title.
        titles.push_back(log.substr(at + 5, end - at - 5));
    }
    return titles;
}

// Gives the text from below the title line to the next section's marker, or to the log's end for
// the last section. An unknown title gives an empty string.
std::string SectionBody(const std::string& log, const std::string& title) {
    const std::string head = "*--> " + title + " <--*\r\n";
    const size_t at = log.find(head);
    if (at == std::string::npos)
        return "";
    const size_t end = log.find("*--> ", at + head.size());
    return log.substr(at + head.size(),
                      end == std::string::npos ? std::string::npos : end - at - head.size());
}

}  // namespace

TEST(CrashReport, AssertionWritesTheReportInOrderAndEndsWithExitCode1) {
    Testing::TempDir dir;
    const ProbeRun run = RunProbe(dir, "assert");
    ASSERT_TRUE(run.result.exited);
    EXPECT_EQ(1, run.result.exitCode);
    EXPECT_TRUE(run.dump);
    EXPECT_EQ(0u, run.log.find("*--> Crash <--*\r\nAssertion: probe < limit\r\nGame/Probe/Probe.cpp(42)\r\n"
                               "App: CrashProbe\r\nBaseAddr: "));
    EXPECT_NE(std::string::npos, run.log.find("\r\nProgramId: 1\r\nBuild: 38222\r\nWhen: "));
    EXPECT_NE(std::string::npos,
              run.log.find("\r\nFlags: 0\r\nDumpFile: Crash.dmp\r\n\r\n*--> System <--*\r\nName: "));
    EXPECT_NE(std::string::npos, run.log.find("\r\nOSVersion: 10.0 (64 bit)\r\n\r\n"));
    EXPECT_NE(std::string::npos, run.log.find("/CrashProbe\r\n"));
    EXPECT_TRUE(OnlyCrLf(run.log));
    const std::vector<std::string> expected = {"Crash", "System", "DllList", "Thread 0x",
                                               "Code",  "Trace",  "Stack",   "Error Logs"};
    std::vector<std::string> titles = Sections(run.log);
    ASSERT_EQ(expected.size(), titles.size()) << run.log.substr(0, 2000);
    // The title goes on with an id that can differ from run to run, so only the nine characters of
    // "Thread 0x" are compared.
    titles[3] = titles[3].substr(0, 9);
    EXPECT_EQ(expected, titles);
    // The walk goes from the failing call out through its callers.
    const std::string trace = SectionBody(run.log, "Trace");
    size_t frames = 0;
    for (size_t at = trace.find("Pc:"); at != std::string::npos; at = trace.find("Pc:", at + 1))
        ++frames;
    // The assertion is reached through main, ExeMain, Initialize and Fail. Only a lower bound is
    // asked, since inlining and start-up code change the count.
    EXPECT_LE(4u, frames) << trace;
    EXPECT_NE(std::string::npos, run.result.err.find("CrashProbe: Don't send"));
}

// The probe passes a null file and line -7: the reporter puts in a source name of its own but
// prints the line as given. ExeFatal also passes a null file.
TEST(CrashReport, AssertionWithoutFileNamesTheReportersSource) {
    Testing::TempDir dir;
    const ProbeRun run = RunProbe(dir, "assert-null-file");
    EXPECT_EQ(1, run.result.exitCode);
    EXPECT_NE(std::string::npos, run.log.find("Assertion: probe\r\n")) << run.log.substr(0, 300);
    EXPECT_NE(std::string::npos, run.log.find("EdError.cpp(-7)\r\n"));
}

TEST(CrashReport, FaultsMapOntoExceptionCodes) {
    struct Case {
        const char* how;
        const char* cause;
    };
    // Each cause must follow the title line directly. The memory cases show the address the probe
    // used: 16 is 00000010, 32 is 00000020, 48 is 00000030. The others have no memory line, so
    // "App: " comes next.
    const Case cases[] = {
        {"segv-read", "Exception: c0000005 \r\nMemory at address 00000010 could not be read\r\n"},
        {"segv-write", "Exception: c0000005 \r\nMemory at address 00000020 could not be written\r\n"},
        {"divide", "Exception: c0000094 \r\nApp: "},
        {"overflow", "Exception: c00000fd \r\nApp: "},
        {"illegal", "Exception: c000001d \r\nApp: "},
        {"abort", "Exception: 40000015 \r\nApp: "},
        {"thread-segv", "Exception: c0000005 \r\nMemory at address 00000030 could not be written\r\n"},
        {"thread-overflow", "Exception: c00000fd \r\nApp: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Testing::TempDir dir;
        const ProbeRun run = RunProbe(dir, c.how);
        ASSERT_TRUE(run.result.exited);
        EXPECT_EQ(1, run.result.exitCode);
        EXPECT_EQ(0u, run.log.find(std::string("*--> Crash <--*\r\n") + c.cause)) << run.log.substr(0, 300);
        EXPECT_TRUE(run.dump);
        EXPECT_NE(std::string::npos, run.log.find("*--> Stack <--*\r\n"));
        EXPECT_TRUE(OnlyCrLf(run.log));
    }
}

bool HasRegisterMemory(const std::string& log) {
    for (const char* name : {"rax", "rbx", "rcx", "rdx", "rsi", "rdi"}) {
        // The line break before the name ties the match to a line's start; one register is enough.
        if (log.find(std::string("\r\n") + name + " +0 ") != std::string::npos)
            return true;
    }
    return false;
}

TEST(CrashReport, StackOverflowLeavesOutRegisterMemory) {
    Testing::TempDir overflow;
    EXPECT_FALSE(HasRegisterMemory(RunProbe(overflow, "overflow").log));
    Testing::TempDir assertion;
    // The counterpart to the overflow: it shows that the pattern does occur in a report, so the
    // check above cannot pass merely because the line format changed.
    EXPECT_TRUE(HasRegisterMemory(RunProbe(assertion, "assert").log));
}

TEST(CrashReport, BreakpointIsSteppedOver) {
    Testing::TempDir dir;
    const ProbeRun run = RunProbe(dir, "breakpoint");
    // The probe returns from Fail after its message and sets no exit code, so ExeMain gives 0.
    EXPECT_EQ(0, run.result.exitCode);
    EXPECT_NE(std::string::npos, run.result.out.find("continued after the breakpoint"));
    EXPECT_TRUE(run.log.empty());
}

TEST(CrashReport, ErrorLogsLeaveOutRecentRepeatsAndCarryTheSections) {
    Testing::TempDir dir;
    const ProbeRun run = RunProbe(dir, "logs");
    EXPECT_EQ(1, run.result.exitCode);
    // A, A, B, A gives A and B once; the fifth distinct message pushes A out of the ring of four,
    // so A prints again; a bare line feed prints as a blank.
    EXPECT_EQ("(2) A\r\n(2) B\r\n(2) C\r\n(2) D\r\n(2) E\r\n(2) A\r\n(2) bare feed\r\n\r\n",
              SectionBody(run.log, "Error Logs"));
    EXPECT_EQ("line one\r\nline two\r\n", SectionBody(run.log, "Probe Context"));
}

// A crash's lines go into the running log too, after what it held, with the place of the crash
// log; the dialog (here without a display, on the standard error) names that place.
TEST(CrashReport, TheRunningLogGetsTheCrashAndTheDialogNamesTheReportsPlace) {
    Testing::TempDir dir;
    const ProbeRun run = RunProbe(dir, "running-log");
    ASSERT_TRUE(run.result.exited);
    EXPECT_EQ(1, run.result.exitCode);
    // The probe faults without closing this log, so the line logged before the fault must still
    // have reached the file when the process ends.
    const std::string running = dir.Read("Running.log");
    const std::string head = "Debug: before the fault\r\nFatal: a crash report follows; it is kept in " +
                             dir.File("Halvane.log") + "\r\n*--> Crash <--*\r\nException: ";
    EXPECT_EQ(0u, running.find(head)) << running.substr(0, 400);
    // The whole report, as the crash log holds it.
    EXPECT_NE(std::string::npos, running.find(run.log)) << running.size() << " " << run.log.size();
    EXPECT_NE(std::string::npos, run.result.err.find(": The report is in " + dir.File("Halvane.log") + ".\n"))
        << run.result.err;
}

// A report that does not fit its block, and a fault inside the reporter, still end the program
// with what was written.
TEST(CrashReport, OversizedReportAndFaultInReporterStillEndTheProgram) {
    Testing::TempDir big;
    const ProbeRun oversized = RunProbe(big, "big-section");
    ASSERT_TRUE(oversized.result.exited);
    EXPECT_EQ(1, oversized.result.exitCode);
    // The section alone is 600 * 1024 = 614400 bytes, more than 0x80000 = 524288, so the log is
    // cut at 524287.
    EXPECT_EQ(0x80000u - 1, oversized.log.size());
    EXPECT_NE(std::string::npos, oversized.log.find("*--> Big <--*\r\nabcdefghij"));

    Testing::TempDir faulty;
    const ProbeRun fault = RunProbe(faulty, "fault-in-reporter");
    ASSERT_TRUE(fault.result.exited);
    EXPECT_EQ(1, fault.result.exitCode);
    EXPECT_EQ(0u, fault.log.find("*--> Crash <--*\r\nAssertion: reporter faults\r\n"));
    EXPECT_NE(std::string::npos, fault.log.find("*--> System <--*"));
    // A full report has DllList after System, so the fault struck between the two and the text
    // before it was kept.
    EXPECT_EQ(std::string::npos, fault.log.find("*--> DllList <--*"));
}

TEST(CrashReport, DeadlockSnapshotNamesTheStoppedThreadsAndGoesOn) {
    Testing::TempDir dir;
    const ProbeRun run = RunProbe(dir, "deadlock");
    // Both threads wait on an event that is still unset when ExeThreadDestroy(100) is called,
    // which brings the snapshot; the probe sets it afterwards and ends normally.
    EXPECT_EQ(0, run.result.exitCode) << run.result.err;
    EXPECT_NE(std::string::npos, run.result.out.find("continued after the snapshot"));
    EXPECT_EQ(0u, run.log.find("*--> Crash <--*\r\nCheck Deadlock\r\nApp: "));
    EXPECT_NE(std::string::npos, run.log.find("*--> Stuck1Thread 0x"));
    EXPECT_NE(std::string::npos, run.log.find("*--> Stuck2Thread 0x"));
    EXPECT_EQ(std::string::npos, run.log.find("Error Logs"));
    // An instruction pointer of zero would mean that a stopped thread's registers were not
    // captured.
    EXPECT_EQ(std::string::npos, run.log.find("rip=0000000000000000"));
    EXPECT_TRUE(run.dump);
}
