/*
 * Checks that preferences survive their storage forms: account and character blobs, compact window
 * records, the data id index and the local profile file. Blob tests build a blob with Blob or byte
 * by byte with Add16 and AddRecord, load it, and compare what the getters return; Record picks one
 * record's body out for checks of the exact bytes. Local file tests change the file, the host's
 * paths or its switches around a PrefDestroy and PrefLoad pair. The window record and index tests
 * use plain TEST, as they need no loaded preferences.
 */
#include <cstring>
#include <filesystem>
#include <vector>

#include "Base/Rtl/Base64.h"
#include "Base/Rtl/Profile.h"
#include "Game/Pref/PrInt.h"
#include "Game/Pref/Pref.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Testing/LogCapture.h"

using namespace PrefTesting;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Blob(uint32_t location) {
    TArray<uint8_t> out;
    PrefBuildBlob(location, &out);
    return Bytes(out.Ptr(), out.Ptr() + out.Count());
}

// The body of the first record with this tag in a current-version blob.
Bytes Record(const Bytes& blob, char tag) {
    // Starts behind the 16-bit version and steps over a 3-byte header (tag, then length with the
    // low byte first) plus the body. The body is copied without comparing its length with the
    // blob's end, so the blob must be well formed. An absent tag and an empty body both give an
    // empty result.
    for (size_t p = 2; p + 3 <= blob.size();) {
        const size_t length = blob[p + 1] | (blob[p + 2] << 8);
        if (blob[p] == uint8_t(tag))
            return Bytes(blob.begin() + p + 3, blob.begin() + p + 3 + length);
        p += 3 + length;
    }
    return {};
}

void Add16(Bytes* b, uint32_t v) {
    b->push_back(uint8_t(v));
    b->push_back(uint8_t(v >> 8));
}

// Writes the current record form, tag, 16-bit length and body, so the body must stay below 65,536
// bytes. The older blob versions have no such length and are spelled out byte by byte in their
// tests.
void AddRecord(Bytes* b, char tag, const Bytes& body) {
    b->push_back(uint8_t(tag));
    Add16(b, uint32_t(body.size()));
    b->insert(b->end(), body.begin(), body.end());
}

using PrefStorage = PrefFixture;

TEST_F(PrefStorage, AccountBlobRoundTrip) {
    PrefSetFlag(22, true);
    PrefSetFlag(18, false);
    PrefSetString(PREF_STRING_SLOT_ORDER, u"Slot\u00E9Order");
    PrefSetValue(PREF_VALUE_CLOCK_MODE, 2);
    PrefSetValue(28, 0x12345678);  // Vote
    PrefSetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT, 6);
    PrefSetWindow(20, {0x01 | 0x04 | 0x08, {-5, 300, 900, 344}});
    PrefSetWindowVisible(30, false);
    uint32_t keys[KEYS];
    memcpy(keys, PrefGetKeyMappings(), sizeof(keys));
    keys[116] = 3;
    PrefSetKeyMappings(KEYS, keys);
    const Bytes blob = Blob(PREF_LOCATION_ACCT);
    EXPECT_EQ(8u, blob[0] | (blob[1] << 8));
    // Collects the tags by hopping from header to header, which pins both the set of records and
    // their order.
    EXPECT_EQ((Bytes{'f', 'K', 's', 'v', 'w'}), [&] {
        Bytes tags;
        for (size_t p = 2; p < blob.size(); p += 3 + (blob[p + 1] | (blob[p + 2] << 8)))
            tags.push_back(blob[p]);
        return tags;
    }());
    EXPECT_EQ(16u, Record(blob, 'f')[0]);  // 109 data ids in whole 32-bit words
    // Only the mapping that differs from the host's default is written: key 116 went from 1116 to
    // 3. The body is a 16-bit count of 1, then the key and its mapping as 16-bit words.
    EXPECT_EQ((Bytes{1, 0, 116, 0, 3, 0}), Record(blob, 'K'));

    // The reset makes the checks below meaningful: flag 22 is seen to fall back to false, so a
    // later true can only come from the blob.
    PrefResetAccount();
    EXPECT_FALSE(PrefGetFlag(22));
    PrefLoadAccountBlob(uint32_t(blob.size()), blob.data());
    EXPECT_TRUE(PrefGetFlag(22));
    EXPECT_FALSE(PrefGetFlag(18));
    EXPECT_EQ(std::u16string(u"Slot\u00E9Order"), PrefGetString(PREF_STRING_SLOT_ORDER));
    EXPECT_EQ(2u, PrefGetValue(PREF_VALUE_CLOCK_MODE));
    EXPECT_EQ(0x12345678u, PrefGetValue(28));
    EXPECT_EQ(6u, PrefGetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT));
    EXPECT_EQ(3u, PrefGetKeyMappings()[116]);
    PrefWindow window;
    PrefGetWindow(20, &window);
    EXPECT_EQ(uint32_t(0x01 | 0x04 | 0x08), window.flags);
    EXPECT_EQ(-5.0f, window.coord[0]);
    EXPECT_EQ(900.0f, window.coord[2]);
    EXPECT_EQ(300.0f, window.coord[1]);
    EXPECT_EQ(344.0f, window.coord[3]);
    EXPECT_FALSE(PrefIsWindowVisible(30));
    EXPECT_TRUE(PrefIsWindowVisible(31));
}

