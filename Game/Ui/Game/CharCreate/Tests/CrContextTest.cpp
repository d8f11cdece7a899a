// The creation context over the character and item clients: its seeded start, the preview
// requests it sends (packed through the message layer to peers) with their quiet times on the
// context's clock, the creation messages it broadcasts, and the choice index <-> value mapping.
#include "Game/Ui/Game/CharCreate/CrAppearance.h"
#include "Game/Ui/Game/CharCreate/CrContext.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Base/Rtl/Time.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Composite/Composite.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Game/Ui/Game/CharCreate/Tests/CrTestClients.h"
#include "Testing/CliHarness.h"
#include "Testing/CompositeDataWriter.h"
#include "Testing/CompositeFake.h"
#include "Testing/FakeClock.h"
#include "Testing/LogCapture.h"
#include "Testing/PropScope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace crcontexttest {

using Words = std::vector<uint32_t>;

// Every call the context makes to the music hook, in order, as {mode, key}. It sits at namespace
// scope because the hook SetUp installs is a lambda without captures, which cannot reach the
// fixture.
std::vector<std::pair<int32_t, int32_t>> s_music;

// Each test builds its own CrContext as a local, after SetUp has connected the clients, supplied
// the catalogue and seeded the generator; the context is gone again before TearDown disconnects
// them. The test then plays both sides: it calls the setters and Tick, moves the clock with Wait,
// and answers for the server through SetProfessionFromServer or ItemPlaced. Results are read in
// two places: the words the harnesses captured (Sent) and the messages the sink heard
// (HeardCount).
class CrContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        prefs.Start();
        clients.Connect();
        CrContextSetMusicProc([](int32_t mode, int32_t key) { s_music.push_back({mode, key}); });
        // The vector outlives the fixture, so without this a test that compares the whole list
        // would also see the calls of the tests before it.
        s_music.clear();
        // Every campaign offers faces and hair styles for professions 1, 2, 3, 7 and 9.
        Testing::CompositeDataWriter writer;
        writer.races = 3;
        writer.Add(0, 0, {});
        // Two entries per kind and profession, shared by the three races, give 5 x 4 = 20 pairs in
        // 60 lists. Profession 4 gets no list, and the first test relies on that for its zero
        // word.
        for (uint32_t profession : {1u, 2u, 3u, 7u, 9u})
            for (uint32_t kind : {10u, 11u, 12u, 13u}) {
                const uint16_t a = writer.Add(kind, profession, {0x500, 0, 0, 0, 0, 0x500});
                const uint16_t b = writer.Add(kind, profession, {0x501, 0, 0, 0, 0, 0x501});
                for (uint32_t race = 0; race < 3; ++race)
                    writer.lists.push_back({race, profession, kind, {a, b}});
            }
        ASSERT_TRUE(composites.Catalogue(writer.Save()));
        // The tests count only messages registered here; a test that counts another id has to add
        // it to this list.
        for (uint32_t id : {CR_MSG_APPEARANCE_CHANGED, CR_MSG_SEX_CHANGED, CR_MSG_CHAPTER_CHANGED,
                            CR_MSG_CAN_CREATE_CHANGED, CR_MSG_EQUIP_SLOT_CHANGED, CR_MSG_OPTIONS_CHANGED,
                            CR_MSG_PROFESSION_CHANGED, CR_MSG_STATE_CHANGED})
            sink.Listen(id);
        // Seeded last, so every test constructs its context from the same generator state. The
        // first test repeats this exact pair to replay the constructor's draws.
        RandomSeed(7, 11);
    }
    void TearDown() override {
        CrContextSetMusicProc(nullptr);
        clients.Disconnect();
        prefs.Stop();
    }
    // The preview requests sent since the last call: 96 {chapter, profession}, 132 {slot, colour}.
    std::vector<Words> Sent() {
        std::vector<Words> out;
        // The result is grouped by client, chars before items. The order within one client is the
        // order of sending, but the order between the two clients cannot be read from it.
        for (Testing::CCliMsgHarness* harness : {&chars, &items})
            for (const Words& words : CrTesting::SentWords(*harness))
                out.push_back(words);
        return out;
    }
    std::vector<std::pair<uint32_t, uintptr_t>> Heard() {
        std::vector<std::pair<uint32_t, uintptr_t>> out;
        for (const Testing::FrameMsgHeard& heard : sink.Heard())
            out.push_back({heard.id, heard.data});
        sink.Clear();
        return out;
    }
    size_t HeardCount(uint32_t id) {
        // Counts without clearing, so the number runs from the last sink.Clear(); a test that
        // wants the effect of one step clears the sink just before it.
        size_t n = 0;
        for (const Testing::FrameMsgHeard& heard : sink.Heard())
            n += heard.id == id;
        return n;
    }
    // Builds the expected burst for one profession request: the request itself, then seven dyes in
    // colour-slot order. The dye tests show the start of that mapping: slot 0 goes out as 4, slot
    // 1 as 2 and slot 2 as 3. It fits only while all these slots hold the same dye.
    static std::vector<Words> ProfessionAndDyes(uint32_t chapter, uint32_t profession, uint32_t dye) {
        std::vector<Words> out = {{96, chapter, profession}};
        for (uint32_t equip : {4u, 2u, 3u, 6u, 5u, 0u, 1u})
            out.push_back({132, equip, dye});
        return out;
    }
    // Moves the clock only. Something deferred or queued still needs a Tick afterwards before it
    // can leave.
    void Wait(uint32_t ms) { TimeContextAdvance(ms); }

    CrTesting::Clients clients;
    // These references bind to members of clients, so clients must stay declared before them:
    // members are initialised in declaration order.
    Testing::CCliMsgHarness& chars = clients.chars;
    Testing::CCliMsgHarness& items = clients.items;
    PrefTesting::PrefScope prefs;
    Testing::LogCapture log;
    Testing::CompositeState composites;
    Testing::CFrameMsgSink sink;
};

