// The quest log and the task tracker over the live character client, fed by the server's records
// through its receive rows, with real string files decoded by the text system so that the lists'
// order by decoded text is the order a player sees. Names and categories are literal coded texts.
#include "Game/Ui/Game/Quest/Quest.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Frame/Tests/FrameFixture.h"
#include "Engine/Text/Tests/TextTestFixture.h"
#include "Game/Char/Tests/CharRecvWorld.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Game/Ui/Game/Controls/GmInputGuide.h"
#include "Game/Ui/Game/GmView.h"
#include "Game/Ui/Game/Quest/QuestInt.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

// Tags compare whole in the tests.
inline bool operator==(const QuestTag& a, const QuestTag& b) {
    // Needed by EXPECT_EQ, which compares tags here both alone and against QUEST_TAG_NONE.
    return a.type == b.type && a.id == b.id;
}
// Lets gtest print a failed comparison as {type, id} instead of raw bytes.
inline void PrintTo(const QuestTag& tag, std::ostream* os) {
    *os << "{" << tag.type << ", " << tag.id << "}";
}

namespace questlogtest {

using CharTest::Rec;

constexpr uint32_t PLAYER = 9;
constexpr uint32_t NONE = 0xFFFFFFFF;
constexpr uint32_t PER_FILE = 8192;

// A source text and the steps expected from it, each as its trimmed text and whether it is
// completed.
struct StepCase {
    const char16_t* text;
    std::vector<std::pair<std::u16string, bool>> steps;
};

TEST(QuestStepSplitTest, StepsRunFromTheirTagToTheNextBrace) {
    const StepCase cases[] = {
        {u"", {}},
        {u"no tags at all", {}},
        {u"{s}Go north", {{u"Go north", false}}},
        {u"{sc}Done{s}Open", {{u"Done", true}, {u"Open", false}}},
        {u"intro {s} one \n{sc}two", {{u"one", false}, {u"two", true}}},
        // Empty steps, and a brace that opens no tag, end a step and give nothing.
        {u"{s}{sc}  {s}x{b}y", {{u"x", false}}},
        {u"{s", {}},
        {u"{sc", {}},
        {u"{S}upper{sC}too", {}},
    };
    for (const StepCase& c : cases) {
        const std::u16string text = c.text;
        TArray<QuestStep> steps;
        QuestStepSplit(text.data(), uint32_t(text.size()), &steps);
        std::vector<std::pair<std::u16string, bool>> got;
        // Cuts the steps out of the source by start and length, so wrong offsets fail as surely as
        // wrong flags. In "intro {s} one \n{sc}two" the first step starts at 10 and is 3 long,
        // without the blanks around it.
        for (uint32_t i = 0; i < steps.Count(); ++i)
            got.push_back({text.substr(steps[i].start, steps[i].length), steps[i].completed});
        EXPECT_EQ(c.steps, got) << std::string(text.begin(), text.end());
    }
    // A hundred steps are offered and the split must stop at its limit, which this shows only
    // while the limit is no higher than 100.
    std::u16string many;
    for (int i = 0; i < 100; ++i)
        many += u"{s}a";
    TArray<QuestStep> steps;
    QuestStepSplit(many.data(), uint32_t(many.size()), &steps);
    EXPECT_EQ(QUEST_MAX_STEPS, steps.Count());
}

// Makes decoded text printable in failures and easy to compare. A character outside ASCII turns
// into a question mark, so two such characters look alike.
std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text)
        out += c < 128 ? char(c) : '?';
    return out;
}

// A literal text as the server codes it (at most three characters fit the name fields).
std::u16string Lit(const std::u16string& text) {
    TArray<char16_t> coded;
    TextEncodeToBuffer(&coded, 8, TEXT_PARAM_LITERAL1, text.c_str(), TEXT_PARAM_END);
    return std::u16string(coded.Ptr());
}

// Feeds the client server records through Deliver, opens the log under a root frame, and reads the
// results back from the frames. Settle has to run between a record and the checks, since decoding
// and layout take several ticks.
class QuestLogTest : public CharTest::CharRecvWorld {
protected:
    void SetUp() override {
        CharRecvWorld::SetUp();
        // State that outlives a log is cleared here and again in TearDown, so one test does not
        // hand it to the next.
        QuestLogStateReset();
        InstallStrings();
        root = FrameCreate(0, 0, 77, nullptr, nullptr, nullptr);
        FrameSetRect(root, {0, 0}, {1000, 800});
        MissionMap(PLAYER, MISSION_MAP_OUTPOST);
    }
    void TearDown() override {
        // Destroying the root takes an open log along. The check is needed because
        // QuestTrackerTest destroys the root before it calls this.
        if (FrameIsValid(root))
            FrameDestroy(root);
        FrameReleaseDeadIds();
        FrameTextDecodesReset();
        GmViewSetFeatureFlag(0);
        QuestLogStateReset();
        CharCliContextReset();
        // InstallStrings gave out the address of this fixture's archive, which ends with the
        // fixture.
        TextTesting::s_archive = nullptr;
        CharRecvWorld::TearDown();
    }
    void InstallStrings() {
        const uint32_t mapName = ConstMissionGetClientData(100)->name;
        // The table is indexed by text id, so it must reach 79593, the highest id set below, and
        // also the map's name if that lies further on.
        std::vector<std::u16string> strings(std::max<uint32_t>(79594, mapName + 1));
        // This pattern returns its literal unchanged, so a text made by Lit decodes to what was
        // put in.
        strings[8] = u"%str1%";
        strings[1121] = u"*%str1%";
        strings[1122] = u"Objectives";
        strings[1123] = u"Here %str1%";
        strings[1124] = u"Primary";
        strings[1125] = u"%str1%";
        strings[1126] = u"At %str1%";
        strings[1127] = u"%str1% in %str2%";
        strings[71288] = u"Cat %str1%";
        // The bars make line breaks visible: a heading and two lines read as Town|One|Thr.
        strings[79592] = u"%str1%|%str2%";
        strings[79593] = u"%str1%|%str2%";
        // A name of 0 means the map has none, so no entry is written for it.
        if (mapName)
            strings[mapName] = u"Town";
        TextTesting::InstallEnglish(&archive, strings, PER_FILE);
    }
    // The condition is never met, so the tick limit ends each wait. The rounds repeat because
    // decoded text can move entries and change sizes, and that calls for another layout.
    void Settle() {
        for (int i = 0; i < 3; ++i) {
            TextTesting::TickUntil([] { return false; }, 4);
            FrameLayoutRun();
        }
    }

