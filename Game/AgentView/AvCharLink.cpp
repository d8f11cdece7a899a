// Models shown on a character: linked objects (hung on a link point of its model while a state
// lasts, fading their particles out before they go) and effect models started for a moment, which
// wait in one pending list until their model files have arrived.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/ModelPreload.h"
#include "Game/AgentView/AvCharAnim.h"
#include "Game/AgentView/AvInt.h"

namespace IAgentView {

namespace {

// LinkKeyFor falls back to this key when a model names no link key of its own, or when the current
// animation data has no attach point for the wanted one.
constexpr uint32_t KEY_FALLBACK = 0x8EBF;
// A model whose own link key has this value is shown twice, one instance in each hand;
// PendingBuild makes the second instance.
constexpr uint32_t KEY_PAIRED = 0x1D0CF4FE;
constexpr uint32_t LINK_TYPE_AURA = 1;
constexpr uint32_t LINK_TYPE_BANG = 3;
constexpr uint32_t LINK_FLAG_UNIQUE = 0x1;
// Lets AddLinkObject go on with a file that is not ready. Without it such a request is dropped and
// not tried again.
constexpr uint32_t LINK_FLAG_UNLOADED = 0x2;
constexpr int32_t LINK_TRIGGER_FADED = 21;
constexpr uint32_t GEOMETRY_BEAM = 0x200;
constexpr uint32_t MODEL_FLAG_FOLLOW = 0x10;
constexpr uint32_t MODEL_FLAG_FACE = 0x20;
constexpr uint32_t RECORD_FLAG_BANG_A = 0x40;
constexpr uint32_t RECORD_FLAG_BANG_B = 0x80;

struct LinkBangRow {
    uint32_t file[3];  // default, record flags 0x40, record flags 0x80
};
// Indexed by bang id, with the column picked from the record flags in SetBang. The range check
// there repeats the row count of 8, so the two must change together.
constexpr LinkBangRow s_npcBang[8] = {
    {{22568, 330414, 330418}},  {{266103, 330415, 330419}}, {{266104, 330416, 330420}},
    {{275832, 330417, 330421}}, {{275832, 330417, 330421}}, {{22568, 330414, 330418}},
    {{333482, 333484, 333486}}, {{333483, 333485, 333487}},
};

// Types 4, 5 and 7 fill both hands: LinkKeyFor sends index 0 to the off hand and index 1 to the
// main hand. The count must not pass the two entries that FreeLinkObject walks.
uint32_t LinkModelCount(uint32_t type) {
    return (type == 4 || type == 5 || type == 7) ? 2 : 1;
}

}  // namespace

// One effect request. The owner is a bare pointer, so AvCharPendingRemove has to run before a
// character view is destroyed, or the tick would build on a dead owner.
struct PendingGhost {
    CChar* owner = nullptr;
    float duration = 0;
    // Zero when the name yields no archive id; such a request is built at once and does not enter
    // the list.
    uint32_t fileId = 0;
    // Empty while the request waits in the list; the tick writes it again from fileId before
    // building.
    char16_t filename[260] = {};
    TLink<PendingGhost> link;
    uint32_t mode = 0;
    uint32_t seqId = 0;
    uint32_t teamColor = 0;
    uint32_t ghostFlags = 0;
    uint32_t modelFlags = 0;
    Vec3 position = {0, 0, 0};
    AgentId target = 0;
};

namespace {

// Owns the requests linked into it. They leave by being built in AvCharPendingTick or by being
// dropped through PendingFree.
TList<PendingGhost> s_pending{&PendingGhost::link};
uint32_t (*s_fileReady)(const char16_t* fileName) = ModelPreload;

// Turns a request into either a model linked to the owner or a ghost. The request itself stays the
// caller's to delete.
void PendingBuild(PendingGhost& pending) {
    if (!pending.filename[0])
        AssertFailed("pending.filename", __FILE__, __LINE__);
    HModel m = ModelCreate(pending.filename, pending.position,
                           pending.modelFlags | ((pending.ghostFlags & GHOST_FLAG_MODEL_ALT) ? 0xA : 0x2));
    ModelSetRenderGroup(m, GHOST_RENDER_GROUP);
    const uint32_t k = ModelGetLinkKey(m);
    const uint32_t g = ModelGetGeometryFlags(m);
    HModel ownerModel = pending.owner->Model();
    // Linking needs all four: the link mode, a link key in the model, no beam geometry and an
    // owner that has a model. Otherwise the effect becomes a ghost, even in link mode. Duration,
    // sequence, target, team colour and scale are read on the ghost path alone.
    if ((pending.mode & PENDING_MODE_LINK) && k && !(g & GEOMETRY_BEAM) && ownerModel) {
        uint32_t key = k;
        // The second instance takes the main hand, which leaves the first one, m, for the off
        // hand.
        if (k == KEY_PAIRED) {
            HModel second = ModelCreate(pending.filename, Vec3{0, 0, 0}, pending.modelFlags);
            ModelSetRenderGroup(second, GHOST_RENDER_GROUP);
            ModelLink(ownerModel, MODEL_MAIN_HAND_LINK_KEY, second, 3);
            ModelClose(second);
            key = MODEL_OFF_HAND_LINK_KEY;
        }
        ModelLink(ownerModel, key, m, 3);
        ModelClose(m);
        return;
    }
    const uint32_t flags = pending.ghostFlags | GHOST_FLAG_NO_WAIT;
    CGhost* ghost =
        (pending.mode & PENDING_MODE_AT_POSITION)
            ? AvGhostCreate(m, pending.seqId, pending.duration, pending.position, flags)
            : AvGhostCreateAtAgent(m, pending.seqId, pending.duration, pending.owner->Agent(), flags);
    if (!ghost)
        AssertFailed("ghost", __FILE__, __LINE__);
    // A ghost placed at a position stays independent of the owner: it is neither attached here nor
    // aimed at the target.
    if (!(pending.mode & PENDING_MODE_AT_POSITION)) {
        const uint32_t modelFlags = ModelGetSkeletonFlags(m);
        if ((pending.mode & PENDING_MODE_ATTACH) || (modelFlags & MODEL_FLAG_FOLLOW) ||
            (pending.ghostFlags & GHOST_FLAG_WATER_EFFECT) || (g & GEOMETRY_BEAM))
            AvGhostAttach(ghost, pending.owner->Agent());
        // The target may have gone while the request waited for its file, so it is checked again
        // here. Beam geometry wins over the face flag when a model has both.
        if (pending.target && AgentIsValid(pending.target)) {
            if (g & GEOMETRY_BEAM)
                AvGhostSetBeamTarget(ghost, pending.target);
            else if (modelFlags & MODEL_FLAG_FACE)
                AvGhostFaceAgent(ghost, pending.target);
        }
    }
    if (pending.teamColor)
        AvGhostSetTeamColor(ghost, pending.teamColor);
    // A pick radius of 14 gives scale 1, and 21 gives 1.5.
    if (pending.mode & PENDING_MODE_SCALE)
        AvGhostSetScale(ghost, pending.owner->PickRadius() * (1.0f / 14.0f));
    ModelClose(m);
}

void PendingFree(PendingGhost* pending) {
    pending->link.Unlink();
    DEL(pending);
}

}  // namespace

// First of three steps: create, fill in with SetPendingGhost, then hand over to
// SubmitPendingGhost. The name is copied, so the caller's buffer may be short-lived.
PendingGhost* CreatePendingGhost(CChar* owner, const char16_t* filename, uint32_t seqId, float duration,
                                 uint32_t mode) {
    PendingGhost* pending = NEW(PendingGhost);
    pending->owner = owner;
    StrCopy(pending->filename, filename, 260);
    pending->seqId = seqId;
    pending->duration = duration;
    pending->mode = mode;
    return pending;
}

void SetPendingGhost(PendingGhost* pending, uint32_t teamColor, uint32_t ghostFlags, uint32_t modelFlags,
                     const Vec3& position, AgentId target) {
    pending->teamColor = teamColor;
    pending->ghostFlags = ghostFlags;
    pending->modelFlags = modelFlags;
    pending->position = position;
    pending->target = target;
}

// Takes ownership: the request is either queued or built and deleted before the return, so the
// caller must not touch the pointer afterwards.
void SubmitPendingGhost(PendingGhost* pending) {
    pending->fileId = ExtractArchiveFileId(pending->filename);
    if (pending->fileId && !s_fileReady(pending->filename)) {
        // The id is enough to make the path again. An empty name also trips the assertion in
        // PendingBuild if a queued request were built without that step.
        pending->filename[0] = 0;
        s_pending.LinkTail(pending);
        return;
    }
    PendingBuild(*pending);
    DEL(pending);
}

// ---- Linked objects ----

uint32_t CChar::LinkKeyFor(uint32_t type, HModel model, uint32_t i) const {
    // Fixed types map straight to a key and the rest ask the model. The answer also depends on the
    // current animation data, so the same object can get another key once that data changes;
    // FreeLinkObject computes the key again and therefore has to run before such a change.
    uint32_t key;
    switch (type) {
        case 0:
        case 9:
            key = MODEL_MAIN_HAND_LINK_KEY;
            break;
        case 2:
            key = 0x9A20;
            break;
        case 3:
            key = KEY_FALLBACK;
            break;
        case 4:
        case 5:
        case 7:
            key = i ? MODEL_MAIN_HAND_LINK_KEY : MODEL_OFF_HAND_LINK_KEY;
            break;
        case 8:
            key = MODEL_OFF_HAND_LINK_KEY;
            break;
        case 10:
            key = 0x2AE38F;
            break;
        default:
            key = ModelGetLinkKey(model);
            if (!key)
                return KEY_FALLBACK;
            break;
    }
    if (!AvCharAnimHasAttachPoint(static_cast<const CAnimData*>(CurrentAnimData()), key))
        return KEY_FALLBACK;
    return key;
}

void CChar::AddLinkObject(uint32_t type, uint32_t key, const char16_t* fileName, float scale,
                          uint32_t flags) {
    if (IsDead() || !m_model)
        return;
    // The readiness test comes before anything is allocated, so a refused request leaves no trace.
    if (!(flags & LINK_FLAG_UNLOADED) && !ModelPreload(fileName))
        return;
    // Objects that are fading out do not count as duplicates, so a state that returns during the
    // fade gets a fresh object at once.
    if (flags & LINK_FLAG_UNIQUE)
        for (LinkObject* o = m_linkList.Head(); o; o = m_linkList.Next(o))
            if (o->type == type && o->key == key && !o->detaching)
                return;
    // A skeleton scale other than 1 replaces the caller's scale and is not multiplied with it: a
    // caller's 2 on a skeleton of 0.5 gives 0.5.
    const float skeleton = ModelGetSkeletonScale(m_model);
    if (skeleton != 1.0f)
        scale = skeleton;
    LinkObject* object = NEW(LinkObject);
    object->type = type;
    object->key = key;
    m_linkList.LinkTail(object);
    for (uint32_t i = 0; i < LinkModelCount(type); ++i) {
        HModel model = ModelCreate(fileName, Vec3{0, 0, 0}, 2);
        if (scale != 1.0f && scale != 0.0f)
            ModelSetScale(model, scale);
        ModelSetRenderGroup(model, GHOST_RENDER_GROUP);
        ModelLink(m_model, LinkKeyFor(type, model, i), model, 2);
        // This handle stays open for the life of the object; FreeLinkObject unlinks and closes it.
        object->models[i] = model;
    }
}

namespace {

// Stops the emitters of both models and returns the longest remaining life, so 0.5 and 1.2 give
// 1.2. Zero means there is nothing to wait for.
float LinkStopEmitters(LinkObject* object) {
    float t = 0;
    for (HModel model : object->models)
        if (model) {
            const float life = AvStopEmitters(model, false);
            if (life > t)
                t = life;
        }
    return t;
}

}  // namespace

static void FreeLinkObject(CChar* view, LinkObject* object) {
    for (uint32_t i = 0; i < 2; ++i)
        if (HModel model = object->models[i]) {
            // The index must be the one used when linking, because for the two-handed types it
            // selects the hand. If the view has no model, closing the handle is all that is left
            // to do.
            if (view->Model())
                ModelUnlink(view->Model(), view->LinkKeyFor(object->type, model, i), model);
            ModelClose(model);
        }
    object->link.Unlink();
    DEL(object);
}

// Begins the removal. Objects with live particles are marked as detaching and stay linked until
// the trigger's time is up; the others are freed now.
void CChar::RemoveLinkObjects(uint32_t type, uint32_t key) {
    for (LinkObject* o = m_linkList.Head(); o;) {
        // The successor is read first because FreeLinkObject deletes o.
        LinkObject* next = m_linkList.Next(o);
        if (o->type == type && o->key == key && !o->detaching) {
            const float t = LinkStopEmitters(o);
            if (t > 0) {
                o->detaching = 1;
                AddTrigger(t, LINK_TRIGGER_FADED, type, key);
            } else {
                FreeLinkObject(this, o);
            }
        }
        o = next;
    }
}

void CChar::RemoveAllLinkObjectsExcept(bool immediate, uint32_t exceptType) {
    for (LinkObject* o = m_linkList.Head(); o;) {
        LinkObject* next = m_linkList.Next(o);
        if (o->type != exceptType) {
            const float t = LinkStopEmitters(o);
            if (!immediate && t > 0) {
                // An object that is already fading has its trigger, so a second one is not added.
                if (!o->detaching) {
                    o->detaching = 1;
                    AddTrigger(t, LINK_TRIGGER_FADED, o->type, o->key);
                }
            } else {
                FreeLinkObject(this, o);
            }
        }
        o = next;
    }
}

// Matches by type and key, not by object. Objects that are not detaching are passed over, so one
// added under the same pair during the fade survives.
void CChar::RemoveDetachingLinkObjects(uint32_t type, uint32_t key) {
    for (LinkObject* o = m_linkList.Head(); o;) {
        LinkObject* next = m_linkList.Next(o);
        if (o->type == type && o->key == key && o->detaching)
            FreeLinkObject(this, o);
        o = next;
    }
}

// Each removal may free several objects, so the list is searched afresh after each.
static void RemoveBangsExcept(CChar* view, uint32_t keep, bool keepOne) {
    // The loop ends because RemoveLinkObjects either frees the found object or marks it as
    // detaching, and both take it out of the search.
    for (;;) {
        LinkObject* found = nullptr;
        for (LinkObject* o = view->m_linkList.Head(); o && !found; o = view->m_linkList.Next(o))
            if (o->type == LINK_TYPE_BANG && !o->detaching && !(keepOne && o->key == keep))
                found = o;
        if (!found)
            return;
        view->RemoveLinkObjects(LINK_TYPE_BANG, found->key);
    }
}

void CChar::SetBang(uint32_t bangId) {
    if (bangId >= 8) {
        // The bang id is the server's: an unknown one keeps whatever marker shows.
        LogMsg(LOG_ERROR, "(AgentId=%u) bang %u is unknown: the marker is kept", m_agent, bangId);
        return;
    }
    const uint32_t record = RecordFlags();
    // Flag 0x40 wins when both are set. Bang 1 with flag 0x80 alone takes column 2, file 330419.
    const uint32_t column = (record & RECORD_FLAG_BANG_A) ? 1 : (record & RECORD_FLAG_BANG_B) ? 2 : 0;
    // The marker with the same id is left alone, and the unique flag below then makes
    // AddLinkObject return early, so repeating a bang does not restart it.
    RemoveBangsExcept(this, bangId, true);
    char16_t path[3];
    MakeArchiveFilePath(s_npcBang[bangId].file[column], path);
    AddLinkObject(LINK_TYPE_BANG, bangId, path, 1.0f, LINK_FLAG_UNIQUE | LINK_FLAG_UNLOADED);
    m_charFlags |= CHAR_FLAG_BANG;
    AvManagerRefreshNameMarks(this);
}

void CChar::ClearBang() {
    // Bang 0 is a valid id, so the flag, not the key, says that none is kept.
    RemoveBangsExcept(this, 0, false);
    m_charFlags &= ~CHAR_FLAG_BANG;
    AvManagerRefreshNameMarks(this);
}

void CChar::PlayEffectFile(uint32_t fileId, AgentId target) {
    if (!fileId)
        return;
    char16_t path[3];
    MakeArchiveFilePath(fileId, path);
    PlayEffectPath(path, target);
}

// Asks for linking first. If PendingBuild cannot link, the ghost is made at the owner's agent,
// which is why the position can stay zero.
void CChar::PlayEffectPath(const char16_t* fileName, AgentId target) {
    PendingGhost* pending = CreatePendingGhost(this, fileName, 0, 0, PENDING_MODE_LINK);
    SetPendingGhost(pending, 0, 0, (m_charFlags & CHAR_FLAG_FOLLOWED) ? 0x8 : 0, Vec3{0, 0, 0}, target);
    SubmitPendingGhost(pending);
}

}  // namespace IAgentView

