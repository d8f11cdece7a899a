/*
 * Runs a skill icon control: GmCtlSkImageProc receives the frame messages and passes them to the
 * CSkImage kept in the frame's parameter slot. Textures, materials, unit geosets and a
 * reference-counted icon cache are shared by the instances, so class registration has to come
 * before an icon is built and class teardown after the last one is closed. The icon is built
 * lazily: changes close its handles and invalidate layer 0x20, and the next content pass makes it
 * again. Overlays are child frames looked up by code, and their existence is the state. Arbitrate
 * then decides which of four competing overlays are visible and whether the highlight exists.
 */
#include "Game/Ui/Game/Controls/GmCtlSkImage.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Gr/Gr.h"
#include "Game/AgentView/AgentView.h"
#include "Game/AgentView/AvCharApi.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Game/Controls/GmCtlSkImageEffect.h"
#include "Game/Ui/Game/Controls/GmCtlSmall.h"
#include "Game/Ui/Game/GmItemHelpers.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/UiMsg.h"

#include "GmSkIconMaterials.h"

#include <new>

namespace {

// Compared with the first payload word of UI_MSG_PREF_FLAG_CHANGED; a change of another preference
// leaves the icon alone.
constexpr uint32_t SK_PREF_HD_UI = 97;
constexpr uint32_t SK_METRIC_CAPS = 19;

// A character's combo state is the mark its view keeps (set by the agent view's action 3).
const GmCtlSkImageHooks s_skImageDefaultHooks{AvCharGetAllegiance, AvCharGetMark, AvGetStatusFlags,
                                              GmItemGetAgentGold};
// The answers in force now, replaced as a whole by GmCtlSkImageSetHooks.
GmCtlSkImageHooks s_skImageHooks = s_skImageDefaultHooks;

// Non-null exactly while the count below is above zero; the acquire and release functions keep the
// two in step.
GmCtlTextureCache* s_iconTextureCache;
uint32_t s_iconTextureCacheReferenceCount;

// Class data.
HGrTexture s_desaturationFallbackTexture;
HGrTexture s_framesTexture;
// Held twice: as this texture handle and as a reference in the icon cache. Teardown has to give
// back both.
HGrTexture s_emptySkillTexture;
HGrMaterial s_emptySkillMaterial;
HGrMaterial s_emptySkillDesaturatedMaterial;
// Unit-size geosets owned by the class. Models made from them must not close them.
HGrGeoset s_iconGeosets[GM_SK_GEOSETS];

// Reads the hook at call time, so a null member yields 0, which the callers take as no matching
// allegiance, no bits or no inventory.
uint32_t Hook(uint32_t (*hook)(AgentId), AgentId agent) {
    return hook ? hook(agent) : 0;
}

// The icon inside its frame cell, greyed or not; the grey material keeps the fallback texture
// third for devices without pixel programs.
HGrMaterial IconMaterialCreate(HGrTexture icon, bool desaturated) {
    // The order is the texture slot order the materials rely on: icon, frames, fallback. The plain
    // material passes a count of 2, so it never reads the third entry.
    const HGrTexture textures[3] = {icon, s_framesTexture, s_desaturationFallbackTexture};
    if (desaturated)
        return GrMaterialCreateFromData(sizeof s_skIconGreyMaterial, s_skIconGreyMaterial, 3, textures, 0,
                                        nullptr, 0x20003E2);
    return GrMaterialCreateFromData(sizeof s_skIconMaterial, s_skIconMaterial, 2, textures, 0, nullptr,
                                    0x20003E2);
}

// Scales the positions only; the texture pairs stay as they are, so the picture stretches with the
// quad. With width 48, a vertex at x = 1 moves to x = 48. The caller owns the returned handle.
HGrGeoset GeosetCreate(uint32_t geoset, float width = 1.0f, float height = 1.0f) {
    GmCtlSkImageVertex vertices[4];
    GmCtlSkImageGeosetVertices(geoset, vertices);
    for (GmCtlSkImageVertex& v : vertices) {
        v.x *= width;
        v.y *= height;
    }
    // Two triangles, 0-2-1 and 1-2-3, sharing the edge between vertices 1 and 2.
    uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    // Position, two texture pairs.
    return GrGeosetCreate(4, 1 | (3u << 8), vertices, 6, indices, 0);
}

// State of one control. It is value-initialised, and the methods depend on that: null handles mean
// "not built", skill 0 means "empty", owner 0 means "no owner". It is freed without a destructor
// call, so whatever it holds has to be given back in Destroy.
class CSkImage {
public:
    HFrame m_frameId;
    // Copied from the frame header at creation and not refreshed later.
    uint32_t m_styles;
    uint32_t m_desaturated;
    // Null until BuildIcon runs. It is kept when only the size changes.
    HGrMaterial m_iconMaterial;
    HGrModel m_iconModel;
    // Size the current model was cut to; BuildIcon compares it with the requested size to decide
    // whether the model still fits.
    float m_iconWidth;
    float m_iconHeight;
    uint32_t m_skillId;
    // While this is nonzero the control owes the cache one Release for this file.
    uint32_t m_skillIconFileId;
    // Only the request, 0 or 1. Whether the highlight child exists is decided by Arbitrate.
    uint32_t m_highlight;
    // While this is 0, neither the combo nor the weapon requirement is checked.
    AgentId m_owner;

    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // The sibling layer comes from the overlay table, so stacking does not depend on the order in
    // which children are created.
    HFrame CreateChild(uint32_t code, FrameProc proc, uint32_t style = 128, void* param = nullptr) {
        const HFrame child = FrameCreate(m_frameId, style, code, proc, param, nullptr);
        FrameSetSiblingLayer(child, GmCtlSkImageOverlayRow(code).layer);
        // The capture child is the one overlay that keeps the mouse flags it was created with.
        if (code != GM_SK_CHILD_CAPTURE)
            FrameSetMouseFlags(child, 0, ~0u);
        return child;
    }
    void DestroyChild(uint32_t code) {
        const HFrame child = Child(code);
        if (child)
            FrameDestroy(child);
    }
    // Creates or destroys a child by a flag; true when it changed.
    bool Toggle(uint32_t code, FrameProc proc, uint32_t flag) {
        // The child itself is the stored flag, so sending the same value twice changes nothing and
        // returns false.
        const HFrame child = Child(code);
        if (flag && !child) {
            CreateChild(code, proc);
            return true;
        }
        if (!flag && child) {
            FrameDestroy(child);
            return true;
        }
        return false;
    }

