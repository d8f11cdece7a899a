// Error dialogs and error texts.
#include "Game/Ui/UiError.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Exe/ExePatch.h"
#include "Base/Os/Install/InInstall.h"
#include "Base/Os/OsProcess.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Str.h"
#include "Engine/Event/Event.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/UiApi.h"

#include <cstring>

namespace UiErrorDetail {

// While null, UiErrorAuthProc creates its dialog with AuthStandInProc.
FrameProc s_authProc;
// While null, RestartDefault is used. A true result makes UiErrorRestartProc quit this process.
bool (*s_restartProc)();

constexpr uint32_t PREF_FLAG_HIDE_ACCOUNT_NAME = 107;
constexpr uint32_t TEXT_WITH_CODE = 1240;
constexpr uint32_t TEXT_ONE_ADDRESS = 1241;
constexpr uint32_t TEXT_TWO_ADDRESSES = 38864;
constexpr uint32_t TEXT_TERRITORY_ADDRESS = 1296;
constexpr uint32_t TEXT_TERRITORY = 1295;
constexpr uint32_t TEXT_TERRITORY_TAIL = 17;
constexpr uint32_t TEXT_LITERAL = 8;
constexpr uint32_t TEXT_OK = 23;
constexpr uint32_t TEXT_NO = 24;
constexpr uint32_t TEXT_RESTART = 79557;
constexpr uint32_t TEXT_UNKNOWN = 1272;
constexpr uint32_t ADDRESS_CHARS = 32;
// The program's own words for a network that does not answer, which its start shows too.
constexpr uint32_t EMBEDDED_UNABLE_TO_CONNECT = 8;
constexpr uint32_t NO_CONNECTION_CHARS = 1024;
// A ban of this many hours or more is permanent.
constexpr uint64_t BAN_PERMANENT_HOURS = 8760;

struct CodeText {
    uint32_t code;
    uint32_t text;
    uint32_t nested;  // a coded parameter's text, 0 for none
};
// UiErrorGetCodeText searches this from the top and falls back to TEXT_UNKNOWN for a code not
// listed. UiErrorGetRecordText comes here only when its own switch chose nothing, so a code can
// read differently by kind: 45 is text 1271 here, but a login with code 45 gets a ban text.
constexpr CodeText CODE_TEXTS[] = {
    {3, 1262, 0},    {4, 1262, 0},    {5, 1258, 0},    {6, 1255, 0},        {7, 1257, 0},    {9, 1283, 0},
    {10, 1262, 0},   {11, 1265, 0},   {12, 1256, 0},   {13, 1262, 0},       {15, 1262, 0},   {16, 1262, 0},
    {17, 1279, 0},   {19, 1262, 0},   {20, 1262, 0},   {24, 1262, 0},       {26, 1264, 0},   {34, 1302, 0},
    {35, 1282, 0},   {40, 1262, 0},   {41, 1266, 0},   {42, 1262, 0},       {43, 1267, 0},   {44, 1268, 0},
    {45, 1271, 0},   {46, 1262, 0},   {47, 1281, 0},   {48, 1262, 0},       {49, 1263, 0},   {50, 1262, 0},
    {56, 1262, 0},   {57, 1262, 0},   {58, 79601, 0},  {72, 1262, 0},       {93, 1284, 0},   {94, 1299, 0},
    {95, 1300, 0},   {102, 1244, 0},  {103, 1243, 0},  {104, 1246, 0},      {105, 1247, 0},  {107, 1254, 0},
    {109, 1262, 0},  {116, 1288, 0},  {119, 1250, 0},  {120, 1248, 0},      {121, 1249, 0},  {122, 1251, 0},
    {125, 1297, 0},  {126, 1298, 0},  {127, 1262, 0},  {128, 81872, 81862}, {133, 1245, 0},  {140, 1306, 0},
    {141, 1305, 0},  {164, 1259, 0},  {165, 1260, 0},  {167, 31413, 31412}, {180, 61773, 0}, {181, 41983, 0},
    {186, 47358, 0}, {207, 59815, 0}, {223, 81475, 0}, {241, 1262, 0},      {247, 99707, 0}, {253, 79604, 0},
};

struct BanText {
    uint32_t type;
    uint32_t text;
};
// Texts for a ban that has reached BAN_PERMANENT_HOURS; they take no number. A type not listed
// gets 1310.
constexpr BanText BAN_PERMANENT[] = {{4, 1315},   {5, 1309},   {6, 1308},  {7, 1307},   {16, 1311},
                                     {17, 1312},  {18, 1313},  {19, 1314}, {20, 81870}, {26, 81875},
                                     {27, 81874}, {29, 88053}, {30, 88053}};
// Texts for a shorter ban, each given the hours as its number. Type 25 is missing because its text
// needs a second parameter, which UiErrorGetBanText adds; other types not listed get 1323.
constexpr BanText BAN_TIMED[] = {{1, 1319},  {2, 1321},  {4, 1322},   {5, 1318},   {6, 1317},
                                 {7, 1316},  {10, 1320}, {12, 1324},  {13, 1325},  {14, 1326},
                                 {15, 1327}, {16, 1328}, {17, 1329},  {18, 1330},  {19, 1331},
                                 {21, 1333}, {22, 1334}, {28, 85985}, {29, 88053}, {30, 88053}};

// The help links of the standard error frame, by link id from 1.
constexpr uint32_t LINK_URLS[9] = {17, 8, 37, 13, 14, 16, 18, 11, 12};

// Only an address whose bytes are all zero counts as empty; one with just a port set does not.
bool AddressEmpty(const NetAddr& address) {
    static const uint8_t ZERO[sizeof(NetAddr)] = {};
    return !memcmp(&address, ZERO, sizeof(NetAddr));
}

// The record's name, terminated within its bounds whatever the sender filled in.
void CopyName(const UiErrorRecord& record, char16_t (&out)[UI_ERROR_NAME_CHARS + 1]) {
    // A name that fills the record has no terminator there, so the loop also stops at
    // UI_ERROR_NAME_CHARS. The extra element of out holds the zero.
    uint32_t n = 0;
    for (; n < UI_ERROR_NAME_CHARS && record.name[n]; ++n)
        out[n] = record.name[n];
    out[n] = 0;
    // The filter works on the finished string, so it must come after the terminator.
    TextFilterName(out);
}

CodedString Named(uint32_t text, const char16_t* name) {
    return TextEncode(text, TEXT_PARAM_LITERAL1, name, TEXT_PARAM_END);
}

CodedString WithCode(CodedString text, uint32_t code) {
    char16_t digits[16];
    // At least three digits: code 7 is shown as 007 and code 128 as 128.
    StrPrintf(digits, 16, u"%03d", int32_t(code));
    return TextEncode(TEXT_WITH_CODE, TEXT_PARAM_CODED1, text, TEXT_PARAM_LITERAL2, digits, TEXT_PARAM_END);
}

// UI_ERROR_CODE_MATRIX_CARD has no case here; UiErrorCreate and UiErrorShowNamed pick
// UiErrorAuthProc for it before they ask this function.
FrameProc ProcFor(uint32_t code) {
    if (code == UI_ERROR_CODE_RESTART)
        return UiErrorRestartProc;
    if (code == UI_ERROR_CODE_CONFIRM)
        return UiErrorConfirmProc;
    return UiErrorProc;
}

// The frame tells its parent and goes, unless the parent's answer already took it down.
void Finish(HFrame frame, uint32_t notify) {
    // The parent may destroy the frame while it handles the notify, so the state is tested
    // afterwards. Callers must treat the frame as gone once this returns.
    FrameNotify(frame, notify, nullptr, nullptr);
    if (FrameIsValid(frame) && !FrameIsDestroying(frame))
        FrameDestroy(frame);
}

// Builds the message box inside an error frame. The coded text travels as the creation parameter
// of UiCtlDlgMsgProc, and the subclass then adds UiCtlDlgProc on top. The box has the fixed child
// code UI_ERROR_CHILD_BOX, by which UiErrorProc finds it again.
HFrame CreateBox(HFrame frame, uint32_t styles, CodedString text) {
    const HFrame box =
        FrameCreate(frame, styles, UI_ERROR_CHILD_BOX, UiCtlDlgMsgProc, const_cast<char16_t*>(text), nullptr);
    FrameSubclass(box, UiCtlDlgProc, 0);
    return box;
}

// The create message brings a pointer to the creation parameter, not the parameter itself, hence
// the extra step. Null data gives a null text.
const void* CreateText(void* data) {
    return data ? *static_cast<void* const*>(data) : nullptr;
}

// The text of a login that reached no server. The server that went away is the one that serves the
// string files, so the text must not wait for one: the program's built-in words, with the server's
// address and the code, as a literal through the one text that shows its parameter as it is.
CodedString NoConnectionText(const NetAddr* address) {
    char16_t text[NO_CONNECTION_CHARS];
    const char* words = ConstTxtEmbGet(EMBEDDED_UNABLE_TO_CONNECT);
    uint32_t n = StrUtf8ToWide(text, words ? words : "", NO_CONNECTION_CHARS);
    // Text that fills the buffer leaves n at the last element, so the StrPrintf below still has
    // one character of room for its terminator.
    if (n >= NO_CONNECTION_CHARS)
        n = NO_CONNECTION_CHARS - 1;
    // Stays an empty string when there is no address, and that picks the second format below.
    char16_t server[ADDRESS_CHARS] = {};
    if (address && !AddressEmpty(*address))
        AddrToString(*address, server, ADDRESS_CHARS, ADDR_FORMAT_HOST_PORT);
    // Both formats take the same two arguments, so one call serves both. With a server the words
    // are followed by a blank line and the server with the code in brackets; without one, %s
    // prints nothing and only the code follows the blank line.
    StrPrintf(text + n, NO_CONNECTION_CHARS - n, server[0] ? u"\n\n%s (%03d)" : u"%s\n\n(%03d)", server,
              int32_t(UI_ERROR_CODE_RESTART));
    return TextEncode(TEXT_LITERAL, TEXT_PARAM_LITERAL1, text, TEXT_PARAM_END);
}

// The program started again takes this process's place once it has ended (a hand-over), with the
// switches it was started with: whoever started it (a shell, the run command) waits for the new one
// and gets its exit code, and a run that was told where its servers are keeps them.
bool RestartDefault() {
    char16_t program[MAX_PATH];
    InstallGetProgramFile(program, MAX_PATH);
    return OsRunProgram(program, false);
}

// Until the account screens bring the matrix-card dialog, a dialog with one button stands in that
// declines (the player can only close it).
uint32_t AuthStandInProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE) {
        static_cast<FrameClassCreateData*>(data)->baseProc = UiCtlDlgMsgProc;
        // The styles pointer may be null, in which case there is nothing to add the bit to.
        if (uint32_t* styles = static_cast<FrameClassCreateData*>(data)->styles)
            *styles |= 0x8000;
        return 0;
    }
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const auto* notify = static_cast<const FrameNotifyData*>(data);
        if (notify->notifyId == 11) {
            FrameNotify(hdr.frameId, UI_ERROR_NOTIFY_ACCEPTED, nullptr, nullptr);
            return 0;
        }
    }
    return FrameDefProc(hdr, data, out);
}

}  // namespace UiErrorDetail

