#include "tools/VhServerInventory.h"

#include "Base/Rtl/Str.h"
#include "Game/Net/Cli/GcInt.h"
#include "tools/VhServerData.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Utf8(const std::u16string& text) {
    std::string out(StrUtf8Bytes(text.c_str(), uint32_t(text.size())), '\0');
    StrWideToUtf8(out.data(), text.c_str(), uint32_t(out.size()));
    out.resize(std::min(out.find('\0'), out.size()));
    return out;
}

}  // namespace

void VhServerKeepInventories(Testing::MsgPeerScript* script,
                             const std::shared_ptr<VhServerInventories>& inventories) {
    // The character played ($playName) arrives with its inventory as kept, or, the first time, with
    // the starting one; either way the session's model becomes the character's from here on.
    script->SetHostLines(
        "inventory", [inventories, script](Testing::MsgPeerSession& session, const std::vector<uint8_t>&) {
            const std::u16string name = script->Text("playName");
            std::shared_ptr<Testing::ItemModel> kept;
            {
                std::lock_guard<std::mutex> guard(inventories->lock);
                if (const auto it = inventories->kept.find(name); it != inventories->kept.end())
                    kept = it->second;
                if (kept)
                    inventories->arriving[&session] = kept;
            }
            if (kept) {
                for (const Testing::ItemModelMsg& message : kept->Arrival())
                    script->HostSend(session, message);
            } else if (!script->SendPart(session, VH_SERVER_STARTING_INVENTORY)) {
                return;
            }
            std::string carried;
            {
                std::lock_guard<std::mutex> guard(inventories->lock);
                inventories->arriving.erase(&session);
                const auto it = inventories->models.find(&session);
                if (it == inventories->models.end() || !it->second)
                    return;
                inventories->kept[name] = it->second;
                carried = it->second->DescribeCarried();
            }
            script->Log("game: " + Utf8(name) + "'s inventory " + (kept ? "as kept" : "from the start") +
                        ": " + carried);
        });
    // What the player's character wears, as the session's model holds it.
    script->SetHostLines(
        "worn", [inventories, script](Testing::MsgPeerSession& session, const std::vector<uint8_t>&) {
            Testing::ItemModelMsg worn;
            {
                std::lock_guard<std::mutex> guard(inventories->lock);
                const auto it = inventories->models.find(&session);
                if (it == inventories->models.end() || !it->second)
                    return;
                worn = it->second->Worn(VH_SERVER_PLAYER_AGENT);
            }
            script->HostSend(session, worn);
        });
    // A character deleted (login 7 {trans, name}): a character made later under its name starts
    // afresh.
    VhServerOnMessage(script, GC_PROTOCOL_LOGIN, 7,
                      [inventories](const VhServerReply&, const Testing::MsgPeerMessage& message) {
                          constexpr size_t NAME_AT = 8, NAME_CHARS = 20;
                          std::u16string name(NAME_CHARS, u'\0');
                          if (message.record.size() > NAME_AT)
                              std::memcpy(name.data(), message.record.data() + NAME_AT,
                                          std::min(2 * NAME_CHARS, message.record.size() - NAME_AT));
                          name.resize(std::min(name.find(u'\0'), name.size()));
                          std::lock_guard<std::mutex> guard(inventories->lock);
                          inventories->kept.erase(name);
                      });
}

void VhServerGiveMissionRewards(Testing::MsgPeerScript* script,
                                const std::shared_ptr<VhServerInventories>& inventories) {
    // A mission's completion (150) gives its reward into the auxiliary bag (made anew for an
    // inventory that lacks one); the next outpost offers the bag's items to take over.
    constexpr uint32_t MISSION_DONE = 150;
    constexpr uint32_t AUXILIARY_BAG_TYPE = 3, AUXILIARY_BAG_SLOT = 6, AUXILIARY_SLOTS = 4;
    constexpr uint32_t REWARD_TYPE = 24, REWARD_QUANTITY = 1;  // a shield
    VhServerOnSent(script, [inventories, script](Testing::MsgPeerSession& session,
                                                 const std::vector<uintptr_t>& values) {
        if (session.Protocol() != GC_PROTOCOL_GAME || values.empty() || values[0] != MISSION_DONE)
            return;
        std::vector<Testing::ItemModelMsg> reward;
        std::shared_ptr<Testing::ItemModel> model;
        {
            std::lock_guard<std::mutex> guard(inventories->lock);
            const auto it = inventories->models.find(&session);
            if (it == inventories->models.end() || !it->second)
                return;
            model = it->second;
            const Testing::ItemModel& held = *model;
            if (!held.FindBag(VH_SERVER_AUXILIARY_BAG))
                reward.push_back(model->AddBag(AUXILIARY_BAG_TYPE, AUXILIARY_BAG_SLOT,
                                               VH_SERVER_AUXILIARY_BAG, AUXILIARY_SLOTS));
            const std::vector<uint32_t> slots = held.FindBag(VH_SERVER_AUXILIARY_BAG)
                                                    ? held.BagSlots(VH_SERVER_AUXILIARY_BAG)
                                                    : std::vector<uint32_t>(AUXILIARY_SLOTS, 0);
            const auto free = std::find(slots.begin(), slots.end(), 0u);
            if (free == slots.end()) {
                script->Log("game: the auxiliary bag is full: the mission's reward is not given");
                return;
            }
            for (Testing::ItemModelMsg& m : model->Put(REWARD_TYPE, REWARD_QUANTITY, VH_SERVER_AUXILIARY_BAG,
                                                       uint32_t(free - slots.begin())))
                reward.push_back(std::move(m));
        }
        // Each leaves as its own message; the model follows each as it is sent.
        for (const Testing::ItemModelMsg& message : reward)
            script->HostSend(session, message);
        script->Log("game: the mission's reward waits in the auxiliary bag");
    });
}