    // Leaves the file reference in place, so a switch between grey and normal can rebuild from the
    // same icon. The handles are nulled because BuildIcon takes null as the sign to create them,
    // and so that a second call does nothing.
    void CloseIcon() {
        if (m_iconModel)
            HandleClose(reinterpret_cast<HandleRec*>(m_iconModel));
        if (m_iconMaterial)
            HandleClose(reinterpret_cast<HandleRec*>(m_iconMaterial));
        m_iconModel = nullptr;
        m_iconMaterial = nullptr;
    }
    // For a change of icon file. The download overlay was created for the old file id, so it goes
    // too; the next content pass makes a new one if the new file is absent as well.
    void DropIcon() {
        CloseIcon();
        FrameInvalidateLayers(m_frameId, 0x20);
        DestroyChild(GM_SK_CHILD_DOWNLOAD);
    }
    // Clearing the id makes a repeated call harmless to the cache's count.
    void ReleaseIconReference() {
        if (m_skillIconFileId && s_iconTextureCache)
            s_iconTextureCache->Release(m_skillIconFileId);
        m_skillIconFileId = 0;
    }
    // Overwrites the stored id without releasing it, so ReleaseIconReference has to run first or
    // the old reference is lost.
    void TakeIconReference(uint32_t fileId) {
        m_skillIconFileId = fileId;
        if (fileId && s_iconTextureCache)
            s_iconTextureCache->AddReference(fileId, nullptr);
    }

    // The icon model: of the unit square for message 87, of the client's size for the content
    // (the frame system places layer models by translation alone).
    void BuildIcon(float width = 1.0f, float height = 1.0f) {
        // A new size only costs a new model; the material does not depend on the size and is
        // reused.
        if (m_iconModel && (width != m_iconWidth || height != m_iconHeight)) {
            HandleClose(reinterpret_cast<HandleRec*>(m_iconModel));
            m_iconModel = nullptr;
        }
        if (!m_iconMaterial) {
            // A skill row that names no icon file shows the empty-skill icon.
            if (m_skillId && m_skillIconFileId) {
                // The local texture handle is needed only until the material has been created, and
                // is closed right after.
                HGrTexture texture = nullptr;
                s_iconTextureCache->GetTexture(m_skillIconFileId, &texture);
                m_iconMaterial = IconMaterialCreate(texture, m_desaturated != 0);
                GrTextureClose(texture);
            } else {
                // Duplicated so that CloseIcon can close it like a material of the control's own,
                // without ending the handle the class shares.
                m_iconMaterial = reinterpret_cast<HGrMaterial>(HandleDuplicate(reinterpret_cast<HandleRec*>(
                    m_desaturated ? s_emptySkillDesaturatedMaterial : s_emptySkillMaterial)));
            }
        }
        if (!m_iconModel) {
            // The geoset depends on the skill, so a skill change has to close the model before
            // this runs again; SetSkill does that through DropIcon.
            const uint32_t index = GmCtlSkImageGeoset(m_styles, m_skillId);
            const bool unit = width == 1.0f && height == 1.0f;
            // The unit size borrows the class geoset. Any other size gets a geoset of its own,
            // which is closed below once the model is made; closing the borrowed one would break
            // the other controls.
            const HGrGeoset geoset = unit ? s_iconGeosets[index] : GeosetCreate(index, width, height);
            m_iconModel = GrModelCreate(1, &geoset, &m_iconMaterial, nullptr, nullptr);
            GrModelSetRenderGroup(m_iconModel, 6);
            if (!unit)
                HandleClose(reinterpret_cast<HandleRec*>(geoset));
            m_iconWidth = width;
            m_iconHeight = height;
        }
    }

