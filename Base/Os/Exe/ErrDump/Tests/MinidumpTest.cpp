// Reads back the minidumps the crash probe leaves, field by field from the public layout.
#include "Testing/Process.h"
#include "Testing/Testing.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Holds the dump's bytes and reads numbers at file offsets. Each number goes through Read, which
// copies it out, so an unaligned offset works; an offset past the end records a test failure and
// gives zero instead of crashing the test.
class CMinidump {
public:
    explicit CMinidump(std::string bytes) : m_bytes(std::move(bytes)) {}

    uint32_t U32(uint32_t at) const { return Read<uint32_t>(at); }
    uint64_t U64(uint32_t at) const { return Read<uint64_t>(at); }
    uint16_t U16(uint32_t at) const { return Read<uint16_t>(at); }
    size_t Size() const { return m_bytes.size(); }

    // {rva, bytes} of a stream, or {0, 0}.
    std::pair<uint32_t, uint32_t> Stream(uint32_t type) const {
        const uint32_t count = U32(8), directory = U32(12);
        for (uint32_t i = 0; i < count; ++i) {
            // A directory entry is 12 bytes: type, size, offset. The returned pair turns the last
            // two round. {0, 0} can stand for a missing stream because offset 0 belongs to the
            // header.
            const uint32_t entry = directory + i * 12;
            if (U32(entry) == type)
                return {U32(entry + 8), U32(entry + 4)};
        }
        return {0, 0};
    }
    std::string String(uint32_t rva) const {
        // The length counts bytes, not characters, and the text follows it: a length of 20 means
        // ten UTF-16 units from rva + 4 on. Keeping only the low byte suits ASCII names.
        const uint32_t bytes = U32(rva);
        std::string narrow;
        for (uint32_t i = 0; i < bytes / 2; ++i)
            narrow += char(U16(rva + 4 + 2 * i));
        return narrow;
    }

private:
    template <class T>
    T Read(uint32_t at) const {
        T value{};
        if (size_t(at) + sizeof(T) <= m_bytes.size())
            memcpy(&value, m_bytes.data() + at, sizeof(T));
        else
            ADD_FAILURE() << "read past the dump's end at " << at;
        return value;
    }
    std::string m_bytes;
};

constexpr uint32_t THREAD_LIST = 3, MODULE_LIST = 4, MEMORY_LIST = 5, EXCEPTION = 6, SYSTEM_INFO = 7;
// Byte offsets inside the x64 thread context record.
constexpr uint32_t CONTEXT_RSP = 0x98, CONTEXT_RIP = 0xF8;

CMinidump RunAndRead(const Testing::TempDir& dir, const char* how, std::string* out) {
    const auto result = Testing::RunProcess({Testing::ProgramBeside("CrashProbe"), dir.Path(), how},
                                            {"HV_CRASH_DIALOG=", "ASAN_OPTIONS=detect_leaks=0"});
    *out = result.out;
    return CMinidump(dir.Read("Crash.dmp"));
}

}  // namespace