using IAgentView::CChar;
using IAgentView::PendingGhost;

void AvCharPendingTick() {
    for (PendingGhost* p = IAgentView::s_pending.Head(); p;) {
        PendingGhost* next = IAgentView::s_pending.Next(p);
        if (!p->fileId)
            AssertFailed("curr->fileId", __FILE__, __LINE__);
        char16_t path[3];
        MakeArchiveFilePath(p->fileId, path);
        if (IAgentView::s_fileReady(path)) {
            StrCopy(p->filename, path, 260);
            // The request leaves the list before it is built, so the list does not hold it while
            // PendingBuild runs.
            p->link.Unlink();
            IAgentView::PendingBuild(*p);
            DEL(p);
        }
        p = next;
    }
}

void AvCharPendingRemove(CChar* owner) {
    for (PendingGhost* p = IAgentView::s_pending.Head(); p;) {
        PendingGhost* next = IAgentView::s_pending.Next(p);
        // Requests aimed at this character go as well as its own. A target of 0 means none, so
        // without the test of Agent() an owner with id 0 would drop every untargeted request.
        if (p->owner == owner || (owner->Agent() && p->target == owner->Agent()))
            IAgentView::PendingFree(p);
        p = next;
    }
}

uint32_t AvCharPendingCount() {
    uint32_t n = 0;
    for (PendingGhost* p = IAgentView::s_pending.Head(); p; p = IAgentView::s_pending.Next(p))
        ++n;
    return n;
}