// Takes effect for matrix-card frames created afterwards; one already open keeps the dialog it was
// created with.
void UiErrorSetAuthDialogProc(FrameProc proc) {
    UiErrorDetail::s_authProc = proc;
}

void UiErrorSetRestartProc(bool (*proc)()) {
    UiErrorDetail::s_restartProc = proc;
}

CodedString UiErrorGetCodeText(uint32_t code) {
    for (const auto& row : UiErrorDetail::CODE_TEXTS) {
        if (row.code == code) {
            // A row with a nested text passes it as the coded parameter of the outer one: code 128
            // gives text 81872 with 81862 inside.
            if (row.nested)
                return TextEncode(row.text, TEXT_PARAM_CODED1, TextEncodeId(row.nested), TEXT_PARAM_END);
            return TextEncodeId(row.text);
        }
    }
    return TextEncodeId(UiErrorDetail::TEXT_UNKNOWN);
}

CodedString UiErrorGetBanText(uint32_t duration, uint32_t banType) {
    using namespace UiErrorDetail;
    // A ban with no duration gets a plain text with no number, whatever its type.
    if (duration == 0)
        return TextEncodeId(1271);
    // In 64 bits: the longest duration a server can send must still read as permanent.
    uint64_t count = (uint64_t(duration) + 59) / 60;
    if (count < 1)
        count = 1;
    // The duration is in minutes and was rounded up to hours, so 61 minutes count as 2 hours. The
    // limit is therefore reached at 525541 minutes: (525541 + 59) / 60 = 8760. In 32 bits a
    // duration of 4294967295 would wrap to 58 after the addition and come out as 0 hours.
    if (count >= BAN_PERMANENT_HOURS) {
        for (const auto& row : BAN_PERMANENT) {
            if (row.type == banType)
                return TextEncodeId(row.text);
        }
        return TextEncodeId(1310);
    }
    // Tested after the permanent check, so a permanent ban of type 25 gets the general text 1310.
    if (banType == 25)
        return TextEncode(79423, TEXT_PARAM_CODED1, TextEncodeId(81877), TEXT_PARAM_NUM1, uint32_t(count),
                          TEXT_PARAM_END);
    for (const auto& row : BAN_TIMED) {
        if (row.type == banType)
            return TextEncode(row.text, TEXT_PARAM_NUM1, uint32_t(count), TEXT_PARAM_END);
    }
    return TextEncode(1323, TEXT_PARAM_NUM1, uint32_t(count), TEXT_PARAM_END);
}

