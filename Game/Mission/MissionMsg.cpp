// The mission client's receive handlers for the map and player state. The server's values are
// checked before they are stored: the accessors and the interface assert on what they read.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Map/Map.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCli.h"
#include "Game/Mission/MissionCliInt.h"
#include "Game/Ui/UiMsg.h"

namespace MissionMsgDetail {

// Applies server messages about the player, the map and server texts to the mission client context
// and informs the interface. Map information is checked as a whole before any of it is stored.
// Longer texts arrive in parts that gather in one shared buffer; a closing message then ends the
// text, checks it, broadcasts it if valid and empties the buffer. The pathing check is a
// replaceable function that is called whenever player rights arrive.
bool (*s_pathDataMatches)() = MapPathChecksumOk;

constexpr uint32_t RIGHT_1 = 0x01;
constexpr uint32_t RIGHT_DEVELOPER = 0x02;
constexpr uint32_t RIGHT_GAME_MASTER = 0x04;
// The flags a rights message controls. They are cleared together before the new ones are set, so a
// withdrawn right goes away while other player flags, such as the observer flag, stay.
constexpr uint32_t RIGHTS_FLAGS = PLAYER_FLAG_RIGHT_1 | PLAYER_FLAG_DEVELOPER | PLAYER_FLAG_GAME_MASTER;

// Closes the collected text with its terminator; null when it is not a valid coded string.
const char16_t* CloseText(MissionCliContext* context) {
    // RecvTextPart always leaves one character free, so the terminator fits within the bound. The
    // returned pointer leads into the buffer and is good only until DropText.
    context->textBuffer.Add(0);
    return TextValidateCoded(context->textBuffer.Ptr()) ? context->textBuffer.Ptr() : nullptr;
}

// The buffer goes after every close, shown or not, so that a bad text does not spoil the next.
bool DropText(MissionCliContext* context, const void* record, bool shown) {
    context->textBuffer.Destroy();
    context->textDropped = false;
    // A text that was not shown reports the message as bad.
    return shown || CliMsgBad(record, "text is not a valid coded string");
}

}  // namespace MissionMsgDetail

bool MissionCliRecvPlayerRights(const void* record, void*) {
    using namespace MissionMsgDetail;
    const uint32_t rights = CliMsgDword(record, 4);
    MissionCliContext* context = MissionCliGetContext();
    // The message bits are mapped one by one to player flags. Rights of 6 set developer and game
    // master and leave the first right cleared.
    uint32_t flags = context->playerFlags & ~RIGHTS_FLAGS;
    if (rights & RIGHT_1)
        flags |= PLAYER_FLAG_RIGHT_1;
    if (rights & RIGHT_DEVELOPER)
        flags |= PLAYER_FLAG_DEVELOPER;
    if (rights & RIGHT_GAME_MASTER)
        flags |= PLAYER_FLAG_GAME_MASTER;
    context->playerFlags = flags;
    // A mismatch is logged and further sync warnings are suppressed, but the rights still count
    // and the message is accepted.
    if (!MissionMsgDetail::s_pathDataMatches()) {
        LogMsg(
            LOG_ERROR,
            "Client pathing data out of sync with server.  You may observe your character 'warping' during "
            "movement.");
        AgentSuppressSyncWarnings();
    }
    FrameBroadcastMsg(UI_MSG_PLAYER_RIGHTS, nullptr, nullptr);
    return true;
}

bool MissionCliRecvPlayerName(const void* record, void*) {
    MissionCliContext* context = MissionCliGetContext();
    CliMsgName(record, 4, MISSION_PLAYER_NAME_CHARS, context->playerName, MISSION_PLAYER_NAME_CHARS);
    return true;
}

bool MissionCliRecvNoticeNumber(const void* record, void*) {
    MissionCliGetContext()->noticeNumber = CliMsgDword(record, 4);
    return true;
}

const char* MissionCliCheckMapInfo(const void* record) {
    // Returns the reason for a refusal, or null when the record is good. Nothing is stored here,
    // so a refused record leaves the context as it was.
    if (CliMsgDword(record, 4) > MISSION_PLAYER_ID_MAX)
        return "player id above 0xFFFF";
    if (CliMsgDword(record, 8) >= MISSIONS)
        return "map id out of range";
    if (CliMsgDword(record, 12) >= MISSION_MAPS)
        return "map kind out of range";
    if (CliMsgDword(record, 20) >= LANGUAGES)
        return "district language out of range";
    return nullptr;
}

