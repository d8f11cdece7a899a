// What the local server serves: a placeholder file for every id of the start-up manifest, a few
// dependencies of its first files and the models' effects file, made the same way on every run;
// and the login and game servers' session, which a server script describes.
#pragma once

#include "Testing/FilePeer.h"
#include "Testing/MsgPeer.h"
#include "Testing/MsgPeerScript.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

constexpr uint32_t VH_SERVER_DEPEND_FILE_ID = 0x7FFF0001;
constexpr uint32_t VH_SERVER_EXTRA_BASE_ID = 0x7FFE0000;  // dependencies outside the manifest
constexpr uint32_t VH_SERVER_EXTRA_FILES = 3;

// The archive file that the interface loads the models' effect table from at start.
constexpr uint32_t VH_SERVER_EFFECTS_FILE_ID = 206255;

// The composite catalogue the game loads at start (no manifest id either), and the files its parts
// share: a skeleton and profession 1's skin texture with its half-size companion (id + 1); every
// profession's parts in races 0 to 2 for both sexes use the skeleton, each in its own skin.
constexpr uint32_t VH_SERVER_COMPOSITE_FILE_ID = 13290;
constexpr uint32_t VH_SERVER_COMPOSITE_SKELETON_ID = 0x7FFD0000;
constexpr uint32_t VH_SERVER_COMPOSITE_TEXTURE_ID = 0x7FFD0002;  // and + 1, its half size
// The short sound the player's skeleton names for every footstep, whatever the ground.
constexpr uint32_t VH_SERVER_FOOTSTEP_SOUND_ID = 0x7FFD0004;
// The served armour (items of profession 1, drawn over the body): the catalogue's entry of each
// piece (the first + the piece of VhServerModels::ArmourPiece), its geometry file and their one
// texture.
constexpr uint32_t VH_SERVER_ARMOUR_COMPOSITE_ID = 11;
constexpr uint32_t VH_SERVER_ARMOUR_GEOMETRY_ID = 0x7FFD0010;
constexpr uint32_t VH_SERVER_ARMOUR_TEXTURE_ID = 0x7FFD0018;
// Every other profession (2 up to the last) has parts of its own: the same skeleton and figure in
// a skin of the profession's colours (a texture and its half-size companion), and armour of its own
// colours, so that no character wears another profession's parts.
constexpr uint32_t VH_SERVER_PROFESSION_SKIN_ID = 0x7FFD0400;             // + 2 x profession, and + 1
constexpr uint32_t VH_SERVER_PROFESSION_ARMOUR_TEXTURE_ID = 0x7FFD0440;   // + profession
constexpr uint32_t VH_SERVER_PROFESSION_ARMOUR_GEOMETRY_ID = 0x7FFD0480;  // + 4 x profession + piece
// A woman's skin of a profession (sex 1), in the profession's colours: each profession's man and
// woman has a skin of their own, which their body's pieces (tools/VhServerLooks.h) name, so that the
// figure a character is made of shows its profession and sex.
constexpr uint32_t VH_SERVER_FEMALE_SKIN_ID = 0x7FFD0500;  // + 2 x profession, and + 1
// The skin texture of a profession's figure (profession 1's man's is VH_SERVER_COMPOSITE_TEXTURE_ID);
// sex 1 is a woman's.
uint32_t VhServerProfessionSkinId(uint32_t profession, uint32_t sex = 0);
// The catalogue's entry of a profession's armour piece (profession 1's is
// VH_SERVER_ARMOUR_COMPOSITE_ID + piece).
uint32_t VhServerArmourCompositeId(uint32_t profession, uint32_t piece);

