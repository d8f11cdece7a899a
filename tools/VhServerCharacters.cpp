/*
 * Keeps the first account's list of characters and answers the client's requests to list, create,
 * rename, delete and re-summarise them, in memory and, once a path is given, in a text file.
 * VhServerAddCharacters makes a Store for a script and hands it to the message handlers and host
 * lines, which work on the list under the Store's lock. It has to run before
 * VhServerKeepCharacters, VhServerRefuseCreates and VhServerKeptCharacterLook, since these look
 * the Store up by the script's pointer and do nothing without it. Changes asked for by the second
 * account's sessions are answered but leave the list as it was.
 */
#include "tools/VhServerCharacters.h"

#include "Game/Char/CharCli.h"
#include "Game/Char/CharData.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Net/Cli/GcInt.h"
#include "tools/VhServerKeptFile.h"
#include "tools/VhServerPortal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <system_error>

namespace {

// VhServerCharactersText writes this as the first line, and FORM hands the same text to the shared
// reader and writer, so a change to the format needs a new text in this one place.
constexpr char HEADER[] = "VhServer characters 1";
// A file larger than any list of VH_SERVER_CHARACTERS_MAX characters is not read at all.
constexpr size_t FILE_MAX_BYTES = 64 * 1024;
constexpr VhServerKeptFileForm FORM = {HEADER, "a characters file", "characters", FILE_MAX_BYTES};
// Bounds an encoded summary alike whether it comes from the kept file or from a client's message,
// since both go through SummaryReads.
constexpr uint32_t SUMMARY_MAX_BYTES = 64;
// The account's character slots, as its login tells the client (message 17).
constexpr uint32_t SLOTS = 4;
// MakeId puts these in front of the ids it makes. An id read from a file may start otherwise: the
// parser asks for 32 hex digits and no more, and IdNumber skips these bytes.
constexpr uint8_t ID_PREFIX[4] = {0xC0, 0xFF, 0xEE, 0x00};
constexpr uint32_t CHAPTER_PVP = 0;  // the preview's chapter for a PvP character
constexpr uint32_t PVP_LEVEL = 20, NEW_LEVEL = 1;

// Decodes strictly, so that a name has one spelling in the file and the duplicate check can
// compare units. At the first bad byte it sets *ok to false and returns what was decoded up to
// there, so callers have to look at *ok before they use the text. Empty text is valid here;
// NameFits refuses it later.
std::u16string FromUtf8(const std::string& text, bool* ok) {
    std::u16string out;
    *ok = true;
    for (size_t i = 0; i < text.size();) {
        const uint8_t c = uint8_t(text[i]);
        uint32_t code = 0, more = 0;
        if (c < 0x80)
            code = c;
        else if ((c & 0xE0) == 0xC0)
            code = c & 0x1F, more = 1;
        else if ((c & 0xF0) == 0xE0)
            code = c & 0x0F, more = 2;
        else if ((c & 0xF8) == 0xF0)
            code = c & 0x07, more = 3;
        else
            return *ok = false, out;
        // Each following byte must exist and have the form 10xxxxxx; it adds six bits. C3 A9 gives
        // 0x03, then 0x03 << 6 | 0x29 = 0xE9.
        for (uint32_t k = 1; k <= more; ++k) {
            if (i + k >= text.size() || (uint8_t(text[i + k]) & 0xC0) != 0x80)
                return *ok = false, out;
            code = code << 6 | (uint8_t(text[i + k]) & 0x3F);
        }
        // The least code that needs 0, 1, 2 or 3 following bytes. A smaller one is an overlong
        // form: C0 80 decodes to 0, which is below 0x80, and is refused. Surrogate codes and codes
        // above 0x10FFFF are refused with it.
        static const uint32_t LEAST[4] = {0, 0x80, 0x800, 0x10000};
        if (code < LEAST[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return *ok = false, out;
        if (code >= 0x10000) {
            // Codes past 16 bits become a surrogate pair of ten bits each. 0x1F600 leaves 0xF600,
            // whose high part 0x3D gives D83D and whose low part 0x200 gives DE00.
            code -= 0x10000;
            out.push_back(char16_t(0xD800 | code >> 10));
            out.push_back(char16_t(0xDC00 | (code & 0x3FF)));
        } else {
            out.push_back(char16_t(code));
        }
        i += 1 + more;
    }
    return out;
}

std::string ToUtf8(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t code = text[i];
        // A high surrogate followed by a low one is joined into one code, and the ++i inside takes
        // the low half so that the loop doesn't write it again. D83D DE00 gives 0x10000 + (0x3D <<
        // 10 | 0x200) = 0x1F600.
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
            code = 0x10000 + ((code - 0xD800) << 10 | (text[++i] - 0xDC00));
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | code >> 6);
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | code >> 12);
            out += char(0x80 | (code >> 6 & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | code >> 18);
            out += char(0x80 | (code >> 12 & 0x3F));
            out += char(0x80 | (code >> 6 & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }
    return out;
}

std::string Hex(const uint8_t* bytes, size_t count) {
    static const char DIGITS[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        out += DIGITS[bytes[i] >> 4];
        out += DIGITS[bytes[i] & 15];
    }
    return out;
}

// Takes digits of either case, though Hex writes capitals. Empty text succeeds with no bytes, so a
// caller that needs some has to check, as the parser does through the id's length and
// SummaryReads. After a false result *bytes may hold the part read before the bad digit.
bool FromHex(const std::string& text, std::vector<uint8_t>* bytes) {
    if (text.size() % 2)
        return false;
    bytes->clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        uint32_t value = 0;
        for (size_t k = i; k < i + 2; ++k) {
            const char c = text[k];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                     : -1;
            if (digit < 0)
                return false;
            value = value << 4 | uint32_t(digit);
        }
        bytes->push_back(uint8_t(value));
    }
    return true;
}

// A name the login's fields hold and a list can show: 1 to 19 units, no control character.
bool NameFits(const std::u16string& name) {
    // The length counts UTF-16 units, so a character written as a surrogate pair takes two.
    // Refusing control characters also keeps tabs and line ends out of names, and the kept file
    // relies on that to split its lines into fields.
    return !name.empty() && name.size() <= VH_SERVER_CHARACTER_NAME_MAX &&
           std::none_of(name.begin(), name.end(), [](char16_t c) { return c < 0x20 || c == 0x7F; });
}

// True when the bytes are 1 to 64 long and the game's own decoder takes them. A caller that wants
// the values passes decoded; otherwise they go to a scratch summary and only the verdict counts.
bool SummaryReads(const std::vector<uint8_t>& summary, MissionSummary* decoded = nullptr) {
    MissionSummary scratch = {};
    bool converted = false;
    return !summary.empty() && summary.size() <= SUMMARY_MAX_BYTES &&
           MissionCliDecodeSummary(uint32_t(summary.size()), summary.data(), decoded ? decoded : &scratch,
                                   &converted);
}

std::vector<uint8_t> Summary(const MissionSummary& summary) {
    TArray<uint8_t> bytes;
    MissionCliEncodeSummary(summary, &bytes);
    return std::vector<uint8_t>(bytes.Ptr(), bytes.Ptr() + bytes.Count());
}

// The prefix, eight zero bytes, then the number with its highest byte first. MakeId(2) ends in 00
// 00 00 02, and IdNumber reads the 2 back from those last four bytes.
std::array<uint8_t, 16> MakeId(uint32_t number) {
    std::array<uint8_t, 16> id{};
    std::memcpy(id.data(), ID_PREFIX, sizeof(ID_PREFIX));
    for (int i = 0; i < 4; ++i)
        id[15 - i] = uint8_t(number >> (8 * i));
    return id;
}

uint32_t IdNumber(const std::array<uint8_t, 16>& id) {
    return uint32_t(id[12]) << 24 | uint32_t(id[13]) << 16 | uint32_t(id[14]) << 8 | id[15];
}

// The index counts 32-bit words from the start of the record, where the first word comes before
// the fields; a request's trans is therefore word 1. A record too short for the word reads as 0
// instead of running past its end.
uint32_t Word(const std::vector<uint8_t>& record, size_t index) {
    uint32_t value = 0;
    if (record.size() >= index * 4 + 4)
        std::memcpy(&value, record.data() + index * 4, 4);
    return value;
}

// A string field of a record at byte offset at, chars units long at most (a short or unterminated
// record reads only as far as it goes).
std::u16string Text(const std::vector<uint8_t>& record, size_t at, size_t chars) {
    std::u16string text;
    // Each unit takes two bytes, low byte first. The test on at + 1 drops a half unit at the end
    // of a record of odd length.
    for (size_t n = 0; n < chars && at + 1 < record.size(); ++n, at += 2) {
        const char16_t ch = char16_t(record[at] | record[at + 1] << 8);
        if (!ch)
            break;
        text.push_back(ch);
    }
    return text;
}

// The characters of one script's first account, and the file they live in.
struct Store {
    // Guards the members below. The functions that reach a Store take it themselves, so Seed, Find
    // and Save must not lock it again.
    std::mutex lock;
    std::vector<VhServerKeptCharacter> characters = VhServerDefaultCharacters();
    std::string path;  // empty: kept in memory only
    // Whether the default characters have taken the summaries the script holds (a kept file's
    // characters are its own).
    bool seeded = false;
    // How many of the coming create requests are still to be refused; set by VhServerRefuseCreates
    // and counted down by the create handler.
    uint32_t refuse = 0;
    // The login sessions of the second account, whose characters the script lists.
    std::map<const Testing::MsgPeerSession*, bool> second;
    // Each creation session's last preview chapter: 0 makes a PvP character.
    std::map<const Testing::MsgPeerSession*, uint32_t> chapter;

    // The default characters wear the summaries the script was given (a test may replace the
    // player-versus-player character's). Under the lock.
    void Seed(const Testing::MsgPeerScript& script) {
        if (seeded)
            return;
        // Set on the first pass, so summaries that clients store later are not overwritten when
        // the list is sent again.
        seeded = true;
        const std::vector<uint8_t> hero = script.Bytes("heroSummary"), pvp = script.Bytes("pvpSummary");
        for (VhServerKeptCharacter& c : characters) {
            const std::vector<uint8_t>& summary = c.id == MakeId(2) ? pvp : hero;
            if (!summary.empty())
                c.summary = summary;
        }
    }
    // Compares names unit by unit, so case matters. The pointer leads into the vector: it holds
    // only under the lock and until a character is added or removed.
    VhServerKeptCharacter* Find(const std::u16string& name) {
        for (VhServerKeptCharacter& c : characters)
            if (c.name == name)
                return &c;
        return nullptr;
    }
    // Writes the file whole beside its place and then moves it there, so that a server that ends
    // meanwhile leaves the last whole list. Under the lock.
    std::string Save() {
        // An empty result means there is nothing to report, which includes a Store without a file.
        // Other text is the reason the callers log.
        if (path.empty())
            return "";
        return VhServerKeptFileWrite(path, FORM, VhServerCharactersText(characters));
    }
};

std::mutex s_storesLock;
// Holds weak pointers because the handlers given to the script own the Store. This table then
// doesn't keep the characters once those handlers are gone.
std::map<Testing::MsgPeerScript*, std::weak_ptr<Store>> s_stores;

// Null when the script has no Store or its Store has ended. The table's lock is released on
// return, before a caller takes the Store's own, so the two are not held together.
std::shared_ptr<Store> StoreOf(Testing::MsgPeerScript* script) {
    std::lock_guard<std::mutex> guard(s_storesLock);
    auto it = s_stores.find(script);
    return it == s_stores.end() ? nullptr : it->second.lock();
}

// The name of the characters a line names in the log.
std::string Names(const std::vector<VhServerKeptCharacter>& characters) {
    std::string out;
    for (const VhServerKeptCharacter& c : characters)
        out += (out.empty() ? "" : ", ") + ToUtf8(c.name);
    return out.empty() ? "none" : out;
}

}  // namespace

// Seed recognises the player-versus-player character by MakeId(2), so that id has to stay with
// Vexa. The third character carries the status that asks for a new name, which a rename sets back
// to 0.
std::vector<VhServerKeptCharacter> VhServerDefaultCharacters() {
    const std::vector<uint8_t> hero = VhServerCharacterSummary(false), pvp = VhServerCharacterSummary(true);
    return {{MakeId(1), u"Hero", 0, hero},
            {MakeId(2), u"Vexa", 0, pvp},
            {MakeId(3), u"Nameless", VH_SERVER_CHARACTER_RENAME_FIRST, hero}};
}

std::string VhServerCharacterNameText(const std::u16string& name) {
    return ToUtf8(name);
}

// *name is written even when the result is false and may then hold part of the text, so it counts
// only after true.
bool VhServerCharacterNameRead(const std::string& text, std::u16string* name) {
    bool utf8 = false;
    *name = FromUtf8(text, &utf8);
    return utf8 && NameFits(*name);
}

// Writes the header, one line of five tab-separated fields for each character, and the count. The
// default list ends in "end 3", by which the parser notices a list that was cut short. The name
// needs no escaping, because NameFits keeps tabs and line ends out.
std::string VhServerCharactersText(const std::vector<VhServerKeptCharacter>& characters) {
    std::string text = std::string(HEADER) + "\n";
    for (const VhServerKeptCharacter& c : characters)
        text += "character\t" + Hex(c.id.data(), c.id.size()) + "\t" + std::to_string(c.playStatus) + "\t" +
                Hex(c.summary.data(), c.summary.size()) + "\t" + ToUtf8(c.name) + "\n";
    return text + "end " + std::to_string(characters.size()) + "\n";
}

// Reads back what VhServerCharactersText writes and takes the list whole or not at all. The two
// callbacks return an empty string for a good line and the reason for a bad one.
bool VhServerCharactersParse(const std::string& text, std::vector<VhServerKeptCharacter>* characters,
                             std::string* error) {
    characters->clear();
    const auto onEnd = [&](const std::string& count) -> std::string {
        // Checking for one to three digits first means std::stoul can neither throw nor overflow;
        // the play status below is checked the same way.
        if (count.empty() || count.size() > 3 || !std::all_of(count.begin(), count.end(), ::isdigit) ||
            std::stoul(count) != characters->size())
            return "the end counts " + count + " characters, the file has " +
                   std::to_string(characters->size());
        return "";
    };
    const auto onLine = [&](const std::string& line) -> std::string {
        std::vector<std::string> fields;
        // Splits at every tab and keeps empty fields, so a missing value still counts as a field
        // and gets its own error instead of shifting the fields after it.
        for (size_t start = 0;;) {
            const size_t tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        if (fields.size() != 5 || fields[0] != "character")
            return "neither a character nor the end";
        VhServerKeptCharacter c;
        std::vector<uint8_t> id;
        if (fields[1].size() != 32 || !FromHex(fields[1], &id))
            return "the id is not 32 hex digits";
        std::copy(id.begin(), id.end(), c.id.begin());
        const std::string& status = fields[2];
        if (status.empty() || status.size() > 3 || !std::all_of(status.begin(), status.end(), ::isdigit))
            return "the play status is not a number below 1000";
        c.playStatus = uint32_t(std::stoul(status));
        if (!FromHex(fields[3], &c.summary) || !SummaryReads(c.summary))
            return "the summary is not one the character list can show";
        bool utf8 = false;
        c.name = FromUtf8(fields[4], &utf8);
        if (!utf8 || !NameFits(c.name))
            return "the name is not 1 to " + std::to_string(VH_SERVER_CHARACTER_NAME_MAX) +
                   " characters of UTF-8 text";
        // Requests find a character by name and Seed tells the characters apart by id, so neither
        // may occur twice.
        for (const VhServerKeptCharacter& other : *characters) {
            if (other.name == c.name)
                return "the name " + fields[4] + " a second time";
            if (other.id == c.id)
                return "the id " + fields[1] + " a second time";
        }
        if (characters->size() >= VH_SERVER_CHARACTERS_MAX)
            return "more than " + std::to_string(VH_SERVER_CHARACTERS_MAX) + " characters";
        characters->push_back(std::move(c));
        return "";
    };
    if (VhServerKeptFileParse(text, FORM, onLine, onEnd, error))
        return true;
    // Lines before the bad one were already added; clearing them keeps a caller from using half a
    // list.
    characters->clear();
    return false;
}

// Deleting, renaming and a character's summary kept, each answered as its request asks.
static void AddCharacterChanges(Testing::MsgPeerScript* script, const std::shared_ptr<Store>& store) {
    // Each request answers 3 {trans, error}; the second account's are done without a change.
    const auto answer = [store, script](const VhServerReply& reply, uint32_t trans,
                                        const std::function<bool(Store&)>& change) {
        uint32_t error = 0;
        std::string failed;
        {
            std::lock_guard<std::mutex> guard(store->lock);
            // A session that isn't in the map yet gets false here and so counts as the first
            // account's. For the second account the change is not run, and error stays 0.
            if (!store->second[&reply.Session()]) {
                if (change(*store))
                    failed = store->Save();
                else
                    error = VH_SERVER_CHARACTER_REFUSED;
            }
        }
        // A failed save goes to the log and doesn't alter the answer, since the change already
        // stands in memory. Logging waits until the lock is released.
        if (!failed.empty())
            script->Log(failed);
        reply.Send({3, trans, error});
    };
    // Deleting (7 {trans, name}).
    VhServerOnMessage(script, GC_PROTOCOL_LOGIN, 7,
                      [answer, script](const VhServerReply& reply, const Testing::MsgPeerMessage& message) {
                          // The name follows two words, the message's own and trans, and so starts
                          // at byte 8. It has room for 20 units, or 40 bytes, which puts the next
                          // field at byte 48.
                          const std::u16string name = Text(message.record, 8, 20);
                          answer(reply, Word(message.record, 1), [&](Store& s) {
                              const auto gone = std::erase_if(
                                  s.characters,
                                  [&](const VhServerKeptCharacter& c) { return c.name == name; });
                              if (gone)
                                  script->Log("characters: " + ToUtf8(name) + " deleted");
                              return gone != 0;
                          });
                      });
    // Renaming, and the paid rename (42, 55 {trans, old name, new name}): the new name plays.
    for (const uint32_t id : {42u, 55u})
        VhServerOnMessage(
            script, GC_PROTOCOL_LOGIN, id,
            [answer, script](const VhServerReply& reply, const Testing::MsgPeerMessage& message) {
                const std::u16string from = Text(message.record, 8, 20);
                const std::u16string to = Text(message.record, 48, 20);
                answer(reply, Word(message.record, 1), [&](Store& s) {
                    VhServerKeptCharacter* c = s.Find(from);
                    // A new name equal to the old one is let through, because Find would otherwise
                    // report the character itself as the one that has the name. Such a rename
                    // still clears the play status.
                    if (!c || !NameFits(to) || (to != from && s.Find(to)))
                        return false;
                    c->name = to;
                    c->playStatus = 0;
                    script->Log("characters: " + ToUtf8(from) + " renamed " + ToUtf8(to));
                    return true;
                });
            });
    // A character's summary as the client shows it (9 {trans, name, count, bytes}).
    VhServerOnMessage(script, GC_PROTOCOL_LOGIN, 9,
                      [answer](const VhServerReply& reply, const Testing::MsgPeerMessage& message) {
                          const std::u16string name = Text(message.record, 8, 20);
                          constexpr size_t COUNT_AT = 48, BYTES_AT = 52;
                          const uint32_t count = Word(message.record, COUNT_AT / 4);
                          std::vector<uint8_t> summary;
                          // A count over the limit, or one that runs past the end of the record,
                          // leaves summary empty. SummaryReads then refuses it, and the client
                          // gets the error answer.
                          if (count <= SUMMARY_MAX_BYTES && message.record.size() >= BYTES_AT + count)
                              summary.assign(message.record.begin() + BYTES_AT,
                                             message.record.begin() + BYTES_AT + count);
                          answer(reply, Word(message.record, 1), [&](Store& s) {
                              VhServerKeptCharacter* c = s.Find(name);
                              MissionSummary decoded = {};
                              if (!c || !SummaryReads(summary, &decoded))
                                  return false;
                              // A character starts each session in the account's home outpost:
                              // the map it left is not kept.
                              decoded.mapId = VhServerOutpostMap();
                              // Encoded again from the decoded values, so the map set above is
                              // what is stored, not the bytes the client sent.
                              c->summary = Summary(decoded);
                              return true;
                          });
                      });
}

// The creation's preview chapter and the create request.
static void AddCharacterCreation(Testing::MsgPeerScript* script, const std::shared_ptr<Store>& store) {
    // The creation's preview chapter (96 {chapter, profession}).
    VhServerOnMessage(script, GC_PROTOCOL_GAME, 96,
                      [store](const VhServerReply& reply, const Testing::MsgPeerMessage& message) {
                          std::lock_guard<std::mutex> guard(store->lock);
                          store->chapter[&reply.Session()] = Word(message.record, 1);
                      });
    // The create request (139 {name, appearance, second word, options}): the character, a new id,
    // its summary made of the appearance chosen (a PvP character at the top level, any other one at
    // the first), is the account's (392 {id, name, 0, summary}); a name the account has, or an
    // account whose slots are full, is refused (395 {code}).
    script->SetHostLines(
        "created", [store, script](Testing::MsgPeerSession& session, const std::vector<uint8_t>& record) {
            // The record starts with one word, then 20 units of name: 4 + 40 = 44, which is word
            // 11 for the appearance.
            constexpr size_t NAME_AT = 4, APPEARANCE_AT = 44;
            const std::u16string name = Text(record, NAME_AT, 20);
            const uint32_t appearance = Word(record, APPEARANCE_AT / 4);
            // The create request arrives on the game session, but the account is known by the
            // login session, so the partner is looked up. Without a partner the request counts as
            // the first account's.
            const Testing::MsgPeerSession* login = script->Partner(session, GC_PROTOCOL_LOGIN);
            VhServerKeptCharacter made;
            std::string failed;
            bool refused = false;
            {
                std::lock_guard<std::mutex> guard(store->lock);
                const bool second = login && store->second[login];
                // The count test has to come first: [] would add a missing session with 0, which
                // is CHAPTER_PVP, and a session that sent no chapter would make a PvP character.
                const bool pvp = store->chapter.count(&session) && store->chapter[&session] == CHAPTER_PVP;
                // Tested before the name and the slots, so a request that would fail anyway also
                // uses up one of the refusals asked for.
                if (store->refuse) {
                    --store->refuse;
                    refused = true;
                } else if (!NameFits(name) ||
                           (!second && (store->Find(name) || store->characters.size() >= SLOTS))) {
                    refused = true;
                } else {
                    // The new number is one above the highest in the list: ids 1, 2 and 3 give 4,
                    // and an empty list gives 1. Numbers are taken from the characters still
                    // there, so deleting the highest one frees its number.
                    uint32_t number = 0;
                    for (const VhServerKeptCharacter& c : store->characters)
                        number = std::max(number, IdNumber(c.id));
                    MissionSummary summary = {};
                    summary.appearance = appearance;
                    // Adding 1 to the race keeps chapter 0 for PvP characters: race 0 gives
                    // chapter 1.
                    summary.chapter = pvp ? 0 : CharCliAppearanceGet(CHAR_APPEARANCE_RACE, appearance) + 1;
                    summary.level = pvp ? PVP_LEVEL : NEW_LEVEL;
                    summary.pvp = pvp ? 1 : 0;
                    summary.mapId = VhServerOutpostMap();
                    made = {MakeId(number + 1), name, 0, Summary(summary)};
                    if (!second) {
                        // Stored as a copy, because made is still needed for the answer once the
                        // lock is released.
                        store->characters.push_back(made);
                        failed = store->Save();
                    }
                }
            }
            if (refused) {
                script->HostSend(session, {395, VH_SERVER_CHARACTER_REFUSED});
                return;
            }
            script->Log("characters: " + ToUtf8(name) + " made, profession " +
                        std::to_string(CharCliAppearanceGet(CHAR_APPEARANCE_PROFESSION, appearance)) +
                        ", sex " + std::to_string(CharCliAppearanceGet(CHAR_APPEARANCE_SEX, appearance)));
            if (!failed.empty())
                script->Log(failed);
            // The message carries addresses, not the data itself. They lead into the local made,
            // so a change to the list by another session can't invalidate them during the call.
            script->HostSend(session, {392, uintptr_t(made.id.data()), uintptr_t(made.name.c_str()), 0,
                                       made.summary.size(), uintptr_t(made.summary.data())});
        });
}

void VhServerAddCharacters(Testing::MsgPeerScript* script) {
    auto store = std::make_shared<Store>();
    {
        std::lock_guard<std::mutex> guard(s_storesLock);
        // Drops the entries of scripts that have ended, so the table doesn't grow as a test
        // process starts one server after another.
        std::erase_if(s_stores, [](const auto& entry) { return entry.second.expired(); });
        s_stores[script] = store;
    }
    const uint32_t secondUser = VhServerPortalUserWord(VH_SERVER_SECOND_USER);
    // Sixteen zero bytes stand for the id until a list is sent, so lines that read this value find
    // it set.
    script->SetBytes("firstCharacter", std::vector<uint8_t>(16, 0));
    // Whose login session it is: the second account's characters are the script's own.
    VhServerOnMessage(
        script, GC_PROTOCOL_LOGIN, 56,
        [store, secondUser](const VhServerReply& reply, const Testing::MsgPeerMessage& message) {
            // Set anew at each such message, so a session that logs in again as the other account
            // is treated by its latest login.
            std::lock_guard<std::mutex> guard(store->lock);
            store->second[&reply.Session()] = Word(message.record, 2) == secondUser;
        });
    // The list (7 {trans, id, play status, name, summary} each); the first listed is the one the
    // game enters as until one is played.
    script->SetHostLines(
        "characters", [store, script](Testing::MsgPeerSession& session, const std::vector<uint8_t>& record) {
            // A copy taken under the lock, so the sends run without it and their addresses stay
            // valid while other sessions change the list.
            std::vector<VhServerKeptCharacter> characters;
            {
                std::lock_guard<std::mutex> guard(store->lock);
                store->Seed(*script);
                characters = store->characters;
            }
            for (const VhServerKeptCharacter& c : characters)
                script->HostSend(session,
                                 {7, Word(record, 1), uintptr_t(c.id.data()), c.playStatus,
                                  uintptr_t(c.name.c_str()), c.summary.size(), uintptr_t(c.summary.data())});
            // With an empty list, playName and firstCharacter keep the values they had.
            if (!characters.empty()) {
                script->SetText("playName", characters.front().name);
                script->SetBytes("firstCharacter", std::vector<uint8_t>(characters.front().id.begin(),
                                                                        characters.front().id.end()));
            }
        });
    AddCharacterChanges(script, store);
    AddCharacterCreation(script, store);
}

void VhServerKeepCharacters(Testing::MsgPeerScript* script, const std::string& path) {
    const std::shared_ptr<Store> store = StoreOf(script);
    if (!store)
        return;
    std::string line;
    {
        std::lock_guard<std::mutex> guard(store->lock);
        // Set whether or not a list is then read, so the next change to the characters is written
        // to this path in either case.
        store->path = path;
        const std::string fallback =
            "the account starts with its default characters (" + Names(store->characters) + ")";
        line = VhServerKeptFileLoad(
            path, FORM,
            [&](const std::string& text, std::string* why) {
                // Parsed into a list of its own, so a file that doesn't parse leaves the default
                // characters in place.
                std::vector<VhServerKeptCharacter> read;
                if (!VhServerCharactersParse(text, &read, why))
                    return false;
                store->characters = std::move(read);
                // Keeps Seed from putting the script's default summaries over those read from the
                // file.
                store->seeded = true;
                return true;
            },
            [&] { return Names(store->characters); }, fallback);
    }
    script->Log(line);
}

void VhServerRefuseCreates(Testing::MsgPeerScript* script, uint32_t count) {
    if (const std::shared_ptr<Store> store = StoreOf(script)) {
        std::lock_guard<std::mutex> guard(store->lock);
        // Replaces the number still open instead of adding to it: 2 refuses the next two requests,
        // and 0 ends the refusals.
        store->refuse = count;
    }
}

// Fills the look, profession, level and PvP flag from the kept summary. When the name isn't in the
// first account's list or its summary doesn't decode, it returns false and leaves *character
// untouched.
bool VhServerKeptCharacterLook(Testing::MsgPeerScript* script, const std::u16string& name,
                               VhServerCharacter* character) {
    const std::shared_ptr<Store> store = StoreOf(script);
    if (!store)
        return false;
    std::lock_guard<std::mutex> guard(store->lock);
    const VhServerKeptCharacter* kept = store->Find(name);
    MissionSummary summary = {};
    if (!kept || !SummaryReads(kept->summary, &summary))
        return false;
    character->look = summary.appearance;
    character->profession = CharCliAppearanceGet(CHAR_APPEARANCE_PROFESSION, summary.appearance);
    // A summary with level 0 leaves the level the caller had put in.
    character->level = summary.level ? summary.level : character->level;
    character->pvp = summary.pvp != 0;
    return true;
}