// The setter accepts a mapping of 0x10000; the assertion fires when the blob is built, because a
// 'K' record has 16 bits for each mapping.
TEST_F(PrefStorage, AKeyMappingBeyondSixteenBitsIsACallerError) {
    uint32_t keys[KEYS];
    memcpy(keys, PrefGetKeyMappings(), sizeof(keys));
    const uint32_t kept = keys[5];
    keys[5] = 0x10000;
    PrefSetKeyMappings(KEYS, keys);
    EXPECT_ASSERT(Blob(PREF_LOCATION_ACCT), "*keyPtr <= (word)-1");
    // Puts a mapping that fits back, so that a blob built after this point does not assert again.
    keys[5] = kept;
    PrefSetKeyMappings(KEYS, keys);
}

TEST_F(PrefStorage, CharacterBlobRoundTripAndWindow97) {
    PrefSetFlag(49, true);
    PrefSetFlag(12, false);
    PrefSetWindow(97, {0x01, {1, 2, 3, 4}});
    const Bytes blob = Blob(PREF_LOCATION_CHAR);
    EXPECT_EQ(5u, blob[0]);
    // Key mappings travel in the account blob alone, so the character blob has no 'K' body.
    EXPECT_TRUE(Record(blob, 'K').empty());
    PrefResetAccount();
    PrefSetWindowVisible(97, true);
    // Drops the messages of the setters above, so the count at the end covers the load alone.
    State().messages.clear();
    PrefLoadCharacterBlob(uint32_t(blob.size()), blob.data());
    EXPECT_TRUE(PrefGetFlag(49));
    EXPECT_FALSE(PrefGetFlag(12));
    EXPECT_TRUE(PrefIsWindowVisible(97));
    EXPECT_GE(CountMessages(PREF_MSG_WINDOW), 2u);
}

// Each stored value is a 2-bit size code s followed by 4 << s bits. The cases sit on both sides of
// each limit: a size is used only while its top bit stays clear, so 7 takes 4 bits but 8 already
// takes 8, and 32768 takes 32.
TEST_F(PrefStorage, ValueSizeClasses) {
    const struct {
        uint32_t value, bits;
    } cases[] = {{0, 4}, {7, 4}, {8, 8}, {127, 8}, {128, 16}, {32767, 16}, {32768, 32}, {0xFFFFFFFF, 32}};
    for (const auto& c : cases) {
        PrefSetValue(28, c.value);  // Vote, data id 33
        const Bytes body = Record(Blob(PREF_LOCATION_ACCT), 'v');
        const uint32_t n = body[0];
        // The body is a count n, n presence bytes and then the packed bits, so the reader starts
        // at offset 1 + n.
        CBitReader bits(body.data() + 1 + n, uint32_t(body.size() - 1 - n));
        for (uint32_t id = 0; id < n * 8; ++id) {
            if (!((body[1 + id / 8] >> (id % 8)) & 1))
                continue;
            // Values follow one another in id order without any index, so those of lower ids must
            // be read as well to bring the reader to id 33.
            const uint32_t s = bits.Read(2);
            const uint32_t v = bits.Read(4u << s);
            if (id == 33) {
                EXPECT_EQ(c.bits, 4u << s) << c.value;
                EXPECT_EQ(c.value, v);
            }
        }
    }
}

