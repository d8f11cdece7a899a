// The guild window's tests' start: the interface fixture with the guild and item clients over
// message harnesses, the window's context, and readers of what the window shows and says.
#pragma once

#include "Base/Rtl/Time.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Comm/CommCli.h"
#include "Game/Const/Const.h"
#include "Game/Guild/GuildCli.h"
#include "Game/Item/ItemCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Game/Guild/GuildWindow.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Game/Ui/UiError.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"
#include "Testing/CodedTree.h"
#include "Testing/FakeClock.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

// The mission client's row handler for the map-info message {player id, map id, map kind,
// district, language, observe}: how the tests give the mission client a map.
bool MissionCliRecvMapInfo(const void* record, void* param);

namespace GuildTesting {

inline constexpr uint32_t GUILD_PROTOCOL = 0x7C;
inline constexpr uint32_t ITEM_PROTOCOL = 0x76;
// The item messages in SetUp and Gold must name the same inventory, or the gold would not reach
// the one the tests set up.
inline constexpr uint32_t INV = 12;
// Also the first byte of the own guild's key, which lets a test recognise that key in a travel
// message.
inline constexpr uint32_t OWN = 3;

struct Key {
    uint8_t bytes[16];
};

// A test first delivers the guild's state, then calls Open, then reads frames or the messages kept
// by the harness and the sink. State may also arrive while the window is open, to check that it
// follows.
class GuildWindowTest : public UiTesting::UiTest {
protected:
    // The clients get their connections before the first message is delivered, and the context
    // exists before a test can open the window.
    void SetUp() override {
        UiTest::SetUp();
        TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000);
        guild = std::make_unique<Testing::CCliMsgHarness>(GUILD_PROTOCOL, guildRows.send, guildRows.sendCount,
                                                          guildRows.recv, guildRows.recvCount);
        GuildCliSetConn(guild->Conn());
        items = std::make_unique<Testing::CCliMsgHarness>(ITEM_PROTOCOL, itemRows.send, itemRows.sendCount,
                                                          itemRows.recv, itemRows.recvCount);
        ItemCliSetConn(items->Conn());
        ASSERT_TRUE(items->Deliver({324, INV, 0}));
        MissionCliSetPlayerName(u"Me");
        // Neither a hall nor region 1, so travel is not ruled out by the map unless a test changes
        // it.
        Map(MapOf(false, false));
        GuildContextCreate();
        sink = std::make_unique<Testing::CFrameMsgSink>();
        sink->Listen(UI_MSG_COMM_MESSAGE, [](const void* data, Testing::FrameMsgHeard* heard) {
            const auto* message = static_cast<const CommUiMessage*>(data);
            heard->words = {message->commType};
            const std::string tree = Testing::CodedTree(message->codedText);
            heard->text.assign(tree.begin(), tree.end());
        });
        // Keeps the key's first byte, or 0 for a null key. Keys from K carry their id there, so
        // the word heard is the guild's id or the invitation's number.
        sink->Listen(UI_MSG_TRAVEL_TO_KEY, [](const void* data, Testing::FrameMsgHeard* heard) {
            heard->words = {data ? static_cast<const uint8_t*>(data)[0] : 0u};
        });
        sink->Listen(UI_MSG_TRAVEL_NO_MAP);
        // The name is copied while the message is being handled, because the test reads it later,
        // when the sender's pointer may be gone.
        sink->Listen(UI_MSG_PLAYER_NAME_SELECT, [](const void* data, Testing::FrameMsgHeard* heard) {
            heard->text = Testing::CopyWideText(static_cast<const char16_t*>(data));
        });
    }
    // The window goes first, while the clients and the context it uses still exist. Error dialogs
    // hang from the root, not from the window, so they are dropped separately.
    void TearDown() override {
        Close();
        DropErrors();
        sink.reset();
        GuildCliReset();
        GuildCliSetConn(nullptr);
        ItemCliReset();
        ItemCliSetConn(nullptr);
        MissionCliSetPlayerName(u"");
        GuildContextDestroy();
        FrameReleaseDeadIds();
        UiTest::TearDown();
    }

    // A map of type 4 (a guild hall) or another, in region 1 or outside it.
    static uint32_t MapOf(bool hall, bool region1) {
        // Both conditions must match exactly, so MapOf(false, false) rejects a hall as well as a
        // map in region 1. Ids start at 1, which leaves 0 to report that none was found.
        for (uint32_t id = 1; id < MISSIONS; ++id) {
            const ConstMission* row = ConstMissionGetClientData(id);
            if (row && (row->type == 4) == hall && (row->group == 1) == region1)
                return id;
        }
        ADD_FAILURE() << "no such map";
        return 0;
    }
    static void Map(uint32_t mapId) {
        const uint32_t record[] = {409, 1, mapId, 0, 3, 2, 0};
        ASSERT_TRUE(::MissionCliRecvMapInfo(record, nullptr));
    }

