// The trade client through a keyed loopback link: the protocol tables, the requests with their
// local conditions and what each sends, the server's answers and the partner's offer with their
// interface messages, the trade's end, the reset, and the refusal of hostile server values.
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Game/Trade/TradeCliInt.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliTest.h"
#include "Testing/FakeClock.h"
#include "Testing/LogCapture.h"
#include "Testing/PropScope.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace TradeCliTestLocal {

namespace {

constexpr uint32_t PROTOCOL = 0x78;
constexpr uint32_t PARTNER = 4242;

using Words = std::vector<uint32_t>;
using P = std::pair<uint32_t, Words>;

// Pairs each interface message with the number of words it carries, for the sink to record.
// UI_MSG_TRADE_OPENED has two: how the trade opened and the partner's id.
const std::pair<uint32_t, uint32_t> kMsgs[] = {
    {UI_MSG_TRADE_ITEM_ADDED, 1},       {UI_MSG_TRADE_ITEM_REMOVED, 1},
    {UI_MSG_TRADE_CANCELED, 0},         {UI_MSG_TRADE_PARTNER_OFFERED, 0},
    {UI_MSG_TRADE_COMPLETED, 0},        {UI_MSG_TRADE_OPENED, 2},
    {UI_MSG_TRADE_PARTNER_NOTICE, 0},   {UI_MSG_TRADE_PARTNER_OFFER_CLEARED, 0},
    {UI_MSG_TRADE_RESULT_3, 0},         {UI_MSG_TRADE_OFFER_COUNT, 1},
    {UI_MSG_TRADE_REQUEST_REJECTED, 0}, {UI_MSG_TRADE_REQUEST_ACCEPTED, 0},
};

// Connects the trade client to the loopback link and listens for its interface messages. Tests
// deliver server messages as a list, the message id first and then its fields, and compare what
// was sent and heard.
class TradeCliTest : public Testing::CCliTest {
protected:
    TradeCliTest() : CCliTest(PROTOCOL, TradeCliSendRows, TradeCliRecvRows, TradeClient::CheckInvariants) {
        TradeCliSetConn(harness.Conn());
        for (const auto& [id, words] : kMsgs)
            sink.Listen(id, words);
    }
    // The client's state outlives a test, so it is cleared here. The name needs its own call
    // because the reset keeps it, and the connection is dropped last.
    ~TradeCliTest() override {
        TradeCliReset();
        TradeCliSetPartnerName(nullptr);
        TradeCliSetConn(nullptr);
    }

