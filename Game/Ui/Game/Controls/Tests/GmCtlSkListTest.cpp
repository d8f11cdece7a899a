// The skill list over the live character client and real string files: the eight sort methods'
// keys and codes, the order of groups and entries by decoded text, copies, regrouping on a
// preference change, the row view's figures, the layout and the group states shared per character.
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Tests/TextTestFixture.h"
#include "Engine/Text/TextFile.h"
#include "Game/Account/AccountCli.h"
#include "Game/Ui/Controls/UiCtlDropMenu.h"
#include "Game/Ui/Controls/UiCtlSmall.h"
#include "Game/Ui/Game/Controls/GmCtlSkImage.h"
#include "Game/Ui/Game/Controls/GmCtlSkList.h"
#include "Game/Ui/Game/Controls/GmCtlSkListContext.h"
#include "Game/Ui/Game/Controls/GmCtlSkProgress.h"
#include "Game/Ui/Game/Controls/Tests/GmSkBarFixture.h"
#include "Game/Ui/Game/GmApi.h"
#include "Game/Ui/Game/GmContext.h"
#include "Game/Ui/Game/GmSkDialogs.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/UiGameView.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"
#include "Testing/LogCapture.h"
#include "Testing/MarkupRuns.h"
#include "Testing/StringFileWriter.h"
#include "Testing/Testing.h"
#include "tools/TextNames.h"
#include "tools/UiStartFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace GmCtlSkListTestLocal {

namespace gmctlsklisttest {

using Words = std::vector<uint32_t>;
constexpr AgentId ME = 40;
constexpr uint32_t PLAYER = 7;
constexpr uint32_t NAME_BASE = 60000;
constexpr uint32_t DESCRIPTION = NAME_BASE + 90;

struct Row {
    uint32_t id;
    const char16_t* name;
    uint8_t energyIndex;
    uint16_t adrenaline;
    uint8_t profession;
    uint8_t attribute;
    uint8_t title;
    uint32_t chapter;
    uint32_t flags;
    uint32_t recharge;
    uint32_t type;
    float activation;
};
constexpr uint8_t NA = ATTRIB_COUNT;
constexpr uint8_t NT = TITLE_COUNT;
// Names out of id order, so that every order below is the text's.
const Row ROWS[] = {
    {21, u"Crush", 5, 0, 1, 0, NT, 1, 0, 8, 4, 0.25f},
    {22, u"Anvil", 0, 100, 1, 0, NT, 1, 0x4, 0, 4, 0.0f},
    {23, u"Blink", 0, 0, 0, NA, 3, 0, 0, 0x7FFFFFFF, 16, 1.0f},
    {24, u"Dart", 10, 0, 2, NA, NT, 2, 0x800000, 8, 6, 2.0f},
    {25, u"Ember", 0, 30, 3, NA, NT, 3, 0, 12, 4, 0.0f},
    {26, u"Axe", 5, 0, 1, 0, NT, 1, 0x2000000, 8, 4, 0.0f},
};

class GmCtlSkListTest : public UiTesting::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        for (uint32_t i = 0; i < std::size(ROWS); ++i) {
            const Row& r = ROWS[i];
            ConstSkill& row = m_rows[i];
            row = *ConstSkillGet(r.id);
            row.energyIndex = r.energyIndex;
            row.adrenaline = r.adrenaline;
            row.profession = r.profession;
            row.attribute = r.attribute;
            row.title = r.title;
            row.chapter = r.chapter;
            row.flags = r.flags;
            row.recharge = r.recharge;
            row.type = r.type;
            row.activation = r.activation;
            row.healthSacrifice = 0;
            row.statByte = 99;
            row.param3[0] = 0;
            row.selector[0] = 0;
            row.flagWords[3] = 0;
            row.name = NAME_BASE + r.id;
            ConstSkillSetRowForTest(r.id, &row);
        }
        m_char = std::make_unique<gmskbartest::CharState>();
        m_char->Start();
        m_char->Controlled(ME, PLAYER, 1000, 1000);
        ASSERT_TRUE(CharCliAttribCreate(ME, 20, 0));
        ASSERT_TRUE(CharCliProfessionSet(ME, 1, 2, 0));
        InstallStrings();  // after the character world, which starts a context of its own
    }
    void TearDown() override {
        FrameDestroyChildren(m_parent);
        FrameReleaseDeadIds();
        SkillListContext::Clear();
        m_char->Stop();
        m_char.reset();
        UiTest::TearDown();
        for (const Row& r : ROWS)
            ConstSkillSetRowForTest(r.id, nullptr);
        TextTesting::s_archive = nullptr;
    }
    // Skill names, the headings' texts as their ids (profession names as the professions'), and
    // the formats that carry a parameter.
    void InstallStrings() {
        constexpr uint32_t PER_FILE = 8192;
        std::map<uint32_t, std::u16string> texts;
        for (const Row& r : ROWS)
            texts[NAME_BASE + r.id] = r.name;
        const char16_t* professions[] = {u"None", u"Warrior", u"Ranger", u"Monk", u"Necro"};
        for (uint32_t p = 0; p < 5; ++p)
            texts[ConstCharGetProfessionName(p)] = professions[p];
        texts[57821] = u"%str1%";
        texts[59833] = u"%str1% (%num1%)";
        AddTexts(&texts);
        std::vector<std::u16string> strings(NAME_BASE + 100);
        for (uint32_t id = 0; id < strings.size(); ++id) {
            const auto found = texts.find(id);
            const std::string digits = std::to_string(id);
            strings[id] = found != texts.end() ? found->second : std::u16string(digits.begin(), digits.end());
        }
        TextTesting::InstallEnglish(s_archive, strings, PER_FILE, &m_paths);
    }
    virtual void AddTexts(std::map<uint32_t, std::u16string>*) {}
    void Settle() {
        for (uint32_t i = 0; i < 4; ++i) {
            TextTesting::TickUntil([] { return false; }, 8);
            Tick(0.0f);
        }
    }
    // The preference as the game interface hears of it.
    static void SetPref(uint32_t pref, uint32_t value) {
        PrefSetValue(pref, value);
        const uint32_t words[2] = {pref, value};
        FrameBroadcastMsg(UI_MSG_PREF_VALUE_CHANGED, words, nullptr);
    }
    HFrame MakeList(uint32_t styles = 0, float height = 600, AgentId agent = 0, uint32_t prefType = 5) {
        const HFrame list = Control(GmCtlSkListProc, styles, {0, 0, 400, height});
        SendValue(list, GM_CTL_SK_LIST_MSG_AGENT, agent);
        SendValue(list, GM_CTL_SK_LIST_MSG_PREF_TYPE, prefType);
        return list;
    }
    void Add(HFrame list, const Words& skills, uint32_t flags = 0) {
        for (uint32_t skill : skills) {
            SkillListEntryRecord record = {skill, flags};
            Send(list, GM_CTL_SK_LIST_MSG_ADD, &record);
        }
    }
    static Words Codes(HFrame parent) {
        Words codes;
        for (HFrame child = FrameGetRelative(parent, 1, 0); child; child = FrameGetRelative(parent, 5, child))
            codes.push_back(FrameGetChildCode(child));
        return codes;
    }
    static HFrame Group(HFrame list, uint32_t key) {
        return CtlFrameListGetItemFrameId(GmCtlSkListGetGroups(list), key);
    }
    static Words Entries(HFrame list, uint32_t key) {
        return Codes(FrameGetChild(Group(list, key), GM_CTL_SK_GROUP_CHILD_ENTRIES));
    }
    static bool IsOpen(HFrame list, uint32_t key) {
        return FrameIsShown(FrameGetChild(Group(list, key), GM_CTL_SK_GROUP_CHILD_ENTRIES));
    }
    uint32_t Copies(HFrame list, uint32_t skill) {
        uint32_t count = 99;
        SendValue(list, GM_CTL_SK_LIST_MSG_COPY_COUNT, skill, &count);
        return count;
    }
    SkillListEntryRecord Selection(HFrame list) {
        SkillListEntryRecord record = {99, 99};
        Send(list, GM_CTL_SK_LIST_MSG_GET_SELECTION, nullptr, &record);
        return record;
    }

    std::unique_ptr<gmskbartest::CharState> m_char;
    std::vector<std::u16string> m_paths;
    ConstSkill m_rows[std::size(ROWS)]{};
};

