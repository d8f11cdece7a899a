// The friend table: client-only entries and what goes to the login server, friend ids reused last
// released first, the update, rename, value and status notifications with their interface
// messages and chat line, the lookups, and the refusal of hostile notifications.
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Game/Friend/FriendCli.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"
#include "Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Words = std::vector<uint32_t>;
using P = std::pair<uint32_t, Words>;

// Stands in for the server and the chat log: each request becomes one line of text, so a test
// compares content and order together.
struct Requests {
    std::vector<std::string> calls;
    std::vector<std::pair<uint32_t, std::u16string>> chat;
};
// The request and hook structs hold plain function pointers, whose lambdas cannot capture, so they
// reach the running test's record through this pointer.
Requests* s_requests;

// Keeps only the low part of each character, which is enough for the ASCII names used here.
std::string Narrow(const char16_t* text) {
    std::string out;
    for (; *text; ++text)
        out += char(*text);
    return out;
}

// One byte identifies an account here, because Payload::Guid puts the distinguishing number in the
// first byte.
std::string Hex(const uint8_t (&id)[16]) {
    return std::to_string(id[0]);
}

const FriendRequestOps kOps = {
    [](const char16_t* character, const char16_t* name, uint32_t category) {
        s_requests->calls.push_back("add " + Narrow(character) + " " + Narrow(name) + " " +
                                    std::to_string(category));
    },
    [](const uint8_t (&id)[16], const char16_t* name, uint32_t category) {
        s_requests->calls.push_back("category " + Hex(id) + " " + Narrow(name) + " " +
                                    std::to_string(category));
    },
    [](const uint8_t (&id)[16], const char16_t* name) {
        s_requests->calls.push_back("rename " + Hex(id) + " " + Narrow(name));
    },
    [](uint32_t status) { s_requests->calls.push_back("status " + std::to_string(status)); },
};

// The error code is added to this base, so error 12 gives text 4333 and a test can tell that the
// code reached the hook.
constexpr TextId ERROR_TEXT = 4321;
const FriendHooks kHooks = {
    [](uint32_t channel, const char16_t* text) {
        s_requests->chat.push_back({channel, text});
    },
    [](uint32_t error) { return TextId(ERROR_TEXT + error); },
};

// Payload writers in the layouts the game client posts.
class Payload {
public:
    Payload& Dword(uint32_t value) { return Raw(&value, 4); }
    // Zero gives the all-zero id that means no account. Any other number also marks the last byte,
    // so an id copied short of 16 bytes would not compare equal.
    Payload& Guid(uint8_t first) {
        uint8_t id[16] = {};
        id[0] = first;
        id[15] = first ? 0x5A : 0;
        return Raw(id, 16);
    }
    // A name of 20 or more characters fills the field and leaves no terminator, which is how the
    // refusal test builds a bad name; shorter ones are padded with zeros.
    Payload& Name(const std::u16string& name) {
        char16_t field[FRIEND_NAME_CHARS] = {};
        std::memcpy(field, name.data(), std::min<size_t>(name.size(), FRIEND_NAME_CHARS) * 2);
        return Raw(field, sizeof(field));
    }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    Payload& Raw(const void* data, size_t bytes) {
        const auto* p = static_cast<const uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), p, p + bytes);
        return *this;
    }
    std::vector<uint8_t> m_bytes;
};

Payload Update(uint32_t error, uint32_t category, uint8_t guid, const std::u16string& character,
               const std::u16string& name) {
    // The chained writers return a reference, so without the move the return would copy the bytes.
    return std::move(Payload().Dword(error).Dword(category).Guid(guid).Name(character).Name(name));
}
Payload Rename(uint32_t error, uint8_t guid, const std::u16string& name) {
    return std::move(Payload().Dword(error).Guid(guid).Name(name));
}
Payload Value(const std::u16string& name, uint32_t value) {
    // The three extra words make 56 bytes where the handler needs 44, so these tests also cover a
    // payload longer than its layout.
    return std::move(Payload().Name(name).Dword(value).Dword(0).Dword(0).Dword(0));
}
Payload Status(uint8_t guid, const std::u16string& name, const std::u16string& character, uint32_t status) {
    return std::move(Payload().Guid(guid).Name(name).Name(character).Dword(status));
}