TEST(PrefWindowRecord, PairsAndForms) {
    uint8_t out[PREF_WINDOW_RECORD_MAX];
    const PrefWindow plain{0x01, {100, 0, 200, 0}};
    // One flag byte, a long pair of two 16-bit numbers and a short pair of two bytes make 1 + 4 +
    // 2 = 7.
    ASSERT_EQ(7u, PrefWriteWindowRecord(plain, out));
    EXPECT_EQ(0x01 | 0x40, out[0]);  // horizontal long, vertical short
    EXPECT_EQ(100, out[1] | (out[2] << 8));
    // The second number of this pair is an end, not a size: 100 + 200 = 300. Reading subtracts the
    // start again and gives back 200.
    EXPECT_EQ(300, out[3] | (out[4] << 8));
    PrefWindow back{};
    EXPECT_EQ(7u, PrefReadWindowRecord(out, 7, &back));
    EXPECT_EQ(100.0f, back.coord[0]);
    EXPECT_EQ(200.0f, back.coord[2]);

    const PrefWindow anchored{0x40 | 0x10 | 0x20, {10, 20, 4, 8.4f}};
    const uint32_t n = PrefWriteWindowRecord(anchored, out);
    EXPECT_EQ(5u, n);
    // Two short pairs make 1 + 2 + 2 = 5 bytes. Bits 0x20 and 0x40 of the record mark the short
    // pairs, so the window's own 0x10 and 0x20 move down one place and its 0x40 moves up to 0x80.
    EXPECT_EQ(0x80 | 0x20 | 0x40 | (0x10 >> 1) | (0x20 >> 1), out[0]);
    EXPECT_EQ(n, PrefReadWindowRecord(out, n, &back));
    EXPECT_EQ(uint32_t(0x40 | 0x10 | 0x20), back.flags);
    EXPECT_EQ(10.0f, back.coord[0]);
    EXPECT_EQ(4.0f, back.coord[2]);
    EXPECT_EQ(20.0f, back.coord[1]);
    // Coordinates are stored as whole numbers, so 8.4 comes back as 8.
    EXPECT_EQ(8.0f, back.coord[3]);
    // With one byte missing the reader reports 0 instead of a partial length.
    EXPECT_EQ(0u, PrefReadWindowRecord(out, n - 1, &back));

    // A window at its default placement is written while it is closed, without the default bit:
    // it reads back at its default placement, open or closed as it was; an anchored placement at
    // zero stays a placement.
    const struct {
        PrefWindow window;
        uint32_t read;
    } cases[] = {
        {{PREF_WINDOW_DEFAULT, {0, 0, 0, 0}}, PREF_WINDOW_DEFAULT},
        {{PREF_WINDOW_DEFAULT | PREF_WINDOW_FLAG40, {0, 0, 0, 0}}, PREF_WINDOW_DEFAULT | PREF_WINDOW_FLAG40},
        {{PREF_WINDOW_DEFAULT | PREF_WINDOW_VISIBLE | PREF_WINDOW_FLAG40, {0, 0, 0, 0}},
         PREF_WINDOW_DEFAULT | PREF_WINDOW_VISIBLE | PREF_WINDOW_FLAG40},
        {{0x04 | 0x10, {0, 0, 0, 0}}, 0x04 | 0x10},
        {{0, {5, 0, 0, 0}}, 0},
    };
    // Each record must be read to exactly the length written, since records in a blob follow one
    // another and a wrong length would shift all later ones.
    for (const auto& c : cases) {
        const uint32_t written = PrefWriteWindowRecord(c.window, out);
        EXPECT_EQ(written, PrefReadWindowRecord(out, written, &back)) << c.window.flags;
        EXPECT_EQ(c.read, back.flags) << c.window.flags;
    }
}