    // ---- The server ----
    void Quest(uint32_t id, uint32_t flags, const std::u16string& category, const std::u16string& name,
               const std::u16string& location = u"") {
        // An empty location is sent as an empty text, not as a coded empty literal, so that the
        // quest counts as having no location. Sending a known id again changes that quest.
        Deliver(Rec(80)
                    .D(id)
                    .D(flags)
                    .S(Lit(category), 8)
                    .S(Lit(name), 8)
                    .S(location.empty() ? u"" : Lit(location), 8)
                    .D(0));
    }
    // A quest with a marker at (x, y) on the map: the server makes it the active one.
    void MarkedQuest(uint32_t id, uint32_t flags, const std::u16string& category, const std::u16string& name,
                     uint32_t mapId = 100) {
        Deliver(Rec(73)
                    .D(id)
                    .F(10)
                    .F(20)
                    .D(0)
                    .D(mapId)
                    .D(flags)
                    .S(Lit(category), 8)
                    .S(Lit(name), 8)
                    .S(u"", 8)
                    .D(0));
    }
    void Details(uint32_t id, const std::u16string& description, const std::u16string& steps) {
        Deliver(Rec(76).D(id).S(description, 128).S(steps, 128));
    }
    // Takes a text that is already coded, unlike Quest, so that a test can also send an empty one.
    void Objective(uint32_t id, uint32_t flags, const std::u16string& coded) {
        Deliver(Rec(187).D(id).D(flags).S(coded, 128));
    }