// Gives each test a new table, with ids starting at 1, and records requests, chat lines, interface
// messages and log errors.
class FriendCliTest : public ::testing::Test {
protected:
    FriendCliTest() {
        // Set before the operations and hooks are installed, since their lambdas write through it.
        s_requests = &requests;
        FriendSetRequestOps(&kOps);
        FriendSetHooks(&kHooks);
        FriendTableInit();
        for (uint32_t id : {UI_MSG_FRIEND_ADDED, UI_MSG_FRIEND_REMOVED})
            sink.Listen(id, [id](const void* data, Testing::FrameMsgHeard* heard) {
                // An added message carries the record and a removed one just the id; both are
                // reduced to the id. It is copied during the broadcast, because the record may be
                // deleted later in the test.
                heard->words = {id == UI_MSG_FRIEND_ADDED ? static_cast<const FriendRec*>(data)->friendId
                                                          : *static_cast<const uint32_t*>(data)};
            });
        sink.Listen(UI_MSG_FRIEND_ERROR);
        sink.Listen(UI_MSG_FRIEND_CHANGED, [](const void* data, Testing::FrameMsgHeard* heard) {
            const auto* payload = static_cast<const FriendUiChanged*>(data);
            // The id is followed by the old category and old status, so {1, 2, 4} means entry 1
            // was ignored with an unknown status before the change.
            heard->words = {payload->record->friendId, payload->oldCategory, payload->oldStatus};
        });
        sink.Listen(UI_MSG_FRIEND_RENAME_RESULT, [](const void* data, Testing::FrameMsgHeard* heard) {
            const auto* payload = static_cast<const FriendUiRename*>(data);
            heard->words = {payload->error};
            heard->text = payload->name;
        });
    }
    ~FriendCliTest() override {
        // Destroying the table checks that it emptied completely and makes the next test start
        // again from id 1.
        FriendTableDestroy();
        FriendSetHooks(nullptr);
        FriendSetRequestOps(nullptr);
        s_requests = nullptr;
    }

    // Sends a payload and then walks the table's invariants, so each notification in these tests,
    // accepted or refused, is followed by a consistency check.
    bool Notify(uint32_t code, const Payload& payload) {
        const bool ok = FriendOnNotify(code, payload.Bytes().data(), uint32_t(payload.Bytes().size()));
        const char* reason = nullptr;
        EXPECT_TRUE(FriendCheckInvariants(&reason)) << reason << " after notification " << code;
        return ok;
    }
    // Expects one more error line, a false return and unchanged category counts. A refused rename
    // still sends its result to the interface, so those calls pass true to skip the check for
    // silence.
    void Refused(uint32_t code, const Payload& payload, bool broadcasts = false) {
        const size_t errors = log.Count(LOG_ERROR);
        sink.Clear();
        Words counts;
        for (uint32_t c = 0; c < FRIEND_CATEGORIES; ++c)
            counts.push_back(FriendGetCategoryCount(c));
        EXPECT_FALSE(Notify(code, payload));
        EXPECT_EQ(errors + 1, log.Count(LOG_ERROR)) << "notification " << code;
        if (!broadcasts) {
            EXPECT_TRUE(sink.Heard().empty()) << "notification " << code;
        }
        for (uint32_t c = 0; c < FRIEND_CATEGORIES; ++c)
            EXPECT_EQ(counts[c], FriendGetCategoryCount(c)) << "notification " << code;
    }
    // Also empties the sink, so each call returns only what was heard since the last one.
    std::vector<P> HeardAll() {
        std::vector<P> all;
        for (const Testing::FrameMsgHeard& heard : sink.Heard())
            all.push_back({heard.id, heard.words});
        sink.Clear();
        return all;
    }
    // Takes the calls and leaves an empty list, so the next comparison starts fresh.
    std::vector<std::string> Calls() { return std::exchange(requests.calls, {}); }

    Requests requests;
    Testing::CFrameMsgSink sink;
    Testing::LogCapture log;
};