// A blob's record goes to every pref of its kind with its location and data id, in pref order:
// the index that reading looks owners up in gives exactly what a walk of the whole table gives,
// for every id a blob can hold (table ids past it included, which no blob can reach).
template <class Info, uint32_t COUNT>
void ExpectIndexMatchesTableWalk(const TPrefDataIdIndex<Info, COUNT>& index, const Info (&table)[COUNT]) {
    // Both loops run past the valid range, one location and eight ids too far, to check that First
    // answers NONE there instead of reading outside its arrays.
    for (uint32_t location = 0; location <= PREF_LOCATION_COUNT; ++location)
        for (uint32_t id = 0; id < index.IDS + 8; ++id) {
            std::vector<uint32_t> walked, indexed;
            for (uint32_t pref = 0; pref < COUNT; ++pref)
                if (table[pref].location == location && table[pref].dataId == id && id < index.IDS)
                    walked.push_back(pref);
            for (uint32_t pref = index.First(location, id); pref != index.NONE; pref = index.Next(pref))
                indexed.push_back(pref);
            ASSERT_EQ(walked, indexed) << "location " << location << ", id " << id;
        }
}

TEST(PrefDataIdIndex, FindsWhatAWalkOfTheTableFinds) {
    ExpectIndexMatchesTableWalk(PrefValueIndex(), s_valueInfo);
    ExpectIndexMatchesTableWalk(PrefWindowIndex(), s_windowInfo);
    // Two prefs of one id keep their order; an id past the blob's reach and a foreign location
    // are never linked.
    const PrefWindowInfo shared[4] = {{nullptr, 5, PREF_LOCATION_ACCT, 0},
                                      {nullptr, 2047, PREF_LOCATION_CHAR, 0},
                                      {nullptr, 5, PREF_LOCATION_ACCT, 0},
                                      {nullptr, 2048, PREF_LOCATION_ACCT, 0}};
    // Linking runs from row 3 down: row 3 is skipped because 2048 equals IDS, row 2 becomes the
    // head for id 5, and row 0 then takes its place with row 2 as its next. The chain therefore
    // reads 0, 2, NONE.
    const TPrefDataIdIndex<PrefWindowInfo, 4> index(shared);
    EXPECT_EQ(0u, index.First(PREF_LOCATION_ACCT, 5));
    EXPECT_EQ(2u, index.Next(0));
    EXPECT_EQ(index.NONE, index.Next(2));
    EXPECT_EQ(1u, index.First(PREF_LOCATION_CHAR, 2047));
    EXPECT_EQ(index.NONE, index.First(PREF_LOCATION_ACCT, 2048));
    EXPECT_EQ(index.NONE, index.First(PREF_LOCATION_COUNT, 5));
    ExpectIndexMatchesTableWalk(index, shared);
}

TEST_F(PrefStorage, LongStringsAreCutOnWrite) {
    const std::u16string longText(300, u'x');
    PrefSetString(PREF_STRING_SLOT_ORDER, longText.c_str());
    const Bytes body = Record(Blob(PREF_LOCATION_ACCT), 's');
    // The text is cut from 300 to 255 characters, the most that the one-byte count can hold; the
    // body is that count and two bytes for each character.
    ASSERT_EQ(1u + 255 * 2, body.size());
    EXPECT_EQ(255u, body[0]);
    PrefResetAccount();
    const Bytes blob = Blob(PREF_LOCATION_ACCT);
    PrefSetString(PREF_STRING_SLOT_ORDER, longText.c_str());
    const Bytes full = Blob(PREF_LOCATION_ACCT);
    PrefResetAccount();
    PrefLoadAccountBlob(uint32_t(full.size()), full.data());
    // Reading keeps one character fewer than the record holds: 300 set, 255 written, 254 read
    // back.
    EXPECT_EQ(std::u16string(254, u'x'), PrefGetString(PREF_STRING_SLOT_ORDER));
    (void)blob;
}

