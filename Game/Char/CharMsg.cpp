#include "Game/Char/CharCli.h"
#include "Game/Cli/Cli.h"

#include <bit>

namespace CharMsgDetail {

CMsgConn* s_conn;

void Send(const CCliRecord& record) {
    if (s_conn)
        record.SendOn(s_conn);
    else
        record.Send();
}

}  // namespace CharMsgDetail

void CharMsgSetConn(CMsgConn* conn) {
    CharMsgDetail::s_conn = conn;
}

void CharMsgFacing(float angle, float factor) {
    CCliRecord record(CHAR_MSG_FACING);
    record.Dword(std::bit_cast<uint32_t>(angle)).Dword(std::bit_cast<uint32_t>(factor));
    CharMsgDetail::Send(record);
}
