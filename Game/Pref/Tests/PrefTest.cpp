/*
 * Checks the preference tables first, then drives the preference API through a fixture that hands
 * each test loaded preferences and records what they cause. A test changes a preference, moves the
 * clock with AdvanceTo, and reads from State() the messages, timers, flushes and sent blobs that
 * followed. The delay tests read the current time before the first change, since flush times are
 * compared with that start. Tests that call PrefDestroy themselves load again before they end, so
 * the fixture gets its preferences back in the loaded state.
 */
#include "Game/Pref/PrInt.h"
#include "Game/Pref/Pref.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Testing/LogCapture.h"

using namespace PrefTesting;

namespace {

TEST(PrefTables, RowsAndLocations) {
    uint32_t flags[PREF_LOCATION_COUNT] = {}, named = 0;
    for (uint32_t i = 0; i < PREF_FLAGS; ++i) {
        // A flag's row index must equal its dataId. The value and enum tables below are permuted
        // instead, so their ids are checked against lists.
        EXPECT_EQ(i, s_flagInfo[i].dataId);
        ++flags[s_flagInfo[i].location];
        named += s_flagInfo[i].name != nullptr;
        // Comparing the two conditions checks both directions: a named row outside the local
        // location fails, and so does a local row without a name.
        EXPECT_EQ(s_flagInfo[i].name != nullptr, s_flagInfo[i].location == PREF_LOCATION_LOCAL) << i;
    }
    EXPECT_EQ(62u, flags[PREF_LOCATION_ACCT]);
    EXPECT_EQ(8u, flags[PREF_LOCATION_CHAR]);
    EXPECT_EQ(39u, named);
    EXPECT_EQ(PREF_LOCATION_CHAR, s_flagInfo[49].location);
    EXPECT_EQ(PREF_LOCATION_ACCT, s_flagInfo[108].location);

    // The dataId expected at each value index: value 0 has id 27 and value 10 has id 0. The list
    // skips 22, so an id cannot be derived from an index.
    const uint32_t valueIds[PREF_VALUES] = {27, 16, 14, 29, 30, 31, 32, 21, 15, 12, 0,  20, 13, 1,  2,
                                            3,  24, 25, 26, 17, 23, 4,  28, 9,  18, 10, 11, 19, 33, 5,
                                            6,  7,  8,  34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44};
    uint32_t accountValues = 0, strict = 0;
    for (uint32_t i = 0; i < PREF_VALUES; ++i) {
        EXPECT_EQ(valueIds[i], s_valueInfo[i].dataId) << i;
        accountValues += s_valueInfo[i].location == PREF_LOCATION_ACCT;
        strict += (s_valueInfo[i].flags & PREF_VALUE_STRICT) != 0;
        // A strict value is checked by comparing it with its clamped form, so a strict row needs a
        // clampProc.
        if (s_valueInfo[i].flags & PREF_VALUE_STRICT) {
            EXPECT_NE(nullptr, s_valueInfo[i].clampProc) << i;
        }
    }
    EXPECT_EQ(10u, accountValues);
    EXPECT_EQ(14u, strict);

    for (uint32_t i = 0; i < PREF_WINDOWS; ++i) {
        // Windows 0 to 54 start visible and the rest start hidden. Locations follow no such split:
        // 74 and 97 are the two exceptions to the account location.
        EXPECT_EQ(i <= 54, (s_windowInfo[i].flags & PREF_WINDOW_VISIBLE_BY_DEFAULT) != 0);
        const uint32_t location = i == 74   ? PREF_LOCATION_LOCAL
                                  : i == 97 ? PREF_LOCATION_CHAR
                                            : PREF_LOCATION_ACCT;
        EXPECT_EQ(location, s_windowInfo[i].location) << i;
    }
    // Id 4 does not occur in this list, so these ids are not a plain reordering of the indices.
    const uint32_t enumIds[PREF_ENUMS] = {7, 3, 0, 6, 2, 1, 5, 8};
    for (uint32_t i = 0; i < PREF_ENUMS; ++i)
        EXPECT_EQ(enumIds[i], s_enumInfo[i].dataId);
}

// Uses no fixture, because the fixture loads the preferences and the assertion under test would
// then not fire.
TEST(Pref, CallsBeforeLoadAssert) {
    EXPECT_ASSERT(PrefGetFlag(0), "s_initialized");
    EXPECT_ASSERT(PrefSetValue(0, 1), "s_initialized");
}

using PrefApi = PrefFixture;

TEST_F(PrefApi, DefaultsOfEachLocation) {
    EXPECT_TRUE(PrefGetFlag(18));
    EXPECT_FALSE(PrefGetFlag(22));
    EXPECT_TRUE(PrefGetFlag(11));
    EXPECT_FALSE(PrefGetFlag(49));
    EXPECT_TRUE(PrefGetFlag(PREF_FLAG_WINDOWED));
    EXPECT_EQ(75u, PrefGetValue(PREF_VALUE_VOL_MUSIC));
    EXPECT_EQ(1024u, PrefGetValue(PREF_VALUE_SCREEN_SIZE_X));
    EXPECT_EQ(3u, PrefGetValue(PREF_VALUE_LANGUAGE));
    EXPECT_EQ(5u, PrefGetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT));  // first client value of its table
    EXPECT_EQ(2u, PrefGetValue(PREF_VALUE_MOBILE_UI_SCALE));
    EXPECT_EQ(0, PrefGetEnum(PREF_ENUM_UI_SCALE));
    EXPECT_EQ(3, PrefGetEnum(PREF_ENUM_SHADER_QUALITY));
    EXPECT_EQ(1000u, PrefGetKeyMappings()[0]);
    EXPECT_EQ(1u, PrefGetChatFilterLevel());
    EXPECT_TRUE(PrefIsWindowVisible(54));
    EXPECT_FALSE(PrefIsWindowVisible(55));
    // Window 55 is hidden and still counts as default: the test is against the window's own
    // starting state, not against being visible.
    EXPECT_TRUE(PrefIsWindowDefault(55));
    // No capabilities: the lowest detected graphics settings.
    EXPECT_EQ(0, PrefGetEnum(PREF_ENUM_REFLECTIONS));
    EXPECT_EQ(1, PrefGetEnum(PREF_ENUM_TERRAIN_QUALITY));
    EXPECT_EQ(2u, PrefGetValue(PREF_VALUE_TEXTURE_LOD));
}