TEST_F(FriendCliTest, ClientOnlyEntriesStayHereAndOthersGoToTheServer) {
    FriendAdd(u"Own", u"Alba", 3);
    FriendAdd(u"Own", u"Alba", 4);  // the name is taken: nothing happens
    const FriendRec* alba = FriendFindByName(u"Alba");
    ASSERT_NE(nullptr, alba);
    EXPECT_EQ(3u, alba->category);
    // A client-only entry starts with status 1, while one added by an update starts as unknown.
    EXPECT_EQ(1u, alba->status);
    EXPECT_EQ(1u, alba->friendId);
    EXPECT_EQ(std::vector<P>({{UI_MSG_FRIEND_ADDED, {1}}}), HeardAll());
    EXPECT_EQ(1u, FriendGetCategoryCount(3));

    // None of these is client-only, so each goes out as a request; 9 lies above the ignored
    // category and is sent as 3.
    FriendAdd(u"Own", u"Brin", 0);
    FriendAdd(u"Own", u"Brin", 1);
    FriendAdd(u"Own", u"Brin", 2);
    FriendAdd(u"Own", u"Brin", 9);
    EXPECT_EQ(
        std::vector<std::string>({"add Own Brin 0", "add Own Brin 1", "add Own Brin 2", "add Own Brin 3"}),
        Calls());
    // The server has not answered, so the table has no entry yet.
    EXPECT_EQ(nullptr, FriendFindByName(u"Brin"));

    // A client-only entry moved to the friends goes to the server and leaves until it comes back.
    FriendChangeCategory(1, 1);
    EXPECT_EQ(std::vector<std::string>({"add Own Alba 1"}), Calls());
    EXPECT_EQ(nullptr, FriendFindByName(u"Alba"));
    EXPECT_EQ(std::vector<P>({{UI_MSG_FRIEND_REMOVED, {1}}}), HeardAll());
    // The server's answer brings the entry back. It gets id 1 again because that was the last id
    // released.
    ASSERT_TRUE(Notify(38, Update(0, 1, 7, u"AlbaChar", u"Alba")));
    EXPECT_EQ(std::vector<P>({{UI_MSG_FRIEND_ADDED, {1}}}), HeardAll());
    EXPECT_EQ(FRIEND_STATUS_UNKNOWN, FriendFindByName(u"Alba")->status);
    EXPECT_EQ(0u, FriendGetCategoryCount(3));
    EXPECT_EQ(1u, FriendGetCategoryCount(1));
}

TEST_F(FriendCliTest, ReleasedIdsAreReusedLastReleasedFirst) {
    for (const char16_t* name : {u"A", u"B", u"C"})
        FriendAdd(u"Own", name, 4);
    // Releasing 3 and then 1 leaves 1 on top: D takes 1, E takes 3, and F finds none left and gets
    // the new id 4.
    FriendRemove(3);
    FriendRemove(1);
    FriendAdd(u"Own", u"D", 4);
    FriendAdd(u"Own", u"E", 4);
    FriendAdd(u"Own", u"F", 4);
    EXPECT_EQ(1u, FriendFindByName(u"D")->friendId);
    EXPECT_EQ(3u, FriendFindByName(u"E")->friendId);
    EXPECT_EQ(4u, FriendFindByName(u"F")->friendId);
    std::vector<uint32_t> ids;
    uint32_t iterator = 0;
    while (const FriendRec* rec = FriendEnum(&iterator))
        ids.push_back(rec->friendId);
    // The walk follows ids and not the order of adding, so D comes first although it was added
    // after B.
    EXPECT_EQ(Words({1, 2, 3, 4}), ids);
    EXPECT_TRUE(Calls().empty()) << "client-only entries never reach the server";
}

