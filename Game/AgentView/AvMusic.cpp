// Combat music. Once a second the foes near the camera are weighed against the levels of the
// player's party; a fight (an alert character soon after a blow between the party and another
// side) holds the music in its combat mode until things have stayed calm for a while.
#include "Game/AgentView/AvMusic.h"

#include "Base/Os/Assert.h"
#include "Engine/Sound/Sound.h"
#include "Game/AgentView/AvChar.h"
#include "Game/AgentView/AvInt.h"
#include "Game/Const/Const.h"

namespace {

// Living player characters and living characters of allegiance 1 or 6.
constexpr uint32_t MUSIC_FILTER_SIDE = 0x1F981;
// Living characters of allegiance 3.
constexpr uint32_t MUSIC_FILTER_FOES = 0x1F808;
constexpr float MUSIC_FOE_REACH = 2400.0f;
constexpr float MUSIC_FOE_NEAR = 1200.0f;
constexpr float MUSIC_COMBAT_HOLD = 30.0f;
constexpr float MUSIC_CALM_HOLD = 5.0f;

struct MusicState {
    float sampleTimer = 0;
    float intensity = 0;
    float combatTimer = MUSIC_COMBAT_HOLD;
    uint32_t combat = 0;
    TArray<AgentId> agents;
};
MusicState s_music;

IAgentView::CChar* MusicChar(AgentId agent) {
    auto* charAgent = static_cast<IAgentView::CChar*>(AvManagerFindChar(agent));
    ASSERT(charAgent);
    return charAgent;
}

// One intensity sample; answers whether a counted foe glows (a strong foe).
uint32_t MusicSample() {
    uint32_t side = 0;
    s_music.agents.Clear();
    AvManagerEnumAgents(MUSIC_FILTER_SIDE, &s_music.agents);
    for (AgentId agent : s_music.agents) {
        const IAgentView::CChar* view = MusicChar(agent);
        if (view->m_charFlags & IAgentView::CHAR_FLAG_PARTY)
            side += view->m_dataVisible.level;
    }
    if (side < 2)
        side = 1;
    uint32_t foes = 0;
    uint32_t strong = 0;
    s_music.agents.Clear();
    AvManagerEnumAgents(MUSIC_FILTER_FOES, &s_music.agents);
    for (AgentId agent : s_music.agents) {
        const IAgentView::CChar* view = MusicChar(agent);
        const float distance = AvGetEyeDistance(view->Position());
        if (!(distance < MUSIC_FOE_REACH))
            continue;
        uint32_t strength = view->m_dataVisible.level;
        if (view->m_charFlags & IAgentView::CHAR_FLAG_GLOW) {
            strength *= 4;
            strong = 1;
        }
        if (distance > MUSIC_FOE_NEAR)
            strength /= 3;
        foes += strength;
    }
    s_music.intensity = float(foes) / float(side);
    return strong;
}

void MusicCalm(void*) {
    if (s_music.combat && SndGetMusicMode() == int32_t(AV_MUSIC_MODE_COMBAT) && s_music.intensity <= 0.2f) {
        s_music.combat = 0;
        SndSetMusicMode(AV_MUSIC_MODE_NORMAL, 0);
    }
}

}  // namespace

void AvMusicInit() {
    s_music.sampleTimer = 0;
    s_music.combatTimer = MUSIC_COMBAT_HOLD;
    s_music.combat = 0;
    s_music.intensity = 0;
    s_music.agents.SetAlloc(64, 0);
    SndAddScriptHandler(MusicCalm, AV_MUSIC_HANDLER_CALM, nullptr);
}

void AvMusicShutdown() {
    SndRemoveScriptHandler(AV_MUSIC_HANDLER_CALM);
    s_music.agents.Destroy();
}

void AvMusicUpdate(float elapsed) {
    s_music.sampleTimer += elapsed;
    uint32_t strongFoe = 0;
    if (AvMapGetKind() == 0) {
        // No foes count in an outpost; a fight that followed the party in still calms down.
        s_music.intensity = 0;
    } else if (s_music.sampleTimer >= 1.0f) {
        s_music.sampleTimer = 0;
        strongFoe = MusicSample();
    }
    s_music.combatTimer += elapsed;
    const bool alert = AvManagerAlertActive() != 0;
    if (s_music.combat) {
        if ((!alert && s_music.combatTimer >= MUSIC_COMBAT_HOLD) ||
            (s_music.intensity <= 0.1f && s_music.combatTimer >= MUSIC_CALM_HOLD))
            s_music.combat = 0;
    } else if (alert && s_music.combatTimer < MUSIC_COMBAT_HOLD && s_music.intensity >= 0.5f) {
        s_music.combat = 1;
    }
    const int32_t mode = SndGetMusicMode();
    if (s_music.combat) {
        if (mode == int32_t(AV_MUSIC_MODE_NORMAL)) {
            SndSetValue(AV_MUSIC_KEY_STRONG_FOE, 0);
            SndSetValue(AV_MUSIC_KEY_HIGH_INTENSITY, 0);
            SndSetMusicMode(AV_MUSIC_MODE_COMBAT, 0);
        }
    } else if (mode == int32_t(AV_MUSIC_MODE_COMBAT)) {
        SndSetValue(AV_MUSIC_KEY_STRONG_FOE, int32_t(strongFoe));
        SndSetValue(AV_MUSIC_KEY_HIGH_INTENSITY, s_music.intensity >= 1.5f ? 1 : 0);
        SndSetMusicMode(AV_MUSIC_MODE_NORMAL, 0);
    }
    SndSetValue(AV_MUSIC_KEY_COMBAT, int32_t(s_music.combat));
}

void AvMusicNoteCombat() {
    s_music.combatTimer = 0;
}

void AvMusicPlayCue(uint32_t cue) {
    if (cue >= AV_MUSIC_CUES)
        return;
    uint32_t mode = 0, key = 0;
    ConstMusicGetPair(cue, &mode, &key);
    SndSetMusicMode(int32_t(mode), int32_t(key));
}

float AvMusicGetIntensity() {
    return s_music.intensity;
}

uint32_t AvMusicInCombat() {
    return s_music.combat;
}

void AvMusicSetViewHooks(AvHooks* hooks) {
    hooks->AvMusicInit = AvMusicInit;
    hooks->AvMusicShutdown = AvMusicShutdown;
    hooks->AvMusicUpdate = AvMusicUpdate;
    hooks->AvMusicNoteCombat = [](AgentId, AgentId) { AvMusicNoteCombat(); };
}