TEST_F(GmCtlSkListTest, EachSortMethodGivesTheGroupKeyAndSortCode) {
    constexpr uint32_t TYPE_BASE = (4u << 28) + 11;
    struct Case {
        uint32_t method;
        uint32_t skill;
        AgentId agent;
        uint32_t key;
        uint32_t code;
    };
    const Case cases[] = {
        {0, 21, 0, 0, 0},
        {0, 23, 0, 3 + 52, 1},
        {0, 24, 0, 51, 2},
        {1, 23, 0, 0, 0},
        {1, 25, 0, 3, 3},
        {2, 21, 0, 0x20005, 0x20005},
        {2, 22, 0, 0x10004, 0x10004},
        {2, 25, 0, 0x10002, 0x10002},
        {2, 23, 0, 0, 0},
        {3, 22, 0, 0, 0},
        {3, 21, 0, 1, 1},
        {4, 23, ME, 0, 0},
        {4, 21, ME, 1, 1},
        {4, 24, ME, 2, 2},
        {4, 25, ME, 3, 3},
        {4, 21, 0, 1, 4},
        {5, 21, 0, 8, 8},
        {5, 23, 0, 0x7FFFFFFF, 0x7FFFFFFF},
        {6, 21, 0, TYPE_BASE + (4 << 8), 0},
        {6, 23, 0, TYPE_BASE + (10 << 8), 0},
        {6, 24, 0, TYPE_BASE + (1 << 16) + (6 << 8), 0},
        {7, 21, 0, 250, 250},
        {7, 24, 0, 2000, 2000},
        {7, 22, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const GmCtlSkListGroupOf group = GmCtlSkListGroupFor(c.method, c.skill, c.agent);
        EXPECT_EQ(c.key, group.key) << "method " << c.method << " skill " << c.skill;
        EXPECT_EQ(c.code, group.sortCode) << "method " << c.method << " skill " << c.skill;
    }
    // A row with both an attribute and a title is placed apart and logged, not asserted.
    m_rows[0].title = 3;
    Testing::LogCapture log;
    EXPECT_EQ(0xFFFFFFFFu, GmCtlSkListGroupFor(0, 21, 0).key);
    EXPECT_TRUE(log.Contains("attribute and a title"));
}

TEST_F(GmCtlSkListTest, GroupsFollowTheirCodesThenHeadingsAndEntriesTheirNames) {
    SetPref(GM_CTL_SK_LIST_PREF_SORT, 2);
    const HFrame cost = MakeList();
    Add(cost, {21, 22, 23, 24, 25, 26});
    Settle();
    EXPECT_EQ((Words{0, 0x10002, 0x10004, 0x20005, 0x2000A}), Codes(GmCtlSkListGetGroups(cost)));
    EXPECT_EQ((Words{26, 21}), Entries(cost, 0x20005));  // Axe before Crush

    // By profession without an agent: no profession first, the rest by the professions' names.
    SetPref(GM_CTL_SK_LIST_PREF_SORT, 4);
    Settle();
    EXPECT_EQ((Words{0, 3, 2, 1}), Codes(GmCtlSkListGetGroups(cost)));  // Monk, Ranger, Warrior
    // With the agent: its primary, then its secondary, then the others.
    SendValue(cost, GM_CTL_SK_LIST_MSG_AGENT, ME);
    Settle();
    EXPECT_EQ((Words{0, 1, 2, 3}), Codes(GmCtlSkListGetGroups(cost)));
    EXPECT_EQ((Words{22, 26, 21}), Entries(cost, 1));  // Anvil, Axe, Crush
}

// A regroup puts each group in order once, after all its entries: the same groups and orders as a
// list built entry by entry under that method.
TEST_F(GmCtlSkListTest, ARegroupOrdersAsAListBuiltEntryByEntry) {
    const Words skills = {24, 21, 26, 23, 22, 25};
    SetPref(GM_CTL_SK_LIST_PREF_SORT, 0);
    const HFrame regrouped = MakeList(0, 600, ME);
    Add(regrouped, skills);
    Settle();
    for (uint32_t method = 1; method <= SKILL_LIST_SORT_METHODS; ++method) {
        const uint32_t m = method % SKILL_LIST_SORT_METHODS;
        SetPref(GM_CTL_SK_LIST_PREF_SORT, m);
        Settle();
        const HFrame plain = MakeList(0, 600, ME);
        Add(plain, skills);
        Settle();
        const Words groups = Codes(GmCtlSkListGetGroups(plain));
        EXPECT_EQ(groups, Codes(GmCtlSkListGetGroups(regrouped))) << m;
        for (const uint32_t key : groups)
            EXPECT_EQ(Entries(plain, key), Entries(regrouped, key)) << m << " " << key;
        FrameDestroy(plain);
    }
}

// What a regroup must keep beside the orders: every copy's flags under its copy number, every
// heading's text with its last count, and the selected entry; the same as a list built entry by
// entry under the new method from the same records.
TEST_F(GmCtlSkListTest, ARegroupKeepsEveryCopysFlagsEveryHeadingsCountAndTheSelection) {
    const std::vector<SkillListEntryRecord> records = {{24, 0}, {21, 0}, {26, 1}, {21, 1}, {23, 0},
                                                       {22, 4}, {21, 2}, {25, 0}, {23, 6}};
    struct Seen {
        Words groups;
        std::vector<std::u16string> headings;
        std::vector<Words> entries;  // per group: code, then flags, per entry
    };
    const auto see = [](HFrame list) {
        Seen seen;
        seen.groups = Codes(GmCtlSkListGetGroups(list));
        for (const uint32_t key : seen.groups) {
            TArray<char16_t> heading;
            FrameSendMsg(Group(list, key), GM_CTL_SK_GROUP_MSG_GET_HEADING, nullptr, &heading);
            seen.headings.emplace_back(heading.Count() ? heading.Ptr() : u"");
            Words entries;
            const HFrame items = FrameGetChild(Group(list, key), GM_CTL_SK_GROUP_CHILD_ENTRIES);
            for (HFrame e = FrameGetRelative(items, 1, 0); e; e = FrameGetRelative(items, 5, e)) {
                SkillListEntryRecord record = {0, 0};
                FrameSendMsg(e, GM_CTL_SK_ENTRY_MSG_GET_RECORD, nullptr, &record);
                entries.push_back(FrameGetChildCode(e));
                entries.push_back(record.flags);
            }
            seen.entries.push_back(entries);
        }
        return seen;
    };
    const auto add = [&](HFrame list) {
        for (SkillListEntryRecord record : records)
            Send(list, GM_CTL_SK_LIST_MSG_ADD, &record);
    };
    SetPref(GM_CTL_SK_LIST_PREF_SORT, 0);
    const HFrame regrouped = MakeList(0, 600, ME);
    add(regrouped);
    Settle();
    SendValue(regrouped, GM_CTL_SK_LIST_MSG_SELECT, 21);
    for (uint32_t method = 1; method <= SKILL_LIST_SORT_METHODS; ++method) {
        const uint32_t m = method % SKILL_LIST_SORT_METHODS;
        SetPref(GM_CTL_SK_LIST_PREF_SORT, m);
        Settle();
        const HFrame plain = MakeList(0, 600, ME);
        add(plain);
        Settle();
        const Seen want = see(plain), got = see(regrouped);
        EXPECT_EQ(want.groups, got.groups) << m;
        EXPECT_EQ(want.headings, got.headings) << m;
        EXPECT_EQ(want.entries, got.entries) << m;
        const SkillListEntryRecord selected = Selection(regrouped);
        EXPECT_EQ(21u, selected.skillId) << m;
        EXPECT_EQ(0u, selected.flags) << m;
        FrameDestroy(plain);
    }
}

// Every frame a list holds, depth first: its codes from the list down, its kind, where it sits in
// its parent, whether it shows and the text it shows.
std::vector<std::string> FrameTree(HFrame list) {
    std::vector<std::string> lines;
    const auto walk = [&](const auto& self, HFrame frame, const std::string& path) -> void {
        for (HFrame child = FrameGetRelative(frame, 1, 0); child; child = FrameGetRelative(frame, 5, child)) {
            const std::string at = path + "/" + std::to_string(FrameGetChildCode(child));
            Vec2 pos = {0, 0}, size = {0, 0};
            FrameGetGeometry(child, &pos, &size, nullptr, nullptr);
            const char* kind = FrameHasClass(child, GmCtlSkListGroupProc)   ? "group"
                               : FrameHasClass(child, GmCtlSkListEntryProc) ? "entry"
                               : FrameHasClass(child, GmCtlSkStatProc)      ? "figure"
                               : FrameHasClass(child, GmCtlSkImageProc)     ? "image"
                               : FrameHasClass(child, CtlTextProc)          ? "text"
                                                                            : "other";
            std::string line = at + " " + kind + " " + std::to_string(pos.x) + "," + std::to_string(pos.y) +
                               " " + std::to_string(size.x) + "x" + std::to_string(size.y) +
                               (FrameIsShown(child) ? " shown" : " hidden");
            if (FrameHasClass(child, CtlTextProc)) {
                TArray<char16_t> text;
                CtlTextGetDecodedText(child, &text);
                for (uint32_t i = 0; i < text.Count() && text[i]; ++i)
                    line += char(text[i] < 128 ? text[i] : '?');
            }
            lines.push_back(line);
            self(self, child, at);
        }
    };
    walk(walk, list, "");
    return lines;
}

// A regroup takes the names its entries have already decoded and lays its new groups out at the
// list's width from the start; what it leaves must be what adding the same records one by one, in
// the order the regroup adds them, leaves: the same frames, texts, rectangles and selection, in
// every view mode and after every sort method.
TEST_F(GmCtlSkListTest, ARegroupLeavesTheFramesAListBuiltAfreshWouldHave) {
    const std::vector<SkillListEntryRecord> records = {{24, 0}, {21, 0}, {26, 1}, {21, 3},
                                                       {23, 2}, {22, 4}, {25, 0}, {23, 5}};
    // The order a regroup adds in: by name, equal names by skill, copies as they were.
    std::vector<SkillListEntryRecord> byName = records;
    std::stable_sort(byName.begin(), byName.end(), [](const auto& a, const auto& b) {
        const auto name = [](uint32_t skill) {
            for (const Row& r : ROWS)
                if (r.id == skill)
                    return std::u16string(r.name);
            return std::u16string();
        };
        return name(a.skillId) != name(b.skillId) ? name(a.skillId) < name(b.skillId) : a.skillId < b.skillId;
    });
    for (const uint32_t view : {2u, 1u, 0u}) {
        SetPref(GM_CTL_SK_LIST_PREF_VIEW, view);
        SetPref(GM_CTL_SK_LIST_PREF_SORT, 0);
        const HFrame regrouped = MakeList(0, 600, ME);
        for (SkillListEntryRecord record : records)
            Send(regrouped, GM_CTL_SK_LIST_MSG_ADD, &record);
        Settle();
        SendValue(regrouped, GM_CTL_SK_LIST_MSG_SELECT, 21);
        for (uint32_t method = 1; method <= SKILL_LIST_SORT_METHODS; ++method) {
            const uint32_t m = method % SKILL_LIST_SORT_METHODS;
            SetPref(GM_CTL_SK_LIST_PREF_SORT, m);
            Settle();
            const HFrame plain = MakeList(0, 600, ME);
            for (SkillListEntryRecord record : byName)
                Send(plain, GM_CTL_SK_LIST_MSG_ADD, &record);
            SendValue(plain, GM_CTL_SK_LIST_MSG_SELECT, 21);  // as the regroup does, before any layout
            Settle();
            const std::vector<std::string> want = FrameTree(plain), got = FrameTree(regrouped);
            EXPECT_GT(want.size(), records.size() * (view == 2 ? 4 : 2)) << view << " " << m;
            EXPECT_EQ(want, got) << "view " << view << " method " << m;
            const SkillListEntryRecord selected = Selection(regrouped);
            EXPECT_EQ(21u, selected.skillId) << view << " " << m;
            FrameDestroy(plain);
        }
        FrameDestroy(regrouped);
    }
}

TEST_F(GmCtlSkListTest, CopiesAreCountedAndTheLastOneGoesFirst) {
    SetPref(GM_CTL_SK_LIST_PREF_SORT, 3);
    const HFrame list = MakeList();
    uint32_t empty = 0;
    Send(list, GM_CTL_SK_LIST_MSG_IS_EMPTY, nullptr, &empty);
    EXPECT_EQ(1u, empty);
    EXPECT_EQ(0u, Copies(list, 21));
    Add(list, {21, 21, 21});
    EXPECT_EQ((Words{21, 21 + 65536, 21 + 131072}), Entries(list, 1));
    EXPECT_EQ(3u, Copies(list, 21));
    SendValue(list, GM_CTL_SK_LIST_MSG_REMOVE, 21);
    EXPECT_EQ((Words{21, 21 + 65536}), Entries(list, 1));
    EXPECT_EQ(2u, Copies(list, 21));
    SendValue(list, GM_CTL_SK_LIST_MSG_REMOVE, 21);
    SendValue(list, GM_CTL_SK_LIST_MSG_REMOVE, 21);
    EXPECT_FALSE(Group(list, 1));
    Send(list, GM_CTL_SK_LIST_MSG_IS_EMPTY, nullptr, &empty);
    EXPECT_EQ(1u, empty);
}

TEST_F(GmCtlSkListTest, APreferenceChangeRegroupsEveryListAndKeepsItsSelection) {
    SetPref(GM_CTL_SK_LIST_PREF_SORT, 2);
    const HFrame a = MakeList();
    const HFrame b = MakeList(GM_CTL_SK_LIST_STYLE_NO_CARD);
    Add(a, {21, 22, 24});
    Add(b, {21, 25});
    Settle();
    SendValue(a, GM_CTL_SK_LIST_MSG_SELECT, 24);
    EXPECT_EQ(24u, Selection(a).skillId);
    SetPref(GM_CTL_SK_LIST_PREF_SORT, 3);
    Settle();
    EXPECT_EQ((Words{0, 1}), Codes(GmCtlSkListGetGroups(a)));
    EXPECT_EQ((Words{1}), Codes(GmCtlSkListGetGroups(b)));
    EXPECT_EQ(24u, Selection(a).skillId);
    // Without a card the groups and entries are the small kind.
    EXPECT_FALSE(FrameGetChild(b, GM_CTL_SK_LIST_CHILD_CARD));
    EXPECT_TRUE(FrameTestStyles(Group(b, 1), 4096));
    // A stored value that names no method is refused and logged; the lists stay.
    Testing::LogCapture log;
    const uint32_t stored[2] = {GM_CTL_SK_LIST_PREF_SORT, 9};
    FrameBroadcastMsg(UI_MSG_PREF_VALUE_CHANGED, stored, nullptr);
    EXPECT_EQ((Words{0, 1}), Codes(GmCtlSkListGetGroups(a)));
    EXPECT_TRUE(log.Contains("names no sort method"));
}

TEST_F(GmCtlSkListTest, ChoosingAnEntryTellsTheOwnerAndTheCard) {
    SetPref(GM_CTL_SK_LIST_PREF_SORT, 3);
    const HFrame list = MakeList();
    Add(list, {21, 22});
    Settle();
    // The first group made gets the selection: its first entry is chosen as the list fills.
    EXPECT_EQ(21u, Selection(list).skillId);
    SendValue(list, GM_CTL_SK_LIST_MSG_SELECT, 22);
    EXPECT_EQ(22u, Selection(list).skillId);
    // Only one group holds the selection.
    uint32_t code = 0;
    EXPECT_FALSE(
        CtlFrameListGetSelection(FrameGetChild(Group(list, 1), GM_CTL_SK_GROUP_CHILD_ENTRIES), &code));
}

TEST_F(GmCtlSkListTest, TheRowViewShowsReasonsOrFiguresInColumns) {
    SetPref(GM_CTL_SK_LIST_PREF_SORT, 3);
    SetPref(GM_CTL_SK_LIST_PREF_VIEW, 2);
    const HFrame list = MakeList();
    Add(list, {21}, 0x1 | 0x2);
    Add(list, {23}, 0x2);
    Settle();
    const HFrame greyed =
        CtlFrameListGetItemFrameId(FrameGetChild(Group(list, 1), GM_CTL_SK_GROUP_CHILD_ENTRIES), 21);
    const HFrame tagged =
        CtlFrameListGetItemFrameId(FrameGetChild(Group(list, 1), GM_CTL_SK_GROUP_CHILD_ENTRIES), 23);
    ASSERT_TRUE(greyed && tagged);
    EXPECT_TRUE(FrameGetChild(greyed, GM_CTL_SK_ENTRY_CHILD_REASON));
    for (uint32_t code = GM_CTL_SK_ENTRY_CHILD_COST; code <= GM_CTL_SK_ENTRY_CHILD_EXTRA; ++code)
        EXPECT_FALSE(FrameGetChild(greyed, code));
    EXPECT_FALSE(FrameGetChild(tagged, GM_CTL_SK_ENTRY_CHILD_REASON));
    // Blink: no cost, an activation, and no recharge figure for 0x7FFFFFFF.
    EXPECT_FALSE(FrameGetChild(tagged, GM_CTL_SK_ENTRY_CHILD_COST));
    EXPECT_TRUE(FrameGetChild(tagged, GM_CTL_SK_ENTRY_CHILD_ACTIVATION));
    EXPECT_FALSE(FrameGetChild(tagged, GM_CTL_SK_ENTRY_CHILD_RECHARGE));
    TArray<char16_t> coded;
    CtlTextGetCodedText(FrameGetChild(tagged, GM_CTL_SK_ENTRY_CHILD_NAME), &coded);
    ASSERT_TRUE(coded.Count());
    const char16_t* cursor = coded.Ptr();
    EXPECT_EQ(31485u, TextReadNumber(&cursor));
    // The missing cost figure still takes its column: the activation sits two columns in.
    Vec2 pos = {0, 0}, size = {0, 0};
    FrameGetGeometry(FrameGetChild(tagged, GM_CTL_SK_ENTRY_CHILD_ACTIVATION), &pos, &size, nullptr, nullptr);
    const Vec2 row = FrameGetGeometrySize(tagged);
    EXPECT_FLOAT_EQ(row.x - 2 - 35 - 35, pos.x);
    EXPECT_FLOAT_EQ(35, size.x);
}

TEST_F(GmCtlSkListTest, LayoutPutsTheBarOnTopAndHidesAShortCard) {
    const HFrame tall = MakeList(0, 600);
    const HFrame low = MakeList(0, 200);
    Tick();
    EXPECT_TRUE(FrameIsShown(FrameGetChild(tall, GM_CTL_SK_LIST_CHILD_CARD)));
    EXPECT_EQ(145, FrameGetGeometrySize(FrameGetChild(tall, GM_CTL_SK_LIST_CHILD_CARD)).y);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(low, GM_CTL_SK_LIST_CHILD_CARD)));
    Vec2 viewPos = {0, 0}, sortPos = {0, 0};
    FrameGetGeometry(FrameGetChild(tall, GM_CTL_SK_LIST_CHILD_VIEW), &viewPos, nullptr, nullptr, nullptr);
    FrameGetGeometry(FrameGetChild(tall, GM_CTL_SK_LIST_CHILD_SORT), &sortPos, nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(148, viewPos.y);  // above the card and its gap of 3
    EXPECT_GT(sortPos.y, 500);
    // No deck button off the sealed-deck maps.
    EXPECT_FALSE(FrameGetChild(tall, GM_CTL_SK_LIST_CHILD_DECK));
}