    // ---- The log ----
    HFrame Open(Vec2 size = {400, 500}) {
        // The log is settled before it is handed back, so the checks meet groups already sorted by
        // their decoded titles.
        log = FrameCreate(root, 0, 59, QuestLogProc, nullptr, nullptr);
        FrameSetRect(log, {0, 0}, size);
        Settle();
        return log;
    }
    void Close() {
        FrameDestroy(log);
        log = 0;
        FrameReleaseDeadIds();
    }
    HFrame Groups() { return QuestListGetGroups(QuestLogGetList(log)); }
    static std::string Decoded(HFrame frame, uint32_t msg) {
        TArray<char16_t> text;
        FrameSendMsg(frame, msg, nullptr, &text);
        // The added zero ends the text for Ptr(), also when the frame put nothing into the array.
        text.Add(0);
        return Narrow(text.Ptr());
    }
    // Groups in order, each "title: entry entry ...".
    std::vector<std::string> Dump() {
        std::vector<std::string> lines;
        // The order of the lines is the order of the frames among their siblings, so a comparison
        // with the dump checks the sorting too.
        const HFrame groups = Groups();
        for (HFrame group = FrameGetRelative(groups, 1, 0); group;
             group = FrameGetRelative(groups, 5, group)) {
            std::string line = Decoded(group, QUEST_GROUP_MSG_TITLE) + ":";
            const HFrame entries = QuestGroupGetEntries(group);
            for (HFrame entry = FrameGetRelative(entries, 1, 0); entry;
                 entry = FrameGetRelative(entries, 5, entry))
                line += " " + Decoded(entry, QUEST_ENTRY_MSG_NAME);
            lines.push_back(line);
        }
        return lines;
    }
    QuestTag Selected() {
        // Starts from a tag that no test expects. A list that does not answer then fails the
        // comparison even where QUEST_TAG_NONE is expected.
        QuestTag tag{9, 9};
        FrameSendMsg(QuestLogGetList(log), QUEST_LIST_MSG_GET_SELECTED, nullptr, &tag);
        return tag;
    }
    QuestTag Shown() {
        QuestTag tag = QUEST_TAG_NONE;
        // Without a page the result is QUEST_TAG_NONE, which is how the tests see that nothing is
        // shown.
        if (const HFrame page = QuestLogGetPage(log))
            FrameSendMsg(page, QUEST_PAGE_MSG_TAG, nullptr, &tag);
        return tag;
    }
    // Turns the tag into its entry code and tries each group, since an entry's group depends on
    // the quest's flags and category. 0 means that it is not listed.
    HFrame Entry(const QuestTag& tag) {
        const uint32_t code = QuestLogCodeOfTag(tag);
        const HFrame groups = Groups();
        for (HFrame group = FrameGetRelative(groups, 1, 0); group;
             group = FrameGetRelative(groups, 5, group)) {
            if (const HFrame entry = CtlFrameListGetItemFrameId(QuestGroupGetEntries(group), code))
                return entry;
        }
        return 0;
    }
    // The player presses the first mouse button on an entry.
    void Click(const QuestTag& tag) {
        const HFrame entry = Entry(tag);
        ASSERT_TRUE(entry);
        FrameMouseMsg mouse{};
        mouse.button = 0;
        mouse.buttonState = 1;
        FrameSendInternal(Frame::FromId(entry), FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
        Settle();
    }
    // The character messages sent since the last call: {id, first word, second word}.
    std::vector<std::vector<uint32_t>> SentWords() {
        std::vector<std::vector<uint32_t>> out;
        for (const Testing::MsgPeerMessage& message : Sent()) {
            std::vector<uint32_t> words{message.id};
            // Starts after the record's first four bytes, as the id is taken from the message. A
            // record of 12 bytes gives the words at 4 and 8; a rest shorter than a word is left
            // out.
            for (size_t at = 4; at + 4 <= message.record.size(); at += 4) {
                uint32_t word;
                std::memcpy(&word, message.record.data() + at, 4);
                words.push_back(word);
            }
            out.push_back(words);
        }
        return out;
    }

    Testing::TempArchive archive;
    HFrame root = 0;
    HFrame log = 0;
};

// The mission's group comes first, then the primary one, then the category one, then the plain
// groups by decoded title. In group C the guide quest Zz goes before Aa and Bb although its name
// sorts last. The later steps add, move and remove quests in the open log and expect the same
// order.
TEST_F(QuestLogTest, GroupsSortByCodeThenDecodedTitleAndEntriesGuideFirst) {
    Quest(1, 0, u"C", u"Bb");
    Quest(2, 0, u"C", u"Aa");
    Quest(3, QUEST_FLAG_PRIMARY, u"X", u"Pp");
    Quest(4, QUEST_FLAG_CATEGORY, u"C", u"Cc");
    // The mission flag outweighs the category: Mm is listed under the map's name with the
    // objectives, not under C.
    Quest(5, QUEST_FLAG_MISSION, u"C", u"Mm");
    Quest(6, QUEST_FLAG_GUIDE, u"C", u"Zz");
    Quest(7, 0, u"B", u"Qq");
    Objective(1, 1, Lit(u"Go"));
    Open();
    EXPECT_EQ((std::vector<std::string>{"Here Town: Mm Objectives", "Primary: Pp", "Cat C: Cc", "B: Qq",
                                        "C: Zz Aa Bb"}),
              Dump());
    // A quest that comes while the log is open finds its group, and a new group's title moves
    // into place once it decodes.
    Quest(8, 0, u"A", u"Yy");
    // Ab arrives after Qq in the same group but sorts before it.
    Quest(9, 0, u"B", u"Ab");
    Settle();
    EXPECT_EQ((std::vector<std::string>{"Here Town: Mm Objectives", "Primary: Pp", "Cat C: Cc", "A: Yy",
                                        "B: Ab Qq", "C: Zz Aa Bb"}),
              Dump());
    // A quest whose flags move it changes groups, and the group it left goes when empty.
    Quest(8, QUEST_FLAG_PRIMARY, u"A", u"Yy");
    Settle();
    EXPECT_EQ((std::vector<std::string>{"Here Town: Mm Objectives", "Primary: Pp Yy", "Cat C: Cc", "B: Ab Qq",
                                        "C: Zz Aa Bb"}),
              Dump());
    // A removed quest leaves its group; the last one takes the group along.
    Deliver(Rec(82).D(4));
    // Cc was the only quest in its group, so the whole line goes from the dump.
    Settle();
    EXPECT_EQ(
        (std::vector<std::string>{"Here Town: Mm Objectives", "Primary: Pp Yy", "B: Ab Qq", "C: Zz Aa Bb"}),
        Dump());
    // The marked flag shows in the name.
    Deliver(Rec(77).D(7).F(1).F(2).D(0).D(100));
    // Message 77 gives quest 7 a marker. Its name then uses the starred pattern, while its place
    // in the list is not in question here.
    Settle();
    EXPECT_EQ("*Qq", Decoded(Entry({QUEST_TYPE_CHALLENGE, 7}), QUEST_ENTRY_MSG_NAME));
}

TEST_F(QuestLogTest, AQuestIdWithoutAnEntryCodeIsNeitherListedNorSelected) {
    Quest(0x7FFFFFFF, 0, u"C", u"Bad");
    Quest(0xFFFFFFF0, 0, u"C", u"Bad");
    Quest(3, 0, u"C", u"Ok");
    // Counted after the records have arrived, so errors logged on receipt do not disturb the
    // count.
    const size_t errors = Errors();
    Open();
    EXPECT_EQ((std::vector<std::string>{"C: Ok"}), Dump());
    // The two unusable ids give one logged error between them while the log opens. The notices
    // further down must add none.
    EXPECT_EQ(errors + 1, Errors());
    // Its notices change nothing either.
    Deliver(Rec(83).D(0x7FFFFFFF).F(1).F(2).D(0).D(100));
    Deliver(Rec(82).D(0x7FFFFFFF));
    Settle();
    EXPECT_EQ((std::vector<std::string>{"C: Ok"}), Dump());
    EXPECT_EQ(QUEST_TAG_NONE, Selected());
    EXPECT_EQ(errors + 1, Errors());
}

struct SelectionCase {
    const char* name;
    bool active;
    bool marker;
    bool objectives;
    // The tag expected both in the list and on the page, and after it the ids of the messages that
    // opening the log may send.
    QuestTag selected;
    std::vector<uint32_t> sent;
};

// An active quest with a marker goes first, then the objectives, then an active quest without a
// marker. Message 18 is the page asking for its quest's details; 19 goes out when the objectives
// are chosen over a quest that is active.
TEST_F(QuestLogTest, InitialSelection) {
    const SelectionCase cases[] = {
        {"marked active quest", true, true, true, {QUEST_TYPE_CHALLENGE, 2}, {18}},
        {"active without marker, objectives", true, false, true, QUEST_TAG_MISSION, {19}},
        {"active without marker alone", true, false, false, {QUEST_TYPE_CHALLENGE, 2}, {18}},
        {"objectives only", false, false, true, QUEST_TAG_MISSION, {}},
        {"nothing", false, false, false, QUEST_TAG_NONE, {}},
    };
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is set up once for the whole table, so each row clears the client and enters
        // the map again.
        CharCliContextReset();
        MissionMap(PLAYER, MISSION_MAP_OUTPOST);
        Quest(1, 0, u"C", u"Aa");
        if (c.marker)
            MarkedQuest(2, 0, u"C", u"Bb");
        else
            Quest(2, 0, u"C", u"Bb");
        // A marked quest is made active by its own record, so only a quest without a marker has to
        // be activated by hand.
        if (c.active && !c.marker)
            CharCliQuestSetActive(2);
        if (c.objectives)
            Objective(5, 1, Lit(u"Go"));
        // Drops what the preparation sent, so the ids below come from opening the log alone.
        Sent();
        Open();
        EXPECT_EQ(c.selected, Selected());
        EXPECT_EQ(c.selected, Shown());
        std::vector<uint32_t> ids;
        for (const auto& words : SentWords())
            ids.push_back(words[0]);
        EXPECT_EQ(c.sent, ids);
        Close();
    }
}

