#include "Engine/Text/Tests/TextTestFixture.h"
#include "Testing/LogCapture.h"

using namespace TextTesting;

namespace {

class TextCacheTest : public TextTest {
protected:
    // Walks the current context's table directly, so it also counts strings that were read along
    // with a file but never decoded by the test.
    uint32_t CachedStrings() {
        uint32_t count = 0;
        THashTable<TextStringRec>& table = TextContextGet()->cache.stringTable;
        for (TextStringRec* string = table.Head(); string; string = table.Next(string))
            ++count;
        return count;
    }

    // Strings "s0", "s1" ... for count indexes.
    static std::vector<std::u16string> Numbered(uint32_t count) {
        std::vector<std::u16string> texts;
        for (uint32_t i = 0; i < count; ++i) {
            std::string name = "s" + std::to_string(i);
            // Copying char by char into char16_t is enough here because the names are ASCII.
            texts.push_back(std::u16string(name.begin(), name.end()));
        }
        return texts;
    }
};

TEST_F(TextCacheTest, TextIdsLieInFilesOfStringsPerFile) {
    SetStrings(Numbered(5 * 1024), 1024, false);
    EXPECT_EQ(u"s5000", Decode(TextEncodeId(5000))) << "position 904 of file 4";
    EXPECT_EQ((std::vector<uint32_t>{FileIdOf(TEXT_LANGUAGE_ENGLISH, 4)}), s_downloads) << "file 5000 / 1024";
}

TEST_F(TextCacheTest, APendingFileIsPolledOncePerWindow) {
    SetStrings(Numbered(4), 4, false);
    // Has to come after SetStrings, which fills this map. With nothing to download the file stays
    // pending, and each step shows up as one more open.
    s_downloadable.clear();  // never downloaded: every step tries to open it
    const uint32_t opens = TextFileGetOpenCount();
    TextDecode(TextEncodeId(1), CollectResult, 0);
    EXPECT_EQ(opens + 1, TextFileGetOpenCount()) << "the decode's zero-time tick";

    // (elapsed, steps) with the file's elapsed time after each tick in the comments.
    const std::pair<uint32_t, uint32_t> ticks[] = {
        {0, 1},    // 0: a file just queued is stepped at every tick
        {10, 1},   // 10
        {10, 0},   // 20: the same 32 ms window
        {12, 1},   // 32
        {31, 0},   // 63
        {1, 1},    // 64
        {186, 1},  // 250
        {10, 1},   // 260: past 256, the next window is the 128 ms one
        {120, 0},  // 380
        {4, 1},    // 384
        {127, 0},  // 511
        {1, 1},    // 512
    };
    // A step is due when a tick carries the file's elapsed time into a new window, however many
    // windows it passes: 20 to 32 enters one, 32 to 63 does not, and 64 to 250 passes several for
    // a single step. From 256 ms on the borders lie 128 ms apart, so 260 to 380 gives none and 384
    // gives one.
    for (const auto& [elapsed, steps] : ticks) {
        const uint32_t before = TextFileGetOpenCount();
        TextTick(elapsed);
        EXPECT_EQ(steps, TextFileGetOpenCount() - before) << "tick of " << elapsed;
    }
    EXPECT_EQ(1u, s_downloads.size()) << "the download is asked for once";
}

TEST_F(TextCacheTest, StringsAgeOutAMinuteAfterTheirLastUse) {
    SetStrings(Numbered(4), 4);
    EXPECT_EQ(u"s1", Decode(TextEncodeId(1)));
    const uint32_t opens = TextFileGetOpenCount();
    // Exactly 60,000 ms is still young enough. The decode that follows counts as a use and
    // restarts the minute.
    TextTick(60000);
    EXPECT_EQ(u"s1", Decode(TextEncodeId(1))) << "served from the cache";
    EXPECT_EQ(opens, TextFileGetOpenCount());

    TextTick(60000);
    TextTick(1);  // 60,001 ms after the last use
    EXPECT_EQ(u"s1", Decode(TextEncodeId(1))) << "read again";
    // The aged string costs a new open but no new download, since the file is already in place.
    EXPECT_EQ(opens + 1, TextFileGetOpenCount());
    EXPECT_EQ(1u, s_downloads.size()) << "each file is downloaded once per context";
}

TEST_F(TextCacheTest, EvictionFreesAtMost128StringsPerTick) {
    SetStrings(Numbered(200), 200);
    EXPECT_EQ(u"s0", Decode(TextEncodeId(0)));
    EXPECT_EQ(200u, CachedStrings()) << "a read keeps every non-empty string of the file";
    // One tick makes all 200 strings too old at once, so the limit per tick decides what is left:
    // 200 - 128 = 72. The next tick adds no time and still frees the rest.
    TextTick(60001);
    EXPECT_EQ(72u, CachedStrings());
    TextTick(0);
    EXPECT_EQ(0u, CachedStrings());
}

// The read of a file skips empty records unless someone waits for them, so just "a" is counted.
TEST_F(TextCacheTest, EmptyStringsNobodyAskedForAreNotKept) {
    SetFiles(TEXT_LANGUAGE_ENGLISH, {Testing::StringRecordPlain(u"a"), Testing::StringRecordPlain(u"")}, 2);
    EXPECT_EQ(u"a", Decode(TextEncodeId(0)));
    EXPECT_EQ(1u, CachedStrings());
}

TEST_F(TextCacheTest, ATextFirstAskedForWhileItsFileIsDeliveredIsServed) {
    // Every record is empty, so the file's read keeps none that nobody has asked for; resolving the
    // nested text asks for the outer one during the same file's delivery.
    struct Case {
        uint32_t language, outer, nested;
    };
    // Each case has its own language, so nothing cached by the first can answer the second. The
    // nested text lies before the outer one in the file in both, and in the second they are the
    // first and last records.
    for (const Case c : {Case{0, 5, 2}, Case{1, 15, 0}}) {
        SCOPED_TRACE(c.outer);
        SetFiles(c.language, std::vector<std::string>(16, Testing::StringRecordPlain(u"")), 16);
        TextSetLanguage(c.language);
        // Ids this small take one word, the id plus 0x0100. 0x010A opens a nested coded parameter
        // and 0x0001 closes it.
        const char16_t coded[] = {char16_t(0x0100 + c.outer), 0x010A, char16_t(0x0100 + c.nested), 0x0001, 0};
        Testing::LogCapture log;
        EXPECT_EQ(u"", Decode(coded));
        // An id that cannot be served may also decode as empty, so the empty result alone proves
        // little; the log line is what tells them apart.
        EXPECT_FALSE(log.Contains("arrived without its record"));
    }
}

TEST_F(TextCacheTest, WaitersAreServedLastRegisteredFirst) {
    SetStrings(Numbered(4), 4, false);
    std::map<uint32_t, std::string> files;
    // Swapping empties the map before the first decode, so both requests are registered before any
    // bytes exist. The files are then put into the archive by hand.
    files.swap(s_downloadable);  // both decodes wait for the file
    TextDecode(TextEncodeId(2), CollectResult, 1);
    TextDecode(TextEncodeId(2), CollectResult, 2);
    for (const auto& [fileId, bytes] : files)
        m_archive.Put(fileId, bytes);
    EXPECT_TRUE(TickUntil([] { return !s_results.empty(); }));
    ASSERT_EQ(2u, s_results.size());
    // The param passed to TextDecode identifies the caller; 2 was registered last and is answered
    // first.
    EXPECT_EQ(2u, s_results[0].param);
    EXPECT_EQ(1u, s_results[1].param);
}

TEST_F(TextCacheTest, ADamagedFileKeepsTheStringsBeforeTheDamage) {
    const std::string good = Testing::StringRecordPlain(u"first");
    // Claims 40 bytes but carries a 6-byte header and 5 bytes of payload, so it runs past the end
    // of the file.
    const std::string bad = Testing::StringRecordRaw(40, 0, 16, "short");
    SetFiles(TEXT_LANGUAGE_ENGLISH, {good, bad}, 2);
    Testing::LogCapture log;
    const uint32_t opens = TextFileGetOpenCount();
    EXPECT_EQ(u"<none>", Decode(TextEncodeId(1))) << "the damaged string never arrives";
    EXPECT_TRUE(log.Contains("Invalid text string file data at language 0 string 1"));
    // A file still pending would be opened again by later ticks, so a single open shows that it
    // was given up.
    EXPECT_EQ(opens + 1, TextFileGetOpenCount()) << "the file left the pending list";

    EXPECT_EQ(u"first", Decode(TextEncodeId(0))) << "the first string was stored";
    EXPECT_EQ(opens + 1, TextFileGetOpenCount());

    // A later request queues the file again; a mended file serves both.
    m_archive.Put(FileIdOf(TEXT_LANGUAGE_ENGLISH, 0), good + Testing::StringRecordPlain(u"second"));
    // This decode is answered before the older one for the same string, so the results read
    // "first", "second", "second".
    EXPECT_EQ(u"second", Decode(TextEncodeId(1)));
    ASSERT_EQ(3u, s_results.size());
    EXPECT_EQ(u"second", s_results[2].text) << "the first decode is served too";
}

// The reader must reject each header before trusting its size or bit count. The log has to name
// the right language and string 0, which shows that the damage was found at the first record.
TEST_F(TextCacheTest, MalformedRecordsAreDamagedData) {
    // One language for each record, each with a file of one string.
    const std::string records[] = {
        Testing::StringRecordRaw(0, 0, 8, ""),               // a size of 0 would never advance
        Testing::StringRecordRaw(5, 0, 8, ""),               // shorter than its header
        Testing::StringRecordRaw(7, 0x400, 0, "x"),          // no bits per code
        Testing::StringRecordRaw(7, 0x400, 17, "x"),         // more than 16 bits
        Testing::StringRecordRaw(6, 0, 8, "").substr(0, 4),  // a header cut short
    };
    for (uint32_t language = 0; language < arrsize(records); ++language) {
        SetFiles(language, {records[language]}, 1);
        TextSetLanguage(language);
        Testing::LogCapture log;
        EXPECT_EQ(u"<none>", Decode(TextEncodeId(0))) << language;
        EXPECT_TRUE(log.Contains("Invalid text string file data at language " + std::to_string(language) +
                                 " string 0"));
    }
}

TEST_F(TextCacheTest, IdsOutsideTheFilesDecodeAsEmptyAndAreLogged) {
    SetStrings(Numbered(4), 4);
    Testing::LogCapture log;
    // With four strings per file, id 9 would be in file 2, and just file 0 exists. The answer is
    // an empty text at once instead of a request that waits forever.
    EXPECT_EQ(u"", Decode(TextEncodeId(9)));
    EXPECT_TRUE(log.Contains("Text: string 9 is outside the string files of language 0"));
    TextSetLanguage(TEXT_LANGUAGE_POLISH);  // a language without files
    EXPECT_EQ(u"", Decode(TextEncodeId(1)));
}

// TextUpdate must run first because it supplies the number of strings per file. After that a
// language accepts its files once, and LANGUAGES itself is one past the last valid index.
TEST_F(TextCacheTest, LanguageFilesAreSetOnceAfterTheUpdate) {
    const char16_t* paths[] = {u"a"};
    EXPECT_ASSERT(TextSetLanguageFiles(0, 1, paths), "m_stringsPerFile");
    TextUpdate(FakeDownload, 4);
    TextSetLanguageFiles(0, 1, paths);
    EXPECT_ASSERT(TextSetLanguageFiles(0, 1, paths), "!m_fileArray[language].Count()");
    EXPECT_ASSERT(TextSetLanguageFiles(LANGUAGES, 1, paths), "language < LANGUAGES");
}

TEST_F(TextCacheTest, PlainPathsAreReadWithoutADownload) {
    TextUpdate(FakeDownload, 2);
    Testing::TempDir dir;
    dir.Write("en.0", Testing::StringRecordPlain(u"p0") + Testing::StringRecordPlain(u"p1"));
    // Must stay a named variable: paths holds a pointer into it. The TempDir likewise has to live
    // until the decode has read the file.
    const std::u16string path = Testing::Wide(dir.File("en.0"));
    const char16_t* paths[] = {path.c_str()};
    TextSetLanguageFiles(TEXT_LANGUAGE_ENGLISH, 1, paths);
    EXPECT_EQ(u"p1", Decode(TextEncodeId(1)));
    EXPECT_TRUE(s_downloads.empty());
}

}  // namespace