// In version 3 a tag is followed by a one-byte count of presence bytes and no record length. Flags
// then give as many value bytes as presence bytes, and windows give one compact record for each
// presence bit, in id order.
TEST_F(PrefStorage, UpgradedVersion3AccountBlob) {
    Bytes v3;
    Add16(&v3, 3);
    v3.push_back('f');
    v3.push_back(2);
    Add16(&v3, 1u << 5);  // presence of data id 5
    Add16(&v3, 1u << 5);
    v3.push_back('w');
    v3.push_back(14);
    // 14 bytes cover 112 ids, enough for the 106 window rows. The three ids take three different
    // paths: 10 is kept as read, 19 is reset to its default and 50 is hidden.
    Bytes mask(14, 0);
    for (uint32_t id : {10u, 19u, 50u})
        mask[id / 8] |= uint8_t(1u << (id % 8));
    v3.insert(v3.end(), mask.begin(), mask.end());
    for (int i = 0; i < 3; ++i) {
        const uint8_t record[] = {0x01 | 0x20 | 0x40, 5, 10, 6, 12};  // visible, short pairs
        v3.insert(v3.end(), record, record + 5);
    }
    PrefLoadAccountBlob(uint32_t(v3.size()), v3.data());
    EXPECT_TRUE(PrefGetFlag(5));
    EXPECT_TRUE(PrefIsWindowVisible(10));
    EXPECT_FALSE(PrefIsWindowDefault(10));
    EXPECT_FALSE(PrefIsWindowVisible(50));  // rows 44 to 72 hidden by the upgrade
    EXPECT_TRUE(PrefIsWindowDefault(19));   // reset after reading
}

TEST_F(PrefStorage, UpgradedVersion1AccountAndVersion2CharacterBlobs) {
    // Version 1 has a 16-bit flags word behind 'f', here 0x0008, and one-byte keys behind 'k': one
    // pair that maps key 4 to 9. The word meets the mask 0x38, which sets flag 3, and lacks 0x40,
    // which sets flag 6.
    const uint8_t v1[] = {1, 0, 'f', 0x08, 0x00, 'k', 1, 4, 9};
    PrefLoadAccountBlob(sizeof(v1), v1);
    EXPECT_TRUE(PrefGetFlag(3));  // a & 0x38
    EXPECT_TRUE(PrefGetFlag(6));  // not a & 0x40
    EXPECT_FALSE(PrefGetFlag(4));
    EXPECT_EQ(9u, PrefGetKeyMappings()[4]);

    PrefSetFlag(11, false);
    PrefSetFlag(12, false);
    const uint8_t v2[] = {2, 0, 0x05, 7, 8};
    PrefLoadCharacterBlob(sizeof(v2), v2);
    // Already set by the account blob above, so this checks that loading a character blob leaves
    // it on.
    EXPECT_TRUE(PrefGetFlag(3));
    EXPECT_FALSE(PrefGetFlag(12));
    EXPECT_FALSE(PrefGetFlag(11));

    const uint8_t character1[] = {1, 0};
    PrefLoadCharacterBlob(sizeof(character1), character1);  // not upgraded: ignored
}

