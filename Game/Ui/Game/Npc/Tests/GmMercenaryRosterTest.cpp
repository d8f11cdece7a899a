// The mercenary roster over the live character client: the hero pool as the client keeps it, the
// requests as the loopback peer receives them, and the buttons' and spinner's notifications as
// the window hears them.
#include "Game/Ui/Game/Npc/GmMercenaryRoster.h"
#include "Game/Ui/Game/Npc/GmNpc.h"

#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Char/Tests/CharTestWorld.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Game/Ui/Char/UiChDialogs.h"
#include "Game/Ui/Controls/UiCtlSpin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace GmMercenaryRosterTestLocal {

namespace gmmerctest {

// Stands in for the character doll and takes its messages.
uint32_t MercDollStandIn(const FrameMsgHdr& hdr, void* data, void* out) {
    // Swallows ids 86 to 107, both ends included, with a result of 0 and out left untouched; the
    // rest get the default handling.
    if (hdr.msgId >= 86 && hdr.msgId <= 107)
        return 0;
    return FrameDefProc(hdr, data, out);
}

constexpr AgentId HERO_AGENT = 5;
constexpr uint32_t PLAYER = 9;

TEST(MercenaryChatterTest, TextsAndWrap) {
    // The ids step by 16 from 0 to 9 (93735 + 9 * 16 = 93879), but the run goes on with 12 and 13
    // before 10 and 11, so one formula cannot cover them all.
    const std::pair<uint32_t, uint32_t> texts[] = {{0, 93735},  {1, 93751},  {9, 93879}, {10, 93927},
                                                   {11, 93943}, {12, 93895}, {13, 93911}};
    for (const auto& [chatter, text] : texts)
        EXPECT_EQ(text, MercenaryChatterText(chatter)) << chatter;
    // Stepping wraps at both ends of 0 to 13.
    EXPECT_EQ(0u, MercenaryChatterStep(13, 1));
    EXPECT_EQ(13u, MercenaryChatterStep(0, -1));
    EXPECT_EQ(5u, MercenaryChatterStep(4, 1));
}

class MercenaryRosterTest : public CharTest::CharWorld {
protected:
    void SetUp() override {
        CharWorld::SetUp();
        prefs.Start();
        // Must be in place before Open creates a roster; TearDown takes it back so it does not
        // outlast the test.
        GmNpcSetDollProc(MercDollStandIn);
        Controlled(HERO_AGENT, PLAYER, 100, 100);
        MissionMap(PLAYER, MISSION_MAP_OUTPOST);
        for (uint32_t slot = 0; slot < MERC_SLOTS; ++slot) {
            // Only the hero id is set and the rest stays zeroed, so the slots start out free.
            CharHeroData data{};
            data.hero = ConstCharGetMercenaryHero(slot);
            ASSERT_TRUE(CharCliHeroDataAdd(data, 0));
        }
        view.summaryWord = 0x1234;
        root = FrameCreate(0, 0, 77, nullptr, nullptr, nullptr);
        FrameSetRect(root, {0, 0}, {1000, 800});
        // Drains what the set-up sent, so the first SentWords of a test holds only that test's
        // requests.
        Sent();
    }
    void TearDown() override {
        // The frames go first, while the character context and the preferences still stand.
        if (FrameIsValid(root))
            FrameDestroy(root);
        FrameReleaseDeadIds();
        CharCliContextReset();
        GmNpcSetDollProc(nullptr);
        prefs.Stop();
        CharWorld::TearDown();
    }
    void Open() {
        roster = FrameCreate(root, 0, 43, MercenaryRosterProc, nullptr, nullptr);
        FrameSetRect(roster, {0, 0}, {600, 500});
        FrameLayoutRun();
    }
    HFrame Child(uint32_t code) const { return FrameGetChild(roster, code); }
    void Click(uint32_t code) { FrameNotify(Child(code), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr); }
    void Pick(uint32_t slot) {
        // The slot number travels in the pointer argument itself; it is not an address to read
        // from.
        FrameNotify(Child(MERC_CHILD_PICKER), MERC_NOTIFY_SLOT, reinterpret_cast<void*>(uintptr_t(slot)),
                    nullptr);
    }
    // Returns the text still coded, to be compared with what Coded builds; an empty array gives an
    // empty string without its pointer being read.
    std::u16string Info() const {
        TArray<char16_t> coded;
        CtlTextMlGetCodedText(Child(MERC_CHILD_INFO_TEXT), &coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : u"";
    }
    static std::u16string Coded(uint32_t id, const char16_t* literal = nullptr) {
        TArray<char16_t> coded;
        if (literal)
            TextEncodeToBuffer(&coded, id, TEXT_PARAM_LITERAL1, literal, TEXT_PARAM_END);
        else
            TextEncodeIdToBuffer(&coded, id);
        return coded.Ptr();
    }
    // Splits each record into 32-bit words, so {86, hero, 2} is a 12-byte record. Bytes past the
    // last whole word are dropped, and a second call returns only what was sent since.
    std::vector<std::vector<uint32_t>> SentWords() {
        std::vector<std::vector<uint32_t>> out;
        for (const Testing::MsgPeerMessage& m : Sent()) {
            std::vector<uint32_t> words(m.record.size() / 4);
            std::memcpy(words.data(), m.record.data(), words.size() * 4);
            out.push_back(words);
        }
        return out;
    }
    // Types the text into the confirmation's entry; whether OK is then enabled.
    bool Type(const char16_t* text) {
        const HFrame dialog = Child(MERC_CHILD_CONFIRM);
        const HFrame edit = FrameGetChild(dialog, UI_CH_DELETE_CHILD_EDIT);
        CtlEditSetText(edit, text);
        // Notifies the dialog by hand so that it checks the entry again before the OK button is
        // read.
        FrameNotify(edit, CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
        return FrameIsEnabled(FrameGetChild(dialog, UI_CH_DELETE_CHILD_OK));
    }

    PrefTesting::PrefScope prefs;
    // Parent of the roster, so destroying it also ends a roster the test left open.
    HFrame root = 0;
    HFrame roster = 0;
};

TEST_F(MercenaryRosterTest, MakeTheCharacterAMercenaryThenDismissIt) {
    Open();
    EXPECT_EQ(Coded(MERC_TEXT_FREE), Info());
    EXPECT_TRUE(FrameIsEnabled(Child(MERC_CHILD_RANDOM)));
    EXPECT_FALSE(FrameIsEnabled(Child(MERC_CHILD_APPLY)));
    // Chatter 0 down once wraps to 13, then up twice to 1.
    FrameNotify(Child(MERC_CHILD_SPINNER), UI_CTL_SPIN_NOTIFY_DOWN, nullptr, nullptr);
    FrameNotify(Child(MERC_CHILD_SPINNER), UI_CTL_SPIN_NOTIFY_UP, nullptr, nullptr);
    FrameNotify(Child(MERC_CHILD_SPINNER), UI_CTL_SPIN_NOTIFY_UP, nullptr, nullptr);
    Pick(2);
    Click(MERC_CHILD_RANDOM);
    // The requests carry the hero id, not the slot: slot 2 maps to hero 30.
    const uint32_t hero = ConstCharGetMercenaryHero(2);
    EXPECT_EQ(30u, hero);
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{31, hero}, {86, hero, 2}}), SentWords());
    // Non-zero lookFlags mark the slot as taken; the client's own record has changed although the
    // test delivers no server reply.
    ASSERT_TRUE(CharCliHeroFind(hero)->lookFlags);
    EXPECT_EQ(Coded(8, CharCliHeroFind(hero)->name), Info());
    EXPECT_TRUE(FrameIsEnabled(Child(MERC_CHILD_APPLY)));
    EXPECT_FALSE(FrameIsShown(Child(MERC_CHILD_SPINNER)));
    // Another free slot: the character already serves in slot 2.
    Pick(5);
    EXPECT_EQ(Coded(MERC_TEXT_ALREADY), Info());
    EXPECT_FALSE(FrameIsEnabled(Child(MERC_CHILD_RANDOM)));
    // The slot count itself is the first slot.
    Pick(MERC_SLOTS);
    EXPECT_EQ(Coded(MERC_TEXT_ALREADY), Info());
    // Back to the character's own slot, where the apply button leads to the dismissal.
    Pick(2);
    Click(MERC_CHILD_APPLY);
    // Applying opens a confirmation that wants the name typed before its OK is enabled.
    ASSERT_TRUE(Child(MERC_CHILD_CONFIRM));
    EXPECT_FALSE(Type(u"Her"));
    EXPECT_TRUE(Type(u"  hero "));
    FrameNotify(FrameGetChild(Child(MERC_CHILD_CONFIRM), UI_CH_DELETE_CHILD_OK), CTL_BTN_NOTIFY_CLICKED,
                nullptr, nullptr);
    // The dismissal repeats the same pair of records, now with 0 as the last word.
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{31, hero}, {86, hero, 0}}), SentWords());
    EXPECT_EQ(Coded(MERC_TEXT_FREE), Info());
}