TEST_F(PrefApi, FlagMessagesOnlyOnChange) {
    // Flag 18 already starts as true, so this call changes nothing and must neither post a message
    // nor start a flush timer.
    PrefSetFlag(18, true);
    EXPECT_TRUE(State().messages.empty());
    EXPECT_TRUE(State().timers.empty());
    PrefSetFlag(18, false);
    ASSERT_EQ(1u, State().messages.size());
    EXPECT_EQ(PREF_MSG_FLAG, State().messages[0].message);
    EXPECT_EQ(18u, State().messages[0].pref);
    EXPECT_EQ(0u, State().messages[0].value);
}

TEST_F(PrefApi, ValueMessageEvenWhenUnchanged) {
    // Both calls repeat the default of 75 and each still posts a message, unlike the flag setter.
    PrefSetValue(PREF_VALUE_VOL_MUSIC, 75);
    PrefSetValue(PREF_VALUE_VOL_MUSIC, 75);
    EXPECT_EQ(2u, CountMessages(PREF_MSG_VALUE));
    PrefSetValue(PREF_VALUE_CAMERA_FOV, 40);  // not strict: clamped to the lower bound
    EXPECT_EQ(50u, PrefGetValue(PREF_VALUE_CAMERA_FOV));
}

TEST_F(PrefApi, StrictValueOutOfRangeIsACallerError) {
    Testing::LogCapture log;
    // The log names the value by its index, 26, and shows that the clamp turned 150 into 0. The
    // mismatch between the two is what trips the assertion.
    EXPECT_ASSERT(PrefSetValue(PREF_VALUE_VOL_MUSIC, 150), "clampedValue == clientValue");
    EXPECT_TRUE(log.Contains("Pref: Client value out of range (pref: 26, value: 150, clamped: 0)"));
}

