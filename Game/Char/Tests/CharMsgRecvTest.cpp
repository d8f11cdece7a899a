// The character receive table: its rows and field words against the message list, and server
// records packed by the loopback peer, unpacked by the message layer and handed by the rows to the
// character client with their conversions.
#include "Game/Char/Tests/CharRecvWorld.h"

#include <algorithm>
#include <set>
#include <sstream>
#include <string>

namespace CharMsgRecvTest_ {

using CharTest::Rec;

// Every row: its id, then its field words in hexadecimal.
constexpr const char* kGolden = R"(
48: 2017 404 404 404 404 404 404
49: 2017
50: 404 404 404 404 404 404
51: 4017
52: 204 10
53: 10 404 404
54: 10 404
55: 10 104 104
56: 10 104
57: 10 104
58: 10 302B 6
59: 10 104 104 104
60: 204 404 404
61: 817 8017 104 404
62: 10
63: 10 10 204 404 404
64: 10 404
65: 10 10 204 404 404
66: 10 204 404 404 404
67: 10 404 404 404
68: 10 404
69: 404 404
70: 404 404 10
71: 404 404 12 204
72: 10 104
73: 404 12 204 204 404 817 817 817 204
74: 404
75: 402B 6
76: 404 8017 8017
77: 404 12 204 204
78: 404 404 404
80: 404 404 817 817 817 204
81: 404 12 204 204
82: 404
83: 404 12 204 204
84: 404 8017
86: 404 404 404 404 404 404 104 104 817
87: 404 82B 6
88: 404 2017
89: 404 10 404 104 404 404 2017
90: 404
91: 404
92: 10 10 404
93: 7A17
94: 204 104
95: 10 104 817
96: 104 2017 617
97: 204 104
98: 10 404
99: 10 10
100: 10 104 104
101: 10 104
102: 10 12 204
103: 12 204
104: 10 204 404
105: 10
106: 404
107: 104 404
108: 404 404 404
109: 10 404 404
110: 10 404 404 404 404 404 404 404 404 404
111: 10 404 404
112: 104
113: 10
114: 204 10 404 404
115: 204 104 104 104 404 404 82B 6 104 104
116: 204 104 104 104 404 404 104 104 404 404 404 404 404 404 404 404 404 404 404 2017
117: 10
118: 204
119: 204
120: 104 200C 204 104 404 404 104
121: 204 404
122: 404 817 817 817 404 404 404 404 404
123: 404
124: 404
125: 404
126: 104 8017 404 404
128: 7A17
129: 10
130: 10 204
131: 10 104 404
132: 102B 6
133: 104
134: 104
135: 104 404 404 404 404 404 404 404 204 204 204 204 204 104 104 104 104 104
136: 104
137: 104 3 12
138: 402B 6
139: 404 404 404
140: 404 404
141: 404 12 204 104 404 404 817
142: 404
143: 404 104
144: 404 404
145: 204 404 102B 6
146: 404 404
147: 10 404
148: 202B 6 202B 6 202B 6 202B 6 202B 6
149: 204 404
150: 404 404 404 404 404
151: 104 8017
152: 104 404 404 404
153: 204 104
154: 10 404
155: 10 2017
156: 10 404
157: 10 404 404
158: 10 2017 104 7A17
159: 404 10 404
160: 404 10 10 404
161: 12 204 10 204 104 104
162: 404 10 404
163: 404 10 10 404
164: 10 12 204 404 404 404 104
165: 10 7A17
166: 10 104 104
167: 10 404 404
168: 12 204 404
169: 10 404
170: 10 404 404
171:
172: 10 104
173: 404 104
174: 10 404
175: 2017
176: 204 104
177: 204 204
178: 10 10 2017 404 404 404
179: 10
180: 10 2017
181: 1000B 6
182: 10 404
183: 10 104 104 104
184:
185: 8017 404
186:
187: 404 404 8017
188: 404
189: 404 8017
190: 10
191: 402B 6
192: 404 404 404 8017 8017
193: 404 404
194: 404 404
195: 104 404
196: 10
197: 104 7A17
198: 104 404
199: 104 404 102B 6
200: 104 404 404
201: 104 104
202: 104 404
203: 104
204: 104
205: 104 404 104 104
206: 404 404
207: 10 404
208: 10
209: 10 204 404 404
210: 10 204 404
211: 802B 6
212:
213:
214: 204 204 404
215: 82B 6
216: 42B 6
217: 10 104 204 404
218: 10 82B 6 82B 6 104
219: 802B 6
220: 204 404
221: 204 404
222: 204
223: 10 404
224: 104 102B 6
225: 104
226: 10 204 404
227: 10 204 404
228: 10 204 404
229: 10 204 404 404
230: 10 204 404
231: 10 204 404
232: 10 204 404 404 404
233: 404 404 404 404 404 404 404 404 404 404 404 404 404 404 404
234: 404
235: 404
236: 404
237: 404
238: 404 404
239: 404 404
240: 10 404
241: 10 404
242: 404
243: 404 404 404 817
244: 204 404
245: 404 404
246: 404 404 404 404 404 404 404 404 404 404 817 817
247: 404 404
248: 10
249: 102B 6
250: 202B 6
251: 204 404 404
252: 404 404
253: 2017 104
)";

