// The creation doll keeps the pregame scene's creation model dressed like the server's preview
// character, putting an item on only once all its files are in the archive; the download
// indicator beside it shows the slots still waiting.
#include "Game/Ui/Game/CharCreate/CharCreate.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Model/Model.h"
#include "Engine/Text/Text.h"
#include "Game/Composite/Composite.h"
#include "Game/Download/Download.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Pregame/UiPregame.h"
#include "Game/Ui/UiMsg.h"

namespace CrDollDetail {

constexpr uint32_t DOWNLOAD_FLAGS = 16;

// Files asked for once per run of the doll procedure; an entry is loaded once its file was read.
struct FileEntry {
    uint32_t fileId;
    // Open only while the file is awaited: null before FileOpenById succeeds and null again once
    // loaded is set, so ClearFiles closes just the handles still held.
    HFile file;
    bool loaded;
};
TArray<FileEntry> s_files;

// The answer comes back through the out value of the broadcast. It starts at 0, so when no frame
// answers the result is false.
bool Entering() {
    uint32_t entering = 0;
    FrameBroadcastMsg(UI_MSG_CHAR_CREATE_HOLD_QUERY, nullptr, &entering);
    return entering != 0;
}

// Meant to be polled. The first call for a file starts its download and adds the entry; later
// calls retry the open, then wait for FileIsReady. Once loaded, the entry stays in the list and
// answers true without touching the file again.
bool FileReady(uint32_t fileId) {
    FileEntry* entry = nullptr;
    for (FileEntry& e : s_files)
        if (e.fileId == fileId)
            entry = &e;
    if (!entry) {
        DownloadFiles(1, &fileId, DOWNLOAD_FLAGS);
        s_files.Add({fileId, nullptr, false});
        // The pointer is taken after Add, from the array itself, since adding an element may move
        // the storage.
        entry = &s_files[s_files.Count() - 1];
    }
    if (entry->loaded)
        return true;
    if (!entry->file) {
        uint32_t error = 0;
        entry->file = FileOpenById(fileId, 1, &error);
        if (!entry->file)
            return false;
    }
    if (!FileIsReady(entry->file))
        return false;
    entry->loaded = true;
    HandleClose(entry->file);
    entry->file = nullptr;
    return true;
}

// False means "ask again later". While Entering holds, nothing counts as ready, so no download or
// open is started from here. An item that is a composite needs each file of its manifest; another
// item needs the one file.
bool ItemFilesReady(uint32_t item) {
    if (Entering())
        return false;
    if (!ItemCliValidate(item))
        return true;  // refused later, when the slot is set
    const ItemData* data = ItemCliGetData(item);
    if (!data)
        return true;
    if (!(data->flags & ITEM_FLAG_COMPOSITE))
        return FileReady(data->fileId);
    TArray<uint32_t> files;
    const CompositeId id = data->fileId;
    CompositeEnumManifestFiles(1, &id, &files);
    bool ready = true;
    // FileReady stands first so that it runs for each file even after one was not ready. With the
    // operands swapped, a missing first file of three would keep the other two from being
    // requested until it had arrived.
    for (uint32_t file : files)
        ready = FileReady(file) && ready;
    return ready;
}

void ClearFiles() {
    for (FileEntry& e : s_files)
        if (e.file)
            HandleClose(e.file);
    s_files.Clear();
}

// Two numberings meet here: n is a colour slot, which CrContext maps to an item and to an equip
// slot e, while m_waiting, the scene and the indicator go by e. UpdateSlot reacts to a change;
// OnPrepare then polls the slots left waiting until SetSlot can dress them.
class CCrDoll : public CCtlInstance {
public:
    void OnCreate(void* createParam) override {
        if (!createParam)
            AssertFailed("msg.createParam", __FILE__, __LINE__);
        // The context is borrowed: the doll keeps the pointer and never deletes it, so it must
        // outlive this frame.
        m_context = static_cast<CrContext*>(createParam);
        // Lifted for as long as the doll exists; OnDestroy sets the limit again.
        GrTextureSetBudgetLimited(false);
        // Must exist before the first UpdateSlot, because Indicator sends its messages to child 0.
        FrameCreate(m_frameId, 0, 0, CrDownloadProc, nullptr, u"Download");
        for (uint32_t id : {CR_MSG_APPEARANCE_CHANGED, CR_MSG_SEX_CHANGED, CR_MSG_EQUIP_SLOT_CHANGED,
                            CR_MSG_OPTIONS_CHANGED, CR_MSG_STATE_CHANGED, uint32_t(FRAME_MSG_PREPARE),
                            UI_MSG_ITEM_UNEQUIPPED})
            FrameRegisterMsg(m_frameId, id);
        SendAppearance();
        const bool helm = m_context->TestOptions(CR_OPTION_SHOW_HELM);
        if (helm != m_showHelm) {
            m_showHelm = helm;
            UpdateSlot(0);
        }
        UpdateAll();
        FrameApplyForm(m_frameId, u"CharCreate-Doll");
    }
    void OnDestroy() override { GrTextureSetBudgetLimited(true); }
    void OnShow(void* data) override {
        SendScene(UI_PREGAME_MSG_PRESENT_CREATION, reinterpret_cast<void*>(uintptr_t(data ? 1 : 0)));
    }
    void OnPrepare(void* data) override {
        // During entering the whole step is skipped, so neither the waiting slots nor the model
        // advance from here.
        if (Entering())
            return;
        for (uint32_t n = 0; n < EQUIPMENT_SLOTS; ++n) {
            const uint32_t e = CrContext::ColourSlotEquipSlot(n);
            // The shift binds before the mask: with e = 5 and m_waiting = 0x20 the test gives 1,
            // and the slot is looked at again.
            if (e >= EQUIPMENT_SLOTS || !(m_waiting >> e & 1))
                continue;
            // The item is read anew each time, so a slot whose item changed while it waited gets
            // the current one, not the one that began the wait.
            const uint32_t item = CrContext::ColourSlotItem(n);
            if (!item)
                SetSlot(e, 0);
            else if (ItemFilesReady(item))
                SetSlot(e, item);
        }
        // Runs after the loop so that outfit changes made in this step are in place before the
        // composites and the model are updated.
        CompositeUpdateAll();
        ModelUpdate(data ? *static_cast<const float*>(data) : 0.0f);
    }
    void OnMessage(uint32_t msgId, const void* data) {
        switch (msgId) {
            case CR_MSG_APPEARANCE_CHANGED:
            case CR_MSG_SEX_CHANGED:
                OnAppearance();
                break;
            case CR_MSG_EQUIP_SLOT_CHANGED:
                if (data)
                    UpdateSlot(*static_cast<const uint32_t*>(data));
                break;
            case CR_MSG_OPTIONS_CHANGED: {
                const bool helm = m_context->TestOptions(CR_OPTION_SHOW_HELM);
                if (helm != m_showHelm) {
                    m_showHelm = helm;
                    UpdateSlot(0);
                }
                break;
            }
            // Which slots are shown depends on the page state, so each slot is decided again.
            case CR_MSG_STATE_CHANGED:
                UpdateAll();
                break;
            default:
                break;
        }
    }
    uint32_t Waiting() const { return m_waiting; }

private:
    void SendScene(uint32_t msg, void* data) {
        // The scene can be gone before this frame is; the message is then dropped.
        if (const HFrame scene = m_context->GetSceneFrame())
            FrameSendMsg(scene, msg, data, nullptr);
    }
    void SendAppearance() {
        // The appearance word travels in the pointer value itself, not behind it.
        SendScene(UI_PREGAME_MSG_SET_COMPOSITE,
                  reinterpret_cast<void*>(uintptr_t(m_context->GetAppearance())));
    }
    // With sex, profession and race unchanged, only the appearance word needs sending and the
    // outfit stays on. A change in one of them means another body and a full redress.
    void OnAppearance() {
        const uint32_t sex = m_context->GetSex(), profession = m_context->GetProfession(),
                       race = m_context->GetRace();
        if (sex == m_sex && profession == m_profession && race == m_race) {
            SendAppearance();
            return;
        }
        m_sex = sex;
        m_profession = profession;
        m_race = race;
        // A new body: the old outfit goes before the new starter items come.
        for (uint32_t e = 0; e < EQUIPMENT_SLOTS; ++e) {
            UiPregameEquipment equipment = {0, e};
            SendScene(UI_PREGAME_MSG_SET_EQUIPMENT, &equipment);
        }
        SendAppearance();
        UpdateAll();
    }
    void UpdateAll() {
        for (uint32_t n = 0; n < EQUIPMENT_SLOTS; ++n)
            UpdateSlot(n);
    }
    // Takes a colour slot. While its colour is busy the slot is left as it is, waiting bit
    // included. Files are checked before visibility, so a slot the current page hides still has
    // its files fetched ahead.
    void UpdateSlot(uint32_t n) {
        if (m_context->IsColourBusy(n))
            return;
        const uint32_t e = CrContext::ColourSlotEquipSlot(n);
        if (e >= EQUIPMENT_SLOTS)
            return;
        const uint32_t item = CrContext::ColourSlotItem(n);
        if (item && !ItemFilesReady(item)) {
            // The slot is emptied while the files are awaited, so the previous item does not stay
            // on in place of the new one.
            UiPregameEquipment equipment = {0, e};
            SendScene(UI_PREGAME_MSG_SET_EQUIPMENT, &equipment);
            m_waiting |= 1u << e;
            Indicator(86, e);
            return;
        }
        SetSlot(e, item);
    }
    // Only a real item ends the wait. With item 0 the waiting bit stays set, so OnPrepare comes
    // back to the slot until an item arrives.
    void SetSlot(uint32_t e, uint32_t item) {
        if (item) {
            m_waiting &= ~(1u << e);
            Indicator(87, e);
        }
        // Visibility is tested after the bit was cleared: a hidden slot counts as done though item
        // 0 is sent for it. When the page state changes, UpdateAll sends the item again.
        if (!CrDollSlotShown(e, m_context->GetState(), m_context->TestOptions(CR_OPTION_SHOW_HELM))) {
            item = 0;
        } else if (item && !ItemCliValidate(item)) {
            LogMsg(LOG_ERROR, "Invalid item id %u set on slot %u", item, e);
            item = 0;
        }
        UiPregameEquipment equipment = {item, e};
        SendScene(UI_PREGAME_MSG_SET_EQUIPMENT, &equipment);
    }
    void Indicator(uint32_t msg, uint32_t e) {
        FrameSendMsg(FrameGetChild(m_frameId, 0), msg, reinterpret_cast<void*>(uintptr_t(e)), nullptr);
    }

