/*
 * Runs the pre-game screen as one frame whose child pages are the login, the character list and
 * the play-style page. One scene object holds the backdrop chapter, an array of character slots
 * with their models, and the slot indices for selection and creation. Frame messages enter through
 * `UiPregameProc`; notifications from the pages are either relayed to the parent or change the
 * scene, and commands from outside arrive as scene messages. Characters whose item files aren't in
 * the archive yet wear a starter outfit until a timer finds the files. Before a model is released,
 * the chapter has to be told to let go of it.
 */
#include "Game/Ui/Pregame/UiPregame.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Model/Model.h"
#include "Engine/Sound/Sound.h"
#include "Game/Char/CharCli.h"
#include "Game/Chat/Chat.h"
#include "Game/Composite/Composite.h"
#include "Game/Const/Const.h"
#include "Game/Download/Download.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Account/ActFrLogin.h"
#include "Game/Ui/Char/UiChModel.h"
#include "Game/Ui/Char/UiChSelect.h"
#include "Game/Ui/DnStat.h"
#include "Game/Ui/Pregame/PreEnvironment.h"
#include "Game/Ui/Pregame/UiPlayStyle.h"
#include "Game/Ui/Pregame/UiPregameInt.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/UiMsg.h"

#include <cstring>

namespace UiPregameDetail {

// The first two fields are the key and the third is the result. A `parentCode` must not be 0,
// since `UiPregameRelayCode` returns 0 for "not relayed". The play-style page's code 8 is relayed,
// for example, while its code 7 has no row and reaches `BackToList`.
struct Relay {
    uint32_t childCode;
    uint32_t notifyCode;
    uint32_t parentCode;
};
// What the scene passes on unchanged to the state driver; the rest it handles itself.
constexpr Relay RELAYS[] = {
    {UI_PREGAME_CHILD_LOGIN, 7, UI_PREGAME_NOTIFY_LOGGED_IN},
    {UI_PREGAME_CHILD_LOGIN, 8, UI_PREGAME_NOTIFY_ACCOUNT_CREATE},
    {UI_PREGAME_CHILD_LOGIN, 9, UI_PREGAME_NOTIFY_ACCOUNT_EDIT_2000},
    {UI_PREGAME_CHILD_LIST, 7, UI_PREGAME_NOTIFY_ACCOUNT_EDIT},
    {UI_PREGAME_CHILD_LIST, 13, UI_PREGAME_NOTIFY_11},
    {UI_PREGAME_CHILD_LIST, 15, UI_PREGAME_NOTIFY_PLAY},
    {UI_PREGAME_CHILD_LIST, 17, UI_PREGAME_NOTIFY_ACCOUNT_NAME},
    {UI_PREGAME_CHILD_PLAY_STYLE, 8, UI_PREGAME_NOTIFY_CREATE},
};

constexpr uint32_t TIMER_APPEARANCE = 1;
constexpr uint32_t TIMER_SOUND = 2;
constexpr uint32_t SOUND_FLAGS_START = 0x41;
constexpr uint32_t SOUND_FLAGS_BACKGROUND = 0x43;
constexpr uint32_t DOWNLOAD_FLAGS_SOUND = 17;
constexpr uint32_t DOWNLOAD_FLAGS_ITEMS = 16;
constexpr uint32_t STARTER_DYE = 14;
constexpr uint32_t KIND_PROP = 17;
constexpr uint32_t KIND_HIDDEN = 19;
constexpr uint32_t APPEARANCE_PART_FLAG = 3;
constexpr uint32_t APPEARANCE_COMPOSITE_FIELD = 4;
constexpr uint32_t PREF_FLAG_PLATFORM_AUTO_LOGIN = 104;
constexpr uint32_t LIST_MSG_REFRESH = 89;
constexpr uint32_t STYLE_CLIENT_CLIP = 0x40;
constexpr uint32_t MOUSE_FLAGS = 0x26;
constexpr uint32_t KEY_FLAGS = 4;
constexpr uint32_t KEYS[] = {28, 29, 30, 31};
// `OnCreate` registers the frame for these. A message added here also needs a case in
// `UiPregameProc` and a branch in `OnGameMessage`.
constexpr uint32_t GAME_MESSAGES[] = {UI_MSG_GAME_LEAVE, UI_MSG_PREF_VALUE_CHANGED, UI_MSG_TRAVEL_ABANDONED};
constexpr uint32_t CHAPTER_COUNT = 5;
constexpr uint32_t PROFESSIONS = 10;

// The one scene, made in `OnCreate` and deleted in `OnDestroy`. `UiPregameProc` compares its frame
// with the receiving frame before using it.
UiPregameScene* s_scene;

// A child that is already being destroyed counts as absent, so a page can be made anew while its
// predecessor is still going away.
bool Alive(HFrame frame, uint32_t code) {
    const HFrame child = FrameGetChild(frame, code);
    return child && !FrameIsDestroying(child);
}

HFrame LiveChild(HFrame frame, uint32_t code) {
    return Alive(frame, code) ? FrameGetChild(frame, code) : 0;
}

// The order of the tests matters: the list stays alive, only hidden, beneath the play-style page,
// and the login page may still be fading while the list is open. The page tested first wins.
uint32_t ScreenState(HFrame frame) {
    if (Alive(frame, UI_PREGAME_CHILD_PLAY_STYLE))
        return UI_STATE_PREGAME_CHAR_CREATE_PREPARE;
    if (Alive(frame, UI_PREGAME_CHILD_LIST))
        return UI_STATE_PREGAME_CHAR_SELECT;
    if (Alive(frame, UI_PREGAME_CHILD_LOGIN))
        return UI_STATE_PREGAME_LOGIN;
    return UI_STATE_PREGAME;
}

// An index outside the array, `UI_PREGAME_NONE` included, is stored as it is and gives the chapter
// a null model. An empty slot can be selected too, also with a null model.
void Select(UiPregameScene* scene, uint32_t index) {
    scene->selected = index;
    UiChModel* model = index < scene->slots.Count() ? scene->slots[index]->model : nullptr;
    if (scene->chapter)
        scene->chapter->SetSelected(model);
}

void Unselect(UiPregameScene* scene) {
    Select(scene, UI_PREGAME_NONE);
}

void DropDeferred(UiPregameScene* scene, uint32_t index) {
    // Runs from the end so that a deletion doesn't shift entries still to be visited.
    for (uint32_t i = scene->deferred.Count(); i-- > 0;) {
        if (scene->deferred[i] == index)
            scene->deferred.DeleteOrdered(i);
    }
}

// Gives back the reference taken in `NewModel` or `AddCharacter`. A slot without a model is left
// alone, so callers needn't test first.
void ReleaseModel(UiPregameSlot* slot) {
    if (!slot->model)
        return;
    UiChModelRelease(slot->model);
    slot->model = nullptr;
}

// The deferred list holds indices into the slot array and has to go with it. `selected` and
// `charCreation` are not reset here: callers that keep the scene unselect and clear them first, or
// they would point at slots that no longer exist.
void FreeSlots(UiPregameScene* scene) {
    for (UiPregameSlot* slot : scene->slots) {
        ReleaseModel(slot);
        DEL(slot);
    }
    scene->slots.Clear();
    scene->deferred.Clear();
}

// Compares names exactly, up to `UI_PREGAME_NAME_CHARS` characters. For "Abc" against "Abcd" the
// loop stops at n = 3, where one name has ended and the other hasn't, so there is no match. A slot
// with an empty name never matches, which keeps deleted characters and the one being created out
// of the search.
uint32_t FindSlot(const UiPregameScene& scene, const char16_t* name) {
    if (!name)
        return UI_PREGAME_NONE;
    for (uint32_t i = 0; i < scene.slots.Count(); ++i) {
        const char16_t* own = scene.slots[i]->name;
        uint32_t n = 0;
        while (n < UI_PREGAME_NAME_CHARS && own[n] && own[n] == name[n])
            ++n;
        if (own[0] && (n == UI_PREGAME_NAME_CHARS || (own[n] == 0 && name[n] == 0)))
            return i;
    }
    return UI_PREGAME_NONE;
}

// A null source gives an empty name and a long one is cut; the terminator is written in either
// case, for which the array has its extra element.
void CopyName(char16_t (&dst)[UI_PREGAME_NAME_CHARS + 1], const char16_t* src) {
    uint32_t n = 0;
    for (; src && n < UI_PREGAME_NAME_CHARS && src[n]; ++n)
        dst[n] = src[n];
    dst[n] = 0;
}

// Positions come from the chapter, so this runs when a model joins the scene and again after a
// chapter change. With no chapter the model stands at the origin facing along y.
void PlaceModel(UiPregameScene* scene, UiChModel* model) {
    Vec3 position = {0, 0, 0};
    Vec3 facing = {0, 1, 0};
    if (scene->chapter)
        scene->chapter->GetSlotPlacement(&position, &facing);
    // A scene whose point carries no direction leaves the characters facing along y.
    if (facing.x == 0 && facing.y == 0 && facing.z == 0)
        facing = {0, 1, 0};
    UiChModelSetPosition(model, position, facing);
    const uint32_t idle = UI_PREGAME_SEQ_IDLE;
    UiChModelSetSequences(model, UI_CH_MODEL_SET_IDLE, 1, &idle);
    UiChModelInvalidate(model);
}

}  // namespace UiPregameDetail

