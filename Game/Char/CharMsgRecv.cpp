// The character receive table: one row per message the game server sends about characters, each
// turning the unpacked record into the arguments of one receiving operation. The receiving
// operations check what they are given; a handler only reads the record, so every row answers
// handled. Row 125 carries nothing the client keeps: it is accepted and ignored.
#include "Engine/Frame/Frame.h"
#include "Game/Char/CharCli.h"
#include "Game/Char/CharCliInt.h"
#include "Game/Char/CharMsgFields.h"
#include "Game/Char/CharMsgRecvInt.h"
#include "Game/Cli/Cli.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace CharMsgDetail {
namespace {

// Unpacks incoming character messages and passes their fields to the character client or on to the
// interface. The r arrays give the field layouts, and kRecvRows joins each layout to a handler;
// CharMsg.cpp registers that table. A handler puts a CIn over the record and reads the fields
// strictly in row order, so a layout and its handler have to change together. The handlers below
// read into locals and leave at most one read inside a call, because C++ does not fix the order in
// which arguments are evaluated and two reads there could swap their fields.
constexpr MsgField r48[] = {48, MsgWstr(32), D, D, D, D, D, D};
constexpr MsgField r49[] = {49, MsgWstr(32)};
constexpr MsgField r50[] = {50, D, D, D, D, D, D};
constexpr MsgField r51[] = {51, MsgWstr(64)};
constexpr MsgField r52[] = {52, W, ID};
constexpr MsgField r53[] = {53, ID, D, D};
constexpr MsgField r54[] = {54, ID, D};
constexpr MsgField r55[] = {55, ID, B, B};
constexpr MsgField r56[] = {56, ID, B};
constexpr MsgField r57[] = {57, ID, B};
// The bound of 48 is three lists of 16 under a single count; Recv58 cuts them apart.
constexpr MsgField r58[] = {58, ID, Words(48), L};
constexpr MsgField r59[] = {59, ID, B, B, B};
constexpr MsgField r60[] = {60, W, D, D};
constexpr MsgField r61[] = {61, MsgWstr(8), MsgWstr(128), B, D};
constexpr MsgField r62[] = {62, ID};
constexpr MsgField r63[] = {63, ID, ID, W, D, D};
constexpr MsgField r64[] = {64, ID, D};
constexpr MsgField r65[] = {65, ID, ID, W, D, D};
constexpr MsgField r66[] = {66, ID, W, D, D, D};
constexpr MsgField r67[] = {67, ID, D, D, D};
constexpr MsgField r68[] = {68, ID, D};
constexpr MsgField r69[] = {69, D, D};
constexpr MsgField r70[] = {70, D, D, ID};
constexpr MsgField r71[] = {71, D, D, V2, W};
constexpr MsgField r72[] = {72, ID, B};
constexpr MsgField r73[] = {73, D, V2, W, W, D, MsgWstr(8), MsgWstr(8), MsgWstr(8), W};
constexpr MsgField r74[] = {74, D};
constexpr MsgField r75[] = {75, Words(64), L};
constexpr MsgField r76[] = {76, D, MsgWstr(128), MsgWstr(128)};
constexpr MsgField r77[] = {77, D, V2, W, W};
constexpr MsgField r78[] = {78, D, D, D};
constexpr MsgField r80[] = {80, D, D, MsgWstr(8), MsgWstr(8), MsgWstr(8), W};
constexpr MsgField r81[] = {81, D, V2, W, W};
constexpr MsgField r82[] = {82, D};
constexpr MsgField r83[] = {83, D, V2, W, W};
constexpr MsgField r84[] = {84, D, MsgWstr(128)};
constexpr MsgField r86[] = {86, D, D, D, D, D, D, B, B, MsgWstr(8)};
constexpr MsgField r87[] = {87, D, Words(8), L};
constexpr MsgField r88[] = {88, D, MsgWstr(32)};
constexpr MsgField r89[] = {89, D, ID, D, B, D, D, MsgWstr(32)};
constexpr MsgField r90[] = {90, D};
constexpr MsgField r91[] = {91, D};
constexpr MsgField r92[] = {92, ID, ID, D};
constexpr MsgField r93[] = {93, MsgWstr(122)};
constexpr MsgField r94[] = {94, W, B};
constexpr MsgField r95[] = {95, ID, B, MsgWstr(8)};
constexpr MsgField r96[] = {96, B, MsgWstr(32), MsgWstr(6)};
constexpr MsgField r97[] = {97, W, B};
constexpr MsgField r98[] = {98, ID, D};
constexpr MsgField r99[] = {99, ID, ID};
constexpr MsgField r100[] = {100, ID, B, B};
constexpr MsgField r101[] = {101, ID, B};
constexpr MsgField r102[] = {102, ID, V2, W};
constexpr MsgField r103[] = {103, V2, W};
constexpr MsgField r104[] = {104, ID, W, D};
constexpr MsgField r105[] = {105, ID};
constexpr MsgField r106[] = {106, D};
constexpr MsgField r107[] = {107, B, D};
constexpr MsgField r108[] = {108, D, D, D};
constexpr MsgField r109[] = {109, ID, D, D};
constexpr MsgField r110[] = {110, ID, D, D, D, D, D, D, D, D, D};
constexpr MsgField r111[] = {111, ID, D, D};
constexpr MsgField r112[] = {112, B};
constexpr MsgField r113[] = {113, ID};
constexpr MsgField r114[] = {114, W, ID, D, D};
// Up to the second D the layout equals that of row 116, which lets HeroHead read both. Here the
// skill list stands between that part and the last two bytes.
constexpr MsgField r115[] = {115, W, B, B, B, D, D, Words(8), L, B, B};
constexpr MsgField r116[] = {116, W, B, B, B, D, D, B, B, D, D, D, D, D, D, D, D, D, D, D, MsgWstr(32)};
constexpr MsgField r117[] = {117, ID};
constexpr MsgField r118[] = {118, W};
constexpr MsgField r119[] = {119, W};
constexpr MsgField r120[] = {120, B, MsgStruct(32), W, B, D, D, B};
constexpr MsgField r121[] = {121, W, D};
constexpr MsgField r122[] = {122, D, MsgWstr(8), MsgWstr(8), MsgWstr(8), D, D, D, D, D};
constexpr MsgField r123[] = {123, D};
constexpr MsgField r124[] = {124, D};
constexpr MsgField r125[] = {125, D};
constexpr MsgField r126[] = {126, B, MsgWstr(128), D, D};
constexpr MsgField r128[] = {128, MsgWstr(122)};
constexpr MsgField r129[] = {129, ID};
constexpr MsgField r130[] = {130, ID, W};
constexpr MsgField r131[] = {131, ID, B, D};
constexpr MsgField r132[] = {132, Words(16), L};
constexpr MsgField r133[] = {133, B};
constexpr MsgField r134[] = {134, B};
// One byte and two words, then five words, five 16-bit fields and five bytes. The reader takes
// each as one 32-bit word, so Recv135 can read all fifteen in the same loop.
constexpr MsgField r135[] = {135, B, D, D, D, D, D, D, D, W, W, W, W, W, B, B, B, B, B};
constexpr MsgField r136[] = {136, B};
constexpr MsgField r137[] = {137, B, V3, V2};
constexpr MsgField r138[] = {138, Words(64), L};
constexpr MsgField r139[] = {139, D, D, D};
constexpr MsgField r140[] = {140, D, D};
constexpr MsgField r141[] = {141, D, V2, W, B, D, D, MsgWstr(8)};
constexpr MsgField r142[] = {142, D};
constexpr MsgField r143[] = {143, D, B};
constexpr MsgField r144[] = {144, D, D};
constexpr MsgField r145[] = {145, W, D, Words(16), L};
constexpr MsgField r146[] = {146, D, D};
constexpr MsgField r147[] = {147, ID, D};
// Five lists of up to 32 words, each with its own count. The unpacked record is 4 + 5 * (4 + 128)
// = 664 bytes, whatever the counts are.
constexpr MsgField r148[] = {148, Words(32), L, Words(32), L, Words(32), L, Words(32), L, Words(32), L};
constexpr MsgField r149[] = {149, W, D};
constexpr MsgField r150[] = {150, D, D, D, D, D};
constexpr MsgField r151[] = {151, B, MsgWstr(128)};
constexpr MsgField r152[] = {152, B, D, D, D};
constexpr MsgField r153[] = {153, W, B};
constexpr MsgField r154[] = {154, ID, D};
constexpr MsgField r155[] = {155, ID, MsgWstr(32)};
constexpr MsgField r156[] = {156, ID, D};
constexpr MsgField r157[] = {157, ID, D, D};
constexpr MsgField r158[] = {158, ID, MsgWstr(32), B, MsgWstr(122)};
constexpr MsgField r159[] = {159, D, ID, D};
constexpr MsgField r160[] = {160, D, ID, ID, D};
constexpr MsgField r161[] = {161, V2, W, ID, W, B, B};
constexpr MsgField r162[] = {162, D, ID, D};
constexpr MsgField r163[] = {163, D, ID, ID, D};
constexpr MsgField r164[] = {164, ID, V2, W, D, D, D, B};
constexpr MsgField r165[] = {165, ID, MsgWstr(122)};
constexpr MsgField r166[] = {166, ID, B, B};
constexpr MsgField r167[] = {167, ID, D, D};
constexpr MsgField r168[] = {168, V2, W, D};
constexpr MsgField r169[] = {169, ID, D};
constexpr MsgField r170[] = {170, ID, D, D};
// No field follows the id, so there is nothing to read from this record.
constexpr MsgField r171[] = {171};
constexpr MsgField r172[] = {172, ID, B};
constexpr MsgField r173[] = {173, D, B};
constexpr MsgField r174[] = {174, ID, D};
constexpr MsgField r175[] = {175, MsgWstr(32)};
constexpr MsgField r176[] = {176, W, B};
constexpr MsgField r177[] = {177, W, W};
constexpr MsgField r178[] = {178, ID, ID, MsgWstr(32), D, D, D};
constexpr MsgField r179[] = {179, ID};
constexpr MsgField r180[] = {180, ID, MsgWstr(32)};
constexpr MsgField r181[] = {181, Bytes(256), L};
constexpr MsgField r182[] = {182, ID, D};
constexpr MsgField r183[] = {183, ID, B, B, B};
constexpr MsgField r184[] = {184};
constexpr MsgField r185[] = {185, MsgWstr(128), D};
constexpr MsgField r186[] = {186};
constexpr MsgField r187[] = {187, D, D, MsgWstr(128)};
constexpr MsgField r188[] = {188, D};
constexpr MsgField r189[] = {189, D, MsgWstr(128)};
constexpr MsgField r190[] = {190, ID};
constexpr MsgField r191[] = {191, Words(64), L};
constexpr MsgField r192[] = {192, D, D, D, MsgWstr(128), MsgWstr(128)};
constexpr MsgField r193[] = {193, D, D};
constexpr MsgField r194[] = {194, D, D};
constexpr MsgField r195[] = {195, B, D};
constexpr MsgField r196[] = {196, ID};
constexpr MsgField r197[] = {197, B, MsgWstr(122)};
constexpr MsgField r198[] = {198, B, D};
constexpr MsgField r199[] = {199, B, D, Words(16), L};
constexpr MsgField r200[] = {200, B, D, D};
constexpr MsgField r201[] = {201, B, B};
constexpr MsgField r202[] = {202, B, D};
constexpr MsgField r203[] = {203, B};
constexpr MsgField r204[] = {204, B};
constexpr MsgField r205[] = {205, B, D, B, B};
constexpr MsgField r206[] = {206, D, D};
constexpr MsgField r207[] = {207, ID, D};
constexpr MsgField r208[] = {208, ID};
constexpr MsgField r209[] = {209, ID, W, D, D};
constexpr MsgField r210[] = {210, ID, W, D};
constexpr MsgField r211[] = {211, Words(128), L};
constexpr MsgField r212[] = {212};
constexpr MsgField r213[] = {213};
constexpr MsgField r214[] = {214, W, W, D};
// Shares the handler RecvAccum0 with row 132, whose list may hold 16 words where this one holds 8.
constexpr MsgField r215[] = {215, Words(8), L};
// Shares the handler RecvAccum1 with row 249, whose list may hold 16 words where this one holds 4.
constexpr MsgField r216[] = {216, Words(4), L};
constexpr MsgField r217[] = {217, ID, B, W, D};
// Each of the two lists brings its own count, and the last byte lies behind the full room of both,
// not behind the values in use.
constexpr MsgField r218[] = {218, ID, Words(8), L, Words(8), L, B};
constexpr MsgField r219[] = {219, Words(128), L};
constexpr MsgField r220[] = {220, W, D};
constexpr MsgField r221[] = {221, W, D};
constexpr MsgField r222[] = {222, W};
constexpr MsgField r223[] = {223, ID, D};
constexpr MsgField r224[] = {224, B, Words(16), L};
constexpr MsgField r225[] = {225, B};
// The same fields as row 227, which is what allows both rows to use Recv227. A change to one
// layout has to be made in the other as well.
constexpr MsgField r226[] = {226, ID, W, D};
constexpr MsgField r227[] = {227, ID, W, D};
constexpr MsgField r228[] = {228, ID, W, D};
constexpr MsgField r229[] = {229, ID, W, D, D};
constexpr MsgField r230[] = {230, ID, W, D};
constexpr MsgField r231[] = {231, ID, W, D};
constexpr MsgField r232[] = {232, ID, W, D, D, D};
constexpr MsgField r233[] = {233, D, D, D, D, D, D, D, D, D, D, D, D, D, D, D};
constexpr MsgField r234[] = {234, D};
constexpr MsgField r235[] = {235, D};
constexpr MsgField r236[] = {236, D};
constexpr MsgField r237[] = {237, D};
constexpr MsgField r238[] = {238, D, D};
constexpr MsgField r239[] = {239, D, D};
constexpr MsgField r240[] = {240, ID, D};
constexpr MsgField r241[] = {241, ID, D};
constexpr MsgField r242[] = {242, D};
constexpr MsgField r243[] = {243, D, D, D, MsgWstr(8)};
constexpr MsgField r244[] = {244, W, D};
constexpr MsgField r245[] = {245, D, D};
constexpr MsgField r246[] = {246, D, D, D, D, D, D, D, D, D, D, MsgWstr(8), MsgWstr(8)};
constexpr MsgField r247[] = {247, D, D};
constexpr MsgField r248[] = {248, ID};
constexpr MsgField r249[] = {249, Words(16), L};
constexpr MsgField r250[] = {250, Words(32), L};
constexpr MsgField r251[] = {251, W, D, D};
constexpr MsgField r252[] = {252, D, D};
constexpr MsgField r253[] = {253, MsgWstr(32), B};

// ---- Handlers: each turns the record into its operation's arguments; all answer handled ----

bool Recv53(const void* record, void*) {
    // The reader starts behind the message id, so the first read gives the first field of the row.
    CIn in(record);
    const AgentId agent = in.Word();
    // Float takes the bits of the word as they are: 0x3F800000 reads as 1.0. Row 53 declares both
    // fields as plain words, so only this handler shows that they are floats.
    const float a = in.Float();
    const float b = in.Float();
    CharCliRecvViewFloats(agent, a, b);
    return true;
}
bool Recv54(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    CharCliAttribConfirm(agent, in.Word());
    return true;
}
bool Recv55(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    const uint32_t points = in.Word();
    const uint32_t second = in.Word();
    CharCliAttribCreate(agent, int32_t(points), int32_t(second));
    return true;
}
bool Recv56(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    // Rows 56 and 57 have the same layout; the message id alone decides which of the two point
    // values is set.
    CharCliAttribSetPoints(agent, int32_t(in.Word()));
    return true;
}
bool Recv57(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    CharCliAttribSetPointsSecond(agent, int32_t(in.Word()));
    return true;
}
// Three lists of count / 3 entries: attribute ids, bases, values; a remainder is not read.
bool Recv58(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    uint32_t values[CHAR_MSG_ATTRIB_VALUES];
    // With 48 values this gives 16 entries: the ids start at index 0, the bases at 16 and the last
    // list at 32. With 47 it gives 15, the lists start at 0, 15 and 30, and the values at 45 and
    // 46 stay unused.
    const uint32_t entries = in.List(CHAR_MSG_ATTRIB_VALUES, values) / 3;
    // The three pointers lead into the local array and are good only until this handler returns.
    // With no entries all three are equal and must not be read.
    CharCliAttribSetAll(agent, entries, values, values + entries, values + 2 * entries);
    return true;
}
bool Recv59(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    const uint32_t attrib = in.Word();
    const uint32_t base = in.Word();
    // The form of message 58 for a single attribute, with id, base and value as one byte each.
    CharCliAttribSetOne(agent, attrib, base, in.Word());
    return true;
}
bool Recv60(const void* record, void*) {
    CIn in(record);
    const uint32_t player = in.Word();
    const uint32_t setBits = in.Word();
    CharCliRecvPlayerFlags(player, setBits, in.Word());
    return true;
}
bool Recv62(const void* record, void*) {
    // A message with a single field needs no named reader: the temporary lives until the whole
    // statement is done, the call included.
    CharCliRecvAgentRemoved(CIn(record).Word());
    return true;
}
bool Recv63(const void* record, void*) {
    CIn in(record);
    // Two agents follow each other here and have the same type, so the compiler would accept them
    // swapped. The target is the first of the two.
    const AgentId target = in.Word();
    const AgentId agent = in.Word();
    const uint32_t skill = in.Word();
    const uint32_t value = in.Word();
    CharCliBuffSourceAdd(target, agent, skill, value, in.Word());
    return true;
}
bool Recv64(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    CharCliBuffSourceRemove(agent, in.Word());
    return true;
}
bool Recv65(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    // Row 65 has the same fields as row 63, but its data goes to the target side of the buffs, and
    // the second agent is the source.
    const AgentId source = in.Word();
    const uint32_t skill = in.Word();
    const uint32_t value = in.Word();
    CharCliBuffTargetAdd(agent, source, skill, value, in.Word());
    return true;
}
// The durations are whole seconds.
bool Recv66(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    const uint32_t skill = in.Word();
    const uint32_t value = in.Word();
    const uint32_t buffId = in.Word();
    // The field is a whole number, so it is converted and not read with Float: 30 becomes 30.0,
    // while the bits of 30 taken as a float would be a value next to zero.
    CharCliBuffTargetAddTimed(agent, skill, value, buffId, float(in.Word()));
    return true;
}
bool Recv67(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    const uint32_t value = in.Word();
    const uint32_t buffId = in.Word();
    // Row 67 has no skill field, so the buff is named by agent and buff id. The seconds are
    // converted from a whole number as in Recv66.
    CharCliBuffTargetExtendTimed(agent, value, buffId, float(in.Word()));
    return true;
}
bool Recv68(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    CharCliBuffTargetRemove(agent, in.Word());
    return true;
}
bool Recv72(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    CharCliRecvViewValue(agent, in.Word());
    return true;
}
// The class's info: info0, info1, colour scale, appearance, flags, primary, no secondary, level.
bool Recv86(const void* record, void*) {
    CIn in(record);
    const uint32_t classIndex = in.Word();
    // The empty braces zero any member that is not set below. The assignments follow the order of
    // the fields in row 86, which must be kept even if the struct is rearranged.
    CharInfo info{};
    info.value0 = in.Word();
    info.value1 = in.Word();
    info.colourScale = in.Word();
    info.appearance = in.Word();
    info.flags = in.Word();
    info.primary = in.Word();
    // Not a read: row 86 goes straight from the primary profession to the level, and a read here
    // would take the level instead.
    info.secondary = 0;
    info.level = in.Word();
    CharCliRecvMonsterClass(classIndex, info, in.Text(CHAR_MSG_NAME8));
    return true;
}
bool Recv87(const void* record, void*) {
    CIn in(record);
    const uint32_t classIndex = in.Word();
    uint32_t ids[MONSTER_COMPOSITE_MAX_DWORDS];
    // Only the first count entries of ids may be used, as the array is not initialised. Its size
    // has to match the bound of 8 in row 87.
    const uint32_t count = in.List(MONSTER_COMPOSITE_MAX_DWORDS, ids);
    CharCliRecvMonsterComposites(classIndex, count, ids);
    return true;
}
bool Recv88(const void* record, void*) {
    CIn in(record);
    const uint32_t player = in.Word();
    CharCliRecvPlayerName(player, in.Name(CHAR_MSG_NAME32));
    return true;
}
// The summary: appearance, flags, the appearance's profession as primary, secondary; value3 is
// not read.
bool Recv89(const void* record, void*) {
    CIn in(record);
    const uint32_t player = in.Word();
    const AgentId agent = in.Word();
    CharInfo summary{};
    summary.appearance = in.Word();
    // The secondary profession comes before the flags in row 89, unlike the order in which Recv86
    // fills the same struct.
    summary.secondary = in.Word();
    summary.flags = in.Word();
    // Read and dropped on purpose: without this step the name would be taken from one word too
    // early.
    in.Word();
    // The message has no field for the primary profession. It is worked out from the appearance
    // word, which must therefore have been read before.
    summary.primary = CharCliAppearanceGet(3, summary.appearance);
    CharCliRecvPlayer(player, agent, summary, in.Name(CHAR_MSG_NAME32));
    return true;
}
bool Recv90(const void* record, void*) {
    CharCliRecvPlayerGone(CIn(record).Word());
    return true;
}
bool Recv91(const void* record, void*) {
    CharCliRecvClientFlags(CIn(record).Word());
    return true;
}
bool Recv92(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    const uint32_t a = in.Word();
    CharCliRecvFaction(agent, a, in.Word());
    return true;
}
bool Recv98(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    CharCliHeroSetAiMode(agent, in.Word());
    return true;
}
bool Recv99(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    CharCliHeroSetCommand(agent, in.Word());
    return true;
}
bool Recv100(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    const uint32_t hotKey = in.Word();
    // Message 100 changes one hot key, which it names, while message 101 gives a single byte for
    // the whole bar.
    CharCliSkillBarSetFlag(agent, hotKey, in.Word());
    return true;
}
bool Recv101(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    CharCliSkillBarSetFlags(agent, in.Word());
    return true;
}
bool Recv102(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    // Position uses up two fields of the row, V2 and the W behind it, for x, y and the plane.
    CharCliHeroCommandMoveToPoint(agent, in.Position());
    return true;
}
bool Recv104(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    const uint32_t skill = in.Word();
    CharCliSkillBarSetActive(agent, skill, in.Word());
    return true;
}
bool Recv105(const void* record, void*) {
    CharCliSkillBarClearActive(CIn(record).Word());
    return true;
}
bool Recv109(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    uint32_t items[2];
    for (uint32_t& item : items)
        item = in.Word();
    // The same operation as for message 110, here with the two items this message carries instead
    // of the full set.
    CharCliRecvEquipment(agent, 0, 2, items);
    return true;
}
bool Recv110(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    uint32_t items[CHAR_EQUIP_SLOTS];
    // The loop length comes from the array, so CHAR_EQUIP_SLOTS has to equal the nine words behind
    // the agent in row 110. A larger value would read past the record's fields.
    for (uint32_t& item : items)
        item = in.Word();
    CharCliRecvEquipment(agent, 0, CHAR_EQUIP_SLOTS, items);
    return true;
}
bool Recv111(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    const uint32_t slot = in.Word();
    CharCliRecvEquipmentSlot(agent, slot, in.Word());
    return true;
}
bool Recv113(const void* record, void*) {
    CharCliRecvHenchman(CIn(record).Word());
    return true;
}
bool Recv114(const void* record, void*) {
    CIn in(record);
    const uint32_t hero = in.Word();
    const AgentId agent = in.Word();
    const uint32_t inventoryId = in.Word();
    // The message ties a hero number to the agent that stands for it. The number is a 16-bit
    // field, the agent an ID field, and both end up as 32-bit values that could be swapped
    // unnoticed.
    CharCliHeroActivate(hero, agent, inventoryId, in.Word());
    return true;
}
// The hero data's scalars in message order: level, profession, four values, disabled.
CharHeroData HeroHead(CIn& in) {
    // Reads the part that messages 115 and 116 have in common. The reader comes in by reference,
    // so the caller goes on at the next field. The empty braces matter: what only one of the two
    // messages carries, such as skills or looks, stays zero for the other.
    CharHeroData data{};
    data.hero = in.Word();
    data.level = in.Word();
    data.profession = in.Word();
    // Only three of the four values are read here. The fourth has a different place in each
    // message, behind the skill list in 115 and directly next in 116, so the callers read it.
    for (uint32_t i = 0; i < 3; ++i)
        data.values[i] = in.Word();
    return data;
}
// Skills and no looks.
bool Recv115(const void* record, void*) {
    CIn in(record);
    CharHeroData data = HeroHead(in);
    // The count is stored with the skills, so a hero without any has a skillCount of 0. The list
    // must be read before the fourth value, which lies behind it.
    data.skillCount = in.List(CHAR_SKILL_HOTKEYS, data.skills);
    data.values[3] = in.Word();
    // The last byte goes along as an argument of its own and is not part of the hero data, as in
    // Recv116.
    CharCliHeroDataAdd(data, in.Word());
    return true;
}
// Looks, look flags and a name, and no skills.
bool Recv116(const void* record, void*) {
    CIn in(record);
    CharHeroData data = HeroHead(in);
    data.values[3] = in.Word();
    // Has to be read at this point although it is used last, since the look flags, looks and name
    // follow it in the record.
    const uint32_t disabled = in.Word();
    data.lookFlags = in.Word();
    // This loop and the next take their lengths from the arrays in CharHeroData. Together they
    // must cover the words between the look flags and the name in row 116; any other total would
    // shift the name.
    for (uint32_t& look : data.looks)
        look = in.Word();
    for (uint32_t& extra : data.lookExtras)
        extra = in.Word();
    const char16_t* name = in.Name(CHAR_MSG_NAME32);
    // Stops at the end of the name or one short of the capacity. The last place is never written
    // and keeps the zero from HeroHead, so a cut name is still terminated.
    for (uint32_t i = 0; i + 1 < CHAR_HERO_NAME_CHARS && name[i]; ++i)
        data.name[i] = name[i];
    CharCliHeroDataAdd(data, disabled);
    return true;
}
bool Recv117(const void* record, void*) {
    // Row 117 carries an ID field, as agents do, whereas rows 118, 119 and 121 name the hero by
    // its 16-bit number.
    CharCliHeroDeactivate(CIn(record).Word());
    return true;
}
bool Recv118(const void* record, void*) {
    CharCliHeroDisable(CIn(record).Word());
    return true;
}
bool Recv119(const void* record, void*) {
    CharCliHeroEnable(CIn(record).Word());
    return true;
}
bool Recv121(const void* record, void*) {
    CIn in(record);
    const uint32_t hero = in.Word();
    CharCliHeroSetValue(hero, in.Word());
    return true;
}
// A byte, two words, then five words, five halves and five bytes as three lists.
// The skill's known bit goes with it.
bool Recv130(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    const uint32_t skill = in.Word();
    // This message goes to the interface as a broadcast and changes no client data here. Whether
    // the skill is known is looked up at this moment, so the result depends on the known-skill
    // messages handled before.
    CharCliBroadcast(UI_MSG_SKILL_NOTICE, {agent, skill, CharCliKnownSkillIsSet(skill) ? 1u : 0u});
    return true;
}
bool Recv135(const void* record, void*) {
    CIn in(record);
    const uint32_t a = in.Word();
    const uint32_t b = in.Word();
    const uint32_t c = in.Word();
    // One row per kind of field: lists[0] takes the five words, lists[1] the five 16-bit fields
    // and lists[2] the five bytes. The nested loop runs through the rows in that order, which is
    // the order of the record.
    uint32_t lists[3][5];
    for (auto& list : lists)
        for (uint32_t& value : list)
            value = in.Word();
    CharCliRecvViewLists(a, b, c, lists[0], lists[1], lists[2]);
    return true;
}
bool Recv136(const void* record, void*) {
    CharCliRecvViewByte(CIn(record).Word());
    return true;
}
bool Recv137(const void* record, void*) {
    CIn in(record);
    const uint32_t a = in.Word();
    // Three floats for the V3 field and two for the V2 field; the arrays give the loops below
    // their lengths.
    float v[3];
    float w[2];
    for (float& value : v)
        value = in.Float();
    for (float& value : w)
        value = in.Float();
    CharCliRecvViewVectors(a, v, w);
    return true;
}
bool Recv154(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    CharCliRecvAgentColourScale(agent, in.Word());
    return true;
}
bool Recv155(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    CharCliRecvAgentName(agent, in.Text(CHAR_MSG_NAME32));
    return true;
}
bool Recv156(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    // The word is taken as a signed number, so negative morale survives: 0xFFFFFFF1 becomes -15.
    CharCliMoraleSet(agent, int32_t(in.Word()));
    return true;
}
bool Recv157(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    // Both fields of row 157 are declared as plain words but hold float bits. The fraction comes
    // first, and the read inside the call gives the second one.
    const float fraction = in.Float();
    CharCliAgentSetEnergyLimit(agent, fraction, in.Float());
    return true;
}
// 159 is 160 without a source agent.
bool Recv159(const void* record, void*) {
    CIn in(record);
    const uint32_t type = in.Word();
    const AgentId agent = in.Word();
    // The zero fills the place of the source agent that message 160 carries. It is a constant and
    // not a read, so the value stays the next field.
    CharCliAgentIntUpdate(type, agent, 0, in.Word());
    return true;
}
bool Recv160(const void* record, void*) {
    CIn in(record);
    const uint32_t type = in.Word();
    const AgentId agent = in.Word();
    const AgentId source = in.Word();
    CharCliAgentIntUpdate(type, agent, source, in.Word());
    return true;
}
bool Recv161(const void* record, void*) {
    CIn in(record);
    // The position comes before the agent in row 161, the other way round than in rows 102 and
    // 164.
    const AgentPosition position = in.Position();
    const AgentId agent = in.Word();
    const uint32_t a = in.Word();
    const uint32_t b = in.Word();
    CharCliRecvViewPoint(position, agent, a, b, in.Word());
    return true;
}
// 162 is 163 with value 0.
bool Recv162(const void* record, void*) {
    CIn in(record);
    const uint32_t type = in.Word();
    const AgentId agent = in.Word();
    // Rows 162 and 163 have the same layouts as 159 and 160. What sets them apart is that the last
    // word is read as float bits and goes to the float operation.
    CharCliAgentFloatUpdate(type, agent, 0, in.Float());
    return true;
}
bool Recv163(const void* record, void*) {
    CIn in(record);
    const uint32_t type = in.Word();
    const AgentId agent = in.Word();
    const uint32_t value = in.Word();
    CharCliAgentFloatUpdate(type, agent, value, in.Float());
    return true;
}
bool Recv164(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    const AgentPosition position = in.Position();
    // The first word behind the position is a float, while the two words and the byte after it are
    // read as whole numbers.
    const float x = in.Float();
    const uint32_t b = in.Word();
    const uint32_t c = in.Word();
    CharCliRecvViewEffect(agent, position, x, b, c, in.Word());
    return true;
}
// The agent's text for the interface, valid during the broadcast.
bool Recv165(const void* record, void*) {
    CIn in(record);
    // The notice lives on this function's stack and is passed by address. A receiver that needs
    // the text later has to copy it during the broadcast.
    CharAgentTextNotice notice{};
    notice.agent = in.Word();
    notice.text = in.Text(CHAR_MSG_ACCOUNT_TEXT_CHARS);
    FrameBroadcastMsg(UI_MSG_AGENT_TEXT, &notice, nullptr);
    return true;
}
bool Recv166(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    const uint32_t primary = in.Word();
    CharCliRecvProfessions(agent, primary, in.Word());
    return true;
}
bool Recv167(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    const uint32_t a = in.Word();
    CharCliRecvViewPair(agent, a, in.Word());
    return true;
}
bool Recv168(const void* record, void*) {
    CIn in(record);
    const AgentPosition position = in.Position();
    // The point is read first and kept in a local, since two reads within the call could run in
    // either order.
    CharCliRecvSoundAt(position, in.Word());
    return true;
}
bool Recv169(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    CharCliRecvAgentFile(agent, in.Word());
    return true;
}
bool Recv170(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    const uint32_t ownerKey = in.Word();
    CharCliRecvMinion(agent, ownerKey, in.Word());
    return true;
}
// Observing an agent makes it the view's target only when the server selects it; observing a
// marker leaves the view without a target.
bool Recv172(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    const uint32_t select = in.Word();
    // The order of the two conditions matters: the agent is observed in any case, and select only
    // decides about the target. With select in front, a message without it would not observe the
    // agent at all.
    if (CharCliObserveAgent(agent) && select)
        CharCliViewCall("AvSetTarget", agent);
    return true;
}
bool Recv173(const void* record, void*) {
    // Only the marker is read; the byte that follows it in row 173 is not passed on.
    CharCliObserveMarker(CIn(record).Word());
    // Clears the target an earlier message 172 may have set. Unlike there, this does not depend on
    // a result or a flag.
    CharCliViewCall("AvSetTarget", 0);
    return true;
}
bool Recv174(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    CharCliRecvClassOverride(agent, in.Word());
    return true;
}
bool Recv175(const void* record, void*) {
    CharCliRecvLocalName(CIn(record).Name(CHAR_MSG_NAME32));
    return true;
}
bool Recv176(const void* record, void*) {
    CIn in(record);
    const uint32_t player = in.Word();
    CharCliRecvPlayerLinkValue(player, in.Word());
    return true;
}
bool Recv177(const void* record, void*) {
    CIn in(record);
    const uint32_t player = in.Word();
    CharCliRecvPlayerLink(player, in.Word());
    return true;
}
bool Recv178(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    const AgentId owner = in.Word();
    // The name stands in the middle of row 178, between the two agents and the three values, so it
    // has to be fetched before the values are read.
    const char16_t* name = in.Name(CHAR_MSG_NAME32);
    const uint32_t value1 = in.Word();
    const uint32_t value2 = in.Word();
    CharCliPetAdd(agent, owner, name, value1, value2, in.Word());
    return true;
}
bool Recv179(const void* record, void*) {
    CharCliPetRemove(CIn(record).Word());
    return true;
}
bool Recv180(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    CharCliPetRename(agent, in.Name(CHAR_MSG_NAME32));
    return true;
}
bool Recv182(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    CharCliProfessionSetSecondaryBits(agent, in.Word());
    return true;
}
bool Recv183(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    const uint32_t primary = in.Word();
    const uint32_t secondary = in.Word();
    // The last byte is reduced to 0 or 1, so the operation sees the same value for any non-zero
    // byte.
    CharCliProfessionSet(agent, primary, secondary, in.Word() ? 1 : 0);
    return true;
}
bool Recv190(const void* record, void*) {
    CharCliRecvLookRefresh(CIn(record).Word());
    return true;
}
bool Recv207(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    // Messages 207 and 208 name only the agent, so they concern its whole bar, while 209 and 210
    // also name a skill.
    CharCliSkillBarAddAdrenaline(agent, in.Word());
    return true;
}
bool Recv208(const void* record, void*) {
    CharCliSkillBarClearAdrenaline(CIn(record).Word());
    return true;
}
bool Recv209(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    const uint32_t skill = in.Word();
    const uint32_t copy = in.Word();
    // Skill and copy together name the entry, and the last word is its new value. Message 210 has
    // one word less behind the skill.
    CharCliSkillBarSetAdrenaline(agent, skill, copy, in.Word());
    return true;
}
bool Recv210(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    const uint32_t skill = in.Word();
    CharCliSkillBarSpendAdrenaline(agent, skill, in.Word());
    return true;
}
// The word count passes as a byte count.
bool Recv211(const void* record, void*) {
    uint32_t words[CHAR_MSG_KNOWN_SKILL_WORDS];
    // The count is in 32-bit words, and the array has to hold as many as the bound of 128 in row
    // 211.
    const uint32_t count = CIn(record).List(CHAR_MSG_KNOWN_SKILL_WORDS, words);
    // Five words are passed on as 20 bytes, the full 128 as 512. Message 219 has the same layout
    // but gives its operation the word count, so the two calls are not interchangeable.
    CharCliKnownSkillSetSecond(4 * count, words);
    return true;
}
bool Recv214(const void* record, void*) {
    CIn in(record);
    const uint32_t target = in.Word();
    const uint32_t source = in.Word();
    // The skill to be changed comes first in row 214 and the one it is taken from second. Both are
    // 16-bit fields, so a swap would go unnoticed.
    CharCliKnownSkillReplace(target, source, in.Word());
    return true;
}
bool Recv217(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    const uint32_t hotKey = in.Word();
    const uint32_t skill = in.Word();
    // Sets a single place of the bar; message 218 brings the whole bar at once.
    CharCliSkillBarSetHotKeyServer(agent, hotKey, skill, in.Word());
    return true;
}
// The copies' own count is not read: both lists go with the skills' count.
bool Recv218(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    // Both arrays stay uninitialised beyond count, so the operation may use only the first count
    // entries of each.
    uint32_t skills[CHAR_SKILL_HOTKEYS];
    uint32_t copies[CHAR_SKILL_HOTKEYS];
    const uint32_t count = in.List(CHAR_SKILL_HOTKEYS, skills);
    // Steps over the count of the second list. Without it the copies would be read one word too
    // early, with the count as the first copy.
    in.Word();
    // With three skills, three copies are taken, whatever the second list's own count says. The
    // capacity goes in beside the count because the last byte lies behind all eight places.
    in.Values(CHAR_SKILL_HOTKEYS, count, copies);
    CharCliSkillBarSet(agent, count, skills, copies, in.Word());
    return true;
}
bool Recv219(const void* record, void*) {
    uint32_t words[CHAR_MSG_KNOWN_SKILL_WORDS];
    // Here the count stays in words, unlike in Recv211.
    const uint32_t count = CIn(record).List(CHAR_MSG_KNOWN_SKILL_WORDS, words);
    CharCliKnownSkillSetAll(count, words);
    return true;
}
bool Recv220(const void* record, void*) {
    CIn in(record);
    const uint32_t skill = in.Word();
    // Rows 220 and 221 both carry a skill and a word. This one adds the skill with that word, the
    // next sets the copies of a skill.
    CharCliKnownSkillAdd(skill, in.Word());
    return true;
}
bool Recv221(const void* record, void*) {
    CIn in(record);
    const uint32_t skill = in.Word();
    CharCliKnownSkillSetCopies(skill, in.Word());
    return true;
}
bool Recv222(const void* record, void*) {
    CharCliKnownSkillRemove(CIn(record).Word());
    return true;
}
// 226 and 227 release the same pending use.
bool Recv227(const void* record, void*) {
    // The table enters this handler for both ids, so it cannot tell which of the two messages came
    // in.
    CIn in(record);
    const AgentId agent = in.Word();
    const uint32_t skill = in.Word();
    CharCliSkillBarReleasePending(agent, skill, in.Word());
    return true;
}
bool Recv228(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    const uint32_t skill = in.Word();
    // Marks the use of a skill as pending; Recv227 is the counterpart that releases it.
    CharCliRecvSkillPending(agent, skill, in.Word());
    return true;
}
bool Recv229(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    const uint32_t skill = in.Word();
    const uint32_t copy = in.Word();
    // Starts a recharge from one number, while message 232 gives two, the total and a float.
    // Message 230 ends it and names only skill and copy.
    CharCliSkillBarStartRecharge(agent, skill, copy, in.Word());
    return true;
}
bool Recv230(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    const uint32_t skill = in.Word();
    CharCliSkillBarEndRecharge(agent, skill, in.Word());
    return true;
}
bool Recv231(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    const uint32_t skill = in.Word();
    CharCliSkillBarDisable(agent, skill, in.Word());
    return true;
}
bool Recv232(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    const uint32_t skill = in.Word();
    const uint32_t copy = in.Word();
    const uint32_t total = in.Word();
    // The last field is declared as a plain word in row 232 but holds float bits, unlike the total
    // before it, which is a whole number.
    CharCliSkillBarSetRecharge(agent, skill, copy, total, in.Float());
    return true;
}
// 241 is shown at once, 240 queued behind the view's actions.
bool Recv240(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    // The same layout and operation as message 241; only the fixed last argument differs. It is no
    // field of the message, so the choice between the two lies in the id.
    CharCliAgentSetStatus(agent, in.Word(), false);
    return true;
}
bool Recv241(const void* record, void*) {
    CIn in(record);
    const AgentId agent = in.Word();
    CharCliAgentSetStatus(agent, in.Word(), true);
    return true;
}
bool Recv242(const void* record, void*) {
    CharCliRecvTeamToken(CIn(record).Word());
    return true;
}
bool Recv244(const void* record, void*) {
    CIn in(record);
    const uint32_t player = in.Word();
    CharCliRecvPlayerTitle(player, in.Word());
    return true;
}
bool Recv248(const void* record, void*) {
    // Passes the agent to the function at the end of this file, which clears its data module by
    // module.
    CharCliAgentClearModules(CIn(record).Word());
    return true;
}

}  // namespace