TEST_F(CrContextTest, ASeededStartDrawsEveryWordAndOneDye) {
    // The three flags start at the opposite of what is expected below, so the checks can pass only
    // if the constructor writes them.
    PrefSetFlag(13, false);
    PrefSetFlag(15, true);
    PrefSetFlag(16, true);
    CrContext context(0);
    EXPECT_TRUE(PrefGetFlag(13));
    EXPECT_FALSE(PrefGetFlag(15));
    EXPECT_FALSE(PrefGetFlag(16));
    // The same seed again: the sex first, then the words in race, sex, profession order, where
    // profession 0 has no choices and draws nothing, so race 0, sex 0, profession 1 comes next.
    RandomSeed(7, 11);
    // Each call here takes the next numbers from the generator, so these lines must keep the
    // constructor's drawing order. One extra draw before them would shift both the sex and the
    // word.
    EXPECT_EQ(RandomUnsigned() & 1, context.GetSex());
    const uint32_t first = CrContext::RandomAppearance(0, 1, 0);
    EXPECT_NE(0u, first);
    EXPECT_EQ(first, context.GetAppearanceForSex(0));
    for (uint32_t race = 0; race < 3; ++race) {
        // Chapter n goes with race n - 1: chapter 2 must select the words drawn for race 1.
        context.SetChapter(race + 1);
        for (uint32_t s = 0; s < 2; ++s) {
            const uint32_t word = context.GetAppearanceForSex(s);
            EXPECT_EQ(race, CharCliAppearanceGet(CHAR_APPEARANCE_RACE, word));
            EXPECT_EQ(s, CharCliAppearanceGet(CHAR_APPEARANCE_SEX, word));
            EXPECT_EQ(1u, CharCliAppearanceGet(CHAR_APPEARANCE_PROFESSION, word));
        }
        // Answers the request SetChapter raised, so the next round does not begin with one
        // outstanding, and keeps the profession at 1 as the check above expects.
        context.SetProfessionFromServer(1);
    }
    const uint32_t dye = context.GetColour(0);
    bool listed = false;
    // The list of creation dyes ends at its first zero, so the loop needs no count.
    for (uint32_t i = 0; ConstItemColorGetCreateDye(i); ++i)
        listed = listed || ConstItemColorGetCreateDye(i) == dye;
    EXPECT_TRUE(listed);
    for (uint32_t slot = 0; slot < EQUIPMENT_SLOTS; ++slot)
        EXPECT_EQ(dye, context.GetColour(slot));
    EXPECT_EQ(0u, CrContext::RandomAppearance(0, 4, 0)) << "no faces for profession 4: no word";
}