// The interface's preference host stores every sort method and view mode the menus offer: a
// value the mapping lacks would stop the program when chosen. The rarity filter takes three.
TEST(GmCtlSkListPrefTest, TheInterfacesMappingHoldsEveryMenuValue) {
    const struct {
        uint32_t pref, values;
    } cases[] = {{GM_CTL_SK_LIST_PREF_FILTER_RARITY, 3},
                 {GM_CTL_SK_LIST_PREF_SORT, SKILL_LIST_SORT_METHODS},
                 {GM_CTL_SK_LIST_PREF_VIEW, SKILL_LIST_VIEW_MODES}};
    for (const auto& c : cases) {
        const PrefMapping* table = nullptr;
        uint32_t count = 0;
        UiGetPrefMapping(c.pref, &table, &count);
        for (uint32_t value = 0; value < c.values; ++value) {
            bool found = false;
            for (uint32_t i = 0; i < count; ++i)
                found |= table[i].clientValue == value;
            EXPECT_TRUE(found) << c.pref << " " << value;
        }
    }
}

TEST_F(GmCtlSkListTest, GridAndMenuTables) {
    struct Case {
        float width;
        float cell;
        uint32_t count;
        GmCtlSkListGrid grid;
    };
    const Case cases[] = {
        {100, 44, 2, {2, 6, 1}}, {100, 44, 5, {2, 6, 3}}, {30, 44, 1, {1, 0, 1}}, {336, 84, 4, {4, 0, 1}}};
    for (const Case& c : cases) {
        const GmCtlSkListGrid g = GmCtlSkListGridFor(c.width, c.cell, c.count);
        EXPECT_EQ(c.grid.perRow, g.perRow) << c.width;
        EXPECT_FLOAT_EQ(c.grid.margin, g.margin) << c.width;
        EXPECT_EQ(c.grid.rows, g.rows) << c.width;
    }
    uint32_t count = 0;
    const GmCtlSkListMenuItem* sort = GmCtlSkListMenuItems(3, &count);
    Words values;
    for (uint32_t i = 0; i < count; ++i)
        values.push_back(sort[i].value);
    EXPECT_EQ((Words{0, 4, 6, 2, 7, 5, 3, 1}), values);
    EXPECT_EQ(901u, sort[0].label);
    EXPECT_ASSERT(GmCtlSkListMenuIconImage(17), "No valid case for switch variable 'skillMenuIconIndex'");
}

