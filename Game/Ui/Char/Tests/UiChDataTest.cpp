// The character list's data: the summary's short forms, resets and comparison, the list's slots and
// orders, the saved order's bytes, the button rules and the name entry's tables.
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Char/UiChList.h"
#include "Game/Ui/Char/UiChSelect.h"
#include "Game/Ui/Char/UiChSelector.h"
#include "Game/Ui/Char/UiChSummary.h"
#include "Game/Ui/UiNameCreator.h"
#include "Net/Const/GmText.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Copies the encoder's TArray into a std::vector, so a test can compare whole records with
// EXPECT_EQ, slice them by iterator and patch single bytes before decoding them again.
std::vector<uint8_t> Encode(const MissionSummary& summary) {
    TArray<uint8_t> bytes;
    MissionCliEncodeSummary(summary, &bytes);
    return std::vector<uint8_t>(bytes.Ptr(), bytes.Ptr() + bytes.Count());
}

// The baseline record. The profession sits in the appearance from bit 20 up, so 0x00101234 >> 20
// gives 1, which the encode test reads back. With no items set it encodes to 37 bytes, and the
// tests build on that size and on map 100, so changing a value here shifts expectations in several
// of them.
MissionSummary Warrior() {
    MissionSummary s = {};
    s.appearance = 0x00101234;
    s.chapter = 2;
    s.level = 20;
    s.mapId = 100;
    s.summaryValue = 0x11223344;
    return s;
}

// A summary object that already holds values, to see which a decode keeps.
UiChSummary Used() {
    // The values differ from what a reset leaves (chapter 1, level 0, map 0, default location), so
    // a field that was kept can be told from one that was cleared.
    UiChSummary s;
    s.appearance = 0x1234;
    s.chapter = 3;
    s.level = 9;
    s.mapId = 7;
    s.locationTag = 5;
    s.guildHall[2] = 1;
    s.secondary = 4;
    s.pvp = 1;
    s.badge15 = 1;
    s.parts.Add({9, 8, 7});
    return s;
}