// Names the territory, with the server's address when there is one. When the address is part of
// the text, shown is set to 1 so that the caller does not add it a second time. It is never set to
// 0 here, so the caller must clear it first.
CodedString UiErrorGetTerritoryText(int32_t territory, const NetAddr* address, uint32_t* shown) {
    using namespace UiErrorDetail;
    const CodedString name = TextEncodeId(UiGetTextIdForType(territory));
    if (address && !AddressEmpty(*address)) {
        if (shown)
            *shown = 1;
        char16_t text[ADDRESS_CHARS];
        AddrToString(*address, text, ADDRESS_CHARS, ADDR_FORMAT_HOST_PORT);
        return TextEncode(TEXT_TERRITORY_ADDRESS, TEXT_PARAM_CODED1, name, TEXT_PARAM_LITERAL2, text,
                          TEXT_PARAM_CODED3, TextEncodeId(TEXT_TERRITORY_TAIL), TEXT_PARAM_END);
    }
    return TextEncode(TEXT_TERRITORY, TEXT_PARAM_CODED1, name, TEXT_PARAM_CODED2,
                      TextEncodeId(TEXT_TERRITORY_TAIL), TEXT_PARAM_END);
}

// Wraps the text in one that lists up to two server addresses: the one passed in and, for code 7,
// the one kept for reconnecting. With no address to show, the text comes back unchanged.
CodedString UiErrorAddAddresses(uint32_t code, const NetAddr* address, CodedString text) {
    using namespace UiErrorDetail;
    char16_t first[ADDRESS_CHARS] = {};
    char16_t second[ADDRESS_CHARS] = {};
    if (address && !AddressEmpty(*address))
        AddrToString(*address, first, ADDRESS_CHARS, ADDR_FORMAT_HOST_PORT);
    if (code == 7) {
        uint8_t bytes[24];
        MissionCliGetReconnectInfo(bytes);
        NetAddr reconnect;
        // Only the first sizeof(NetAddr) bytes of the reconnect data are the address, so NetAddr
        // must not grow beyond the 24 bytes of the buffer.
        memcpy(&reconnect, bytes, sizeof(reconnect));
        // The same server is not listed twice. With no usable address from the caller, the
        // reconnect address always counts as different.
        const bool differs = !address || AddressEmpty(*address) || reconnect.address != address->address ||
                             reconnect.port != address->port;
        // The reconnect address takes the first free place: second when the caller's address is
        // already in first, otherwise first. So second is never filled while first is empty.
        if (!AddressEmpty(reconnect) && differs)
            AddrToString(reconnect, first[0] ? second : first, ADDRESS_CHARS, ADDR_FORMAT_HOST_PORT);
    }
    if (first[0] && second[0])
        return TextEncode(TEXT_TWO_ADDRESSES, TEXT_PARAM_CODED1, text, TEXT_PARAM_LITERAL2, first,
                          TEXT_PARAM_LITERAL3, second, TEXT_PARAM_END);
    if (first[0])
        return TextEncode(TEXT_ONE_ADDRESS, TEXT_PARAM_CODED1, text, TEXT_PARAM_LITERAL2, first,
                          TEXT_PARAM_END);
    return text;
}