// Each menu the list shows (sort 88, view 89, deck 90) opens with one entry per value in its
// order, each beside the icon sheet's picture of its value; the button shows the chosen value's
// picture.
TEST_F(GmCtlSkListTest, EachMenuShowsItsValuesPictures) {
    using UiTesting::Cell;
    const struct {
        uint32_t msg, chosen, chosenImage;
        Words images;  // the open menu's entries, top down
    } cases[] = {
        {GM_CTL_SK_MENU_MSG_SORT, 4, 24, {18, 24, 28, 22, 30, 26, 12, 20}},
        {GM_CTL_SK_MENU_MSG_SORT, 3, 12, {18, 24, 28, 22, 30, 26, 12, 20}},
        {GM_CTL_SK_MENU_MSG_VIEW, 0, 4, {0, 2, 4}},
        {GM_CTL_SK_MENU_MSG_DECK, 1, 34, {32, 34}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.msg) + " " + std::to_string(c.chosen));
        const HFrame control = Control(GmCtlSkListMenuButtonProc, 256, {0, 0, 40, 30});
        SendValue(control, c.msg, c.chosen);
        HFrame button = 0;
        FrameSendMsg(FrameGetChild(control, 0), UI_CTL_DROP_MENU_MSG_GET_BUTTON, nullptr, &button);
        ASSERT_TRUE(button);
        Tick();
        ASSERT_EQ(1u, Layer(button, 1).size());
        EXPECT_EQ(Cell(GM_CTL_SK_MENU_ICON_ART, c.chosenImage), Layer(button, 1)[0].texel);
        FrameSendMsg(button, UI_CTL_DROP_MENU_BTN_MSG_OPEN, reinterpret_cast<void*>(1), nullptr);
        Tick();
        const HFrame list = FrameGetChild(FrameGetChild(control, 0), UI_CTL_DROP_MENU_LIST);
        ASSERT_TRUE(list);
        Words shown;
        for (HFrame entry = FrameGetRelative(list, 1, 0); entry; entry = FrameGetRelative(list, 5, entry)) {
            const std::vector<UiTesting::Drawn> drawn = Layer(FrameGetChild(entry, 0), 1);
            ASSERT_EQ(1u, drawn.size());
            for (uint32_t image = 0; image < 36; ++image)
                if (drawn[0].texel == Cell(GM_CTL_SK_MENU_ICON_ART, image))
                    shown.push_back(image);
        }
        EXPECT_EQ(c.images, shown);
        FrameDestroy(control);
    }
}