// Each input is decoded over a filled summary. A full record replaces the fields, a short form
// replaces the appearance and clears the map and location but keeps chapter, level, parts and PvP,
// and an invalid record also resets chapter to 1 and level to 0 while parts and PvP stay.
TEST(UiChSummaryTest, DecodeTakesShortFormsUpgradesAndResetsOnlyWhatItMust) {
    std::vector<uint8_t> v8 = Encode(Warrior());
    ASSERT_EQ(37u, v8.size());
    MissionSummary one = Warrior();
    one.itemCount = 1;
    one.itemId[0] = 0x222;
    std::vector<uint8_t> oneItem = Encode(one);
    // One item adds five bytes to the 37-byte record: 37 + 5 = 42.
    ASSERT_EQ(42u, oneItem.size());
    // Drops only the last byte, so the item count still promises an item that the length can't
    // hold.
    std::vector<uint8_t> short41(oneItem.begin(), oneItem.end() - 1);
    std::vector<uint8_t> v9 = v8;
    // Byte 0 is the record's version. The rest stays a well-formed version 8 record, so the
    // version alone causes the rejection.
    v9[0] = 9;
    // Version 3: no flags word, 4-byte items; an elementalist (profession 7) gets chapter 2.
    std::vector<uint8_t> v3(37, 0);
    v3[0] = 3;
    const uint32_t appearance7 = 7u << 20;
    // In a version 3 record the appearance starts at byte 8. The upgrade sees profession 7 there
    // and supplies chapter 2, although the chapter bytes are zero.
    memcpy(&v3[8], &appearance7, 4);
    // Eight bytes are the appearance-only form: the first four are 0x00101234 in little-endian
    // order. The nines after them are filler that must not show up in any checked field.
    const std::vector<uint8_t> appearanceOnly = {0x34, 0x12, 0x10, 0x00, 9, 9, 9, 9};
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t result, upgraded, appearance, chapter, parts, mapId, level, pvp;
    };
    const Case cases[] = {
        {"version 8, no items", v8, 1, 0, 0x00101234, 2, 0, 100, 20, 0},
        {"version 8, one item", oneItem, 1, 0, 0x00101234, 2, 1, 100, 20, 0},
        {"one item needs 42 bytes", short41, 0, 0, 0, 1, 1, 0, 0, 1},
        {"version 9", v9, 0, 0, 0, 1, 1, 0, 0, 1},
        {"version 3", v3, 1, 1, appearance7, 2, 0, 0, 0, 0},
        {"appearance only", appearanceOnly, 1, 0, 0x00101234, 3, 1, 0, 9, 1},
        {"a zero byte", {0}, 1, 0, 0, 3, 1, 0, 9, 1},
        {"one other byte", {1}, 0, 0, 0, 1, 1, 0, 0, 1},
        {"nothing", {}, 0, 0, 0, 1, 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UiChSummary s = Used();
        // Starts at 7, a value no case expects, so the check fails unless decoding writes 0 or 1,
        // on failure too.
        uint32_t upgraded = 7;
        EXPECT_EQ(c.result, UiChSummaryDecode(&s, uint32_t(c.bytes.size()), c.bytes.data(), &upgraded));
        EXPECT_EQ(c.upgraded, upgraded);
        EXPECT_EQ(c.appearance, s.appearance);
        EXPECT_EQ(c.chapter, s.chapter);
        EXPECT_EQ(c.parts, s.parts.Count());
        EXPECT_EQ(c.mapId, s.mapId);
        EXPECT_EQ(c.level, s.level);
        EXPECT_EQ(c.pvp, s.pvp);
        // Besides the failures this covers the eight-byte and the one-byte form, which succeed but
        // carry no location. The location and guild hall left by Used() would otherwise stay
        // attached to another character's appearance.
        if (!c.result || c.bytes.size() <= 8) {
            // Invalid records and short forms leave no location behind.
            EXPECT_EQ(UI_CH_SUMMARY_LOCATION_DEFAULT, s.locationTag);
            EXPECT_FALSE(UiChSummaryHasGuildHall(s));
        }
        if (!c.result) {
            EXPECT_EQ(1u, s.badge15);  // badges and PvP are not the record's to reset
        }
    }
}

// Goes from record to object and back and compares the bytes, so a field lost or moved in either
// direction shows up. PvP, secondary, guild, the four flags and the item fields are set to nonzero
// values, since a dropped zero would go unnoticed.
TEST(UiChSummaryTest, EncodeIsTheInverseOfDecode) {
    MissionSummary full = Warrior();
    full.pvp = 1;
    full.secondary = 3;
    full.guild[1] = 0xABCD;
    full.flag14 = full.flag15 = full.flag16 = full.flag17 = 1;
    full.itemCount = 5;
    for (uint32_t i = 0; i < 5; ++i) {
        // The three item fields use separate ranges (100, 200 and 30 upwards), so a swap between
        // fields or between items changes the result. Item 4 must read back as 104, 204, 34.
        full.itemId[i] = 100 + i;
        full.itemValue[i] = 200 + i;
        full.itemByte[i] = 30 + i;
    }
    const std::vector<uint8_t> bytes = Encode(full);
    UiChSummary s;
    ASSERT_TRUE(UiChSummaryUsable(&s, uint32_t(bytes.size()), bytes.data()));
    TArray<uint8_t> again;
    UiChSummaryEncode(s, &again);
    EXPECT_EQ(bytes, std::vector<uint8_t>(again.Ptr(), again.Ptr() + again.Count()));
    // 37 bytes plus five items of five bytes: 37 + 25 = 62.
    EXPECT_EQ(62u, again.Count());
    uint32_t id = 0, color = 0, extra = 0;
    EXPECT_EQ(1u, UiChSummaryGetPart(s, 4, &id, &color, &extra));
    EXPECT_EQ((std::vector<uint32_t>{104, 204, 34}), (std::vector<uint32_t>{id, color, extra}));
    // Index 5 is one past the last part. The call returns 0 and also clears the outputs, which
    // still held 104, 204, 34 from the call before.
    EXPECT_EQ(0u, UiChSummaryGetPart(s, 5, &id, &color, &extra));
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0}), (std::vector<uint32_t>{id, color, extra}));
    EXPECT_EQ(1u, UiChSummaryGetProfession(s));
    // The output pointers are required: a null id pointer asserts, even for an index that exists.
    EXPECT_ASSERT(UiChSummaryGetPart(s, 0, nullptr, &color, &extra), "compositeId");
}

