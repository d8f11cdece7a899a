// The program copy the local server hands to installations when the build carries debugging
// sections: checked against binutils' own reading of the file, and run.
#include "Testing/Process.h"
#include "Testing/Testing.h"
#include "tools/ProgramStrip.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Lines of `readelf` about a file; fails the test when readelf does not run.
std::string ReadElf(const std::string& option, const std::string& path) {
    const Testing::ProcessResult result =
        Testing::RunProcess({Testing::FindProgram("readelf"), "-W", option, path}, {"LC_ALL=C"});
    EXPECT_TRUE(result.exited && result.exitCode == 0) << option << " " << path << ": " << result.err;
    return result.out;
}

// The section rows of `readelf -S` whose names start with the prefix and that hold file bytes.
std::vector<std::string> SectionsWithBytes(const std::string& sections, const std::string& prefix) {
    std::vector<std::string> found;
    std::istringstream lines(sections);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(
            line.substr(line.find(']') == std::string::npos ? line.size() : line.find(']') + 1));
        std::string name, type, address, offset, size;
        if (fields >> name >> type >> address >> offset >> size && name.rfind(prefix, 0) == 0 &&
            type != "NOBITS" && std::stoull(size, nullptr, 16) != 0)
            found.push_back(name);
    }
    return found;
}

// This test program carries its debugging sections; the copy has none with bytes, keeps the
// program headers and the symbol table binutils reads, and runs.
TEST(ProgramStripTest, TheCopyWithoutDebuggingSectionsKeepsTheLoadedProgramAndRuns) {
    const std::string self = ReadAll("/proc/self/exe");
    Testing::TempDir dir;
    const std::string original = dir.File("original");
    dir.Write("original", self);
    ASSERT_FALSE(SectionsWithBytes(ReadElf("-S", original), ".debug").empty())
        << "the test program is built with debugging sections";

    std::string stripped, error;
    ASSERT_TRUE(ProgramStripDebug(self, &stripped, &error)) << error;
    EXPECT_LT(stripped.size(), self.size());
    const std::string copy = dir.File("copy");
    dir.Write("copy", stripped);
    ASSERT_EQ(0, chmod(copy.c_str(), 0755));
    EXPECT_TRUE(SectionsWithBytes(ReadElf("-S", copy), ".debug").empty());
    // readelf's list of sections per segment guesses by offsets: only the segments themselves count.
    const auto segments = [](const std::string& text) {
        return text.substr(0, text.find("Section to Segment"));
    };
    EXPECT_EQ(segments(ReadElf("-l", original)), segments(ReadElf("-l", copy)))
        << "the same segments at the same places";
    EXPECT_EQ(ReadElf("-s", original), ReadElf("-s", copy)) << "the same symbols";

    const Testing::ProcessResult run =
        Testing::RunProcess({copy, "--gtest_list_tests", "--gtest_filter=ProgramStripTest.*"});
    EXPECT_TRUE(run.exited && run.exitCode == 0) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("TheCopyWithoutDebuggingSectionsKeepsTheLoadedProgramAndRuns"));
}

// An ELF header of 64 bytes with its program and section header tables where the test puts them.
std::string ElfHeader(uint64_t programHeaders, uint16_t programCount, uint64_t sections,
                      uint16_t sectionCount, uint16_t namesSection) {
    std::string header(64, '\0');
    const char magic[] = {0x7F, 'E', 'L', 'F', 2, 1, 1};
    std::memcpy(header.data(), magic, sizeof(magic));
    const auto put = [&](size_t at, auto value) { std::memcpy(header.data() + at, &value, sizeof(value)); };
    put(32, programHeaders);
    put(40, sections);
    put(54, uint16_t(56));
    put(56, programCount);
    put(58, uint16_t(64));
    put(60, sectionCount);
    put(62, namesSection);
    return header;
}

TEST(ProgramStripTest, AFileThatIsNoWholeElfProgramIsRefusedWithItsReason) {
    // One program header whose bytes start past the end of the file.
    std::string segmentOutside = ElfHeader(64, 1, 120, 1, 0) + std::string(56 + 64, '\0');
    const uint64_t far = 1 << 20;
    std::memcpy(segmentOutside.data() + 64 + 8, &far, sizeof(far));
    // A section whose bytes run past the end of the file.
    std::string sectionOutside = ElfHeader(0, 0, 64, 2, 0) + std::string(2 * 64, '\0');
    const uint64_t bytes = 1 << 20;
    std::memcpy(sectionOutside.data() + 64 + 64 + 24, &bytes, sizeof(bytes));
    std::memcpy(sectionOutside.data() + 64 + 64 + 32, &bytes, sizeof(bytes));
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty", "", "not a 64-bit little-endian ELF file"},
        {"a script", "#!/bin/sh\nexit 0\n" + std::string(64, ' '), "not a 64-bit little-endian ELF file"},
        {"cut after the header", ElfHeader(64, 1, 120, 1, 0), "header tables lie outside"},
        {"no sections", ElfHeader(0, 0, 64, 0, 0) + std::string(64, '\0'), "header tables lie outside"},
        {"names section past the last", ElfHeader(0, 0, 64, 1, 1) + std::string(64, '\0'),
         "header tables lie outside"},
        {"segment outside", segmentOutside, "segment lies outside"},
        {"section outside", sectionOutside, "section lies outside"},
    };
    for (const Case& c : cases) {
        std::string stripped = "untouched", error;
        EXPECT_FALSE(ProgramStripDebug(c.bytes, &stripped, &error)) << c.name;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << c.name << ": " << error;
        EXPECT_EQ("untouched", stripped) << c.name;
    }
}

}  // namespace