// Writes a table in the notation of kGolden: the id in decimal, a colon, then the field words from
// index 1 in upper-case hexadecimal, each led by a space, so a row without fields ends at its
// colon, as 171 does. The newline put out first matches the one that follows the raw literal's
// opening parenthesis. In a string word such as 2017 the high byte is the room, 0x20 or 32
// characters.
std::string Dump(const MsgRecvDef* rows, uint32_t count) {
    std::ostringstream out;
    out << "\n";
    for (uint32_t i = 0; i < count; ++i) {
        // The hex setting stays on the stream after a row's words, so decimal has to be set again,
        // or the next row's 49 would come out as 31.
        out << std::dec << rows[i].cmds[0] << ":";
        for (uint32_t w = 1; w < rows[i].count; ++w)
            out << " " << std::hex << std::uppercase << rows[i].cmds[w];
        out << "\n";
    }
    return out.str();
}

class CharMsgRecvTest : public CharTest::CharRecvWorld {};

// The dump is compared as one string, which pins the order of the rows as well as their words. A
// change to the table has to be made in kGolden too.
TEST_F(CharMsgRecvTest, RowsAndFieldWordsMatchTheMessageList) {
    // The ids 48 to 253 are 206 numbers, and three of them have no row, which leaves 203.
    ASSERT_EQ(203u, recvRows.count);
    EXPECT_EQ(std::string(kGolden), Dump(recvRows.rows, recvRows.count));
    std::set<uint32_t> ids;
    for (uint32_t i = 0; i < recvRows.count; ++i) {
        ids.insert(recvRows.rows[i].cmds[0]);
        // The dump doesn't show the handlers, so a row that lost its own would pass the comparison
        // above.
        EXPECT_TRUE(recvRows.rows[i].dispatch);
    }
    // Both sides are truth values, so the three gaps have to be absent just as the other ids have
    // to be present. With 203 rows for 203 wanted ids, a repeated or foreign id would push a
    // wanted one out of the set and fail here.
    for (uint32_t id = 48; id <= 253; ++id)
        EXPECT_EQ(id != 79 && id != 85 && id != 127, ids.count(id) == 1) << id;
}

TEST_F(CharMsgRecvTest, EveryRowTakesAnEmptyRecordAndAnswersHandled) {
    // Zeros everywhere: ids, counts and strings empty; the receivers refuse what they must, the
    // rows still answer handled and the link goes on.
    for (uint32_t i = 0; i < recvRows.count; ++i) {
        const MsgRecvDef& row = recvRows.rows[i];
        // The size comes from the row's own field words. The vector starts as zeros, so the id in
        // the first four bytes is all that has to be filled in.
        std::vector<uint8_t> record(MsgDefRecordBytes(row.cmds, row.count));
        std::memcpy(record.data(), &row.cmds[0], 4);
        SCOPED_TRACE(row.cmds[0]);
        // The rows share one world and one link and run in table order, so a record meets whatever
        // state the earlier ones left. The assertion ends the test at the first record that isn't
        // taken, and the trace names its id.
        ASSERT_TRUE(server.DeliverRecord(record.data(), uint32_t(record.size())));
    }
    EXPECT_FALSE(server.Failed());
}

