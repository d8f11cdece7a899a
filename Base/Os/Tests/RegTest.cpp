/*
 * Tests a registry that keeps the user's and the machine's keys in one hive file each, from the
 * key and value calls down to the hive's byte format. The Registry fixture points both hives into
 * a temporary folder, so tests can check a write by reading the key again or by looking at the
 * file itself. The machine root, the read-only marks and injected system call failures outlast a
 * single call, so TearDown clears them for the next test. The RegHive tests work on CRegHive
 * objects in memory and need no fixture.
 */
#include "Base/Os/Reg.h"
#include "Base/Os/RegHive.h"
#include "Base/Os/Syscall.h"
#include "Testing/Testing.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>

namespace RegTestLocal {

namespace {

// Both hives in a fresh temporary folder.
class Registry : public ::testing::Test {
protected:
    void SetUp() override { OsRegSetMachineRoot(m_dir.File("machine").c_str()); }
    void TearDown() override {
        OsRegSetMachineRoot(nullptr);
        OsRegSetHiveReadOnly(OS_REG_HIVE_USER, false);
        OsRegSetHiveReadOnly(OS_REG_HIVE_MACHINE, false);
        OsSyscallReset();
    }

    static std::u16string ReadString(HOsRegKey key, const char16_t* value, uint32_t chars = 64) {
        char16_t text[64];
        // The filler makes a read that writes nothing visible: callers expect an empty string on
        // failure, so OsRegReadString has to store a terminator even then. The chars argument must
        // not exceed the 64 units of this buffer.
        text[0] = u'x';
        OsRegReadString(key, value, chars, text);
        return text;
    }

    Testing::TempDir m_dir;
    // Declared after m_dir because its initializer asks m_dir for the path. Members are destroyed
    // in reverse order, so this scope ends while the folder object still exists.
    Testing::EnvScope m_config{"XDG_CONFIG_HOME", m_dir.File("config").c_str()};
};

// Gives the permission bits as octal text, such as "600", so that a failed comparison reads like a
// chmod argument. A path that cannot be examined gives "missing", which lets tests check for
// absence in the same way.
std::string Mode(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info))
        return "missing";
    char text[8];
    snprintf(text, sizeof(text), "%o", unsigned(info.st_mode & 0777));
    return text;
}

}  // namespace

TEST_F(Registry, ValuesReadBackThroughKeysNamedInAnyCase) {
    HOsRegKey key = OsRegCreateKey(HKEY_CURRENT_USER, u"Software\\Halvane\\Test", KEY_ALL_ACCESS);
    ASSERT_NE(nullptr, key);
    EXPECT_EQ(0u, OsRegWriteString(key, u"Path", u"C:\\Games\\Vh"));
    EXPECT_EQ(0u, OsRegWriteDword(key, u"Version", 38222));
    OsRegCloseKey(key);

    key = OsRegOpenKey(HKEY_CURRENT_USER, u"SOFTWARE\\halvane\\TEST", KEY_READ);
    ASSERT_NE(nullptr, key);
    EXPECT_EQ(u"C:\\Games\\Vh", ReadString(key, u"path"));
    uint32_t version = 0;
    EXPECT_EQ(1, OsRegReadDword(key, u"VERSION", &version));
    EXPECT_EQ(38222u, version);
    OsRegCloseKey(key);

    // Intermediate keys exist on their own; the user's hive is private to the user.
    key = OsRegOpenKey(HKEY_CURRENT_USER, u"Software\\Halvane", KEY_READ);
    EXPECT_NE(nullptr, key);
    OsRegCloseKey(key);
    EXPECT_EQ(nullptr, OsRegOpenKey(HKEY_CURRENT_USER, u"Software\\Other", KEY_READ));
    EXPECT_EQ("600", Mode(m_dir.File("config/Halvane/Registry.hive")));
    // Only the user's hive has been written to, so no file may have appeared for the machine's.
    EXPECT_EQ("missing", Mode(m_dir.File("machine/Registry.hive")));
}

