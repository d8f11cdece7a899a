// A receive table over the mission client's map-state handlers, with the fields their messages
// carry, for the tests and the fuzz target until the mission message table exists.
#pragma once

#include "Base/Os/Assert.h"
#include "Game/Mission/MissionCliInt.h"
#include "Net/Msg/Msg.h"

namespace MissionTest {

// A protocol of the tests' own, far from the servers' protocols.
constexpr uint32_t PROTOCOL = 0x71;

inline const MsgField kRights[] = {366, MSG_BYTE};
inline const MsgField kName[] = {381, MsgWstr(MISSION_PLAYER_NAME_CHARS)};
inline const MsgField kNotice[] = {391, MSG_DWORD};
inline const MsgField kMapInfo[] = {409, MSG_DWORD, MSG_WORD, MSG_BYTE, MSG_DWORD, MSG_BYTE, MSG_BYTE};
inline const MsgField kSummary[] = {427, MSG_DWORD};
inline const MsgField kTextPart[] = {431, MsgWstr(MISSION_TEXT_PART_CHARS)};
inline const MsgField kTextNotice[] = {378, MSG_BYTE};
inline const MsgField kServerText[] = {379};
inline const MsgField kDistrict[] = {432, MSG_DWORD};

inline const MsgRecvDef kRecvRows[] = {
    {kRights, arrsize(kRights), MissionCliRecvPlayerRights},
    {kName, arrsize(kName), MissionCliRecvPlayerName},
    {kNotice, arrsize(kNotice), MissionCliRecvNoticeNumber},
    {kMapInfo, arrsize(kMapInfo), MissionCliRecvMapInfo},
    {kSummary, arrsize(kSummary), MissionCliRecvSummaryValue},
    {kTextPart, arrsize(kTextPart), MissionCliRecvTextPart},
    {kTextNotice, arrsize(kTextNotice), MissionCliRecvTextNotice},
    {kServerText, arrsize(kServerText), MissionCliRecvServerText},
    {kDistrict, arrsize(kDistrict), MissionCliRecvDistrict},
};

}  // namespace MissionTest