// Composes the text in steps. The switch picks a text that fits the kind and code and notes which
// address belongs to it; without a pick the general table answers. Login details and then the
// addresses are added around that. The code itself is only handed back, since UiErrorCreate
// appends it.
CodedString UiErrorGetRecordText(uint32_t kind, const UiErrorRecord* record, uint32_t* code) {
    using namespace UiErrorDetail;
    if (!code)
        AssertFailed("errorCode", __FILE__, __LINE__);
    // A null record reads as all zeros: code 0, no name and no address. Code 0 matches no case and
    // no table row, so the text is TEXT_UNKNOWN. The record is static because address may point
    // into it.
    static const UiErrorRecord EMPTY = {};
    const UiErrorRecord& r = record ? *record : EMPTY;
    *code = r.code;
    char16_t name[UI_ERROR_NAME_CHARS + 1];
    CopyName(r, name);
    // The mask replaces the name only in the login texts that use account, codes 21 and 244.
    // Character and friend names are shown in either case.
    const char16_t* account = PrefGetFlag(PREF_FLAG_HIDE_ACCOUNT_NAME) ? u"********" : name;
    const NetAddr* address = nullptr;
    uint32_t shown = 0;
    CodedString text = nullptr;
    switch (kind) {
        case UI_ERROR_KIND_LOGIN_FRIEND:
            address = &r.address;
            if (r.code == 22)
                text = Named(1270, name);
            break;
        case UI_ERROR_KIND_LOGIN:
            address = &r.address;
            switch (r.code) {
                // The territory text may already contain the address, in which case shown keeps it
                // from being added again at the end.
                case 8:
                    text = UiErrorGetTerritoryText(r.territory, &r.address, &shown);
                    break;
                case 18:
                    text = TextEncodeId(1280);
                    break;
                case 21:
                    text = Named(1277, account);
                    break;
                case 32:
                    text = TextEncodeId(1261);
                    break;
                // The one login code whose text depends on further fields of the record. It takes
                // the place of the plain 1271 that the general table holds for 45.
                case 45:
                    text = UiErrorGetBanText(r.banDuration, r.banType);
                    break;
                case 128:
                    text = TextEncode(81872, TEXT_PARAM_CODED1, TextEncodeId(81862), TEXT_PARAM_END);
                    break;
                case 224:
                    text = TextEncodeId(81871);
                    break;
                case 225:
                    text = TextEncode(81873, TEXT_PARAM_CODED1, TextEncodeId(81864), TEXT_PARAM_END);
                    break;
                case 226:
                    text = TextEncodeId(82873);
                    break;
                case 227:
                    text = TextEncodeId(89055);
                    break;
                case 244:
                    text = Named(99708, account);
                    break;
                case 249:
                    text = TextEncodeId(1272);
                    break;
                case 250:
                    text = TextEncodeId(79602);
                    break;
                case 252:
                    text = TextEncodeId(79603);
                    break;
                default:
                    break;
            }
            break;
        // This kind, the account name and the two character kinds leave address null, so the
        // record's address is not shown for them. For code 7 UiErrorAddAddresses can still add the
        // reconnect address.
        case UI_ERROR_KIND_NAME:
            if (r.code == 22)
                text = Named(1270, name);
            else if (r.code == 70)
                text = TextEncodeId(1252);
            break;
        case UI_ERROR_KIND_ACCOUNT_NAME:
            if (r.code == 21)
                text = Named(1277, name);
            else if (r.code == 67)
                text = Named(1278, name);
            else if (r.code == 68)
                text = TextEncodeId(1269);
            break;
        // These three kinds have no texts of their own; they only add the server's address to the
        // general text.
        case UI_ERROR_KIND_FRIEND:
        case UI_ERROR_KIND_PLATFORM:
        case UI_ERROR_KIND_GAME_SERVER:
            address = &r.address;
            break;
        case UI_ERROR_KIND_CONNECT:
            address = &r.address;
            if (r.code == 19)
                text = TextEncodeId(r.flag ? 1290 : 1289);
            else if (r.code == 33)
                text = TextEncodeId(1291);
            break;
        case UI_ERROR_KIND_PLAY:
            // The territory comes from the game connection here and not from the record, as it
            // does for a login.
            address = &r.address;
            if (r.code == 8)
                text = UiErrorGetTerritoryText(int32_t(GcGetTerritory()), &r.address, &shown);
            break;
        case UI_ERROR_KIND_CHARACTER:
        case UI_ERROR_KIND_CHARACTER_RENAME: {
            // Zero means no character text applies, and the general table decides. Codes 232 and
            // 235 have a text here only when a character is being renamed.
            uint32_t id = 0;
            if (r.code == 25)
                id = 1273;
            else if (r.code == 29)
                id = 1274;
            else if (r.code == 31)
                id = 1275;
            else if (kind == UI_ERROR_KIND_CHARACTER_RENAME && r.code == 232)
                id = 88054;
            else if (kind == UI_ERROR_KIND_CHARACTER_RENAME && r.code == 235)
                id = 87738;
            if (id)
                text = Named(id, name);
            break;
        }
        default:
            break;
    }
    // Reached by every kind whose switch branch found nothing, and by kinds the switch does not
    // know.
    if (!text)
        text = UiErrorGetCodeText(r.code);
    // The four extra numbers follow after a blank line, for example [5:1:2:0]. A first number of
    // zero means there are none, whatever the other three hold.
    if (kind == UI_ERROR_KIND_LOGIN && r.extra0 != 0) {
        char16_t extra[64];
        StrPrintf(extra, 64, u"\n\n[%d:%u:%u:%d]", int32_t(r.extra0), uint32_t(r.extra1), uint32_t(r.extra2),
                  int32_t(r.extra3));
        text = TextConcat(text, TEXT_LITERAL, TEXT_PARAM_LITERAL1, extra, TEXT_PARAM_END);
    }
    // Null in place of the address when the territory text already shows it.
    return UiErrorAddAddresses(r.code, shown ? nullptr : address, text);
}