    // ---- The server ----
    void Deliver(std::initializer_list<uintptr_t> values) {
        // The values are pointer-sized because a message mixes numbers with addresses of texts and
        // keys. A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(guild->Deliver(values)) << *values.begin();
    }
    const Key& K(uint8_t first) {
        // A deque keeps its elements in place when it grows, so addresses already handed to
        // messages stay valid until the test ends. Two calls with the same first byte give equal
        // keys at different addresses, which is how a later message names an earlier invitation.
        keys.push_back({});
        keys.back().bytes[0] = first;
        keys.back().bytes[15] = 0xA5;
        return keys.back();
    }
    // A guild record: 288 {id, key, name, tag, status, cape x7, faction, points, flags}.
    void Info(uint32_t guildId, uint32_t status, const char16_t* name, uint32_t faction = 1,
              uint32_t points = 0) {
        Deliver({288, guildId, uintptr_t(K(uint8_t(guildId)).bytes), uintptr_t(name), uintptr_t(u"TG"),
                 status, 1, 2, 3, 4, 5, 6, 7, faction, points, 0});
    }
    // The own guild with the player's rank, and the first whole state.
    void Own(uint32_t rank, uint32_t status = 45) {
        // The record comes before the message that makes this guild the player's own, and the rank
        // follows. Both messages carry a key with the same bytes.
        Info(OWN, status, u"Own Guild", 1, 50);
        Deliver({280, OWN, uintptr_t(K(OWN).bytes), rank});
        Deliver({285, rank});
    }
    // Until this message the window stays empty; see the first window test.
    void Ready() { Deliver({284}); }
    // 295 {name, shown name, third name, text, -, minutes offline, date, presence, rank}.
    void Member(const char16_t* name, uint32_t rank, uint32_t presence, uint32_t minutes = 0) {
        // A presence of 0 means offline, and the minutes then place the member among the other
        // offline ones.
        Deliver({295, uintptr_t(name), uintptr_t(u""), uintptr_t(u"Third"), uintptr_t(u""), 0, minutes,
                 0x20002, presence, rank});
    }
    // 291 {key, guild name, tag, inviter, date, age in minutes, kind}.
    void Invite(uint8_t key, const char16_t* guildName, uint32_t kind, uint32_t age = 0) {
        Deliver({291, uintptr_t(K(key).bytes), uintptr_t(guildName), uintptr_t(u"TG"), uintptr_t(u"Inviter"),
                 0x30003, age, kind});
    }
    void Alliance(uint32_t guildId, uint32_t kind) {
        // The kinds are 3 for the leading guild, 2 for a member and 1 for an invited one.
        Deliver({278, guildId, uintptr_t(K(uint8_t(guildId)).bytes), kind, 0x10001});
    }
    // Code 0 is success; other codes select a failure text.
    void Reply(uint32_t id, uint32_t code) { Deliver({306, id, code}); }
    // Amounts add up: 100 followed by 899 leaves 999.
    void Gold(uint32_t amount) { ASSERT_TRUE(items->Deliver({320, INV, amount})); }
    // The ids of the messages the client sent, and their first word.
    std::vector<std::pair<uint32_t, uint32_t>> Sent() {
        // Reading takes the messages out of the harness, so a second read finds just what was sent
        // in between. Tests call guild->Sent() alone to discard earlier traffic.
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const Testing::MsgPeerMessage& m : guild->Sent()) {
            uint32_t word = 0;
            // The word sits behind the 4-byte message id; a record too short to hold it gives 0.
            if (m.record.size() >= 8)
                std::memcpy(&word, m.record.data() + 4, 4);
            out.push_back({m.id, word});
        }
        return out;
    }
    // The request id a message carries as its last word.
    std::vector<uint32_t> SentIds() {
        // Collects the message ids in sending order, and empties the harness as Sent does.
        std::vector<uint32_t> ids;
        for (const Testing::MsgPeerMessage& m : guild->Sent())
            ids.push_back(m.id);
        return ids;
    }

    // ---- The window ----
    HFrame Open() {
        window = FrameCreate(m_parent, 0, 33, GuildWindowProc, nullptr, nullptr);
        FrameSetRect(window, {0, 0}, {640, 480});
        FrameLayoutRun();
        return window;
    }
    void Close() {
        // Safe to call twice: a test may close the window itself before TearDown does, and the id
        // is set to 0 afterwards.
        if (window && FrameIsValid(window))
            FrameDestroy(window);
        window = 0;
    }
    // Looked up anew on each call, since the window replaces this child when the player joins or
    // leaves a guild. It is 0 before the first whole state.
    HFrame Content() const { return FrameGetChild(window, 0); }
    HFrame Pages() const { return FrameGetChild(Content(), GUILD_NAV_PAGES); }
    HFrame Page(uint32_t page) const { return FrameGetChild(Pages(), page); }
    HFrame Members() const { return FrameGetChild(Page(GUILD_PAGE_ROSTER), GUILD_ROSTER_MEMBERS); }
    HFrame Category(uint32_t rank) const { return GuildMembersFindCategory(Members(), rank); }
    GuildCategoryView View(uint32_t rank) const {
        GuildCategoryView view = {};
        EXPECT_TRUE(GuildCategoryGetView(Category(rank), &view)) << "rank " << rank;
        return view;
    }
    std::vector<uint32_t> Slots(uint32_t rank) const {
        uint32_t slots[64];
        // The count is capped at the array's 64 places before it is used as a range.
        const uint32_t n = GuildCategoryGetSlots(Category(rank), slots, 64);
        return std::vector<uint32_t>(slots, slots + std::min(n, 64u));
    }
    static std::string Tree(CodedString coded) { return Testing::CodedTree(coded); }
    static std::string TextOf(HFrame text) {
        // The two text classes need different getters, so the class is asked first. A frame
        // without text gives an empty string.
        TArray<char16_t> coded;
        if (FrameHasClass(text, CtlTextMlProc))
            CtlTextMlGetCodedText(text, &coded);
        else
            CtlTextGetCodedText(text, &coded);
        return coded.Count() ? Tree(coded.Ptr()) : std::string();
    }
    static std::string BoxText(HFrame box) {
        TArray<char16_t> coded;
        CtlTextMlGetCodedText(CtlViewGetPage(FrameGetChild(box, 1)), &coded);
        return coded.Count() ? Tree(coded.Ptr()) : std::string();
    }
    static bool Shown(HFrame parent, uint32_t code) { return FrameIsShown(FrameGetChild(parent, code)); }
    static bool Enabled(HFrame parent, uint32_t code) { return FrameIsEnabled(FrameGetChild(parent, code)); }
    static void Click(HFrame parent, uint32_t code) {
        // Notifies as the button would, without mouse input, so a test that cares whether the
        // button can be used has to check Enabled as well.
        FrameNotify(FrameGetChild(parent, code), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    }
    // Answers an open confirmation of a parent.
    static void Confirm(HFrame parent, uint32_t code, bool yes = true) {
        const HFrame box = FrameGetChild(parent, code);
        ASSERT_TRUE(box) << "no confirmation";
        FrameNotify(box, yes ? GUILD_CONFIRM_YES : GUILD_CONFIRM_NO, nullptr, nullptr);
    }
    // The texts of the error dialogs shown since the last call, which are then closed.
    std::vector<std::string> Errors() {
        std::vector<std::string> out;
        std::vector<HFrame> dead;
        // Relation 1 gives the first child and 5 the one after f. The dialogs are destroyed after
        // the walk, because destroying f would break the step to its sibling.
        for (HFrame f = FrameGetRelative(m_root, 1, 0); f; f = FrameGetRelative(m_root, 5, f))
            if (FrameHasClass(f, UiErrorProc)) {
                out.push_back(BoxText(FrameGetChild(f, UI_ERROR_CHILD_BOX)));
                dead.push_back(f);
            }
        for (HFrame f : dead)
            FrameDestroy(f);
        return out;
    }
    void DropErrors() { Errors(); }
    // The chat lines heard since the last call.
    std::vector<std::string> Chat() {
        // Lines read "type:text", as in "10:1841('Bob')". Reading does not clear them;
        // sink->Clear() does, so a repeated call returns the same lines again.
        std::vector<std::string> out;
        for (const Testing::FrameMsgHeard& heard : sink->Heard())
            if (heard.id == UI_MSG_COMM_MESSAGE)
                out.push_back(std::to_string(heard.words[0]) + ":" +
                              std::string(heard.text.begin(), heard.text.end()));
        return out;
    }
    std::vector<uint32_t> Heard(uint32_t id) {
        std::vector<uint32_t> out;
        for (const Testing::FrameMsgHeard& heard : sink->Heard())
            if (heard.id == id)
                out.push_back(heard.words.empty() ? 0 : heard.words[0]);
        return out;
    }

    // Declared ahead of the harnesses that take pointers to these rows, so they are destroyed
    // after them.
    Testing::CliRows<GuildCliSendRows, GuildCliRecvRows> guildRows;
    Testing::CliRows<ItemCliSendRows, ItemCliRecvRows> itemRows;
    std::unique_ptr<Testing::CCliMsgHarness> guild;
    std::unique_ptr<Testing::CCliMsgHarness> items;
    std::unique_ptr<Testing::CFrameMsgSink> sink;
    std::deque<Key> keys;
    HFrame window = 0;
};

}  // namespace GuildTesting