    void OnContent(const FrameContentParams& p) {
        // 0x20 is 1 << 5, the same layer as the index 5 given to FrameSetLayerModels below.
        if (!(p.layers & 0x20))
            return;
        BuildIcon(p.width, p.height);
        FrameSetLayerModels(m_frameId, 1, &m_iconModel, 5);
        // Content is built repeatedly, for example after an invalidation, so the existing child is
        // checked to avoid a second placeholder. The file id travels in the parameter pointer
        // itself.
        if (m_skillIconFileId && !ArchiveFileExists(nullptr, m_skillIconFileId, 0) &&
            !Child(GM_SK_CHILD_DOWNLOAD))
            CreateChild(GM_SK_CHILD_DOWNLOAD, GmCtlSkImageEffectDownloadProc, 128,
                        reinterpret_cast<void*>(uintptr_t(m_skillIconFileId)));
    }

    // Swaps the icon in a fixed order: close the old handles, release the old file, then take the
    // new one. Skill 0 takes no reference and shows the empty icon. Setting the current skill
    // again returns early and keeps the built icon.
    void SetSkill(uint32_t skillId) {
        if (skillId >= SKILL_COUNT)
            AssertFailed("skillId < SKILLS", __FILE__, __LINE__);
        if (skillId == m_skillId)
            return;
        m_skillId = skillId;
        DropIcon();
        ReleaseIconReference();
        if (skillId)
            TakeIconReference(UiSkillGetIconFileId(skillId, true));
        // The bar's colour depends on the skill, so a bar already running is recoloured; its times
        // are left alone.
        if (const HFrame bar = Child(GM_SK_CHILD_BAR))
            FrameSendMsg(bar, 86,
                         reinterpret_cast<void*>(uintptr_t(GmCtlSkImageBarColor(m_styles, m_skillId))),
                         nullptr);
        EvaluateRequirements();
    }

    // Looks the file up again for the same skill after a preference change. If the lookup gives
    // the same file, the icon is not rebuilt.
    void ResolveIcon() {
        if (!m_skillId)
            return;
        const uint32_t fileId = UiSkillGetIconFileId(m_skillId, true);
        if (fileId == m_skillIconFileId)
            return;
        DropIcon();
        ReleaseIconReference();
        TakeIconReference(fileId);
    }

    // Compares the skill's combo and weapon needs with the target and the owner's equipment, then
    // creates, updates or destroys the stipulations child to match. It has to run again whenever
    // the skill, the owner or one of those inputs changes, since nothing here polls.
    void EvaluateRequirements() {
        const uint32_t provided = GmCtlSkImageProvidedCombo(m_skillId);
        const ConstSkill* skill = m_skillId ? ConstSkillGet(m_skillId) : nullptr;
        uint32_t required = 6;
        bool comboFailed = false;
        // The combo is judged only when the owner is the controlled agent, because the target read
        // below is the local one. The weapon check further down accepts any owner.
        if (skill && m_owner && m_owner == CharCliAgentGetControlled()) {
            const uint32_t bits = skill->flagWords[0] & 0x1F;
            if (bits) {
                required = GmCtlSkImageRequiredCombo(bits);
                // Stays 0 without a valid target or with an allegiance other than 2 or 3, so a
                // skill that has combo bits then counts as failed.
                uint32_t met = 0;
                const AgentId target = AvGetTarget();
                if (target && AvValidate(target)) {
                    const uint32_t allegiance = Hook(s_skImageHooks.GetAllegiance, target);
                    if (allegiance == 2 || allegiance == 3)
                        met = GmCtlSkImageComboMet(Hook(s_skImageHooks.GetComboState, target),
                                                   Hook(s_skImageHooks.GetStatusFlags, target));
                }
                // Every required bit has to be met. With bits 0x03 and met 0x01, bits & ~met is
                // 0x02, so the requirement fails; met 0x07 gives 0 and passes.
                comboFailed = (bits & ~met) != 0;
            }
        }
        uint32_t weapon = 9;
        bool weaponFailed = false;
        if (skill && m_owner && skill->flagWords[3]) {
            const uint32_t mask = skill->flagWords[3];
            weapon = GmCtlSkImageWeaponType(mask);
            // Observers skip the check, which leaves weaponFailed false.
            if (weapon != 9 && !MissionCliIsObserver()) {
                const uint32_t inventory = Hook(s_skImageHooks.GetAgentInventory, m_owner);
                bool active = false;
                // Slot 0 is the slot OnGameMsg watches for equipment changes. With no inventory or
                // no item the weapon bit is 0, which matches no mask, so the requirement fails.
                const uint32_t item = inventory ? ItemCliGetEquippedItem(inventory, 0, &active) : 0;
                const uint32_t bit = item ? GmCtlSkImageWeaponBit(ItemCliGetData(item)->type) : 0;
                weaponFailed = (mask & bit) == 0;
            }
        }
        // The provided link is reported under any style. The required link and weapon start as
        // "none" (6 and 9) and are filled in only under the warning style, and only for the part
        // that failed.
        SkillImageStipulationsMsg msg{provided, 6, 9, 0};
        if (m_styles & GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS) {
            msg.requiredComboLink = comboFailed ? required : 6;
            msg.requiredWeaponType = weaponFailed ? weapon : 9;
            msg.requirementsFailed = comboFailed || weaponFailed ? 1 : 0;
        }
        HFrame child = Child(GM_SK_CHILD_STIPULATIONS);
        // With nothing to show the child is removed, and Arbitrate runs because its failed state
        // went with it.
        if (msg.providedComboLink == 6 && msg.requiredComboLink == 6 && msg.requiredWeaponType == 9) {
            if (!child)
                return;
            FrameDestroy(child);
            Arbitrate();
            return;
        }
        if (!child)
            child = CreateChild(GM_SK_CHILD_STIPULATIONS, GmCtlSkImageEffectStipulationsProc);
        // The child reports through the out value whether the message altered it, so unchanged
        // requirements do not cause another arbitration.
        uint32_t changed = 0;
        FrameSendMsg(child, 87, &msg, &changed);
        if (changed)
            Arbitrate();
    }