TEST_F(Registry, ReadStringTakesOnlyWholeRegSzValues) {
    HOsRegKey key = OsRegCreateKey(HKEY_LOCAL_MACHINE, u"Software\\Halvane", KEY_ALL_ACCESS);
    ASSERT_NE(nullptr, key);
    // Unlike the user's hive with its 600, the machine's hive is readable by everyone and writable
    // only by its owner.
    EXPECT_EQ("644", Mode(m_dir.File("machine/Registry.hive")));
    OsRegWriteString(key, u"Sz", u"abcd");
    // Sizes are in bytes and include the terminator where there is one: six characters and a
    // terminator make 7 x 2 = 14.
    OsRegWriteValue(key, u"Expand", REG_EXPAND_SZ, u"%TEMP%", 14);
    OsRegWriteDword(key, u"Dword", 7);
    // Six bytes are exactly the three letters, so the stored value has no terminator and the
    // reader has to supply one.
    OsRegWriteValue(key, u"Unterminated", REG_SZ, u"abc", 6);
    OsRegWriteValue(key, u"Empty", REG_SZ, nullptr, 0);

    EXPECT_EQ(u"abcd", ReadString(key, u"Sz"));
    EXPECT_EQ(u"abcd", ReadString(key, u"Sz", 5));  // exactly the text and its terminator
    EXPECT_EQ(u"", ReadString(key, u"Sz", 4));      // does not fit: nothing
    EXPECT_EQ(u"", ReadString(key, u"Expand"));
    EXPECT_EQ(u"", ReadString(key, u"Dword"));
    EXPECT_EQ(u"abc", ReadString(key, u"Unterminated"));
    EXPECT_EQ(u"ab", ReadString(key, u"Unterminated", 3));  // the last character becomes the terminator
    EXPECT_EQ(u"", ReadString(key, u"Empty"));
    EXPECT_EQ(u"", ReadString(key, u"Missing"));
    EXPECT_EQ(u"", ReadString(nullptr, u"Sz"));

    uint32_t value = 99;
    // A value of the wrong type sets the result to 0, while the null key below leaves the caller's
    // 99 untouched. Callers that preset a default can rely on it only in the second case.
    EXPECT_EQ(0, OsRegReadDword(key, u"Sz", &value));
    EXPECT_EQ(0u, value);
    value = 99;
    EXPECT_EQ(0, OsRegReadDword(nullptr, u"Dword", &value));
    EXPECT_EQ(99u, value);
    // Two bytes are too few for a 32-bit value, so the read must fail although the type matches.
    OsRegWriteValue(key, u"Short", REG_DWORD, "\x01\x02", 2);
    EXPECT_EQ(0, OsRegReadDword(key, u"Short", &value));
    OsRegCloseKey(key);
}

TEST_F(Registry, MisuseAsserts) {
    char16_t text[4];
    uint32_t value;
    // Creating or opening under a null key asserts, whereas the read and delete calls tested
    // elsewhere here report a null key through their results. The predefined user key stands in as
    // a valid key, so that just one argument is wrong in each call.
    EXPECT_ASSERT(OsRegCreateKey(nullptr, u"a", KEY_READ), "key");
    EXPECT_ASSERT(OsRegOpenKey(nullptr, u"a", KEY_READ), "key");
    EXPECT_ASSERT(OsRegOpenKey(HKEY_CURRENT_USER, nullptr, KEY_READ), "keyName");
    EXPECT_ASSERT(OsRegDeleteKey(HKEY_CURRENT_USER, nullptr), "keyName");
    EXPECT_ASSERT(OsRegDeleteValue(HKEY_CURRENT_USER, nullptr), "value");
    EXPECT_ASSERT(OsRegReadString(HKEY_CURRENT_USER, nullptr, 4, text), "value");
    EXPECT_ASSERT(OsRegReadString(HKEY_CURRENT_USER, u"v", 0, text), "chars");
    EXPECT_ASSERT(OsRegReadString(HKEY_CURRENT_USER, u"v", 4, nullptr), "string");
    EXPECT_ASSERT(OsRegReadDword(HKEY_CURRENT_USER, u"v", nullptr), "result");
    EXPECT_ASSERT(OsRegWriteString(HKEY_CURRENT_USER, u"v", nullptr), "string");
    EXPECT_ASSERT(OsRegWriteDword(HKEY_CURRENT_USER, nullptr, 1), "value");
    EXPECT_ASSERT(OsRegReadProgramString(nullptr, u"v", text, 4), "programName");
    EXPECT_ASSERT(OsRegReadProgramString(u"p", nullptr, text, 4), "valueName");
    EXPECT_ASSERT(OsRegReadProgramString(u"p", u"v", nullptr, 4), "dest");
    EXPECT_ASSERT(OsRegReadProgramString(u"p", u"v", text, 0), "chars");
    (void)value;
}

