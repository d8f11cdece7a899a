// The first account's characters as the local server keeps them: the character list its login
// sends, the characters made on the creation map, renamed, deleted and their summaries as the
// client uploads them, and the look a character enters the game with. With a file named (the run
// command names one in the run folder) they outlive the server: each change is written at once,
// and the next server starts from them. A file that cannot be read as characters is set aside,
// said in one line of the server's log, and the account starts with its default characters.
#pragma once

#include "Testing/MsgPeerScript.h"
#include "tools/VhServerData.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct VhServerKeptCharacter {
    std::array<uint8_t, 16> id{};
    std::u16string name;
    // 0: playable; 107: the character takes a new name before it plays.
    uint32_t playStatus = 0;
    // The summary the character list shows (appearance, level, map), at most 64 bytes.
    std::vector<uint8_t> summary;
};

// The most characters an account keeps: a list longer than its four slots still shows whole,
// but the file never grows past this.
constexpr uint32_t VH_SERVER_CHARACTERS_MAX = 32;
// A character's name, in UTF-16 units without its terminator: the login's name fields hold 20.
constexpr uint32_t VH_SERVER_CHARACTER_NAME_MAX = 19;
// The refusal of a name the account already has (a creation or a rename), of a name it does not
// have (a delete, a rename or a summary), and of a creation on a full account.
constexpr uint32_t VH_SERVER_CHARACTER_REFUSED = 29;
// The play status of a character that must take a new name first.
constexpr uint32_t VH_SERVER_CHARACTER_RENAME_FIRST = 107;

// Hero (a warrior in the outpost), Vexa (the PvP elementalist) and Nameless, who must be renamed.
std::vector<VhServerKeptCharacter> VhServerDefaultCharacters();

// The characters' file: its first line "VhServer characters 1", then a line per character
// (tab-separated: "character", the id in 32 hex digits, the play status, the summary's bytes in
// hex, the name in UTF-8) and a last line "end N" with their count, so that a file cut short reads
// as damaged. The parse is strict: false with "line N: what is wrong" for anything else (a
// summary the client could not read, a name too long, empty or twice, an id twice, too many).
std::string VhServerCharactersText(const std::vector<VhServerKeptCharacter>& characters);
bool VhServerCharactersParse(const std::string& text, std::vector<VhServerKeptCharacter>* characters,
                             std::string* error);

// A character's name as the kept files write it (UTF-8), and read back: false for text that is not
// strict UTF-8 or not a name the login's fields hold (1 to 19 units, no control character).
std::string VhServerCharacterNameText(const std::u16string& name);
bool VhServerCharacterNameRead(const std::string& text, std::u16string* name);

// The first account's characters on the script's sessions, the default ones in memory: the login's
// list (the host part "characters" of its login answer, which also makes the first listed the one
// the game enters as until one is played), the creation's answer (the host part "created", given
// the create request), deletes, renames and uploaded summaries (whose map becomes the home outpost:
// every session starts there). Part of the protocols' set-up.
void VhServerAddCharacters(Testing::MsgPeerScript* script);
// From now on the characters live in path: read from it now (none there: the defaults, written at
// the first change), written after each change. The server's log says which, and why a file was
// set aside. After VhServerAddCharacters and the script's log.
void VhServerKeepCharacters(Testing::MsgPeerScript* script, const std::string& path);
// The next count create requests are refused as a name taken, whatever the name: a test's server
// that refuses a creation once.
void VhServerRefuseCreates(Testing::MsgPeerScript* script, uint32_t count);
// What the game shows of a kept character (its summary's look, profession and level); false when
// the account has no character of that name.
bool VhServerKeptCharacterLook(Testing::MsgPeerScript* script, const std::u16string& name,
                               VhServerCharacter* character);
