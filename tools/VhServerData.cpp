#include "tools/VhServerData.h"
#include "tools/VhServerSound.h"

#include "Engine/Agent/Agent.h"
#include "Game/Account/AccountCli.h"
#include "Game/Char/CharMsg.h"
#include "Game/Const/Const.h"
#include "Game/Gadget/GadgetCli.h"
#include "Game/Guild/GuildCli.h"
#include "Game/Item/ItemCliInt.h"
#include "Game/Mission/MissionCliInt.h"
#include "Game/Net/Cli/GcInt.h"
#include "Game/Party/PartyCli.h"
#include "Game/Trade/TradeCli.h"
#include "Testing/AmetWriter.h"
#include "Testing/ItemModel.h"

#include <algorithm>
#include <bit>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

std::string VhServerPlaceholder(uint32_t fileId) {
    // The sound system reads these at start: they hold what its settings format allows.
    if (fileId == VH_SERVER_SOUND_CATEGORY_FILE_ID)
        return VhServerSoundCategoryFile();
    if (fileId == VH_SERVER_SOUND_REVERB_FILE_ID)
        return VhServerSoundReverbFile();
    return "placeholder of file " + std::to_string(fileId);
}

std::string VhServerEffectsFile() {
    // The effect ids the game gives its models, each drawn as one colour layer over the model's
    // own: ops and layer flags in the model file's encoding (op 1 adds, op 6 modulates).
    struct Look {
        uint8_t id;
        uint32_t flags;  // 0x1: the instance's tint colour applies
        uint32_t op;
        uint32_t color;
    };
    static constexpr Look kLooks[] = {
        {3, 0, 6, 0xFF9090FF},   // the status that darkens a character to blue
        {4, 0, 1, 0xFF202020},   // the preview's highlight
        {5, 0, 1, 0xFF404040},   // the hovered agent
        {8, 0, 1, 0xFF803030},   // the hit flash
        {10, 1, 6, 0xFFFFFFFF},  // the colour overlay: white, so that the tint colour shows
    };
    constexpr uint32_t kLookCount = sizeof(kLooks) / sizeof(kLooks[0]);
    Testing::AmetWriter w;
    w.flags = 0x1;
    for (const Look& look : kLooks)
        w.colors.push_back(look.color);
    // An instance holds up to four ids in descending order, read as one little-endian key: every
    // choice of one to four of the ids gets its entry, the layers in the key's order.
    for (uint32_t mask = 1; mask < (1u << kLookCount); ++mask) {
        if (std::popcount(mask) > 4)
            continue;
        Testing::AmetEffect effect;
        uint32_t shift = 0;
        for (uint32_t i = kLookCount; i--;) {
            if (!(mask & (1u << i)))
                continue;
            effect.id |= uint32_t(kLooks[i].id) << shift;
            effect.flags |= kLooks[i].flags;
            effect.layers.push_back({kLooks[i].op, 0, i, 0, 0});
            shift += 8;
        }
        w.effects.push_back(effect);
    }
    std::sort(w.effects.begin(), w.effects.end(),
              [](const Testing::AmetEffect& a, const Testing::AmetEffect& b) { return a.id < b.id; });
    w.entries.resize(w.effects.size());
    const std::vector<uint8_t> bytes = w.Bytes();
    return std::string(bytes.begin(), bytes.end());
}