TEST_F(CrContextTest, AProfessionGoesFirstWithTheDyesAndWaitsForTheServer) {
    CrContext context(0);
    const uint32_t dye = context.GetColour(0);
    // Nothing is outstanding and no earlier request starts a quiet time, so this one leaves inside
    // the call, without a Tick.
    context.SetChapter(3);
    EXPECT_EQ(ProfessionAndDyes(3, 1, dye), Sent());
    EXPECT_EQ(1u, HeardCount(CR_MSG_CHAPTER_CHANGED));
    EXPECT_EQ(1u, context.GetProfession()) << "changed only when the server says so";

    // Outstanding: a second request waits, and ticks do nothing until the answer.
    context.RequestProfession(9);
    Wait(100);
    context.Tick();
    EXPECT_TRUE(Sent().empty());
    // The answer ends the outstanding request. The deferred 9 has already waited 100 ms, more than
    // its 50, so the next tick may send it.
    context.SetProfessionFromServer(1);
    context.Tick();
    EXPECT_EQ(ProfessionAndDyes(3, 9, dye), Sent()) << "the deferred request goes once the link is idle";
    context.SetProfessionFromServer(9);
    context.RequestProfession(2);  // within 50 ms of the last request: deferred
    context.Tick();
    // The request for 9 left at 100 ms on the test's clock. A tick at 149 is still 49 ms after it
    // and sends nothing; the one at 150 completes the 50 ms and sends the 2.
    Wait(49);
    context.Tick();
    EXPECT_TRUE(Sent().empty());
    Wait(1);
    context.Tick();
    EXPECT_EQ(ProfessionAndDyes(3, 2, dye), Sent());
    sink.Clear();
    // The profession is still 9 on entering the page and becomes 2 with the confirmation, hence
    // two different keys. The confirmations before this point happened outside the page and added
    // nothing to s_music.
    context.SetState(CR_STATE_PROFESSION);
    context.SetProfessionFromServer(2);
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{4, int32_t(0xbd6a64dc)}, {4, int32_t(0xbfc032e8)}}),
              s_music)
        << "entering the profession page, then the confirmation in it";
    EXPECT_EQ(2u, context.GetProfession());

    // A profession outside 1..10 from the server: logged, kept, and the request is over.
    context.SetState(CR_STATE_SEX);
    // Gets past the 50 ms quiet time so that the request leaves at once and is truly outstanding
    // when the bad answer arrives.
    Wait(100);
    context.RequestProfession(9);
    Sent();
    const size_t errors = log.Count(LOG_ERROR);
    context.SetProfessionFromServer(12);
    EXPECT_EQ(errors + 1, log.Count(LOG_ERROR));
    EXPECT_EQ(2u, context.GetProfession());
    EXPECT_FALSE(context.IsNetRequestPending());

    context.SetPvp();
    Wait(100);
    context.RequestProfession(3);
    EXPECT_EQ(ProfessionAndDyes(0, 3, dye), Sent()) << "a PvP character names no chapter";
    context.SetProfessionFromServer(3);
    context.SetFinished();
    Wait(1000);
    context.RequestProfession(4);
    context.SetColour(0, dye + 1);
    Wait(1000);
    context.Tick();
    context.Tick();
    EXPECT_TRUE(Sent().empty()) << "finished stops all traffic";
}