TEST_F(PrefStorage, BadBlobsKeepWhatWasAppliedBefore) {
    Bytes base;
    Add16(&base, 8);
    // A flags body is the count 16, then 16 presence bytes and 16 value bytes. Flag 22 is bit 6 of
    // byte 2 in each half; both bits are needed, one to say that the flag is stored and one to
    // make it true.
    Bytes flags(1 + 2 * 16, 0);
    flags[0] = 16;
    flags[1 + 22 / 8] |= 1u << (22 % 8);
    flags[1 + 16 + 22 / 8] |= 1u << (22 % 8);
    AddRecord(&base, 'f', flags);

    // An unknown record is skipped; a 'K' pair of key 200 ends the reading.
    Bytes blob = base;
    AddRecord(&blob, 'x', {1, 2, 3});
    AddRecord(&blob, 'K', {2, 0, 3, 0, 55, 0, 200, 0, 1, 0});
    AddRecord(&blob, 'K', {1, 0, 4, 0, 66, 0});
    PrefLoadAccountBlob(uint32_t(blob.size()), blob.data());
    EXPECT_TRUE(PrefGetFlag(22));
    // Key 3 comes before the bad pair in the same record and is applied. Key 4 is in the record
    // after it, which is never reached, so it keeps the host's default of 1004.
    EXPECT_EQ(55u, PrefGetKeyMappings()[3]);
    EXPECT_EQ(1004u, PrefGetKeyMappings()[4]);

    // A record running past the end, a truncated body and a newer version.
    PrefResetAccount();
    Bytes past = base;
    past.push_back('v');
    // The header promises 50 bytes but one follows. The flags record in front of it still counts.
    Add16(&past, 50);
    past.push_back(1);
    PrefLoadAccountBlob(uint32_t(past.size()), past.data());
    EXPECT_TRUE(PrefGetFlag(22));

    PrefResetAccount();
    Bytes newer = base;
    newer[0] = 9;
    PrefLoadAccountBlob(uint32_t(newer.size()), newer.data());
    // A version above the current one is refused as a whole, even though its flags record is well
    // formed.
    EXPECT_FALSE(PrefGetFlag(22));
    PrefLoadAccountBlob(1, newer.data());
    PrefLoadAccountBlob(0, nullptr);
    // No bytes is accepted only together with a null pointer.
    EXPECT_ASSERT(PrefLoadAccountBlob(0, newer.data()), "bytes || !data");

    // Cuts the blob at each length short of the whole. Nothing is compared; the loads only have to
    // return without an assertion or a crash.
    for (size_t cut = 1; cut < base.size(); ++cut)
        PrefLoadAccountBlob(uint32_t(cut), base.data());
}

TEST_F(PrefStorage, LocalProfileRoundTripAndClamps) {
    PrefSetValue(PREF_VALUE_VOL_MUSIC, 30);
    PrefSetEnum(PREF_ENUM_UI_SCALE, -1);
    PrefSetFlag(PREF_FLAG_WINDOWED, false);
    PrefSetString(PREF_STRING_EMAIL, u"pat@example.com");
    // Moves the clock far enough for the flush timer to save the local file, which the next
    // PrefLoad then reads.
    AdvanceTo(State().now + 3000);
    PrefDestroy();
    PrefLoad();
    EXPECT_EQ(30u, PrefGetValue(PREF_VALUE_VOL_MUSIC));
    EXPECT_EQ(-1, PrefGetEnum(PREF_ENUM_UI_SCALE));
    EXPECT_FALSE(PrefGetFlag(PREF_FLAG_WINDOWED));
    EXPECT_EQ(std::u16string(u"pat@example.com"), PrefGetString(PREF_STRING_EMAIL));

    // The preferences are unloaded while the file is written by hand, so the next load starts from
    // exactly these values.
    PrefDestroy();
    HProfile profile = ProfileCreate();
    ProfileSetUnsigned(profile, u"Prefs", u"VolMusic", 150, 0);
    ProfileSetUnsigned(profile, u"Prefs", u"CameraFov", 40, 0);
    ProfileSetUnsigned(profile, u"Prefs", u"ScreenSizeX", 600, 0);
    ProfileSetUnsigned(profile, u"Prefs", u"UiScale", 99, 0);
    ASSERT_TRUE(ProfileSave(profile, State().localPath.c_str()));
    ProfileClose(profile);
    PrefLoad();
    // Values out of range are not all treated alike: a volume of 150 becomes 0, while a field of
    // view of 40 and a width of 600 are raised to 50 and 640. An enum value of 99 ends at choice
    // index 0.
    EXPECT_EQ(0u, PrefGetValue(PREF_VALUE_VOL_MUSIC));
    EXPECT_EQ(50u, PrefGetValue(PREF_VALUE_CAMERA_FOV));
    EXPECT_EQ(640u, PrefGetValue(PREF_VALUE_SCREEN_SIZE_X));
    EXPECT_EQ(0u, PrefGetEnumIndex(PREF_ENUM_UI_SCALE));

    PrefDestroy();
    State().switches = {u"prefresetlocal"};
    PrefLoad();
    // The file still says 150, which would load as 0 as it did above, so 75 shows that the switch
    // makes the load use the default instead.
    EXPECT_EQ(75u, PrefGetValue(PREF_VALUE_VOL_MUSIC));
}