    CrContext* m_context = nullptr;
    uint32_t m_profession = 0;
    // This and the sex below start one past their valid ranges (races 0 to 2, sexes 0 to 1), so
    // the first OnAppearance always takes the new-body path.
    uint32_t m_race = 3;
    uint32_t m_sex = 2;
    // One bit per equip slot, not per colour slot: slot 4 waiting is 0x10.
    uint32_t m_waiting = 0;
    // The last helm option acted on; other option changes compare equal and leave the outfit
    // alone.
    bool m_showHelm = false;
};

// ---- Download indicator ----

constexpr uint32_t INDICATOR_ART = 122641;
constexpr uint32_t CAPTION_TEXT = 684;
constexpr float ICON_SIZE = 24.0f;
// Icon width plus a gap of 4.
constexpr float ICON_STEP = 28.0f;
constexpr float FADE_SECONDS = 0.5f;
// Image index by equip slot. A negative entry means the slot never gets an icon; slots 2, 7 and 8
// share one image.
const int32_t SLOT_IMAGES[EQUIPMENT_SLOTS] = {-1, -1, 2, 3, 4, 5, 6, 2, 2};

HFrameImageList s_icons;

// A caption followed by a row of icons, one per waiting slot in order of arrival. Child 0 is the
// caption and child e + 1 the icon of equip slot e. Waiting and Done edit the list and call
// Layout, which sets new targets; OnPrepare slides the icons there.
class CCrDownload : public CCtlInstance {
public:
    void OnCreate(void*) override {
        const HFrame caption = FrameCreate(m_frameId, 0x22000, 0, UiCtlTipTextProc, nullptr, u"Caption");
        CtlTextSetCodedText(caption, TextEncodeId(CAPTION_TEXT));
        // Hidden until the first slot waits; Waiting and Done fade it in and out.
        FrameSetOpacity(caption, 0);
        FrameRegisterMsg(m_frameId, FRAME_MSG_PREPARE);
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        m_width = size->width;
        m_height = size->height;
        const HFrame caption = FrameGetChild(m_frameId, 0);
        FrameSetRect(caption, {0, 0}, FrameMeasure(caption, {m_width, m_height}));
    }
    void OnPrepare(void* data) override {
        const float dt = data ? *static_cast<const float*>(data) : 0.0f;
        for (uint32_t i = 0; i < m_count; ++i) {
            Entry& entry = m_entries[i];
            // Progress stops at 1, so an icon rests exactly on its target however long the step
            // was.
            entry.t = entry.t + dt < 1.0f ? entry.t + dt : 1.0f;
            FrameSetPos(FrameGetChild(m_frameId, entry.slot + 1), {Position(entry), 0});
        }
    }
    void Waiting(uint32_t e) {
        // A slot already listed is ignored. Each slot therefore appears once at most, which keeps
        // m_count within m_entries.
        if (e >= EQUIPMENT_SLOTS || SLOT_IMAGES[e] < 0 || Find(e) < m_count)
            return;
        if (m_count == 0)
            FrameFadeOpacity(FrameGetChild(m_frameId, 0), 0, 1, FADE_SECONDS, 0);
        m_entries[m_count++] = {0, 0, 0, e};
        // The slot is not in the list, so an icon still found here was left by an earlier Done. It
        // goes first, because the new icon takes the same child id.
        if (const HFrame old = FrameGetChild(m_frameId, e + 1))
            FrameDestroy(old);
        const HFrame icon = FrameCreate(m_frameId, 0, e + 1, CtlImgProc, nullptr, nullptr);
        if (s_icons) {
            Vec2 dims = {}, pos = {};
            const HGrMaterial material =
                FrameImageListGetImage(s_icons, uint32_t(SLOT_IMAGES[e]), &dims, &pos);
            if (material) {
                CtlImgSetImage(icon, material, {1, 1}, dims, pos);
                // The handle from the image list is this function's to close once the control has
                // been given the image.
                HandleCloseSafe(reinterpret_cast<HandleRec*>(material));
            }
        }
        FrameFadeOpacity(icon, 0, 1, FADE_SECONDS, 4);
        Layout();
        Entry& entry = m_entries[m_count - 1];
        // Layout has just set this entry to slide in from 0. Making both ends equal puts the new
        // icon straight at its place, while the others keep their slide.
        entry.from = entry.to;
        FrameSetRect(icon, {entry.to, 0}, {ICON_SIZE, ICON_SIZE});
    }
    // A slot that is not listed is ignored, which matters because the doll reports each item it
    // sets, waited for or not.
    void Done(uint32_t e) {
        const uint32_t i = Find(e);
        if (i >= m_count)
            return;
        if (const HFrame icon = FrameGetChild(m_frameId, e + 1))
            FrameFadeOpacity(icon, 1, 0, FADE_SECONDS, 1);
        // Closing the gap keeps the order. With slots 2, 3 and 5 listed, finishing 3 leaves 2 and
        // 5, and 5 slides one step to the left. The finished icon is no longer moved and fades
        // where it stands.
        for (uint32_t j = i + 1; j < m_count; ++j)
            m_entries[j - 1] = m_entries[j];
        --m_count;
        Layout();
        if (m_count == 0)
            FrameFadeOpacity(FrameGetChild(m_frameId, 0), 1, 0, FADE_SECONDS, 0);
    }
    bool Icon(uint32_t index, CrDownloadIcon* icon) const {
        if (index >= m_count)
            return false;
        const Entry& e = m_entries[index];
        *icon = {e.slot, e.from, e.to, e.t};
        return true;
    }

private:
    struct Entry {
        float from;
        float to;
        float t;
        uint32_t slot;
    };
    // Linear between the two ends: from 120 to 92 at t = 0.5 gives 106.
    static float Position(const Entry& e) { return e.from + (e.to - e.from) * e.t; }
    uint32_t Find(uint32_t e) const {
        for (uint32_t i = 0; i < m_count; ++i)
            if (m_entries[i].slot == e)
                return i;
        // The count itself means "not found"; callers compare against m_count.
        return m_count;
    }
    // Places the icons after the caption: with a caption 60 wide the targets are 64, 92 and 120.
    void Layout() {
        float x = FrameMeasure(FrameGetChild(m_frameId, 0), {m_width, m_height}).x + 4;
        for (uint32_t i = 0; i < m_count; ++i) {
            Entry& entry = m_entries[i];
            // The present position is taken before the target and progress are overwritten, so an
            // icon caught in mid-slide goes on from where it is instead of jumping.
            entry.from = Position(entry);
            entry.to = x;
            entry.t = 0;
            x += ICON_STEP;
        }
    }