void MissionCliApplyMapInfo(const void* record) {
    MissionCliContext* context = MissionCliGetContext();
    context->playerId = CliMsgDword(record, 4);
    context->mapId = CliMsgDword(record, 8);
    context->map = CliMsgDword(record, 12);
    // The district is the one field taken without a range check, and it is signed: 0xFFFFFFFF
    // becomes -1.
    context->district = int32_t(CliMsgDword(record, 16));
    context->districtLanguage = CliMsgDword(record, 20);
    // While observing, the own map fields keep the last map entered as a player, and only mapId
    // and map follow the observed one.
    if (CliMsgDword(record, 24)) {
        context->playerFlags |= PLAYER_FLAG_OBSERVER;
    } else {
        context->ownMapId = context->mapId;
        context->ownMap = context->map;
    }
}

bool MissionCliRecvMapInfo(const void* record, void*) {
    if (const char* reason = MissionCliCheckMapInfo(record))
        return CliMsgBad(record, reason);
    MissionCliApplyMapInfo(record);
    MissionCliContext* context = MissionCliGetContext();
    // The flag is set only after the map fields are filled, and both calls below find the new map
    // in the context.
    context->stateFlags |= MISSION_STATE_MAP_KNOWN;
    MissionCliRunLanguageReport();
    MissionCliObserveRequestAnswered();
    return true;
}

bool MissionCliRecvSummaryValue(const void* record, void*) {
    // Besides storing the value, this message turns on the tracking of the item file table.
    ItemCliFileTableEnableTracking();
    MissionCliGetContext()->summaryValue = CliMsgDword(record, 4);
    return true;
}

bool MissionCliRecvTextPart(const void* record, void*) {
    MissionCliContext* context = MissionCliGetContext();
    char16_t text[MISSION_TEXT_PART_CHARS];
    const uint32_t chars = CliMsgWide(record, 4, MISSION_TEXT_PART_CHARS, text, MISSION_TEXT_PART_CHARS);
    // Room is kept for the terminator that closes the text.
    const uint32_t room = MISSION_TEXT_MAX_CHARS - 1 - context->textBuffer.Count();
    const uint32_t kept = chars < room ? chars : room;
    context->textBuffer.Append(text, kept);
    // The flag limits the log to one line per text, however many more parts overflow; DropText
    // clears it for the next one.
    if (kept < chars && !context->textDropped) {
        context->textDropped = true;
        LogMsg(LOG_ERROR, "Game message %u: server text longer than %u characters, the rest is dropped",
               CliMsgId(record), MISSION_TEXT_MAX_CHARS - 1);
    }
    return true;
}

bool MissionCliRecvTextNotice(const void* record, void*) {
    using namespace MissionMsgDetail;
    MissionCliContext* context = MissionCliGetContext();
    const char16_t* text = CloseText(context);
    if (text) {
        const MissionChatNotice notice = {
            text, nullptr, 0, -1.0f,
            CliMsgDword(record, 4) ? MISSION_NOTICE_GOOD_COLOR : MISSION_NOTICE_BAD_COLOR};
        FrameBroadcastMsg(UI_MSG_CHAT_NOTICE, &notice, nullptr);
    }
    // This must follow the broadcast, because the notice points into the buffer that is emptied
    // here.
    return DropText(context, record, text != nullptr);
}

bool MissionCliRecvServerText(const void* record, void*) {
    using namespace MissionMsgDetail;
    MissionCliContext* context = MissionCliGetContext();
    const char16_t* text = CloseText(context);
    if (text) {
        const MissionServerText payload = {text};
        FrameBroadcastMsg(UI_MSG_SERVER_TEXT, &payload, nullptr);
    }
    return DropText(context, record, text != nullptr);
}

bool MissionCliRecvDistrict(const void* record, void*) {
    const uint32_t district = CliMsgDword(record, 4);
    MissionCliGetContext()->district = int32_t(district);
    // The number itself travels in the payload pointer: district 3 arrives as the pointer value 3,
    // so receivers must convert it back and not read through it.
    FrameBroadcastMsg(UI_MSG_DISTRICT_CHANGED, reinterpret_cast<const void*>(uintptr_t(district)), nullptr);
    return true;
}

bool MissionCliReadText(const void* record, uint32_t offset, uint32_t capacity, std::u16string* out) {
    ASSERT(out);
    ASSERT(capacity <= MISSION_TEXT_MAX_CHARS);
    char16_t text[MISSION_TEXT_MAX_CHARS];
    const uint32_t chars = CliMsgWide(record, offset, capacity, text, capacity);
    // An empty text is accepted without validation and gives an empty string. A text that fails
    // also clears the output, so the caller does not keep an old one.
    if (chars && !TextValidateCoded(text)) {
        out->clear();
        return false;
    }
    out->assign(text, chars);
    return true;
}

void MissionCliSetPathCheckProc(bool (*proc)()) {
    // Null restores the default check, which keeps the pointer callable without a test in the
    // rights handler.
    MissionMsgDetail::s_pathDataMatches = proc ? proc : MapPathChecksumOk;
}