TEST_F(FriendCliTest, UpdatesAddChangeAndRemoveEntries) {
    // An unknown name with category 2 becomes an ignored entry.
    ASSERT_TRUE(Notify(38, Update(0, 2, 9, u"Grim", u"GrimAcct")));
    const FriendRec* grim = FriendFindByName(u"GrimAcct");
    ASSERT_NE(nullptr, grim);
    EXPECT_EQ(FRIEND_STATUS_UNKNOWN, grim->status);
    EXPECT_TRUE(FriendIsIgnored(u"Grim"));
    // The ignore check goes by character name; the friend name of the same entry does not count.
    EXPECT_FALSE(FriendIsIgnored(u"GrimAcct"));
    // The same bytes that Payload::Guid(9) writes.
    uint8_t id[16] = {};
    id[0] = 9;
    id[15] = 0x5A;
    EXPECT_EQ(grim, FriendFindByGuid(id));
    // Category 0 or an unknown category for an absent name does nothing.
    ASSERT_TRUE(Notify(38, Update(0, 0, 3, u"", u"Nobody")));
    ASSERT_TRUE(Notify(38, Update(0, 5, 3, u"", u"Nobody")));
    EXPECT_EQ(std::vector<P>({{UI_MSG_FRIEND_ADDED, {1}}}), HeardAll());

    // A present entry: a new character name is re-filed, the category follows, value cleared.
    ASSERT_TRUE(Notify(40, Value(u"GrimAcct", 77)));
    ASSERT_TRUE(Notify(38, Update(0, 1, 9, u"Grimmer", u"GrimAcct")));
    EXPECT_EQ(77u, grim->value) << "value is cleared only on becoming ignored";
    EXPECT_EQ(grim, FriendFindByCharacter(u"Grimmer"));
    EXPECT_EQ(nullptr, FriendFindByCharacter(u"Grim"));
    EXPECT_FALSE(FriendIsIgnored(u"Grimmer"));
    // The zero account and empty character name leave the held ones in place; only the category
    // changes, and becoming ignored clears the value.
    ASSERT_TRUE(Notify(38, Update(0, 2, 0, u"", u"GrimAcct")));
    EXPECT_EQ(0u, grim->value);
    ASSERT_TRUE(Notify(38, Update(0, 4, 0, u"", u"GrimAcct")));  // keep
    // Four messages for four notices: the value, the move to friends, the move back to ignored,
    // and the category 4 notice that changes nothing but is still announced.
    EXPECT_EQ(std::vector<P>({{UI_MSG_FRIEND_CHANGED, {1, 2, 4}},
                              {UI_MSG_FRIEND_CHANGED, {1, 2, 4}},
                              {UI_MSG_FRIEND_CHANGED, {1, 1, 4}},
                              {UI_MSG_FRIEND_CHANGED, {1, 2, 4}}}),
              HeardAll());
    EXPECT_EQ(1u, FriendGetCategoryCount(2));
    ASSERT_TRUE(Notify(38, Update(0, 0, 0, u"", u"GrimAcct")));
    EXPECT_EQ(std::vector<P>({{UI_MSG_FRIEND_REMOVED, {1}}}), HeardAll());
    // Removal must also take the entry out of the account table, which still held it because the
    // zero accounts above did not replace its id.
    EXPECT_EQ(nullptr, FriendFindByGuid(id));
    EXPECT_EQ(0u, FriendGetCategoryCount(2));
}

TEST_F(FriendCliTest, AnUpdateErrorPostsAChatLineThenTheError) {
    // The category asks for a friend entry, but a nonzero error ends the handling before anything
    // is added.
    ASSERT_TRUE(Notify(38, Update(12, 1, 0, u"", u"Vex")));
    ASSERT_EQ(1u, requests.chat.size());
    EXPECT_EQ(FRIEND_CHAT_CHANNEL, requests.chat[0].first);
    TArray<char16_t> expected;
    // Encodes the expected line with the same call and the text id 4321 + 12, so the test does not
    // depend on the encoding itself.
    TextEncodeToBuffer(&expected, ERROR_TEXT + 12, TEXT_PARAM_LITERAL1, u"Vex", TEXT_PARAM_END);
    EXPECT_EQ(std::u16string(expected.Ptr()), requests.chat[0].second);
    EXPECT_EQ(std::vector<P>({{UI_MSG_FRIEND_ERROR, {}}}), HeardAll());
    EXPECT_EQ(nullptr, FriendFindByName(u"Vex"));
}

