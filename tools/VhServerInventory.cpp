#include "tools/VhServerInventory.h"

#include "Game/Net/Cli/GcInt.h"
#include "tools/VhServerData.h"

#include <string>
#include <vector>

namespace {

std::string Utf8(const std::u16string& text) {
    std::string out;
    for (const char16_t ch : text) {
        if (ch < 0x80) {
            out += char(ch);
        } else if (ch < 0x800) {
            out += char(0xC0 | (ch >> 6));
            out += char(0x80 | (ch & 0x3F));
        } else {
            out += char(0xE0 | (ch >> 12));
            out += char(0x80 | ((ch >> 6) & 0x3F));
            out += char(0x80 | (ch & 0x3F));
        }
    }
    return out;
}

// The text of a record's string field at byte offset at, as far as the record goes.
std::u16string FieldText(const std::vector<uint8_t>& record, size_t at, size_t chars) {
    std::u16string text;
    for (; at + 1 < record.size() && text.size() < chars; at += 2) {
        const char16_t ch = char16_t(record[at] | record[at + 1] << 8);
        if (!ch)
            break;
        text.push_back(ch);
    }
    return text;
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
                          const std::u16string name = FieldText(message.record, NAME_AT, NAME_CHARS);
                          std::lock_guard<std::mutex> guard(inventories->lock);
                          inventories->kept.erase(name);
                      });
}