// The menu buttons draw the chosen value's icon over their background from the menu art, the
// disabled look from its own images, and the open menu shows each entry's icon beside its label.
TEST_F(GmCtlSkListTest, MenuButtonsAndTheirEntriesShowTheValuesIcons) {
    using UiTesting::Cell;
    const HFrame sort = Control(GmCtlSkListMenuButtonProc, 256, {0, 0, 40, 30});
    SendValue(sort, GM_CTL_SK_MENU_MSG_SORT, 4);
    const HFrame menu = FrameGetChild(sort, 0);
    HFrame button = 0;
    FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_GET_BUTTON, nullptr, &button);
    ASSERT_TRUE(button);
    EXPECT_TRUE(FrameHasClass(button, GmCtlSkListMenuItemProc));
    Tick();
    ASSERT_EQ(1u, Layer(button, 0).size());
    EXPECT_EQ(Cell(GM_CTL_SK_MENU_BACKGROUND_ART, 1), Layer(button, 0)[0].texel);
    ASSERT_EQ(1u, Layer(button, 1).size());
    EXPECT_EQ(Cell(GM_CTL_SK_MENU_ICON_ART, 24), Layer(button, 1)[0].texel)
        << "sorting by profession shows icon 8, picture 24";
    EXPECT_EQ(23.0f, FrameMeasure(button, {100, 100}).x);

    // Opening the menu fills it with one entry per method, each with its icon.
    FrameSendMsg(button, UI_CTL_DROP_MENU_BTN_MSG_OPEN, reinterpret_cast<void*>(1), nullptr);
    Tick();
    ASSERT_EQ(1u, Layer(button, 0).size());
    EXPECT_EQ(Cell(GM_CTL_SK_MENU_BACKGROUND_ART, 2), Layer(button, 0)[0].texel) << "open";
    const HFrame list = FrameGetChild(menu, UI_CTL_DROP_MENU_LIST);
    ASSERT_TRUE(list);
    uint32_t count = 0;
    GmCtlSkListMenuItems(3, &count);
    uint32_t n = 0;
    for (HFrame entry = FrameGetRelative(list, 1, 0); entry; entry = FrameGetRelative(list, 5, entry)) {
        const HFrame icon = FrameGetChild(entry, 0);
        ASSERT_TRUE(icon) << n;
        ASSERT_LT(n, count);
        const std::vector<UiTesting::Drawn> drawn = Layer(icon, 1);
        ASSERT_EQ(1u, drawn.size()) << n;
        EXPECT_TRUE(Layer(icon, 0).empty()) << "an entry's icon has no button background";
        ++n;
    }
    EXPECT_EQ(count, n);
    FrameDestroy(sort);

    // Disabled, a filter button shows the disabled background and the filter's grey icon.
    const HFrame rarity = Control(GmCtlSkListMenuButtonProc, 256, {0, 40, 40, 70});
    SendValue(rarity, GM_CTL_SK_MENU_MSG_RARITY, 1);
    FrameEnable(rarity, false);
    FrameSendMsg(FrameGetChild(rarity, 0), UI_CTL_DROP_MENU_MSG_GET_BUTTON, nullptr, &button);
    Tick();
    ASSERT_EQ(1u, Layer(button, 0).size());
    EXPECT_EQ(Cell(GM_CTL_SK_MENU_BACKGROUND_ART, 0), Layer(button, 0)[0].texel);
    ASSERT_EQ(1u, Layer(button, 1).size());
    EXPECT_EQ(Cell(GM_CTL_SK_MENU_ICON_ART, 11), Layer(button, 1)[0].texel);
    FrameDestroy(rarity);

    // The two-way filter's icons grey to picture 6; a disabled sort, view or deck button, which has
    // no grey picture, keeps its value's picture instead of stopping the program.
    const struct {
        uint32_t msg, value, image;
    } disabled[] = {{GM_CTL_SK_MENU_MSG_TWO_WAY, 1, 6},
                    {GM_CTL_SK_MENU_MSG_TWO_WAY, 0, 6},
                    {GM_CTL_SK_MENU_MSG_SORT, 6, 28},
                    {GM_CTL_SK_MENU_MSG_VIEW, 2, 0},
                    {GM_CTL_SK_MENU_MSG_DECK, 0, 32}};
    for (const auto& c : disabled) {
        SCOPED_TRACE(std::to_string(c.msg) + " " + std::to_string(c.value));
        const HFrame control = Control(GmCtlSkListMenuButtonProc, 256, {0, 40, 40, 70});
        SendValue(control, c.msg, c.value);
        FrameEnable(control, false);
        FrameSendMsg(FrameGetChild(control, 0), UI_CTL_DROP_MENU_MSG_GET_BUTTON, nullptr, &button);
        Tick();
        ASSERT_EQ(1u, Layer(button, 0).size());
        EXPECT_EQ(Cell(GM_CTL_SK_MENU_BACKGROUND_ART, 0), Layer(button, 0)[0].texel);
        ASSERT_EQ(1u, Layer(button, 1).size());
        EXPECT_EQ(Cell(GM_CTL_SK_MENU_ICON_ART, c.image), Layer(button, 1)[0].texel);
        FrameDestroy(control);
    }
}

// Entering the game with another character (the game context's reset) forgets the groups the last
// one opened and closed, as the game view's registration sets it up.
TEST_F(GmCtlSkListTest, AnotherCharactersGameStartsWithTheDefaultGroupStates) {
    GmApiRegister();
    GmContextCreate();
    SetPref(GM_CTL_SK_LIST_PREF_SORT, 0);
    ASSERT_TRUE(SkillListContext::GetState(ME, 1, 2, 51));
    SkillListContext::Toggle(ME, 1, 2, 51);
    ASSERT_FALSE(SkillListContext::GetState(ME, 1, 2, 51));
    UiGameView().contextReset();
    EXPECT_TRUE(SkillListContext::GetState(ME, 1, 2, 51));
    GmContextDestroy();
    GmApiUnregister();
}