TEST_F(PrefApi, EnumsSelectByValue) {
    // The setter takes an enum's value and looks up its index: value 3 sits at index 4. The
    // message carries the index, not the value.
    PrefSetEnum(PREF_ENUM_UI_SCALE, 3);
    EXPECT_EQ(4u, PrefGetEnumIndex(PREF_ENUM_UI_SCALE));
    ASSERT_EQ(1u, CountMessages(PREF_MSG_ENUM));
    EXPECT_EQ(4u, State().messages.back().value);
    // No entry has the value 7, so the selection falls back to index 0, whose value is -1.
    PrefSetEnum(PREF_ENUM_UI_SCALE, 7);
    EXPECT_EQ(0u, PrefGetEnumIndex(PREF_ENUM_UI_SCALE));
    EXPECT_EQ(-1, PrefGetEnum(PREF_ENUM_UI_SCALE));
}

TEST_F(PrefApi, StringsCompareByTheirCaseRule) {
    PrefSetString(PREF_STRING_EMAIL, u"Pat@Example.com");
    // Lets the first change flush, so that the empty timer list below speaks for the second call
    // alone.
    AdvanceTo(State().now + 3000);
    // The email differs in case only and counts as equal: no flush is scheduled and the first
    // spelling stays.
    PrefSetString(PREF_STRING_EMAIL, u"pat@example.COM");
    EXPECT_TRUE(State().timers.empty());
    EXPECT_EQ(std::u16string(u"Pat@Example.com"), PrefGetString(PREF_STRING_EMAIL));
    // The slot order is compared with case, so "ABC" replaces "abc".
    PrefSetString(PREF_STRING_SLOT_ORDER, u"abc");
    PrefSetString(PREF_STRING_SLOT_ORDER, u"ABC");
    EXPECT_EQ(std::u16string(u"ABC"), PrefGetString(PREF_STRING_SLOT_ORDER));
    EXPECT_TRUE(State().messages.empty());
    EXPECT_ASSERT(PrefSetString(PREF_STRING_EMAIL, nullptr), "string");
}

TEST_F(PrefApi, ChangesWithinTheDelayFlushOnce) {
    const uint32_t t0 = State().now;
    // The first change fixes the flush at t0 + 3000. The changes at 2000 and 2900 join it without
    // moving it, so a steady run of changes cannot put it off.
    PrefSetFlag(22, true);
    AdvanceTo(t0 + 2000);
    PrefSetFlag(23, false);
    AdvanceTo(t0 + 2900);
    PrefSetFlag(24, false);
    AdvanceTo(t0 + 2999);
    EXPECT_TRUE(State().accountBlobs.empty());
    AdvanceTo(t0 + 10000);
    ASSERT_EQ(1u, State().flushes.size());
    EXPECT_EQ(t0 + 3000, State().flushes[0].first);
    EXPECT_EQ(1u, State().accountBlobs.size());
}

TEST_F(PrefApi, WindowChangesWaitLongerUnlessSomethingElseChanges) {
    const uint32_t t0 = State().now;
    // A window change alone waits 30 seconds instead of 3.
    PrefSetWindowVisible(3, false);
    AdvanceTo(t0 + 40000);
    ASSERT_EQ(1u, State().flushes.size());
    EXPECT_EQ(t0 + 30000, State().flushes[0].first);

    const uint32_t t1 = State().now;
    PrefSetWindowVisible(3, true);
    AdvanceTo(t1 + 20000);
    // The account has been dirty for 20 seconds by now, longer than the 3 that a flag change
    // allows, so the flush comes at once and not at t1 + 23000.
    PrefSetFlag(22, true);
    AdvanceTo(t1 + 60000);
    ASSERT_EQ(2u, State().flushes.size());
    EXPECT_EQ(t1 + 20000, State().flushes[1].first);
}

