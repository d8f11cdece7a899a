/*
 * Plugs the concrete window procedures, builders and context functions of the game interface into
 * the hooks that the UI layer, the game view and several controls offer. GmApiRegister hands them
 * over through setters, either one procedure per numbered HUD child or dialog, or a static table
 * of functions. Control later flows back through those hooks when a window or context is needed.
 * GmApiUnregister passes null to the setters and ends the observe context. The two functions name
 * the same codes separately, so a hook added to one needs its counterpart in the other.
 */
#include "Game/Ui/Game/GmApi.h"

#include "Game/Ui/Game/AgentText/AgentText.h"
#include "Game/Ui/Game/Attrib/AttribFrame.h"
#include "Game/Ui/Game/Compass/Compass.h"
#include "Game/Ui/Game/Controls/GmAgentStatus.h"
#include "Game/Ui/Game/Controls/GmBundle.h"
#include "Game/Ui/Game/Controls/GmCommander.h"
#include "Game/Ui/Game/Controls/GmCtlItemImage.h"
#include "Game/Ui/Game/Controls/GmCtlSkImage.h"
#include "Game/Ui/Game/Controls/GmCtlSkListContext.h"
#include "Game/Ui/Game/Controls/GmDmgMonitor.h"
#include "Game/Ui/Game/Controls/GmEffect.h"
#include "Game/Ui/Game/Controls/GmInputGuide.h"
#include "Game/Ui/Game/Controls/GmLevelProgress.h"
#include "Game/Ui/Game/Controls/GmNameLabel.h"
#include "Game/Ui/Game/Controls/GmSkBar.h"
#include "Game/Ui/Game/Controls/GmSkMonitor.h"
#include "Game/Ui/Game/Controls/GmSplit.h"
#include "Game/Ui/Game/Controls/GmTipItem.h"
#include "Game/Ui/Game/Controls/GmWeaponBar.h"
#include "Game/Ui/Game/GmAnnouncement.h"
#include "Game/Ui/Game/GmContext.h"
#include "Game/Ui/Game/GmHelpGuide.h"
#include "Game/Ui/Game/GmHint.h"
#include "Game/Ui/Game/GmPerson.h"
#include "Game/Ui/Game/GmProximity.h"
#include "Game/Ui/Game/GmSkDialogs.h"
#include "Game/Ui/Game/GmSkHelpers.h"
#include "Game/Ui/Game/GmUnlockBlurb.h"
#include "Game/Ui/Game/GmView.h"
#include "Game/Ui/Game/GmViewDialog.h"
#include "Game/Ui/Game/Inventory/Inventory.h"
#include "Game/Ui/Game/Map/GmMapWorld.h"
#include "Game/Ui/Game/Mission/MissionHud.h"
#include "Game/Ui/Game/Npc/GmAgentDialogue.h"
#include "Game/Ui/Game/Npc/GmDye.h"
#include "Game/Ui/Game/Npc/GmHairStyle.h"
#include "Game/Ui/Game/Npc/GmMercenaryRoster.h"
#include "Game/Ui/Game/Npc/GmNpc.h"
#include "Game/Ui/Game/Observe/Observe.h"
#include "Game/Ui/Game/Quest/Quest.h"
#include "Game/Ui/Game/StartMenu/GmStartMenu.h"
#include "Game/Ui/Game/Templates/Templates.h"
#include "Game/Ui/Game/Touch/GmMobile.h"
#include "Game/Ui/Game/Touch/GmTouch.h"
#include "Game/Ui/Game/Tournament/Atn.h"
#include "Game/Ui/UiGameView.h"

// This function and the three after it give the skill icon cache plain free functions, so that
// their addresses can go into the UiGameViewApi table.
void GmSkillIconsAcquire() {
    Controls::SkillImage::AcquireIconTextureCache();
}

void GmSkillIconsRelease() {
    Controls::SkillImage::ReleaseIconTextureCache();
}

// Goes to the cache's trim call, which is separate from the acquire and release pair.
void GmSkillIconsFlush() {
    Controls::SkillImage::TrimIconTextureCache();
}