TEST_F(CharMsgRecvTest, MonsterClassAndPlayerBuildTheirCharacterInfo) {
    // The fields are the class number, value0, value1, colourScale, appearance, flags, primary,
    // level and a name with room for 8 characters.
    Deliver(Rec(86)
                .D(4)
                .D(11)
                .D(12)
                .D(0x64000000)
                .D(0x1234)
                .D(0x20)
                .D(3)
                .D(17)
                .S(std::u16string(TextEncodeId(5)), 8));
    // The message carries the bare class number 4, while the lookup wants it joined with the
    // monster base.
    const CharInfo* info = CharCliGetCharInfo(CHAR_CLASS_MONSTER_BASE | 4);
    ASSERT_TRUE(info);
    // Classes the server names but never described, or of no kind at all, read as the empty record.
    for (const uint32_t classId :
         {uint32_t(CHAR_CLASS_MONSTER_BASE | 5), uint32_t(CHAR_CLASS_MONSTER_BASE | 0xFFFF),
          uint32_t(CHAR_CLASS_PLAYER_BASE | 77), 0u, 0x10000005u}) {
        // An unknown id still gives a pointer, so a caller can't tell an undescribed class by
        // testing for null.
        const CharInfo* empty = CharCliGetCharInfo(classId);
        ASSERT_TRUE(empty) << classId;
        // The three fields are ORed together, so the result is 0 only when all of them are.
        EXPECT_EQ(0u, empty->appearance | empty->flags | empty->level) << classId;
    }
    // Message 86 has no field for the secondary, so it stays 0 between the primary 3 and the level
    // 17.
    EXPECT_EQ((std::vector<uint32_t>{11, 12, 0x64000000, 0x1234, 0x20, 3, 0, 17}),
              (std::vector<uint32_t>{info->value0, info->value1, info->colourScale, info->appearance,
                                     info->flags, info->primary, info->secondary, info->level}));

    // 89: the primary is the appearance's profession field; value3 is not read.
    const uint32_t appearance = CharCliAppearanceSet(3, 6) | CharCliAppearanceSet(0, 1);
    // Here the 2 becomes the secondary and 0x40 the flags, while the primary 6 is taken out of the
    // appearance word, where CharCliAppearanceSet(3, 6) put it. 0xDEAD is a marker that must turn
    // up in no field of the summary.
    Deliver(Rec(89).D(9).D(0).D(appearance).D(2).D(0x40).D(0xDEAD).S(u"Ann", 32));
    const CharInfo* summary = CharCliPlayerGetSummary(9);
    ASSERT_TRUE(summary);
    EXPECT_EQ(
        (std::vector<uint32_t>{0, 0, 0, appearance, 0x40, 6, 2, 0}),
        (std::vector<uint32_t>{summary->value0, summary->value1, summary->colourScale, summary->appearance,
                               summary->flags, summary->primary, summary->secondary, summary->level}));
    EXPECT_EQ(std::u16string(u"Ann"), std::u16string(CharCliPlayerGetCharName(9)));
    // A name's control characters are dropped on arrival.
    Deliver(Rec(89).D(10).D(0).D(appearance).D(2).D(0x40).D(0).S(u"\u0001B\u0004o\u001Fb\u0002", 32));
    EXPECT_EQ(std::u16string(u"Bob"), std::u16string(CharCliPlayerGetCharName(10)));
}