// The existence of the machine's key decides which hive is read, not the existence of the value.
// The steps go from no key at all, to the user's alone, to both, and then to a machine key that
// has lost its value.
TEST_F(Registry, ProgramStringPrefersTheMachineThenTheUser) {
    char16_t text[32];
    OsRegReadProgramString(u"Vh", u"Src", text, 32);
    EXPECT_EQ(u"", std::u16string(text));

    HOsRegKey user = OsRegCreateKey(HKEY_CURRENT_USER, u"Software\\Vh", KEY_ALL_ACCESS);
    OsRegWriteString(user, u"Src", u"user");
    OsRegReadProgramString(u"Vh", u"Src", text, 32);
    EXPECT_EQ(u"user", std::u16string(text));

    HOsRegKey machine = OsRegCreateKey(HKEY_LOCAL_MACHINE, u"Software\\Vh", KEY_ALL_ACCESS);
    OsRegWriteString(machine, u"Src", u"machine");
    OsRegReadProgramString(u"Vh", u"Src", text, 32);
    EXPECT_EQ(u"machine", std::u16string(text));

    // A machine key without the value does not fall back to the user's.
    OsRegDeleteValue(machine, u"Src");
    OsRegReadProgramString(u"Vh", u"Src", text, 32);
    EXPECT_EQ(u"", std::u16string(text));
    OsRegCloseKey(user);
    OsRegCloseKey(machine);
}

TEST_F(Registry, ReadOnlyHiveRefusesEveryChange) {
    EXPECT_TRUE(OsRegCanWriteHive(OS_REG_HIVE_MACHINE));  // no file yet: its folder's parent decides
    // This key is opened with full access before the hive becomes read-only, so the write through
    // it further down shows that the mark also binds handles that are already open.
    HOsRegKey key = OsRegCreateKey(HKEY_LOCAL_MACHINE, u"Software\\Halvane", KEY_ALL_ACCESS);
    OsRegWriteDword(key, u"Installed", 1);
    EXPECT_TRUE(OsRegCanWriteHive(OS_REG_HIVE_MACHINE));
    OsRegSetHiveReadOnly(OS_REG_HIVE_MACHINE, true);
    EXPECT_FALSE(OsRegCanWriteHive(OS_REG_HIVE_MACHINE));
    EXPECT_TRUE(OsRegCanWriteHive(OS_REG_HIVE_USER));

    EXPECT_EQ(nullptr, OsRegCreateKey(HKEY_LOCAL_MACHINE, u"Software\\New", KEY_ALL_ACCESS));
    EXPECT_EQ(nullptr, OsRegOpenKey(HKEY_LOCAL_MACHINE, u"Software\\Halvane", KEY_WRITE));
    EXPECT_EQ(OS_ERROR_ACCESS_DENIED, OsRegWriteDword(key, u"Installed", 2));
    EXPECT_EQ(OS_ERROR_ACCESS_DENIED, OsRegDeleteKey(HKEY_LOCAL_MACHINE, u"Software\\Halvane"));
    // Creating a key that already exists just opens it. With read access nothing has to change in
    // the hive, so the read-only mark does not stand in the way.
    HOsRegKey reader = OsRegCreateKey(HKEY_LOCAL_MACHINE, u"Software\\Halvane", KEY_READ);
    ASSERT_NE(nullptr, reader);  // opening an existing key to read still works
    uint32_t value = 0;
    EXPECT_EQ(1, OsRegReadDword(reader, u"Installed", &value));
    EXPECT_EQ(1u, value);

    // The user's hive is not affected, and a key opened to read cannot write.
    HOsRegKey user = OsRegCreateKey(HKEY_CURRENT_USER, u"Software\\Halvane", KEY_ALL_ACCESS);
    EXPECT_NE(nullptr, user);
    EXPECT_EQ(OS_ERROR_ACCESS_DENIED, OsRegWriteDword(reader, u"Installed", 3));
    OsRegCloseKey(key);
    OsRegCloseKey(reader);
    OsRegCloseKey(user);
}