// Turns a summary into the argument block for UiChSummarySet, so that setting it back unchanged
// reports no change and a test can alter one value at a time.
UiChSummaryValues ValuesOf(const UiChSummary& s) {
    UiChSummaryValues v = {};
    v.pvp = s.pvp;
    // Without this flag UiChSummarySet leaves the map alone, and tests that change the map through
    // this helper would see nothing happen.
    v.mapFlag = 1;
    v.mapId = s.mapId;
    v.locationTag = s.locationTag;
    memcpy(v.guildHall, s.guildHall, sizeof(v.guildHall));
    v.appearance = s.appearance;
    v.chapter = s.chapter;
    v.itemCount = s.parts.Count();
    for (uint32_t i = 0; i < s.parts.Count(); ++i) {
        v.ids[i] = s.parts[i].compositeId;
        v.colors[i] = s.parts[i].color;
        v.extras[i] = s.parts[i].extra;
    }
    v.secondary = s.secondary;
    v.level = s.level;
    v.badge14 = s.badge14;
    v.badge15 = s.badge15;
    v.badge16 = s.badge16;
    v.badge17 = s.badge17;
    return v;
}

// Each case starts from equal summary and values and changes one thing, so the return value
// answers for that change alone. Badge 14 does not count as a change, and neither does a new map
// while its flag is 0.
TEST(UiChSummaryTest, SetReportsChangesButNotBadge14AndTakesTheMapOnlyWithItsFlag) {
    const UiChSummary base = Used();
    struct Case {
        const char* what;
        void (*change)(UiChSummaryValues*);
        uint32_t changed;
    };
    const Case cases[] = {
        {"the same", [](UiChSummaryValues*) {}, 0},
        {"badge 14 only", [](UiChSummaryValues* v) { v->badge14 = 1; }, 0},
        {"map ignored without its flag",
         [](UiChSummaryValues* v) {
             v->mapFlag = 0;
             v->mapId = 99;
         },
         0},
        {"badge 17", [](UiChSummaryValues* v) { v->badge17 = 1; }, 1},
        {"a part's extra", [](UiChSummaryValues* v) { v->extras[0] = 1; }, 1},
        {"one part fewer", [](UiChSummaryValues* v) { v->itemCount = 0; }, 1},
        {"level", [](UiChSummaryValues* v) { v->level = 10; }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UiChSummary s = Used();
        UiChSummaryValues v = ValuesOf(base);
        c.change(&v);
        EXPECT_EQ(c.changed, UiChSummarySet(&s, v));
    }

    // PvP with chapter 1 stores chapter 0.
    UiChSummary s;
    UiChSummaryValues v = ValuesOf(s);
    v.pvp = 1;
    v.chapter = 1;
    // The call reports 1 because PvP differs from the fresh summary. The chapter passed in is 1
    // but is stored as 0.
    EXPECT_EQ(1u, UiChSummarySet(&s, v));
    EXPECT_EQ(0u, s.chapter);

    s = Used();
    v = ValuesOf(s);
    v.mapId = 35;
    v.locationTag = 77;
    // Used() fills only this guild hall word, so clearing it leaves no guild hall, and
    // UiChSummaryHasGuildHall must turn false after the set.
    v.guildHall[2] = 0;
    EXPECT_EQ(1u, UiChSummarySet(&s, v));
    EXPECT_EQ(35u, s.mapId);
    EXPECT_EQ(77u, s.locationTag);
    EXPECT_FALSE(UiChSummaryHasGuildHall(s));
}

// Builds one record as the list receives it. A nonzero deletion makes the list skip it, and with
// decodes false the summary is one that decoding rejects.
GcCharacterInfo Character(const char16_t* name, uint32_t deletion = 0, bool pvp = false,
                          bool decodes = true) {
    GcCharacterInfo info = {};
    info.deletion = deletion;
    std::u16string text(name);
    // Copies at most 19 characters at two bytes each. The record was zeroed first, so the
    // terminator is already in place after the name.
    memcpy(info.name, text.c_str(), 2 * std::min<size_t>(text.size(), 19));
    if (decodes) {
        MissionSummary s = Warrior();
        s.pvp = pvp;
        const std::vector<uint8_t> bytes = Encode(s);
        info.summaryBytes = uint32_t(bytes.size());
        memcpy(info.summary, bytes.data(), bytes.size());
    } else {
        // Three bytes match neither the one-byte nor the eight-byte short form, and are far fewer
        // than a full record needs.
        info.summaryBytes = 3;
        info.summary[0] = 2;
    }
    return info;
}

// Lists the names in slot order. An empty slot appears as an empty string, so the expected lists
// check gaps as well as order.
std::vector<std::u16string> Names(const TArray<UiChListEntry>& list) {
    std::vector<std::u16string> names;
    for (const UiChListEntry& e : list)
        names.push_back(e.info.name);
    return names;
}

TEST(UiChListTest, BuildingSkipsHiddenRecordsSortsByNameAndFillsTheSlots) {
    const GcCharacterInfo records[] = {Character(u"bob"), Character(u"Zed"), Character(u"Gone", 3600),
                                       Character(u"Amy")};
    TArray<UiChListEntry> list;
    // The return value counts characters, not slots: four records less the hidden "Gone" make 3,
    // while the list itself is padded to five entries.
    EXPECT_EQ(3u, UiChListBuild(&list, records, 4, 5));
    // Ordinal: capitals before lower case.
    EXPECT_EQ((std::vector<std::u16string>{u"Amy", u"Zed", u"bob", u"", u""}), Names(list));
    for (const UiChListEntry& e : list)
        EXPECT_EQ(-1, e.index);
    // More characters than slots: no empty entry.
    TArray<UiChListEntry> full;
    // Two slots for three visible characters: the list grows to 3 entries and drops nobody.
    EXPECT_EQ(3u, UiChListBuild(&full, records, 4, 2));
    EXPECT_EQ(3u, full.Count());
}

// Byte i of the saved order belongs to the i-th character by name and holds its slot counted from
// 1. Usable bytes are placed first, then the remaining characters take the lowest free slots. With
// {1, 1, 2}, A gets slot 1, B finds it taken, C gets slot 2, and B ends in slot 3, giving A, C, B.
TEST(UiChListTest, SavedOrderPlacesRepairsAndSaves) {
    const GcCharacterInfo records[] = {Character(u"A"), Character(u"B"), Character(u"C")};
    struct Case {
        const char* what;
        std::vector<uint8_t> saved;
        std::vector<std::u16string> cards;
        bool resave;
    };
    const Case cases[] = {
        {"bytes 1, 2, 4: the third character in slot 3", {1, 2, 4}, {u"A", u"B", u"", u"C"}, false},
        {"reversed", {3, 2, 1}, {u"C", u"B", u"A", u""}, false},
        {"shorter: completed lowest first, not saved", {2}, {u"B", u"A", u"C", u""}, false},
        {"a slot twice: repaired and saved", {1, 1, 2}, {u"A", u"C", u"B", u""}, true},
        {"outside the list", {9, 1, 2}, {u"B", u"C", u"A", u""}, true},
        {"a negative byte", {0xFF, 1, 2}, {u"B", u"C", u"A", u""}, true},
        {"nothing saved", {}, {u"A", u"B", u"C", u""}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TArray<UiChListEntry> list;
        UiChListBuild(&list, records, 3, 4);
        TArray<uint8_t> bytes;
        bytes.Append(c.saved.data(), uint32_t(c.saved.size()));
        // Starts as the opposite of the expected value, so a sort that never writes the flag fails
        // the case.
        bool resave = !c.resave;
        UiChListSort(&list, UI_CH_SORT_SAVED, &bytes, &resave);
        EXPECT_EQ(c.cards, Names(list));
        EXPECT_EQ(c.resave, resave);
        if (resave) {
            // The repaired order, stored as the preference keeps it, reads back as usable.
            TArray<char16_t> text;
            UiChOrderToString(bytes, &text);
            TArray<uint8_t> stored;
            UiChOrderFromString(text.Ptr(), &stored);
            TArray<UiChListEntry> again;
            UiChListBuild(&again, records, 3, 4);
            // When a resave is asked for, the sort has also rewritten the bytes. Applying them to
            // a freshly built list must succeed, or the order would be repaired again at the next
            // load.
            EXPECT_TRUE(UiChListApplyOrder(&again, stored.Ptr(), stored.Count()));
        }
    }
}

// PvP mode puts Ann and Cy first, then Al and Dan, each group by name. Bad has no readable summary
// to tell its kind, so it follows them, still ahead of the empty slot. The saved mode with no
// bytes falls back to the name order.
TEST(UiChListTest, ModesOrderByNameOrPvpFirstWithUndecodableLast) {
    const GcCharacterInfo records[] = {Character(u"Dan"), Character(u"Bad", 0, false, false),
                                       Character(u"Cy", 0, true), Character(u"Al"),
                                       Character(u"Ann", 0, true)};
    struct Case {
        uint32_t mode;
        std::vector<std::u16string> cards;
    };
    const Case cases[] = {
        {UI_CH_SORT_BUILT, {u"Al", u"Ann", u"Bad", u"Cy", u"Dan", u""}},
        {UI_CH_SORT_PVP, {u"Ann", u"Cy", u"Al", u"Dan", u"Bad", u""}},
        {UI_CH_SORT_SAVED, {u"Al", u"Ann", u"Bad", u"Cy", u"Dan", u""}},
        {7, {u"Al", u"Ann", u"Bad", u"Cy", u"Dan", u""}},  // other modes as mode 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TArray<UiChListEntry> list;
        UiChListBuild(&list, records, 5, 6);
        TArray<uint8_t> bytes;
        bool resave = false;
        UiChListSort(&list, c.mode, &bytes, &resave);
        EXPECT_EQ(c.cards, Names(list));
    }
}

TEST(UiChListTest, SavedBytesKeepCharactersUntilTheFirstEmptySlotAndRoundTripAsText) {
    TArray<UiChListEntry> list;
    const GcCharacterInfo records[] = {Character(u"A"), Character(u"B"), Character(u"C")};
    UiChListBuild(&list, records, 3, 4);
    const uint8_t saved[] = {1, 2, 4};
    // C goes to slot 4 and slot 3 stays empty, so the save below has a gap to handle.
    ASSERT_TRUE(UiChListApplyOrder(&list, saved, 3));
    TArray<uint8_t> bytes;
    UiChListSaveOrder(list, &bytes);
    // List size 4: 4 + 0 + 2 bytes.
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 4, 0, 0, 0}),
              std::vector<uint8_t>(bytes.Ptr(), bytes.Ptr() + bytes.Count()));
    TArray<char16_t> text;
    UiChOrderToString(bytes, &text);
    TArray<uint8_t> back;
    UiChOrderFromString(text.Ptr(), &back);
    // The text form ends at the first zero, so the padding is gone and only the three characters'
    // bytes return.
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 4}), std::vector<uint8_t>(back.Ptr(), back.Ptr() + back.Count()));
    TArray<UiChListEntry> odd;
    UiChListBuild(&odd, records, 3, 3);
    UiChListApplyOrder(&odd, nullptr, 0);
    // Reuses the array that still holds six bytes. An odd list size takes one byte more to stay
    // even, 3 + 1 + 2 = 6, so the count also shows that saving replaces the old content instead of
    // appending.
    UiChListSaveOrder(odd, &bytes);
    EXPECT_EQ(3u + 1 + 2, bytes.Count());
}

