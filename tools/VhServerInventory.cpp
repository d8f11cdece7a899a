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