// The count and the array go through unchecked, so fileIds must hold at least count entries.
void GmSkillIconsPreload(uint32_t count, const uint32_t* fileIds) {
    Controls::SkillImage::PreloadIcons(count, fileIds);
}

namespace {

// The skill lists' remembered group states end with the game interface.
void GmGameContextDestroy() {
    // The API table carries this wrapper in place of GmContextDestroy, so that ending the context
    // also clears the lists. The clearing comes first, while the game context still exists.
    SkillListContext::Clear();
    GmContextDestroy();
}

}  // namespace

// Fills the hooks. The tables passed by address are static, so the pointers stay valid after this
// function returns; a local table would leave them dangling in a setter that keeps its argument.
void GmApiRegister() {
    // The entries are matched to the struct's fields by position alone. Swapping two of the same
    // signature, such as GmSkillIconsAcquire and GmSkillIconsRelease, would still compile and call
    // the wrong one.
    static const UiGameViewApi API = {
        GmContextCreate,       GmGameContextDestroy, GmContextReset,      GmCamSetFov,
        GmCamSetRotationSpeed, GmCamSpawnView,       GmSkillIconsAcquire, GmSkillIconsRelease,
        GmSkillIconsFlush,     GmSkillIconsPreload,  GmViewProc,          GmSkGetDescriptionRangeEx,
    };
    UiSetGameViewApi(&API);
    // Another character's game starts without the last one's open and closed skill groups.
    GmContextSetSkillListReset(SkillListContext::Clear);
    // The first four entries are the agent text functions themselves. The other three are lambdas
    // that pack the view's flat arguments into the records the create functions take; they capture
    // nothing, so they can convert to plain function pointers.
    static const GmViewAgentTextOps AGENT_TEXTS = {
        AgentTextInit,
        AgentTextUpdate,
        AgentTextDestroy,
        AgentTextOnViewMsg,
        [](HFrame view, uint32_t agent, uint32_t player, uint32_t kind, uint32_t colour) {
            // The agent travels beside the record here, whereas the speech and image records below
            // contain it.
            return AgentTextCreateParty(view, agent, AgentPartyRec{player, kind, colour});
        },
        [](HFrame view, uint32_t agent, const char16_t* text, uint32_t milliseconds, int32_t shortText) {
            return AgentTextCreateSpeech(view, AgentSpeechRec{agent, text, milliseconds, shortText});
        },
        [](HFrame view, uint32_t code, uint32_t agent, HFrameImageList list, uint32_t index,
           const float offsetAndSize[4]) {
            // The four floats are split in two pairs: {2, 3, 16, 20} gives the offset {2, 3} and
            // the size {16, 20}. The array parameter is really a pointer, so the compiler does not
            // check that the caller supplies four.
            return AgentTextCreateImage(view, code,
                                        AtImageCreate{agent,
                                                      list,
                                                      index,
                                                      {offsetAndSize[0], offsetAndSize[1]},
                                                      {offsetAndSize[2], offsetAndSize[3]}});
        }};
    GmViewSetAgentTextOps(&AGENT_TEXTS);
    // The numbers are the game view's HUD child codes. Each one set in this function must also
    // appear in GmApiUnregister, or its procedure would stay installed.
    GmViewSetHudProc(113, GmSkBarProc);
    GmViewSetHudProc(114, GmSkMonitorProc);
    GmViewSetHudProc(116, GmSkWarmupProc);
    GmViewSetHudProc(126, GmWeaponBarProc);
    // One procedure serves both 120 and 121, so each code needs its own call.
    GmViewSetHudProc(120, GmAgentStatusProc);
    GmViewSetHudProc(121, GmAgentStatusProc);
    GmViewSetHudProc(123, GmAgentSelectionProc);
    GmViewSetHudProc(85, GmLevelProgressProc);
    GmViewSetHudProc(11, GmBundleProc);
    GmViewSetHudProc(15, GmDmgMonitorProc);
    // GmEffectProc fills two HUD children and is also the commander's effect monitor, which makes
    // three hooks to clear for one procedure.
    GmViewSetHudProc(77, GmEffectProc);
    GmViewSetHudProc(115, GmEffectProc);
    GmCommanderSetEffectMonitorProc(GmEffectProc);
    // This hook takes a builder for a queue entry and has its own setter, so clearing the HUD
    // procedures does not clear it.
    GmViewSetHudQueueEntry(106, GmBundleBlurbBuilder);
    GmViewSetHudProc(COMPASS_HUD_CHILD, CompassFrameProc);
    GmViewSetDialogProc(GM_DLG_ATTRIBUTES, AttribFrameProc);
    GmViewSetDialogProc(GM_DLG_INVENTORY, InventoryProc);
    GmViewSetDialogProc(GM_DLG_INV_EQUIP_SET, InvEquipSetProc);
    GmViewSetDialogProc(GM_DLG_SALVAGE, SalvageProc);
    GmViewSetDialogProc(GM_DLG_INV_ACCOUNT, InvAccountProc);
    GmViewSetDialogProc(GM_DLG_INV_AUXILIARY, InvAuxiliaryProc);
    GmViewSetDialogProc(GM_DLG_INV_AGGREGATE, InvAggregateProc);
    GmViewSetDialogProc(GM_DLG_INV_UPGRADE, InvUpgradeProc);
    GmViewSetHudProc(124, QuestTaskTrackerProc);
    GmViewSetDialogProc(GM_DLG_QUEST, QuestLogProc);
    GmViewSetDialogProc(GM_DLG_SKILL_CAPTURE, DlgSkillCaptureProc);
    GmViewSetDialogProc(GM_DLG_SKILL_PLACE, DlgSkillPlaceProc);
    GmViewSetDialogProc(GM_DLG_SKILL_TOME, SkillTomeProc);
    // The order matters: the tip for a single item comes first, then the one for a pair.
    static const GmWeaponSlotTipProcs WEAPON_TIPS = {GmTipItemProc, GmTipItemPairProc};
    GmWeaponSlotSetTipProcs(&WEAPON_TIPS);
    GmViewSetDialogProc(GM_DLG_NPC_INTERACT, NpcInteractProc);
    GmViewSetDialogueBuilder(GmAgentDialogueBuilder);
    GmViewSetDialogProc(GM_DLG_MERCENARY_ROSTER, MercenaryRosterProc);
    GmViewSetDialogProc(GM_DLG_HAIR_STYLE, HairStyleProc);
    GmViewSetDialogProc(GM_DLG_DYE, DyeProc);
    // The template dialogs, floating dialogs 47 to 53: code, load, manage and save.
    static constexpr FrameProc TEMPLATE_DIALOGS[] = {
        TemplatesCodeProc,   TemplatesCodeProc, TemplatesLoadProc, TemplatesLoadProc,
        TemplatesManageProc, TemplatesSaveProc, TemplatesSaveProc};
    // The table index and the template dialog index are the same number: 0 and 1 open the code
    // dialog, 2 and 3 load, 4 manage, 5 and 6 save. The bound of 7 must match the table's length,
    // and the loop in GmApiUnregister.
    for (uint32_t i = 0; i < 7; ++i)
        GmViewSetDialogProc(GmViewGetTemplatesDialog(i), TEMPLATE_DIALOGS[i]);
    // The constant acts as a count: the agent commanders own the dialog ids from 0 up to, but not
    // including, GM_DLG_AGENT_COMMANDERS, and all share one procedure.
    for (uint32_t dialog = 0; dialog < GM_DLG_AGENT_COMMANDERS; ++dialog)
        GmViewSetDialogProc(dialog, AgentCommanderProc);
    // Eight consecutive ids, from the first to the first plus 7, share the pet procedure.
    for (uint32_t dialog = GM_DLG_PET_COMMANDER_FIRST; dialog < GM_DLG_PET_COMMANDER_FIRST + 8; ++dialog)
        GmViewSetDialogProc(dialog, PetCommanderProc);
    // Create, destroy and reset in that order. The game context is given them per window slot, so
    // it need not name the window's own context functions.
    static const GmWindowContextOps HELP_GUIDE_OPS = {HelpGuideContextCreate, HelpGuideContextDestroy,
                                                      HelpGuideContextReset};
    static const GmWindowContextOps PERSON_OPS = {PersonContextCreate, PersonContextDestroy,
                                                  PersonContextReset};
    GmContextSetWindowOps(GM_WINDOW_CONTEXT_HELP_GUIDE, &HELP_GUIDE_OPS);
    GmContextSetWindowOps(GM_WINDOW_CONTEXT_PERSON, &PERSON_OPS);
    GmHintSetSkillIconProc(GmCtlSkImageProc);
    GmMapWorldSetInputGuideProc(GmInputGuideProc);
    GmViewSetDialogProc(GM_DLG_ANNOUNCEMENT, AnnouncementProc);
    GmViewSetDialogProc(GM_DLG_HELP_GUIDE, HelpGuideProc);
    GmViewSetUnlockBlurbProc(GmUnlockBlurbProc);
    // Five frame procedures followed by GmMatchShow, matched to the fields by position.
    static const GmViewMissionOps MISSION = {GmMissionStatusProc, GmNotifyTextProc, GmOverlayProc,
                                             GmQuestCompleteProc, ScoreSummaryProc, GmMatchShow};
    GmViewSetMissionOps(&MISSION);
    GmViewSetHudProc(90, GmMissionProgressProc);
    GmViewSetHudProc(7, GmPerfProc);
    // The score display borrows the compass's quest effect as its highlight.
    ScoreSetHighlightProc(CompassQuestEffectProc);
    static const GmWindowContextOps OBSERVE_OPS = {ObserveContextCreate, ObserveContextDestroy,
                                                   ObserveContextReset};
    GmContextSetWindowOps(GM_WINDOW_CONTEXT_OB, &OBSERVE_OPS);
    GmViewSetDialogProc(GM_DLG_OBSERVE_SELECT, ObserveSelectProc);
    GmViewSetDialogProc(GM_DLG_SCORE_CHART, ScoreChartTopProc);
    GmViewSetHudProc(OB_HUD_CHILD, ObserveHudProc);
    // Makes its own registrations; AtnUnregister is the matching call.
    AtnRegister();
    GmViewSetHudProc(GM_VIEW_CHILD_START_MENU, GmStartMenuButtonProc);
    GmStartMenuSetIconProc(GmStartMenuIconProc);
    GmViewSetHudProc(12, GmCameraSwipeZoneProc);
    GmViewSetHudProc(84, GmCtlVirtualJoystickRegionProc);
    // The name label and item image procedures come with a setter for the image's item. The lambda
    // reduces that setter to a frame and an item id and returns nothing.
    static const GmProximityItemParts PROXIMITY_PARTS = {
        GmAgentNameLabelProc, GmCtlItemImageProc,
        [](HFrame image, uint32_t itemId) { GmCtlItemImageSetItem(image, itemId); }};
    GmProximitySetItemParts(&PROXIMITY_PARTS);
    GmViewSetItemSplitProc(GmItemSplitProc);
    GmViewSetGoldSplitProc(GmGoldSplitProc);
    GmViewSetHudProc(92, GmMobileMenuProc);
    GmViewSetHudProc(93, GmMobileActionClusterProc);
    GmViewSetHudProc(94, GmMobileWeaponClusterProc);
    GmViewSetHudProc(95, GmMobileButtonStripProc);
}