// Each entry holds the layout, its length and the handler, and nothing but the matching numbers
// ties the three together. Some rows share a handler: 132 and 215 use RecvAccum0, 216 and 249
// RecvAccum1, 226 and 227 Recv227. The word extern keeps the table visible to CharMsg.cpp, since a
// const object at namespace scope is otherwise private to its file.
extern const MsgRecvDef kRecvRows[] = {
    {r48, arrsize(r48), Recv48},         {r49, arrsize(r49), Recv49},    {r50, arrsize(r50), Recv50},
    {r51, arrsize(r51), Recv51},         {r52, arrsize(r52), Recv52},    {r53, arrsize(r53), Recv53},
    {r54, arrsize(r54), Recv54},         {r55, arrsize(r55), Recv55},    {r56, arrsize(r56), Recv56},
    {r57, arrsize(r57), Recv57},         {r58, arrsize(r58), Recv58},    {r59, arrsize(r59), Recv59},
    {r60, arrsize(r60), Recv60},         {r61, arrsize(r61), Recv61},    {r62, arrsize(r62), Recv62},
    {r63, arrsize(r63), Recv63},         {r64, arrsize(r64), Recv64},    {r65, arrsize(r65), Recv65},
    {r66, arrsize(r66), Recv66},         {r67, arrsize(r67), Recv67},    {r68, arrsize(r68), Recv68},
    {r69, arrsize(r69), Recv69},         {r70, arrsize(r70), Recv70},    {r71, arrsize(r71), Recv71},
    {r72, arrsize(r72), Recv72},         {r73, arrsize(r73), Recv73},    {r74, arrsize(r74), Recv74},
    {r75, arrsize(r75), Recv75},         {r76, arrsize(r76), Recv76},    {r77, arrsize(r77), Recv77},
    {r78, arrsize(r78), Recv78},         {r80, arrsize(r80), Recv80},    {r81, arrsize(r81), Recv81},
    {r82, arrsize(r82), Recv82},         {r83, arrsize(r83), Recv83},    {r84, arrsize(r84), Recv84},
    {r86, arrsize(r86), Recv86},         {r87, arrsize(r87), Recv87},    {r88, arrsize(r88), Recv88},
    {r89, arrsize(r89), Recv89},         {r90, arrsize(r90), Recv90},    {r91, arrsize(r91), Recv91},
    {r92, arrsize(r92), Recv92},         {r93, arrsize(r93), Recv93},    {r94, arrsize(r94), Recv94},
    {r95, arrsize(r95), Recv95},         {r96, arrsize(r96), Recv96},    {r97, arrsize(r97), Recv97},
    {r98, arrsize(r98), Recv98},         {r99, arrsize(r99), Recv99},    {r100, arrsize(r100), Recv100},
    {r101, arrsize(r101), Recv101},      {r102, arrsize(r102), Recv102}, {r103, arrsize(r103), Recv103},
    {r104, arrsize(r104), Recv104},      {r105, arrsize(r105), Recv105}, {r106, arrsize(r106), Recv106},
    {r107, arrsize(r107), Recv107},      {r108, arrsize(r108), Recv108}, {r109, arrsize(r109), Recv109},
    {r110, arrsize(r110), Recv110},      {r111, arrsize(r111), Recv111}, {r112, arrsize(r112), Recv112},
    {r113, arrsize(r113), Recv113},      {r114, arrsize(r114), Recv114}, {r115, arrsize(r115), Recv115},
    {r116, arrsize(r116), Recv116},      {r117, arrsize(r117), Recv117}, {r118, arrsize(r118), Recv118},
    {r119, arrsize(r119), Recv119},      {r120, arrsize(r120), Recv120}, {r121, arrsize(r121), Recv121},
    {r122, arrsize(r122), Recv122},      {r123, arrsize(r123), Recv123}, {r124, arrsize(r124), Recv124},
    {r125, arrsize(r125), CliMsgIgnore}, {r126, arrsize(r126), Recv126}, {r128, arrsize(r128), Recv128},
    {r129, arrsize(r129), Recv129},      {r130, arrsize(r130), Recv130}, {r131, arrsize(r131), Recv131},
    {r132, arrsize(r132), RecvAccum0},   {r133, arrsize(r133), Recv133}, {r134, arrsize(r134), Recv134},
    {r135, arrsize(r135), Recv135},      {r136, arrsize(r136), Recv136}, {r137, arrsize(r137), Recv137},
    {r138, arrsize(r138), Recv138},      {r139, arrsize(r139), Recv139}, {r140, arrsize(r140), Recv140},
    {r141, arrsize(r141), Recv141},      {r142, arrsize(r142), Recv142}, {r143, arrsize(r143), Recv143},
    {r144, arrsize(r144), Recv144},      {r145, arrsize(r145), Recv145}, {r146, arrsize(r146), Recv146},
    {r147, arrsize(r147), Recv147},      {r148, arrsize(r148), Recv148}, {r149, arrsize(r149), Recv149},
    {r150, arrsize(r150), Recv150},      {r151, arrsize(r151), Recv151}, {r152, arrsize(r152), Recv152},
    {r153, arrsize(r153), Recv153},      {r154, arrsize(r154), Recv154}, {r155, arrsize(r155), Recv155},
    {r156, arrsize(r156), Recv156},      {r157, arrsize(r157), Recv157}, {r158, arrsize(r158), Recv158},
    {r159, arrsize(r159), Recv159},      {r160, arrsize(r160), Recv160}, {r161, arrsize(r161), Recv161},
    {r162, arrsize(r162), Recv162},      {r163, arrsize(r163), Recv163}, {r164, arrsize(r164), Recv164},
    {r165, arrsize(r165), Recv165},      {r166, arrsize(r166), Recv166}, {r167, arrsize(r167), Recv167},
    {r168, arrsize(r168), Recv168},      {r169, arrsize(r169), Recv169}, {r170, arrsize(r170), Recv170},
    {r171, arrsize(r171), Recv171},      {r172, arrsize(r172), Recv172}, {r173, arrsize(r173), Recv173},
    {r174, arrsize(r174), Recv174},      {r175, arrsize(r175), Recv175}, {r176, arrsize(r176), Recv176},
    {r177, arrsize(r177), Recv177},      {r178, arrsize(r178), Recv178}, {r179, arrsize(r179), Recv179},
    {r180, arrsize(r180), Recv180},      {r181, arrsize(r181), Recv181}, {r182, arrsize(r182), Recv182},
    {r183, arrsize(r183), Recv183},      {r184, arrsize(r184), Recv184}, {r185, arrsize(r185), Recv185},
    {r186, arrsize(r186), Recv186},      {r187, arrsize(r187), Recv187}, {r188, arrsize(r188), Recv188},
    {r189, arrsize(r189), Recv189},      {r190, arrsize(r190), Recv190}, {r191, arrsize(r191), Recv191},
    {r192, arrsize(r192), Recv192},      {r193, arrsize(r193), Recv193}, {r194, arrsize(r194), Recv194},
    {r195, arrsize(r195), Recv195},      {r196, arrsize(r196), Recv196}, {r197, arrsize(r197), Recv197},
    {r198, arrsize(r198), Recv198},      {r199, arrsize(r199), Recv199}, {r200, arrsize(r200), Recv200},
    {r201, arrsize(r201), Recv201},      {r202, arrsize(r202), Recv202}, {r203, arrsize(r203), Recv203},
    {r204, arrsize(r204), Recv204},      {r205, arrsize(r205), Recv205}, {r206, arrsize(r206), Recv206},
    {r207, arrsize(r207), Recv207},      {r208, arrsize(r208), Recv208}, {r209, arrsize(r209), Recv209},
    {r210, arrsize(r210), Recv210},      {r211, arrsize(r211), Recv211}, {r212, arrsize(r212), Recv212},
    {r213, arrsize(r213), Recv213},      {r214, arrsize(r214), Recv214}, {r215, arrsize(r215), RecvAccum0},
    {r216, arrsize(r216), RecvAccum1},   {r217, arrsize(r217), Recv217}, {r218, arrsize(r218), Recv218},
    {r219, arrsize(r219), Recv219},      {r220, arrsize(r220), Recv220}, {r221, arrsize(r221), Recv221},
    {r222, arrsize(r222), Recv222},      {r223, arrsize(r223), Recv223}, {r224, arrsize(r224), Recv224},
    {r225, arrsize(r225), Recv225},      {r226, arrsize(r226), Recv227}, {r227, arrsize(r227), Recv227},
    {r228, arrsize(r228), Recv228},      {r229, arrsize(r229), Recv229}, {r230, arrsize(r230), Recv230},
    {r231, arrsize(r231), Recv231},      {r232, arrsize(r232), Recv232}, {r233, arrsize(r233), Recv233},
    {r234, arrsize(r234), Recv234},      {r235, arrsize(r235), Recv235}, {r236, arrsize(r236), Recv236},
    {r237, arrsize(r237), Recv237},      {r238, arrsize(r238), Recv238}, {r239, arrsize(r239), Recv239},
    {r240, arrsize(r240), Recv240},      {r241, arrsize(r241), Recv241}, {r242, arrsize(r242), Recv242},
    {r243, arrsize(r243), Recv243},      {r244, arrsize(r244), Recv244}, {r245, arrsize(r245), Recv245},
    {r246, arrsize(r246), Recv246},      {r247, arrsize(r247), Recv247}, {r248, arrsize(r248), Recv248},
    {r249, arrsize(r249), RecvAccum1},   {r250, arrsize(r250), Recv250}, {r251, arrsize(r251), Recv251},
    {r252, arrsize(r252), Recv252},      {r253, arrsize(r253), Recv253},
};
// Ids 48 to 253 are 206, and without 79, 85 and 127 they are 203. Only the number is checked: a
// row joined to the wrong handler still compiles. CharMsg.cpp depends on this, as it registers the
// table with the constant and cannot see the array's length.
static_assert(arrsize(kRecvRows) == CHAR_MSG_RECV_ROWS);

}  // namespace CharMsgDetail

// Drops what five modules hold for one agent: attributes, buffs, hero, skill bar and effect
// values. Message 248 leads here. A further module with data per agent needs its own call in this
// list, or its data outlives the message.
void CharCliAgentClearModules(AgentId agent) {
    CharCliAttribRemove(agent);
    CharCliBuffAgentRemove(agent);
    CharCliHeroAgentRemove(agent);
    CharCliSkillBarRemove(agent);
    CharCliEffectValueRemove(agent);
}
