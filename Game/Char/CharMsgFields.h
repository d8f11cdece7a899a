// Field words of the character tables, shared by the send and the receive rows.
#pragma once

#include "Net/Msg/Msg.h"

#include <cstdint>

namespace CharMsgDetail {

constexpr MsgField B = MSG_BYTE;
constexpr MsgField W = MSG_WORD;
constexpr MsgField D = MSG_DWORD;
constexpr MsgField ID = MSG_FIELD_MAKE(MSG_FIELD_DWORD, 1, 0);
constexpr MsgField V2 = MSG_FIELD_MAKE(MSG_FIELD_VEC2, 1, 0);
constexpr MsgField V3 = MSG_FIELD_MAKE(MSG_FIELD_VEC3, 0, 0);
constexpr MsgField L = MSG_VARBLOB;
constexpr MsgField Words(uint32_t items) {
    return MsgVarCount(items, 2);
}
constexpr MsgField Bytes(uint32_t items) {
    return MsgVarCount(items, 0);
}
static_assert(B == 0x104 && W == 0x204 && D == 0x404 && ID == 0x10 && V2 == 0x12 && V3 == 0x03 && L == 0x06);
static_assert(MsgWstr(32) == 0x2017 && Words(16) == 0x102B && Bytes(256) == 0x1000B);

// The receive rows, in id order (CharMsgRecv.cpp).
extern const MsgRecvDef kRecvRows[];

}  // namespace CharMsgDetail