HFrame UiErrorDialogCreate(HFrame parent, uint32_t childCode, CodedString text, bool withStyle1000,
                           bool withStyle2000) {
    // The caller's text is shown as it is, with no code appended. The two style bits are stored on
    // the error frame, and UiErrorProc reads them from there when it creates the box.
    const uint32_t styles = 0xa0 | (withStyle1000 ? uint32_t(UI_ERROR_STYLE_DETAILS) : 0u) |
                            (withStyle2000 ? uint32_t(UI_ERROR_STYLE_WIDE) : 0u);
    return FrameCreate(parent, styles, childCode, UiErrorProc, const_cast<char16_t*>(text), nullptr);
}

HFrame UiErrorCreate(HFrame parent, uint32_t childCode, CodedString text, uint32_t code) {
    using namespace UiErrorDetail;
    // The matrix-card frame shows a dialog of its own, so the text is not used.
    if (code == UI_ERROR_CODE_MATRIX_CARD)
        return FrameCreate(parent, 0x80, childCode, UiErrorAuthProc, nullptr, nullptr);
    // The no-connection text carries its code itself: the composing text may be one the server
    // that went away was to send.
    if (code != UI_ERROR_CODE_CONFIRM && code != UI_ERROR_CODE_RESTART)
        text = WithCode(text, code);
    // 0x20a0 is 0xa0 with bit 0x2000 added, and applies to this one code.
    const uint32_t styles = code == UI_ERROR_CODE_WIDE ? 0x20a0 : 0xa0;
    return FrameCreate(parent, styles, childCode, ProcFor(code), const_cast<char16_t*>(text), nullptr);
}