    // Has to run after one of the four competing overlays is created or destroyed, and after the
    // highlight request or the failed state changes. It recomputes everything from the children
    // present, so extra calls do no harm.
    void Arbitrate() {
        // Collects one bit per child code: with recharge (12) and adrenaline (1) present the value
        // is 0x1000 | 0x2 = 0x1002.
        uint32_t present = 0;
        for (const uint32_t code :
             {GM_SK_CHILD_VEIL, GM_SK_CHILD_RECHARGE, GM_SK_CHILD_GLOW, GM_SK_CHILD_ADRENALINE})
            present |= Child(code) ? 1u << code : 0;
        // Without a stipulations child there is nobody to ask, and 0 stands for "not failed".
        uint32_t failed = 0;
        if (const HFrame stipulations = Child(GM_SK_CHILD_STIPULATIONS))
            FrameSendMsg(stipulations, 86, nullptr, &failed);
        const GmCtlSkImageShown shown = GmCtlSkImageArbitrate(present, m_highlight != 0, failed != 0);
        for (const uint32_t code :
             {GM_SK_CHILD_VEIL, GM_SK_CHILD_RECHARGE, GM_SK_CHILD_GLOW, GM_SK_CHILD_ADRENALINE}) {
            // Losing overlays are hidden rather than destroyed, so they keep their state and can
            // return when the winner goes away.
            if (const HFrame child = Child(code))
                FrameShow(child, (shown.shown & (1u << code)) != 0);
        }
        // Unlike the four above, the highlight holds no state worth keeping, so it is created and
        // destroyed to match.
        const HFrame highlight = Child(GM_SK_CHILD_HIGHLIGHT);
        if (shown.highlight && !highlight)
            CreateChild(GM_SK_CHILD_HIGHLIGHT, GmCtlSkImageEffectHighlightProc);
        else if (!shown.highlight && highlight)
            FrameDestroy(highlight);
    }

    void Adrenaline(const uint32_t* values) {
        // Null becomes 0 of 0, which is not below the total and therefore removes the overlay. So
        // does a full charge such as 4 of 4.
        const uint32_t current = values ? values[0] : 0;
        const uint32_t total = values ? values[1] : 0;
        if (current < total) {
            HFrame child = Child(GM_SK_CHILD_ADRENALINE);
            if (!child) {
                child = CreateChild(GM_SK_CHILD_ADRENALINE, GmCtlSkImageEffectAdrenalineProc);
                Arbitrate();
            }
            // The division cannot be by zero, because current < total on unsigned values needs a
            // total of at least 1. For 3 of 4 the fraction is 0.75.
            float fraction = float(current) / float(total);
            FrameSendMsg(child, 86, &fraction, nullptr);
        } else if (Child(GM_SK_CHILD_ADRENALINE)) {
            DestroyChild(GM_SK_CHILD_ADRENALINE);
            Arbitrate();
        }
    }

    // Null or a remaining time of zero or less removes the bar. The bar is not one of the
    // arbitrated overlays, so no arbitration follows.
    void Bar(const float* values) {
        float record[2] = {values ? values[0] : 0.0f, values ? values[1] : 0.0f};
        if (record[0] <= 0.0f) {
            DestroyChild(GM_SK_CHILD_BAR);
            return;
        }
        HFrame child = Child(GM_SK_CHILD_BAR);
        if (!child)
            child = CreateChild(GM_SK_CHILD_BAR, GmCtlSkImageEffectBarProc);
        // Message 86 carries the colour and 87 the two times. The colour is sent on every update,
        // so a newly created bar has it before its times.
        FrameSendMsg(child, 86, reinterpret_cast<void*>(uintptr_t(GmCtlSkImageBarColor(m_styles, m_skillId))),
                     nullptr);
        FrameSendMsg(child, 87, record, nullptr);
    }