// A server summary may name a chapter or profession this client does not know: the character then
// wears the first campaign's outfit rather than failing a table look-up.
uint32_t UiPregameSlotCampaign(const UiChSummary& summary) {
    // A chapter of 6 is out of the range 1 to 5 and becomes 0, which sends the choice to the
    // profession: up to 10 it is looked up, from 11 on the result is 1. A look-up that returns 0
    // also ends as 1.
    uint32_t chapter =
        summary.chapter >= 1 && summary.chapter <= UiPregameDetail::CHAPTER_COUNT ? summary.chapter : 0;
    if (!chapter) {
        const uint32_t profession = UiChSummaryGetProfession(summary);
        chapter = profession <= UiPregameDetail::PROFESSIONS ? ConstCharGetProfessionChapter(profession) : 1;
    }
    return chapter ? chapter : 1;
}

namespace UiPregameDetail {

// The field is only a test: below 3 the whole appearance word is handed on, otherwise 0.
uint32_t CompositeWord(const UiChSummary& summary) {
    return CharCliAppearanceGet(APPEARANCE_COMPOSITE_FIELD, summary.appearance) < 3 ? summary.appearance : 0;
}

// The data files the slot's item parts need, and whether they are all in the archive.
bool PartsReady(const UiChSummary& summary, bool request) {
    TArray<CompositeId> ids(8);
    for (uint32_t i = 0;; ++i) {
        uint32_t id = 0;
        uint32_t color = 0;
        uint32_t extra = 0;
        if (!UiChSummaryGetPart(summary, i, &id, &color, &extra))
            break;
        if (CompositeIsItem(id))
            ids.Add(id);
    }
    // A character without item parts needs no files and counts as ready.
    if (!ids.Count())
        return true;
    TArray<uint32_t> files(16);
    CompositeEnumManifestFiles(ids.Count(), ids.Ptr(), &files);
    // The download is requested before the check and covers the whole list, including files
    // already present. `ApplyAppearance` asks for it once; the timer passes false and only looks
    // again.
    if (request && files.Count())
        DownloadFiles(files.Count(), files.Ptr(), DOWNLOAD_FLAGS_ITEMS);
    for (uint32_t file : files) {
        char16_t path[3];
        MakeArchiveFilePath(file, path);
        if (!ArchiveFileExistsPath(nullptr, path))
            return false;
    }
    return true;
}

// Walks the parts until the summary has no more. Parts of kind 17 or 19 are dropped when the
// appearance's part flag is 0. With `itemsOnly` set, props are left out and only items are put on
// the model.
void SetParts(UiPregameSlot* slot, bool itemsOnly) {
    const uint32_t partFlag = CharCliAppearanceGet(APPEARANCE_PART_FLAG, slot->summary.appearance);
    bool linked = false;
    for (uint32_t i = 0;; ++i) {
        uint32_t id = 0;
        uint32_t color = 0;
        uint32_t extra = 0;
        if (!UiChSummaryGetPart(slot->summary, i, &id, &color, &extra))
            break;
        const uint32_t kind = CompositeGetKind(id);
        if ((kind == KIND_PROP || kind == KIND_HIDDEN) && !partFlag)
            continue;
        if (CompositeIsItem(id)) {
            UiChModelSetItem(slot->model, id, color, extra);
        } else if (!itemsOnly && kind == KIND_PROP && partFlag && !linked) {
            // A preview carries one prop.
            UiChModelLinkProp(slot->model, id);
            linked = true;
        }
    }
}

// Dresses a slot at once when its files are present; otherwise it puts on the starter outfit and
// leaves the index in `deferred` for `OnTimer` to finish.
void ApplyAppearance(UiPregameScene* scene, uint32_t index) {
    UiPregameSlot* slot = scene->slots[index];
    if (!slot->model)
        return;
    if (PartsReady(slot->summary, true)) {
        SetParts(slot, false);
        return;
    }
    // The timer is armed only for the first entry, as `OnTimer` keeps setting it while entries
    // remain. The test has to come before the index is added. Dropping the index first keeps one
    // entry per slot when the same slot is applied twice.
    if (!scene->deferred.Count())
        FrameSetTimer(scene->frame, TIMER_APPEARANCE, 1.0f);
    DropDeferred(scene, index);
    scene->deferred.Add(index);
    UiChModelDressStarter(slot->model, UiPregameSlotCampaign(slot->summary), STARTER_DYE);
}

// Overwrites the pointer without releasing what was there, so a slot's old model must be released
// before the call.
void NewModel(UiPregameSlot* slot) {
    slot->model = UiChModelCreate();
    UiChModelAddRef(slot->model);
}

// The keys are registered on the scene's frame, not on the list, so destroying the list doesn't
// remove them; `ReturnToLogin` does that with `FrameDestroyKeys`.
void OpenList(UiPregameScene* scene) {
    FrameBroadcastMsg(UI_MSG_CHAR_SELECT_SHOWN, nullptr, nullptr);
    for (uint32_t key : KEYS)
        FrameRegisterKey(scene->frame, key, KEY_FLAGS);
    FrameCreate(scene->frame, FRAME_STYLE_FILL_PARENT, UI_PREGAME_CHILD_LIST, UiChSelectProc, nullptr,
                u"CharSelect");
    UiPregameSetCameraState(scene, UI_PREGAME_CAMERA_SELECT);
}

void DestroyList(UiPregameScene* scene) {
    if (const HFrame list = LiveChild(scene->frame, UI_PREGAME_CHILD_LIST))
        FrameDestroy(list);
}

// Brings the backdrop in line with the scene preference. While the play-style page is open it does
// nothing; `BackToList` calls it again after closing that page, so a change made meanwhile takes
// effect then.
void ChooseChapter(UiPregameScene* scene) {
    if (Alive(scene->frame, UI_PREGAME_CHILD_PLAY_STYLE))
        return;
    const uint32_t value = PrefGetValue(PREF_VALUE_PREGAME_SCENE);
    if (value == scene->chapterIndex && scene->chapter)
        return;
    if (scene->chapter) {
        scene->chapter->Release();
        scene->chapter = nullptr;
    }
    scene->chapter = PreChapterCreate(PreChapterForScene(value));
    scene->chapterIndex = value;
    bool reopen = false;
    const bool wanted = scene->chapter->WantsHighQualityMaterials() != 0;
    // A new material quality is set only after the slots have given up their models and the list
    // is gone. The models are then created again from the summaries kept in the slots.
    if (wanted != ModelGetMaterialQuality()) {
        TArray<uint32_t> rebuilt(8);
        for (uint32_t i = 0; i < scene->slots.Count(); ++i) {
            if (scene->slots[i]->model) {
                ReleaseModel(scene->slots[i]);
                rebuilt.Add(i);
            }
        }
        // Has to be asked before `DestroyList`, after which the answer would be no and the list
        // would not be reopened.
        reopen = Alive(scene->frame, UI_PREGAME_CHILD_LIST);
        DestroyList(scene);
        ModelSetMaterialQuality(wanted);
        for (uint32_t i : rebuilt) {
            // The indices were collected before the list was destroyed, so each is checked against
            // the array again.
            if (i >= scene->slots.Count())
                continue;
            UiPregameSlot* slot = scene->slots[i];
            NewModel(slot);
            UiChModelSetComposite(slot->model, CompositeWord(slot->summary));
            ApplyAppearance(scene, i);
        }
    }
    scene->chapter->Load();
    scene->chapter->ApplyEnvironment();
    // Each model is moved to the new chapter's placement, except the one in the creation slot,
    // which keeps its place.
    for (uint32_t i = 0; i < scene->slots.Count(); ++i) {
        if (i != scene->charCreation && scene->slots[i]->model)
            PlaceModel(scene, scene->slots[i]->model);
    }
    // The new chapter knows nothing of the selection, and the selected model may itself have been
    // replaced above, so it is handed over again.
    if (scene->selected < scene->slots.Count() && scene->slots[scene->selected]->model) {
        UiChModelMakeCurrent(scene->slots[scene->selected]->model);
        scene->chapter->SetSelected(scene->slots[scene->selected]->model);
    }
    if (reopen)
        OpenList(scene);
    if (scene->chapter->HasCameraPath()) {
        // The state is put back to login before the previous one is requested, so that
        // `UiPregameSetCameraState` starts from login and not from the state it is asked for.
        scene->yaw.value = scene->yaw.target = 0;
        const uint32_t previous = scene->cameraState;
        scene->cameraState = UI_PREGAME_CAMERA_LOGIN;
        UiPregameSetCameraState(scene, previous);
    }
}

// Takes the scene back to a fresh login page. The timer and keys go first, then the list; the
// selection is cleared before `FreeSlots`, so the chapter doesn't keep a released model. The
// play-style page is not closed here, which is why `OnGameMessage` calls `BackToList` beforehand.
void ReturnToLogin(UiPregameScene* scene) {
    const HFrame frame = scene->frame;
    FrameKillTimer(frame, TIMER_APPEARANCE);
    scene->deferred.Clear();
    FrameDestroyKeys(frame);
    DestroyList(scene);
    if (scene->selected != UI_PREGAME_NONE) {
        Unselect(scene);
        UiPregameReframe(scene, false);
    }
    scene->charCreation = UI_PREGAME_NONE;
    FreeSlots(scene);
    ChatShutdown();
    GcLogout();
    if (const HFrame login = LiveChild(frame, UI_PREGAME_CHILD_LOGIN))
        FrameDestroy(login);
    FrameCreate(frame, FRAME_STYLE_FILL_PARENT, UI_PREGAME_CHILD_LOGIN, ActFrLoginProc, nullptr,
                u"ActFrLogin");
    UiPregameResetCamera(scene);
    FrameBroadcastMsg(UI_MSG_LOGIN_SCREEN_SHOWN, nullptr, nullptr);
}

// Closes the play-style page and brings the hidden list back with its marked card selected. Where
// no list is alive, only the page, the keys and the chapter are dealt with.
void BackToList(UiPregameScene* scene) {
    if (const HFrame page = FrameGetChild(scene->frame, UI_PREGAME_CHILD_PLAY_STYLE))
        FrameDestroy(page);
    for (uint32_t key : KEYS)
        FrameRegisterKey(scene->frame, key, KEY_FLAGS);
    if (const HFrame list = LiveChild(scene->frame, UI_PREGAME_CHILD_LIST)) {
        // The index stays `UI_PREGAME_NONE` if the list doesn't answer, and the range tests below
        // then end in an empty selection.
        uint32_t index = UI_PREGAME_NONE;
        FrameSendMsg(list, UI_CH_SELECT_MSG_GET_CARD, nullptr, &index);
        if (index < scene->slots.Count() && scene->slots[index]->model)
            UiChModelMakeCurrent(scene->slots[index]->model);
        Select(scene, index < scene->slots.Count() ? index : UI_PREGAME_NONE);
        // Create left the list with no character chosen while its card stays marked: the marked
        // card's character is chosen again, so that Play, Rename and Delete work on it at once.
        if (index < scene->slots.Count() && scene->slots[index]->name[0])
            FrameSendMsg(list, UI_CH_SELECT_MSG_SELECT, scene->slots[index]->name, nullptr);
        FrameShow(list, true);
        FrameEnable(list, true);
        UiPregameSetCameraState(scene, UI_PREGAME_CAMERA_SELECT);
    }
    // Must follow the destruction of the page, because `ChooseChapter` returns at once while that
    // page is alive.
    ChooseChapter(scene);
}

// A slot is added for each card, also for one without a record or model, so that slot indices keep
// matching the list's card indices. Such a slot stays empty and can take a new character.
void AddCharacter(UiPregameScene* scene, const UiChSelectCard* card) {
    UiPregameSlot* slot = NEW(UiPregameSlot);
    const uint32_t index = scene->slots.Add(slot);
    if (!card || !card->record || !card->model)
        return;
    slot->model = card->model;
    // The slot takes a reference of its own, which `ReleaseModel` gives back later.
    UiChModelAddRef(slot->model);
    CopyName(slot->name, card->record->name);
    PlaceModel(scene, slot->model);
    // A length beyond the record's summary buffer is replaced by 0, so the decoder isn't told to
    // read past the end of it. A failed decode is logged and the slot stays, since removing it
    // would shift the indices; the name was copied earlier so that the message can show it.
    const uint32_t bytes =
        card->record->summaryBytes <= GC_CHARACTER_SUMMARY_BYTES ? card->record->summaryBytes : 0;
    if (!UiChSummaryDecode(&slot->summary, bytes, card->record->summary, nullptr)) {
        LogMsgW(
            LOG_ERROR,
            u"Character summary invalid for '%s'.  Please log in with this character to correct the problem.",
            slot->name);
    }
    UiChModelSetComposite(slot->model, CompositeWord(slot->summary));
    ApplyAppearance(scene, index);
}

// Hides the list without destroying it, so that `BackToList` can return to it. Only the wanted
// slot is noted in `createSlot`; the model and `charCreation` follow in `EnterCreation`.
void BeginCreation(UiPregameScene* scene, uint32_t slotIndex) {
    if (const HFrame list = LiveChild(scene->frame, UI_PREGAME_CHILD_LIST)) {
        FrameEnable(list, false);
        FrameShow(list, false);
    }
    // The list names a slot it showed; one it never sent is ignored rather than trusted.
    if (slotIndex >= scene->slots.Count()) {
        LogMsg(LOG_ERROR, "Character creation asked for slot %u of %u", slotIndex, scene->slots.Count());
        return;
    }
    scene->createSlot = slotIndex;
    FrameCreate(scene->frame, FRAME_STYLE_FILL_PARENT, UI_PREGAME_CHILD_PLAY_STYLE, UiPlayStyleProc, nullptr,
                u"CharCreate-PvpPvm");
    UiPregameResetCamera(scene);
    Unselect(scene);
}

// What `notify.data` means depends on the notification: a card, a rename record, a name, or for a
// creation the slot index in place of the pointer.
void OnListNotify(UiPregameScene* scene, const FrameNotifyData& notify) {
    switch (notify.notifyId) {
        case UI_CH_SELECT_NOTIFY_CARD:
            AddCharacter(scene, static_cast<const UiChSelectCard*>(notify.data));
            break;
        case UI_CH_SELECT_NOTIFY_CREATE:
            BeginCreation(scene, uint32_t(reinterpret_cast<uintptr_t>(notify.data)));
            break;
        case UI_CH_SELECT_NOTIFY_REBUILD:
            // The chapter must not keep drawing a model that is about to go.
            Unselect(scene);
            scene->charCreation = UI_PREGAME_NONE;
            FreeSlots(scene);
            break;
        // The slot is emptied but stays in the array, so the indices of the characters after it
        // don't change. It is unselected before its model is released, and its deferred entry goes
        // too, as nothing is left to dress.
        case UI_CH_SELECT_NOTIFY_DELETED: {
            const uint32_t index = FindSlot(*scene, static_cast<const char16_t*>(notify.data));
            if (index == UI_PREGAME_NONE)
                break;
            if (index == scene->selected)
                Unselect(scene);
            ReleaseModel(scene->slots[index]);
            scene->slots[index]->name[0] = 0;
            DropDeferred(scene, index);
            break;
        }
        case UI_CH_SELECT_NOTIFY_LOGOUT:
            // Both preferences are written before the login page is created, so a page that reads
            // them on opening finds the new values.
            PrefSetValue(PREF_VALUE_LAST_LOGIN_METHOD, 0);
            PrefSetFlag(PREF_FLAG_PLATFORM_AUTO_LOGIN, false);
            ReturnToLogin(scene);
            break;
        case UI_CH_SELECT_NOTIFY_RENAMED: {
            const auto* rename = static_cast<const UiChSelectRename*>(notify.data);
            char16_t oldName[UI_PREGAME_NAME_CHARS + 1];
            // A missing rename record yields an empty old name, which `FindSlot` never matches, so
            // the case ends before `rename->newName` is read.
            CopyName(oldName, rename ? rename->oldName : nullptr);
            const uint32_t index = FindSlot(*scene, oldName);
            if (index == UI_PREGAME_NONE) {
                LogMsg(LOG_ERROR, "Renamed character is not on the list");
                break;
            }
            char16_t newName[UI_PREGAME_NAME_CHARS + 1];
            std::memcpy(newName, rename->newName, sizeof rename->newName);
            newName[UI_PREGAME_NAME_CHARS] = 0;
            CopyName(scene->slots[index]->name, newName);
            break;
        }
        case UI_CH_SELECT_NOTIFY_SELECTED: {
            // An unknown or missing name gives `UI_PREGAME_NONE` and so clears the selection.
            // Choosing the character already selected changes nothing and doesn't reframe the
            // camera.
            const uint32_t index = FindSlot(*scene, static_cast<const char16_t*>(notify.data));
            if (index == scene->selected)
                break;
            Select(scene, index);
            UiPregameReframe(scene, false);
            break;
        }
        default:
            break;
    }
}

// The relay table is asked first, so a notification with a row there never reaches the scene's own
// handlers.
void OnNotify(UiPregameScene* scene, const FrameNotifyData& notify) {
    if (const uint32_t code = UiPregameRelayCode(notify.childCode, notify.notifyId)) {
        FrameNotify(scene->frame, code, notify.data, notify.out);
        return;
    }
    if (notify.childCode == UI_PREGAME_CHILD_LIST)
        OnListNotify(scene, notify);
    else if (notify.childCode == UI_PREGAME_CHILD_PLAY_STYLE && notify.notifyId == UI_PLAY_STYLE_NOTIFY_BACK)
        BackToList(scene);
}

void OnCreate(HFrame frame, void* data) {
    ASSERT(!s_scene);
    s_scene = NEW(UiPregameScene);
    UiPregameScene* scene = s_scene;
    scene->frame = frame;
    FrameSetRenderExcluded(frame, false);
    FrameRegisterMsg(frame, FRAME_MSG_PREPARE);
    FrameSetMouseFlags(frame, MOUSE_FLAGS, 0);
    // The chapter has to exist before a page opens: list cards place their models by it.
    ChooseChapter(scene);
    // `data` points to a pointer. If that is set, it becomes the login page's parameter; if either
    // is null, the scene skips the login and opens the list.
    const void* param = data ? *static_cast<void* const*>(data) : nullptr;
    if (param)
        FrameCreate(frame, FRAME_STYLE_FILL_PARENT, UI_PREGAME_CHILD_LOGIN, ActFrLoginProc,
                    const_cast<void*>(param), u"ActFrLogin");
    else
        OpenList(scene);
    if (const HFrame status = FrameCreate(frame, 0, UI_PREGAME_CHILD_DNSTAT, DnStatProc, nullptr, u"DnStat"))
        FrameSetSiblingLayer(status, 1);
    FrameApplyForm(frame, u"UiPregame");
    const uint32_t sound = UI_PREGAME_SOUND_BACKGROUND;
    DownloadFiles(1, &sound, DOWNLOAD_FLAGS_SOUND);
    char16_t start[3];
    MakeArchiveFilePath(UI_PREGAME_SOUND_START, start);
    SndPlay(start, SOUND_FLAGS_START);
    // The zero delay makes `OnTimer` try the background sound at once; while the file is missing,
    // it tries again every second.
    FrameSetTimer(frame, TIMER_SOUND, 0.0f);
    for (uint32_t message : GAME_MESSAGES)
        FrameRegisterMsg(frame, message);
}

// The chapter lets go of the selected model first, then the slots release their models, and the
// chapter itself goes last.
void OnDestroy() {
    UiPregameScene* scene = s_scene;
    if (!scene)
        return;
    if (scene->chapter)
        scene->chapter->SetSelected(nullptr);
    FreeSlots(scene);
    if (scene->chapter)
        scene->chapter->Release();
    DEL(scene);
    s_scene = nullptr;
}

void OnEnable(HFrame frame, bool enabled) {
    // Steps through the child codes from login to download status, which relies on their being
    // consecutive. Codes with no child are skipped.
    for (uint32_t code = UI_PREGAME_CHILD_LOGIN; code <= UI_PREGAME_CHILD_DNSTAT; ++code) {
        if (const HFrame child = FrameGetChild(frame, code))
            FrameEnable(child, enabled);
    }
}

void OnTimer(UiPregameScene* scene, const FrameTimerMsg& timer) {
    if (timer.timerId == TIMER_SOUND) {
        char16_t path[3];
        MakeArchiveFilePath(UI_PREGAME_SOUND_BACKGROUND, path);
        if (ArchiveFileExistsPath(nullptr, path))
            SndPlay(path, SOUND_FLAGS_BACKGROUND);
        else
            FrameSetTimer(scene->frame, TIMER_SOUND, 1.0f);
        return;
    }
    if (timer.timerId != TIMER_APPEARANCE)
        return;
    // The list may have been emptied while the timer was armed: then there is nothing to do.
    for (uint32_t i = scene->deferred.Count(); i-- > 0;) {
        const uint32_t index = scene->deferred[i];
        UiPregameSlot* slot = index < scene->slots.Count() ? scene->slots[index] : nullptr;
        if (!slot || !slot->model) {
            scene->deferred.DeleteOrdered(i);
            continue;
        }
        // Only looks; the download was already requested when the slot was deferred.
        if (!PartsReady(slot->summary, false))
            continue;
        // The starter outfit has to come off first, or its pieces would remain in places the
        // character's own items don't cover.
        UiChModelClearItems(slot->model);
        SetParts(slot, true);
        scene->deferred.DeleteOrdered(i);
    }
    // With nothing left the timer is not set again; `ApplyAppearance` arms it for the next
    // deferred slot.
    if (scene->deferred.Count())
        FrameSetTimer(scene->frame, TIMER_APPEARANCE, 1.0f);
}

// Goes back one page. If the play-style page still exists it is shown again, and the creation slot
// gives up its model and becomes free; otherwise the list returns.
void LeaveCreation(UiPregameScene* scene) {
    if (const HFrame page = LiveChild(scene->frame, UI_PREGAME_CHILD_PLAY_STYLE)) {
        FrameShow(page, true);
        FrameEnable(page, true);
        if (scene->charCreation < scene->slots.Count()) {
            DropDeferred(scene, scene->charCreation);
            ReleaseModel(scene->slots[scene->charCreation]);
            scene->charCreation = UI_PREGAME_NONE;
        }
    } else {
        BackToList(scene);
    }
    Unselect(scene);
}

// Hides both pages and puts a new, undressed model into the slot chosen for the new character. It
// can be called again while a creation is running: `charCreation` is then kept, and the same slot
// gets a fresh model.
void EnterCreation(UiPregameScene* scene) {
    for (uint32_t code : {UI_PREGAME_CHILD_PLAY_STYLE, UI_PREGAME_CHILD_LIST}) {
        if (const HFrame child = FrameGetChild(scene->frame, code)) {
            FrameShow(child, false);
            FrameEnable(child, false);
        }
    }
    if (scene->charCreation == UI_PREGAME_NONE) {
        if (!(scene->createSlot < scene->slots.Count()))
            AssertFailed("m_createSlot < m_charSlots.Count()", __FILE__, __LINE__);
        uint32_t index = scene->createSlot;
        // If the wanted slot already has a model, the first slot without one is taken: with
        // `createSlot` 0 and models in slots 0 and 1, the result is 2. When every slot is filled,
        // the index stays `UI_PREGAME_NONE` and the check below fails.
        if (scene->slots[index]->model) {
            index = UI_PREGAME_NONE;
            for (uint32_t i = 0; i < scene->slots.Count() && index == UI_PREGAME_NONE; ++i) {
                if (!scene->slots[i]->model)
                    index = i;
            }
        }
        scene->charCreation = index;
    }
    if (scene->charCreation == UI_PREGAME_NONE)
        AssertFailed("m_charCreation != (unsigned)-1", __FILE__, __LINE__);
    if (!(scene->charCreation < scene->slots.Count()))
        AssertFailed("m_charCreation < m_charSlots.Count()", __FILE__, __LINE__);
    UiPregameSlot* slot = scene->slots[scene->charCreation];
    ReleaseModel(slot);
    NewModel(slot);
    UiChModelMakeCurrent(slot->model);
    PlaceModel(scene, slot->model);
    slot->name[0] = 0;
    // The new model isn't given to the chapter yet; that takes `UI_PREGAME_MSG_PRESENT_CREATION`
    // with a nonzero value.
    Unselect(scene);
}

UiChModel* CreationModel(const UiPregameScene& scene) {
    return scene.charCreation < scene.slots.Count() ? scene.slots[scene.charCreation]->model : nullptr;
}

// Shows or hides just the page that `ScreenState` reports. Hiding the list also clears the
// selection and remembers its index; `Select` copes with that index even if the array has become
// shorter by the time it is restored.
void OnShow(UiPregameScene* scene, bool shown) {
    const HFrame frame = scene->frame;
    switch (ScreenState(frame)) {
        case UI_STATE_PREGAME_CHAR_SELECT: {
            const HFrame list = FrameGetChild(frame, UI_PREGAME_CHILD_LIST);
            FrameShow(list, shown);
            if (shown) {
                Select(scene, scene->savedSelected);
            } else {
                scene->savedSelected = scene->selected;
                Unselect(scene);
            }
            break;
        }
        case UI_STATE_PREGAME_CHAR_CREATE_PREPARE:
            FrameShow(FrameGetChild(frame, UI_PREGAME_CHILD_PLAY_STYLE), shown);
            break;
        case UI_STATE_PREGAME_LOGIN:
            FrameShow(FrameGetChild(frame, UI_PREGAME_CHILD_LOGIN), shown);
            break;
        default:
            break;
    }
}

// Reads the small number that a message carries in place of a data pointer.
uint32_t Value(void* data) {
    return uint32_t(reinterpret_cast<uintptr_t>(data));
}

// The scene's own messages (86 and up); 0 when the message is not one of them.
bool OnSceneMessage(UiPregameScene* scene, uint32_t msgId, void* data, void* out) {
    const HFrame frame = scene->frame;
    switch (msgId) {
        case UI_PREGAME_MSG_LEAVE_CREATION:
            LeaveCreation(scene);
            return true;
        case UI_PREGAME_MSG_ENTER_CREATION:
            EnterCreation(scene);
            return true;
        // Answers 0 when there is no creation model, and also when both bounds are exactly 0,
        // whatever height was returned with them.
        case UI_PREGAME_MSG_CREATION_HEIGHT: {
            float height = 0;
            if (UiChModel* model = CreationModel(*scene)) {
                float heights[2] = {0, 0};
                UiChModelGetBounds(model, heights, &height);
                if (heights[0] == 0.0f && heights[1] == 0.0f)
                    height = 0;
            }
            if (out)
                *static_cast<float*>(out) = height;
            return true;
        }
        case UI_PREGAME_MSG_CREATION_BAND:
            if (out)
                UiPregameCreationBand(scene, static_cast<float*>(out));
            return true;
        case UI_PREGAME_MSG_SET_COMPOSITE: {
            UiChModel* model = CreationModel(*scene);
            ASSERT(model);
            UiChModelSetComposite(model, Value(data));
            // The composites and the model are updated here rather than left for the next frame,
            // so that the reframing below works on the new appearance. In the create and close-up
            // camera states the view is left as it is.
            CompositeUpdateAll();
            UiChModelUpdate(model, 0, nullptr);
            if (scene->cameraState != UI_PREGAME_CAMERA_CREATE &&
                scene->cameraState != UI_PREGAME_CAMERA_CLOSE_UP)
                UiPregameReframe(scene, false);
            return true;
        }
        case UI_PREGAME_MSG_SET_EQUIPMENT: {
            UiChModel* model = CreationModel(*scene);
            if (!model)
                AssertFailed("m_charSlots[m_charCreation].model", __FILE__, __LINE__);
            const auto* equipment = static_cast<const UiPregameEquipment*>(data);
            UiChModelSetPart(model, equipment->item, equipment->slot);
            return true;
        }
        case UI_PREGAME_MSG_PRESENT_CREATION:
            Select(scene, Value(data) ? scene->charCreation : UI_PREGAME_NONE);
            return true;
        case UI_PREGAME_MSG_GET_CREATION_SLOT:
            if (out)
                *static_cast<uint32_t*>(out) = scene->charCreation;
            return true;
        case UI_PREGAME_MSG_GET_STATE:
            if (out)
                *static_cast<uint32_t*>(out) = ScreenState(frame);
            return true;
        case UI_PREGAME_MSG_AUTO_LOGIN: {
            ASSERT(!Alive(frame, UI_PREGAME_CHILD_LIST));
            const auto* login = static_cast<const UiPregameAutoLogin*>(data);
            const HFrame screen = FrameGetChild(frame, UI_PREGAME_CHILD_LOGIN);
            // Without a login page or the field on it, nothing is sent, and the message still
            // counts as handled.
            const HFrame field = screen ? FrameGetChild(screen, UI_PREGAME_LOGIN_CHILD_PASSWORD) : 0;
            if (login && field)
                FrameSendMsg(field, UI_PREGAME_LOGIN_MSG_AUTO, const_cast<char16_t*>(login->password),
                             nullptr);
            return true;
        }
        case UI_PREGAME_MSG_LOGGED_IN:
            // A list left from before is removed so that `OpenList` doesn't add a second one. The
            // login page is disabled at once because it stays visible for the quarter of a second
            // it takes to fade.
            DestroyList(scene);
            if (const HFrame login = LiveChild(frame, UI_PREGAME_CHILD_LOGIN)) {
                FrameEnable(login, false);
                // Gone once faded: a logout makes the login screen anew, and a window that opens
                // after the login (the skill texts' question) never stands over its fields.
                FrameFadeOpacity(login, 1.0f, 0.0f, 0.25f, FRAME_FADE_DESTROY);
            }
            OpenList(scene);
            return true;
        case UI_PREGAME_MSG_CAMERA_STATE:
            // Only the states 0 to 3 are accepted; a larger value is ignored, yet the message
            // counts as handled.
            if (Value(data) < 4)
                UiPregameSetCameraState(scene, Value(data));
            return true;
        case UI_PREGAME_MSG_LIST_REFRESH:
            if (const HFrame list = LiveChild(frame, UI_PREGAME_CHILD_LIST))
                FrameSendMsg(list, LIST_MSG_REFRESH, nullptr, nullptr);
            return true;
        case UI_PREGAME_MSG_SHOW:
            OnShow(scene, Value(data) != 0);
            return true;
        default:
            return false;
    }
}

// An abandoned journey is broadcast as a leave message whose first word is 0. The leave branch
// ignores a first word of 0, so the scene's own broadcast has no effect when it comes back here.
void OnGameMessage(UiPregameScene* scene, uint32_t msgId, const void* data) {
    if (msgId == UI_MSG_TRAVEL_ABANDONED) {
        const uint32_t leave[2] = {0, 0};
        FrameBroadcastMsg(UI_MSG_GAME_LEAVE, leave, nullptr);
    } else if (msgId == UI_MSG_PREF_VALUE_CHANGED) {
        if (data && *static_cast<const uint32_t*>(data) == PREF_VALUE_PREGAME_SCENE)
            ChooseChapter(scene);
    } else if (msgId == UI_MSG_GAME_LEAVE) {
        if (!data || !*static_cast<const uint32_t*>(data))
            return;
        // The play-style page has to be closed first, as `ReturnToLogin` removes only the list and
        // the login page.
        if (ScreenState(scene->frame) == UI_STATE_PREGAME_CHAR_CREATE_PREPARE)
            BackToList(scene);
        ReturnToLogin(scene);
    }
}

}  // namespace UiPregameDetail