TEST_F(CrContextTest, ChaptersKeepTheirOwnProfessionsAndReportEvenWhenUnchanged) {
    CrContext context(0);
    struct Row {
        uint32_t profession, chapter, expected;
    };
    // Profession 7 survives a move into chapter 2 and 9 one into chapter 3; in the other rows the
    // request falls back to profession 1.
    for (const Row& row : {Row{7, 2, 7}, Row{7, 3, 1}, Row{9, 3, 9}, Row{3, 1, 1}, Row{3, 2, 1}}) {
        // Starts each row in the profession's own chapter, or in chapter 1 when the lookup gives
        // 0.
        context.SetChapter(ConstCharGetProfessionChapter(row.profession)
                               ? ConstCharGetProfessionChapter(row.profession)
                               : 1);
        // Answering, waiting out the 50 ms and dropping what was sent leave the link idle.
        // Otherwise the SetChapter under test would be deferred and there would be no words to
        // inspect.
        context.SetProfessionFromServer(row.profession);
        Wait(100);
        Sent();
        sink.Clear();
        context.SetChapter(row.chapter);
        const std::vector<Words> sent = Sent();
        ASSERT_FALSE(sent.empty());
        // The first entry is {96, chapter, profession}, so index 2 is the requested profession.
        EXPECT_EQ(row.expected, sent[0][2]) << row.profession << " into chapter " << row.chapter;
        EXPECT_EQ(1u, HeardCount(CR_MSG_CHAPTER_CHANGED));
        context.SetProfessionFromServer(row.expected);
        Wait(100);
    }
    EXPECT_ASSERT(context.SetChapter(CHAPTER_4), "chapter != CHAPTER_4");
}

TEST_F(CrContextTest, DyesWaitForQuietThenGoOneSlotPerTick) {
    CrContext context(0);
    const uint32_t dye = context.GetColour(0);
    context.SetChapter(1);
    context.SetProfessionFromServer(1);
    Sent();
    context.SetNameValid(true);
    EXPECT_TRUE(context.CanCreate());
    sink.Clear();
    // The dyes that went along with the profession request do not start the dye quiet time: no
    // time has passed since then, yet this change leaves at once.
    context.SetColour(2, dye + 1);  // the link is idle and nothing was dyed lately: sent at once
    EXPECT_EQ((std::vector<Words>{{132, 3, dye + 1}}), Sent());
    EXPECT_EQ(1u, HeardCount(CR_MSG_CAN_CREATE_CHANGED));
    context.SetColour(0, dye + 2);  // queued behind the outstanding request
    context.SetColour(1, dye + 2);
    EXPECT_TRUE(context.IsColourBusy(0));
    context.ItemPlaced(0);  // the server's answer (an item outside the equipment)
    sink.Clear();
    EXPECT_FALSE(context.CanCreate()) << "queued dyes still hold Create back";
    // With the last change at 300 ms, the 500 ms end at 800: the tick at 799 sends nothing, the
    // one at 800 does. Slot 0 then goes out with dye + 3, because the newer colour replaced the
    // queued dye + 2.
    Wait(300);
    context.SetColour(0, dye + 3);  // each change restarts the quiet time
    context.SetColour(8, dye + 3);  // slot 8 dyes nothing: kept, never sent
    EXPECT_FALSE(context.IsColourBusy(8));
    Wait(499);
    context.Tick();
    EXPECT_TRUE(Sent().empty());
    Wait(1);
    context.Tick();
    EXPECT_EQ((std::vector<Words>{{132, 4, dye + 3}}), Sent()) << "the lowest slot first";
    Wait(1000);
    context.Tick();
    EXPECT_TRUE(Sent().empty()) << "one request outstanding";
    // The answer frees the link and slot 1 has been quiet for long enough, so the very next tick
    // sends it.
    context.ItemPlaced(0);
    context.Tick();
    EXPECT_EQ((std::vector<Words>{{132, 2, dye + 2}}), Sent());
    context.ItemPlaced(0);
    EXPECT_TRUE(context.CanCreate());
    // Counted from the clear above: the flag flips once, back to true after the last answer, and
    // not once for each dye.
    EXPECT_EQ(1u, HeardCount(CR_MSG_CAN_CREATE_CHANGED));

    // A PvP character without an item in the slot sends nothing.
    context.SetPvp();
    Wait(1000);
    context.SetColour(3, dye + 4);
    context.Tick();
    EXPECT_TRUE(Sent().empty());
    EXPECT_FALSE(context.IsColourBusy(3));
}