TEST_F(FriendCliTest, RenameStatusAndServerRequests) {
    ASSERT_TRUE(Notify(38, Update(0, 1, 5, u"Char", u"Old")));
    HeardAll();
    // Id 1 is the entry just added. These calls only send requests: its name and category stay
    // until notifications change them.
    FriendRename(1, u"New");
    FriendRemove(1);
    FriendChangeCategory(1, 7);
    FriendSetPlayerStatus(2);
    // Removal is sent as category 0, and category 7 is sent as 3.
    EXPECT_EQ(std::vector<std::string>({"rename 5 New", "category 5 Old 0", "category 5 Old 3", "status 2"}),
              Calls());
    EXPECT_EQ(2u, FriendGetPlayerStatus());
    EXPECT_NE(nullptr, FriendFindByName(u"Old")) << "the server's notification removes it";

    ASSERT_TRUE(Notify(39, Rename(0, 5, u"New")));
    EXPECT_EQ(FriendGetByIndex(1), FriendFindByName(u"New"));
    EXPECT_EQ(nullptr, FriendFindByName(u"Old"));
    ASSERT_TRUE(Notify(39, Rename(0, 6, u"Other")));  // unknown account
    ASSERT_TRUE(Notify(39, Rename(3, 5, u"Third")));  // an error
    const std::vector<Testing::FrameMsgHeard> heard = sink.Heard();
    // The successful rename gives a change and a result; the unknown account and the error give
    // only a result each, so 2 + 1 + 1 = 4.
    ASSERT_EQ(4u, heard.size());
    EXPECT_EQ(UI_MSG_FRIEND_CHANGED, heard[0].id);
    EXPECT_EQ(UI_MSG_FRIEND_RENAME_RESULT, heard[1].id);
    EXPECT_EQ(u"New", heard[1].text);
    EXPECT_EQ(u"Other", heard[2].text);
    EXPECT_EQ(Words({3}), heard[3].words);
    EXPECT_EQ(FriendGetByIndex(1), FriendFindByName(u"New"));
    sink.Clear();

    ASSERT_TRUE(Notify(44, Status(5, u"New", u"Char2", 2)));
    EXPECT_EQ(2u, FriendGetByIndex(1)->status);
    EXPECT_EQ(FriendGetByIndex(1), FriendFindByCharacter(u"Char2"));
    // Status 7 is outside the known range and is stored as unknown; the empty name and zero
    // account keep what the entry has.
    ASSERT_TRUE(Notify(44, Status(0, u"New", u"", 7)));
    EXPECT_EQ(FRIEND_STATUS_UNKNOWN, FriendGetByIndex(1)->status);
    // The second message reports old status 2, which the first notification had set.
    EXPECT_EQ(std::vector<P>({{UI_MSG_FRIEND_CHANGED, {1, 1, 4}}, {UI_MSG_FRIEND_CHANGED, {1, 1, 2}}}),
              HeardAll());
    ASSERT_TRUE(Notify(44, Status(0, u"Absent", u"", 1)));
    ASSERT_TRUE(Notify(41, Payload()));  // other codes are not the friend table's
    EXPECT_TRUE(HeardAll().empty());

    // Clearing also resets the player's own status, set to 2 above.
    FriendClear();
    EXPECT_EQ(FRIEND_STATUS_UNKNOWN, FriendGetPlayerStatus());
    EXPECT_EQ(0u, FriendGetCategoryCount(1));
}

TEST_F(FriendCliTest, HostileNotificationsAreRefused) {
    ASSERT_TRUE(Notify(38, Update(0, 1, 5, u"Char", u"Held")));
    ASSERT_TRUE(Notify(38, Update(0, 1, 6, u"Char2", u"Mine")));
    // Four bytes are fewer than any of the four layouts needs.
    for (uint32_t code : {38u, 39u, 40u, 44u})
        Refused(code, Payload().Dword(0));                        // short
    // The name has 21 characters, so the 20 that fit leave no room for a terminator.
    Refused(38, Update(0, 1, 0, u"", u"abcdefghijklmnopqrstu"));  // no terminator
    // The friend name is valid and its entry exists, so the bad character name alone must stop the
    // status from being applied.
    Refused(44, Status(5, u"Held", u"abcdefghijklmnopqrstu", 1));
    Refused(38, Update(0, 1, 0, u"Char3", u""));  // no friend name
    // Account 6 belongs to Mine, so taking the name Held would give two entries one friend name.
    Refused(39, Rename(0, 6, u"Held"), true);     // another entry's name
    Refused(39, Rename(0, 6, u""), true);
    EXPECT_NE(nullptr, FriendFindByName(u"Mine"));
    // Two entries exist already, so counting from 2 fills the table to exactly 1024. The three
    // letters are the digits of i in base 26, lowest first, which keeps the names distinct: 700
    // gives NYAB.
    for (uint32_t i = 2; i < FRIEND_ENTRIES_MAX; ++i) {
        const std::u16string name = u"N" + std::u16string(1, char16_t('A' + i % 26)) +
                                    std::u16string(1, char16_t('A' + i / 26 % 26)) +
                                    std::u16string(1, char16_t('A' + i / 676));
        FriendAdd(u"Own", name.c_str(), 3);
    }
    // A valid new friend that is refused only because the table is full.
    Refused(38, Update(0, 1, 0, u"", u"OneTooMany"));
}

}  // namespace