TEST_F(Registry, DeleteKeyResults) {
    HOsRegKey key = OsRegCreateKey(HKEY_CURRENT_USER, u"A\\B\\C", KEY_ALL_ACCESS);
    OsRegCloseKey(key);
    // A key goes only once it has no subkeys: A\B is refused while C is under it and can be
    // deleted after C is gone.
    EXPECT_EQ(OS_ERROR_ACCESS_DENIED, OsRegDeleteKey(HKEY_CURRENT_USER, u"A\\B"));  // has a subkey
    EXPECT_EQ(OS_ERROR_FILE_NOT_FOUND, OsRegDeleteKey(HKEY_CURRENT_USER, u"A\\X"));
    EXPECT_EQ(OS_ERROR_INVALID_HANDLE, OsRegDeleteKey(nullptr, u"A"));
    EXPECT_EQ(0u, OsRegDeleteKey(HKEY_CURRENT_USER, u"a\\b\\c"));
    EXPECT_EQ(nullptr, OsRegOpenKey(HKEY_CURRENT_USER, u"A\\B\\C", KEY_READ));
    EXPECT_EQ(0u, OsRegDeleteKey(HKEY_CURRENT_USER, u"A\\B"));
    // Names the registry refuses.
    EXPECT_EQ(nullptr, OsRegCreateKey(HKEY_CURRENT_USER, u"\\A", KEY_ALL_ACCESS));
    EXPECT_EQ(nullptr, OsRegCreateKey(HKEY_CURRENT_USER, u"A\\\\B", KEY_ALL_ACCESS));
    EXPECT_EQ(nullptr, OsRegCreateKey(HKEY_CURRENT_USER, std::u16string(256, u'k').c_str(), KEY_ALL_ACCESS));
}

TEST_F(Registry, DamagedHiveIsSetAsideOnTheNextWrite) {
    // No key has been created yet, so the hive's folder has to be made by hand before a file can
    // be put into it.
    mkdir(m_dir.File("machine").c_str(), 0755);
    m_dir.Write("machine/Registry.hive", "HVRG\x01\0\0\0garbage");
    // Reading treats the damaged hive as one without keys. Only the create that follows replaces
    // it, and the old bytes are kept under the name with .damaged added.
    EXPECT_EQ(nullptr, OsRegOpenKey(HKEY_LOCAL_MACHINE, u"Software", KEY_READ));
    HOsRegKey key = OsRegCreateKey(HKEY_LOCAL_MACHINE, u"Software", KEY_ALL_ACCESS);
    ASSERT_NE(nullptr, key);
    OsRegCloseKey(key);
    EXPECT_EQ("HVRG\x01\0\0\0garbage", m_dir.Read("machine/Registry.hive.damaged").substr(0, 15));
    key = OsRegOpenKey(HKEY_LOCAL_MACHINE, u"Software", KEY_READ);
    EXPECT_NE(nullptr, key);
    OsRegCloseKey(key);
}

TEST_F(Registry, FailedSaveChangesNothing) {
    HOsRegKey key = OsRegCreateKey(HKEY_CURRENT_USER, u"K", KEY_ALL_ACCESS);
    OsRegWriteDword(key, u"V", 1);
    // Armed only now, so that creating the key and storing 1 have already succeeded and the
    // failure hits the save of the 2.
    OsSyscallFailNth(OS_SYSCALL_WRITE, 1, ENOSPC);
    EXPECT_NE(0u, OsRegWriteDword(key, u"V", 2));
    OsSyscallReset();
    uint32_t value = 0;
    // The old value must still be read back: a change that could not be saved may not linger in
    // memory either.
    EXPECT_EQ(1, OsRegReadDword(key, u"V", &value));
    EXPECT_EQ(1u, value);
    OsRegCloseKey(key);
}