// A profession deferred by its 50 ms quiet time does not hold back a dye whose 500 ms are over:
// the tick sends the dye, and the profession goes on a later tick once the link is idle again.
TEST_F(CrContextTest, ADueDyeGoesWhileAProfessionWaitsOutItsQuietTime) {
    CrContext context(0);
    const uint32_t dye = context.GetColour(0);
    context.SetChapter(1);
    context.SetProfessionFromServer(1);
    // The clock now reads 1000 ms. The dye for slot 0 leaves at once and is answered, so the
    // change to slot 1 waits only for its quiet time, which ends at 1500.
    Wait(1000);
    context.SetColour(0, dye + 1);
    context.ItemPlaced(0);
    context.SetColour(1, dye + 2);  // within 500 ms of the last dye: queued
    ASSERT_TRUE(context.IsColourBusy(1));
    Wait(460);
    context.RequestProfession(2);  // 50 ms after the last profession: sent at once
    context.SetProfessionFromServer(2);
    Sent();
    // The last profession request left at 1460 ms, so this one may go at 1510, which is 10 ms
    // after the queued dye falls due.
    context.RequestProfession(3);  // at once after the last one: deferred
    // At 1500 ms the dye has had its 500 ms but the profession only 40 of its 50. A tick that
    // stopped at the waiting profession would send nothing here.
    Wait(40);
    context.Tick();
    EXPECT_EQ((std::vector<Words>{{132, 2, dye + 2}}), Sent()) << "the dye's quiet time is over";
    context.ItemPlaced(0);
    Wait(10);
    context.Tick();
    const std::vector<Words> sent = Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ((Words{96, 1, 3}), sent[0]);
}

TEST_F(CrContextTest, SettersBroadcastOnlyRealChanges) {
    CrContext context(0);
    context.SetChapter(1);
    context.SetProfessionFromServer(1);
    sink.Clear();
    // Height is a signed four-bit field: -8 is masked to 8. Reading it back shifts the 8 to the
    // top of the word, giving 0x80000000, and the arithmetic shift down by 28 restores -8.
    context.SetProperty(CHAR_APPEARANCE_HEIGHT, uint32_t(-8) & 0xF);
    const int32_t height =
        int32_t(CharCliAppearanceGet(CHAR_APPEARANCE_HEIGHT, context.GetAppearance()) << 28) >> 28;
    EXPECT_EQ(-8, height);
    // Only the difference matters. The count is taken after the first set, and setting the same
    // value again must not raise it.
    const size_t changes = HeardCount(CR_MSG_APPEARANCE_CHANGED);
    context.SetProperty(CHAR_APPEARANCE_HEIGHT, uint32_t(-8) & 0xF);
    EXPECT_EQ(changes, HeardCount(CR_MSG_APPEARANCE_CHANGED));
    context.SetSex(1 - context.GetSex());
    context.SetSex(context.GetSex());
    EXPECT_EQ(1u, HeardCount(CR_MSG_SEX_CHANGED));
    context.SetOptions(8);
    context.SetOptions(8);
    // Bit 16 was never set, so clearing it changes nothing and sends no message; the single one
    // comes from the first SetOptions(8).
    context.ClearOptions(16);
    EXPECT_EQ(1u, HeardCount(CR_MSG_OPTIONS_CHANGED));
    context.SetState(CR_STATE_APPEARANCE);
    context.SetState(CR_STATE_APPEARANCE);
    EXPECT_EQ(1u, HeardCount(CR_MSG_STATE_CHANGED));
    // Create goes grey the moment a dye is queued or a profession deferred, not only when a
    // request leaves.
    context.SetNameValid(true);
    context.SetColour(4, context.GetColour(4) + 1);  // sent at once
    context.ItemPlaced(0);
    ASSERT_TRUE(context.CanCreate());
    sink.Clear();
    context.SetColour(4, context.GetColour(4) + 1);  // within 500 ms: queued
    EXPECT_FALSE(context.CanCreate());
    EXPECT_EQ(1u, HeardCount(CR_MSG_CAN_CREATE_CHANGED));
    // Lets the queued dye leave and be answered, which brings CanCreate back to true. It also puts
    // the profession request below well past the 50 ms since the one from SetChapter.
    TimeContextAdvance(500);
    context.Tick();
    context.ItemPlaced(0);
    ASSERT_TRUE(context.CanCreate());
    sink.Clear();
    context.RequestProfession(2);  // sent
    context.SetProfessionFromServer(2);
    // CanCreate must be true here, or the deferred request could not cause the single change
    // counted below.
    ASSERT_TRUE(context.CanCreate());
    sink.Clear();
    context.RequestProfession(3);  // within 50 ms of the last request: deferred
    EXPECT_EQ(3u, context.GetPendingProfession());
    EXPECT_FALSE(context.CanCreate());
    EXPECT_EQ(1u, HeardCount(CR_MSG_CAN_CREATE_CHANGED));

    // The race cannot be set as a property, and the other three arguments are the first values
    // past their ranges: 8 properties, 9 slots and CREATE_STATES states.
    EXPECT_ASSERT(context.SetProperty(CHAR_APPEARANCE_RACE, 0), "property != CHAR_APPEARANCE_RACE");
    EXPECT_ASSERT(context.SetProperty(8, 0), "property < CHAR_APPEARANCES");
    EXPECT_ASSERT(context.SetColour(9, 0), "slot < EQUIPMENT_SLOTS");
    EXPECT_ASSERT(context.SetState(CREATE_STATES), "state < CREATE_STATES");
}