// Each save writes the copy as well; a local file gone with a damaged archive is read back from
// the copy, with a line that says so.
TEST_F(PrefStorage, TheLocalFilesCopyOutlivesTheFile) {
    State().localCopyPath = Testing::Wide(m_dir.File("Prefs.copy"));
    PrefSetString(PREF_STRING_EMAIL, u"pat@example.com");
    AdvanceTo(State().now + 3000);
    PrefDestroy();
    // The assertion on the removal also proves that the flush had written the main file.
    ASSERT_TRUE(std::filesystem::remove(m_dir.File("Prefs.ini")));
    Testing::LogCapture log;
    PrefLoad();
    EXPECT_EQ(std::u16string(u"pat@example.com"), PrefGetString(PREF_STRING_EMAIL));
    EXPECT_TRUE(log.Contains("The local preferences were read back from their copy"));
    // With neither, the defaults and no line.
    PrefDestroy();
    // Not asserted, because the test does not depend on whether the load from the copy wrote the
    // main file again.
    std::filesystem::remove(m_dir.File("Prefs.ini"));
    ASSERT_TRUE(std::filesystem::remove(m_dir.File("Prefs.copy")));
    log.Clear();
    PrefLoad();
    EXPECT_EQ(std::u16string(u""), PrefGetString(PREF_STRING_EMAIL));
    EXPECT_FALSE(log.Contains("read back"));
    State().localCopyPath.clear();
}

TEST_F(PrefStorage, FailedLocalWriteIsLogged) {
    // The folder does not exist, so the save fails. The path is changed after the fixture has
    // loaded, which works because saving asks the host for it again.
    State().localPath = Testing::Wide(m_dir.File("missing/Prefs.ini"));
    Testing::LogCapture log;
    PrefSetValue(PREF_VALUE_VOL_MUSIC, 10);
    AdvanceTo(State().now + 3000);
    EXPECT_TRUE(log.Contains("Failed to write preferences file to archive."));
}

}  // namespace

namespace {

TEST_F(PrefStorage, UiSizeNormalSwitchOverridesTheLocalFile) {
    // Both settings start away from the expected results, 3 against 0 and 0 against 2, so the
    // final values show the switch at work. It must be in place before PrefLoad, which applies it.
    PrefSetEnum(PREF_ENUM_UI_SCALE, 3);
    PrefSetValue(PREF_VALUE_MOBILE_UI_SCALE, 0);
    PrefDestroy();
    State().switches = {u"uisizenormal"};
    PrefLoad();
    EXPECT_EQ(0, PrefGetEnum(PREF_ENUM_UI_SCALE));
    EXPECT_EQ(2u, PrefGetValue(PREF_VALUE_MOBILE_UI_SCALE));
}

TEST_F(PrefStorage, Version4CharacterBlobDropsKeysAndWindows) {
    // The 'k' entry asks for key 2 to become 3 and the 'w' entry holds one window record for id 0.
    // Key 2 must not end up as 3, since the upgrade drops both.
    const uint8_t v4[] = {4, 0,   'f', 0x00, 0x00, 0x00, 0x00, 'k', 1, 2,
                          3, 'w', 1,   0x01, 0x61, 1,    2,    3,   4, 'f'};
    // The size passed leaves out the last byte, a lone 'f' tag, so the blob ends right after the
    // window record.
    PrefLoadCharacterBlob(sizeof(v4) - 1, v4);  // a flags word of 0 present for nothing
    EXPECT_TRUE(PrefGetFlag(11));
    EXPECT_NE(3u, PrefGetKeyMappings()[2]);
}

}  // namespace