TEST_F(QuestLogTest, SelectingMakesAQuestActiveOnlyWhenItIsNotAlready) {
    MarkedQuest(1, 0, u"C", u"Aa");
    Quest(2, 0, u"C", u"Bb");
    // With the details already there, the pages have no reason to send 18, and what remains is
    // what the clicks cause.
    Details(1, Lit(u"Why"), u"");
    Details(2, Lit(u"Why"), u"");
    Objective(5, 1, Lit(u"Go"));
    Open();
    Sent();
    // Quest 1 is active already through its marker, so choosing it is no news to the server.
    Click({QUEST_TYPE_CHALLENGE, 1});
    EXPECT_TRUE(SentWords().empty());
    // A quest without a marker: 20 with the no-marker byte.
    Click({QUEST_TYPE_CHALLENGE, 2});
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{20, 2, 1}}), SentWords());
    EXPECT_EQ((QuestTag{QUEST_TYPE_CHALLENGE, 2}), Shown());
    // The second click on the same quest is silent although the server has not answered the first.
    Click({QUEST_TYPE_CHALLENGE, 2});
    EXPECT_TRUE(SentWords().empty());
    Click(QUEST_TAG_MISSION);
    // Choosing the objectives ends the active quest with 19, which carries no quest id.
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{19}}), SentWords());
    EXPECT_EQ(QUEST_TAG_MISSION, Shown());
    // The server making a quest active selects it, and sends nothing back.
    Deliver(Rec(83).D(1).F(1).F(2).D(0).D(100));
    Settle();
    EXPECT_EQ((QuestTag{QUEST_TYPE_CHALLENGE, 1}), Selected());
    EXPECT_TRUE(SentWords().empty());
    // A quest that arrives is added and selected.
    Quest(3, 0, u"D", u"Cc");
    Settle();
    EXPECT_EQ((QuestTag{QUEST_TYPE_CHALLENGE, 3}), Selected());
    // Its page asks for the details it lacks before the server hears of the choice.
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{18, 3}, {20, 3, 1}}), SentWords());
}

// The state of the button expected for a quest with these flags on this map. In the table a
// tooltip goes with a button that is shown but disabled.
struct AbandonCase {
    const char* name;
    uint32_t flags;
    uint32_t map;
    bool shown;
    bool enabled;
    bool tip;
};

// Two conditions disable the button, the quest's own flag and a map that is not an outpost. A
// quest of the mission hides it altogether.
TEST_F(QuestLogTest, AbandonButtonFollowsTheSelection) {
    const AbandonCase cases[] = {
        {"plain in an outpost", 0, MISSION_MAP_OUTPOST, true, true, false},
        {"kept by the server", QUEST_FLAG_NO_ABANDON, MISSION_MAP_OUTPOST, true, false, true},
        {"outside an outpost", 0, MISSION_MAP_GAME, true, false, true},
        {"the mission's own", QUEST_FLAG_MISSION, MISSION_MAP_OUTPOST, false, false, false},
    };
    for (const AbandonCase& c : cases) {
        SCOPED_TRACE(c.name);
        CharCliContextReset();
        MissionMap(PLAYER, c.map);
        // The marker makes the quest active, so the log opens with it selected and the button has
        // something to act on.
        MarkedQuest(1, c.flags, u"C", u"Aa");
        Open();
        const HFrame button = FrameGetChild(log, QUEST_LOG_CHILD_ABANDON);
        EXPECT_EQ(c.shown, FrameIsShown(button));
        EXPECT_EQ(c.enabled, FrameIsEnabled(button));
        EXPECT_EQ(c.tip, FrameHasTooltip(button));
        Close();
    }
    // The objectives entry and nothing selected hide it.
    CharCliContextReset();
    MissionMap(PLAYER, MISSION_MAP_OUTPOST);
    Objective(5, 1, Lit(u"Go"));
    Open();
    EXPECT_FALSE(FrameIsShown(FrameGetChild(log, QUEST_LOG_CHILD_ABANDON)));
    Close();
}