    // A message that must be refused: one error line, nothing heard, nothing sent or changed.
    void Refused(const std::vector<uintptr_t>& values) {
        // Taken before the delivery, so the comparison below shows whether the refused message
        // changed them.
        const uint32_t flags = TradeCliGetFlags();
        const bool pending = TradeCliIsRequestPending();
        if (!ExpectRefused(values))
            return;
        EXPECT_TRUE(SentWords().empty()) << "message " << values[0];
        EXPECT_EQ(flags, TradeCliGetFlags()) << "message " << values[0];
        EXPECT_EQ(pending, TradeCliIsRequestPending()) << "message " << values[0];
    }
    // Opens a trade through message 5, which the client does not answer, and forgets the resulting
    // interface message so that a test starts with empty records.
    void Open() {
        ASSERT_TRUE(Deliver({5, PARTNER}));
        Clear();
    }
    // An own item offered and accepted.
    void Offer(uint32_t itemId, uint32_t quantity) {
        // Needs no other request pending. The accepting result puts the item into the own offer
        // and ends the request, so calls can follow one another.
        ASSERT_TRUE(TradeCliAddItem(itemId, quantity));
        ASSERT_TRUE(Deliver({1, TRADE_RESULT_ACCEPTED}));
        Clear();
    }
    void Clear() {
        sink.Clear();
        // Reading the sent messages also removes them; the result is dropped on purpose.
        harness.Sent();
    }
    // Flattens the own offer into gold followed by an id and quantity for each item, so one
    // comparison covers amounts and order. Gold 9 with three of item 77 gives {9, 77, 3}, and an
    // empty offer gives {0}.
    Words OwnItems() {
        uint32_t gold = 0, count = 0;
        const TradeItem* items = nullptr;
        TradeCliGetOwnOffer(&gold, &count, &items);
        Words words = {gold};
        for (uint32_t i = 0; i < count; ++i)
            words.insert(words.end(), {items[i].itemId, items[i].quantity});
        return words;
    }
    // Uses the same layout as OwnItems, for the partner's side.
    Words PartnerItems() {
        uint32_t gold = 0, count = 0;
        const TradeItem* items = nullptr;
        TradeCliGetPartnerOffer(&gold, &count, &items);
        Words words = {gold};
        for (uint32_t i = 0; i < count; ++i)
            words.insert(words.end(), {items[i].itemId, items[i].quantity});
        return words;
    }
};

TEST_F(TradeCliTest, ProtocolTablesMatchTheirRowsAndFieldWords) {
    // A row is the message id followed by one word per field. The add request {2, 77, 3} thus fits
    // {2, 0x404, 0x104}: the item id in the first field, the quantity in the second.
    const std::vector<Words> send = {{1}, {0, 0x404},        {7}, {2, 0x404, 0x104},
                                     {4}, {5, 0x404, 0x104}, {6}, {3, 0x404}};
    const std::vector<Words> recv = {{1, 0x104}, {9}, {3, 0x404}, {4, 0x404, 0x104}, {0, 0x404}, {5, 0x404},
                                     {6},        {7}, {8},        {2, 0x104, 0x404}};
    ExpectRowWords(send, recv);
}

TEST_F(TradeCliTest, EachRequestSendsItsMessageAndWaitsForItsAnswer) {
    Open();
    // Pins each request to its id: set gold 3, submit 7, accept 4, remove gold 6, add 2, remove 5,
    // close 1.
    EXPECT_TRUE(TradeCliSetGold(500));
    // Reading takes the sent messages away, so a later check sees only what was sent since.
    EXPECT_EQ(std::vector<Words>({{3, 500}}), SentWords());
    // The gold flag is set when the request leaves, before the server has answered.
    EXPECT_EQ(TRADE_FLAG_ACTIVE | TRADE_FLAG_GOLD, TradeCliGetFlags());
    // One request at a time: nothing else is sent while it is pending.
    EXPECT_FALSE(TradeCliSubmit());
    EXPECT_FALSE(TradeCliAddItem(1, 1));
    EXPECT_FALSE(TradeCliClose());
    EXPECT_TRUE(SentWords().empty());
    ASSERT_TRUE(Deliver({1, TRADE_RESULT_ACCEPTED}));
    EXPECT_EQ(std::vector<P>({{UI_MSG_TRADE_REQUEST_ACCEPTED, {}}}), HeardAll());
    EXPECT_EQ(Words({500}), OwnItems());
    EXPECT_FALSE(TradeCliSetGold(7)) << "gold is in";

    // Gold is in the offer, but nothing has been submitted yet.
    EXPECT_FALSE(TradeCliAccept()) << "accepting needs a submitted offer";
    EXPECT_TRUE(TradeCliSubmit());
    EXPECT_EQ(std::vector<Words>({{7}}), SentWords());
    ASSERT_TRUE(Deliver({1, TRADE_RESULT_ACCEPTED}));
    EXPECT_TRUE(TradeCliAccept());
    EXPECT_EQ(std::vector<Words>({{4}}), SentWords());
    ASSERT_TRUE(Deliver({1, TRADE_RESULT_ACCEPTED}));
    EXPECT_EQ(TRADE_FLAG_ACTIVE, TradeCliGetFlags()) << "an accepted accept clears gold and submitted";

    // The accepted trade cleared the gold flag, so there is nothing to remove, and gold may be set
    // again.
    EXPECT_FALSE(TradeCliRemoveGold());
    EXPECT_TRUE(TradeCliSetGold(9));
    ASSERT_TRUE(Deliver({1, TRADE_RESULT_ACCEPTED}));
    Clear();
    EXPECT_TRUE(TradeCliRemoveGold());
    EXPECT_EQ(std::vector<Words>({{6}}), SentWords());
    ASSERT_TRUE(Deliver({1, TRADE_RESULT_ACCEPTED}));
    EXPECT_EQ(TRADE_FLAG_ACTIVE, TradeCliGetFlags());

    EXPECT_FALSE(TradeCliAddItem(1, 256)) << "a quantity past one byte";
    EXPECT_TRUE(TradeCliAddItem(77, 3));
    EXPECT_EQ(std::vector<Words>({{2, 77, 3}}), SentWords());
    ASSERT_TRUE(Deliver({1, TRADE_RESULT_ACCEPTED}));
    // The leading 9 is the amount set earlier: the accepted removal cleared the gold flag, and the
    // amount still reads back.
    EXPECT_EQ(Words({9, 77, 3}), OwnItems());
    Clear();
    EXPECT_FALSE(TradeCliRemoveItem(78)) << "not offered";
    EXPECT_TRUE(TradeCliRemoveItem(77));
    // The caller names only the item. The client takes the quantity 3 from its own offer and sends
    // it along.
    EXPECT_EQ(std::vector<Words>({{5, 77, 3}}), SentWords());
    ASSERT_TRUE(Deliver({1, TRADE_RESULT_ACCEPTED}));
    // The removed item is reported before the acceptance, so a listener to the latter finds the
    // offer already updated.
    EXPECT_EQ(std::vector<P>({{UI_MSG_TRADE_ITEM_REMOVED, {77}}, {UI_MSG_TRADE_REQUEST_ACCEPTED, {}}}),
              HeardAll());

    // No answer is delivered to the close, so it stays pending until the fixture's reset.
    EXPECT_TRUE(TradeCliClose());
    EXPECT_EQ(std::vector<Words>({{1}}), SentWords());
    EXPECT_TRUE(TradeCliIsRequestPending());
}

TEST_F(TradeCliTest, RejectionsUndoWhatTheRequestSetAtOnce) {
    Open();
    EXPECT_TRUE(TradeCliSubmit());
    // The submitted flag was set on sending, so the rejection has to take it back, or the offer
    // would seem ready to accept.
    ASSERT_TRUE(Deliver({1, TRADE_RESULT_REJECTED}));
    EXPECT_EQ(TRADE_FLAG_ACTIVE, TradeCliGetFlags());
    EXPECT_TRUE(TradeCliSetGold(40));
    ASSERT_TRUE(Deliver({1, TRADE_RESULT_REJECTED}));
    EXPECT_EQ(TRADE_FLAG_ACTIVE, TradeCliGetFlags());
    // The rejection takes back the amount of 40 as well as the flag.
    EXPECT_EQ(Words({0}), OwnItems());
    EXPECT_TRUE(TradeCliAddItem(5, 1));
    ASSERT_TRUE(Deliver({1, TRADE_RESULT_REJECTED}));
    // A rejected item leaves no entry behind.
    EXPECT_EQ(Words({0}), OwnItems());
    EXPECT_FALSE(TradeCliIsRequestPending());
}

TEST_F(TradeCliTest, RemovingDropsTheFirstEntryEqualToIdAndQuantity) {
    Open();
    Offer(10, 2);
    Offer(11, 1);
    // A second entry with id 10 but another quantity, so the test can tell which of the two is
    // dropped.
    Offer(10, 5);
    // The search stops at the first entry with id 10, the one of quantity 2. The acceptance then
    // drops that entry, and the others keep their order.
    EXPECT_TRUE(TradeCliRemoveItem(10));
    EXPECT_EQ(std::vector<Words>({{5, 10, 2}}), SentWords());
    ASSERT_TRUE(Deliver({1, TRADE_RESULT_ACCEPTED}));
    EXPECT_EQ(Words({0, 11, 1, 10, 5}), OwnItems());
}

TEST_F(TradeCliTest, OpeningAnswersThePartnerAndTellsHowItOpened) {
    // Message 0 needs a reply carrying the partner's id, and the interface hears 1. Message 5
    // needs no reply, and the interface hears 0.
    ASSERT_TRUE(Deliver({0, PARTNER}));
    EXPECT_EQ(std::vector<Words>({{0, PARTNER}}), SentWords());
    EXPECT_EQ(std::vector<P>({{UI_MSG_TRADE_OPENED, {1, PARTNER}}}), HeardAll());
    EXPECT_EQ(TRADE_FLAG_ACTIVE, TradeCliGetFlags());
    // Ends the first trade, so the second opening starts from the same state.
    TradeCliReset();
    ASSERT_TRUE(Deliver({5, PARTNER}));
    EXPECT_TRUE(SentWords().empty());
    EXPECT_EQ(std::vector<P>({{UI_MSG_TRADE_OPENED, {0, PARTNER}}}), HeardAll());
}

TEST_F(TradeCliTest, ThePartnersOfferArrivesAndIsWithdrawn) {
    Open();
    // Items arrive silently. The interface hears of the offer when the gold message follows, and
    // by then the items are in place.
    ASSERT_TRUE(Deliver({4, 30, 2}));
    ASSERT_TRUE(Deliver({4, 31, 1}));
    EXPECT_TRUE(HeardAll().empty());
    ASSERT_TRUE(Deliver({3, 900}));
    EXPECT_EQ(Words({900, 30, 2, 31, 1}), PartnerItems());
    ASSERT_TRUE(Deliver({2, TRADE_STATUS_OFFER_COUNT, 6}));
    ASSERT_TRUE(Deliver({6}));
    EXPECT_EQ(std::vector<P>({{UI_MSG_TRADE_PARTNER_OFFERED, {}},
                              {UI_MSG_TRADE_OFFER_COUNT, {6}},
                              {UI_MSG_TRADE_PARTNER_NOTICE, {}}}),
              HeardAll());

    // The partner changes the offer after the player submitted: the player must submit again.
    EXPECT_TRUE(TradeCliSubmit());
    ASSERT_TRUE(Deliver({1, TRADE_RESULT_ACCEPTED}));
    Clear();
    // Message 7 empties the partner's offer and takes back the player's submission, which is why
    // accepting fails until the player submits again.
    ASSERT_TRUE(Deliver({7}));
    EXPECT_EQ(Words({0}), PartnerItems());
    EXPECT_EQ(TRADE_FLAG_ACTIVE, TradeCliGetFlags());
    EXPECT_FALSE(TradeCliAccept());
    ASSERT_TRUE(Deliver({4, 30, 2}));
    EXPECT_TRUE(TradeCliSubmit());
    ASSERT_TRUE(Deliver({1, TRADE_RESULT_ACCEPTED}));
    Clear();
    ASSERT_TRUE(Deliver({8}));
    EXPECT_EQ(Words({0}), PartnerItems());
    EXPECT_EQ(TRADE_FLAG_ACTIVE | TRADE_FLAG_SUBMITTED, TradeCliGetFlags()) << "8 keeps the submission";
    EXPECT_EQ(std::vector<P>({{UI_MSG_TRADE_PARTNER_OFFER_CLEARED, {}}}), HeardAll());
}

TEST_F(TradeCliTest, TheTradeEndsByCancelOrCompletionWithEveryOwnItemRemoved) {
    // Both endings run in one test, so the second round also shows that the first left the client
    // ready for a new trade.
    for (const auto& end : {std::vector<uintptr_t>{1, TRADE_RESULT_CANCELED}, std::vector<uintptr_t>{9}}) {
        Open();
        Offer(10, 2);
        Offer(11, 1);
        ASSERT_TRUE(Deliver({4, 30, 2}));
        // Left unanswered on purpose: the end of the trade must also clear a pending request and
        // its gold flag.
        EXPECT_TRUE(TradeCliSetGold(5));
        ASSERT_TRUE(Deliver(end));
        const uint32_t endMsg = end[0] == 9 ? UI_MSG_TRADE_COMPLETED : UI_MSG_TRADE_CANCELED;
        // The own items are reported as removed in the order they were offered, before the end
        // itself. The partner's item 30 gets no such message.
        EXPECT_EQ(std::vector<P>(
                      {{UI_MSG_TRADE_ITEM_REMOVED, {10}}, {UI_MSG_TRADE_ITEM_REMOVED, {11}}, {endMsg, {}}}),
                  HeardAll());
        EXPECT_EQ(0u, TradeCliGetFlags());
        EXPECT_FALSE(TradeCliIsRequestPending());
        EXPECT_EQ(Words({0}), OwnItems());
        EXPECT_EQ(Words({0}), PartnerItems());
    }
}

TEST_F(TradeCliTest, ResultsWithNoTradeOpenChangeNothing) {
    // Closing without a trade succeeds and sends nothing, so a caller need not check first.
    EXPECT_TRUE(TradeCliClose()) << "nothing to close";
    EXPECT_TRUE(SentWords().empty());
    // Adding an item does not need an open trade, which gives this test a pending request with
    // none open.
    EXPECT_TRUE(TradeCliAddItem(3, 1));
    Clear();
    // All four results are taken without an error here, but without an open trade they do not
    // settle the request.
    for (uint32_t result : {0u, 1u, 2u, 3u})
        ASSERT_TRUE(Deliver({1, result}));
    EXPECT_TRUE(HeardAll().empty());
    EXPECT_TRUE(TradeCliIsRequestPending()) << "the request stays pending";
    EXPECT_EQ(Words({0}), OwnItems());

    // Result 3 in an open trade only tells the interface.
    ASSERT_TRUE(Deliver({5, PARTNER}));
    Clear();
    // The request made before the opening is still pending, and result 3 does not settle it
    // either.
    ASSERT_TRUE(Deliver({1, TRADE_RESULT_3}));
    EXPECT_EQ(std::vector<P>({{UI_MSG_TRADE_RESULT_3, {}}}), HeardAll());
    EXPECT_TRUE(TradeCliIsRequestPending());
}

TEST_F(TradeCliTest, ResetKeepsThePartnerName) {
    Open();
    Offer(10, 1);
    TradeCliSetPartnerName(u"Mira Vale");
    EXPECT_TRUE(TradeCliIsPartnerName(u"Mira Vale"));
    // Names are compared with case, and null matches no name.
    EXPECT_FALSE(TradeCliIsPartnerName(u"mira vale"));
    EXPECT_FALSE(TradeCliIsPartnerName(nullptr));
    TradeCliReset();
    EXPECT_EQ(0u, TradeCliGetFlags());
    EXPECT_EQ(Words({0}), OwnItems());
    EXPECT_TRUE(TradeCliIsPartnerName(u"Mira Vale"));
    // Passing null is what forgets the name; the reset above left it in place.
    TradeCliSetPartnerName(nullptr);
    EXPECT_FALSE(TradeCliIsPartnerName(u"Mira Vale"));
}

TEST_F(TradeCliTest, HostileValuesAreRefused) {
    Open();
    Refused({1, 4});  // result past 3
    Refused({1, 255});
    // These values are in range, but a result must answer a request, and an open trade alone is
    // not enough.
    Refused({1, TRADE_RESULT_ACCEPTED});  // no request pending
    Refused({1, TRADE_RESULT_REJECTED});
    Refused({2, 1, 5});  // status other than the offer count
    // Fills the partner's offer to its limit; the next item must be refused and not stored past
    // the end.
    for (uint32_t i = 0; i < TRADE_OFFER_ITEMS_MAX; ++i)
        ASSERT_TRUE(Deliver({4, i, 1}));
    Refused({4, 999, 1});
    // Refused compares the flags and the pending state but not the offers, so the item count is
    // read separately.
    uint32_t gold = 0, count = 0;
    const TradeItem* items = nullptr;
    TradeCliGetPartnerOffer(&gold, &count, &items);
    EXPECT_EQ(TRADE_OFFER_ITEMS_MAX, count);
}

}  // namespace

}  // namespace TradeCliTestLocal