HFrame UiErrorShow(HFrame parent, uint32_t childCode, uint32_t kind, const UiErrorRecord* record) {
    // This is tested before any text is composed, because NoConnectionText does not depend on the
    // string files. The address goes in here, since UiErrorAddAddresses is not run on this path.
    if (record && record->code == UI_ERROR_CODE_RESTART)
        return UiErrorCreate(parent, childCode, UiErrorDetail::NoConnectionText(&record->address),
                             UI_ERROR_CODE_RESTART);
    uint32_t code = 0;
    // The code comes back through the reference so that a null record also gives a defined value,
    // 0, for the number at the end of the text.
    const CodedString text = UiErrorGetRecordText(kind, record, &code);
    return UiErrorCreate(parent, childCode, text, code);
}

HFrame UiErrorShowCode(HFrame parent, uint32_t childCode, uint32_t code) {
    // Same built-in text as in UiErrorShow, but a bare code brings no server address, so only the
    // words and the code appear.
    if (code == UI_ERROR_CODE_RESTART)
        return UiErrorCreate(parent, childCode, UiErrorDetail::NoConnectionText(nullptr), code);
    return UiErrorCreate(parent, childCode, UiErrorGetCodeText(code), code);
}

HFrame UiErrorShowNamed(HFrame parent, uint32_t childCode, uint32_t code, const char16_t* name) {
    using namespace UiErrorDetail;
    CodedString text;
    // The three codes whose texts take a name; they match the character codes of
    // UiErrorGetRecordText. A null name becomes an empty string. For other codes the name is
    // ignored.
    if (code == 25 || code == 29 || code == 31)
        text = Named(code == 25 ? 1273 : code == 29 ? 1274 : 1275, name ? name : u"");
    else
        text = UiErrorGetCodeText(code);
    text = WithCode(text, code);
    // Creates the frame itself instead of going through UiErrorCreate, with style 0x80 alone.
    // UiErrorAuthProc does not read the creation parameter, so the text has no effect for the
    // matrix card.
    return FrameCreate(parent, 0x80, childCode,
                       code == UI_ERROR_CODE_MATRIX_CARD ? UiErrorAuthProc : ProcFor(code),
                       const_cast<char16_t*>(text), nullptr);
}