TEST_F(PrefApi, FailedBlobSendStaysDirtyWithoutATimer) {
    State().sendOk = false;
    PrefSetFlag(22, true);
    AdvanceTo(State().now + 3000);
    // The fake records the blob even though the send fails, so the count covers attempts.
    EXPECT_EQ(1u, State().accountBlobs.size());
    EXPECT_TRUE(State().timers.empty());
    State().sendOk = true;
    PrefSetFlag(23, false);  // already dirty for more than 3 s: flushes at once
    // Advancing to the current time runs what is already due without letting time pass.
    AdvanceTo(State().now);
    EXPECT_EQ(2u, State().accountBlobs.size());
}

TEST_F(PrefApi, UnchangedAccountBlobIsNotSentAgain) {
    PrefSetFlag(22, true);
    AdvanceTo(State().now + 3000);
    // Off and on again marks the account dirty but ends in the same contents. The second flush
    // therefore runs, yet finds a blob equal to the last one sent.
    PrefSetFlag(22, false);
    PrefSetFlag(22, true);
    AdvanceTo(State().now + 3000);
    EXPECT_EQ(1u, State().accountBlobs.size());
    EXPECT_EQ(2u, State().flushes.size());
}

TEST_F(PrefApi, LocalChangesAreWrittenOnDestroy) {
    PrefSetValue(PREF_VALUE_VOL_MUSIC, 12);
    PrefDestroy();
    PrefLoad();
    EXPECT_EQ(12u, PrefGetValue(PREF_VALUE_VOL_MUSIC));
}

// A change in the seconds before the quit, before its flush falls due, still reaches the server;
// an unchanged location sends nothing.
TEST_F(PrefApi, AccountAndCharacterChangesNotYetFlushedAreSentOnDestroy) {
    // Flag 92 goes into the account blob and flag 49 into the character blob, so both are dirty
    // when the preferences are destroyed.
    PrefSetFlag(92, true);
    PrefSetFlag(49, true);
    EXPECT_TRUE(State().accountBlobs.empty());
    PrefDestroy();
    ASSERT_EQ(1u, State().accountBlobs.size());
    ASSERT_EQ(1u, State().characterBlobs.size());
    PrefLoad();
    // Feeds the sent blob back in, which shows that it holds the changed flag.
    PrefLoadAccountBlob(uint32_t(State().accountBlobs[0].size()), State().accountBlobs[0].data());
    EXPECT_TRUE(PrefGetFlag(92));
    PrefDestroy();
    EXPECT_EQ(1u, State().accountBlobs.size()) << "nothing changed since the load";
    PrefLoad();
}

TEST_F(PrefApi, ChatFilterLevel) {
    PrefSetChatFilterLevel(2);
    EXPECT_EQ(2u, PrefGetChatFilterLevel());
    PrefSetChatFilterLevel(0);
    EXPECT_EQ(0u, PrefGetChatFilterLevel());
    // Level 3 is kept but reads as 1 until the territory is 5. The limit is applied on reading, so
    // the stored choice survives.
    PrefSetChatFilterLevel(3);
    EXPECT_EQ(1u, PrefGetChatFilterLevel());
    State().territory = 5;
    EXPECT_EQ(3u, PrefGetChatFilterLevel());
}

TEST_F(PrefApi, PostProcessMask) {
    EXPECT_EQ(0x1Du | 0x02 | 0x40, PrefGetPostProcessMask());
    PrefSetFlag(PREF_FLAG_POST_PROC_FXAA, true);
    PrefSetFlag(PREF_FLAG_POST_PROC_SSAO, false);
    // The two changes swap 0x40 for 0x20, taking the mask from 0x5F to 0x3F.
    EXPECT_EQ(0x1Du | 0x02 | 0x20, PrefGetPostProcessMask());
}