// Takes the hooks back by passing null to the same setters. The order differs from registration,
// but the observe context must be destroyed before its slot is cleared.
void GmApiUnregister() {
    GmViewSetItemSplitProc(nullptr);
    GmViewSetGoldSplitProc(nullptr);
    UiSetGameViewApi(nullptr);
    // Removes only the hook; it does not itself clear the remembered group states.
    GmContextSetSkillListReset(nullptr);
    GmViewSetAgentTextOps(nullptr);
    // The literals carry a u suffix because a braced list in a range-for needs a single element
    // type, and COMPASS_HUD_CHILD has to share it. Code 124, the quest tracker, is cleared here
    // although it is registered beside the quest log.
    for (const uint32_t code :
         {113u, 114u, 116u, 124u, 126u, 120u, 121u, 123u, 85u, 11u, 15u, 77u, 115u, COMPASS_HUD_CHILD})
        GmViewSetHudProc(code, nullptr);
    GmViewSetHudQueueEntry(106, nullptr);
    GmCommanderSetEffectMonitorProc(nullptr);
    GmViewSetDialogProc(GM_DLG_ATTRIBUTES, nullptr);
    for (const uint32_t dialog : {GM_DLG_INVENTORY, GM_DLG_INV_EQUIP_SET, GM_DLG_SALVAGE, GM_DLG_INV_ACCOUNT,
                                  GM_DLG_INV_AUXILIARY, GM_DLG_INV_AGGREGATE, GM_DLG_INV_UPGRADE})
        GmViewSetDialogProc(dialog, nullptr);
    GmViewSetDialogProc(GM_DLG_QUEST, nullptr);
    for (const uint32_t dialog : {GM_DLG_SKILL_CAPTURE, GM_DLG_SKILL_PLACE, GM_DLG_SKILL_TOME})
        GmViewSetDialogProc(dialog, nullptr);
    GmWeaponSlotSetTipProcs(nullptr);
    GmViewSetDialogProc(GM_DLG_NPC_INTERACT, nullptr);
    GmViewSetDialogueBuilder(nullptr);
    GmViewSetDialogProc(GM_DLG_MERCENARY_ROSTER, nullptr);
    GmViewSetDialogProc(GM_DLG_HAIR_STYLE, nullptr);
    GmViewSetDialogProc(GM_DLG_DYE, nullptr);
    // Ids come from the same function as at registration, so the same seven dialogs are cleared.
    for (uint32_t i = 0; i < 7; ++i)
        GmViewSetDialogProc(GmViewGetTemplatesDialog(i), nullptr);
    // This loop and the next repeat the bounds used at registration; changing a range in one place
    // only would leave procedures behind.
    for (uint32_t dialog = 0; dialog < GM_DLG_AGENT_COMMANDERS; ++dialog)
        GmViewSetDialogProc(dialog, nullptr);
    for (uint32_t dialog = GM_DLG_PET_COMMANDER_FIRST; dialog < GM_DLG_PET_COMMANDER_FIRST + 8; ++dialog)
        GmViewSetDialogProc(dialog, nullptr);
    GmContextSetWindowOps(GM_WINDOW_CONTEXT_HELP_GUIDE, nullptr);
    GmContextSetWindowOps(GM_WINDOW_CONTEXT_PERSON, nullptr);
    GmHintSetSkillIconProc(nullptr);
    GmMapWorldSetInputGuideProc(nullptr);
    GmViewSetDialogProc(GM_DLG_ANNOUNCEMENT, nullptr);
    GmViewSetDialogProc(GM_DLG_HELP_GUIDE, nullptr);
    GmViewSetUnlockBlurbProc(nullptr);
    GmViewSetMissionOps(nullptr);
    GmViewSetHudProc(90, nullptr);
    GmViewSetHudProc(7, nullptr);
    ScoreSetHighlightProc(nullptr);
    // A context made while registered goes with the registration.
    ObserveContextDestroy();
    // Cleared after the destroy call above, which names the function directly and so does not
    // depend on the slot.
    GmContextSetWindowOps(GM_WINDOW_CONTEXT_OB, nullptr);
    GmViewSetDialogProc(GM_DLG_OBSERVE_SELECT, nullptr);
    GmViewSetDialogProc(GM_DLG_SCORE_CHART, nullptr);
    GmViewSetHudProc(OB_HUD_CHILD, nullptr);
    AtnUnregister();
    // Clears the start menu button, the camera swipe zone, the joystick region and the four mobile
    // controls, the HUD children that were registered last.
    for (const uint32_t code : {GM_VIEW_CHILD_START_MENU, 12u, 84u, 92u, 93u, 94u, 95u})
        GmViewSetHudProc(code, nullptr);
    GmStartMenuSetIconProc(nullptr);
}