std::string VhServerPlaceholder(uint32_t fileId);
std::string VhServerCompositeFile();
// The catalogue (VH_SERVER_COMPOSITE_FILE_ID) and every file it names {archive file id, bytes}.
std::vector<std::pair<uint32_t, std::string>> VhServerCompositeFiles();
// A DDS file of one colour (0xRRGGBB) in DXT1, side x side texels, one level.
std::string VhServerSolidDds(uint32_t side, uint32_t rgb);
// The effects file ("AMET") served as VH_SERVER_EFFECTS_FILE_ID: a layer effect for every key that
// the game's effect ids make (alone and together), in file-id mode, with colour layers only, so it
// needs no other file; no material keys, so binary materials keep their own files.
std::string VhServerEffectsFile();
// The interface's tuning profile (archive file 382125): UTF-16 text of its keys' usual values.
constexpr uint32_t VH_SERVER_TUNING_FILE_ID = 382125;
std::string VhServerTuningFile();
// A language's placeholder string files {archive file id, bytes}: text n reads "Text n" (the login
// screen's texts read as UiStartFiles::Text names them), the
// literal text (30000) "%str1%".
// Records in each of those files, as the program reads them.
constexpr uint32_t VH_SERVER_STRINGS_PER_FILE = 1024;
std::vector<std::pair<uint32_t, std::string>> VhServerStringFiles(uint32_t language);
// Where the string files' words of a text come from: the server's literal text, the login
// screen's own words, the written lists (hand-written, and the code's texts), the generator's
// words (a data table's row or a constant's name), or none ("Text <id>").
enum class VhServerTextSource { Literal, LoginScreen, Written, Generated, Id };
// The words the string files hold for a text id, and where they come from.
std::string VhServerTextWords(uint32_t id, VhServerTextSource* source = nullptr);
// The outpost's map file, which the outpost messages name: every outpost of the default session
// stands on it, and a mission map may.
constexpr uint32_t VH_SERVER_OUTPOST_MAP_FILE_ID = 0x1234;
// The checksum of the path map the client grows from the outpost's map file: a change to its
// terrain, props or start point changes it, and the map test then fails.
constexpr uint32_t VH_SERVER_OUTPOST_PATH_CHECKSUM = 0x95E80344;
// The map in the form it is downloaded in (the client bloats it): terrain with low hills, grass on
// the flat and earth on the hills, crates and pillars, a clear sky, and the path map's start where
// Hero stands, from which the bloat grows the walkable ground round the props.
std::string VhServerOutpostMapFile();
// The files the map names, which it depends on: the props' models (packed, with their ground
// outlines), the terrain's tile textures and the sky's texture.
constexpr uint32_t VH_SERVER_CRATE_FILE_ID = 1201;
constexpr uint32_t VH_SERVER_PILLAR_FILE_ID = 1202;
constexpr uint32_t VH_SERVER_CRATE_TEXTURE_ID = 1203;   // its planks
constexpr uint32_t VH_SERVER_PILLAR_TEXTURE_ID = 1204;  // its stone courses
constexpr uint32_t VH_SERVER_GRASS_FILE_ID = 1301;
constexpr uint32_t VH_SERVER_EARTH_FILE_ID = 1302;
constexpr uint32_t VH_SERVER_SKY_FILE_ID = 1401;
std::vector<std::pair<uint32_t, std::string>> VhServerOutpostMapFiles();
// The files the default session's monster classes name in their class lines (86): the people's
// figure model (packed, with its skeleton) and a skin for each class.
constexpr uint32_t VH_SERVER_FIGURE_FILE_ID = 1501;
constexpr uint32_t VH_SERVER_GUIDE_SKIN_FILE_ID = 1502;
constexpr uint32_t VH_SERVER_SPARRING_SKIN_FILE_ID = 1503;
constexpr uint32_t VH_SERVER_HENCHMAN_SKIN_FILE_ID = 1504;
std::vector<std::pair<uint32_t, std::string>> VhServerPeopleFiles();
// The clothes' colour (0xRRGGBB) of the guide's class, by which a picture tells its people apart.
constexpr uint32_t VH_SERVER_GUIDE_CLOTHES_COLOR = 0x3050C0;
// The models of the things the default session names: the outpost's gadgets (the chest and the
// signpost) and the starting items (files 1001 to 1004, the book 1006 and its page 1007), boxes of their
// rough sizes in the packed form.
constexpr uint32_t VH_SERVER_CHEST_FILE_ID = 1101;
constexpr uint32_t VH_SERVER_SIGNPOST_FILE_ID = 1102;
constexpr uint32_t VH_SERVER_CHEST_TEXTURE_ID = 1103;
constexpr uint32_t VH_SERVER_SIGNPOST_TEXTURE_ID = 1104;
constexpr uint32_t VH_SERVER_ITEM_FILE_ID = 1001;
constexpr uint32_t VH_SERVER_ITEMS_TEXTURE_ID = 1020;  // the starting items' one picture
// The bag under a dropped item: the item view's own file id (a model missing from the archive
// would stand as the white placeholder block).
constexpr uint32_t VH_SERVER_BAG_FILE_ID = 23098;
std::vector<std::pair<uint32_t, std::string>> VhServerThingFiles();
// The manifest's files; the first one depends on the extra files, the effects file, the composite
// catalogue and its files, the interface art, the sound settings, the outpost's map file, the
// people's files and the things' models, so the start-up download fetches them with the others.
void VhServerAddFiles(Testing::FilePeerStore* store);
// The interface controls' placeholder art (tools/UiArtGen.h), served as dependencies of the
// manifest's first file: adds each art file and appends its id to that file's dependencies.
void VhServerAddUiArt(Testing::FilePeerStore* store, std::vector<uint32_t>* dependencies);
// The icons of the session's bar skills (1 to 8), in every form the interface may ask for.
void VhServerAddSkillIcons(Testing::FilePeerStore* store, std::vector<uint32_t>* dependencies);
// The guild emblems' pictures, in the emblem texture's format (DXT5), start-up dependencies: the
// cape designer's picker loads all of them from the archive as it opens, and a picture still
// missing then stays blank in it.
constexpr uint32_t GUILD_EMBLEM_IMAGES = 174;
void VhServerAddGuildEmblems(Testing::FilePeerStore* store, std::vector<uint32_t>* dependencies);
// The guild capes' cloth and trim of every shape and every pattern (VhServerModels::Cape*File) in
// the emblem texture's size. Start-up dependencies: every character seen with a team colour or a
// guild cape paints one.
void VhServerAddCapeFiles(Testing::FilePeerStore* store, std::vector<uint32_t>* dependencies);
// The pre-game scene's models and tones: start-up dependencies but the background sound, which the
// scene downloads when it opens.
void VhServerAddPregameScene(Testing::FilePeerStore* store, std::vector<uint32_t>* dependencies);
// The sounds the game plays from files of its own (items dropped and picked up, a defeat and a
// revival, leaving, an error, a trade asked for, done and closed, a target's burst on the compass,
// the name page of character creation, the stylist's greeting, a person's dialogue opening, an
// armoured step): short tones, start-up dependencies, so that each is there when first played.
constexpr uint32_t VH_SERVER_GAME_SOUNDS[] = {
    91602, 91603, 91604, 91605, 91606, 91607, 91611, 91612, 91613, 91614, 91617, 91618, 91619, 91620, 91626,
    91627, 122702, 134899, 230194, 265625, 265626, 175334, 0x10211FA, 0x10211FC, 144759,
    // A whisper, the compass's ping, the dye window's. (The flag's sound names the world map's
    // highlight picture, 50466, which is served as that picture.)
    175322, 152357, 63533, 91632,
    // An item given to an agent (put on) and one taken off an agent; a book's page turned slowly,
    // quickly, and by several at once.
    91608, 91625, 332785, 332789, 332791,
    // A merchant's sale done.
    144761,
    // A dye and a tool taken from the bag, a tool used on an item, and a sword's prefix put on.
    91633, 91621, 91622, 144763,
    // The armour-step sounds of both groups, one for each armour bit a step plays.
    230139, 230040, 230106, 230073, 230128, 230029, 230095, 230062};