TEST_F(GmCtlSkListTest, GroupStatesAreSharedPerCharacterKindAndMethod) {
    SetPref(GM_CTL_SK_LIST_PREF_SORT, 0);
    // Without an agent or with kind 5 every group is open and no state is kept.
    EXPECT_TRUE(SkillListContext::GetState(0, 1, 0, 0));
    EXPECT_TRUE(SkillListContext::GetState(ME, 5, 0, 0));
    EXPECT_FALSE(SkillListContext::GetState(ME, 1, 0, 0));
    EXPECT_TRUE(SkillListContext::GetState(ME, 1, 0, 51));
    EXPECT_TRUE(SkillListContext::GetState(ME, 2, 0, 0));

    const HFrame a = MakeList(0, 600, ME, 1);
    const HFrame b = MakeList(0, 600, ME, 1);
    const HFrame other = MakeList(0, 600, ME, 2);
    for (HFrame list : {a, b, other})
        Add(list, {21, 24});
    Settle();
    EXPECT_FALSE(IsOpen(a, 0));
    EXPECT_TRUE(IsOpen(a, 51));
    EXPECT_TRUE(IsOpen(other, 0));
    // A click on a heading's arrow toggles the group in every list of the same kind and method.
    const HFrame heading = FrameGetChild(Group(a, 51), GM_CTL_SK_GROUP_CHILD_HEADING);
    ASSERT_TRUE(heading);
    CtlBtnClick(FrameGetChild(heading, UI_CTL_GROUP_HEADER_CHECK_OPEN));
    EXPECT_FALSE(IsOpen(a, 51));
    EXPECT_FALSE(IsOpen(b, 51));
    EXPECT_TRUE(IsOpen(other, 51));
    EXPECT_TRUE(SkillListContext::GetState(ME, 1, 2, 51));  // another method keeps its own
    // A rank gained opens the attribute's group in every such list; the same rank again changes
    // nothing, so a hand's state stays; losing the rank closes it even when opened by hand.
    ASSERT_TRUE(CharCliAttribSetOne(ME, 0, 1, 1));
    EXPECT_TRUE(IsOpen(a, 0));
    EXPECT_TRUE(IsOpen(b, 0));
    const auto clickAttribute = [&] {
        CtlBtnClick(FrameGetChild(FrameGetChild(Group(a, 0), GM_CTL_SK_GROUP_CHILD_HEADING),
                                  UI_CTL_GROUP_HEADER_CHECK_OPEN));
    };
    clickAttribute();
    EXPECT_FALSE(IsOpen(b, 0));
    ASSERT_TRUE(CharCliAttribSetOne(ME, 0, 2, 2));
    SkillListContext::RefreshAgent(ME);
    EXPECT_FALSE(IsOpen(b, 0));
    clickAttribute();
    EXPECT_TRUE(IsOpen(b, 0));
    ASSERT_TRUE(CharCliAttribSetOne(ME, 0, 0, 0));
    EXPECT_FALSE(IsOpen(a, 0));
    EXPECT_FALSE(IsOpen(b, 0));
    // Agents that are neither the character nor its heroes keep nothing and toggle nothing.
    SkillListContext::Toggle(ME + 1, 1, 0, 51);
    SkillListContext::AttributeChanged(ME + 1, 0);
    EXPECT_TRUE(SkillListContext::GetState(ME + 1, 1, 0, 51));
    EXPECT_ASSERT(SkillListContext::Toggle(ME, 5, 0, 51), "prefType < GM_CTL_SKILL_LIST_PREF_TYPES");
}

}  // namespace gmctlsklisttest

// ---- The game view's skill dialogs over the same rows and strings ----

namespace gmctlsklisttest {

class GmSkDialogTest : public GmCtlSkListTest {
protected:
    void SetUp() override {
        GmCtlSkListTest::SetUp();
        SetPref(GM_CTL_SK_LIST_PREF_SORT, 3);
        ASSERT_TRUE(CharCliKnownSkillAdd(21, 1));
    }
    // The messages sent since the last call, as {id, words...}.
    std::vector<Words> Sent() {
        std::vector<Words> out;
        for (const Testing::MsgPeerMessage& m : m_char->Sent()) {
            Words words(m.record.size() / 4);
            std::memcpy(words.data(), m.record.data(), words.size() * 4);
            out.push_back(words);
        }
        return out;
    }
    HFrame Capture(const std::vector<AgentId>& bosses, const Words& skills) {
        GmSkCaptureCreate create = {uint32_t(bosses.size()), bosses.data(), uint32_t(skills.size()),
                                    skills.data()};
        const HFrame dialog = Control(DlgSkillCaptureProc, 0, {0, 0, 400, 600}, &create);
        Settle();
        return dialog;
    }
    HFrame Place(uint32_t skill, uint32_t owned) {
        GmSkPlaceCreate create = {skill, 0, owned};
        const HFrame dialog = Control(DlgSkillPlaceProc, 0, {0, 0, 400, 300}, &create);
        Tick();
        return dialog;
    }
    void ClickSlot(HFrame dialog, uint32_t slot) {
        const HFrame icon = FrameGetChild(dialog, GM_SK_PLACE_CHILD_SLOT_FIRST + slot);
        FrameMouseMsg mouse = {};
        FrameNotifyData notify = {
            icon, GM_SK_PLACE_CHILD_SLOT_FIRST + slot, FRAME_NOTIFY_MOUSE_DOWN, &mouse, nullptr, 0};
        Send(dialog, FRAME_MSG_NOTIFY, &notify);
    }
    static HFrame Skills(HFrame dialog, uint32_t code) { return FrameGetChild(dialog, code); }
    static uint32_t ListFlags(HFrame list, uint32_t skill) {
        SendValueStatic(list, GM_CTL_SK_LIST_MSG_SELECT, skill);
        SkillListEntryRecord record = {0, 0};
        FrameSendMsg(list, GM_CTL_SK_LIST_MSG_GET_SELECTION, nullptr, &record);
        return record.skillId == skill ? record.flags : 99;
    }
    static void SendValueStatic(HFrame frame, uint32_t msg, uintptr_t value) {
        FrameSendMsg(frame, msg, reinterpret_cast<void*>(value), nullptr);
    }
};

TEST_F(GmSkDialogTest, CaptureListsWhatTheServerOffersAndAnswersOnce) {
    Testing::LogCapture log;
    // An empty boss list is allowed; a boss that is no character, skill 0 and a skill past the
    // table are left out with a line each.
    HFrame dialog = Capture({}, {21, 22, 0, 5000});
    const HFrame list = Skills(dialog, GM_SK_CAPTURE_CHILD_SKILLS);
    const HFrame capture = FrameGetChild(dialog, GM_SK_CAPTURE_CHILD_CAPTURE);
    EXPECT_TRUE(log.Contains("skill 0,"));
    EXPECT_TRUE(log.Contains("skill 5000"));
    EXPECT_EQ(3u, ListFlags(list, 21));
    EXPECT_FALSE(FrameIsEnabled(capture));
    EXPECT_EQ(0u, ListFlags(list, 22));
    EXPECT_TRUE(FrameIsEnabled(capture));
    // A skill gained while the dialog is open turns known and can no longer be captured.
    ASSERT_TRUE(CharCliKnownSkillAdd(22, 1));
    EXPECT_EQ(3u, ListFlags(list, 22));
    EXPECT_FALSE(FrameIsEnabled(capture));
    FrameDestroy(dialog);
    Sent();

    dialog = Capture({999}, {22, 23});
    EXPECT_TRUE(log.Contains("boss 999 is no character"));
    EXPECT_EQ(0u, Codes(Skills(dialog, GM_SK_CAPTURE_CHILD_BOSSES)).size());
    ListFlags(Skills(dialog, GM_SK_CAPTURE_CHILD_SKILLS), 23);
    CtlBtnClick(FrameGetChild(dialog, GM_SK_CAPTURE_CHILD_CAPTURE));
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_EQ((std::vector<Words>{{91, 23}}), Sent());

    struct Case {
        const char* how;
        void (*close)(HFrame dialog);
        std::vector<Words> sent;
    };
    const Case cases[] = {
        {"cancel", [](HFrame d) { CtlBtnClick(FrameGetChild(d, GM_SK_CAPTURE_CHILD_CANCEL)); }, {{90}}},
        {"close box", [](HFrame d) { FrameClose(d); }, {{90}}},
        {"capture end", [](HFrame) { FrameBroadcastMsg(UI_MSG_SERVER_SIGNAL, nullptr, nullptr); }, {}},
    };
    for (const Case& c : cases) {
        dialog = Capture({}, {23});
        c.close(dialog);
        EXPECT_FALSE(FrameIsValid(dialog)) << c.how;
        EXPECT_EQ(c.sent, Sent()) << c.how;
    }
}

TEST_F(GmSkDialogTest, PlacementEquipsTheChosenSlotOrAnswersMinusOne) {
    HFrame dialog = Place(22, 1);
    const HFrame equip = FrameGetChild(dialog, GM_SK_PLACE_CHILD_EQUIP);
    EXPECT_FALSE(FrameIsEnabled(equip));
    // The skill card wears the selection look's third variant.
    const HFrame card = FrameGetChild(dialog, GM_SK_PLACE_CHILD_CARD);
    EXPECT_TRUE(FrameHasClass(card, UiCtlSelectionLookProc));
    EXPECT_TRUE(FrameHasClass(card, GmCtlSkCardProc));
    EXPECT_TRUE(FrameGetChild(dialog, GM_SK_PLACE_CHILD_LATER));
    // Hovering a slot lifts it above its neighbours while it draws.
    const HFrame slot3 = FrameGetChild(dialog, GM_SK_PLACE_CHILD_SLOT_FIRST + 3);
    SendValue(slot3, FRAME_MSG_MOUSE_FOCUS, 1);
    Tick();
    SendValue(slot3, FRAME_MSG_MOUSE_FOCUS, 0);
    ClickSlot(dialog, 3);
    EXPECT_TRUE(FrameIsEnabled(equip));
    ClickSlot(dialog, 3);  // the same slot again changes nothing
    ClickSlot(dialog, 5);
    Tick();
    Vec2 slotPos = {0, 0}, slotSize = {0, 0}, iconPos = {0, 0};
    FrameGetGeometry(FrameGetChild(dialog, GM_SK_PLACE_CHILD_SLOT_FIRST + 5), &slotPos, &slotSize, nullptr,
                     nullptr);
    FrameGetGeometry(FrameGetChild(dialog, GM_SK_PLACE_CHILD_NEW_ICON), &iconPos, nullptr, nullptr, nullptr);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(dialog, GM_SK_PLACE_CHILD_NEW_ICON)));
    EXPECT_FLOAT_EQ(slotPos.x, iconPos.x);
    EXPECT_FLOAT_EQ(slotPos.y + slotSize.y + 2, iconPos.y);
    Sent();
    CtlBtnClick(equip);
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_EQ((std::vector<Words>{{60, 5}}), Sent());

    for (const bool viaCancel : {true, false}) {
        dialog = Place(22, 0);
        EXPECT_FALSE(FrameGetChild(dialog, GM_SK_PLACE_CHILD_LATER));
        ClickSlot(dialog, 2);
        if (viaCancel)
            CtlBtnClick(FrameGetChild(dialog, GM_SK_PLACE_CHILD_CANCEL));
        else
            FrameClose(dialog);
        EXPECT_FALSE(FrameIsValid(dialog));
        EXPECT_EQ((std::vector<Words>{{60, 0xFFFFFFFF}}), Sent()) << viaCancel;
    }
    // A skill the client has no row for is shown as none.
    Testing::LogCapture log;
    dialog = Place(5000, 1);
    EXPECT_TRUE(log.Contains("skill 5000 names no skill row"));
    FrameDestroy(dialog);
    const GrRect hover = GmSkPlaceHoverRect({10, 20, 50, 40});
    EXPECT_FLOAT_EQ(6, hover.x0);
    EXPECT_FLOAT_EQ(18, hover.y0);
    EXPECT_FLOAT_EQ(54, hover.x1);
    EXPECT_FLOAT_EQ(42, hover.y1);
}