TEST_F(CharMsgRecvTest, AttributeListOfSevenValuesGivesTwoEntries) {
    // Message 55 gives agent 30 its attribute state, which has to be there before the list of
    // message 58 can be read back from it.
    Deliver(Rec(55).D(30).D(200).D(7));
    ASSERT_TRUE(CharCliAttribHasState(30));
    // The list holds columns, not triples: first the ids, then the base values, then the values.
    // Seven words divided by three columns give two entries, so the ids are 1 and 2, the base
    // values 3 and 4, the values 5 and 6, and the 99 left over is ignored. The room of 48 is the
    // 0x30 in the row's word 302B.
    Deliver(Rec(58).D(30).L({1, 2, 3, 4, 5, 6, 99}, 48));
    ASSERT_TRUE(CharCliAttribGet(30, 1));
    EXPECT_EQ(3, CharCliAttribGet(30, 1)->baseValue);
    EXPECT_EQ(5, CharCliAttribGet(30, 1)->value);
    EXPECT_EQ(4, CharCliAttribGet(30, 2)->baseValue);
    EXPECT_EQ(6, CharCliAttribGet(30, 2)->value);
}

TEST_F(CharMsgRecvTest, SkillBarTakesBothListsWithTheSkillsCount) {
    const uint32_t s1 = CharTest::FindSkill([](const ConstSkill&) { return true; });
    const uint32_t s2 = CharTest::FindSkill([](const ConstSkill&) { return true; }, s1);
    // The copies' own count says 1: the skills' count of 2 is used for both lists.
    Rec rec(218);
    // The order is the agent, the skills with their count, the copies with theirs, and a last
    // byte. Both lists have room for 8, as the row's two 82B words say.
    rec.D(6).L({s1, s2}, 8).L({3}, 8).D(1);
    Deliver(rec);
    uint32_t skill = 0;
    uint32_t copy = 0;
    CharCliSkillBarGetHotKey(6, 0, &skill, &copy);
    EXPECT_EQ(s1, skill);
    EXPECT_EQ(3u, copy);
    CharCliSkillBarGetHotKey(6, 1, &skill, &copy);
    EXPECT_EQ(s2, skill);
    // The variable still holds the 3 of slot 0, so reading 0 shows that the call wrote it. Slot 1
    // lies past the copies' own count of 1, in the room that the record left at zero.
    EXPECT_EQ(0u, copy);
}

TEST_F(CharMsgRecvTest, HeroDataOfBothLayouts) {
    const uint32_t s1 = CharTest::FindSkill([](const ConstSkill&) { return true; });
    // In this layout values[3], the 10, comes after the skill list, apart from the 7, 8 and 9 that
    // fill values[0] to values[2].
    Deliver(Rec(115).D(3).D(12).D(2).D(7).D(8).D(9).L({s1}, 8).D(10).D(1));
    const CharHeroData* plain = CharCliHeroFind(3);
    ASSERT_TRUE(plain);
    // The closing 1 of the message is turned into CHAR_HERO_FLAG_DISABLED. The looks and lookFlags
    // stay 0, since message 115 has no fields for them.
    EXPECT_EQ((std::vector<uint32_t>{12, 2, 7, 8, 9, 10, 1, s1, 0, CHAR_HERO_FLAG_DISABLED, 0}),
              (std::vector<uint32_t>{plain->level, plain->profession, plain->values[0], plain->values[1],
                                     plain->values[2], plain->values[3], plain->skillCount, plain->skills[0],
                                     plain->looks[0], plain->flags, plain->lookFlags}));

    Rec dressed(116);
    // This layout has no skill list, so skillCount must be 0. After the 6 for values[3] come the
    // flags, 0, and the look flags, 1.
    dressed.D(4).D(5).D(1).D(2).D(3).D(4).D(6).D(0).D(1);
    for (uint32_t i = 0; i < 10; ++i)
        dressed.D(100 + i);
    // The ten words before the name split in two: 100 to 104 go to looks and 105 to 109 to
    // lookExtras. Both ends of each half are checked below, so a split that is off by one shows.
    dressed.S(u"Mhenlo", 32);
    Deliver(dressed);
    const CharHeroData* hero = CharCliHeroFind(4);
    ASSERT_TRUE(hero);
    EXPECT_EQ((std::vector<uint32_t>{5, 1, 2, 3, 4, 6, 0, 0, 1, 100, 104, 105, 109}),
              (std::vector<uint32_t>{hero->level, hero->profession, hero->values[0], hero->values[1],
                                     hero->values[2], hero->values[3], hero->skillCount, hero->flags,
                                     hero->lookFlags, hero->looks[0], hero->looks[4], hero->lookExtras[0],
                                     hero->lookExtras[4]}));
    EXPECT_EQ(u"Mhenlo", std::u16string(hero->name));
}

