// What the local server serves: a placeholder file for every id of the start-up manifest, a few
// dependencies of its first files and the models' effects file, made the same way on every run;
// and the login and game servers' session, which a server script describes.
#pragma once

#include "Testing/FilePeer.h"
#include "Testing/MsgPeer.h"
#include "Testing/MsgPeerScript.h"

#include <cstdint>
#include <string>

constexpr uint32_t VH_SERVER_DEPEND_FILE_ID = 0x7FFF0001;
constexpr uint32_t VH_SERVER_EXTRA_BASE_ID = 0x7FFE0000;  // dependencies outside the manifest
constexpr uint32_t VH_SERVER_EXTRA_FILES = 3;

// The archive file that the interface loads the models' effect table from at start.
constexpr uint32_t VH_SERVER_EFFECTS_FILE_ID = 206255;

std::string VhServerPlaceholder(uint32_t fileId);
// The effects file ("AMET") served as VH_SERVER_EFFECTS_FILE_ID: a layer effect for every key that
// the game's effect ids make (alone and together), in file-id mode, with colour layers only, so it
// needs no other file; no material keys, so binary materials keep their own files.
std::string VhServerEffectsFile();
// The manifest's files; the first one depends on the extra files and on the effects file, so the
// start-up download fetches them with the others.
void VhServerAddFiles(Testing::FilePeerStore* store);

// The script the server runs unless it is given one: one account, one character, one outpost.
const char* VhServerDefaultScript();
// The first outpost map, the default script's $outpost.
uint32_t VhServerOutpostMap();
// Serves the login server's protocol as "login" and the game server's (the game link's own rows,
// the agents', the mission's, the character's, the items', the party's, the account's, the
// trade's, the guild's and the gadgets') as "game", and declares the
// values the scripts use. A game module whose rows the client sends must be added here: the peer refuses a
// stream with a message it does not know.
void VhServerAddProtocols(Testing::MsgPeer* peer, Testing::MsgPeerScript* script);
// The item side of the game server: an authoritative inventory (Testing::ItemModel) for each game
// session, made by the inventory the script creates (324) and following every item message sent
// after it (the script's starting inventory), that answers the client's moves, splits, destroys,
// equips and gold transfers. Before the script's Attach; it lives as long as the script.
void VhServerAddInventories(Testing::MsgPeerScript* script);
// Once the peer listens: $port and $addr name its port.
void VhServerSetPort(Testing::MsgPeerScript* script, uint16_t port);

// The program as the file servers hand it to a new installation: the file of the id the servers
// announce (the program's own stamp), served on request and left out of the depend table. Without
// a path the program beside the server is taken (its run folder), else the build tree's. False
// with *error when there is none or it is larger than a file the servers may send.
bool VhServerAddProgram(Testing::FilePeerStore* store, const std::string& path, const std::string& serverPath,
                        std::string* error);