// The sounds above and every file a weapon's strike may play, each once.
std::vector<uint32_t> VhServerGameSounds();
void VhServerAddGameSounds(Testing::FilePeerStore* store, std::vector<uint32_t>* dependencies);
// The world map's placeholder pictures: the outpost's world's parchment, the chunks around the
// outpost, and the picture's own art (detail, quest markers).
void VhServerAddWorldMapArt(Testing::FilePeerStore* store, std::vector<uint32_t>* dependencies);
// The outpost map seen from above, one colour (0xAARRGGBB) a tile of 96 units, which is one
// world-map pixel (columns from the left, rows from the top edge down, 32 of each): grass on the
// flat, earth on the hills, lighter the higher, the props where they stand.
uint32_t VhServerOutpostTopView(uint32_t column, uint32_t row);
// A world-map chunk file of a world: 512 x 512 world-map pixels in DXT1 (the compass copies its
// blocks as they are), open land with a darker edge, and the outpost map seen from above in the
// rectangle of each of the default session's maps that lies on it.
std::string VhServerWorldChunkFile(uint32_t world, uint32_t x, uint32_t y);
// The ground's art that the world view loads from the archive as a map opens: the plain and the lit
// footprint atlases and the blob shadow (tools/UiArtGen.h).
constexpr uint32_t VH_SERVER_FOOTPRINT_FILE_ID = 87548;
constexpr uint32_t VH_SERVER_LIT_FOOTPRINT_FILE_ID = 191423;
constexpr uint32_t VH_SERVER_SHADOW_BLOB_FILE_ID = 9087;
void VhServerAddGroundArt(Testing::FilePeerStore* store, std::vector<uint32_t>* dependencies);
// The loading screen's pictures, one for every picture kind of the mission table, as dependencies
// of the first manifest file (the loading screen reads its picture from the archive as it shows):
// a landscape each (UiArt::LoadingPictureFile).
void VhServerAddLoadingPictures(Testing::FilePeerStore* store, std::vector<uint32_t>* dependencies);
// Every map's picture (the mission table's picture file of the map, the default picture for map
// 0), each made when first asked for: the travel panel and the mission window ask for it as they
// show the map (UiArt::MapPictureFile).
void VhServerAddMapPictures(Testing::FilePeerStore* store);
// The character's explored map as the game server sends it (139: the size in blocks of 32 x 32
// world-map pixels and the byte count; 138: the bytes, run lengths per band of 16 rows).
struct VhServerExploredMap {
    uint32_t dimsX;
    uint32_t dimsY;
    std::vector<uint8_t> bytes;
};
// The image of a grid of dimsX x dimsY blocks (dimsX a multiple of 32, dimsY of 16) with the blocks
// of the rectangle (x0, y0, x1, y1; x1 and y1 exclusive, clipped to the grid) explored: bands before
// the rectangle are empty, bands after it are left out.
VhServerExploredMap VhServerExploredImage(uint32_t dimsX, uint32_t dimsY, const uint32_t blocks[4]);
// The outpost's world's image (a block per 32 x 32 pixels of its chunk grid) with the nine chunks
// around the outpost explored, those whose pictures the server holds; the default script sends it
// as $exploredX, $exploredY, $exploredBytes and $explored (one message 138, padded to words).
VhServerExploredMap VhServerOutpostExplored();

