// The communication client on a keyed test connection: the ring of sent lines behind message 100,
// the resend request 262, the result-code texts and the road of a line to the interface.
#include "Game/Comm/CommCli.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliTest.h"
#include "Testing/CodedTree.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <string>

namespace commclitest {

// Handed to the base fixture as its invariant check; it accepts any state and leaves the output
// pointer unwritten.
bool NoInvariants(const char**) {
    return true;
}

// The ring and the connection override are statics of the client that outlive a test, so the
// fixture sets both on the way in and undoes both on the way out. Tests can therefore name ring
// slots by number, counting from 0.
class CommCliTest : public Testing::CCliTest {
protected:
    CommCliTest() : CCliTest(70, CommCliSendRows, CommCliRecvRows, NoInvariants) {
        CommCliResetHistory();
        CommCliSetConn(harness.Conn());
        // The coded text is valid only during the broadcast, so the listener turns it into a
        // string of its own at once.
        sink.Listen(UI_MSG_COMM_MESSAGE, [](const void* data, Testing::FrameMsgHeard* heard) {
            const auto* message = static_cast<const CommUiMessage*>(data);
            heard->words = {message->commType};
            const std::string tree = Testing::CodedTree(message->codedText);
            heard->text = std::u16string(tree.begin(), tree.end());
        });
    }
    ~CommCliTest() override {
        // Done while the harness still exists: base members are destroyed after this body, and the
        // client would otherwise keep a pointer to a dead connection.
        CommCliSetConn(nullptr);
        CommCliResetHistory();
    }