// Both children add 20 values to the same key at the same time. If a writer saved from a copy of
// the hive that was out of date, it would wipe out values the other had just stored, and the
// parent would find some of the 40 missing.
TEST_F(Registry, ConcurrentWritersFromTwoProcessesLoseNothing) {
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (!children[c]) {
            HOsRegKey key = OsRegCreateKey(HKEY_CURRENT_USER, u"Shared", KEY_ALL_ACCESS);
            for (uint32_t i = 0; i < 20; ++i) {
                // The name holds the child's number and then the index in letters: child 1 with i
                // = 7 writes v1ha. The rest of the array is zero, which terminates the name, and
                // the two children never share one.
                char16_t name[16] = {u'v', char16_t(u'0' + c), char16_t(u'a' + i % 26),
                                     char16_t(u'a' + i / 26)};
                if (OsRegWriteDword(key, name, i))
                    _exit(1);
            }
            // Leaves without running destructors, since the child has its own copy of the fixture
            // and must not clean up the folder that the parent and the other child still use.
            _exit(0);
        }
    }
    // Both children have to finish before the values are checked. The exit status means something
    // only after a normal exit, so WIFEXITED is tested first.
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    HOsRegKey key = OsRegOpenKey(HKEY_CURRENT_USER, u"Shared", KEY_READ);
    ASSERT_NE(nullptr, key);
    for (int c = 0; c < 2; ++c) {
        for (uint32_t i = 0; i < 20; ++i) {
            char16_t name[16] = {u'v', char16_t(u'0' + c), char16_t(u'a' + i % 26), char16_t(u'a' + i / 26)};
            uint32_t value = 99;
            // The names are rebuilt by the same formula as in the children, and each value must
            // equal its index. The 99 cannot be mistaken for one, as indexes end at 19.
            EXPECT_EQ(1, OsRegReadDword(key, name, &value));
            EXPECT_EQ(i, value);
        }
    }
    OsRegCloseKey(key);
}

TEST(RegHive, SavedHiveLoadsBackTheSame) {
    CRegHive hive;
    // The length counts characters, not bytes: 8 for Software, 1 for the backslash and 7 for
    // Halvane. The parent key is created along the way.
    RegKey* key = hive.Create(u"Software\\Halvane", 16);
    CRegHive::SetValue(key, u"Name", REG_SZ, u"x", 4);
    // A value with an empty name is valid and has to survive the round trip as well.
    CRegHive::SetValue(key, u"", REG_DWORD, "\x01\0\0\0", 4);
    TArray<uint8_t> bytes;
    hive.Save(&bytes);
    CRegHive loaded;
    ASSERT_TRUE(loaded.Load(bytes.Ptr(), bytes.Count()));
    EXPECT_EQ(2u, loaded.KeyCount());  // Software and Software\Halvane
    TArray<uint8_t> again;
    loaded.Save(&again);
    ASSERT_EQ(bytes.Count(), again.Count());
    // Comparing a second save with the first covers names, types and data at once, without walking
    // through the loaded keys.
    EXPECT_EQ(0, memcmp(bytes.Ptr(), again.Ptr(), bytes.Count()));
}

TEST(RegHive, MalformedFilesAreRejected) {
    // Joins the pieces as std::string objects, which keeps the zero bytes inside them.
    auto file = [](std::initializer_list<std::string> parts) {
        std::string s;
        for (const std::string& p : parts)
            s += p;
        return s;
    };
    // The explicit lengths matter: without them the strings would end at their first zero byte.
    const std::string head = std::string("HVRG\x01\0\0\0", 8);
    const std::string oneKey = std::string("\x01\0\0\0", 4);
    const std::string keyA = std::string("\x01\0A\0", 4);
    const std::string noValues = std::string(4, '\0');
    // Each case breaks one rule of the layout: the opening bytes, then a key count, then for each
    // key its name, led by its length, and a count of values. The case with two keys names them A
    // and a, which clash because names ignore case. The last one announces 0xFFFFFFFF keys with no
    // bytes behind the count.
    const std::string cases[] = {
        "",
        "HVRX" + head.substr(4) + std::string(4, '\0'),
        std::string("HVRG\x02\0\0\0", 8) + std::string(4, '\0'),
        file({head, oneKey}),                       // key missing
        file({head, oneKey, keyA}),                 // value count missing
        file({head, oneKey, keyA, noValues, "x"}),  // trailing byte
        file({head, std::string("\x02\0\0\0", 4), keyA, noValues, std::string("\x01\0a\0", 4), noValues}),
        file({head, oneKey, std::string("\x02\0\\\0A\0", 6), noValues}),  // empty name before the slash
        file({head, oneKey, keyA, std::string("\x01\0\0\0", 4), std::string("\x01\0n\0", 4),
              std::string("\x01\0\0\0", 4), std::string("\xff\xff\xff\x7f", 4)}),  // data past the end
        file({head, std::string("\xff\xff\xff\xff", 4)}),
    };
    for (const std::string& bytes : cases) {
        CRegHive hive;
        EXPECT_FALSE(hive.Load(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size())))
            << bytes.size();
        // A failed load must leave no keys behind, even where a complete key came before the
        // fault, as in the case with the trailing byte.
        EXPECT_EQ(0u, hive.KeyCount());
    }
}

}  // namespace RegTestLocal
