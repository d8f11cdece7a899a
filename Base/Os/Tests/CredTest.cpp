/*
 * Exercises the credential store through its write, read and delete calls, with real files under a
 * temporary data folder. Results arrive through callbacks that run before the call returns, so the
 * helpers can pass pointers to locals. Some tests write the store file by hand to reach contents
 * that OsCredWrite would not produce.
 */
#include "Base/Os/Cred.h"
#include "Base/Os/Syscall.h"
#include "Testing/Testing.h"

#include <sys/stat.h>
#include <cerrno>
#include <string>

namespace {

// Points the user's data folder at a fresh temporary folder.
class CredStore : public ::testing::Test {
protected:
    // An injected failure must not leak into the next test.
    void TearDown() override { OsSyscallReset(); }
    std::string StoreFile() const { return m_dir.File("Halvane/Credentials"); }

    Testing::TempDir m_dir;
    // Declared after m_dir because its initializer uses the folder's path; it is also destroyed
    // first, while the folder still exists.
    Testing::EnvScope m_data{"XDG_DATA_HOME", m_dir.Path().c_str()};
};

struct Read {
    bool called = false;
    bool found = false;
    std::u16string user;
    std::u16string secret;
};

// A null credential means nothing was found, yet the callback still runs; called and found keep
// the two apart.
void Capture(const OsCredential* credential, void* userData) {
    Read* read = static_cast<Read*>(userData);
    read->called = true;
    read->found = credential != nullptr;
    if (credential) {
        read->user = credential->userName;
        read->secret = credential->secret;
    }
}

Read ReadNow() {
    Read read;
    OsCredRead(Capture, &read);
    return read;
}

// 42 differs from the plain results 0 and 1, so a test can tell that the callback's answer was
// passed on.
int AnswerWith42(int succeeded, void* userData) {
    *static_cast<int*>(userData) = succeeded;
    return 42;
}

// A store file with one credential of our product and the given secret bytes.
std::string FileWithBlob(const std::string& blob) {
    // The explicit lengths are needed because the literals contain zero bytes, which would
    // otherwise end the string.
    std::string file("HVCR\x01\0\0\0\x01\0\0\0", 12);
    file += std::string("\x01\0\0\0\x02\0\0\0", 8);
    const std::u16string target = u"Varnholt";
    file += char(target.size());
    file += '\0';
    // Each character becomes two bytes, low byte first, so the name must stay within one-byte
    // characters.
    for (char16_t c : target)
        file += std::string{char(c), '\0'};
    file += std::string("\x01\0u\0", 4);
    // The size takes four bytes, low first; a 4-byte secret gives 04 00 00 00, and secrets here
    // must stay below 256 bytes.
    file += char(blob.size());
    file += std::string(3, '\0');
    return file + blob;
}

}  // namespace

TEST_F(CredStore, WrittenCredentialReadsBackFromAPrivateFile) {
    EXPECT_TRUE(ReadNow().called);
    EXPECT_FALSE(ReadNow().found);
    EXPECT_EQ(1, OsCredWrite(u"player@example.com", u"s3cr\u00e9t", nullptr, nullptr));
    Read read = ReadNow();
    ASSERT_TRUE(read.found);
    EXPECT_EQ(u"player@example.com", read.user);
    EXPECT_EQ(u"s3cr\u00e9t", read.secret);

    struct stat info;
    ASSERT_EQ(0, stat(StoreFile().c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 0777);
    ASSERT_EQ(0, stat(m_dir.File("Halvane").c_str(), &info));
    EXPECT_EQ(0700u, info.st_mode & 0777);

    // A second write replaces the first.
    EXPECT_EQ(1, OsCredWrite(u"other", u"pw", nullptr, nullptr));
    read = ReadNow();
    EXPECT_EQ(u"other", read.user);
    EXPECT_EQ(u"pw", read.secret);
}

TEST_F(CredStore, CallbacksReceiveTheResultAndAnswerForTheCall) {
    int succeeded = -1;
    EXPECT_EQ(42, OsCredWrite(u"u", u"p", AnswerWith42, &succeeded));
    EXPECT_EQ(1, succeeded);
    EXPECT_EQ(42, OsCredDelete(AnswerWith42, &succeeded));
    EXPECT_EQ(1, succeeded);
    EXPECT_FALSE(ReadNow().found);
    EXPECT_EQ(42, OsCredDelete(AnswerWith42, &succeeded));
    EXPECT_EQ(0, succeeded);  // nothing left to delete
}

TEST_F(CredStore, OddOrEmptySecretsCountAsAbsent) {
    ASSERT_EQ(0, mkdir(m_dir.File("Halvane").c_str(), 0700));
    // Three bytes cannot be a whole number of 16-bit characters, so the entry is treated as
    // absent.
    m_dir.Write("Halvane/Credentials", FileWithBlob(std::string("a\0b", 3)));
    Read read = ReadNow();
    EXPECT_TRUE(read.called);
    EXPECT_FALSE(read.found);
    m_dir.Write("Halvane/Credentials", FileWithBlob(""));
    EXPECT_FALSE(ReadNow().found);
    m_dir.Write("Halvane/Credentials", FileWithBlob(std::string("o\0k\0", 4)));
    read = ReadNow();
    ASSERT_TRUE(read.found);
    EXPECT_EQ(u"u", read.user);
    EXPECT_EQ(u"ok", read.secret);
}

TEST_F(CredStore, DamagedFileIsEmptyAndGetsReplaced) {
    ASSERT_EQ(0, mkdir(m_dir.File("Halvane").c_str(), 0700));
    const std::string good = FileWithBlob(std::string("o\0k\0", 4));
    // Each entry breaks one thing, such as a missing last byte, one byte too many or a wrong tag.
    const std::string damaged[] = {
        "",
        "HVCR",
        good.substr(0, good.size() - 1),
        good + "x",
        "XXXX" + good.substr(4),
        std::string("HVCR\x01\0\0\0\xFF\xFF\xFF\xFF", 12),
    };
    for (const std::string& bytes : damaged) {
        m_dir.Write("Halvane/Credentials", bytes);
        EXPECT_FALSE(ReadNow().found) << bytes.size();
    }
    EXPECT_EQ(1, OsCredWrite(u"u", u"p", nullptr, nullptr));
    EXPECT_EQ(u"p", ReadNow().secret);
}

TEST_F(CredStore, FailedSaveKeepsTheOldCredential) {
    ASSERT_EQ(1, OsCredWrite(u"u", u"old", nullptr, nullptr));
    // A save includes a rename; when that fails, the write returns 0 and the stored file is
    // untouched.
    OsSyscallFailNth(OS_SYSCALL_RENAME, 1, EIO);
    EXPECT_EQ(0, OsCredWrite(u"u", u"new", nullptr, nullptr));
    OsSyscallReset();
    EXPECT_EQ(u"old", ReadNow().secret);
}
