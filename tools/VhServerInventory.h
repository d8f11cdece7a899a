// Each character's inventory kept by the game server across its games. The client forgets every
// item when it leaves a game; the server does not: the model of the game a character last played
// in is the character's, and every map's program sends it on arrival ("host inventory"), as it
// stands, in place of a fixed one. A character arriving for the first time starts from the
// script's starting inventory ("part startingInventory"). What the player's character wears comes
// from the same model ("host worn", after his agent is in the map). A character deleted takes its
// inventory with it, a character renamed keeps it. With a file named (the run command keeps one
// beside the characters' file) the inventories outlive the server: each change is written at once,
// whole, and the next server starts from them. A file that cannot be read as inventories is set
// aside, said in one line of the server's log, and every character starts from the starting one.
#pragma once

#include "Testing/ItemModel.h"
#include "Testing/MsgPeerScript.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

struct VhServerInventories {
    std::mutex lock;
    // The model that answers each game session's item requests and follows what it is sent.
    std::map<Testing::MsgPeerSession*, std::shared_ptr<Testing::ItemModel>> models;
    // Each character's inventory across its games, by name: the model of the game it last arrived
    // in, which that game's requests move on.
    std::map<std::u16string, std::shared_ptr<Testing::ItemModel>> kept;
    // A session whose inventory is being sent again: the kept model its new one continues.
    std::map<Testing::MsgPeerSession*, std::shared_ptr<Testing::ItemModel>> arriving;
    // The name of the items the models make of a type they have no name for.
    std::u16string baseName;
    // The file the kept inventories live in (empty: in memory only).
    std::string path;
    // Writes the kept inventories whole beside the file and then moves them over it, so that a
    // server that ends meanwhile leaves the last whole set; what failed, else empty. Under the lock.
    std::string Save() const;
};

using VhServerKeptInventories = std::map<std::u16string, std::shared_ptr<Testing::ItemModel>>;

// The most inventories a file keeps (one per character), the bags and items one inventory keeps,
// the slots of a bag, the codes of an item and the units of an item's name.
constexpr uint32_t VH_SERVER_INVENTORIES_MAX = 32;
constexpr uint32_t VH_SERVER_INVENTORY_BAGS_MAX = 16;
constexpr uint32_t VH_SERVER_INVENTORY_ITEMS_MAX = 1024;
constexpr uint32_t VH_SERVER_INVENTORY_BAG_SLOTS_MAX = 128;
constexpr uint32_t VH_SERVER_INVENTORY_CODES_MAX = 64;
constexpr uint32_t VH_SERVER_INVENTORY_NAME_MAX = 256;

// The inventories' file: its first line "VhServer inventories 1", then per character the lines of
// its inventory as its next arrival makes it, tab-separated, in the arrival's order:
//   inventory NAME INVENTORY NEXT-ITEM NEXT-BAG      (the character's name in UTF-8; the ids the
//                                                      inventory makes next)
//   item ID FILE TYPE MODEL DYE FORMULA FORMULA-COUNT FLAGS VALUE DEFINITION QUANTITY NAME CODES
//                                                     (NAME: the name's UTF-16 units in hex, four
//                                                      digits each; CODES: 8 hex digits each,
//                                                      space-separated)
//   bag TYPE BAG-SLOT BAG SIZE BAG-ITEM
//   current SET
//   place ITEM BAG SLOT
//   set SET FIRST SECOND
//   gold CARRIED STORED
//   pvp ITEM PVP-ITEM COUNT UPGRADE UPGRADE UPGRADE COLOUR
// and a last line "end N" with the count of inventories, so that a file cut short reads as
// damaged. Numbers are decimal. The parse is strict: false with "line N: what is wrong" for
// anything else (an item, a bag or a name twice, an item placed where no bag or slot is or where
// another lies, an inventory without its two carried bags and equipment bag first, too many).
std::string VhServerInventoriesText(const VhServerKeptInventories& kept);
bool VhServerInventoriesParse(const std::string& text, const std::u16string& baseName,
                              VhServerKeptInventories* kept, std::string* error);
// The inventories' file kept beside a characters' file: the same folder and name, the extension
// ".inventories".
std::string VhServerInventoriesPath(const std::string& charactersPath);

// The script's part of the starting inventory, and the player's agent that wears the equipment.
constexpr const char* VH_SERVER_STARTING_INVENTORY = "startingInventory";
constexpr uint32_t VH_SERVER_PLAYER_AGENT = 10;

// The host parts "inventory" and "worn", and the deletes that end a character's inventory. Part of
// VhServerAddInventories.
void VhServerKeepInventories(Testing::MsgPeerScript* script,
                             const std::shared_ptr<VhServerInventories>& inventories);

// The auxiliary bag's id (bag slot 6), as the starting inventory makes it.
constexpr uint32_t VH_SERVER_AUXILIARY_BAG = 56;
// A mission completed gives its reward, a shield, into the auxiliary bag, whose items the next
// outpost offers to take over (the bag's window); taking them over is the item model's (115).
// Part of VhServerAddInventories.
void VhServerGiveMissionRewards(Testing::MsgPeerScript* script,
                                const std::shared_ptr<VhServerInventories>& inventories);
// The script's inventories (null before VhServerAddInventories).
std::shared_ptr<VhServerInventories> VhServerInventoriesOf(Testing::MsgPeerScript* script);
// From now on the inventories live in path: read from it now (none there: every character starts
// from the starting inventory), written after each change. The server's log says which, and why a
// file was set aside. After VhServerAddInventories and the script's log.
void VhServerKeepInventoriesIn(Testing::MsgPeerScript* script, const std::string& path);
// Whether a message the server sends changes what an inventory keeps (its bags, items, places,
// weapon sets or gold).
bool VhServerInventoryKeeps(uint32_t messageId);