// File requests the server cannot answer: each id it does not hold (nor the depend table's) is
// named once, so that a screen whose files were not added shows in the server's log.
class VhServerMissingFiles {
public:
    // The ids of a client's request message (type 3: pairs of file id and request value after the
    // 4-byte header) that the store lacks and that were not named before.
    std::vector<uint32_t> Note(const Testing::FilePeerStore& store, const std::string& message);

private:
    std::set<uint32_t> m_named;
};

// The script the server runs unless it is given one: one account, one character, one outpost.
const char* VhServerDefaultScript();
// The first outpost map, the default script's $outpost; the second, $outpost2 (rows of the mission
// table that its generator pins, as $missionOutpost and $mission).
uint32_t VhServerOutpostMap();
// The login server's data-file transfer of a file (size, CRC and the compressed bytes), which the
// default session sends as $motdFile in one message 23 (at most 4096 bytes).
std::vector<uint8_t> VhServerDataFileTransfer(const std::string& file);
// A version-8 character summary of the session's characters: Hero's, or the PvP character's.
// What the game shows of a character of the first account: its profession, its look (message 89's
// appearance word), its level, and whether it is the PvP character.
struct VhServerCharacter {
    uint32_t profession = 0;
    uint32_t look = 0;
    uint32_t level = 0;
    bool pvp = false;
};
VhServerCharacter VhServerCharacterOf(const std::u16string& name);
// The summary flag (message 89) of the character made for player-versus-player play.
constexpr uint32_t VH_SERVER_PVP_SUMMARY_FLAG = 0x800;
// The script's values of the character a game session enters as ($playLook, $playFlags, $playProfession,
// $playLevel and its profession's armour, $armour0..3): Hero's at first, then those of the character
// each play request (login 10) names.
void VhServerSetPlayedCharacter(Testing::MsgPeerScript* script, const std::u16string& name);
void VhServerAddPlayedCharacter(Testing::MsgPeerScript* script);
std::vector<uint8_t> VhServerCharacterSummary(bool pvp);
uint32_t VhServerSecondOutpostMap();
// Serves the login server's protocol as "login" and the game server's (the game link's own rows,
// the agents', the mission's, the character's, the items', the party's, the account's, the
// trade's, the guild's, the gadgets' and the communication client's) as "game", and declares the
// values the scripts use. A game module whose rows the client sends must be added here: the peer refuses a
// stream with a message it does not know.
void VhServerAddProtocols(Testing::MsgPeer* peer, Testing::MsgPeerScript* script);
// The account's settings as the client last wrote them (login 33 and its chunks, 32) become
// $accountSettings, which the next login hands back (22), as a login server keeps them; empty at
// first. The second account (its login's user id, word 2 of 56, is $secondUser) keeps its own as
// $secondAccountSettings, at first VhServerSecondAccountSettings(); its game sessions get the
// game-master right (366 {rights 4}) once the player is in the map. Part of the protocols' set-up.
constexpr uint32_t VH_SERVER_RIGHTS_MESSAGE = 366;
constexpr uint32_t VH_SERVER_SECOND_ACCOUNT_RIGHTS = 0x04;
void VhServerKeepAccountSettings(Testing::MsgPeerScript* script);
// The second account's first stored settings: account flag 37 set, which asks the player once how
// skill texts should read.
std::vector<uint8_t> VhServerSecondAccountSettings();
// The host dispatcher: host code of the login and game servers beside the script, each module's
// handlers registered by message id (VH_SERVER_ANY_MESSAGE: every message of the protocol) and
// called in the order registered, after the script's answers, on the peer's thread. The item model
// (VhServerAddInventories) registers first. Handlers are registered before the script's Attach;
// the dispatcher lives as long as the script.
constexpr uint32_t VH_SERVER_ANY_MESSAGE = 0xFFFFFFFFu;
class VhServerReply {
public:
    VhServerReply(Testing::MsgPeerScript* script, Testing::MsgPeerSession* session)
        : m_script(script), m_session(session) {}
    Testing::MsgPeerSession& Session() const { return *m_session; }
    // A message in the values form (id first) on the session the message came on; it leaves at
    // once, so what its pointers name need only live for the call.
    void Send(const std::vector<uintptr_t>& values) const;
    // The same on the account's session of protocol (a whisper that arrived on the game link
    // leaves on the login link); false, logged, when the account has none.
    bool SendOn(uint32_t protocol, const std::vector<uintptr_t>& values) const;

private:
    Testing::MsgPeerScript* m_script;
    Testing::MsgPeerSession* m_session;
};
using VhServerHandler =
    std::function<void(const VhServerReply& reply, const Testing::MsgPeerMessage& message)>;
