#include "tools/VhServerData.h"

#include "Engine/Agent/Agent.h"
#include "Game/Account/AccountCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCliInt.h"
#include "Game/Net/Cli/GcInt.h"

std::string VhServerPlaceholder(uint32_t fileId) {
    return "placeholder of file " + std::to_string(fileId);
}

void VhServerAddFiles(Testing::FilePeerStore* store) {
    for (uint32_t i = 0; i < VH_SERVER_EXTRA_FILES; ++i) {
        const uint32_t id = VH_SERVER_EXTRA_BASE_ID + i;
        store->Add({id, id, VhServerPlaceholder(id), {}});
    }
    uint32_t count = 0;
    const uint32_t* ids = ConstManifestGet(0, &count);
    for (uint32_t i = 0; i < count; ++i) {
        std::vector<uint32_t> depends;
        if (i < VH_SERVER_EXTRA_FILES)
            depends.push_back(VH_SERVER_EXTRA_BASE_ID + i);
        store->Add({ids[i], ids[i], VhServerPlaceholder(ids[i]), depends});
    }
}

const char* VhServerDefaultScript() {
    return
#include "VhServerScript.inc"
        ;
}

uint32_t VhServerOutpostMap() {
    for (uint32_t id = 0; id < MISSIONS; ++id)
        if (ConstMissionGetClientData(id)->type == 2)
            return id;
    return 0;
}

void VhServerAddProtocols(Testing::MsgPeer* peer, Testing::MsgPeerScript* script) {
    const MsgSendDef* send;
    const MsgRecvDef* recv;
    uint32_t sendCount, recvCount;
    GcAuthCmdGetTables(&send, &sendCount, &recv, &recvCount);
    script->AddProtocol(peer, "login",
                        {GC_PROTOCOL_LOGIN, 4, GC_LOGIN_HEADER_BYTES, send, sendCount, recv, recvCount});
    GcGameCmdGetTables(&send, &sendCount, &recv, &recvCount);
    script->AddProtocol(peer, "game",
                        {GC_PROTOCOL_GAME, 5, GC_GAME_HEADER_BYTES, send, sendCount, recv, recvCount});
    AgentGetTables(&send, &sendCount, &recv, &recvCount);
    script->AddProtocol(peer, "game",
                        {GC_PROTOCOL_GAME, 5, GC_GAME_HEADER_BYTES, send, sendCount, recv, recvCount});
    send = MissionCliSendRows(&sendCount);
    recv = MissionCliRecvRows(&recvCount);
    script->AddProtocol(peer, "game",
                        {GC_PROTOCOL_GAME, 5, GC_GAME_HEADER_BYTES, send, sendCount, recv, recvCount});
    script->SetValue("outpost", VhServerOutpostMap());
    VhServerSetPort(script, 0);
}

void VhServerSetPort(Testing::MsgPeerScript* script, uint16_t port) {
    script->SetValue("port", port);
    script->SetBytes("addr", Testing::MsgPeerLoopbackAddress(port));
}
