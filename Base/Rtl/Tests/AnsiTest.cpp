/*
 * Checks the conversions between Windows-1252 and UTF-16, then the file loading that uses them.
 * Single characters are compared with iconv as an independent peer, and the bounded copies with
 * fixed texts. The file tests save bytes into a temporary directory, load them back, and hold the
 * loaded text against what TextToWide gives for the same bytes. Ownership differs by source: text
 * made in memory goes back through MemFree, loaded data through FileLoadFree.
 */
#include "Base/Os/Mem.h"
#include "Base/Rtl/Ansi.h"
#include "Base/Rtl/FileLoad.h"
#include "Testing/Testing.h"

#include <iconv.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The C library's own Windows-1252 converter, for the peer check.
char16_t IconvCp1252(uint8_t byte, bool* defined) {
    // Naming the byte order keeps iconv from writing a mark first, so the low byte of the
    // character lands in out[0] and the high byte in out[1].
    iconv_t cd = iconv_open("UTF-16LE", "CP1252");
    char in[1] = {char(byte)};
    // Zeroed so that a byte without a mapping, for which iconv writes nothing, returns 0.
    char out[4] = {};
    char* inPtr = in;
    char* outPtr = out;
    size_t inLeft = 1, outLeft = sizeof(out);
    *defined = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1);
    iconv_close(cd);
    return char16_t(uint8_t(out[0]) | (uint8_t(out[1]) << 8));
}

TEST(Ansi, EveryByteMatchesTheCLibraryConverterAndConvertsBack) {
    int undefined = 0;
    for (uint32_t byte = 1; byte < 256; ++byte) {
        bool defined = false;
        const char16_t peer = IconvCp1252(uint8_t(byte), &defined);
        const char16_t wide = AnsiCharToWide(char(byte));
        if (defined)
            EXPECT_EQ(peer, wide) << byte;
        else
            EXPECT_EQ(char16_t(byte), wide) << byte;  // the five holes map to themselves
        undefined += !defined;
        // The way back holds for the holes as well: 0x81 widens to U+0081 and narrows to 0x81
        // again.
        EXPECT_EQ(char(byte), AnsiCharFromWide(wide)) << byte;
    }
    EXPECT_EQ(5, undefined);
    EXPECT_EQ('?', AnsiCharFromWide(0x4E00));
    // The low byte of U+0100 is zero, so merely cutting the character to a byte would end a string
    // here instead of giving a question mark.
    EXPECT_EQ('?', AnsiCharFromWide(0x0100));
}

TEST(Ansi, BoundedConversionsCutAndTerminate) {
    char16_t wide[4];
    // The capacity includes the terminator and the result does not: four units hold three
    // characters and a zero, so the exclamation mark is cut.
    EXPECT_EQ(3u, AnsiToWide(wide, "\x80\xE9z!", 4));
    EXPECT_EQ(std::u16string(u"\u20AC\u00E9z"), std::u16string(wide));
    // Here 2 limits the source and 4 the destination.
    EXPECT_EQ(2u, AnsiToWideN(wide, "abc", 2, 4));
    EXPECT_EQ(std::u16string(u"ab"), std::u16string(wide));
    char narrow[3];
    EXPECT_EQ(2u, WideToAnsi(narrow, u"\u20ACx\u4E00", 3));
    EXPECT_STREQ("\x80x", narrow);
    EXPECT_EQ(0u, WideToAnsi(narrow, u"abc", 0));
}

struct TextCase {
    std::string bytes;
    std::u16string text;  // without the mark
};

TEST(Ansi, TextFilesBecomeUtf16WithAMark) {
    const TextCase cases[] = {
        {"ab", u"ab"},  // Windows-1252 widened
        {"", u""},      // empty file
        {std::string("\xFF\xFE"
                     "a\0b\0",
                     6),
         u"ab"},                                    // UTF-16 kept
        {std::string("\xFE\xFF\0a\0b", 6), u"ab"},  // byte-swapped
        {std::string("\xFF\xFE"
                     "a\0b",
                     5),
         u"a"},  // trailing odd byte dropped
        {"\x80\xFF", u"\u20AC\u00FF"},
    };
    for (const TextCase& c : cases) {
        uint32_t bytes = 0;
        char16_t* text = TextToWide(c.bytes.data(), uint32_t(c.bytes.size()), &bytes);
        EXPECT_EQ(UNICODE_BOM, text[0]);
        EXPECT_EQ(c.text, std::u16string(text + 1)) << c.bytes;
        // The byte count includes the mark but not the terminator: "ab" gives (2 + 1) * 2 = 6.
        EXPECT_EQ((c.text.size() + 1) * 2, bytes) << c.bytes;
        MemFree(text);
    }
}