TEST_F(CharMsgRecvTest, ObservingSelectsTheViewTargetOnlyWhenAsked) {
    // Drops the calls that setting up the world made, so that the counts below see just the
    // message's own.
    view.Take();
    Deliver(Rec(172).D(31).D(0));
    std::vector<std::string> calls = view.Take();
    // Looks for the call by its beginning, since with a 0 in the second field no target at all may
    // be set, whatever its number.
    EXPECT_EQ(0, std::count_if(calls.begin(), calls.end(),
                               [](const std::string& c) { return c.rfind("AvSetTarget", 0) == 0; }));
    Deliver(Rec(172).D(31).D(1));
    calls = view.Take();
    EXPECT_EQ(1, std::count(calls.begin(), calls.end(), std::string("AvSetTarget 31")));
    // Message 173 sets the target to 0 although its second field is 0 too, so that field doesn't
    // hold the call back as it does in 172.
    Deliver(Rec(173).D(0).D(0));
    calls = view.Take();
    EXPECT_EQ(1, std::count(calls.begin(), calls.end(), std::string("AvSetTarget 0")));
}

TEST_F(CharMsgRecvTest, SkillNoticeCarriesTheKnownBit) {
    const uint32_t skill = CharTest::FindSkill([](const ConstSkill&) { return true; });
    sink.Listen(UI_MSG_SKILL_NOTICE, 3);
    Deliver(Rec(130).D(31).D(skill));
    // The same message goes out before and after the skill becomes known, so the third word of the
    // notice can change from 0 to 1 for no other reason.
    ASSERT_TRUE(CharCliKnownSkillAdd(skill, 1));
    Deliver(Rec(130).D(31).D(skill));
    ASSERT_EQ(2u, sink.Heard().size());
    EXPECT_EQ((std::vector<uint32_t>{31, skill, 0}), sink.Heard()[0].words);
    EXPECT_EQ((std::vector<uint32_t>{31, skill, 1}), sink.Heard()[1].words);
}

TEST_F(CharMsgRecvTest, AgentTextIsBroadcastWithTheAgent) {
    // The notice holds a pointer to its text, so this reader copies the text during the broadcast
    // and the test compares its own copy afterwards.
    sink.Listen(UI_MSG_AGENT_TEXT, [](const void* data, Testing::FrameMsgHeard* heard) {
        const auto* notice = static_cast<const CharAgentTextNotice*>(data);
        heard->words = {notice->agent, notice->zero[0], notice->zero[1]};
        heard->text = Testing::CopyWideText(notice->text);
    });
    Deliver(Rec(165).D(31).S(u"hello", 122));
    ASSERT_EQ(1u, sink.Heard().size());
    EXPECT_EQ((std::vector<uint32_t>{31, 0, 0}), sink.Heard()[0].words);
    EXPECT_EQ(u"hello", sink.Heard()[0].text);
}

TEST_F(CharMsgRecvTest, ClearingAnAgentEmptiesItsModules) {
    // Agent 5 gets a buff here and an attribute state from message 55. Both are shown to be gone
    // after message 248.
    ASSERT_TRUE(CharCliBuffTargetAdd(5, 6, 100, 1, 30));
    Deliver(Rec(55).D(5).D(10).D(1));
    uint32_t index = 0;
    ASSERT_TRUE(CharCliBuffEnumTarget(5, &index));
    Deliver(Rec(248).D(5));
    // The index is where the enumeration goes on from. Left at the value of the first call, it
    // could give false just because the one buff had been passed.
    index = 0;
    EXPECT_FALSE(CharCliBuffEnumTarget(5, &index));
    EXPECT_FALSE(CharCliAttribHasState(5));
    // An agent no module knows: nothing changes, nothing is refused.
    const size_t errors = Errors();
    Deliver(Rec(248).D(77));
    EXPECT_EQ(errors, Errors());
}

}  // namespace CharMsgRecvTest_

