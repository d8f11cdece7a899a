#include "tools/VhServerPeople.h"

#include "Game/Char/CharCli.h"
#include "Game/Char/CharData.h"
#include "Game/Const/Const.h"
#include "Game/Net/Cli/GcInt.h"
#include "tools/UiArtGen.h"
#include "tools/VhServerData.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace {

constexpr uint32_t PLAYER = 9, PLAYER_AGENT = 10;
constexpr uint32_t PROFESSIONS = 10;
// The vendor's dialogue answers (59 {choice}): 0x1000 << 16 | profession << 16 asks for a
// profession's skills, 0x10000000 + skill unlocks one.
constexpr uint32_t UNLOCK_CHOICE = 0x10000000, UNLOCK_MASK = 0xF0000000;
constexpr uint32_t UNLOCK_SERVICE = 16;
constexpr uint32_t LIST_WORDS = 8, LOCKED_WORDS = 16;  // a 215's and a 249's words at most
// The guide, whose dialogue any other answer ends.
constexpr uint32_t GUIDE = 30;
// The look's fields the stylist may change: face, hair colour and style, height, sex, skin colour.
constexpr uint32_t STYLED[] = {CHAR_APPEARANCE_FACE,       CHAR_APPEARANCE_HAIR_COLOR,
                               CHAR_APPEARANCE_HAIR_STYLE, CHAR_APPEARANCE_HEIGHT,
                               CHAR_APPEARANCE_SEX,        CHAR_APPEARANCE_SKIN_COLOR};

uint32_t Word(const std::vector<uint8_t>& record, size_t index) {
    uint32_t value = 0;
    if (record.size() >= index * 4 + 4)
        std::memcpy(&value, record.data() + index * 4, 4);
    return value;
}

// What one game session has told the player of the player's character and account.
struct Session {
    uint32_t look = 0;
    std::u16string name;
    uint32_t profession = 0;
    std::set<uint32_t> unlocked;  // skills unlocked in this session (28)
};

struct People {
    std::mutex lock;
    std::map<const Testing::MsgPeerSession*, Session> sessions;
};

// The lists of a profession as 215 (unlocked, in pieces of eight), 249 (locked) and the end (225).
void SendLists(Testing::MsgPeerScript* script, Testing::MsgPeerSession& session, uint32_t profession,
               const std::set<uint32_t>& unlockedHere) {
    std::vector<uint32_t> unlocked = VhServerUnlockSkills(profession, true);
    std::vector<uint32_t> locked;
    for (const uint32_t skill : VhServerUnlockSkills(profession, false))
        (unlockedHere.count(skill) ? unlocked : locked).push_back(skill);
    for (size_t at = 0; at < unlocked.size(); at += LIST_WORDS) {
        const size_t count = std::min<size_t>(LIST_WORDS, unlocked.size() - at);
        script->HostSend(session, {215, count, uintptr_t(unlocked.data() + at)});
    }
    locked.resize(std::min<size_t>(locked.size(), LOCKED_WORDS));
    script->HostSend(session, {249, locked.size(), uintptr_t(locked.data())});
    script->HostSend(session, {225, UNLOCK_SERVICE});
}

}  // namespace

std::vector<uint32_t> VhServerUnlockSkills(uint32_t profession, bool unlocked) {
    std::vector<uint32_t> skills;
    if (profession < 1 || profession > PROFESSIONS)
        return skills;
    for (uint32_t skill = 1; skill < SKILL_COUNT; ++skill) {
        if (ConstSkillGet(skill)->profession != profession)
            continue;
        if (unlocked && skill <= VH_SERVER_UNLOCKED_SKILLS)
            skills.push_back(skill);
        else if (!unlocked && skill > VH_SERVER_UNLOCKED_SKILLS) {
            skills.push_back(skill);
            if (skills.size() == VH_SERVER_LOCKED_LISTED)
                break;
        }
        if (unlocked && skill >= VH_SERVER_UNLOCKED_SKILLS)
            break;
    }
    return skills;
}