    // The text field of a sent message 100, up to its terminator.
    static std::u16string SentText(const Words& words) {
        // Word 0 is the id and word 1 the value, so the text starts at byte 8.
        const auto* chars = reinterpret_cast<const char16_t*>(words.data() + 2);
        return std::u16string(chars);
    }
};

TEST_F(CommCliTest, RowsAreTheTwoCommunicationMessages) {
    ExpectRowWords({{100, MSG_DWORD, MsgWstr(138)}}, {{262, MSG_DWORD}});
}

TEST_F(CommCliTest, TheSeventeenthLineTakesTheFirstSlotAndLongLinesGoOutCut) {
    for (uint32_t i = 1; i <= 17; ++i)
        CommCliSendCommand(std::u16string(u"line " + std::u16string(1, char16_t(u'a' + i))).c_str(), i);
    EXPECT_EQ(1u, CommCliGetHistoryIndex());
    EXPECT_EQ(u"line r", std::u16string(CommCliGetHistoryLine(0)));
    EXPECT_EQ(u"line c", std::u16string(CommCliGetHistoryLine(1)));
    std::vector<Words> sent = SentWords();
    ASSERT_EQ(17u, sent.size());
    EXPECT_EQ(COMM_SEND_RECORD_BYTES, sent[0].size() * 4);
    EXPECT_EQ(100u, sent[16][0]);
    EXPECT_EQ(17u, sent[16][1]);
    EXPECT_EQ(u"line r", SentText(sent[16]));

    const std::u16string longLine(200, u'x');
    CommCliSendCommand(longLine.c_str(), 0);
    // Holds only the new message: the earlier call already took the first seventeen.
    sent = SentWords();
    ASSERT_EQ(1u, sent.size());
    // The field has 138 characters, one of them the terminator.
    EXPECT_EQ(std::u16string(137, u'x'), SentText(sent[0]));
    EXPECT_EQ(longLine, std::u16string(CommCliGetHistoryLine(1))) << "the ring keeps the whole line";
}

TEST_F(CommCliTest, ClearKeepsTheIndexAndResetStartsAgainAtSlotZero) {
    for (const char16_t* line : {u"a", u"b", u"c"})
        CommCliSendCommand(line, 0);
    // Frees the lines but leaves the index at 3, which is why "d" goes to slot 3 and not to slot
    // 0.
    CommCliClearHistory();
    for (uint32_t i = 0; i < COMM_HISTORY_LINES; ++i)
        EXPECT_EQ(nullptr, CommCliGetHistoryLine(i));
    CommCliSendCommand(u"d", 0);
    EXPECT_EQ(u"d", std::u16string(CommCliGetHistoryLine(3)));
    CommCliResetHistory();
    EXPECT_EQ(nullptr, CommCliGetHistoryLine(3));
    CommCliSendCommand(u"e", 0);
    EXPECT_EQ(u"e", std::u16string(CommCliGetHistoryLine(0)));
}

TEST_F(CommCliTest, NothingIsSentWithoutAGameConnection) {
    // With null the client falls back to the game connection, and this test has none.
    CommCliSetConn(nullptr);
    CommCliSendCommand(u"alone", 5);
    // The line is stored in the ring before the send is tried, so a dropped message does not lose
    // it.
    EXPECT_EQ(u"alone", std::u16string(CommCliGetHistoryLine(0))) << "kept all the same";
    EXPECT_TRUE(SentWords().empty());
}

TEST_F(CommCliTest, ResendRequestsForEmptyOrMissingSlotsAreHandledAndIgnored) {
    // Without a login link the forward is refused by the game client; the link stays up.
    CommCliSendCommand(u"kept", 0);
    // Slot 0 holds a line, so this request gets as far as the forward; slot 5 is empty and
    // 0xFFFFFFFF fails the range check before it can index the ring. The handler returns true for
    // all three.
    EXPECT_TRUE(Deliver({262, 0}));
    EXPECT_TRUE(Deliver({262, 5}));
    EXPECT_TRUE(Deliver({262, 0xFFFFFFFF}));
    EXPECT_FALSE(harness.Failed());
    EXPECT_EQ(u"kept", std::u16string(CommCliGetHistoryLine(0)));
}

TEST_F(CommCliTest, ResultCodesGiveTheirTexts) {
    // Repeats the client's table, so a changed row must change here too; the last three codes have
    // no row and get the fallback 1272.
    const std::pair<uint32_t, TextId> cases[] = {
        {2, 1646}, {118, 1646}, {21, 501},   {23, 501},    {28, 715},  {31, 1275}, {36, 499},
        {37, 500}, {44, 1268},  {52, 1922},  {53, 1920},   {54, 1921}, {55, 1918}, {65, 1924},
        {91, 502}, {117, 1919}, {123, 1294}, {231, 83574}, {0, 1272},  {1, 1272},  {0xFFFFFFFF, 1272},
    };
    for (const auto& [code, textId] : cases)
        EXPECT_EQ(textId, CommCliGetErrorTextId(code)) << "code " << code;
}

TEST_F(CommCliTest, ALineReachesTheInterfaceOnItsChannel) {
    CommCliAddMessage(COMM_TYPE_NOTICE, TextEncode(1892, TEXT_PARAM_NUM1, 3u, TEXT_PARAM_END));
    // A player the character client does not know becomes an empty name.
    CommCliAddMessage(4, TextEncode(1645, TEXT_PARAM_NAME1, 9u, TEXT_PARAM_LITERAL2, u"hi", TEXT_PARAM_END));
    const std::vector<Testing::FrameMsgHeard>& heard = sink.Heard();
    ASSERT_EQ(2u, heard.size());
    EXPECT_EQ(Words({COMM_TYPE_NOTICE}), heard[0].words);
    EXPECT_EQ(u"1892(#3)", heard[0].text);
    EXPECT_EQ(Words({4}), heard[1].words);
    // The name reference is replaced before the broadcast, so the interface gets a literal, here
    // empty, in place of player number 9.
    EXPECT_EQ(u"1645('', 'hi')", heard[1].text);
}

TEST_F(CommCliTest, AMalformedCodedTextIsAProgrammingError) {
    const char16_t broken[] = {0x0100, 0x0101, 0};
    // The expected string is the text of the asserted expression, so renaming the parameter in
    // CommCliAddMessage means changing it here.
    EXPECT_ASSERT(CommCliAddMessage(0, broken), "TextValidateCoded(codedText)");
}

}  // namespace commclitest