// Play, delete and rename need an enabled screen and a selection. Create needs an enabled screen
// and fewer characters than slots, so 4 of 4 and 5 of 4 both refuse it. The account button depends
// on the enabled state alone.
TEST(UiChSelectTest, ButtonsFollowSelectionCountsAndTheScreensState) {
    struct Case {
        bool enabled, selected;
        uint32_t characters, slots;
        bool play, create, remove, account;
    };
    const Case cases[] = {
        {true, true, 2, 4, true, true, true, true},      {true, false, 2, 4, false, true, false, true},
        {true, true, 4, 4, true, false, true, true},     {true, true, 5, 4, true, false, true, true},
        {false, true, 2, 4, false, false, false, false}, {true, false, 0, 2, false, true, false, true},
    };
    for (const Case& c : cases) {
        const UiChButtonState s = UiChSelectButtons(c.enabled, c.selected, c.characters, c.slots);
        EXPECT_EQ(c.play, s.playEnabled);
        EXPECT_EQ(c.create, s.createEnabled);
        EXPECT_EQ(c.remove, s.deleteEnabled);
        EXPECT_EQ(c.remove, s.renameEnabled);
        EXPECT_EQ(c.account, s.accountEnabled);
        // Which button is shown follows the selection only: on a disabled screen with a selection,
        // play is shown but not enabled.
        EXPECT_EQ(c.selected, s.playShown);
        EXPECT_EQ(!c.selected, s.createNoCharShown);
    }
    EXPECT_EQ(1u, UI_CH_STATUS[0].status);
    EXPECT_EQ(71971u, UI_CH_STATUS[0].text);
}