void VhServerAddFiles(Testing::FilePeerStore* store) {
    for (uint32_t i = 0; i < VH_SERVER_EXTRA_FILES; ++i) {
        const uint32_t id = VH_SERVER_EXTRA_BASE_ID + i;
        store->Add({id, id, VhServerPlaceholder(id), {}});
    }
    // The effects file is no manifest file: the interface reads it from the archive at start, so
    // it comes as a dependency of the manifest's first file.
    store->Add({VH_SERVER_EFFECTS_FILE_ID, VH_SERVER_EFFECTS_FILE_ID, VhServerEffectsFile(), {}});
    uint32_t count = 0;
    const uint32_t* ids = ConstManifestGet(0, &count);
    // The sound settings come with the start-up download too, as dependencies where the manifest
    // does not name them.
    std::vector<uint32_t> soundFiles;
    for (uint32_t id : {VH_SERVER_SOUND_CATEGORY_FILE_ID, VH_SERVER_SOUND_REVERB_FILE_ID}) {
        if (std::find(ids, ids + count, id) == ids + count) {
            store->Add({id, id, VhServerPlaceholder(id), {}});
            soundFiles.push_back(id);
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        std::vector<uint32_t> depends;
        if (i < VH_SERVER_EXTRA_FILES)
            depends.push_back(VH_SERVER_EXTRA_BASE_ID + i);
        if (i == 0) {
            depends.push_back(VH_SERVER_EFFECTS_FILE_ID);
            depends.insert(depends.end(), soundFiles.begin(), soundFiles.end());
        }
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
    const auto game = [&] {
        script->AddProtocol(peer, "game",
                            {GC_PROTOCOL_GAME, 5, GC_GAME_HEADER_BYTES, send, sendCount, recv, recvCount});
    };
    GcGameCmdGetTables(&send, &sendCount, &recv, &recvCount);
    game();
    AgentGetTables(&send, &sendCount, &recv, &recvCount);
    game();
    // Each game-state client's rows: its senders (none: null) and its receivers (none: null).
    using SendRows = const MsgSendDef* (*)(uint32_t*);
    using RecvRows = const MsgRecvDef* (*)(uint32_t*);
    const std::pair<SendRows, RecvRows> clients[] = {
        {MissionCliSendRows, MissionCliRecvRows},
        {CharMsgSendRows, CharMsgRecvRows},
        {ItemCliSendRows, ItemCliRecvRows},
        {PartyCliSendRows, PartyCliRecvRows},
        {TradeCliSendRows, TradeCliRecvRows},
        {GuildCliSendRows, GuildCliRecvRows},
        {nullptr, GadgetCliRecvRows},
        {nullptr, AccountCliRecvRows},
    };
    for (const auto& [sendRows, recvRows] : clients) {
        send = nullptr;
        recv = nullptr;
        sendCount = recvCount = 0;
        if (sendRows)
            send = sendRows(&sendCount);
        if (recvRows)
            recv = recvRows(&recvCount);
        game();
    }
    script->SetValue("outpost", VhServerOutpostMap());
    VhServerSetPort(script, 0);
}

void VhServerSetPort(Testing::MsgPeerScript* script, uint16_t port) {
    script->SetValue("port", port);
    script->SetBytes("addr", Testing::MsgPeerLoopbackAddress(port));
}

void VhServerAddInventories(Testing::MsgPeerScript* script) {
    struct Inventories {
        std::mutex lock;
        std::map<Testing::MsgPeerSession*, std::unique_ptr<Testing::ItemModel>> models;
    };
    // The items' base name: text 1000, coded (as the starting inventory's "\u04E8").
    static const std::u16string kBaseName = u"\u04E8";
    auto inventories = std::make_shared<Inventories>();
    script->SetHost(
        [inventories](Testing::MsgPeerSession& session, const Testing::MsgPeerMessage& message) {
            std::lock_guard<std::mutex> guard(inventories->lock);
            auto it = inventories->models.find(&session);
            if (session.Protocol() != GC_PROTOCOL_GAME || it == inventories->models.end() || !it->second)
                return std::vector<Testing::ItemModelMsg>();
            return it->second->Answer(message);
        },
        [inventories](Testing::MsgPeerSession& session, const std::vector<uintptr_t>& values) {
            if (session.Protocol() != GC_PROTOCOL_GAME)
                return;
            std::lock_guard<std::mutex> guard(inventories->lock);
            std::unique_ptr<Testing::ItemModel>& model = inventories->models[&session];
            // A new inventory starts the session's model afresh; the model stays where it is, so
            // that an answer on its way out keeps its base name.
            if (values[0] == 324) {
                if (model)
                    *model = Testing::ItemModel(uint32_t(values[1]), kBaseName);
                else
                    model = std::make_unique<Testing::ItemModel>(uint32_t(values[1]), kBaseName);
            }
            if (model)
                model->Apply(values);
        });
}

bool VhServerAddProgram(Testing::FilePeerStore* store, const std::string& path, const std::string& serverPath,
                        std::string* error) {
    std::vector<std::string> candidates;
    if (!path.empty()) {
        candidates.push_back(path);
    } else {
        const size_t slash = serverPath.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : serverPath.substr(0, slash);
        candidates = {folder + "/Vh", folder + "/../Game/Main/Vh"};
    }
    for (const std::string& candidate : candidates) {
        std::ifstream in(candidate, std::ios::binary);
        if (!in)
            continue;
        std::ostringstream bytes;
        bytes << in.rdbuf();
        const std::string program = bytes.str();
        // The file servers' largest file; a build with its debugging sections is larger.
        constexpr size_t LARGEST_FILE = 0x3F00000;
        if (program.empty() || program.size() > LARGEST_FILE) {
            *error = candidate + " is " + std::to_string(program.size()) +
                     " bytes, more than a file server sends (install it stripped)";
            return false;
        }
        store->AddOld(store->ProgramFileId(), program);
        return true;
    }
    *error = "no program file at " + candidates.front();
    return false;
}