// Goes through the question twice. The first time it is answered yes, which sends 17; the second
// time it is left open, to see which removals close it.
TEST_F(QuestLogTest, AbandonAsksFirstAndTheQuestsRemovalClosesTheQuestion) {
    MarkedQuest(1, 0, u"C", u"Aa");
    Quest(2, 0, u"C", u"Bb");
    Open();
    Sent();
    const HFrame button = FrameGetChild(log, QUEST_LOG_CHILD_ABANDON);
    FrameNotify(button, CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    HFrame confirm = FrameGetChild(log, QUEST_LOG_CHILD_CONFIRM);
    ASSERT_TRUE(confirm);
    QuestTag about{};
    // The question carries the tag of the quest it was asked about. That is quest 1, which its
    // marker made active and so selected.
    FrameSendMsg(confirm, QUEST_CONFIRM_MSG_GET_TAG, nullptr, &about);
    EXPECT_EQ((QuestTag{QUEST_TYPE_CHALLENGE, 1}), about);
    // Yes: 17 for that quest.
    FrameNotify(confirm, 11, nullptr, nullptr);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{17, 1}}), SentWords());
    // The server's removal takes the entry and an open question about it.
    FrameNotify(button, CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    ASSERT_TRUE(FrameGetChild(log, QUEST_LOG_CHILD_CONFIRM));
    // Quest 2 is not the one asked about, so its removal must leave the question open.
    Deliver(Rec(82).D(2));
    Settle();
    EXPECT_TRUE(FrameGetChild(log, QUEST_LOG_CHILD_CONFIRM));
    Deliver(Rec(82).D(1));
    Settle();
    EXPECT_FALSE(FrameGetChild(log, QUEST_LOG_CHILD_CONFIRM));
    // With both quests gone the list, the page and the button are all empty or hidden, and closing
    // the question must not have sent another 17.
    EXPECT_EQ((std::vector<std::string>{}), Dump());
    EXPECT_EQ(QUEST_TAG_NONE, Shown());
    EXPECT_FALSE(FrameIsShown(button));
    EXPECT_TRUE(SentWords().empty());
}

TEST_F(QuestLogTest, CollapsedGroupsStayCollapsedAcrossClosing) {
    Quest(1, 0, u"C", u"Aa");
    Quest(2, 0, u"D", u"Bb");
    Open();
    const HFrame group = FrameGetRelative(Groups(), 1, 0);
    // Child 0 of a group is its header, and notification 7 from it collapses the group.
    FrameNotify(FrameGetChild(group, 0), 7, nullptr, nullptr);
    EXPECT_FALSE(FrameIsShown(QuestGroupGetEntries(group)));
    Close();
    // The second log is built from new frames, so the collapsed state can only come from what was
    // remembered outside them.
    Open();
    const HFrame first = FrameGetRelative(Groups(), 1, 0);
    EXPECT_EQ("C", Decoded(first, QUEST_GROUP_MSG_TITLE));
    EXPECT_FALSE(FrameIsShown(QuestGroupGetEntries(first)));
    // Group D was not touched and must still be expanded, which shows that the state is kept by
    // title.
    EXPECT_TRUE(FrameIsShown(QuestGroupGetEntries(FrameGetRelative(Groups(), 5, first))));
}

TEST_F(QuestLogTest, QuestPageAsksForItsDetailsOnceAndFillsWhenTheyCome) {
    Deliver(Rec(80).D(1).D(0).S(Lit(u"C"), 8).S(Lit(u"Aa"), 8).S(Lit(u"Inn"), 8).D(0));
    CharCliQuestSetActive(1);
    Sent();
    Open();
    // One request, for quest 1. The check after the next Settle expects no repeat while the answer
    // is missing.
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{18, 1}}), SentWords());
    Settle();
    EXPECT_TRUE(SentWords().empty());
    const HFrame page = QuestLogGetPage(log);
    ASSERT_TRUE(page);
    const HFrame steps = FrameGetChild(page, QUEST_PAGE_CHILD_STEPS);
    // There are no step lines before the details come.
    EXPECT_FALSE(FrameGetRelative(steps, 1, 0));
    Details(1, Lit(u"Why"), Lit(u"{s}Go{sc}Met{s}Back"));
    Settle();
    std::vector<std::pair<std::string, uint32_t>> lines;
    for (HFrame line = FrameGetRelative(steps, 1, 0); line; line = FrameGetRelative(steps, 5, line)) {
        TArray<char16_t> text;
        CtlTextMlGetDecodedText(FrameGetChild(line, 1), &text);
        text.Add(0);
        // Child 0 is the bullet. The completed step Met has one like the open steps, so completion
        // does not remove it.
        lines.push_back({Narrow(text.Ptr()), FrameGetChild(line, 0) ? 1u : 0u});
    }
    EXPECT_EQ((std::vector<std::pair<std::string, uint32_t>>{{"Go", 1}, {"Met", 1}, {"Back", 1}}), lines);
    TArray<char16_t> location;
    CtlTextGetDecodedText(FrameGetChild(page, QUEST_PAGE_CHILD_LOCATION), &location);
    location.Add(0);
    // The quest has a location but no map, so the pattern with a single parameter is used.
    EXPECT_EQ("At Inn", Narrow(location.Ptr()));
    EXPECT_TRUE(SentWords().empty());
}