TEST(Minidump, FaultDumpLeadsToTheFaultingInstruction) {
    Testing::TempDir dir;
    std::string out;
    const CMinidump dump = RunAndRead(dir, "segv-write", &out);
    // The header takes 32 bytes, and the checks below read its fields.
    ASSERT_LT(32u, dump.Size());
    EXPECT_EQ(0x504D444Du, dump.U32(0));  // "MDMP"
    // Only the low half is the format's version; the high half is left to the writer.
    EXPECT_EQ(0xA793u, dump.U32(4) & 0xFFFF);
    EXPECT_EQ(0x40u, dump.U64(24));

    const auto exception = dump.Stream(EXCEPTION);
    // Thread id and padding (8), the exception record (152) and the context's size and offset (8)
    // make 168. So the record starts at 8 and the context's size stands at 160.
    ASSERT_EQ(168u, exception.second);
    const uint32_t threadId = dump.U32(exception.first);
    EXPECT_EQ(0xC0000005u, dump.U32(exception.first + 8));
    const uint64_t address = dump.U64(exception.first + 24);
    EXPECT_EQ(2u, dump.U32(exception.first + 32));
    EXPECT_EQ(1u, dump.U64(exception.first + 40));     // written
    EXPECT_EQ(0x20u, dump.U64(exception.first + 48));  // at 0x20
    const uint32_t contextRva = dump.U32(exception.first + 164);
    EXPECT_EQ(1232u, dump.U32(exception.first + 160));
    const uint64_t rip = dump.U64(contextRva + CONTEXT_RIP);
    EXPECT_EQ(address, rip);

    // The probe printed where the faulting function starts.
    const size_t at = out.find("fault-ip-near ");
    ASSERT_NE(std::string::npos, at) << out;
    // The 14 is the length of the searched label with its blank; base 16 accepts a leading 0x.
    const uint64_t function = std::stoull(out.substr(at + 14), nullptr, 16);
    EXPECT_LE(function, rip);
    // WriteThrough is short and never inlined, so its faulting store lies within 256 bytes of its
    // start.
    EXPECT_LT(rip, function + 256);

    // The thread list holds the faulting thread with that context, and its stack.
    const auto threads = dump.Stream(THREAD_LIST);
    ASSERT_NE(0u, threads.first);
    const uint32_t count = dump.U32(threads.first);
    ASSERT_EQ(4 + count * 48, threads.second);
    bool found = false;
    for (uint32_t i = 0; i < count; ++i) {
        // Entries of 48 bytes follow the 4-byte count: thread id at 0, stack start at 24, stack
        // size at 32, context offset at 44.
        const uint32_t thread = threads.first + 4 + i * 48;
        if (dump.U32(thread) != threadId)
            continue;
        found = true;
        const uint64_t rsp = dump.U64(dump.U32(thread + 44) + CONTEXT_RSP);
        EXPECT_EQ(rip, dump.U64(dump.U32(thread + 44) + CONTEXT_RIP));
        const uint64_t stackStart = dump.U64(thread + 24);
        EXPECT_LE(stackStart, rsp);
        EXPECT_LT(rsp, stackStart + dump.U32(thread + 32));
    }
    EXPECT_TRUE(found);

    // The module list names the probe, around the instruction pointer.
    const auto modules = dump.Stream(MODULE_LIST);
    ASSERT_NE(0u, modules.first);
    bool inProbe = false;
    for (uint32_t i = 0; i < dump.U32(modules.first); ++i) {
        const uint32_t module = modules.first + 4 + i * 108;
        const uint64_t base = dump.U64(module);
        const std::string name = dump.String(dump.U32(module + 20));
        // Only a module whose range holds rip decides; its name must have something before the ten
        // characters of CrashProbe, as a path does.
        if (rip >= base && rip < base + dump.U32(module + 8))
            inProbe = name.size() > 10 && name.substr(name.size() - 10) == "CrashProbe";
    }
    EXPECT_TRUE(inProbe);

    // The memory list holds the stack and the code around the fault, with their bytes.
    const auto memory = dump.Stream(MEMORY_LIST);
    ASSERT_NE(0u, memory.first);
    bool code = false;
    for (uint32_t i = 0; i < dump.U32(memory.first); ++i) {
        const uint32_t range = memory.first + 4 + i * 16;
        const uint64_t start = dump.U64(range);
        // An entry gives start address, size and file offset; the range around rip counts only if
        // its bytes end within the file.
        if (rip >= start && rip < start + dump.U32(range + 8))
            code = dump.U32(range + 12) + dump.U32(range + 8) <= dump.Size();
    }
    EXPECT_TRUE(code);

    const auto system = dump.Stream(SYSTEM_INFO);
    EXPECT_EQ(56u, system.second);
    EXPECT_EQ(9u, dump.U16(system.first));  // AMD64
}

TEST(Minidump, AssertionAndSnapshotDumpsCarryNoExceptionStream) {
    Testing::TempDir assertion;
    std::string out;
    const CMinidump dump = RunAndRead(assertion, "assert", &out);
    EXPECT_EQ(0u, dump.Stream(EXCEPTION).first);
    // An assertion's dump lists one thread. Were the list missing, the read would land on the
    // signature at offset 0 and not give 1.
    EXPECT_EQ(1u, dump.U32(dump.Stream(THREAD_LIST).first));

    Testing::TempDir deadlock;
    const CMinidump snapshot = RunAndRead(deadlock, "deadlock", &out);
    EXPECT_EQ(0u, snapshot.Stream(EXCEPTION).first);
    // The reporting thread and the two stopped ones.
    EXPECT_EQ(3u, snapshot.U32(snapshot.Stream(THREAD_LIST).first));
}