// Checks the region table first, then the path from a record through its decoded map to that
// region. An unreadable summary or a map id without client data falls back to the default
// background.
TEST(UiChSelectorTest, CardBackgroundsFollowTheMapsRegion) {
    const std::pair<uint32_t, uint32_t> regions[] = {
        {0, 164400},  {7, 164404},  {11, 164412},
        {13, 256674}, {21, 293931}, {22, 256674},
        {24, 164412}, {26, 164400}, {27, UI_CH_SELECTOR_BACKGROUND_DEFAULT}};
    for (const auto& [region, file] : regions)
        EXPECT_EQ(file, UiChSelectorRegionBackground(region)) << region;
    GcCharacterInfo hero = Character(u"Hero");  // map 100
    EXPECT_EQ(UiChSelectorRegionBackground(ConstMissionGetClientData(100)->value2),
              UiChSelectorBackground(hero));
    EXPECT_EQ(UI_CH_SELECTOR_BACKGROUND_DEFAULT, UiChSelectorBackground(Character(u"Bad", 0, false, false)));
    MissionSummary far = Warrior();
    // MISSIONS itself is not a usable map id, so the lookup must stop before the client data and
    // return the default.
    far.mapId = MISSIONS;
    const std::vector<uint8_t> bytes = Encode(far);
    hero.summaryBytes = uint32_t(bytes.size());
    memcpy(hero.summary, bytes.data(), bytes.size());
    EXPECT_EQ(UI_CH_SELECTOR_BACKGROUND_DEFAULT, UiChSelectorBackground(hero));
}