// Under the served forms the offer lays its parts top down inside the window, none over another:
// the heading, what to do, the card, what becomes of the replaced skill, the eight slots in one
// row from the left with the room for the new skill's icon above them, the hint of later (for a
// skill the character owns) and the buttons side by side at the foot. Without its form every
// text lay at the window's foot, one over the other.
class GmSkPlaceFormTest : public GmSkDialogTest {
protected:
    // The words the local server serves for the offer's texts.
    void AddTexts(std::map<uint32_t, std::u16string>* texts) override {
        for (const uint32_t id : {24u, 870u, 871u, 872u, 873u, 874u, 875u, 56175u, 56176u, 56177u}) {
            std::string words;
            ASSERT_TRUE(TextNames::Lookup(id, &words)) << id;
            (*texts)[id] = std::u16string(words.begin(), words.end());
        }
    }
};

TEST_F(GmSkPlaceFormTest, UnderTheServedFormsThePlacementLaysItsPartsTopDownApart) {
    TextTesting::s_archive->Put(UiStartFiles::FORM_FILE_ID, UiStartFiles::FormFile());
    char16_t path[3];
    MakeArchiveFilePath(UiStartFiles::FORM_FILE_ID, path);
    FrameLoadFormFile(path);
    const auto overlap = [](const Rect& a, const Rect& b) {
        return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
    };
    for (const uint32_t owned : {1u, 0u}) {
        SCOPED_TRACE(owned);
        GmSkPlaceCreate create = {22, 0, owned};
        const HFrame dialog = Control(DlgSkillPlaceProc, 0, {0, 0, 640, 400}, &create);
        Tick();
        FrameLayoutRun();
        const Rect client = FrameGetClientScreenRect(dialog);
        // Top down: each part wholly below the one before it (y grows upwards).
        std::vector<uint32_t> column = {GM_SK_PLACE_CHILD_TITLE, GM_SK_PLACE_CHILD_LEARNED,
                                        GM_SK_PLACE_CHILD_CARD, GM_SK_PLACE_CHILD_NO_ROOM,
                                        GM_SK_PLACE_CHILD_SLOT_FIRST};
        if (owned)
            column.push_back(GM_SK_PLACE_CHILD_LATER);
        column.push_back(GM_SK_PLACE_CHILD_EQUIP);
        std::vector<std::pair<uint32_t, Rect>> placed;
        float above = client.y1;
        for (const uint32_t code : column) {
            const HFrame child = FrameGetChild(dialog, code);
            ASSERT_TRUE(child) << code;
            EXPECT_TRUE(FrameIsPlacedByForm(child)) << code;
            const Rect r = FrameGetFrameRect(child);
            EXPECT_LT(r.x0, r.x1) << code;
            EXPECT_LT(r.y0, r.y1) << code;
            EXPECT_TRUE(r.x0 >= client.x0 && r.y0 >= client.y0 && r.x1 <= client.x1 && r.y1 <= client.y1)
                << code << " inside the window";
            EXPECT_LE(r.y1, above) << code << " below the part before it";
            above = r.y0;
        }
        // Every text shows its words whole on its line.
        for (const uint32_t code : {GM_SK_PLACE_CHILD_TITLE, GM_SK_PLACE_CHILD_LEARNED,
                                    GM_SK_PLACE_CHILD_NO_ROOM, GM_SK_PLACE_CHILD_LATER}) {
            const HFrame text = FrameGetChild(dialog, code);
            if (!text)
                continue;
            const Rect r = FrameGetFrameRect(text);
            const Vec2 words = FrameMeasureUnbounded(text);
            EXPECT_LE(words.x, r.x1 - r.x0 + 0.5f) << code;
            EXPECT_LE(words.y, r.y1 - r.y0 + 0.5f) << code;
        }
        // The slots in one row from the left, apart, below the room the new icon takes.
        Rect previous = {};
        for (uint32_t slot = 0; slot < SKILL_HOTKEYS; ++slot) {
            const Rect r = FrameGetFrameRect(FrameGetChild(dialog, GM_SK_PLACE_CHILD_SLOT_FIRST + slot));
            if (slot) {
                EXPECT_FLOAT_EQ(previous.y0, r.y0) << slot;
                EXPECT_LE(previous.x1, r.x0) << slot;
            }
            previous = r;
        }
        ClickSlot(dialog, 7);
        Tick();
        const Rect icon = FrameGetFrameRect(FrameGetChild(dialog, GM_SK_PLACE_CHILD_NEW_ICON));
        EXPECT_TRUE(icon.y1 <= client.y1 && icon.x1 <= client.x1) << "the new icon inside the window";
        for (const uint32_t code :
             {GM_SK_PLACE_CHILD_CARD, GM_SK_PLACE_CHILD_NO_ROOM, GM_SK_PLACE_CHILD_LEARNED})
            EXPECT_FALSE(overlap(icon, FrameGetFrameRect(FrameGetChild(dialog, code))))
                << "the new icon over " << code;
        // The two buttons side by side on one line, Equip first.
        const Rect equip = FrameGetFrameRect(FrameGetChild(dialog, GM_SK_PLACE_CHILD_EQUIP));
        const Rect cancel = FrameGetFrameRect(FrameGetChild(dialog, GM_SK_PLACE_CHILD_CANCEL));
        EXPECT_FLOAT_EQ(equip.y0, cancel.y0);
        EXPECT_LE(equip.x1, cancel.x0);
        EXPECT_TRUE(cancel.x1 <= client.x1 && cancel.y0 >= client.y0);
        FrameDestroy(dialog);
        Sent();
    }
    FrameFormsReset();
}

