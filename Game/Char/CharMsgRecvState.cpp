// The receive rows whose operations keep the character's challenges, explored map, stats and
// titles, texts and notices, vendor windows and lists: each turns the unpacked record into its
// operation's arguments and answers handled.
#include "Engine/Frame/Frame.h"
#include "Game/Char/CharCliInt.h"
#include "Game/Char/CharMsgRecvInt.h"
#include "Game/Ui/UiMsg.h"

namespace CharMsgDetail {

// ---- Account name, server texts and notices ----

namespace {

// The order of words is the layout that receivers see. A braced list is evaluated from left to
// right, so handlers may call in.Word() inside it. Arguments of an ordinary call have no such
// order, which is why handlers put earlier fields into locals and leave at most one read in the
// call itself.
void Notify(uint32_t msgId, std::initializer_list<uint32_t> words) {
    CharCliBroadcast(msgId, words);
}
// Turns an empty string into a null pointer, so that receivers can test for a missing text. The
// argument itself must not be null, as its first character is read.
const char16_t* OrNull(const char16_t* text) {
    return *text ? text : nullptr;
}
// A 32-bit point: x in the low half, y in the high half, both signed.
CharDrawKnot Knot(uint32_t word) {
    // Going through uint16_t and then int16_t keeps the sign of each half: 0xFFFE0003 gives x = 3
    // and y = -2.
    return CharDrawKnot{int16_t(uint16_t(word)), int16_t(uint16_t(word >> 16))};
}

}  // namespace

bool Recv48(const void* record, void*) {
    CIn in(record);
    // The name comes before the six values in the record and has to be read first. It lies in a
    // buffer of the reader, so the reader must live until the call below has returned.
    const char16_t* name = in.Name(CHAR_MSG_NAME32);
    uint32_t values[6];
    for (uint32_t& value : values)
        value = in.Word();
    CharCliRecvAcctName(name, values);
    return true;
}
bool Recv49(const void* record, void*) {
    // The temporary reader lives to the end of this statement, and so does the name it holds. The
    // pointer is good during the call and not after it.
    CharCliRecvAcctRename(CIn(record).Name(CHAR_MSG_NAME32));
    return true;
}
bool Recv50(const void* record, void*) {
    CIn in(record);
    uint32_t values[6];
    for (uint32_t& value : values)
        value = in.Word();
    CharCliRecvAcctValues(values);
    return true;
}
// The text itself travels as the payload.
bool Recv51(const void* record, void*) {
    // The payload points straight into the record, so a receiver that wants the text later needs
    // its own copy.
    FrameBroadcastMsg(UI_MSG_SERVER_NOTICE, CIn(record).Text(CHAR_MSG_TEXT64), nullptr);
    return true;
}
bool Recv52(const void* record, void*) {
    CIn in(record);
    const uint32_t key = in.Word();
    const AgentId agent = in.Word();
    // The hook in the lookup table may be unset. The row then has no effect but still counts as
    // handled.
    if (CharCliLookup().partySetMemberValue)
        CharCliLookup().partySetMemberValue(key, agent);
    return true;
}
bool Recv61(const void* record, void*) {
    CIn in(record);
    const char16_t* name = in.Text(CHAR_MSG_NAME8);
    const char16_t* text = in.Text(CHAR_MSG_TEXT128);
    const uint32_t a = in.Word();
    // Empty texts go out as null. The -1.0f is a fixed value and no field of the record. The last
    // word is read inside the braces, which is in order because they are evaluated from left to
    // right, after a was read above.
    const CharChatNotice notice{OrNull(name), OrNull(text), a, -1.0f, in.Word()};
    // The notice is on the stack and its texts are in the record, so receivers must be done with
    // the pointers when the broadcast returns.
    FrameBroadcastMsg(UI_MSG_CHAT_NOTICE, &notice, nullptr);
    return true;
}
// 69 to 71: two floats passed on as they came, then an agent or a position.
bool Recv69(const void* record, void*) {
    CIn in(record);
    // Read with Word and not Float, since the payload is made of 32-bit words: a 1.0f travels as
    // 0x3F800000 and the receiver turns the bits back.
    const uint32_t f1 = in.Word();
    Notify(UI_MSG_CINEMATIC_EFFECT_A, {f1, in.Word()});
    return true;
}
bool Recv70(const void* record, void*) {
    CIn in(record);
    const uint32_t f1 = in.Word();
    const uint32_t f2 = in.Word();
    Notify(UI_MSG_POINT_AGENT, {f1, f2, in.Word()});
    return true;
}
bool Recv71(const void* record, void*) {
    CIn in(record);
    const uint32_t f1 = in.Word();
    const uint32_t f2 = in.Word();
    const AgentPosition p = in.Position();
    // The position is spread over four words, which makes six in the payload. bit_cast passes the
    // coordinates as bits; a numeric conversion would make 1 out of 1.5.
    Notify(UI_MSG_POINT_POSITION,
           {f1, f2, std::bit_cast<uint32_t>(p.x), std::bit_cast<uint32_t>(p.y), p.plane, 0});
    return true;
}
bool Recv78(const void* record, void*) {
    CIn in(record);
    const uint32_t a = in.Word();
    const uint32_t b = in.Word();
    // The row's number goes along because Recv108 uses the same operation, which can tell the two
    // rows apart by it.
    CharCliRecvQuestNotice(78, a, b, in.Word());
    return true;
}
bool Recv93(const void* record, void*) {
    CharCliRecvTextChunk(CIn(record).Text(CHAR_MSG_ACCOUNT_TEXT_CHARS));
    return true;
}
bool Recv94(const void* record, void*) {
    CIn in(record);
    const uint32_t player = in.Word();
    CharCliRecvPlayerText(player, in.Word());
    return true;
}
// Passed as (agent, name, value).
bool Recv95(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    // In the record the value stands before the name, though it is passed last. Reading in
    // argument order would take the value's bytes for the start of the name.
    const uint32_t value = in.Word();
    CharCliRecvAgentText(agent, in.Text(CHAR_MSG_NAME8), value);
    return true;
}
// Passed as (name, tag, value).
bool Recv96(const void* record, void*) {
    CIn in(record);
    const uint32_t value = in.Word();
    // Both names come from one reader and fill its two buffers, so they are valid together during
    // the call. One more Name call before it would overwrite this one. The tag's size also has to
    // keep to the 32 characters that Name accepts.
    const char16_t* name = in.Name(CHAR_MSG_NAME32);
    CharCliRecvNamedText(name, in.Name(CHAR_MSG_GUILD_TAG_CHARS), value);
    return true;
}
bool Recv97(const void* record, void*) {
    CIn in(record);
    const uint32_t player = in.Word();
    CharCliRecvTextAboutPlayer(player, in.Word());
    return true;
}
bool Recv103(const void* record, void*) {
    CharCliRecvPartyTarget(CIn(record).Position());
    return true;
}
bool Recv106(const void* record, void*) {
    CharCliRecvPreloadFile(CIn(record).Word());
    return true;
}
bool Recv107(const void* record, void*) {
    CIn in(record);
    const uint32_t a = in.Word();
    // The two words change places: the second goes out first and as it came, the first follows as
    // a float divided by 5. A first word of 7 is sent as the bits of 1.4f.
    Notify(UI_MSG_SERVER_PROGRESS, {in.Word(), std::bit_cast<uint32_t>(float(a) / 5.0f)});
    return true;
}
bool Recv108(const void* record, void*) {
    CIn in(record);
    const uint32_t a = in.Word();
    const uint32_t b = in.Word();
    CharCliRecvQuestNotice(108, a, b, in.Word());
    return true;
}
bool Recv112(const void* record, void*) {
    CharCliRecvPartyReady(CIn(record).Word());
    return true;
}
// Each group {a, b, c, d, e} becomes a hero unlock entry.
bool Recv120(const void* record, void*) {
    CIn in(record);
    const uint32_t a = in.Word();
    // Sized for the largest count. Only the first count * 5 words get a value, so the operation
    // must go by count.
    uint32_t groups[CHAR_MSG_UNLOCK_GROUPS * 5];
    // Read by hand and not with List, because the count is in groups and not in words: 3 groups
    // are 15 words. A count of 40 is cut to 32, which keeps the loop inside the buffer. The groups
    // are the last field read, so the unused slots need not be skipped.
    const uint32_t count = std::min(in.Word(), CHAR_MSG_UNLOCK_GROUPS);
    for (uint32_t i = 0; i < count * 5; ++i)
        groups[i] = in.Word();
    CharCliRecvHeroUnlocks(a, count, groups);
    return true;
}
bool Recv122(const void* record, void*) {
    CIn in(record);
    const uint32_t hintId = in.Word();
    // These point into the record, 16 bytes apart. An empty text stays an empty string here and
    // does not become null as in Recv61.
    const char16_t* texts[3];
    for (const char16_t*& text : texts)
        text = in.Text(CHAR_MSG_NAME8);
    const uint32_t seconds = in.Word();
    uint32_t values[4];
    for (uint32_t& value : values)
        value = in.Word();
    CharCliRecvHint(hintId, texts, seconds, values);
    return true;
}
bool Recv123(const void* record, void*) {
    Notify(UI_MSG_HINT_END, {CIn(record).Word()});
    return true;
}
bool Recv124(const void* record, void*) {
    CharCliRecvSummaryValue(CIn(record).Word());
    return true;
}
bool Recv126(const void* record, void*) {
    CIn in(record);
    // The braces zero whatever is not set below. The fields are then filled in record order, with
    // the text between the kind and the two values.
    CharGadgetNotice notice{};
    notice.kind = in.Word();
    notice.text = in.Text(CHAR_MSG_TEXT128);
    notice.value = in.Word();
    notice.value2 = in.Word();
    CharCliPostGadgetNotice(notice);
    return true;
}
bool Recv128(const void* record, void*) {
    CharCliRecvDialogChunk(CIn(record).Text(CHAR_MSG_ACCOUNT_TEXT_CHARS));
    return true;
}
bool Recv129(const void* record, void*) {
    CharCliRecvDialogText(CIn(record).Word());
    return true;
}
bool Recv131(const void* record, void*) {
    CIn in(record);
    const uint32_t value = in.Word();
    const uint32_t kind = in.Word();
    const uint32_t flags = in.Word();
    // The kind decides both the message and the length of its payload: three words for 0, one for
    // 1, two for 2 and no payload for 3 to 5.
    switch (kind) {
        case 0:
            // The second flag is sent as 0 or 2, not as 0 or 1: flags of 3 give the words 1 and 2.
            // Receivers have to test it for non-zero.
            Notify(UI_MSG_SERVER_KIND_0, {value, flags & 1, flags & 2});
            break;
        case 1:
            Notify(UI_MSG_SERVER_KIND_1, {value});
            break;
        case 2:
            Notify(UI_MSG_SERVER_KIND_2, {value, flags});
            break;
        case 3:
        case 4:
        case 5:
            // Relies on three consecutive message ids that start at UI_MSG_SERVER_KIND_3, so kind
            // 5 sends the id two above it. Putting another id between them would misdirect kinds 4
            // and 5.
            FrameBroadcastMsg(UI_MSG_SERVER_KIND_3 + (kind - 3), nullptr, nullptr);
            break;
        // An unknown kind sends nothing, and the row still counts as handled.
        default:
            break;
    }
    return true;
}
bool Recv145(const void* record, void*) {
    CIn in(record);
    const uint32_t a = in.Word();
    const uint32_t b = in.Word();
    uint32_t words[CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT];
    // The count comes back cut to the size of words, and knots has the same size, so the loop
    // below stays inside both. With a count of 0 the drawing is still broadcast, as one without
    // knots.
    const uint32_t count = in.List(CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT, words);
    CharDrawKnot knots[CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT];
    for (uint32_t i = 0; i < count; ++i)
        knots[i] = Knot(words[i]);
    // Holds a pointer to the local array, so the knots are gone once this handler returns.
    const CharDrawNotice notice{a, b, count, knots};
    FrameBroadcastMsg(UI_MSG_COMPASS_DRAWING, &notice, nullptr);
    return true;
}
bool Recv146(const void* record, void*) {
    CIn in(record);
    const CharDrawKnot point = Knot(in.Word());
    // Negative coordinates are extended to 32 bits: an x of -2 is sent as 0xFFFFFFFE, and a
    // receiver gets it back by reading the word as signed.
    Notify(UI_MSG_COMPASS_POINT, {uint32_t(point.x), uint32_t(point.y), in.Word()});
    return true;
}
bool Recv150(const void* record, void*) {
    CIn in(record);
    // The loop fixes the order in which the words leave the record. Five in.Word() calls as
    // arguments could run in any order and mix up the values.
    uint32_t v[5];
    for (uint32_t& value : v)
        value = in.Word();
    CharCliRecvQuestFlagsNotice(v[0], v[1], v[2], v[3], v[4]);
    return true;
}
// Passed as (agent, name, text, value).
bool Recv158(const void* record, void*) {
    CIn in(record);
    // The record holds the value between the two texts, so the fields are filled in that order
    // whatever the layout of the notice. Both texts point into the record.
    CharAgentNotice notice{};
    notice.agent = in.Word();
    notice.name = in.Text(CHAR_MSG_NAME32);
    notice.value = in.Word();
    notice.text = in.Text(CHAR_MSG_ACCOUNT_TEXT_CHARS);
    FrameBroadcastMsg(UI_MSG_AGENT_NOTICE, &notice, nullptr);
    return true;
}
// An empty blob hands over no pointer.
bool Recv181(const void* record, void*) {
    uint32_t bytes;
    // The temporary reader ends with this statement, but data stays valid because it points into
    // the record and not into the reader.
    const uint8_t* data = CIn(record).Bytes(CHAR_MSG_PREFS_BYTES, &bytes);
    CharCliRecvCharPrefs(bytes, bytes ? data : nullptr);
    return true;
}
bool Recv184(const void*, void*) {
    // Takes nothing from the record; the three words are the same each time.
    Notify(UI_MSG_CHAR_NOTICE, {0, 0, 1});
    return true;
}
// Passed as (a, text1, b, text2, c).
bool Recv192(const void* record, void*) {
    CIn in(record);
    // The three words stand together before the two texts in the record. Filling the fields by
    // name keeps the reads in that order although the notice mixes words and texts.
    CharTextsNotice notice{};
    notice.a = in.Word();
    notice.b = in.Word();
    notice.c = in.Word();
    notice.text1 = in.Text(CHAR_MSG_TEXT128);
    notice.text2 = in.Text(CHAR_MSG_TEXT128);
    FrameBroadcastMsg(UI_MSG_TEXT_PAIR, &notice, nullptr);
    return true;
}
bool Recv213(const void*, void*) {
    FrameBroadcastMsg(UI_MSG_SERVER_SIGNAL, nullptr, nullptr);
    return true;
}
bool Recv223(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    CharCliRecvPrefs(agent, in.Word());
    return true;
}
bool Recv253(const void* record, void*) {
    CIn in(record);
    CharNameValueNotice notice{};
    notice.name = in.Text(CHAR_MSG_NAME32);
    notice.value = in.Word();
    FrameBroadcastMsg(UI_MSG_NAME_VALUE, &notice, nullptr);
    return true;
}

// ---- Challenges, objectives and markers ----

// {id, position, map id}, the form of 77, 81 and 83.
template <bool (*Op)(uint32_t, const AgentPosition&, uint32_t)>
bool RecvChallengePlace(const void* record, void*) {
    CIn in(record);
    const uint32_t id = in.Word();
    const AgentPosition position = in.Position();
    // The result of Op is dropped, so the row counts as handled even when Op returns false. The
    // map id is the single read left in the call, after the id and the position have gone into
    // locals.
    Op(id, position, in.Word());
    return true;
}
bool Recv73(const void* record, void*) {
    CIn in(record);
    const uint32_t id = in.Word();
    const AgentPosition position = in.Position();
    const uint32_t mapId = in.Word();
    const uint32_t flags = in.Word();
    // The three texts take 16 bytes each, and one more word follows them. That word is read in the
    // call, which is in order because the fields before it are already in locals.
    const char16_t* name = in.Text(CHAR_MSG_NAME8);
    const char16_t* text = in.Text(CHAR_MSG_NAME8);
    const char16_t* third = in.Text(CHAR_MSG_NAME8);
    CharCliRecvChallenge(id, position, mapId, flags, name, text, third, in.Word());
    return true;
}
bool Recv74(const void* record, void*) {
    CharCliRecvChallengeDone(CIn(record).Word());
    return true;
}
// The word count passes as a byte count.
bool Recv75(const void* record, void*) {
    uint32_t words[CHAR_MSG_DONE_WORDS];
    const uint32_t count = CIn(record).List(CHAR_MSG_DONE_WORDS, words);
    // A count of 3 words is passed as 12 bytes, and the largest of 64 as 256.
    CharCliRecvChallengeDoneBits(4 * count, words);
    return true;
}
bool Recv76(const void* record, void*) {
    CIn in(record);
    const uint32_t id = in.Word();
    // Has to be read before the call: the second text starts 256 bytes further on, and two Text
    // calls among the arguments could run in either order and swap the descriptions.
    const char16_t* desc1 = in.Text(CHAR_MSG_TEXT128);
    CharCliRecvChallengeDesc(id, desc1, in.Text(CHAR_MSG_TEXT128));
    return true;
}
bool Recv80(const void* record, void*) {
    // The same fields as in Recv73 without the position and the map id, which would have stood
    // between id and flags.
    CIn in(record);
    const uint32_t id = in.Word();
    const uint32_t flags = in.Word();
    const char16_t* name = in.Text(CHAR_MSG_NAME8);
    const char16_t* text = in.Text(CHAR_MSG_NAME8);
    const char16_t* third = in.Text(CHAR_MSG_NAME8);
    CharCliRecvChallengeNoPosition(id, flags, name, text, third, in.Word());
    return true;
}
bool Recv82(const void* record, void*) {
    CharCliRecvChallengeRemove(CIn(record).Word());
    return true;
}
bool Recv84(const void* record, void*) {
    CIn in(record);
    const uint32_t id = in.Word();
    CharCliRecvChallengeDesc2(id, in.Text(CHAR_MSG_TEXT128));
    return true;
}
bool Recv141(const void* record, void*) {
    CIn in(record);
    const uint32_t markerId = in.Word();
    const AgentPosition position = in.Position();
    const uint32_t value1 = in.Word();
    const uint32_t value2 = in.Word();
    const uint32_t value3 = in.Word();
    // The text is the last field, so it can be read in the call once the id, the position and the
    // three values are in locals.
    CharCliRecvMarker(markerId, position, value1, value2, value3, in.Text(CHAR_MSG_NAME8));
    return true;
}
bool Recv142(const void* record, void*) {
    CharCliRecvMarkerRemove(CIn(record).Word());
    return true;
}
// Which tells the operation what value of the marker to change. It comes from the row, 1 in
// Recv143 and 3 in Recv144, while the record gives just the marker and the new value.
template <uint32_t Which>
bool RecvMarkerValue(const void* record, void*) {
    CIn in(record);
    const uint32_t markerId = in.Word();
    CharCliRecvMarkerValue(markerId, Which, in.Word());
    return true;
}
bool Recv187(const void* record, void*) {
    CIn in(record);
    const uint32_t id = in.Word();
    const uint32_t value = in.Word();
    CharCliRecvObjective(id, value, in.Text(CHAR_MSG_TEXT128));
    return true;
}
bool Recv188(const void* record, void*) {
    CharCliRecvObjectiveDone(CIn(record).Word());
    return true;
}
bool Recv189(const void* record, void*) {
    CIn in(record);
    const uint32_t id = in.Word();
    CharCliRecvObjectiveText(id, in.Text(CHAR_MSG_TEXT128));
    return true;
}

// ---- Explored map and location bits ----

bool Recv138(const void* record, void*) {
    uint32_t words[CHAR_MSG_MAP_WORDS];
    // Here the count is passed in words, not in bytes as in Recv75 and Recv148.
    const uint32_t count = CIn(record).List(CHAR_MSG_MAP_WORDS, words);
    CharCliRecvMapChunk(count, words);
    return true;
}
bool Recv139(const void* record, void*) {
    CIn in(record);
    CharMapDims dims;
    dims.x = in.Word();
    dims.y = in.Word();
    CharCliRecvMapBegin(dims, in.Word());
    return true;
}
bool Recv140(const void* record, void*) {
    CIn in(record);
    CharMapDims cell;
    cell.x = in.Word();
    cell.y = in.Word();
    CharCliRecvMapCell(cell);
    return true;
}
// Five word lists, each count passed as a byte count.
bool Recv148(const void* record, void*) {
    CIn in(record);
    // Each list takes a count and 32 slots, 132 bytes in the record. List moves past the unused
    // slots too, and that puts the reader on the next list's count.
    uint32_t words[5][CHAR_MSG_LOCATION_WORDS];
    uint32_t bytes[5];
    const void* data[5];
    for (uint32_t i = 0; i < 5; ++i) {
        // A list of 2 words gives 8 bytes. The pointer stored below goes to the copy and is not
        // null even for an empty list, so its byte count has to tell that there is nothing to
        // read.
        bytes[i] = 4 * in.List(CHAR_MSG_LOCATION_WORDS, words[i]);
        data[i] = words[i];
    }
    CharCliRecvLocationBits(bytes, data);
    return true;
}
bool Recv149(const void* record, void*) {
    CIn in(record);
    const uint32_t location = in.Word();
    CharCliRecvLocationFlags(location, in.Word());
    return true;
}
bool Recv153(const void* record, void*) {
    CIn in(record);
    const uint32_t location = in.Word();
    CharCliRecvLocationBit(location, in.Word());
    return true;
}
bool Recv250(const void* record, void*) {
    uint32_t words[CHAR_MSG_LOCATION_WORDS];
    const uint32_t count = CIn(record).List(CHAR_MSG_LOCATION_WORDS, words);
    // In bytes like the lists of Recv148: 5 words are passed as 20.
    CharCliRecvLocationTagBits(4 * count, words);
    return true;
}
bool Recv251(const void* record, void*) {
    CIn in(record);
    const uint32_t location = in.Word();
    const uint32_t value1 = in.Word();
    CharCliRecvLocationTag(location, value1, in.Word());
    return true;
}

// ---- Stats, factions and titles ----

bool Recv233(const void* record, void*) {
    CIn in(record);
    // The record gives no count for these values, so CHAR_STATS must match the number of words it
    // holds.
    uint32_t values[CHAR_STATS];
    for (uint32_t& value : values)
        value = in.Word();
    CharCliRecvStats(values);
    return true;
}
// The faction number is part of the row: Recv234 to Recv237 use 0 to 3, that is, the row's number
// less 234.
template <uint32_t Faction>
bool RecvFaction(const void* record, void*) {
    CharCliRecvFactionValue(Faction, CIn(record).Word());
    return true;
}
bool Recv238(const void* record, void*) {
    CIn in(record);
    const uint32_t stat = in.Word();
    // The change is signed, so a stat can go down: 0xFFFFFFFF arrives as -1.
    CharCliRecvStatGain(stat, int32_t(in.Word()));
    return true;
}
bool Recv239(const void* record, void*) {
    CIn in(record);
    const uint32_t setBits = in.Word();
    CharCliRecvStatVisFlags(setBits, in.Word());
    return true;
}
// Flags and value pass as one pair.
bool Recv243(const void* record, void*) {
    CIn in(record);
    const uint32_t tier = in.Word();
    uint32_t pair[2];
    pair[0] = in.Word();
    pair[1] = in.Word();
    CharCliRecvTitleTier(tier, pair, in.Text(CHAR_MSG_NAME8));
    return true;
}
bool Recv245(const void* record, void*) {
    CIn in(record);
    const uint32_t title = in.Word();
    CharCliRecvTitlePoints(title, in.Word());
    return true;
}
// The nine words after the id pass as one block.
bool Recv246(const void* record, void*) {
    CIn in(record);
    const uint32_t title = in.Word();
    uint32_t block[9];
    for (uint32_t& word : block)
        word = in.Word();
    // Kept in a local because the second text is read in the call below. With both reads among the
    // arguments, the two names could trade places.
    const char16_t* name = in.Text(CHAR_MSG_NAME8);
    CharCliRecvTitle(title, block, name, in.Text(CHAR_MSG_NAME8));
    return true;
}

// ---- Vendor windows, accumulated lists and small values ----

// 132 and 215 append to list 0, 216 and 249 to list 1: the list is the last field, so one
// handler reads every size.
template <uint32_t Which>
bool RecvAccum(const void* record, void*) {
    uint32_t values[CHAR_MSG_ACCUM_WORDS];
    // List copies just count words, at most 16, so a row with fewer slots is not read past its
    // count. An empty list still reaches the operation, with a count of 0.
    const uint32_t count = CIn(record).List(CHAR_MSG_ACCUM_WORDS, values);
    CharCliRecvAccumAppend(Which, count, values);
    return true;
}
// The list is 1 when the byte is 2, else 0.
bool Recv224(const void* record, void*) {
    CIn in(record);
    // Values such as 0, 1 and 3 give list 0, so the operation never gets a number other than 0 or
    // 1. The byte fills a whole word in the record.
    const uint32_t which = in.Word() == 2 ? 1 : 0;
    uint32_t values[CHAR_MSG_ACCUM_WORDS];
    const uint32_t count = in.List(CHAR_MSG_ACCUM_WORDS, values);
    CharCliRecvAccumAppend(which, count, values);
    return true;
}
bool Recv133(const void* record, void*) {
    CharCliRecvAccumList0(CIn(record).Word());
    return true;
}
bool Recv134(const void* record, void*) {
    CharCliRecvAccumPairs(CIn(record).Word());
    return true;
}
bool Recv212(const void*, void*) {
    CharCliRecvAccumBoth();
    return true;
}
bool Recv225(const void* record, void*) {
    CharCliRecvAccumBothKind(CIn(record).Word());
    return true;
}
bool Recv147(const void* record, void*) {
    CIn in(record);
    const uint32_t id = in.Word();
    CharCliRecvEffectValue(id, in.Word());
    return true;
}
bool Recv151(const void* record, void*) {
    CIn in(record);
    const uint32_t a = in.Word();
    CharCliRecvRewardsDone(a, in.Text(CHAR_MSG_TEXT128));
    return true;
}
bool Recv152(const void* record, void*) {
    CIn in(record);
    // Read in a loop for the same reason as in Recv150: it gives the four words a fixed order.
    uint32_t v[4];
    for (uint32_t& value : v)
        value = in.Word();
    CharCliRecvReward(v[0], v[1], v[2], v[3]);
    return true;
}
bool Recv171(const void*, void*) {
    CharCliRecvInstanceReset();
    return true;
}
bool Recv185(const void* record, void*) {
    CIn in(record);
    // The name's field comes first and takes 256 bytes, so it must be read before the value can be
    // reached.
    const char16_t* name = in.Text(CHAR_MSG_TEXT128);
    CharCliRecvAnim(name, in.Word());
    return true;
}
bool Recv186(const void*, void*) {
    CharCliRecvAnimsClear();
    return true;
}
bool Recv191(const void* record, void*) {
    uint32_t values[CHAR_MSG_SCORE_WORDS];
    // Cut to 64 values and passed as a count of words.
    const uint32_t count = CIn(record).List(CHAR_MSG_SCORE_WORDS, values);
    CharCliRecvScoreValues(count, values);
    return true;
}
bool Recv193(const void* record, void*) {
    CIn in(record);
    const uint32_t a = in.Word();
    CharCliRecvScoreAll(a, in.Word());
    return true;
}
bool Recv194(const void* record, void*) {
    CIn in(record);
    const uint32_t index = in.Word();
    CharCliRecvScoreSlice(index, in.Word());
    return true;
}
bool Recv195(const void* record, void*) {
    CIn in(record);
    const uint32_t type = in.Word();
    CharCliRecvVendorValue(type, in.Word());
    return true;
}
bool Recv196(const void* record, void*) {
    CharCliRecvVendorOpen(CIn(record).Word());
    return true;
}
bool Recv197(const void* record, void*) {
    CIn in(record);
    const uint32_t type = in.Word();
    CharCliRecvVendorText(type, in.Text(CHAR_MSG_ACCOUNT_TEXT_CHARS));
    return true;
}
bool Recv198(const void* record, void*) {
    CIn in(record);
    const uint32_t kind = in.Word();
    // Goes out as a message right away, with no vendor operation in between, as in Recv204,
    // Recv206 and Recv247.
    Notify(UI_MSG_VENDOR_RESULT, {kind, in.Word()});
    return true;
}
bool Recv199(const void* record, void*) {
    CIn in(record);
    const uint32_t type = in.Word();
    const uint32_t v = in.Word();
    uint32_t values[CHAR_MSG_ACCUM_WORDS];
    // The list follows type and v and is the last field. Its count is cut to 16, the size of
    // values, and is passed in words.
    const uint32_t count = in.List(CHAR_MSG_ACCUM_WORDS, values);
    CharCliRecvVendorList(type, v, count, values);
    return true;
}
bool Recv200(const void* record, void*) {
    CIn in(record);
    const uint32_t type = in.Word();
    const uint32_t v = in.Word();
    CharCliRecvVendorPair(type, v, in.Word());
    return true;
}
bool Recv201(const void* record, void*) {
    CIn in(record);
    const uint32_t type = in.Word();
    CharCliRecvVendorOne(type, in.Word());
    return true;
}
bool Recv202(const void* record, void*) {
    CIn in(record);
    const uint32_t type = in.Word();
    // Decoded here because the operation takes the value as a float, whereas Recv69 passes the raw
    // bits on.
    CharCliRecvVendorFloat(type, in.Float());
    return true;
}
bool Recv203(const void* record, void*) {
    CharCliRecvVendorFlags(CIn(record).Word());
    return true;
}
bool Recv204(const void* record, void*) {
    Notify(UI_MSG_VENDOR_KIND, {CIn(record).Word()});
    return true;
}
bool Recv205(const void* record, void*) {
    CIn in(record);
    const uint32_t type = in.Word();
    const uint32_t v = in.Word();
    const uint32_t w = in.Word();
    // The fourth word is read here, once the three before it are in locals.
    CharCliRecvVendorTriple(type, v, w, in.Word());
    return true;
}
bool Recv206(const void* record, void*) {
    CIn in(record);
    const uint32_t a = in.Word();
    // The 15 is a constant set here and not a field of the record. The two received words follow
    // it in their order.
    Notify(UI_MSG_VENDOR_VALUE, {15, a, in.Word()});
    return true;
}
bool Recv247(const void* record, void*) {
    CIn in(record);
    const uint32_t item = in.Word();
    Notify(UI_MSG_VENDOR_QUOTE, {item, in.Word()});
    return true;
}
bool Recv252(const void* record, void*) {
    CIn in(record);
    const uint32_t a = in.Word();
    CharCliRecvEffectPair(a, in.Word());
    return true;
}

// Rows that share a form.
bool Recv77(const void* record, void* param) {
    // Rows 77, 81 and 83 read the same fields and differ only in the operation bound here at
    // compile time. The templates are defined in this file, so these plain functions are what
    // other files can use through the header.
    return RecvChallengePlace<CharCliRecvChallengeMarker>(record, param);
}
bool Recv81(const void* record, void* param) {
    return RecvChallengePlace<CharCliRecvChallengePosition>(record, param);
}
bool Recv83(const void* record, void* param) {
    return RecvChallengePlace<CharCliRecvChallengeTrack>(record, param);
}
bool Recv143(const void* record, void* param) {
    // The 1 is the value's number that goes to the operation next to the marker's id.
    return RecvMarkerValue<1>(record, param);
}
bool Recv144(const void* record, void* param) {
    return RecvMarkerValue<3>(record, param);
}
bool Recv234(const void* record, void* param) {
    return RecvFaction<0>(record, param);
}
bool Recv235(const void* record, void* param) {
    return RecvFaction<1>(record, param);
}
bool Recv236(const void* record, void* param) {
    return RecvFaction<2>(record, param);
}
bool Recv237(const void* record, void* param) {
    return RecvFaction<3>(record, param);
}
bool RecvAccum0(const void* record, void* param) {
    // Binds the append handler to list 0, and RecvAccum1 binds it to list 1; Recv224 picks between
    // the same two lists by a received value.
    return RecvAccum<0>(record, param);
}
bool RecvAccum1(const void* record, void* param) {
    return RecvAccum<1>(record, param);
}

}  // namespace CharMsgDetail