TEST_F(QuestLogTest, LocationLineAndEmptyDescription) {
    // Location and map; map only; neither (hidden); an empty description logs and shows the empty text.
    MarkedQuest(1, 0, u"C", u"Aa", 100);
    Deliver(Rec(80).D(2).D(0).S(Lit(u"C"), 8).S(Lit(u"Bb"), 8).S(Lit(u"Inn"), 8).D(0));
    // Message 81 puts quest 2 on map 100, which gives its line both parts: Inn in Town.
    Deliver(Rec(81).D(2).F(1).F(2).D(0).D(100));
    Quest(3, 0, u"C", u"Cc");
    for (uint32_t id : {1u, 2u, 3u})
        Details(id, id == 3 ? u"" : Lit(u"Why"), u"");
    const size_t errors = Errors();
    Open();
    const auto line = [&] {
        const HFrame text = FrameGetChild(QuestLogGetPage(log), QUEST_PAGE_CHILD_LOCATION);
        // A hidden line reads as a dash, which keeps it apart from a line that is shown but empty.
        if (!FrameIsShown(text))
            return std::string("-");
        TArray<char16_t> decoded;
        CtlTextGetDecodedText(text, &decoded);
        decoded.Add(0);
        return Narrow(decoded.Ptr());
    };
    EXPECT_EQ("At Town", line());
    Click({QUEST_TYPE_CHALLENGE, 2});
    EXPECT_EQ("Inn in Town", line());
    Click({QUEST_TYPE_CHALLENGE, 3});
    EXPECT_EQ("-", line());
    // Three pages were shown, and only quest 3, with its empty description, may have logged an
    // error.
    EXPECT_EQ(errors + 1, Errors());
}

// Bit 1 of the flags gives a line its bullet, so objective 2 with flags 0 has none. A completed
// objective keeps its line here, although the tracker leaves it out.
TEST_F(QuestLogTest, MissionPageLinesFollowTheObjectives) {
    Objective(1, 1, Lit(u"Go"));
    Objective(2, 0, Lit(u"Xy"));
    Objective(3, 1 | CHAR_OBJECTIVE_FLAG_DONE, Lit(u"Won"));
    // An objective without text keeps its line.
    Objective(4, 1, u"");
    Open();
    ASSERT_EQ(QUEST_TAG_MISSION, Shown());
    const HFrame list = CtlViewGetPage(FrameGetChild(QuestLogGetPage(log), 0));
    // Tells apart a missing line, which reads none, and a line without text, which reads as the
    // bullet alone.
    const auto look = [&](uint32_t id) {
        const HFrame line = CtlFrameListGetItemFrameId(list, id);
        if (!line)
            return std::string("none");
        TArray<char16_t> text;
        CtlTextMlGetDecodedText(FrameGetChild(line, 1), &text);
        text.Add(0);
        return Narrow(text.Ptr()) + (FrameGetChild(line, 0) ? " bullet" : "");
    };
    EXPECT_EQ("Go bullet", look(1));
    EXPECT_EQ("Xy", look(2));
    EXPECT_EQ("Won bullet", look(3));
    EXPECT_EQ(" bullet", look(4));
    Deliver(Rec(188).D(1));
    // Message 189 replaces the text of an objective already listed, and its line has to follow
    // without gaining a bullet.
    Deliver(Rec(189).D(2).S(Lit(u"Zz"), 128));
    Objective(6, 1, Lit(u"New"));
    Settle();
    EXPECT_EQ("Zz", look(2));
    EXPECT_EQ("New bullet", look(6));
}

// Writes a frame as x,y and width x height, relative to its parent as FrameGetGeometry gives it. A
// missing or hidden frame is a dash. The format drops trailing zeros, so whole numbers compare as
// plain text.
std::string Place(HFrame frame) {
    if (!frame || !FrameIsShown(frame))
        return "-";
    Vec2 position{}, size{};
    FrameGetGeometry(frame, &position, &size, nullptr, nullptr);
    char line[96];
    std::snprintf(line, sizeof(line), "%g,%g %gx%g", position.x, position.y, size.x, size.y);
    return line;
}

// The places follow from the size: at 400 x 500 the button ends at the right edge, 300 + 100, and
// the list starts 4 past the end of the button row, 392 + 20 + 4 = 416. In the touch layout at 800
// wide the page fills 406 to 800, beside the list in the left half.
TEST_F(QuestLogTest, DialogLayoutInBothLayoutsAtTwoSizes) {
    MarkedQuest(1, 0, u"C", u"Aa");
    struct LayoutCase {
        uint32_t touch;
        Vec2 size;
        // Compared entry by entry, so the order must match the child codes walked in the loop
        // below.
        std::vector<std::string> places;  // abandon, list, title, details title, page
    };
    const LayoutCase cases[] = {
        // The list in the upper part under the title, the button row under it, the page below
        // (texts measure nothing without fonts, the button 20 high).
        {0, {400, 500}, {"300,392 100x20", "2,416 396x80", "0,500 400x0", "0,412 0x0", "0,0 400x387"}},
        {0, {300, 200}, {"200,92 100x20", "2,116 296x80", "0,200 300x0", "0,112 0x0", "0,0 300x87"}},
        // The touch layout: the title as high as the button row, the list in the left half, the
        // button row and the page in the right half.
        {1, {800, 400}, {"700,376 100x20", "2,0 396x371", "0,375 400x25", "406,396 0x0", "406,0 394x371"}},
        {1, {600, 300}, {"500,276 100x20", "2,0 296x271", "0,275 300x25", "306,296 0x0", "306,0 294x271"}},
    };
    for (const LayoutCase& c : cases) {
        // Set before the log is created. TearDown puts the flag back to 0 for the tests that
        // follow.
        GmViewSetFeatureFlag(c.touch);
        Open(c.size);
        std::vector<std::string> places;
        for (uint32_t code : {QUEST_LOG_CHILD_ABANDON, QUEST_LOG_CHILD_LIST, QUEST_LOG_CHILD_TITLE,
                              QUEST_LOG_CHILD_DETAILS_TITLE, QUEST_LOG_CHILD_DETAILS})
            places.push_back(Place(FrameGetChild(log, code)));
        EXPECT_EQ(c.places, places) << c.touch << " " << c.size.x << "x" << c.size.y;
        Close();
    }
}