void VhServerAddUnlockIcons(Testing::FilePeerStore* store) {
    // A manifest file of the same id is served as the manifest has it.
    uint32_t count = 0;
    const uint32_t* manifest = ConstManifestGet(0, &count);
    for (uint32_t profession = 1; profession <= PROFESSIONS; ++profession)
        for (const bool unlocked : {true, false})
            for (const uint32_t skillId : VhServerUnlockSkills(profession, unlocked)) {
                const ConstSkill* skill = ConstSkillGet(skillId);
                for (const uint32_t id : {skill->fileId, skill->images[0], skill->images[1]})
                    if (id && !store->Find(id) &&
                        std::find(manifest, manifest + count, id) == manifest + count)
                        store->Add({id, id, UiArt::IconFile(id, 64), {}});
            }
}

void VhServerAddPeople(Testing::MsgPeerScript* script) {
    auto people = std::make_shared<People>();
    VhServerOnSent(script, [people](Testing::MsgPeerSession& session, const std::vector<uintptr_t>& v) {
        if (session.Protocol() != GC_PROTOCOL_GAME || v.empty())
            return;
        std::lock_guard<std::mutex> guard(people->lock);
        Session& s = people->sessions[&session];
        if (v[0] == 89 && v.size() > 7 && v[1] == PLAYER) {
            s.look = uint32_t(v[3]);
            const auto* name = reinterpret_cast<const char16_t*>(v[7]);
            s.name = name ? name : u"";
        } else if (v[0] == 183 && v.size() > 2 && v[1] == PLAYER_AGENT) {
            s.profession = uint32_t(v[2]);
        } else if (v[0] == 28 && v.size() > 1) {
            s.unlocked.insert(uint32_t(v[1]));
        }
    });
    // The stylist's look (85 {appearance}): the character keeps its profession and campaign; the rest
    // is the player's choice.
    VhServerOnMessage(script, GC_PROTOCOL_GAME, 85,
                      [people, script](const VhServerReply& reply, const Testing::MsgPeerMessage& message) {
                          const uint32_t asked = Word(message.record, 1);
                          Session s;
                          {
                              std::lock_guard<std::mutex> guard(people->lock);
                              s = people->sessions[&reply.Session()];
                          }
                          if (!s.look && s.name.empty())
                              return;
                          uint32_t look = s.look;
                          for (const uint32_t field : STYLED) {
                              const uint32_t mask = CharCliAppearanceSet(field, 0xFFFFFFFFu);
                              look = (look & ~mask) | (asked & mask);
                          }
                          script->SetValue("playLook", look);
                          reply.Send({89, PLAYER, PLAYER_AGENT, look, 0, 0, 0, uintptr_t(s.name.c_str())});
                          reply.Send({190, PLAYER_AGENT});
                          script->Log("game: the stylist's look for " + std::to_string(PLAYER) + ": " +
                                      std::to_string(look));
                      });
    // The unlock vendor's lists of the player's own profession, as its window opens.
    script->SetHostLines("unlocks",
                         [people, script](Testing::MsgPeerSession& session, const std::vector<uint8_t>&) {
                             Session s;
                             {
                                 std::lock_guard<std::mutex> guard(people->lock);
                                 s = people->sessions[&session];
                             }
                             SendLists(script, session, s.profession, s.unlocked);
                         });
    // A dialogue's answer the script has no line for: the unlock vendor's requests, or the end of the
    // guide's dialogue.
    script->SetHostLines(
        "choice", [people, script](Testing::MsgPeerSession& session, const std::vector<uint8_t>& record) {
            const uint32_t choice = Word(record, 1);
            if ((choice & UNLOCK_MASK) != UNLOCK_CHOICE) {
                script->HostSend(session, {129, GUIDE});
                return;
            }
            Session s;
            {
                std::lock_guard<std::mutex> guard(people->lock);
                s = people->sessions[&session];
            }
            const uint32_t skill = choice & 0xFFFF, profession = (choice >> 16) & 0xFF;
            if (!skill) {
                SendLists(script, session, profession, s.unlocked);
                return;
            }
            // Only a skill the vendor lists as locked is unlocked; for any other the vendor is done and
            // nothing changes.
            bool listed = false;
            for (uint32_t p = 1; p <= PROFESSIONS && !listed; ++p) {
                const std::vector<uint32_t> locked = VhServerUnlockSkills(p, false);
                listed = std::find(locked.begin(), locked.end(), skill) != locked.end();
            }
            if (listed && !s.unlocked.count(skill))
                script->HostSend(session, {28, skill, 0});
            script->HostSend(session, {204, UNLOCK_SERVICE});
        });
}