    // Works like Bar, but the clock competes for visibility, so creating or removing it calls for
    // Arbitrate; a mere update of the times does not. The clock can also end through its own
    // notification, handled in GmCtlSkImageProc.
    void Recharge(const float* values) {
        float record[2] = {values ? values[0] : 0.0f, values ? values[1] : 0.0f};
        if (record[0] <= 0.0f) {
            if (Child(GM_SK_CHILD_RECHARGE)) {
                DestroyChild(GM_SK_CHILD_RECHARGE);
                Arbitrate();
            }
            return;
        }
        HFrame child = Child(GM_SK_CHILD_RECHARGE);
        if (!child) {
            child = CreateChild(GM_SK_CHILD_RECHARGE, GmCtlSkImageEffectRechargeProc);
            Arbitrate();
        }
        FrameSendMsg(child, 86, record, nullptr);
    }

    // Action 0 removes the label; other values must lie in the key range. An existing label is
    // reused and only told the new action.
    void Key(uint32_t action) {
        if ((action < GM_SK_KEY_FIRST || action >= GM_SK_KEY_TERM) && action)
            AssertFailed("(actionId >= CONST_KEY_FIRST && actionId < CONST_KEY_TERM) || actionId == 0",
                         __FILE__, __LINE__);
        if (!action) {
            DestroyChild(GM_SK_CHILD_KEY);
            return;
        }
        HFrame child = Child(GM_SK_CHILD_KEY);
        if (!child)
            child = CreateChild(GM_SK_CHILD_KEY, GmCtlSkImageEffectKeyProc, 256);
        FrameSendMsg(child, 86, reinterpret_cast<void*>(uintptr_t(action)), nullptr);
    }

    void OnGameMsg(uint32_t msgId, const uint32_t* payload) {
        if (msgId == UI_MSG_PREF_FLAG_CHANGED) {
            if (payload && payload[0] == SK_PREF_HD_UI)
                ResolveIcon();
            return;
        }
        // The messages below are registered only under the warning style, so one arriving without
        // it means the registration in Create and this handler disagree.
        if (!(m_styles & GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS))
            AssertFailed("hdr.styles & GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS", __FILE__,
                         __LINE__);
        switch (msgId) {
            case UI_MSG_AGENT_STATUS:
                // The nonzero test matters when there is no target: agent 0 would otherwise equal
                // a target of 0.
                if (payload && payload[0] && payload[0] == AvGetTarget())
                    EvaluateRequirements();
                break;
            case UI_MSG_AGENT_MARK:
            case UI_MSG_TARGET_CHANGED:
                EvaluateRequirements();
                break;
            case UI_MSG_ITEM_EQUIPPED:
            case UI_MSG_ITEM_UNEQUIPPED:
                // Only slot 0 of the owner's own inventory can change the weapon result, so other
                // slots and other inventories are ignored.
                if (m_owner && payload && payload[1] == 0 &&
                    payload[0] == Hook(s_skImageHooks.GetAgentInventory, m_owner))
                    EvaluateRequirements();
                break;
        }
    }