// ---- Tracker ----

class QuestTrackerTest : public QuestLogTest {
protected:
    void SetUp() override {
        QuestLogTest::SetUp();
        prefs.Start();
    }
    void TearDown() override {
        // The tracker under the root reads the window preferences, so it has to go before they are
        // stopped.
        if (FrameIsValid(root))
            FrameDestroy(root);
        prefs.Stop();
        QuestLogTest::TearDown();
    }
    HFrame Track() {
        tracker = FrameCreate(root, 0, 124, QuestTaskTrackerProc, nullptr, nullptr);
        FrameSetRect(tracker, {100, 400}, {275, 32});
        Settle();
        return tracker;
    }
    HFrame Panel() { return FrameGetChild(tracker, QUEST_TRACKER_CHILD_PANEL); }
    std::string Label() {
        TArray<char16_t> text;
        CtlTextMlGetDecodedText(FrameGetChild(Panel(), QUEST_PANEL_CHILD_LABEL), &text);
        text.Add(0);
        return Narrow(text.Ptr());
    }
    QuestTrackerState State() {
        QuestTrackerState state{};
        // A panel that gives no state is reported as a failure, and the caller goes on with the
        // zeroed state.
        EXPECT_TRUE(QuestTaskTrackerGetState(Panel(), &state));
        return state;
    }
    HFrame tracker = 0;
    PrefTesting::PrefScope prefs;
};

// A listed quest is not picked until it is active, and position 1 gets nothing even then. Once
// objectives exist, the quest is passed over and the first open one counts.
TEST_F(QuestTrackerTest, PicksObjectivesThenTheActiveQuest) {
    EXPECT_EQ((QuestTrackerPick{NONE, NONE}).quest, QuestTaskTrackerPick(0).quest);
    Quest(1, 0, u"C", u"Aa");
    EXPECT_EQ(NONE, QuestTaskTrackerPick(0).quest);
    CharCliQuestSetActive(1);
    EXPECT_EQ(1u, QuestTaskTrackerPick(0).quest);
    EXPECT_EQ(NONE, QuestTaskTrackerPick(1).quest);
    Objective(4, CHAR_OBJECTIVE_FLAG_DONE, Lit(u"Won"));
    Objective(5, 0, Lit(u"Go"));
    EXPECT_EQ(NONE, QuestTaskTrackerPick(0).quest);
    EXPECT_EQ(5u, QuestTaskTrackerPick(0).objective);
    Deliver(Rec(188).D(5));
    // Both objectives are done, but they are still listed, so the pick is empty instead of falling
    // back to quest 1.
    EXPECT_EQ(NONE, QuestTaskTrackerPick(0).objective);
}

// Follows one panel from empty through a quest without details and a quest with steps to the
// objectives, so each stage must fully replace the label of the one before.
TEST_F(QuestTrackerTest, ShowsTheActiveQuestsOpenStepsThenTheObjectives) {
    Track();
    EXPECT_EQ("", Label());
    EXPECT_EQ(0u, State().imageFile);
    Sent();
    MarkedQuest(1, 0, u"C", u"Aa");
    Settle();
    // The bar without text after it is the state before the details arrive: the name and an empty
    // second part.
    EXPECT_EQ("Aa|", Label());
    EXPECT_EQ(QUEST_TRACKER_DEFAULT_IMAGE, State().imageFile);
    // The tracker asks for the steps once, however many notices come before them.
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{18, 1}}), SentWords());
    Deliver(Rec(81).D(1).F(1).F(2).D(0).D(100));
    Deliver(Rec(77).D(1).F(1).F(2).D(0).D(100));
    Settle();
    EXPECT_TRUE(SentWords().empty());
    Details(1, Lit(u"Why"), Lit(u"{sc}Met{s}Go{s}{s}Up{s}On{s}Off"));
    Settle();
    // Met is done, the empty tag gives no step, and Off would be the fourth open step, so Go, Up
    // and On remain.
    EXPECT_EQ("Aa|Go|Up|On", Label());
    EXPECT_EQ(ConstMissionGetClientData(100)->imageFileId, State().imageFile);
    // Objectives take over: the map's name and the first three open ones, empty ones skipped.
    Objective(1, 0, Lit(u"One"));
    Objective(2, CHAR_OBJECTIVE_FLAG_DONE, Lit(u"Two"));
    Objective(3, 0, u"");
    Objective(4, 0, Lit(u"Thr"));
    Objective(5, 0, Lit(u"Fou"));
    Objective(6, 0, Lit(u"Fiv"));
    Settle();
    // Two is done and the objective after it has no text. Neither uses up a line, so Fou still
    // fits and Fiv does not.
    EXPECT_EQ("Town|One|Thr|Fou", Label());
    EXPECT_EQ(1u, State().objective);
    Deliver(Rec(188).D(1));
    Settle();
    EXPECT_EQ("Town|Thr|Fou|Fiv", Label());
    // The objective shown is the first open one, even one without a line.
    EXPECT_EQ(3u, State().objective);
    EXPECT_TRUE(SentWords().empty());
}