// Sees each message before it leaves, whether from the script or a handler (values form).
using VhServerSentHandler =
    std::function<void(Testing::MsgPeerSession& session, const std::vector<uintptr_t>& values)>;
void VhServerOnMessage(Testing::MsgPeerScript* script, uint32_t protocol, uint32_t id,
                       VhServerHandler handler);
void VhServerOnSent(Testing::MsgPeerScript* script, VhServerSentHandler sent);

// The text that names an item the server makes of a type it has no name for ("Goods").
constexpr uint32_t VH_SERVER_GOODS_TEXT = 1750;

// The item side of the game server: an authoritative inventory (Testing::ItemModel) for each game
// session, made by the inventory the script creates (324) and following every item message sent
// after it (the script's starting inventory), that answers the client's moves, splits, destroys,
// equips and gold transfers. The character's inventory goes with it from game to game
// (tools/VhServerInventory.h: "host inventory" and "host worn"). Before the script's Load; it lives
// as long as the script.
void VhServerAddInventories(Testing::MsgPeerScript* script);
// Attributes: a raise the client asks for (game message 15) is confirmed (54) and answered with the
// attribute's new rank (59), one above the rank the server last sent (58 or 59). Before the
// script's Attach.
void VhServerAddAttributes(Testing::MsgPeerScript* script);
// Chat: a typed line (game message 100) to a name (its text starts with the double quote,
// "name,message", or is "/w name, message") is a whisper, answered on the account's login session
// (tools/VhServerChat.h); a line for a channel (its text starts with the channel's mark, or is a
// slash command naming the channel, "/g message") comes back on that channel as the player's own
// line, his name and what he said (93, then 94 {player, channel}); any other line (a command) comes
// back as typed. Before the script's Attach.
void VhServerAddChat(Testing::MsgPeerScript* script);
// Drawings on the compass: a line the client draws (game message 43 {stroke, knots}) comes back as
// a party member's line (145 {sender, stroke, knots}) with the knots as they were, so that the
// player sees the line a party would see. Before the script's Attach.
constexpr uint32_t VH_SERVER_DRAWING_SENDER = 1;  // Hero's key in his own party
constexpr uint32_t VH_SERVER_DRAWING_KNOTS = 16;
void VhServerAddDrawings(Testing::MsgPeerScript* script);

// Every host part of the local server beside its script, in the order the server adds them: the
// inventories, the attributes, the chat, the drawings and the world's rules. Before the script's
// Attach. Tests that play a session start from the same parts.
void VhServerAddHostParts(Testing::MsgPeerScript* script);
// Once the peer listens: $port and $addr name its port.
void VhServerSetPort(Testing::MsgPeerScript* script, uint16_t port);

// The program as the file servers hand it to a new installation: the file of the id the servers
// announce (the program's own stamp), served on request and left out of the depend table. Without
// a path the program beside the server is taken (its run folder), else the build tree's. False
// with *error when there is none or it is larger than a file the servers may send; a build with its
// debugging sections is served without them.
bool VhServerAddProgram(Testing::FilePeerStore* store, const std::string& path, const std::string& serverPath,
                        std::string* error);