TEST_F(MercenaryRosterTest, TypedNameIsNormalisedButTheStoredOneIsNot) {
    struct NameCase {
        const char16_t* stored;
        const char16_t* typed;
        bool ok;
    };
    // The typed text loses its outer blanks, inner runs shrink to one blank and each word gets a
    // capital: "ada   lovelace" becomes "Ada Lovelace". The match is then exact, so a stored "ada
    // lovelace" cannot be met even by typing it letter for letter.
    const NameCase cases[] = {
        {u"Ada Lovelace", u"ada   lovelace", true},
        {u"Ada Lovelace", u"  Ada Lovelace  ", true},
        {u"Ada Lovelace", u"Ada", false},
        {u"ada lovelace", u"ada lovelace", false},  // the stored name is taken as it is
    };
    for (const NameCase& c : cases) {
        Open();
        const char16_t* name = c.stored;
        // Created directly under the code that Type looks up, with no hero needed. The parameter
        // is the address of the name pointer, so the procedure receives a pointer to a pointer.
        const HFrame dialog =
            FrameCreate(roster, 0x30, MERC_CHILD_CONFIRM, MercenaryNameConfirmProc, &name, nullptr);
        EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dialog, UI_CH_DELETE_CHILD_OK)));
        EXPECT_EQ(c.ok, Type(c.typed)) << Testing::Utf8(c.typed);
        // Takes the dialog with it, so the next case opens a fresh roster under the same root.
        FrameDestroy(roster);
    }
}

}  // namespace gmmerctest

}  // namespace GmMercenaryRosterTestLocal