    float m_width = 0;
    float m_height = 0;
    Entry m_entries[EQUIPMENT_SLOTS] = {};
    uint32_t m_count = 0;
};

}  // namespace CrDollDetail

using namespace CrDollDetail;

// Equip slots 0 and 1 show on the body page only, and slot 4 there only with the helm option on.
// The rest show in each state.
bool CrDollSlotShown(uint32_t equipSlot, uint32_t state, bool showHelm) {
    if (equipSlot <= 1)
        return state == CR_STATE_BODY;
    if (equipSlot == 4)
        return state == CR_STATE_BODY && showHelm;
    return true;
}

uint32_t CrAppearanceDollProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // The file list is shared by all dolls of the class, so it is dropped with the class and not
    // with a single frame.
    if (hdr.msgId == FRAME_MSG_CLASS_UNREGISTER) {
        ClearFiles();
        return 0;
    }
    // Handled here only once the frame has its instance; before that the message falls through to
    // UiCtlInstance.
    if (hdr.msgId >= FRAME_MSG_EX && hdr.param && *hdr.param) {
        UiCtlInstanceGet<CCrDoll>(hdr)->OnMessage(hdr.msgId, data);
        return 0;
    }
    return UiCtlInstance<CCrDoll>(hdr, data, out);
}

