/*
 * Runs the string file command in-process on files in a temporary directory and checks its exit
 * code, its two output streams and the bytes it writes. Expected files are built record by record
 * with the Testing writer and compared whole. Exit code 0 means success, 1 a file that cannot be
 * read or is damaged, and 2 a bad command line.
 */
#include "Testing/StringFileWriter.h"
#include "Testing/Testing.h"
#include "tools/StringFileTool.h"

#include <sstream>

namespace {

class StringFileToolTest : public ::testing::Test {
protected:
    int Run(std::vector<std::string> args) {
        // Both streams are emptied first, so a check sees the text of the latest run only.
        m_out.str("");
        m_err.str("");
        return StringFileToolRun(args, m_out, m_err);
    }

    Testing::TempDir m_dir;
    std::ostringstream m_out;
    std::ostringstream m_err;
};

TEST_F(StringFileToolTest, WritesOneRecordPerLine) {
    // The file holds a backslash and an n inside the second line, which becomes a line break in
    // the record. The carriage return is dropped, the blank line gives an empty record, and the
    // final newline starts no fifth one.
    m_dir.Write("in.txt", "stun\nHello\\nworld\r\n\nback\\\\slash\n");
    ASSERT_EQ(0, Run({"write", m_dir.File("in.txt"), m_dir.File("out.bin")}));
    EXPECT_EQ("4 strings in 1 file\n", m_out.str());
    EXPECT_EQ(Testing::StringRecordPackedAuto(u"stun") + Testing::StringRecordPackedAuto(u"Hello\nworld") +
                  Testing::StringRecordPackedAuto(u"") + Testing::StringRecordPackedAuto(u"back\\slash"),
              m_dir.Read("out.bin"));

    // Records are numbered from zero, so 1=0x99 applies to the "Hello" record alone.
    ASSERT_EQ(
        0, Run({"write", "--plain", "--encipher", "1=0x99", m_dir.File("in.txt"), m_dir.File("plain.bin")}));
    EXPECT_EQ(Testing::StringRecordPlain(u"stun") + Testing::StringRecordPlain(u"Hello\nworld", 0x99) +
                  Testing::StringRecordPlain(u"") + Testing::StringRecordPlain(u"back\\slash"),
              m_dir.Read("plain.bin"));
}

TEST_F(StringFileToolTest, SplitsIntoFilesOfAGivenSize) {
    m_dir.Write("in.txt", "a\nb\nc\n");
    ASSERT_EQ(0, Run({"write", "--per-file", "2", "--plain", m_dir.File("in.txt"), m_dir.File("en")}));
    EXPECT_EQ("3 strings in 2 files\n", m_out.str());
    // The last file is filled up to two records with an empty one, which the printed count of 3
    // leaves out.
    EXPECT_EQ(Testing::StringRecordPlain(u"c") + Testing::StringRecordPlain(u""), m_dir.Read("en.1"));
}

TEST_F(StringFileToolTest, ListsRecordHeadersAndStopsAtDamage) {
    m_dir.Write("in.txt", "stun\nHello\n");
    ASSERT_EQ(0, Run({"write", m_dir.File("in.txt"), m_dir.File("out.bin")}));
    ASSERT_EQ(0, Run({"list", m_dir.File("out.bin")}));
    EXPECT_EQ("0 size 9 base 0x0000 bits 5\n1 size 11 base 0x0048 bits 7\n", m_out.str());

    // The two good records take 9 + 11 = 20 bytes, so the appended one is record 2 at offset 20.
    m_dir.Write("bad.bin", m_dir.Read("out.bin") + Testing::StringRecordRaw(40, 0, 8, "x"));
    EXPECT_EQ(1, Run({"list", m_dir.File("bad.bin")}));
    EXPECT_EQ("stringfile: record 2 at offset 20 is damaged\n", m_err.str());
}

TEST_F(StringFileToolTest, BadCommandLinesGetAUsageError) {
    EXPECT_EQ(2, Run({}));
    EXPECT_EQ(2, Run({"frobnicate"}));
    EXPECT_EQ(2, Run({"write", "--bogus", "a", "b"}));
    EXPECT_EQ(2, Run({"write", "--encipher", "1=0", "a", "b"}));
    EXPECT_EQ(2, Run({"write", "--per-file", "x", "a", "b"}));
    EXPECT_EQ(2, Run({"write", "only-one"}));
    // This command line is well formed, so the missing input gives 1 rather than 2.
    EXPECT_EQ(1, Run({"write", m_dir.File("missing.txt"), m_dir.File("out.bin")}));
    EXPECT_EQ("stringfile: cannot read '" + m_dir.File("missing.txt") + "'\n", m_err.str());
    EXPECT_EQ(1, Run({"list", m_dir.File("missing.bin")}));
}

}  // namespace