TEST_F(CrContextTest, PickersShowAtMostSixteenChoices) {
    Testing::CompositeDataWriter writer;
    writer.races = 3;
    writer.Add(0, 0, {});
    for (uint32_t kind : {10u, 11u, 12u, 13u}) {
        std::vector<uint16_t> ids;
        // Kinds 10 and 11 get twenty entries and kinds 12 and 13 two, which the checks below read
        // back as the face and hair-style counts.
        for (uint32_t i = 0; i < (kind == 11 || kind == 10 ? 20u : 2u); ++i)
            ids.push_back(writer.Add(kind, 1, {0x500 + i, 0, 0, 0, 0, 0x500 + i}));
        for (uint32_t race = 0; race < 3; ++race)
            writer.lists.push_back({race, 1, kind, ids});
    }
    // Replaces the catalogue from SetUp, and must come before the context is built, since the
    // constructor draws its words from the lists.
    ASSERT_TRUE(composites.Catalogue(writer.Save()));
    CrContext context(0);
    EXPECT_EQ(20u, AppearanceValueCount(CHAR_APPEARANCE_FACE, 0, context.GetSex(), 1));
    // The cap belongs to the picker: the value count above still reports all twenty faces, while
    // lists shorter than sixteen, such as the two hair styles, keep their length.
    EXPECT_EQ(16u, CrAppearancePickCount(context, CHAR_APPEARANCE_FACE));
    EXPECT_EQ(2u, CrAppearancePickCount(context, CHAR_APPEARANCE_HAIR_STYLE));
    EXPECT_EQ(319.0f, CrAppearancePickMeasure(CrAppearancePickCount(context, CHAR_APPEARANCE_FACE)).y);
}