// Bit mask by equip slot; 0 also when the frame has no doll instance.
uint32_t CrAppearanceDollWaiting(HFrame doll) {
    auto* instance = static_cast<CCrDoll*>(FrameGetClassInstance(doll, CrAppearanceDollProc));
    return instance ? instance->Waiting() : 0;
}

uint32_t CrDownloadProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
            if (s_icons)
                AssertFailed("!s_imageList", __FILE__, __LINE__);
            s_icons =
                FrameImageListCreateFromArt(0, 7, 26, {32, 32}, {128, 64}, UiCtlArt::CPath(INDICATOR_ART), 8);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            if (s_icons)
                FrameImageListClose(s_icons);
            // Cleared so that the check passes when the class is registered again.
            s_icons = nullptr;
            return 0;
        case CR_DOWNLOAD_MSG_WAITING:
        case CR_DOWNLOAD_MSG_DONE:
            if (hdr.param && *hdr.param) {
                auto* instance = UiCtlInstanceGet<CCrDownload>(hdr);
                if (hdr.msgId == CR_DOWNLOAD_MSG_WAITING)
                    instance->Waiting(uint32_t(uintptr_t(data)));
                else
                    instance->Done(uint32_t(uintptr_t(data)));
            }
            return 0;
        default:
            break;
    }
    return UiCtlInstance<CCrDownload>(hdr, data, out);
}

// Icons are numbered in row order from 0, so a caller can count up until false comes back. False
// also stands for a missing instance or a null icon.
bool CrDownloadGetIcon(HFrame indicator, uint32_t index, CrDownloadIcon* icon) {
    auto* instance = static_cast<CCrDownload*>(FrameGetClassInstance(indicator, CrDownloadProc));
    return instance && icon && instance->Icon(index, icon);
}
