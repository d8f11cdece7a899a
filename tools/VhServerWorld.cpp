#include "tools/VhServerWorld.h"

#include "Game/Comm/CommCli.h"
#include "Game/Net/Cli/GcInt.h"
#include "Testing/WorldRules.h"
#include "tools/ConstPlaceholders.h"
#include "tools/VhServerData.h"
#include "tools/VhServerModels.h"

#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr uint32_t SERVER_TIME = 30;
constexpr uint32_t MAP_INFO = 420;

// The rules of each game session. A session's own answers leave in the order the rules gave them:
// one entry point at a time computes and sends (sendLock); what the rules observe of the messages
// they send themselves is already in their state, so the observer passes over them (sender).
struct Worlds {
    std::mutex lock;
    std::recursive_mutex sendLock;
    std::thread::id sender;
    std::map<Testing::MsgPeerSession*, std::unique_ptr<Testing::WorldRules>> rules;
};

// The mission the default session's mission map plays: defeat the sparring partner, then go back
// to the outpost the party came from; Tosk, defeated, offers his skills to the capture signet.
Testing::WorldRules::Mission MissionOf(uint32_t map, Testing::MsgPeerScript* script) {
    Testing::WorldRules::Mission mission;
    if (map != ConstPlaceholders::MAP_MISSION.map)
        return mission;
    mission.defeat[1] = {VH_SERVER_SPARRING_PARTNER};
    mission.returnObjective = 2;
    mission.returnMap = ConstPlaceholders::MAP_MISSION_OUTPOST.map;
    mission.address = script->Bytes("addr");
    mission.captureSignet = ConstPlaceholders::SKILL_CAPTURE_SIGNET;
    mission.bosses[VH_SERVER_MISSION_BOSS].assign(std::begin(VH_SERVER_MISSION_BOSS_SKILLS),
                                                  std::end(VH_SERVER_MISSION_BOSS_SKILLS));
    return mission;
}

}  // namespace

std::vector<std::pair<uint32_t, std::string>> VhServerWorldFiles() {
    // A banner of gold cloth with a red border and a dark staff along its top.
    const std::string texture = VhServerModels::PaintedDds(32, [](uint32_t x, uint32_t y) -> uint32_t {
        if (y < 3)
            return 0x4A2E18;
        if (x < 3 || x > 28 || y > 28)
            return 0xA82020;
        return (x + y) % 8 < 4 ? 0xE0B030 : 0xD0A028;
    });
    const std::vector<VhServerModels::Block> banner = {
        {-30.0f, -3.0f, 30.0f, 3.0f, 0.0f, 80.0f, {0, 0, 1, 1}, {0, 0, 1, 1}}};
    // Each model's sequences, ascending: the overlay asks for them by id.
    const std::pair<uint32_t, std::vector<uint32_t>> models[] = {
        {9179, {0xB23844D1, 0xCB8A2E7F, 0xEED59343, 0xEFFC3528}},
        {293044, {0x3000A470, 0x36375250, 0xD08981E2, 0xEED59343, 0xEFFC3528}},
        {301094, {0x35E6AE29}},
        {301107, {0x35E6AE29}},
        {175190, {0x3000A470, 0x31E4DA33, 0x36375250}},
        {229493, {0x3000A470, 0x31E4DA33, 0x36375250}},
    };
    std::vector<std::pair<uint32_t, std::string>> files = {{VH_SERVER_BANNER_TEXTURE_ID, texture}};
    for (const auto& [file, sequences] : models) {
        auto chunks = VhServerModels::TexturedChunks(banner, VH_SERVER_BANNER_TEXTURE_ID);
        for (auto& [id, bytes] : chunks)
            if (id == 3001)
                bytes = Testing::PackedSkeletonSequences({{0, 0, 0}}, {}, sequences);
        const Testing::Bytes packed = Testing::PackContainer(2, chunks);
        files.push_back({file, std::string(packed.begin(), packed.end())});
    }
    return files;
}

bool VhServerWorldAnswersLine(const std::u16string& text) {
    static const std::u16string WORD = u"/resign";
    if (text.size() < WORD.size())
        return false;
    for (size_t i = 0; i < WORD.size(); ++i)
        if (char16_t(text[i] | (text[i] >= u'A' && text[i] <= u'Z' ? 0x20 : 0)) != WORD[i])
            return false;
    return text.size() == WORD.size() || text[WORD.size()] == u' ';
}

void VhServerAddWorld(Testing::MsgPeerScript* script) {
    auto worlds = std::make_shared<Worlds>();
    // Sends what the rules gave, on the session, as one sender.
    const auto send = [worlds, script](Testing::MsgPeerSession& session,
                                       const std::vector<Testing::WorldMsg>& out) {
        for (const Testing::WorldMsg& m : out) {
            {
                std::lock_guard<std::mutex> guard(worlds->lock);
                worlds->sender = std::this_thread::get_id();
            }
            script->HostSend(session, m.values);
            std::lock_guard<std::mutex> guard(worlds->lock);
            worlds->sender = std::thread::id();
        }
    };
    VhServerOnMessage(script, GC_PROTOCOL_GAME, VH_SERVER_ANY_MESSAGE,
                      [worlds, send](const VhServerReply& reply, const Testing::MsgPeerMessage& message) {
                          std::lock_guard<std::recursive_mutex> sending(worlds->sendLock);
                          std::vector<Testing::WorldMsg> out;
                          {
                              std::lock_guard<std::mutex> guard(worlds->lock);
                              const auto it = worlds->rules.find(&reply.Session());
                              if (it == worlds->rules.end() || !it->second)
                                  return;
                              if (message.id == COMM_MSG_SEND_COMMAND) {
                                  // {id, value, text}: a resign is the rules'; other lines are the chat's.
                                  std::u16string text;
                                  for (size_t at = 8; at + 1 < message.record.size(); at += 2) {
                                      const char16_t c =
                                          char16_t(message.record[at] | message.record[at + 1] << 8);
                                      if (!c)
                                          break;
                                      text.push_back(c);
                                  }
                                  if (VhServerWorldAnswersLine(text))
                                      out = it->second->Resign();
                              } else {
                                  out = it->second->Answer(message);
                              }
                          }
                          send(reply.Session(), out);
                      });
    VhServerOnSent(script, [worlds, send, script](Testing::MsgPeerSession& session,
                                                  const std::vector<uintptr_t>& values) {
        if (session.Protocol() != GC_PROTOCOL_GAME || values.empty())
            return;
        std::vector<Testing::WorldMsg> out;
        {
            std::lock_guard<std::mutex> guard(worlds->lock);
            std::unique_ptr<Testing::WorldRules>& rules = worlds->rules[&session];
            if (values[0] == MAP_INFO && values.size() > 2)
                rules = std::make_unique<Testing::WorldRules>(MissionOf(uint32_t(values[2]), script));
            if (!rules)
                return;
            if (worlds->sender != std::this_thread::get_id())
                rules->Observe(values);
            if (values[0] != SERVER_TIME || values.size() < 2)
                return;
        }
        // The session's clock moves the world on: what fell due leaves before the time message.
        // The peer's thread takes the send lock inside the peer's lock (its message handlers run
        // under it), so the script's thread takes them in that order too.
        session.Locked([&] {
            std::lock_guard<std::recursive_mutex> sending(worlds->sendLock);
            {
                std::lock_guard<std::mutex> guard(worlds->lock);
                out = worlds->rules[&session]->Advance(uint32_t(values[1]));
            }
            send(session, out);
        });
    });
}
