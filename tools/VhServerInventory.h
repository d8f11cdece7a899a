// Each character's inventory kept by the game server across its games. The client forgets every
// item when it leaves a game; the server does not: the model of the game a character last played
// in is the character's, and every map's program sends it on arrival ("host inventory"), as it
// stands, in place of a fixed one. A character arriving for the first time starts from the
// script's starting inventory ("part startingInventory"). What the player's character wears comes
// from the same model ("host worn", after his agent is in the map). A character deleted takes its
// inventory with it; the inventories live as long as the server.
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
};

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