// Runs without the fixture, so the counts and lists it walks come from the constant tables and
// need no clients or catalogue. It goes through every combination and checks index to value, back
// to an index, and to the value again.
TEST(CrAppearanceValueTest, IndicesAndValuesRoundTrip) {
    for (uint32_t property : {CHAR_APPEARANCE_FACE, CHAR_APPEARANCE_HAIR_COLOR, CHAR_APPEARANCE_HAIR_STYLE,
                              CHAR_APPEARANCE_SKIN_COLOR})
        for (uint32_t race = 0; race < 3; ++race)
            for (uint32_t sex = 0; sex < 2; ++sex)
                for (uint32_t profession = 1; profession <= 10; ++profession) {
                    // The argument orders differ and the compiler cannot tell them apart: the
                    // count takes race, profession, sex, while the colour lists and the two
                    // mapping functions take race, sex, profession.
                    const uint32_t n =
                        property == CHAR_APPEARANCE_FACE || property == CHAR_APPEARANCE_HAIR_STYLE
                            ? ConstCharGetAppearanceCount(property, race, profession, sex)
                            : [&] {
                                  uint32_t count = 0;
                                  if (property == CHAR_APPEARANCE_HAIR_COLOR)
                                      ConstColorHairGet(race, sex, profession, &count);
                                  else
                                      ConstColorSkinGet(race, sex, profession, &count);
                                  // A colour index has to be valid in both the colour list and the
                                  // choice count, so the shorter one sets the limit.
                                  return std::min(
                                      count, ConstCharGetAppearanceCount(property, race, profession, sex));
                              }();
                    for (uint32_t index = 0; index < n; ++index) {
                        const uint32_t value =
                            AppearanceValueFromIndex(property, index, race, sex, profession);
                        // For race 0 no earlier campaign's entries come first, so a value equals
                        // its index.
                        if (race == 0) {
                            EXPECT_EQ(index, value);
                        }
                        const uint32_t back =
                            AppearanceIndexFromValue(property, value, race, sex, profession);
                        // Every colour choice has a value of its own; hair styles that the restyling
                        // list does not hold share one, so only the value comes back for them.
                        if (property == CHAR_APPEARANCE_HAIR_COLOR ||
                            property == CHAR_APPEARANCE_SKIN_COLOR) {
                            EXPECT_EQ(index, back)
                                << property << " " << race << " " << sex << " " << profession << " " << index;
                        }
                        EXPECT_EQ(value, AppearanceValueFromIndex(property, back, race, sex, profession))
                            << property << " " << race << " " << sex << " " << profession << " " << index;
                        // When several indices share a value, the one that comes back is never
                        // later than the one that went in.
                        EXPECT_LE(back, index);
                    }
                }
    // Faces of later campaigns follow those of the earlier ones.
    const uint32_t b = ConstCharGetAppearanceCount(CHAR_APPEARANCE_FACE, 0, 1, 0);
    const uint32_t c = ConstCharGetAppearanceCount(CHAR_APPEARANCE_FACE, 1, 1, 0);
    EXPECT_EQ(b, AppearanceValueFromIndex(CHAR_APPEARANCE_FACE, 0, 1, 0, 1));
    EXPECT_EQ(b + c + 1, AppearanceValueFromIndex(CHAR_APPEARANCE_FACE, 1, 2, 0, 1));
    // Height has no list behind it, so its value passes through unchanged even for race 2.
    EXPECT_EQ(5u, AppearanceValueFromIndex(CHAR_APPEARANCE_HEIGHT, 5, 2, 0, 1));
    // Colours are stored by their place in the restyling list, not by their colour bytes.
    EXPECT_EQ(1u, AppearanceValueFromIndex(CHAR_APPEARANCE_HAIR_COLOR, 1, 1, 1, 7));
    // Index and stored value can differ for colours: the eighth hair colour offered here is stored
    // as 10, and the seventh skin colour as 13, which the last check maps back to 6.
    EXPECT_EQ(10u, AppearanceValueFromIndex(CHAR_APPEARANCE_HAIR_COLOR, 7, 1, 0, 2));
    EXPECT_EQ(13u, AppearanceValueFromIndex(CHAR_APPEARANCE_SKIN_COLOR, 6, 1, 1, 1));
    EXPECT_EQ(6u, AppearanceIndexFromValue(CHAR_APPEARANCE_SKIN_COLOR, 13, 1, 1, 1));
}

}  // namespace crcontexttest
