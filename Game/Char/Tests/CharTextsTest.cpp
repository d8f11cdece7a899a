// Server texts assembled from chunks, checked and dropped for ignored senders; the account name
// record, hints, and the notices that only tell the interface, row by row.
#include "Game/Char/Tests/CharRecvWorld.h"

namespace CharTextsTest_ {

using CharTest::Bits;
using CharTest::Rec;

// Turns a null pointer into the visible text "(null)", so a notice without a text can be told from
// one with an empty text.
std::u16string Or(const char16_t* text) {
    return text ? Testing::CopyWideText(text) : u"(null)";
}

// Listens to the four text notices with one shared decoder. A test sends chunks to fill the
// client's text buffer, then a closing record (94 to 97) that makes the client take the buffer and
// announce it.
class CharTextsTest : public CharTest::CharRecvWorld {
protected:
    void SetUp() override {
        CharRecvWorld::SetUp();
        // Decodes a notice while it is being delivered and copies its texts, so the checks made
        // later do not depend on the notice's own pointers.
        const auto text = [](const void* data, Testing::FrameMsgHeard* heard) {
            const auto* notice = static_cast<const CharServerText*>(data);
            // The value comes first here although the records carry it after the agent or player:
            // record 95 with agent 31 and value 5 is heard as {5, 31, 0}.
            heard->words = {notice->value, notice->agentOrPlayer, notice->zero};
            // Only name and tag go through the null check, since some closing records carry
            // neither. The three parts are joined by "|", so a text without name and tag ends in
            // "|(null)|(null)".
            heard->text =
                Testing::CopyWideText(notice->text) + u"|" + Or(notice->name) + u"|" + Or(notice->tag);
        };
        for (uint32_t id :
             {UI_MSG_COMM_MESSAGE, UI_MSG_COMM_AGENT, UI_MSG_COMM_NAMED, UI_MSG_COMM_ABOUT_PLAYER})
            sink.Listen(id, text);
    }
    // A coded text of its own id with a literal, which the chunks carry in two halves.
    static std::u16string Coded(TextId id, const char16_t* literal = u"hello") {
        return TextEncode(id, TEXT_PARAM_LITERAL1, literal, TEXT_PARAM_END);
    }
    // Only fills the buffer; nothing is announced until a closing record follows. An odd length
    // puts the extra character in the second half: 9 characters go out as 4 and 5.
    void Chunks(const std::u16string& text) {
        const size_t half = text.size() / 2;
        Deliver(Rec(93).S(text.substr(0, half), 122));
        Deliver(Rec(93).S(text.substr(half), 122));
    }
    // Builds the expected text with the conversion function itself instead of a written literal.
    // Names are looked up through CharCliPlayerGetName, so the result can depend on the player
    // table at the time of the call.
    static std::u16string Converted(const std::u16string& text) {
        return TextConvertCoded(text.c_str(), TEXT_PARAM_NAME1, TEXT_PARAM_NAME1 + 2, CharCliPlayerGetName);
    }
    // Matches on part of the log line. If that wording changes, the count falls to 0: the test
    // that expects 4 then fails, but a test that expects 0 would go on passing without checking
    // anything.
    size_t InvalidLogged() {
        size_t count = 0;
        for (const Testing::LogLine& line : log.Lines())
            count += line.text.find("Invalid coded string received from server") != std::string::npos;
        return count;
    }
};

// Sends the same coded text three times, so only the sender can make the three results differ: a
// marked player, a plain player and player 0.
TEST_F(CharTextsTest, ChunksJoinIntoOneTextThatNamesItsSender) {
    // The appearance value differs from the plain player's 0 only by what this call sets, and that
    // alone selects the marked sender text below.
    const uint32_t marked = CharCliAppearanceSet(6, 1);
    ASSERT_TRUE(CharCliRecvPlayer(4, 0, CharTest::Info(0, 0, marked), u"Mark"));
    ASSERT_TRUE(CharCliRecvPlayer(5, 0, CharTest::Info(0, 0, 0), u"Plain"));
    const std::u16string coded = Coded(900);
    Chunks(coded);
    // Record 94 carries the player and then the value. The player shows up only in the sender part
    // of the text, which is why the words heard are {7, 0, 0} and not {7, 4, 0}.
    Deliver(Rec(94).D(4).D(7));
    Chunks(coded);
    Deliver(Rec(94).D(5).D(8));
    // Sender 0 is the local player, who is not in the table here: no sender text.
    Chunks(coded);
    Deliver(Rec(94).D(0).D(9));
    const std::vector<Testing::FrameMsgHeard>& heard = sink.Heard();
    ASSERT_EQ(3u, heard.size());
    const std::u16string converted = Converted(coded);
    EXPECT_EQ(std::u16string(TextConcatId(converted.c_str(), CHAR_TEXT_SENDER_MARKED)) + u"|(null)|(null)",
              heard[0].text);
    EXPECT_EQ(std::u16string(TextConcatId(converted.c_str(), CHAR_TEXT_SENDER_PLAIN)) + u"|(null)|(null)",
              heard[1].text);
    // Without a sender text the converted string is handed on as it is, with no id joined to it.
    EXPECT_EQ(converted + u"|(null)|(null)", heard[2].text);
    EXPECT_EQ((std::vector<uint32_t>{7, 0, 0}), heard[0].words);
    EXPECT_EQ(0u, InvalidLogged());
}

TEST_F(CharTextsTest, InvalidAndEmptyTextsAreLoggedAndDropped) {
    // Not a coded string; then an empty buffer for each of 94 to 97.
    Deliver(Rec(93).S(u"ab", 122));
    Deliver(Rec(93).S(u"cd", 122));
    Deliver(Rec(94).D(0).D(1));
    Deliver(Rec(95).D(31).D(1).S(u"n", 8));
    Deliver(Rec(96).D(1).S(u"n", 32).S(u"t", 6));
    Deliver(Rec(97).D(0).D(1));
    // One line for each closing record: 94 with "abcd", and 95, 96 and 97 with nothing to take.
    EXPECT_EQ(4u, InvalidLogged());
    EXPECT_TRUE(sink.Heard().empty());
    // The buffer was emptied: the next text starts fresh.
    Chunks(Coded(901));
    Deliver(Rec(97).D(3).D(2));
    ASSERT_EQ(1u, sink.Heard().size());
    EXPECT_EQ(Converted(Coded(901)) + u"|(null)|(null)", sink.Heard()[0].text);
    // Unlike 94, record 97 passes its player on in the words: player 3 and value 2 are heard as
    // {2, 3, 0}.
    EXPECT_EQ((std::vector<uint32_t>{2, 3, 0}), sink.Heard()[0].words);
    // A text past the limit is refused and the buffer starts over.
    const size_t errors = Errors();
    // Rounding down and adding one always goes past the limit: a limit of 250 would give 3 chunks,
    // 300 characters. The chunks before the last add up to no more than the limit, so a single
    // error is expected.
    for (uint32_t i = 0; i < CHAR_MAX_TEXT_CHARS / 100 + 1; ++i)
        Deliver(Rec(93).S(std::u16string(100, u'x'), 122));
    EXPECT_EQ(errors + 1, Errors());
}

// Covers both ways of finding the sender: 94 and 97 give a player number whose name has to be
// looked up, while 96 carries the name itself.
TEST_F(CharTextsTest, IgnoredSendersAreDroppedSilently) {
    ASSERT_TRUE(CharCliRecvPlayer(4, 0, CharTest::Info(0), u"Foe"));
    // The ignore list is keyed by name, so player 4 must be in the player table under this same
    // name for 94 and 97 to match.
    view.ignored.insert(u"Foe");
    const size_t errors = Errors();
    // The chunks are sent again before every closing record. With an empty buffer the record would
    // be dropped as an invalid text and logged, which is not the drop tested here.
    Chunks(Coded(902));
    Deliver(Rec(94).D(4).D(1));
    Chunks(Coded(902));
    Deliver(Rec(97).D(4).D(1));
    Chunks(Coded(902));
    Deliver(Rec(96).D(1).S(u"Foe", 32).S(u"TAG", 6));
    EXPECT_TRUE(sink.Heard().empty());
    // The unchanged error count tells this drop from the one for invalid texts, which logs a line.
    EXPECT_EQ(errors, Errors());

    // Others get through with their fields: 95 as (agent, name, value), 96 as (name, tag, value).
    Chunks(Coded(903));
    Deliver(Rec(96).D(6).S(u"Friend", 32).S(u"TAG", 6));
    Chunks(Coded(904));
    Deliver(Rec(95).D(31).D(5).S(u"Guard", 8));
    const std::vector<Testing::FrameMsgHeard>& heard = sink.Heard();
    ASSERT_EQ(2u, heard.size());
    EXPECT_EQ(UI_MSG_COMM_NAMED, heard[0].id);
    // An exact match also shows that the ignored texts were taken out of the buffer; anything left
    // of text 902 would have been joined in front of this one.
    EXPECT_EQ(Converted(Coded(903)) + u"|Friend|TAG", heard[0].text);
    EXPECT_EQ((std::vector<uint32_t>{6, 0, 0}), heard[0].words);
    EXPECT_EQ(UI_MSG_COMM_AGENT, heard[1].id);
    EXPECT_EQ(Converted(Coded(904)) + u"|Guard|(null)", heard[1].text);
    EXPECT_EQ((std::vector<uint32_t>{5, 31, 0}), heard[1].words);
}

// Dialog text has its own pair of records: 128 adds a chunk and 129 hands the joined text over
// with an agent. It arrives as plain characters, without the coded form that 93 needs.
TEST_F(CharTextsTest, DialogTextTurnsTheCharacterAndIsHandedOnce) {
    sink.Listen(UI_MSG_GADGET_LONG_TEXT, [](const void* data, Testing::FrameMsgHeard* heard) {
        const auto* notice = static_cast<const CharDialogNotice*>(data);
        heard->words = {notice->one, notice->agent};
        heard->text = Or(notice->text);
    });
    Deliver(Rec(128).S(u"Well ", 122));
    Deliver(Rec(128).S(u"met", 122));
    Deliver(Rec(129).D(40));
    // The second 129 has no chunks before it. It still gives a notice, but with a null text, so
    // the first one must have used up the buffer.
    Deliver(Rec(129).D(40));
    ASSERT_EQ(2u, sink.Heard().size());
    EXPECT_EQ((std::vector<uint32_t>{1, 40}), sink.Heard()[0].words);
    EXPECT_EQ(u"Well met", sink.Heard()[0].text);
    EXPECT_EQ(u"(null)", sink.Heard()[1].text);
}

TEST_F(CharTextsTest, AccountNameIsMadeOnceThenChanged) {
    std::vector<const CharAcctName*> records;
    // No decoder is given, so the sink keeps only the raw message parameter, which is compared
    // with the record's address below.
    for (uint32_t id : {UI_MSG_ACCT_NAME_CREATED, UI_MSG_ACCT_NAME_RENAMED, UI_MSG_ACCT_NAME_VALUES})
        sink.Listen(id);
    const size_t errors = Errors();
    // Rename and values before the record exists are refused.
    Deliver(Rec(49).S(u"early", 32));
    Deliver(Rec(50).D(1).D(2).D(3).D(4).D(5).D(6));
    EXPECT_EQ(nullptr, CharCliGetAcctNameData());
    Deliver(Rec(48).S(u"Acct", 32).D(1).D(2).D(3).D(4).D(5).D(6));
    Deliver(Rec(48).S(u"Again", 32).D(0).D(0).D(0).D(0).D(0).D(0));
    // The three refusals are the early 49, the early 50 and the second 48. The second 48 must also
    // leave the first name and values in place.
    EXPECT_EQ(errors + 3, Errors());
    const CharAcctName* record = CharCliGetAcctNameData();
    ASSERT_TRUE(record);
    EXPECT_EQ(u"Acct", std::u16string(record->name));
    EXPECT_EQ(6u, record->values[5]);
    Deliver(Rec(49).S(u"Renamed", 32));
    Deliver(Rec(50).D(7).D(8).D(9).D(10).D(11).D(12));
    EXPECT_EQ(u"Renamed", std::u16string(CharCliGetAcctNameData()->name));
    EXPECT_EQ(7u, CharCliGetAcctNameData()->values[0]);
    // One notice each for the first 48, the later 49 and the later 50; the refused records tell
    // the interface nothing.
    ASSERT_EQ(3u, sink.Heard().size());
    // Each notice passes the address of the account record itself, not of a copy, and that address
    // stays the same through the rename and the new values.
    for (const Testing::FrameMsgHeard& heard : sink.Heard())
        EXPECT_EQ(uintptr_t(CharCliGetAcctNameData()), heard.data);
    // The reset drops the account record, so the pointer held in record must not be used after
    // this call.
    CharCliContextReset();
    EXPECT_EQ(nullptr, CharCliGetAcctNameData());
}

TEST_F(CharTextsTest, HintsCarryMillisecondsAndTheInterfacesOwnIdsAreRefused) {
    sink.Listen(UI_MSG_HINT, [](const void* data, Testing::FrameMsgHeard* heard) {
        const auto* n = static_cast<const CharHintNotice*>(data);
        heard->words = {n->hintId, n->a6, n->a7, n->a8, n->ms, n->a9};
        heard->text = Or(n->a2) + u"," + Or(n->a3) + u"," + Or(n->a4);
    });
    sink.Listen(UI_MSG_HINT_END, 1);
    // After the three texts come the time and then the four other words. The time of 3 is heard as
    // 3500 in ms, placed between a8 and a9.
    Deliver(Rec(122).D(12).S(u"a", 8).S(u"b", 8).S(u"c", 8).D(3).D(6).D(7).D(8).D(9));
    const size_t errors = Errors();
    Deliver(Rec(122).D(CHAR_HINT_ID_BIT_CLIENT | 1).S(u"", 8).S(u"", 8).S(u"", 8).D(0).D(0).D(0).D(0).D(0));
    EXPECT_EQ(errors + 1, Errors());
    Deliver(Rec(123).D(12));
    ASSERT_EQ(2u, sink.Heard().size());
    EXPECT_EQ((std::vector<uint32_t>{12, 6, 7, 8, 3500, 9}), sink.Heard()[0].words);
    EXPECT_EQ(u"a,b,c", sink.Heard()[0].text);
    EXPECT_EQ((std::vector<uint32_t>{12}), sink.Heard()[1].words);
}

// The rows that only tell the interface: the record, the frame message and what it carries
// (words, and texts joined by "|").
TEST_F(CharTextsTest, NoticesRowByRow) {
    // An entry adds four words, making eight; without one there are four words and the text "no
    // entry". Record 78 with 1, 2, 3 gives entry values 1, 3, 2, the last two swapped, and with
    // three zeros gives no entry and a count of 0.
    const auto quest = [](const void* data, Testing::FrameMsgHeard* heard) {
        const auto* n = static_cast<const CharQuestNotice*>(data);
        heard->words = {n->zero, n->count, n->extra[0], n->extra[1]};
        if (n->entry)
            heard->words.insert(heard->words.end(), {n->entry->four, n->entry->values[0], n->entry->values[1],
                                                     n->entry->values[2]});
        else
            heard->text = u"no entry";
    };
    sink.Listen(UI_MSG_QUEST_NOTICE_A, quest);
    sink.Listen(UI_MSG_QUEST_NOTICE_B, quest);
    sink.Listen(UI_MSG_QUEST_NOTICE_FLAGS, quest);
    sink.Listen(UI_MSG_SERVER_NOTICE, [](const void* data, Testing::FrameMsgHeard* heard) {
        heard->text = Or(static_cast<const char16_t*>(data));
    });
    // An empty name or text in record 61 reaches the notice as a null pointer, so the expected
    // strings show "(null)" and not an empty part.
    sink.Listen(UI_MSG_CHAT_NOTICE, [](const void* data, Testing::FrameMsgHeard* heard) {
        const auto* n = static_cast<const CharChatNotice*>(data);
        heard->words = {n->a, Bits(n->minusOne), n->b};
        heard->text = Or(n->name) + u"|" + Or(n->text);
    });
    sink.Listen(UI_MSG_CINEMATIC_EFFECT_A, 2);
    sink.Listen(UI_MSG_POINT_AGENT, 3);
    sink.Listen(UI_MSG_POINT_POSITION, 6);
    sink.Listen(UI_MSG_SERVER_PROGRESS, 2);
    sink.Listen(UI_MSG_GADGET_NOTICE, [](const void* data, Testing::FrameMsgHeard* heard) {
        const auto* n = static_cast<const CharGadgetNotice*>(data);
        heard->words = {n->kind, n->value, n->value2};
        heard->text = Or(n->text);
    });
    // Record 131 picks the message by its second word, and each kind carries different words: from
    // 8 and 3, kind 0 gives {8, 1, 2}, kind 1 gives {8}, kind 2 gives {8, 3} and kind 4 gives
    // nothing.
    sink.Listen(UI_MSG_SERVER_KIND_0, 3);
    sink.Listen(UI_MSG_SERVER_KIND_1, 1);
    sink.Listen(UI_MSG_SERVER_KIND_2, 2);
    sink.Listen(UI_MSG_SERVER_KIND_4);
    // Each knot arrives packed in one word, x in the low half and y in the high half, both signed.
    // 0xFFFF0001 gives x = 1 and y = -1, heard as 0xFFFFFFFF.
    sink.Listen(UI_MSG_COMPASS_DRAWING, [](const void* data, Testing::FrameMsgHeard* heard) {
        const auto* n = static_cast<const CharDrawNotice*>(data);
        heard->words = {n->a, n->b, n->count};
        for (uint32_t i = 0; i < n->count; ++i)
            heard->words.insert(heard->words.end(), {uint32_t(n->knots[i].x), uint32_t(n->knots[i].y)});
    });
    sink.Listen(UI_MSG_COMPASS_POINT, 3);
    sink.Listen(UI_MSG_AGENT_NOTICE, [](const void* data, Testing::FrameMsgHeard* heard) {
        const auto* n = static_cast<const CharAgentNotice*>(data);
        heard->words = {n->agent, n->zero, n->value};
        heard->text = Or(n->name) + u"|" + Or(n->text);
    });
    sink.Listen(UI_MSG_CHAR_NOTICE, 3);
    sink.Listen(UI_MSG_TEXT_PAIR, [](const void* data, Testing::FrameMsgHeard* heard) {
        const auto* n = static_cast<const CharTextsNotice*>(data);
        heard->words = {n->a, n->b, n->c};
        heard->text = Or(n->text1) + u"|" + Or(n->text2);
    });
    sink.Listen(UI_MSG_SERVER_SIGNAL);
    sink.Listen(UI_MSG_NAME_VALUE, [](const void* data, Testing::FrameMsgHeard* heard) {
        const auto* n = static_cast<const CharNameValueNotice*>(data);
        heard->words = {n->value};
        heard->text = Or(n->name);
    });
    // No case expects this message or the next one; listening to them lets a stray notice break
    // the count of one.
    sink.Listen(UI_MSG_PREFS_SERVER_VALUE);
    sink.Listen(UI_MSG_SKILL_BAR_CHANGED, 1);

    struct Case {
        Rec rec;
        uint32_t msgId;
        std::vector<uint32_t> words;
        std::u16string text;
        uintptr_t data;
    };
    // Floats are compared by their bits, since the sink stores all words as integers.
    const uint32_t f1 = Bits(1.5f);
    const uint32_t f2 = Bits(-2.0f);
    const Case cases[] = {
        {Rec(51).S(u"notice", 64), UI_MSG_SERVER_NOTICE, {}, u"notice", 0},
        {Rec(61).S(u"", 8).S(u"said", 128).D(3).D(4),
         UI_MSG_CHAT_NOTICE,
         {3, Bits(-1.0f), 4},
         u"(null)|said",
         0},
        {Rec(61).S(u"Ann", 8).S(u"", 128).D(3).D(4),
         UI_MSG_CHAT_NOTICE,
         {3, Bits(-1.0f), 4},
         u"Ann|(null)",
         0},
        {Rec(69).D(f1).D(f2), UI_MSG_CINEMATIC_EFFECT_A, {f1, f2}, u"", 0},
        {Rec(70).D(f1).D(f2).D(31), UI_MSG_POINT_AGENT, {f1, f2, 31}, u"", 0},
        {Rec(71).D(f1).D(f2).F(3).F(4).D(2), UI_MSG_POINT_POSITION, {f1, f2, Bits(3), Bits(4), 2, 0}, u"", 0},
        {Rec(78).D(1).D(2).D(3), UI_MSG_QUEST_NOTICE_A, {0, 1, 0, 0, 4, 1, 3, 2}, u"", 0},
        {Rec(78).D(0).D(0).D(0), UI_MSG_QUEST_NOTICE_A, {0, 0, 0, 0}, u"no entry", 0},
        {Rec(108).D(0).D(5).D(0), UI_MSG_QUEST_NOTICE_B, {0, 1, 0, 0, 4, 0, 0, 5}, u"", 0},
        {Rec(150).D(0x7).D(0x6).D(1).D(2).D(3), UI_MSG_QUEST_NOTICE_FLAGS, {0, 1, 2, 3, 4, 1, 3, 2}, u"", 0},
        {Rec(150).D(1).D(2).D(0).D(9).D(0), UI_MSG_QUEST_NOTICE_FLAGS, {0, 0, 2, 1}, u"no entry", 0},
        {Rec(107).D(3).D(9), UI_MSG_SERVER_PROGRESS, {9, Bits(0.6f)}, u"", 0},
        {Rec(126).D(2).S(u"gadget", 128).D(5).D(6), UI_MSG_GADGET_NOTICE, {2, 5, 6}, u"gadget", 0},
        {Rec(131).D(8).D(0).D(3), UI_MSG_SERVER_KIND_0, {8, 1, 2}, u"", 0},
        {Rec(131).D(8).D(1).D(3), UI_MSG_SERVER_KIND_1, {8}, u"", 0},
        {Rec(131).D(8).D(2).D(3), UI_MSG_SERVER_KIND_2, {8, 3}, u"", 0},
        {Rec(131).D(8).D(4).D(3), UI_MSG_SERVER_KIND_4, {}, u"", 0},
        {Rec(145).D(1).D(2).L({0xFFFF0001, 0x00020003}, 16),
         UI_MSG_COMPASS_DRAWING,
         {1, 2, 2, 1, 0xFFFFFFFF, 3, 2},
         u"",
         0},
        {Rec(146).D(0x8000FFFF).D(4), UI_MSG_COMPASS_POINT, {0xFFFFFFFF, 0xFFFF8000, 4}, u"", 0},
        {Rec(158).D(31).S(u"Who", 32).D(6).S(u"what", 122), UI_MSG_AGENT_NOTICE, {31, 0, 6}, u"Who|what", 0},
        {Rec(184), UI_MSG_CHAR_NOTICE, {0, 0, 1}, u"", 0},
        {Rec(192).D(1).D(2).D(3).S(u"x", 128).S(u"y", 128), UI_MSG_TEXT_PAIR, {1, 2, 3}, u"x|y", 0},
        {Rec(213), UI_MSG_SERVER_SIGNAL, {}, u"", 0},
        {Rec(253).S(u"Named", 32).D(7), UI_MSG_NAME_VALUE, {7}, u"Named", 0},
    };
    for (const Case& c : cases) {
        // Names the failing case by its record number, read from the first two bytes, low byte
        // first: 0x96 and 0x00 give 150.
        SCOPED_TRACE(int(c.rec.bytes[0]) | int(c.rec.bytes[1]) << 8);
        sink.Clear();
        Deliver(c.rec);
        // The checks below index the first entry, so a case without a notice has to end the test
        // here.
        ASSERT_EQ(1u, sink.Heard().size());
        EXPECT_EQ(c.msgId, sink.Heard()[0].id);
        EXPECT_EQ(c.words, sink.Heard()[0].words);
        EXPECT_EQ(c.text, sink.Heard()[0].text);
    }
    // Kinds past 5 tell nothing.
    sink.Clear();
    Deliver(Rec(131).D(8).D(6).D(3));
    EXPECT_TRUE(sink.Heard().empty());
}

TEST_F(CharTextsTest, PreferencesAndThePartyMemberValueGoToTheirOwners) {
    sink.Listen(UI_MSG_PREFS_SERVER_VALUE);
    sink.Listen(UI_MSG_SKILL_BAR_CHANGED, 1);
    // Throws away what the setup made the view write, so the list below holds only the lines of
    // these four records.
    view.Take();
    Deliver(Rec(52).D(3).D(31));
    // No bytes: the preferences get no pointer.
    Deliver(Rec(181).B({}, 256));
    Deliver(Rec(181).B({1, 2, 3}, 256));
    Deliver(Rec(223).D(31).D(9));
    EXPECT_EQ((std::vector<std::string>{"member 3 31", "prefs null 0", "prefs 3", "prefValue 33 9",
                                        "prefValue 34 20", "prefFlag 73 1", "prefFlag 74 1", "prefFlag 75 1",
                                        "prefFlag 76 1", "prefFlag 77 1"}),
              view.Take());
    ASSERT_EQ(2u, sink.Heard().size());
    // The value travels as the message parameter itself, not behind a pointer, so data is compared
    // with 9 directly.
    EXPECT_EQ(9u, sink.Heard()[0].data);
    EXPECT_EQ((std::vector<uint32_t>{31}), sink.Heard()[1].words);
}

}  // namespace CharTextsTest_