// The skill card with real words: the pieces a description is made of, and one description with
// two numbers, the first growing with the attribute and the second fixed.
class GmSkCardWordsTest : public GmSkDialogTest {
protected:
    void AddTexts(std::map<uint32_t, std::u16string>* texts) override {
        (*texts)[1] = u"";
        (*texts)[4] = u"%num1%";
        (*texts)[8] = u"%str1%";
        (*texts)[859] = u"%num1% to %num2%";
        (*texts)[876] = u"%str1%. %str2% %str3%";
        (*texts)[877] = u"%str1% %str2%";
        (*texts)[878] = u"(%str1%)";
        (*texts)[DESCRIPTION] = u"For %str2% seconds, you attack %str1% percent faster.";
    }
    static std::u16string CardWords(HFrame card) {
        const HFrame view = FrameGetChild(card, GM_CTL_SK_CARD_CHILD_DESCRIPTION);
        const HFrame page = view ? CtlViewGetPage(view) : HFrame{};
        if (!page)
            return u"(no description)";
        TArray<char16_t> text;
        CtlTextMlGetDecodedText(page, &text);
        return Testing::MarkupShownText(text.Count() ? text.Ptr() : u"");
    }
};

// The placement window's card describes the skill at the rank its owner has: every number of the
// description is written, the growing one as one number at that rank, the fixed one as it is.
TEST_F(GmSkCardWordsTest, ThePlacementCardWritesEveryNumberOfTheDescription) {
    ConstSkill& row = m_rows[1];  // skill 22
    row.type = 17;                // no type label: the description opens the card
    row.param1[0] = 25;
    row.param1[1] = 40;
    row.param2[0] = 10;
    row.param2[1] = 10;
    row.param3[0] = 0;
    row.param3[1] = 0;
    row.descriptions[0] = DESCRIPTION;
    row.descriptions[1] = DESCRIPTION;
    const HFrame dialog = Place(22, 1);
    Settle();
    const std::u16string words = CardWords(FrameGetChild(dialog, GM_SK_PLACE_CHILD_CARD));
    EXPECT_NE(words.find(u"For 10 seconds, you attack 25 percent faster."), std::u16string::npos)
        << Testing::Utf8(words.c_str());
    FrameDestroy(dialog);

    // A card without an owner shows the range the attribute spans.
    const HFrame card = Control(GmCtlSkCardProc, 0, {0, 0, 300, 200});
    SendValue(card, GM_CTL_SK_CARD_MSG_SKILL, 22);
    Settle();
    const std::u16string range = CardWords(card);
    EXPECT_NE(range.find(u"For 10 seconds, you attack 25 to "), std::u16string::npos)
        << Testing::Utf8(range.c_str());
}

TEST_F(GmSkDialogTest, TomeListsTheUnlockedSkillsOfItsKindAndClosesWithItsItem) {
    uint32_t rowCount = 0;
    const MsgRecvDef* rows = AccountCliRecvRows(&rowCount);
    Testing::CCliMsgHarness account{0x73, nullptr, 0, rows, rowCount};
    auto make = [&](uint32_t item, uint32_t profession, uint32_t elite) {
        GmSkTomeCreate create = {item, profession, elite};
        const HFrame dialog = Control(SkillTomeProc, 0, {0, 0, 400, 600}, &create);
        Settle();
        return dialog;
    };
    // Until the server sends the account's set the list is empty; the set refills it.
    HFrame dialog = make(77, 1, 0);
    const HFrame list = FrameGetChild(dialog, GM_SK_TOME_CHILD_SKILLS);
    uint32_t empty = 0;
    FrameSendMsg(list, GM_CTL_SK_LIST_MSG_IS_EMPTY, nullptr, &empty);
    EXPECT_EQ(1u, empty);
    std::vector<uint32_t> words(4, 0);
    for (uint32_t skill : {21u, 22u, 24u, 26u})
        words[skill / 32] |= 1u << (skill % 32);
    ASSERT_TRUE(account.Deliver({29, 4, uintptr_t(words.data())}));
    Settle();
    // Profession 1 and not elite: Crush (known, marked 3) and Axe; Anvil is elite, Dart another's.
    EXPECT_EQ(1u, Copies(list, 21));
    EXPECT_EQ(1u, Copies(list, 26));
    EXPECT_EQ(0u, Copies(list, 22));
    EXPECT_EQ(0u, Copies(list, 24));
    EXPECT_EQ(3u, ListFlags(list, 21));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dialog, GM_SK_TOME_CHILD_LEARN)));
    EXPECT_EQ(0u, ListFlags(list, 26));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(dialog, GM_SK_TOME_CHILD_LEARN)));
    // A refill keeps the selection.
    ASSERT_TRUE(account.Deliver({28, 25, 0}));
    EXPECT_EQ(26u, Selection(list).skillId);
    // The tome leaving the inventory closes the dialog; another item does not.
    const uint32_t other[] = {1, 78, 0, 0};
    FrameBroadcastMsg(UI_MSG_ITEM_REMOVED, other, nullptr);
    EXPECT_TRUE(FrameIsValid(dialog));
    const uint32_t tome[] = {1, 77, 0, 0};
    FrameBroadcastMsg(UI_MSG_ITEM_REMOVED, tome, nullptr);
    EXPECT_FALSE(FrameIsValid(dialog));

    dialog = make(77, 2, 1);
    EXPECT_EQ(0u, Copies(FrameGetChild(dialog, GM_SK_TOME_CHILD_SKILLS), 24));  // Dart is not elite
    // Both professions differing from the tome's close it; one matching keeps it.
    const uint32_t keeps[] = {ME, 1, 2};
    FrameBroadcastMsg(UI_MSG_PROFESSIONS_SET, keeps, nullptr);
    EXPECT_TRUE(FrameIsValid(dialog));
    const uint32_t closes[] = {ME, 1, 3};
    FrameBroadcastMsg(UI_MSG_PROFESSIONS_SET, closes, nullptr);
    EXPECT_FALSE(FrameIsValid(dialog));
    // A tome of no profession the client knows closes at once, logged.
    Testing::LogCapture log;
    dialog = make(77, 11, 0);
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_TRUE(log.Contains("is no tome to show"));
}

// Every regroup tears the list's rows down and makes them anew: the frames alive afterwards are
// the list's own and those that were there before it, whether the regroups come a frame apart or
// several within one frame.
TEST_F(GmCtlSkListTest, RegroupsLeaveNoFrameBehind) {
    const std::vector<SkillListEntryRecord> records = {{24, 0}, {21, 0}, {26, 1}, {21, 3},
                                                       {23, 2}, {22, 4}, {25, 0}, {23, 5}};
    for (const uint32_t view : {2u, 0u}) {
        SetPref(GM_CTL_SK_LIST_PREF_VIEW, view);
        SetPref(GM_CTL_SK_LIST_PREF_SORT, 0);
        const size_t before = FrameLiveCount();
        const HFrame list = MakeList(0, 600, ME);
        for (SkillListEntryRecord record : records)
            Send(list, GM_CTL_SK_LIST_MSG_ADD, &record);
        Settle();
        for (uint32_t step = 1; step <= 2 * SKILL_LIST_SORT_METHODS; ++step) {
            SetPref(GM_CTL_SK_LIST_PREF_SORT, step % SKILL_LIST_SORT_METHODS);
            if (step % 3)
                FrameLayoutRun();
            else
                Settle();
            EXPECT_EQ(before + 1 + FrameTree(list).size(), FrameLiveCount())
                << "view " << view << " step " << step;
        }
        FrameDestroy(list);
        Settle();
        EXPECT_EQ(before, FrameLiveCount()) << "view " << view;
    }
}

}  // namespace gmctlsklisttest

}  // namespace GmCtlSkListTestLocal