    // Runs with no skill and no owner yet; both arrive later by message and trigger their own
    // evaluation. The preference message is registered for every control, since any icon may have
    // to change its file.
    void Create() {
        EvaluateRequirements();
        FrameRegisterMsg(m_frameId, UI_MSG_PREF_FLAG_CHANGED);
        if (m_styles & GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS) {
            for (const uint32_t msg : {UI_MSG_AGENT_STATUS, UI_MSG_AGENT_MARK, UI_MSG_TARGET_CHANGED,
                                       UI_MSG_ITEM_EQUIPPED, UI_MSG_ITEM_UNEQUIPPED})
                FrameRegisterMsg(m_frameId, msg);
        }
    }
    // The procedure frees the memory right after this without a destructor, so the icon handles
    // and the cache reference have to be given back here.
    void Destroy() {
        CloseIcon();
        ReleaseIconReference();
    }
};

// The order matters: the cache comes first because the empty icon is loaded through it, and the
// fallback and frames textures come before the materials because IconMaterialCreate reads those
// globals. The class holds its own cache reference, so the cache lives at least as long as the
// registration.
void ClassRegister() {
    using namespace Controls::SkillImage;
    AcquireIconTextureCache();
    if (s_desaturationFallbackTexture)
        AssertFailed("!sm_desaturationFallbackTexture", __FILE__, __LINE__);
    s_desaturationFallbackTexture = GrTextureCreateColor(0xC0404040);
    if (s_framesTexture)
        AssertFailed("!sm_framesTexture", __FILE__, __LINE__);
    s_framesTexture = GrTextureCreateFromFile(UiCtlArt::CPath(GmSkArt::FRAMES), 0x10);
    if (s_emptySkillTexture)
        AssertFailed("!sm_emptySkillTexture", __FILE__, __LINE__);
    s_iconTextureCache->AddReference(GmSkArt::EMPTY_SKILL, &s_emptySkillTexture);
    s_emptySkillMaterial = IconMaterialCreate(s_emptySkillTexture, false);
    s_emptySkillDesaturatedMaterial = IconMaterialCreate(s_emptySkillTexture, true);
    for (uint32_t i = 0; i < GM_SK_GEOSETS; ++i)
        s_iconGeosets[i] = GeosetCreate(i);
    // Devices that cannot sample the icons as they come get them as 64 x 64 DXT1.
    if (GrDeviceGetStatus(nullptr) != GR_DEVICE_STATUS_NONE &&
        (GrDeviceGetMetric(nullptr, SK_METRIC_CAPS) & 0x8200) != 0x8000) {
        // Reached unless 0x8000 is set and 0x200 is clear: a metric of 0x8000 skips it, while
        // 0x8200 or 0 gets the conversion. Without a device the format is left alone.
        const GmCtlTextureFormat dxt1{15, 64, 64};
        s_iconTextureCache->SetFormat(&dxt1);
    }
}

// Undoes ClassRegister, closing the geosets and materials before the textures. Pointers are nulled
// so that a later registration passes its asserts.
void ClassUnregister() {
    if (!s_framesTexture)
        AssertFailed("sm_framesTexture", __FILE__, __LINE__);
    for (HGrGeoset& geoset : s_iconGeosets) {
        HandleClose(reinterpret_cast<HandleRec*>(geoset));
        geoset = nullptr;
    }
    HandleClose(reinterpret_cast<HandleRec*>(s_emptySkillMaterial));
    HandleClose(reinterpret_cast<HandleRec*>(s_emptySkillDesaturatedMaterial));
    s_emptySkillMaterial = s_emptySkillDesaturatedMaterial = nullptr;
    GrTextureClose(s_emptySkillTexture);
    s_emptySkillTexture = nullptr;
    // Has to precede ReleaseIconTextureCache below, which may destroy the cache and null the
    // pointer.
    s_iconTextureCache->Release(GmSkArt::EMPTY_SKILL);
    GrTextureClose(s_framesTexture);
    s_framesTexture = nullptr;
    GrTextureClose(s_desaturationFallbackTexture);
    s_desaturationFallbackTexture = nullptr;
    Controls::SkillImage::ReleaseIconTextureCache();
}

// Asserts that an instance exists, so it must not be used for the class messages or before
// creation.
CSkImage* SkInstance(const FrameMsgHdr& hdr) {
    if (!hdr.param || !*hdr.param)
        AssertFailed("ptr", __FILE__, __LINE__);
    return static_cast<CSkImage*>(*hdr.param);
}

// The data pointer holds the value itself and points at nothing. Besides flags it also decodes
// agent ids, key actions and skill ids.
uint32_t SkFlag(void* data) {
    return uint32_t(reinterpret_cast<uintptr_t>(data));
}

}  // namespace

// Copies the struct, so the caller's need not outlive the call. Existing controls are not
// evaluated again and keep their last result until the next message that asks for it.
void GmCtlSkImageSetHooks(const GmCtlSkImageHooks* hooks) {
    s_skImageHooks = hooks ? *hooks : s_skImageDefaultHooks;
}

