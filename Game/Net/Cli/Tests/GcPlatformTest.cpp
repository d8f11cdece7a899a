/*
 * Checks the client's platform layer against a fake store platform that records the calls made to
 * it and queues its answers. A test sets the fake's fields, installs it and then calls
 * GcPlatformInit, so that the start already meets the chosen answers. Queued ticket answers and
 * text input dismissals come out of OsInputOskPoll, so a test polls before it looks at what
 * arrived. Tests of a running platform share the GcPlatformBound fixture; tests of the start
 * itself call init and shutdown directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/Os/Input/OsInput.h"
#include "Base/Rtl/Log.h"
#include "Engine/Text/Text.h"
#include "Game/Net/Cli/GcPlatform.h"
#include "Platform/StorePlatform/FakeStorePlatform.h"
#include "Testing/LogCapture.h"
#include "Testing/Testing.h"

namespace {

struct TicketLog {
    std::vector<std::string> tickets;  // "<none>" for a missing ticket
};

// A missing ticket is told by a null ticket and not by the error field, which must be 0 here even
// for a failed response.
void OnTicket(const GcPlatformTicketResult& result, void* param) {
    EXPECT_EQ(result.error, 0u);
    static_cast<TicketLog*>(param)->tickets.push_back(result.ticket ? result.ticket : "<none>");
}

void OnInput(const OsInputEvent& event, void* param) {
    static_cast<std::vector<OsInputEvent>*>(param)->push_back(event);
}

// Both members outlive the shutdown: TearDown runs before the fixture is destroyed, so the fake
// and the log passed as param are still there.
class GcPlatformBound : public ::testing::Test {
protected:
    FakeStorePlatform fake;
    TicketLog ticketLog;
    void SetUp() override {
        fake.accountId = 0x0110000100003039ull;
        fake.appId = 480;
        fake.ticket = {0x00, 0xFF, 0x1A, 0xB2};
        fake.Install();
        bool failure = true;
        ASSERT_TRUE(GcPlatformInit(&failure, OnTicket, &ticketLog));
        EXPECT_FALSE(failure);
    }
    void TearDown() override { GcPlatformShutdown(); }
};

}  // namespace

TEST(GcPlatform, WithoutThePlatformNothingIsAvailableAndTheStartGoesOn) {
    Testing::LogCapture log;
    // Starts true so that the check after the call proves GcPlatformInit wrote false.
    bool failure = true;
    EXPECT_FALSE(GcPlatformInit(&failure, OnTicket, nullptr));
    EXPECT_FALSE(failure);
    EXPECT_EQ(0u, log.Count(LOG_ERROR));
    EXPECT_FALSE(GcPlatformIsSteamDeck());
    EXPECT_STREQ(GcPlatformGetUserName(), "");
    EXPECT_EQ(OsInputOskTextInput(1, u"", 0, 0, OsInputRect{0, 0, 10, 10}, 0), 0u);
    GcPlatformShutdown();
}

TEST(GcPlatform, NotStartedFromThePlatformUndoesTheBinding) {
    FakeStorePlatform fake;
    fake.initResult = 1;
    fake.Install();
    Testing::LogCapture log;
    bool failure = true;
    EXPECT_FALSE(GcPlatformInit(&failure, OnTicket, nullptr));
    EXPECT_TRUE(log.Contains("Failed to initialize Steam - VH probably not launched from Steam"));
    // A failed Init is still followed by Shutdown, and no callback stays registered.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"Init", "Shutdown"}));
    EXPECT_EQ(fake.registered, 0u);
}

// The top byte is the universe, the next four bits choose the letter and the low 32 bits are the
// number. 0x0110000100003039 splits into universe 1, type 1 (U) and 0x3039 = 12345. Type 2 has no
// letter here and gives a question mark.
TEST(GcPlatform, AccountIdTextCarriesTypeUniverseAndNumber) {
    struct Case {
        uint64_t id;
        const char* text;
    } cases[] = {
        {0x0110000100003039ull, "[U:1:12345]"}, {0x0130000000000007ull, "[G:1:7]"},
        {0x0240000000000001ull, "[A:2:1]"},     {0x0170000000000000ull, "[g:1:0]"},
        {0x01A0000000000002ull, "[a:1:2]"},     {0x0120000000000003ull, "[?:1:3]"},
    };
    for (const Case& c : cases) {
        char text[64];
        GcPlatformFormatAccountId(text, sizeof(text), c.id);
        EXPECT_STREQ(text, c.text) << std::hex << c.id;
    }
}

// The user name is the whole 64-bit account id in decimal, not the number inside the brackets of
// the logged form.
TEST_F(GcPlatformBound, LogsTheAccountAndNamesTheProvider) {
    // The log lines were written in SetUp; the user name and the static answers are checked here.
    EXPECT_STREQ(GcPlatformGetUserName(), "76561197960278073");
    EXPECT_EQ(std::u16string(GcPlatformGetProviderName()), u"Steam");
    EXPECT_TRUE(GcPlatformHasCredentialStore());
    EXPECT_FALSE(GcPlatformRequiresLink());
    EXPECT_FALSE(GcPlatformIsSteamDeck());
    fake.steamDeck = true;
    EXPECT_TRUE(GcPlatformIsSteamDeck());
    EXPECT_EQ(fake.registered, 3u);
}

TEST(GcPlatform, InitLogsAccountAndApplication) {
    FakeStorePlatform fake;
    fake.accountId = 0x0110000100003039ull;
    fake.appId = 480;
    fake.displayName = "Rook";
    fake.Install();
    Testing::LogCapture log;
    bool failure = false;
    ASSERT_TRUE(GcPlatformInit(&failure, OnTicket, nullptr));
    EXPECT_TRUE(log.Contains("Steam Account Id [U:1:12345] (76561197960278073)"));
    EXPECT_TRUE(log.Contains("User Rook; Steam App Id 480"));
    GcPlatformShutdown();
    // The shutdown takes back all the callbacks that the start registered.
    EXPECT_EQ(fake.registered, 0u);
    EXPECT_EQ(fake.calls.back(), "Shutdown");
}

TEST_F(GcPlatformBound, TicketArrivesAsLowerCaseHexOnItsOwnResponse) {
    // Sets the handle the fake gives out next; a response counts only if it carries this handle.
    fake.nextTicketHandle = 7;
    GcPlatformRequestTicket();
    EXPECT_EQ(fake.calls.back(), "RequestTicket auth");
    EXPECT_EQ(GcPlatformGetTicket(), nullptr);

    fake.QueueTicketResponse(6, 1);  // another request's answer
    fake.QueueTicketResponse(7, 1);
    // The null param works because no input event is due in this poll; OnInput would dereference
    // it.
    OsInputOskPoll(OnInput, nullptr);
    ASSERT_EQ(ticketLog.tickets, (std::vector<std::string>{"00ff1ab2"}));
    EXPECT_STREQ(GcPlatformGetTicket(), "00ff1ab2");

    // A new request cancels the pending handle; a failed response gives no ticket.
    fake.nextTicketHandle = 8;
    GcPlatformRequestTicket();
    // The cancel comes before the new request, so it is the last but one call.
    EXPECT_EQ(fake.calls[fake.calls.size() - 2], "CancelTicket 7");
    fake.QueueTicketResponse(8, 2);
    OsInputOskPoll(OnInput, nullptr);
    EXPECT_EQ(ticketLog.tickets.back(), "<none>");
    EXPECT_EQ(GcPlatformGetTicket(), nullptr);

    // The failed response left no ticket, but handle 8 is still held and has to be cancelled.
    GcPlatformCancelTicket();
    EXPECT_EQ(fake.calls.back(), "CancelTicket 8");
}

TEST_F(GcPlatformBound, RequestWithoutHandleReportsMissingTicketAtOnce) {
    // With handle 0 no response can follow, so the callback runs inside the request and the test
    // needs no poll.
    fake.nextTicketHandle = 0;
    GcPlatformRequestTicket();
    EXPECT_EQ(ticketLog.tickets, (std::vector<std::string>{"<none>"}));
}

TEST_F(GcPlatformBound, TextInputKeepsTheOpenOneAndReportsItsDismissal) {
    // The rectangle is left, top, right, bottom, while the platform gets position and size in
    // whole numbers: the width 110 - 10.5 = 99.5 becomes 99 and the height is 50 - 20 = 30.
    OsInputRect field{10.5f, 20.f, 110.f, 50.f};
    uint32_t first = OsInputOskTextInput(1, u"", 0, 0, field, 0);
    EXPECT_NE(first, 0u);
    EXPECT_EQ(fake.calls.back(), "ShowTextInput 2 10 20 99 30");
    size_t callCount = fake.calls.size();
    // While an input is open, a second request returns its handle and makes no platform call, even
    // for another kind.
    EXPECT_EQ(OsInputOskTextInput(4, u"", 0, 0, field, 0), first);
    EXPECT_EQ(fake.calls.size(), callCount);

    std::vector<OsInputEvent> events;
    fake.QueueTextInputDismissed();
    OsInputOskPoll(OnInput, &events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, static_cast<uint32_t>(OS_INPUT_OSK_DISMISSED));
    EXPECT_EQ(events[0].value, first);

    uint32_t second = OsInputOskTextInput(3, u"", 0, 0, field, 0);
    EXPECT_NE(second, first);
    EXPECT_EQ(fake.calls.back(), "ShowTextInput 3 10 20 99 30");
    OsInputOskHide();  // closes the open input
    EXPECT_EQ(fake.calls.back(), "DismissTextInput");

    // The failing show is reached only because the hide above closed the second input; otherwise
    // its handle would come back. The platform is asked, and its refusal gives 0.
    fake.showTextInputResult = false;
    EXPECT_EQ(OsInputOskTextInput(2, u"", 0, 0, field, 0), 0u);
    EXPECT_EQ(fake.calls.back(), "ShowTextInput 0 10 20 99 30");
}

TEST(GcPlatform, WithoutThePlatformFlagTheTextInputIsNotOffered) {
    FakeStorePlatform fake;
    fake.platformFlag = 0x100;  // only the low byte counts
    fake.Install();
    bool failure = false;
    ASSERT_TRUE(GcPlatformInit(&failure, OnTicket, nullptr));
    // The low byte of 0x100 is zero, so no input is offered although the start succeeded.
    EXPECT_EQ(OsInputOskTextInput(1, u"", 0, 0, OsInputRect{0, 0, 10, 10}, 0), 0u);
    GcPlatformShutdown();
}

TEST(GcPlatform, StringsAreCodedTextsOfTheirIds) {
    EXPECT_EQ(std::u16string(GcPlatformGetString(0)), std::u16string(u"\xDABF\x0105"));
    // Listed in the order of the string numbers 1 to 9, which is not the numeric order of the text
    // ids.
    const TextId ids[] = {79626, 79624, 79627, 79628, 79629, 79630, 79631, 79632, 79625};
    for (uint32_t i = 1; i <= 9; ++i) {
        std::u16string expected = TextEncodeId(ids[i - 1]);
        EXPECT_EQ(std::u16string(GcPlatformGetString(i)), expected) << i;
    }
    EXPECT_ASSERT(GcPlatformGetString(10), "No valid case for switch variable 'string'");
}