TEST(FileLoad, SavedBytesLoadBackAndMissingFilesFail) {
    Testing::TempDir dir;
    const std::u16string path = Testing::Wide(dir.File("data.bin"));
    // The embedded zero shows that the data is handled by length and not as a string.
    const char bytes[] = {'x', 0, '\xFF', 'y'};
    ASSERT_TRUE(FileSaveAll(path.c_str(), bytes, sizeof(bytes)));
    uint32_t count = 0;
    uint8_t* data = static_cast<uint8_t*>(FileLoadAll(path.c_str(), &count));
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(sizeof(bytes), count);
    EXPECT_EQ(0, std::memcmp(bytes, data, sizeof(bytes)));
    EXPECT_EQ(0, data[count]);  // zero bytes follow the data
    FileLoadFree(data);

    const std::u16string missing = Testing::Wide(dir.File("none.txt"));
    // The count still holds 4 from the load above, so the check after this one shows that a failed
    // load resets it.
    EXPECT_EQ(nullptr, FileLoadAll(missing.c_str(), &count));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(nullptr, FileLoadText(missing.c_str(), &count));
    EXPECT_FALSE(FileSaveAll(Testing::Wide(dir.File("no/such/dir")).c_str(), bytes, 1));
    EXPECT_EQ(nullptr, FileLoadAll(u"/dev/zero", &count));  // devices never end
    EXPECT_EQ(nullptr, FileLoadAll(Testing::Wide(dir.Path()).c_str(), &count));
}

// Text read from a file is exactly the text the same bytes give in memory, whichever way the
// file is read (a file already in little-endian UTF-16 is not copied).
TEST(FileLoad, FileTextEqualsTheTextOfItsBytes) {
    // The fourth case has a zero character before the x, which is why the texts are compared by
    // length below. The lone 0xFF is half a mark and must count as text.
    const std::vector<std::string> cases = {
        std::string("\xFF\xFE", 2),
        std::string("\xFF\xFEk\0=\0v\0", 8),
        std::string("\xFF\xFEk\0=\0v\0\x41", 9),  // a stray last byte
        std::string("\xFF\xFE\0\0x\0", 6),
        std::string("\xFE\xFF\0k\0=", 6),
        std::string("\xFF"),
        std::string("plain caf\xE9"),
        std::string(),
    };
    Testing::TempDir dir;
    const std::u16string path = Testing::Wide(dir.File("text.ini"));
    for (const std::string& bytes : cases) {
        // Every case reuses the same path, so saving must also shorten the file: the 9 bytes of
        // the third case are followed by 6.
        ASSERT_TRUE(FileSaveAll(path.c_str(), bytes.data(), uint32_t(bytes.size())));
        uint32_t fileBytes = 0, memoryBytes = 0;
        char16_t* fromFile = FileLoadText(path.c_str(), &fileBytes);
        char16_t* fromMemory = TextToWide(bytes.data(), uint32_t(bytes.size()), &memoryBytes);
        ASSERT_NE(nullptr, fromFile);
        EXPECT_EQ(memoryBytes, fileBytes) << bytes.size();
        // Both with their terminator.
        EXPECT_EQ(std::u16string(fromMemory, memoryBytes / 2 + 1),
                  std::u16string(fromFile, fileBytes / 2 + 1))
            << bytes.size();
        FileLoadFree(fromFile);
        MemFree(fromMemory);
    }
}

// Files under /proc report a size of zero though they have content, so the loader cannot rely on
// the reported size.
TEST(FileLoad, KernelFilesWithoutASizeReadToTheEnd) {
    uint32_t count = 0;
    void* data = FileLoadAll(u"/proc/self/cmdline", &count);
    ASSERT_NE(nullptr, data);
    EXPECT_GT(count, 0u);
    FileLoadFree(data);
}

}  // namespace