// Cases that return 0 are finished here, while those that break also go on to FrameDefProc. The
// class messages come first because they have no instance to look up.
uint32_t GmCtlSkImageProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
            ClassRegister();
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            ClassUnregister();
            return 0;
        case FRAME_MSG_CREATE: {
            if (*hdr.param)
                AssertFailed("!*hdr.param", __FILE__, __LINE__);
            auto* sk = new (MemAlloc(sizeof(CSkImage), 0, __FILE__, __LINE__)) CSkImage{};
            sk->m_frameId = hdr.frameId;
            sk->m_styles = hdr.styles;
            *hdr.param = sk;
            // Runs after the slot is filled, so a message that reaches this procedure while
            // children are being created finds its instance.
            sk->Create();
            break;
        }
        case FRAME_MSG_DESTROY:
            if (*hdr.param) {
                SkInstance(hdr)->Destroy();
                MemFree(*hdr.param);
                *hdr.param = nullptr;
            }
            break;
        case FRAME_MSG_BUILD_CONTENT:
            SkInstance(hdr)->OnContent(*static_cast<const FrameContentParams*>(data));
            break;
        case FRAME_MSG_NOTIFY: {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            // The clock reports that it has run out. The child is destroyed and the overlays it
            // was hiding are arbitrated again; returning here keeps the default procedure from
            // handling a notification of a destroyed child.
            if (notify->childCode == GM_SK_CHILD_RECHARGE && notify->notifyId == GM_SK_EFFECT_NOTIFY_DONE) {
                FrameDestroy(notify->childId);
                SkInstance(hdr)->Arbitrate();
                return 0;
            }
            break;
        }
        case FRAME_MSG_SIZE:
            // Only the key label is placed here, against the full new size; without a label just
            // the default handling runs.
            if (const HFrame key = SkInstance(hdr)->Child(GM_SK_CHILD_KEY)) {
                const auto* size = static_cast<const FrameSizeMsg*>(data);
                Rect margins = {0, 0, size->width, size->height};
                FramePlaceInMargins(key, 9, &margins, nullptr);
            }
            break;
        case GM_CTL_SK_IMAGE_MSG_CAPTURE:
            // No check for an existing child, so each message adds another effect under the same
            // code.
            SkInstance(hdr)->CreateChild(GM_SK_CHILD_CAPTURE, GmCtlSkCaptureProc);
            return 0;
        case GM_CTL_SK_IMAGE_MSG_GET_MODEL: {
            if (!out)
                AssertFailed("iconModel", __FILE__, __LINE__);
            // Builds at unit size, replacing a model cut for the content. The receiver gets a
            // duplicated handle, which stays its own when this control drops the model.
            CSkImage* sk = SkInstance(hdr);
            sk->BuildIcon();
            *static_cast<GmCtlSkImageModel*>(out) = {GrModelDuplicate(sk->m_iconModel), 0, 0, 1, 1};
            // The content's model is of the client's size: the next build makes it again.
            FrameInvalidateLayers(hdr.frameId, 0x20);
            return 0;
        }
        case GM_CTL_SK_IMAGE_MSG_OWNER: {
            CSkImage* sk = SkInstance(hdr);
            const AgentId owner = AgentId(SkFlag(data));
            if (owner != sk->m_owner) {
                sk->m_owner = owner;
                sk->EvaluateRequirements();
            }
            return 0;
        }
        case GM_CTL_SK_IMAGE_MSG_ADRENALINE:
            SkInstance(hdr)->Adrenaline(static_cast<const uint32_t*>(data));
            return 0;
        case GM_CTL_SK_IMAGE_MSG_ADRENALINE_TIMER:
            if (!data)
                AssertFailed("data (a skill image's adrenaline timer is set, never cleared)", __FILE__,
                             __LINE__);
            // Without an adrenaline child the value is dropped and not remembered, so the
            // adrenaline itself has to be sent first.
            if (const HFrame child = SkInstance(hdr)->Child(GM_SK_CHILD_ADRENALINE))
                FrameSendMsg(child, 87, data, nullptr);
            return 0;
        case GM_CTL_SK_IMAGE_MSG_MARK_A:
            SkInstance(hdr)->Toggle(GM_SK_CHILD_MARK_A, GmCtlSkImageEffectMarkAProc, SkFlag(data));
            return 0;
        case GM_CTL_SK_IMAGE_MSG_DESATURATE: {
            CSkImage* sk = SkInstance(hdr);
            // Reduced to 0 or 1, so 1 followed by 5 counts as no change and the icon is not
            // rebuilt.
            const uint32_t flag = SkFlag(data) ? 1 : 0;
            if (flag != sk->m_desaturated) {
                sk->m_desaturated = flag;
                // CloseIcon rather than DropIcon: the file stays the same, so the cache reference
                // and any download overlay remain valid.
                sk->CloseIcon();
                FrameInvalidateLayers(hdr.frameId, 0x20);
            }
            return 0;
        }
        case GM_CTL_SK_IMAGE_MSG_BAR:
            SkInstance(hdr)->Bar(static_cast<const float*>(data));
            return 0;
        case GM_CTL_SK_IMAGE_MSG_VEIL:
            // The veil and the glow take part in arbitration, so it follows their toggles. The
            // marks A to E do not, and skip it.
            SkInstance(hdr)->Toggle(GM_SK_CHILD_VEIL, GmCtlSkImageEffectVeilProc, SkFlag(data));
            SkInstance(hdr)->Arbitrate();
            return 0;
        case GM_CTL_SK_IMAGE_MSG_MARK_B:
            SkInstance(hdr)->Toggle(GM_SK_CHILD_MARK_B, GmCtlSkImageEffectMarkBProc, SkFlag(data));
            return 0;
        case GM_CTL_SK_IMAGE_MSG_KEY:
            SkInstance(hdr)->Key(SkFlag(data));
            return 0;
        case GM_CTL_SK_IMAGE_MSG_MARK_C:
            SkInstance(hdr)->Toggle(GM_SK_CHILD_MARK_C, GmCtlSkImageEffectMarkCProc, SkFlag(data));
            return 0;
        case GM_CTL_SK_IMAGE_MSG_GLOW:
            SkInstance(hdr)->Toggle(GM_SK_CHILD_GLOW, GmCtlSkImageEffectGlowProc, SkFlag(data));
            SkInstance(hdr)->Arbitrate();
            return 0;
        case GM_CTL_SK_IMAGE_MSG_MARK_D:
            SkInstance(hdr)->Toggle(GM_SK_CHILD_MARK_D, GmCtlSkImageEffectMarkDProc, SkFlag(data));
            return 0;
        case GM_CTL_SK_IMAGE_MSG_RECHARGE:
            SkInstance(hdr)->Recharge(static_cast<const float*>(data));
            return 0;
        case GM_CTL_SK_IMAGE_MSG_MARK_E:
            SkInstance(hdr)->Toggle(GM_SK_CHILD_MARK_E, GmCtlSkImageEffectMarkEProc, SkFlag(data));
            return 0;
        case GM_CTL_SK_IMAGE_MSG_HIGHLIGHT: {
            CSkImage* sk = SkInstance(hdr);
            const uint32_t flag = SkFlag(data) ? 1 : 0;
            if (flag != sk->m_highlight) {
                sk->m_highlight = flag;
                sk->Arbitrate();
            }
            return 0;
        }
        case GM_CTL_SK_IMAGE_MSG_SET_SKILL:
            SkInstance(hdr)->SetSkill(SkFlag(data));
            return 0;
        case UI_MSG_AGENT_STATUS:
        case UI_MSG_AGENT_MARK:
        case UI_MSG_TARGET_CHANGED:
        case UI_MSG_ITEM_EQUIPPED:
        case UI_MSG_ITEM_UNEQUIPPED:
        case UI_MSG_PREF_FLAG_CHANGED:
            SkInstance(hdr)->OnGameMsg(hdr.msgId, static_cast<const uint32_t*>(data));
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