TEST_F(PrefApi, MappedValuesKeepTheirStoredForm) {
    // The client value 6 is stored as 2, and the stored value 1 reads back as 5. Unknown input
    // differs by direction: a stored value falls back, a client value asserts.
    PrefSetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT, 6);
    EXPECT_EQ(6u, PrefGetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT));
    EXPECT_EQ(2u, PrefGetValueStored(PREF_VALUE_AUTO_TOURN_PARTY_SORT));
    PrefSetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT, 7);  // maps to itself: no pair kept
    EXPECT_EQ(7u, PrefGetValueStored(PREF_VALUE_AUTO_TOURN_PARTY_SORT));
    PrefSetValueStored(PREF_VALUE_AUTO_TOURN_PARTY_SORT, 1);
    EXPECT_EQ(5u, PrefGetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT));
    PrefSetValueStored(PREF_VALUE_AUTO_TOURN_PARTY_SORT, 99);  // unknown: the first pair
    EXPECT_EQ(5u, PrefGetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT));
    EXPECT_ASSERT(PrefSetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT, 99), "mappingPtr != mappingTerm");
}

TEST_F(PrefApi, WindowsAndPlacements) {
    PrefWindow window{PREF_WINDOW_VISIBLE | 0x04, {1, 2, 3, 4}};
    PrefSetWindow(10, window);
    ASSERT_EQ(1u, CountMessages(PREF_MSG_WINDOW));
    PrefSetWindow(10, window);
    EXPECT_EQ(1u, CountMessages(PREF_MSG_WINDOW));
    PrefWindow stored;
    PrefGetWindow(10, &stored);
    // The message's value is a pointer to a window. The second call posted nothing, so the last
    // message is still the one from the first.
    EXPECT_TRUE(PrefWindowEqual(stored, *reinterpret_cast<const PrefWindow*>(State().messages.back().value)));

    PrefPlacement placement{0x01 | 0x04 | 0x20, {10, 20, 30, 40}};
    // Converting swaps the second and fourth coordinates, {10, 20, 30, 40} to {10, 40, 30, 20},
    // and translates the flag bits. Converting back must restore both exactly.
    PrefWindowFromPlacement(10, &placement, &window);
    EXPECT_EQ(PREF_WINDOW_VISIBLE | 0x02 | 0x20 | 0x40, window.flags);
    EXPECT_EQ(10.0f, window.coord[0]);
    EXPECT_EQ(40.0f, window.coord[1]);
    EXPECT_EQ(30.0f, window.coord[2]);
    EXPECT_EQ(20.0f, window.coord[3]);
    PrefPlacement back;
    PrefWindowToPlacement(&window, &back);
    EXPECT_EQ(placement.flags, back.flags);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(placement.coord[i], back.coord[i]);
    EXPECT_ASSERT(PrefWindowFromPlacement(10, &placement, nullptr), "window");

    PrefResetWindow(10);
    EXPECT_TRUE(PrefIsWindowDefault(10));
    EXPECT_TRUE(PrefIsWindowVisible(10));
}

TEST_F(PrefApi, KeyMappingsGoToTheFrameSystem) {
    uint32_t keys[KEYS];
    for (uint32_t i = 0; i < KEYS; ++i)
        keys[i] = PrefGetKeyMappings()[i];
    // Taken as a baseline, since the count need not be zero at this point.
    const uint32_t remaps = State().keyRemaps;
    // Identical keys are not passed on; one changed key causes one remap.
    PrefSetKeyMappings(KEYS, keys);
    EXPECT_EQ(remaps, State().keyRemaps);
    keys[5] = 77;
    PrefSetKeyMappings(KEYS, keys);
    EXPECT_EQ(remaps + 1, State().keyRemaps);
    EXPECT_EQ(77u, PrefGetKeyMappings()[5]);
    EXPECT_ASSERT(PrefSetKeyMappings(3, keys), "count == KEYS");
}

TEST_F(PrefApi, ResetAccountRestoresAccountDefaults) {
    PrefSetFlag(22, true);
    PrefSetFlag(49, true);
    // Flag 49 belongs to the character location, and the reset restores it as well.
    PrefResetAccount();
    EXPECT_FALSE(PrefGetFlag(22));
    EXPECT_FALSE(PrefGetFlag(49));
    // The two changes above would have scheduled a flush; after the reset none is left waiting.
    EXPECT_TRUE(State().timers.empty());
}

}  // namespace