// The panel follows window preference 36 and the hint under it preference 14, each alone, from
// creation and from each preference's change notice; a notice for another window leaves both.
TEST_F(QuestTrackerTest, EachPartFollowsItsOwnWindowPreference) {
    // All four combinations, so a part that followed the other's preference would show in the
    // mixed rows.
    const struct { bool panel, hint; } cases[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.panel) + std::to_string(c.hint));
        PrefSetWindowVisible(QUEST_TRACKER_PREF_PANEL, c.panel);
        PrefSetWindowVisible(QUEST_TRACKER_PREF_HINT, c.hint);
        Track();
        EXPECT_EQ(c.panel, FrameIsShown(Panel())) << "at creation";
        EXPECT_EQ(c.hint, FrameIsShown(FrameGetChild(tracker, QUEST_TRACKER_CHILD_HINT))) << "at creation";
        // Turn both over; another window's notice is not theirs, each of their own notices is.
        PrefSetWindowVisible(QUEST_TRACKER_PREF_PANEL, !c.panel);
        PrefSetWindowVisible(QUEST_TRACKER_PREF_HINT, !c.hint);
        // The preferences have been turned over by now, but a notice for another window must not
        // make the tracker read them.
        const uint32_t other = QUEST_TRACKER_PREF_PANEL + 1;
        FrameBroadcastMsg(UI_MSG_PREF_WINDOW_CHANGED, &other, nullptr);
        EXPECT_EQ(c.panel, FrameIsShown(Panel()));
        EXPECT_EQ(c.hint, FrameIsShown(FrameGetChild(tracker, QUEST_TRACKER_CHILD_HINT)));
        // A fresh tracker is built for each of the two notices. Either notice updates both parts,
        // because the tracker reads both preferences again whichever one is named.
        for (uint32_t pref : {QUEST_TRACKER_PREF_PANEL, QUEST_TRACKER_PREF_HINT}) {
            FrameDestroy(tracker);
            PrefSetWindowVisible(QUEST_TRACKER_PREF_PANEL, c.panel);
            PrefSetWindowVisible(QUEST_TRACKER_PREF_HINT, c.hint);
            Track();
            PrefSetWindowVisible(QUEST_TRACKER_PREF_PANEL, !c.panel);
            PrefSetWindowVisible(QUEST_TRACKER_PREF_HINT, !c.hint);
            FrameBroadcastMsg(UI_MSG_PREF_WINDOW_CHANGED, &pref, nullptr);
            EXPECT_EQ(!c.panel, FrameIsShown(Panel())) << pref;
            EXPECT_EQ(!c.hint, FrameIsShown(FrameGetChild(tracker, QUEST_TRACKER_CHILD_HINT))) << pref;
        }
        FrameDestroy(tracker);
    }
}

// The hint under the tracker shows the outpost's input guide in an outpost and the game's
// elsewhere.
TEST_F(QuestTrackerTest, TheHintShowsTheOutpostsGuideOnlyInAnOutpost) {
    const struct {
        uint32_t map;
        uint32_t context;
    } cases[] = {{MISSION_MAP_OUTPOST, INPUT_GUIDE_CONTEXT_OUTPOST},
                 {MISSION_MAP_GAME, INPUT_GUIDE_CONTEXT_GAME}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.map);
        // The map has to be set before the tracker is created, since the guide's context is chosen
        // at that moment.
        MissionMap(PLAYER, c.map);
        Track();
        const HFrame hint = FrameGetChild(tracker, QUEST_TRACKER_CHILD_HINT);
        ASSERT_TRUE(hint);
        EXPECT_EQ(c.context, GmInputGuideGetContext(hint));
        FrameDestroy(tracker);
    }
}

TEST_F(QuestTrackerTest, PanelLayoutOnEachHalfOfTheScreen) {
    MarkedQuest(1, 0, u"C", u"Aa");
    // Left of the screen's middle the picture stands at the left with the label beside it; right of
    // it the picture goes to the right edge. The label sits against the top of the 32-unit row.
    const struct {
        float x;
        bool left;
        float labelX;
        // At the right the picture starts at 275 - 32 = 243. The third row repeats the first, to
        // check that moving back swaps the two again.
        std::string image;
    } cases[] = {{100, true, 42, "0,0 32x32"}, {700, false, 0, "243,0 32x32"}, {100, true, 42, "0,0 32x32"}};
    Track();
    for (const auto& c : cases) {
        FrameSetRect(tracker, {c.x, 400}, {275, 32});
        Settle();
        EXPECT_EQ(c.left, State().imageLeft) << c.x;
        EXPECT_EQ("0,0 275x32", Place(Panel()));
        EXPECT_EQ(c.image, Place(FrameGetChild(Panel(), QUEST_PANEL_CHILD_IMAGE))) << c.x;
        Vec2 position{}, size{};
        FrameGetGeometry(FrameGetChild(Panel(), QUEST_PANEL_CHILD_LABEL), &position, &size, nullptr, nullptr);
        EXPECT_EQ(c.labelX, position.x) << c.x;
        // Position and height are added because the label is lined up by its far edge, whatever
        // its height: 32 is where the picture ends too.
        EXPECT_EQ(32.0f, position.y + size.y) << c.x;
        // The gamepad's input guide stands on the tracker, taking no height while no pad is used.
        const std::string guide = Place(FrameGetChild(tracker, QUEST_TRACKER_CHILD_HINT));
        // Cuts the place at its first space, so the guide's size is compared and its position is
        // not.
        EXPECT_EQ(" 175x0", guide.substr(guide.find(' '))) << c.x;
    }
}

}  // namespace questlogtest