namespace Controls::SkillImage {

// The first caller creates the cache and later ones only raise the count. Each call needs one
// matching ReleaseIconTextureCache.
void AcquireIconTextureCache() {
    if (!s_iconTextureCacheReferenceCount) {
        if (s_iconTextureCache)
            AssertFailed("!Controls::SkillImage::s_iconTextureCache", __FILE__, __LINE__);
        s_iconTextureCache =
            new (MemAlloc(sizeof(GmCtlTextureCache), 0, __FILE__, __LINE__)) GmCtlTextureCache();
    }
    ++s_iconTextureCacheReferenceCount;
}

void ReleaseIconTextureCache() {
    if (!s_iconTextureCacheReferenceCount)
        AssertFailed("s_iconTextureCacheReferenceCount", __FILE__, __LINE__);
    if (--s_iconTextureCacheReferenceCount)
        return;
    if (!s_iconTextureCache)
        AssertFailed("Controls::SkillImage::s_iconTextureCache", __FILE__, __LINE__);
    // The cache was built by placement new in MemAlloc memory, so the destructor is called by hand
    // before MemFree.
    s_iconTextureCache->~GmCtlTextureCache();
    MemFree(s_iconTextureCache);
    s_iconTextureCache = nullptr;
}

// Needs a cache that has been acquired already. Zero ids in the list are skipped, and a null list
// is accepted when the count is 0.
void PreloadIcons(uint32_t count, const uint32_t* iconFileIds) {
    if (!s_iconTextureCache)
        AssertFailed("Controls::SkillImage::s_iconTextureCache", __FILE__, __LINE__);
    if (count && !iconFileIds)
        AssertFailed("iconFileIdFirst", __FILE__, __LINE__);
    for (uint32_t i = 0; i < count; ++i) {
        if (iconFileIds[i])
            s_iconTextureCache->Preload(iconFileIds[i]);
    }
}

// Asserts rather than creating a cache, so a caller has to hold a reference.
void TrimIconTextureCache() {
    if (!s_iconTextureCache)
        AssertFailed("Controls::SkillImage::s_iconTextureCache", __FILE__, __LINE__);
    s_iconTextureCache->Trim(100);
}

HGrModel CreateQuadModel(const float rect[4], HGrMaterial material, const float origin[2],
                         const float size[2]) {
    if (!material)
        AssertFailed("material", __FILE__, __LINE__);
    struct QuadVertex {
        float x, y, z, u, v;
    };
    // The v coordinate runs against y: the edge at rect[1] gets origin v plus the height, the edge
    // at rect[3] gets origin v. For rect {0, 0, 1, 1}, origin {0, 0} and size {0.5, 0.25}, the
    // vertex at (0, 0) gets (0, 0.25) and the one at (1, 1) gets (0.5, 0).
    QuadVertex vertices[4] = {
        {rect[0], rect[1], 0.0f, origin[0], origin[1] + size[1]},
        {rect[2], rect[1], 0.0f, origin[0] + size[0], origin[1] + size[1]},
        {rect[0], rect[3], 0.0f, origin[0], origin[1]},
        {rect[2], rect[3], 0.0f, origin[0] + size[0], origin[1]},
    };
    uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    // One texture pair here against two in GeosetCreate: 1 | 0x100 goes with the five floats of
    // QuadVertex, so the flags and the struct have to change together.
    const HGrGeoset geoset = GrGeosetCreate(4, 1 | (1u << 8), vertices, 6, indices, 0);
    const HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    GrModelSetRenderGroup(model, 6);
    // The local geoset handle is closed once the model is made. The caller owns the returned model
    // and still owns the material it passed in.
    HandleClose(reinterpret_cast<HandleRec*>(geoset));
    return model;
}

// Adds no reference, so the pointer must not be kept past the last ReleaseIconTextureCache.
GmCtlTextureCache* IconTextureCache() {
    return s_iconTextureCache;
}

}  // namespace Controls::SkillImage