void AvCharPendingShutdown() {
    while (PendingGhost* p = IAgentView::s_pending.Head())
        IAgentView::PendingFree(p);
}

// Null restores ModelPreload. This affects the pending list alone; AddLinkObject calls
// ModelPreload directly.
void AvCharPendingSetReadyProc(uint32_t (*proc)(const char16_t* fileName)) {
    IAgentView::s_fileReady = proc ? proc : ModelPreload;
}

void AvCharLinkSetHooks(IAgentView::AvCharHooks* h) {
    h->LinkObjectAdd = [](CChar* view, uint32_t type, uint32_t key, uint32_t fileId, float scale,
                          uint32_t flags) {
        if (!fileId)
            return;
        char16_t path[3];
        MakeArchiveFilePath(fileId, path);
        view->AddLinkObject(type, key, path, scale, flags);
    };
    h->LinkObjectsRemove = [](CChar* view, uint32_t type, uint32_t key, uint32_t) {
        view->RemoveLinkObjects(type, key);
    };
    // Frees at once without a fade, and spares objects of link type 11.
    h->LinkObjectsClear = [](CChar* view) { view->RemoveAllLinkObjectsExcept(true, 11); };
    h->PendingGhostAdd = [](CChar* view, uint32_t fileId, uint32_t mode, uint32_t modelFlags,
                            uint32_t ghostFlags, AgentId target, uint32_t sequenceId, const Vec3* position) {
        if (!fileId)
            return;
        char16_t path[3];
        MakeArchiveFilePath(fileId, path);
        // A given position wins over the mode. Without one, mode 0 attaches the ghost to the
        // character, and other modes create it at the character's agent without asking for
        // attachment.
        uint32_t pendingMode = 0;
        if (position)
            pendingMode = IAgentView::PENDING_MODE_AT_POSITION;
        else if (mode == 0)
            pendingMode = IAgentView::PENDING_MODE_ATTACH;
        IAgentView::PendingGhost* pending =
            IAgentView::CreatePendingGhost(view, path, sequenceId, 0, pendingMode);
        IAgentView::SetPendingGhost(pending, 0, ghostFlags, modelFlags,
                                    position ? *position : view->Position(), target);
        IAgentView::SubmitPendingGhost(pending);
    };
    h->PendingGhostsRemove = [](CChar* view) { AvCharPendingRemove(view); };
}