// UiNameRuleCheck picks one rule from the flags and reports which bits it has dealt with.
// UiNameRuleText then turns a rule, name mode, name type and pass state into a text id.
TEST(UiNameCreatorTest, RuleChecksResultsAndRuleTexts) {
    struct Flag {
        uint32_t flags, check, consumed;
    };
    // Bits 0x10 and 0x20 share check 2, and either one consumes both (0x30). With 0x06 the lower
    // bit wins: check 1 consumes 0x02 and leaves 0x04 for a later call. An unknown bit yields
    // UI_NAME_RULE_CHECKS and consumes nothing.
    const Flag flags[] = {{0x01, 0, 0x01}, {0x02, 1, 0x02}, {0x04, 3, 0x04},
                          {0x08, 4, 0x08}, {0x40, 5, 0x40}, {0x10, 2, 0x30},
                          {0x20, 2, 0x30}, {0x06, 1, 0x02}, {0x80, UI_NAME_RULE_CHECKS, 0}};
    for (const Flag& f : flags) {
        uint32_t consumed = 9;
        EXPECT_EQ(f.check, UiNameRuleCheck(f.flags, &consumed)) << f.flags;
        EXPECT_EQ(f.consumed, consumed) << f.flags;
    }
    // Flag 0x01 gives 1173. For 0x02 the second argument decides: 5 gives 1171 and 0 gives 1172.
    EXPECT_EQ(1173u, UiNameResultText(0x01, 5));
    EXPECT_EQ(1171u, UiNameResultText(0x02, 5));
    EXPECT_EQ(1172u, UiNameResultText(0x02, 0));
    EXPECT_EQ(1172u, UiNameResultText(0, 0));
    struct Text {
        uint32_t check, mode, type;
        bool passed;
        uint32_t text;
    };
    const Text texts[] = {
        {0, 5, NAME_CREATOR_CHAR_NAME, false, 3},     {2, 0, NAME_CREATOR_CHAR_NAME, false, 1193},
        {2, 3, NAME_CREATOR_CHAR_NAME, true, 1200},   {2, 4, NAME_CREATOR_CHAR_NAME, false, 1201},
        {2, 4, NAME_CREATOR_GUILD_TAG, false, 1203},  {2, 4, NAME_CREATOR_GUILD_TAG, true, 1204},
        {3, 0, NAME_CREATOR_CHAR_NAME, false, 18430}, {3, 4, NAME_CREATOR_CHAR_NAME, true, 1190},
        {4, 1, NAME_CREATOR_GUILD_NAME, false, 1191}, {5, 1, NAME_CREATOR_CHAR_NAME, true, 1206},
        {1, 0, NAME_CREATOR_CHAR_NAME, false, 1181},
    };
    for (const Text& t : texts) {
        int32_t parameter = 0;
        EXPECT_EQ(t.text, UiNameRuleText(t.check, t.mode, t.type, t.passed, &parameter))
            << t.check << " " << t.mode << " " << t.type;
        // Checks 2 to 5 have no number to insert and report -1. The variable starts at 0, so the
        // -1 has to come from the call.
        if (t.check > 1) {
            EXPECT_EQ(-1, parameter);
        }
    }
    int32_t parameter = 0;
    uint32_t cchMin = 0, cchMax = 0;
    GmNameGetLimits(0, &cchMin, &cchMax);
    UiNameRuleText(0, 0, NAME_CREATOR_CHAR_NAME, false, &parameter);
    // For check 0 the parameter is the longest allowed name length, compared with GmNameGetLimits
    // rather than a fixed number so both follow the same limit.
    EXPECT_EQ(int32_t(cchMax), parameter);
    // Check 3 has texts for modes such as 0 and 4 but none for mode 2, which asserts instead of
    // returning a text.
    EXPECT_ASSERT(UiNameRuleText(3, 2, NAME_CREATOR_CHAR_NAME, false, &parameter),
                  "No valid case for switch variable 'm_nameMode'");
}

}  // namespace