namespace CharMsgRecvTest_ {

// 159 is 160 without a source, 162 is 163 with value 0, and 226 is 227: each pair makes the same
// call, seen in what the view is told and what the interface hears.
TEST_F(CharMsgRecvTest, RowsThatShareAnOperationMakeTheSameCall) {
    const uint32_t skill = CharTest::FindSkill([](const ConstSkill&) { return true; });
    sink.Listen(UI_MSG_SKILL_PENDING, 3);
    // The skill messages of the last pair are about a skill of agent 9, so the agent needs a skill
    // bar that holds it.
    Deliver(Rec(218).D(9).L({skill}, 8).L({2}, 8).D(1));
    struct Pair {
        Rec before;
        Rec a;
        Rec b;
    };
    // In each pair, before sets a starting state that differs from the one a and b lead to. For
    // message 162 that is 0.25 against 0.5, so both have a change to make.
    const Pair pairs[] = {
        {Rec(159).D(41).D(9).D(100), Rec(159).D(41).D(9).D(300), Rec(160).D(41).D(9).D(0).D(300)},
        {Rec(159).D(42).D(9).D(100), Rec(159).D(42).D(9).D(200), Rec(160).D(42).D(9).D(0).D(200)},
        {Rec(162).D(34).D(9).F(0.25f), Rec(162).D(34).D(9).F(0.5f), Rec(163).D(34).D(9).D(0).F(0.5f)},
        {Rec(228).D(9).D(skill).D(2), Rec(226).D(9).D(skill).D(2), Rec(227).D(9).D(skill).D(2)},
    };
    for (const Pair& pair : pairs) {
        // The first byte is the low byte of the id, which is the whole id here because the ids are
        // below 256.
        SCOPED_TRACE(int(pair.a.bytes[0]));
        std::vector<std::vector<std::string>> lines;
        std::vector<std::vector<uint32_t>> heard;
        for (const Rec* rec : {&pair.a, &pair.b}) {
            // The starting message is sent again for b, which would otherwise find the state that
            // a left. Its own calls and notices are then thrown away, so the two sides hold just
            // what a and b caused.
            Deliver(pair.before);
            view.Take();
            sink.Clear();
            Deliver(*rec);
            lines.push_back(view.Take());
            heard.push_back({});
            for (const Testing::FrameMsgHeard& one : sink.Heard())
                heard.back().insert(heard.back().end(), one.words.begin(), one.words.end());
        }
        // Two silent sides would compare equal, so at least one of the two channels must have
        // something to show.
        EXPECT_FALSE(lines[0].empty() && heard[0].empty());
        EXPECT_EQ(lines[0], lines[1]);
        EXPECT_EQ(heard[0], heard[1]);
    }
}

// The composite ids of a monster class arrive with their count.
TEST_F(CharMsgRecvTest, MonsterCompositesKeepTheirCount) {
    Deliver(Rec(86).D(4).D(0).D(0).D(0x64000000).D(0).D(0).D(1).D(1).S(u"", 8));
    Deliver(Rec(87).D(4).L({11, 12, 13}, 8));
    // The composites arrived for the class, before any character of it was added. The enumeration
    // asks by agent 44 and reaches them through its class.
    ASSERT_TRUE(Add(44, CHAR_CLASS_MONSTER_BASE | 4, 100, 100));
    std::vector<uint32_t> ids;
    uint32_t index = 0;
    uint32_t id = 0;
    // The enumeration moves the index on and ends with false. The list has room for 8 ids, so if
    // its count of 3 were lost, more ids would follow 13.
    while (CharCliCharacterEnumCompositeData(44, &index, &id))
        ids.push_back(id);
    EXPECT_EQ((std::vector<uint32_t>{11, 12, 13}), ids);
}

}  // namespace CharMsgRecvTest_