UiPregameScene* UiPregameGetScene() {
    return UiPregameDetail::s_scene;
}

uint32_t UiPregameRelayCode(uint32_t childCode, uint32_t notifyCode) {
    for (const auto& relay : UiPregameDetail::RELAYS) {
        if (relay.childCode == childCode && relay.notifyCode == notifyCode)
            return relay.parentCode;
    }
    return 0;
}

// Works in two passes: the first switch handles creation, destruction and what needs no scene, the
// second what needs one. Cases that return keep the message from the default handling; those that
// break, such as a size change, still go on to `FrameDefProc`.
uint32_t UiPregameProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiPregameDetail;
    const HFrame frame = hdr.frameId;
    // Looked up before the message is handled, so it is null during creation, and that message
    // goes on to the default handling once `OnCreate` has run.
    UiPregameScene* scene = s_scene && s_scene->frame == frame ? s_scene : nullptr;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            *static_cast<FrameClassCreateData*>(data)->styles |= STYLE_CLIENT_CLIP;
            break;
        case FRAME_MSG_CREATE:
            OnCreate(frame, data);
            break;
        case FRAME_MSG_DESTROY:
            if (scene)
                OnDestroy();
            // Returns at once, because `OnDestroy` has deleted the object that `scene` points to.
            return FrameDefProc(hdr, data, out);
        case FRAME_MSG_ENABLE:
            OnEnable(frame, data != nullptr);
            break;
        default:
            break;
    }
    if (!scene)
        return FrameDefProc(hdr, data, out);
    switch (hdr.msgId) {
        case FRAME_MSG_MOUSE_DOWN:
            return UiPregameMouseDown(scene, *static_cast<const FrameMouseMsg*>(data));
        case FRAME_MSG_MOUSE_DELTA:
            UiPregameMouseDelta(scene, *static_cast<const FrameMouseMsg*>(data));
            return 0;
        case FRAME_MSG_MOUSE_WHEEL:
            UiPregameMouseWheel(scene, *static_cast<const FrameMouseMsg*>(data));
            return 0;
        case FRAME_MSG_NOTIFY:
            OnNotify(scene, *static_cast<const FrameNotifyData*>(data));
            return 0;
        case FRAME_MSG_RENDER_3D:
            UiPregameRender3d(scene, static_cast<const FrameRender3dMsg*>(data)->seconds);
            return 0;
        case FRAME_MSG_SIZE:
            UiPregameReframe(scene, false);
            break;
        case FRAME_MSG_TIMER:
            OnTimer(scene, *static_cast<const FrameTimerMsg*>(data));
            return 0;
        case FRAME_MSG_PREPARE:
            UiPregamePrepare(scene, *static_cast<const float*>(data));
            return 0;
        case UI_MSG_GAME_LEAVE:
        case UI_MSG_PREF_VALUE_CHANGED:
        case UI_MSG_TRAVEL_ABANDONED:
            OnGameMessage(scene, hdr.msgId, data);
            return 0;
        default:
            if (OnSceneMessage(scene, hdr.msgId, data, out))
                return 0;
            break;
    }
    return FrameDefProc(hdr, data, out);
}