HFrame UiErrorShowAuth(HFrame parent, uint32_t childCode) {
    return FrameCreate(parent, 0x80, childCode, UiErrorAuthProc, nullptr, nullptr);
}

// The standard error frame: a wrapper around one message box with an OK button. The frame gets the
// text as its creation parameter and hands it to the box. The box's notifies come back here, where
// closing is passed on to the parent through Finish and a clicked link opens a page.
uint32_t UiErrorProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiErrorDetail;
    const HFrame frame = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            // The frame's own style bits are turned into the box's: details removes 0x80000,
            // leaving 0x108000, and wide adds 0x400000, giving 0x588000. With both the box gets
            // 0x508000.
            uint32_t styles = 0x188000;
            if (hdr.styles & UI_ERROR_STYLE_DETAILS)
                styles &= ~0x80000u;
            if (hdr.styles & UI_ERROR_STYLE_WIDE)
                styles |= 0x400000;
            const HFrame box = CreateBox(frame, styles, static_cast<CodedString>(CreateText(data)));
            FrameSendMsg(box, 93, const_cast<char16_t*>(TextEncodeId(TEXT_OK)), nullptr);
            break;
        }
        case FRAME_MSG_ACTIVATE:
            // Answers with the overlay of the box, as the wrapper itself has nothing to activate.
            // Without a place for the answer the default handling runs.
            if (out) {
                *static_cast<HFrame*>(out) = FrameGetOverlayId(FrameGetChild(frame, UI_ERROR_CHILD_BOX));
                return 0;
            }
            break;
        case FRAME_MSG_NOTIFY: {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            if (notify->notifyId == 11) {
                Finish(frame, UI_ERROR_NOTIFY_CLOSED);
                return 0;
            }
            if (notify->notifyId == 7) {
                // The link id is carried in the data pointer's value, not in memory it points to.
                // Ids start at 1, so link 1 opens entry 0, which is 17, and link 9 opens entry 8,
                // which is 12. Other ids open nothing, yet the notify still counts as handled.
                const uintptr_t link = reinterpret_cast<uintptr_t>(notify->data);
                if (link >= 1 && link <= 9)
                    UiOpenUrl(LINK_URLS[link - 1]);
                return 0;
            }
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// A question with two answers. The box gets the OK text through message 93 and the No text through
// 89. Its notify 11 reaches the parent as UI_ERROR_NOTIFY_ACCEPTED and 8 as
// UI_ERROR_NOTIFY_CLOSED, after which the frame is destroyed.
uint32_t UiErrorConfirmProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiErrorDetail;
    const HFrame frame = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const HFrame box = CreateBox(frame, 0x49000, static_cast<CodedString>(CreateText(data)));
            FrameSendMsg(box, 93, const_cast<char16_t*>(TextEncodeId(TEXT_OK)), nullptr);
            FrameSendMsg(box, 89, const_cast<char16_t*>(TextEncodeId(TEXT_NO)), nullptr);
            break;
        }
        case FRAME_MSG_NOTIFY: {
            const uint32_t id = static_cast<const FrameNotifyData*>(data)->notifyId;
            if (id == 11 || id == 8) {
                Finish(frame, id == 11 ? UI_ERROR_NOTIFY_ACCEPTED : UI_ERROR_NOTIFY_CLOSED);
                return 0;
            }
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Offers to start the program again after a lost connection. The restart is carried out here and
// not by the parent, which hears only of a refusal.
uint32_t UiErrorRestartProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiErrorDetail;
    const HFrame frame = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const HFrame box = CreateBox(frame, 0x49000, static_cast<CodedString>(CreateText(data)));
            FrameSendMsg(box, 93, const_cast<char16_t*>(TextEncodeId(TEXT_RESTART)), nullptr);
            FrameSendMsg(box, 89, const_cast<char16_t*>(TextEncodeId(TEXT_NO)), nullptr);
            break;
        }
        case FRAME_MSG_NOTIFY: {
            const uint32_t id = static_cast<const FrameNotifyData*>(data)->notifyId;
            if (id == 11) {
                // Quits only if the restart procedure reports success, so a failed start leaves
                // the program running. The frame goes away in both cases.
                if ((s_restartProc ? s_restartProc : RestartDefault)())
                    EvtQuit();
                if (FrameIsValid(frame) && !FrameIsDestroying(frame))
                    FrameDestroy(frame);
            } else if (id == 8) {
                Finish(frame, UI_ERROR_NOTIFY_CLOSED);
            }
            // All notifies of the box end here, including those with other ids; they do not reach
            // FrameDefProc.
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Hosts the matrix-card dialog. The dialog is replaceable, so this frame relies only on its
// notifies: 7 for accepted, where the message boxes above use 11, and 8 for closed.
uint32_t UiErrorAuthProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiErrorDetail;
    const HFrame frame = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            // The procedure is chosen at creation, so UiErrorSetAuthDialogProc must have run by
            // then for its dialog to appear. UiCtlDlgProc is added on top in the same way as in
            // CreateBox.
            const HFrame dialog = FrameCreate(frame, 0x30, UI_ERROR_CHILD_BOX,
                                              s_authProc ? s_authProc : AuthStandInProc, nullptr, nullptr);
            FrameSubclass(dialog, UiCtlDlgProc, 0);
            break;
        }
        case FRAME_MSG_NOTIFY: {
            const uint32_t id = static_cast<const FrameNotifyData*>(data)->notifyId;
            if (id == 7 || id == 8) {
                Finish(frame, id == 7 ? UI_ERROR_NOTIFY_ACCEPTED : UI_ERROR_NOTIFY_CLOSED);
                return 0;
            }
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
