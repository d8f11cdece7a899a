// What players mark on the compass: lines drawn here and by the party, pings, the path, the icons of
// the placed command flags, and the flag commands sent to the game server.
#include "Game/Ui/Game/Compass/Compass.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/HashBytes.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Map/Map.h"
#include "Engine/Sound/Sound.h"
#include "Game/AgentView/AgentView.h"
#include "Game/AgentView/AvItem.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Game/GmCam.h"
#include "Game/Ui/Ui.h"

#include <cmath>
#include <new>

namespace {

constexpr uint32_t CANVAS_LINE_FILE = 50465;
constexpr uint32_t CANVAS_DOT_FILE = 50468;
constexpr uint32_t CANVAS_RING_FILE = 49225;
constexpr uint32_t CANVAS_PING_SOUND = 63533;
constexpr uint32_t CANVAS_FLAG_SOUND = 50466;
constexpr uint32_t CANVAS_MATERIAL_FLAGS = 0x20003E0;
constexpr uint32_t CANVAS_GROUP = 6;
constexpr uint32_t CANVAS_FVF_LINE = 0x109;
constexpr uint32_t CANVAS_FVF_ICON = 0x101;
// Used twice: as the least time between knots recorded while drawing, and as the spacing at which
// received knots appear.
constexpr uint32_t CANVAS_KNOT_MS = 25;
// At one knot per 25 ms, 250 ms gather about 10 knots, which fits in one message of 16.
constexpr uint32_t CANVAS_SEND_MS = 250;
// In seconds, like the ages; the constants ending in MS are in milliseconds.
constexpr float CANVAS_KNOT_LIFE = 5.0f;
constexpr float CANVAS_PING_LIFE = 3.0f;
constexpr uint32_t CANVAS_MAX_PINGS = 8;
constexpr uint32_t CANVAS_BUCKETS = 8;
// World units per step of a sent coordinate. Rounding moves a knot by at most 48 units on each
// axis.
constexpr float CANVAS_QUANTUM = 96.0f;
constexpr float CANVAS_HALF_WIDTH = 1.92f;
constexpr uint32_t CANVAS_RED = 0xFFFF0000;
constexpr uint32_t CANVAS_WHITE = 0xFFFFFFFF;
constexpr uint32_t CANVAS_PATH_COLOR = 0xFFFFFF20;
// Serves as both sender and stroke id of the path, which keeps it apart from the lines drawn here,
// whose sender is 0.
constexpr uint32_t CANVAS_PATH_KEY = 0xFFFFFFFF;
// Knots of every stroke together: keeps the ribbon (2 (4P - 3S) vertices) well within the 65,536
// vertices that 16-bit indices reach, whatever party members send.
constexpr uint32_t COMPASS_MAX_KNOTS = 4096;
// Also the size of the knot array in CanvasSentBatch, so the two stay in step.
constexpr uint32_t CANVAS_MAX_SEND = 16;

// Position in world units, so a line stays on the ground while the compass moves and turns. The
// age is in seconds.
struct CanvasKnot {
    // Time in milliseconds at which a received knot has fully appeared. Knots drawn here carry 0,
    // and it is not read for them.
    uint32_t due;
    float age;
    float x, y;
};

// Identified by sender and id together, with sender 0 for lines drawn here. It is built in memory
// from MemAlloc, so it needs its destructor called before MemFree.
struct CompassStroke {
    uint32_t sender;
    uint32_t id;
    uint32_t color;
    TArray<CanvasKnot> knots{16};
};

// Owns the dot, the ring and the sound, yet is copied as plain data. After a copy only one of the
// two may be passed to CanvasFreePing.
struct CanvasPing {
    float age;
    // 0 for a ping at a fixed point; otherwise the ping ends early once the agent is no longer
    // valid.
    AgentId agent;
    uint32_t color;
    CompassQuad dot;
    HGrModel ring;
    float x, y;
    HSound sound;
    uint32_t follow;
};

// Holds a world position that is projected anew on each update. The quad may be empty even while
// the icon counts as shown, if no image list was given.
struct CanvasFlagIcon {
    CompassQuad quad;
    Rect uv;
    float x, y;
    // -1 while the flag is not shown; CanvasShowIcon relies on this to know when to build the
    // quad.
    int32_t image;
};

void CanvasCloseModel(HGrModel model) {
    if (model)
        FrameGetModelOps().close(model);
}

void CanvasCloseHandle(const void* handle) {
    HandleCloseSafe(reinterpret_cast<HandleRec*>(const_cast<void*>(handle)));
}

}  // namespace

// ---- Quads written in place ----

bool CompassQuadCreate(CompassQuad* quad, HGrMaterial material) {
    *quad = {};
    // The quad stays empty here, and CompassQuadSet and CompassQuadFree accept it in that state.
    if (!material)
        return false;
    quad->set = GrDynasetCreate(0x109, 0);
    const HGrGeoset geometry = reinterpret_cast<HGrGeoset>(quad->set);
    quad->model = quad->set ? GrModelCreate(1, &geometry, &material, nullptr, nullptr) : nullptr;
    if (!quad->model) {
        // Frees a half-made quad, so afterwards it is either complete or empty.
        CompassQuadFree(quad);
        return false;
    }
    GrModelSetRenderGroup(quad->model, 6);
    return true;
}

// Rewrites the four corners and both triangles on each call, so a moving or fading quad needs no
// new model.
void CompassQuadSet(CompassQuad* quad, const Vec2& centre, float half, float angle, uint32_t color,
                    const Rect& uv) {
    if (!quad->set)
        return;
    // Turned about (0, 0, -1): clockwise as the frame shows it.
    const float c = std::cos(angle), s = std::sin(angle);
    // Turns a corner by the angle, then scales and moves it. At a quarter turn the corner (1, 1)
    // goes to (1, -1), which is clockwise with y up.
    auto corner = [&](float x, float y, float u, float v) {
        return CompassRibbonVertex{
            centre.x + half * (x * c + y * s), centre.y + half * (y * c - x * s), 0, color, u, v};
    };
    // The lock can fail, in which case the old corners stay.
    if (auto* v = static_cast<CompassRibbonVertex*>(GrDynasetLockVertices(quad->set, 4))) {
        // Order is top left, top right, bottom left, bottom right. y points up and v down, so the
        // top corners take uv.y0.
        v[0] = corner(-1, 1, uv.x0, uv.y0);
        v[1] = corner(1, 1, uv.x1, uv.y0);
        v[2] = corner(-1, -1, uv.x0, uv.y1);
        v[3] = corner(1, -1, uv.x1, uv.y1);
    }
    GrDynasetUnlockVertices(quad->set, {0, 0, 0}, {256, 256, 256});
    if (uint16_t* indices = GrDynasetLockIndices(quad->set, 6)) {
        // Two triangles that share the edge from corner 1 to corner 2.
        const uint16_t order[6] = {0, 1, 2, 2, 1, 3};
        std::memcpy(indices, order, sizeof(order));
    }
    GrDynasetUnlockIndices(quad->set);
}

// Empties the quad after closing its handles, so a second call finds nothing left to close twice.
void CompassQuadFree(CompassQuad* quad) {
    if (quad->model)
        FrameGetModelOps().close(quad->model);
    HandleCloseSafe(reinterpret_cast<HandleRec*>(quad->set));
    *quad = {};
}

namespace {

// Replaces the alpha byte and keeps the colour. The value is rounded down and limited to 0 to 255:
// 127.5 on 0xFFFF0000 gives 0x7FFF0000.
uint32_t CanvasWithAlpha(uint32_t color, float alpha) {
    const float a = std::floor(alpha);
    const uint32_t byte = a <= 0 ? 0 : a >= 255 ? 255 : uint32_t(a);
    return (color & 0x00FFFFFF) | byte << 24;
}

// True for either sign; an infinite coordinate is how a missing flag is written.
bool CanvasIsInfinite(float v) {
    return std::isinf(v);
}

}  // namespace

// Knots this compass sent, for telling its own line when the server hands it back as a party
// member's (it does, to every member, the drawer included).
struct CanvasSentBatch {
    uint32_t strokeId;
    uint32_t count;
    uint32_t sentMs;
    CharMsgKnot knots[CANVAS_MAX_SEND];
};
// At a batch each 250 ms, 32 batches cover 8 seconds of steady drawing, so this limit is met
// before the one of 10 seconds.
constexpr uint32_t CANVAS_SENT_KEPT = 32;
constexpr uint32_t CANVAS_SENT_MS = 10000;

// Mouse input and received lines fill the strokes in world units. Each update ages them, projects
// them into points and intensities, builds the ribbon, and copies it into lineSet, which lineModel
// draws. Pings and flag icons have models of their own, handed to the frame by
// CompassCanvasSetLayers.
struct CompassCanvas {
    CanvasFlagIcon icons[AI_COMMAND_FLAGS];
    // Oldest first, so batches that are too old are dropped from the front.
    TArray<CanvasSentBatch> sent;
    HGrDynaset lineSet;
    HFrame frame;
    TArray<uint32_t> freeIds;  // a FIFO: taken from the front
    HFrameImageList flagImages;
    uint32_t lastKnotTime;
    uint32_t lastUpdateTime;
    HGrModel lineModel;
    bool drawing;
    // The next id to use when freeIds is empty; it starts just past the ids put there at creation.
    uint32_t nextStrokeId;
    TArray<CanvasPing> pings;
    // The disc's rectangle within the frame. Projection works from the disc's own corner, and y0
    // is added when vertices are written.
    GrRect disc;
    uint32_t currentStrokeId;
    TArray<CompassStroke*> buckets[CANVAS_BUCKETS];
    // Quantised knots of the current stroke that wait for the send timer. They carry no id of
    // their own, so currentStrokeId must not change while any are waiting.
    TArray<CharMsgKnot> pending;
    // Milliseconds left until pending knots are sent.
    int32_t sendTimer;
    // points and intensities run in parallel, one entry per projected knot. colors and knotCounts
    // run in parallel too, one entry per stroke that is drawn.
    TArray<Vec2> points;
    TArray<float> intensities;
    TArray<uint32_t> colors;
    TArray<uint32_t> knotCounts;
    TArray<CompassRibbonVertex> ribbon;
    TArray<uint16_t> ribbonIndices;
    // Keeps the message about the knot limit to one for the life of the canvas.
    bool capLogged;

    float W() const { return disc.x1 - disc.x0; }
    float H() const { return disc.y1 - disc.y0; }
};

namespace {

// Hashes both halves of the key, so strokes with the same id from different senders can fall into
// different buckets.
uint32_t CanvasBucket(uint32_t sender, uint32_t id) {
    const uint32_t key[2] = {sender, id};
    return HashBytes(key, 8) % CANVAS_BUCKETS;
}

CompassStroke* CanvasFind(const CompassCanvas* canvas, uint32_t sender, uint32_t id) {
    for (CompassStroke* stroke : canvas->buckets[CanvasBucket(sender, id)])
        if (stroke->sender == sender && stroke->id == id)
            return stroke;
    return nullptr;
}

// Does not look for a stroke with the same key: CanvasFind would keep returning the earlier one.
// Callers make sure the key is free.
CompassStroke* CanvasAddStroke(CompassCanvas* canvas, uint32_t sender, uint32_t id, uint32_t color) {
    CompassStroke* stroke = new (MemAlloc(sizeof(CompassStroke), 0, __FILE__, __LINE__)) CompassStroke;
    stroke->sender = sender;
    stroke->id = id;
    stroke->color = color;
    canvas->buckets[CanvasBucket(sender, id)].Add(stroke);
    return stroke;
}

// Own stroke ids go back to the free FIFO.
void CanvasDeleteStroke(CompassCanvas* canvas, CompassStroke* stroke) {
    // Deleting changes this bucket, so it must not happen while a loop is walking the same bucket.
    TArray<CompassStroke*>& bucket = canvas->buckets[CanvasBucket(stroke->sender, stroke->id)];
    for (uint32_t i = 0; i < bucket.Count(); ++i)
        if (bucket[i] == stroke) {
            bucket.DeleteRange(i, 1);
            break;
        }
    // The id goes to the back of the queue, so a freed id is reused as late as possible.
    if (stroke->sender == 0)
        canvas->freeIds.Add(stroke->id);
    stroke->~CompassStroke();
    MemFree(stroke);
}

// Counts the strokes of each sender, the own lines and the path included, because they share one
// ribbon.
uint32_t CanvasKnotTotal(const CompassCanvas* canvas) {
    uint32_t total = 0;
    for (const TArray<CompassStroke*>& bucket : canvas->buckets)
        for (const CompassStroke* stroke : bucket)
            total += stroke->knots.Count();
    return total;
}

CharMsgKnot CanvasQuantise(const Vec2& w) {
    const CharDrawKnot q = CompassQuantise(w);
    return {q.x, q.y};
}

// Preset to no command, so an unanswered message counts as nothing selected.
uint32_t CanvasSelected(HFrame compass) {
    uint32_t selected = COMPASS_NO_COMMAND;
    FrameSendMsg(compass, COMPASS_MSG_GET_SELECTED, nullptr, &selected);
    return selected;
}

// Flags go to the game server only on explorable maps.
void CanvasSendFlag(uint32_t flag, const AgentPosition& position) {
    if (MissionCliGetMap() != MISSION_MAP_GAME)
        return;
    if (!(flag < AI_COMMAND_FLAGS))
        AssertFailed("aiFlag < AI_COMMAND_FLAGS", __FILE__, __LINE__);
    // Flag 0 moves the whole party; the others go to one hero.
    if (flag == 0) {
        CharCliSetFlagAll(position);
        return;
    }
    // A hero that left since its flag was chosen has nothing to send to.
    if (const AgentId hero = CompassCommandGetHeroAgent(flag))
        CharCliAgentSetFlag(hero, position);
}

// Does nothing without a selected command. Nothing is drawn here either: the icon appears when the
// change comes back through CompassCanvasOnFlagChanged.
void CanvasSendSelected(HFrame compass, const AgentPosition& position) {
    const uint32_t selected = CanvasSelected(compass);
    if (selected < AI_COMMAND_FLAGS)
        CanvasSendFlag(selected, position);
}

// Overwrites the quad without freeing it, so the icon must be hidden beforehand.
void CanvasMakeFlagIcon(const CompassCanvas* canvas, uint32_t image, CanvasFlagIcon* icon) {
    icon->quad = {};
    if (!canvas->flagImages)
        return;
    Vec2 size, pos;
    HGrMaterial material = FrameImageListGetImage(canvas->flagImages, image, &size, &pos);
    CompassQuadCreate(&icon->quad, material);
    CanvasCloseHandle(material);
    // The image is one part of a shared texture: its position and size there become the two
    // corners of the quad's texture rectangle.
    icon->uv = {pos.x, pos.y, pos.x + size.x, pos.y + size.y};
}

// Image f for the party flag and heroes 1 to 3, hero 1's image for heroes 4 to 7; 4 more when
// highlighted.
uint32_t CanvasFlagImage(uint32_t flag, bool highlighted) {
    // Flag 3 gives image 3; flag 5 highlighted gives 1 + 4 = 5.
    return (flag < 4 ? flag : 1) + (highlighted ? 4 : 0);
}

// A flag already shown is only moved and keeps its image; highlighted counts only when the icon is
// first made.
void CanvasShowIcon(CompassCanvas* canvas, uint32_t flag, float x, float y, bool highlighted) {
    CanvasFlagIcon& icon = canvas->icons[flag];
    if (icon.image < 0) {
        icon.image = int32_t(CanvasFlagImage(flag, highlighted));
        CanvasMakeFlagIcon(canvas, uint32_t(icon.image), &icon);
    }
    icon.x = x;
    icon.y = y;
}

void CanvasHideIcon(CompassCanvas* canvas, uint32_t flag) {
    CanvasFlagIcon& icon = canvas->icons[flag];
    CompassQuadFree(&icon.quad);
    // An image of -1 makes the next CanvasShowIcon build the quad again.
    icon = {{}, {0, 0, 0, 0}, 0, 0, -1};
}

// Leaves the ring and sound handles in the struct, so the caller has to drop or overwrite the
// entry right away.
void CanvasFreePing(CanvasPing& ping) {
    CompassQuadFree(&ping.dot);
    CanvasCloseModel(ping.ring);
    if (ping.sound)
        SndCloseHandle(ping.sound);
}

// With an agent the ping follows it, and the given point is replaced at the next update. While
// eight pings are live, a further one is dropped.
void CanvasAddPing(CompassCanvas* canvas, const Vec2& at, uint32_t color, AgentId agent) {
    if (canvas->pings.Count() >= CANVAS_MAX_PINGS)
        return;
    CanvasPing ping = {0, agent, color, {}, nullptr, at.x, at.y, nullptr, agent ? 1u : 0u};
    HGrMaterial dotMaterial = CompassArtMaterial(CANVAS_DOT_FILE, 32, 4, 410, 0);
    CompassQuadCreate(&ping.dot, dotMaterial);
    CanvasCloseHandle(dotMaterial);
    const float w = canvas->W(), h = canvas->H();
    HGrMaterial ringMaterial = CompassArtMaterial(CANVAS_RING_FILE, 32, 4, 2458, 0);
    // At its place: the frame places its models by translation alone.
    ping.ring = GrModelCreateDisc({w / 2, canvas->disc.y0 + h / 2, 0}, COMPASS_RIM * std::min(w, h), 16, 1,
                                  ringMaterial);
    CanvasCloseHandle(ringMaterial);
    if (ping.ring)
        GrModelSetRenderGroup(ping.ring, CANVAS_GROUP);
    // A hidden compass still gets the ping, but without a sound.
    if (FrameIsVisible(canvas->frame)) {
        char16_t path[3];
        MakeArchiveFilePath(CANVAS_PING_SOUND, path);
        ping.sound = SndPlay(path, 0);
    }
    // The array's copy now owns the dot, the ring and the sound.
    canvas->pings.Add(ping);
    FrameInvalidateContent(canvas->frame);
}

void CanvasUpdatePings(CompassCanvas* canvas, const Vec2& c, const Vec2& u, float dt) {
    const float w = canvas->W(), h = canvas->H();
    bool removed = false;
    // The index advances only at the end of the body: after a removal the same place holds another
    // ping, which still has to be handled.
    for (uint32_t i = 0; i < canvas->pings.Count();) {
        CanvasPing& ping = canvas->pings[i];
        ping.age += dt;
        if (ping.age > CANVAS_PING_LIFE || (ping.agent && !AvValidate(ping.agent))) {
            CanvasFreePing(ping);
            const uint32_t last = canvas->pings.Count() - 1;
            // The last ping fills the gap, so the order is not kept. The entry it overwrites has
            // already been freed.
            if (i != last)
                canvas->pings[i] = canvas->pings[last];
            canvas->pings.SetCount(last);
            removed = true;
            continue;
        }
        float k = 1;
        // Following pings take their position afresh each time. Their factor of 2 doubles the
        // texture scale, which draws the ring at half the size.
        if (ping.follow) {
            Vec3 p;
            AvGetPosition(&p, ping.agent);
            ping.x = p.x;
            ping.y = p.y;
            k = 2;
        }
        // Starts again each second, so a ping pulses three times in its life of three seconds.
        const float phase = std::fmod(ping.age, 1.0f);
        const float alpha = float(ping.color >> 24);
        if (ping.ring) {
            // The ring fades as it grows: with full alpha at phase 0.5, 255 * 0.75 gives 191.
            GrModelSetColor(ping.ring, CanvasWithAlpha(ping.color, alpha * (1 - phase * phase)));
            // Grows with the phase, at 0.4 of the size after the first pulse. At age 1.5 it is 0.5
            // * 0.4 = 0.2, so a fixed ping gets a texture scale of 5.
            float s = phase;
            if (ping.age > 1)
                s *= 0.4f;
            // Phase is 0 at the start of a pulse, and the scale below divides by s.
            s = std::max(s, 0.001f);
            const float dx = (ping.x - c.x) / COMPASS_RANGE, dy = (ping.y - c.y) / COMPASS_RANGE;
            const Vec3 half = {0.5f, 0.5f, 0}, back = {-0.5f, -0.5f, 0};
            // The offset from the centre is turned by the up vector as in CompassProject. The disc
            // mesh stays in place; moving its texture moves the ring.
            const Vec3 shift = {0.5f * (dx * u.y - dy * u.x), 0.5f * (dx * u.x + dy * u.y), 0};
            GrTransformPush(GR_TRANSFORM_TEXTURE);
            GrTransformIdentity(GR_TRANSFORM_TEXTURE);
            // Together with the opposite shift after the scale, this scales the texture about its
            // middle instead of its corner.
            GrTransformTranslate(GR_TRANSFORM_TEXTURE, &half);
            GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, k / s);
            GrTransformTranslate(GR_TRANSFORM_TEXTURE, &back);
            GrTransformTranslate(GR_TRANSFORM_TEXTURE, &shift);
            GrModelSetTextureTransform(ping.ring, 0);
            GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
        }
        Vec2 at;
        // Clamped, so a ping out of range shows at the edge in its direction.
        CompassProject({ping.x, ping.y}, c, u, COMPASS_INNER, w, h, true, &at);
        // The dot stays at full strength for two seconds and fades over the third: at age 2.5 it
        // has 0.75 of its alpha.
        CompassQuadSet(&ping.dot, {at.x, canvas->disc.y0 + at.y}, 9.6f, 0,
                       CanvasWithAlpha(ping.color, alpha * (ping.age <= 2 ? 1 : 1 - phase * phase)),
                       {0, 0, 1, 1});
        ++i;
    }
    if (removed)
        FrameInvalidateContent(canvas->frame);
}

void CanvasSend(CompassCanvas* canvas) {
    // A stall can leave more knots than one message holds: they go in order, 16 a message.
    for (uint32_t first = 0; first < canvas->pending.Count(); first += CANVAS_MAX_SEND) {
        // With 20 knots pending the first message takes 16 and the second 4.
        const uint32_t count = std::min(CANVAS_MAX_SEND, canvas->pending.Count() - first);
        CharCliSend43(canvas->currentStrokeId, count, canvas->pending.Ptr() + first);
        const uint32_t now = TimeGetMs();
        // Makes room for the new batch and drops those too old to match. The unsigned difference
        // stays right when the millisecond clock wraps.
        while (canvas->sent.Count() &&
               (canvas->sent.Count() >= CANVAS_SENT_KEPT || now - canvas->sent[0].sentMs > CANVAS_SENT_MS))
            canvas->sent.DeleteOrdered(0);
        // Kept so that CompassCanvasAddRemoteLine can recognise this batch when it comes back.
        CanvasSentBatch batch = {canvas->currentStrokeId, count, now, {}};
        std::copy(canvas->pending.Ptr() + first, canvas->pending.Ptr() + first + count, batch.knots);
        canvas->sent.Add(batch);
    }
    // An empty list also lets CompassCanvasPress begin the next stroke.
    canvas->pending.Clear();
}

}  // namespace

// ---- Coordinates ----

HGrMaterial CompassArtMaterial(uint32_t fileId, uint32_t textureFlags, uint32_t op, uint32_t arg,
                               uint32_t sort) {
    char16_t path[3];
    MakeArchiveFilePath(fileId, path);
    HGrTexture texture = GrTextureCreateFromFile(path, textureFlags);
    const int32_t transform = 0;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &arg, nullptr, &transform, CANVAS_MATERIAL_FLAGS, sort);
    // Closed once the material has been made from it. The caller gets the material and has to
    // close that in turn.
    CanvasCloseHandle(texture);
    return material;
}

// Gives steps of 96 units: 1000 / 96 rounds to 10, which a receiver turns back into 960.
CharDrawKnot CompassQuantise(const Vec2& world) {
    return {MathRoundToInt(world.x / CANVAS_QUANTUM), MathRoundToInt(world.y / CANVAS_QUANTUM)};
}

// Turns world space so that up points to the top of the disc, with the centre in the middle. A
// point COMPASS_RANGE away along up lands COMPASS_RIM above the middle, in fractions of the disc.
// Writes out in each case and returns whether the point was within radius before any clamping.
bool CompassProject(const Vec2& world, const Vec2& centre, const Vec2& up, float radius, float w, float h,
                    bool clamp, Vec2* out) {
    const float nx = (world.x - centre.x) * COMPASS_RIM / COMPASS_RANGE;
    const float ny = (world.y - centre.y) * COMPASS_RIM / COMPASS_RANGE;
    *out = {(nx * up.y - ny * up.x + 0.5f) * w, (ny * up.y + nx * up.x + 0.5f) * h};
    const bool inside = nx * nx + ny * ny <= radius * radius;
    // Keeps the direction from the middle and sets the distance to radius. A point outside the
    // radius is not at the middle, so the length here is not zero.
    if (!inside && clamp) {
        float mx = out->x / w - 0.5f, my = out->y / h - 0.5f;
        float inv = mx * mx + my * my;
        MathFastInvSqrt(&inv);
        mx *= inv;
        my *= inv;
        *out = {(mx * radius + 0.5f) * w, (my * radius + 0.5f) * h};
    }
    return inside;
}

Vec2 CompassDiscToWorld(const Vec2& discPoint, float w, float h, const Vec2& c, const Vec2& u) {
    // Undoes CompassProject: the same turn backwards, which holds only for an up vector of length
    // 1. COMPASS_WORLD_PER_DISC has to match COMPASS_RANGE / COMPASS_RIM, or drawn points would
    // not lie under the pointer.
    const float nx = discPoint.x / w - 0.5f, ny = discPoint.y / h - 0.5f;
    return {c.x + (u.y * nx + u.x * ny) * COMPASS_WORLD_PER_DISC,
            c.y + (ny * u.y - u.x * nx) * COMPASS_WORLD_PER_DISC};
}

// Needs the same centre and up vector as the drawing, or lines would appear beside the mouse.
// Without a valid view agent it falls back to the world origin.
Vec2 CompassCanvasPointToWorld(const CompassCanvas* canvas, const Vec2& point) {
    Vec2 c = {0, 0}, u = {1, 0};
    const AgentId agent = AvGetViewAgent();
    if (agent && AvValidate(agent)) {
        Vec3 p;
        AvGetPosition(&p, agent);
        c = {p.x, p.y};
        // With this preference set, world +y is at the top; otherwise the top follows the camera's
        // direction.
        if (PrefGetFlag(92)) {
            u = {0, 1};
        } else {
            Vec3 offset;
            GmCamGetTargetOffset(&offset, 0);
            u = {offset.x, offset.y};
            // The camera offset has a length of its own, while the conversion to world space needs
            // a unit vector.
            MathNormalize2(&u);
        }
    }
    // Only y0 is taken off, so the disc has to start at x = 0 in the frame.
    return CompassDiscToWorld({point.x, point.y - canvas->disc.y0}, canvas->W(), canvas->H(), c, u);
}

// ---- Ribbon ----

void CompassBuildRibbon(const Vec2* p, const float* intensities, uint32_t k, uint32_t color, float w, float h,
                        TArray<CompassRibbonVertex>* vertices, TArray<uint16_t>* indices) {
    if (!(k >= 2))
        AssertFailed("knotCount >= 2", __FILE__, __LINE__);
    const Vec2 middle = {w / 2, h / 2};
    // Measured against the width alone, so it suits a disc that is as wide as it is high.
    const float pullRadius = COMPASS_INNER * w;
    Vec2 previous = {0, 0};
    bool first = true;
    // Adds two vertices, one on each side of the point, and joins them to the pair before by two
    // triangles. The first pair has nothing to join to.
    auto pair = [&](const Vec2& at, Vec2 tangent, uint32_t rgba, float v) {
        float len2 = tangent.x * tangent.x + tangent.y * tangent.y;
        // Knots that coincide give a zero tangent; it stays zero, and both vertices fall on the
        // point instead of dividing by zero.
        if (len2 > 0) {
            const float inv = 1 / std::sqrt(len2);
            tangent = {tangent.x * inv, tangent.y * inv};
        }
        // A tangent that turns back against the one before is reversed, so left and right edges
        // don't swap and twist the ribbon.
        if (tangent.x * previous.x + tangent.y * previous.y < 0)
            tangent = {-tangent.x, -tangent.y};
        previous = tangent;
        // The tangent turned by a quarter and scaled to half the line's width.
        const Vec2 o = {-CANVAS_HALF_WIDTH * tangent.y, CANVAS_HALF_WIDTH * tangent.x};
        const uint32_t base = vertices->Count();
        vertices->Add({at.x - o.x, at.y - o.y, 0, rgba, 0, v});
        vertices->Add({at.x + o.x, at.y + o.y, 0, rgba, 0.5f, v});
        if (!first) {
            // b is the first vertex of the pair before. Two knots make 5 pairs: 10 vertices and 24
            // indices.
            const uint32_t b = base - 2;
            for (uint32_t index : {b, b + 2, b + 1, b + 1, b + 2, b + 3})
                indices->Add(uint16_t(index));
        }
        first = false;
    };
    for (uint32_t i = 0; i < k; ++i) {
        const uint32_t rgba = CanvasWithAlpha(color, 255 * intensities[i]);
        // The curve needs a neighbour on either side, so the first knot stands in for the one
        // before it and the last for those after it.
        const Vec2 P0 = p[i ? i - 1 : 0], P1 = p[i], P2 = p[i + 1 < k ? i + 1 : i];
        const Vec2 P3 = i + 2 < k ? p[i + 2] : P2;
        // The coefficients of a Catmull-Rom curve from P1 to P2, for a*t^3 + b*t^2 + c*t + P1. It
        // passes through the knots: t = 0 gives P1 and t = 1 gives P2.
        const Vec2 a = {0.5f * (-P0.x + 3 * P1.x - 3 * P2.x + P3.x),
                        0.5f * (-P0.y + 3 * P1.y - 3 * P2.y + P3.y)};
        const Vec2 b = {P0.x - 2.5f * P1.x + 2 * P2.x - 0.5f * P3.x,
                        P0.y - 2.5f * P1.y + 2 * P2.y - 0.5f * P3.y};
        const Vec2 c = {0.5f * (P2.x - P0.x), 0.5f * (P2.y - P0.y)};
        // The texture's ends go to the first and last knots, and the middle is held at 0.25
        // between them.
        const float v = i == 0 ? 0 : i == k - 1 ? 0.5f : 0.25f;
        pair(P1, c, rgba, v);
        // No segment starts at the last knot.
        if (i + 1 >= k)
            continue;
        // Three points between knots; with the knot itself each segment adds four pairs, the end
        // knot one more.
        for (const float t : {0.25f, 0.5f, 0.75f}) {
            Vec2 at = {((a.x * t + b.x) * t + c.x) * t + P1.x, ((a.y * t + b.y) * t + c.y) * t + P1.y};
            const float dx = at.x - middle.x, dy = at.y - middle.y;
            const float d2 = dx * dx + dy * dy;
            // Knots are already clamped by the projection, but the curve between them can swing
            // outside, so these points are pulled back to the same radius.
            if (d2 > pullRadius * pullRadius) {
                const float scale = pullRadius / std::sqrt(d2);
                at = {middle.x + dx * scale, middle.y + dy * scale};
            }
            // The derivative of the curve at t gives its direction there.
            const Vec2 tangent = {(3 * a.x * t + 2 * b.x) * t + c.x, (3 * a.y * t + 2 * b.y) * t + c.y};
            pair(at, tangent, rgba, 0.25f);
        }
    }
}

// ---- Life ----

CompassCanvas* CompassCanvasCreate(HFrame compass, const GrRect& disc, HFrameImageList flagImages) {
    CompassCanvas* canvas = new (MemAlloc(sizeof(CompassCanvas), 0, __FILE__, __LINE__)) CompassCanvas;
    // Must come before the flags are shown below, because CanvasShowIcon builds a quad only when
    // the image is negative.
    for (CanvasFlagIcon& icon : canvas->icons)
        icon = {{}, {0, 0, 0, 0}, 0, 0, -1};
    canvas->frame = compass;
    canvas->disc = disc;
    canvas->drawing = false;
    canvas->nextStrokeId = 8;
    canvas->currentStrokeId = 0;
    canvas->sendTimer = int32_t(CANVAS_SEND_MS);
    canvas->capLogged = false;
    // Filled from 7 down to 0 and taken from the front, so the first line gets id 7. Ids from 8 on
    // come from nextStrokeId.
    for (uint32_t id = 8; id-- > 0;)
        canvas->freeIds.Add(id);
    canvas->flagImages = flagImages ? FrameImageListDuplicate(flagImages) : nullptr;
    // Starting from the present time keeps the first update from seeing a huge step.
    canvas->lastKnotTime = canvas->lastUpdateTime = TimeGetMs();
    canvas->lineSet = GrDynasetCreate(CANVAS_FVF_LINE, 0);
    HGrMaterial material = CompassArtMaterial(CANVAS_LINE_FILE, 16, 4, 482, 4);
    const HGrGeoset geometry = reinterpret_cast<HGrGeoset>(canvas->lineSet);
    // Without the vertex set or the material there is no line model. Strokes are still kept and
    // sent.
    canvas->lineModel =
        canvas->lineSet && material ? GrModelCreate(1, &geometry, &material, nullptr, nullptr) : nullptr;
    CanvasCloseHandle(material);
    if (canvas->lineModel) {
        GrModelSetRenderGroup(canvas->lineModel, CANVAS_GROUP);
    }
    // Flags placed before the compass was made show at once, without a sound.
    uint32_t party[4];
    CharCliGetPartyTarget(party);
    // The target arrives as raw 32-bit words; the first two hold the bits of the x and y floats.
    const float px = std::bit_cast<float>(party[0]), py = std::bit_cast<float>(party[1]);
    if (!(CanvasIsInfinite(px) && CanvasIsInfinite(py)))
        CanvasShowIcon(canvas, 0, px, py, false);
    uint32_t index = 0;
    // Counts flags in the same hero order as CompassCommandGetHeroAgent, so an icon's number
    // matches the hero its commands go to.
    for (uint32_t flag = 1; flag < AI_COMMAND_FLAGS; ++flag) {
        const CharActiveHero* hero = CharCliHeroEnum(&index);
        if (!hero)
            break;
        if (!(CanvasIsInfinite(hero->point.x) && CanvasIsInfinite(hero->point.y)))
            CanvasShowIcon(canvas, flag, hero->point.x, hero->point.y, false);
    }
    return canvas;
}

void CompassCanvasFree(CompassCanvas* canvas) {
    if (!canvas)
        return;
    for (CanvasPing& ping : canvas->pings)
        CanvasFreePing(ping);
    for (uint32_t flag = 0; flag < AI_COMMAND_FLAGS; ++flag)
        CanvasHideIcon(canvas, flag);
    for (TArray<CompassStroke*>& bucket : canvas->buckets) {
        // Destroyed directly, not through CanvasDeleteStroke: that would change the bucket during
        // the loop.
        for (CompassStroke* stroke : bucket) {
            stroke->~CompassStroke();
            MemFree(stroke);
        }
        bucket.Clear();
    }
    // The model draws from lineSet, so it is closed first.
    CanvasCloseModel(canvas->lineModel);
    CanvasCloseHandle(canvas->lineSet);
    if (canvas->flagImages)
        FrameImageListClose(canvas->flagImages);
    // Allocated with MemAlloc and built in place, so the destructor has to be called by hand to
    // release the arrays.
    canvas->~CompassCanvas();
    MemFree(canvas);
}

void CompassCanvasResize(CompassCanvas* canvas, const GrRect& disc) {
    // Strokes and icons are kept in world units, so the next update projects them onto the new
    // disc without converting them.
    canvas->disc = disc;
}

// Hands over the models that exist; their contents are written by CompassCanvasUpdate. Each ping's
// ring comes before its dot, and the flag icons come last.
void CompassCanvasSetLayers(CompassCanvas* canvas, HFrame compass) {
    if (canvas->lineModel)
        FrameSetLayerModels(compass, 1, &canvas->lineModel, 4);
    TArray<HGrModel> models;
    for (const CanvasPing& ping : canvas->pings)
        for (HGrModel model : {ping.ring, ping.dot.model})
            if (model)
                models.Add(model);
    for (const CanvasFlagIcon& icon : canvas->icons)
        if (icon.quad.model)
            models.Add(icon.quad.model);
    if (models.Count())
        FrameSetLayerModels(compass, models.Count(), models.Ptr(), 8);
}

// Distances are fractions of the disc, compared squared; a point exactly on the rim is outside.
bool CompassCanvasHitTest(const CompassCanvas* canvas, const Vec2& point) {
    const float nx = point.x / canvas->W() - 0.5f, ny = (point.y - canvas->disc.y0) / canvas->H() - 0.5f;
    return nx * nx + ny * ny < COMPASS_RIM * COMPASS_RIM;
}

// ---- Lines ----

void CompassCanvasPress(CompassCanvas* canvas, const Vec2& point, HFrame compass, uint32_t mode) {
    // Mode 1 places the selected flag at the point, if that lies on the disc. Any other mode
    // begins a line.
    if (mode == 1) {
        if (CanvasSelected(compass) < AI_COMMAND_FLAGS && CompassCanvasHitTest(canvas, point)) {
            const Vec2 w = CompassCanvasPointToWorld(canvas, point);
            CanvasSendSelected(compass, {w.x, w.y, 0, 0});
        }
        return;
    }
    // Knots still waiting would go out under the new stroke's id, so the press is ignored until
    // the timer has sent them.
    if (canvas->pending.Count())
        return;
    uint32_t id;
    if (canvas->freeIds.Count()) {
        id = canvas->freeIds[0];
        canvas->freeIds.DeleteRange(0, 1);
    } else {
        id = canvas->nextStrokeId++;
    }
    CompassStroke* stroke = CanvasAddStroke(canvas, 0, id, CANVAS_WHITE);
    const Vec2 w = CompassCanvasPointToWorld(canvas, point);
    // Two equal knots: the first stays where the line began, the second follows the mouse until a
    // third is added. Release relies on this count to tell a click from a line.
    stroke->knots.Add({0, 0, w.x, w.y});
    stroke->knots.Add({0, 0, w.x, w.y});
    canvas->lastKnotTime = TimeGetMs();
    canvas->drawing = true;
    canvas->currentStrokeId = id;
}

void CompassCanvasMove(CompassCanvas* canvas, const Vec2& point) {
    if (!canvas->drawing)
        return;
    CompassStroke* stroke = CanvasFind(canvas, 0, canvas->currentStrokeId);
    if (!stroke)
        return;
    const uint32_t now = TimeGetMs();
    const Vec2 w = CompassCanvasPointToWorld(canvas, point);
    // After more than 25 ms the point becomes a new knot. Before that it only moves the last one,
    // so a fast mouse does not flood the line.
    if (now - canvas->lastKnotTime > CANVAS_KNOT_MS) {
        canvas->lastKnotTime = now;
        // The starting point is queued once, as the first moving knot is added. Until then pending
        // stays empty, which is how a plain click is recognised.
        if (!canvas->pending.Count() && stroke->knots.Count() == 2)
            canvas->pending.Add(CanvasQuantise({stroke->knots[0].x, stroke->knots[0].y}));
        stroke->knots.Add({0, 0, w.x, w.y});
        canvas->pending.Add(CanvasQuantise(w));
    } else {
        stroke->knots.Top() = {0, 0, w.x, w.y};
    }
}

// Moves the last knot to where the button was let go and queues it, so the line ends exactly
// there. The timer sends it later.
void CompassCanvasRelease(CompassCanvas* canvas, const Vec2& point) {
    if (!canvas->drawing)
        return;
    CompassStroke* stroke = CanvasFind(canvas, 0, canvas->currentStrokeId);
    if (!stroke)
        return;
    const Vec2 w = CompassCanvasPointToWorld(canvas, point);
    stroke->knots.Top() = {0, 0, w.x, w.y};
    canvas->pending.Add(CanvasQuantise(w));
    // A click without a drawn line is a ping; its knot still goes, so the party pings too.
    if (stroke->knots.Count() <= 2 && canvas->pending.Count() == 1) {
        // The ping replaces the stroke, whose id becomes free at once. The waiting knot still goes
        // out under that id, since no new stroke can start before it is sent.
        CanvasAddPing(canvas, w, CANVAS_RED, 0);
        CanvasDeleteStroke(canvas, stroke);
    }
    canvas->drawing = false;
}

// Appends to the sender's stroke or starts one. A single knot for an unknown stroke is a ping,
// while one for a known stroke extends it. New lines with no room under the knot limit are dropped
// whole.
void CompassCanvasAddRemoteLine(CompassCanvas* canvas, uint32_t sender, uint32_t strokeId, uint32_t count,
                                const CharDrawKnot* knots) {
    // Sender 0 names the lines drawn here: a received one would take an own stroke's place.
    if (sender == 0 || count == 0)
        return;
    // The server hands a line back to its drawer too: the compass shows its own once.
    const uint32_t now = TimeGetMs();
    for (uint32_t i = 0; i < canvas->sent.Count(); ++i) {
        const CanvasSentBatch& batch = canvas->sent[i];
        // Equal counts also keep the comparison below within the batch's 16 knots.
        if (batch.strokeId != strokeId || batch.count != count || now - batch.sentMs > CANVAS_SENT_MS)
            continue;
        bool same = true;
        for (uint32_t k = 0; k < count && same; ++k)
            same = batch.knots[k].x == knots[k].x && batch.knots[k].y == knots[k].y;
        if (same) {
            // Each record cancels one returned batch and is then gone, so a later identical line
            // is shown.
            canvas->sent.DeleteOrdered(i);
            return;
        }
    }
    CompassStroke* stroke = CanvasFind(canvas, sender, strokeId);
    if (!stroke) {
        if (count == 1) {
            CompassCanvasAddPing(
                canvas, {CANVAS_QUANTUM * float(knots[0].x), CANVAS_QUANTUM * float(knots[0].y)}, CANVAS_RED);
            return;
        }
        // Tested before the stroke is made, so a refused line leaves no empty stroke behind.
        if (CanvasKnotTotal(canvas) + count > COMPASS_MAX_KNOTS) {
            if (!canvas->capLogged)
                LogMsg(LOG_ERROR, "Compass: more than %u line knots; further lines are dropped",
                       COMPASS_MAX_KNOTS);
            canvas->capLogged = true;
            return;
        }
        stroke = CanvasAddStroke(canvas, sender, strokeId, CANVAS_WHITE);
    }
    for (uint32_t i = 0; i < count; ++i) {
        // An existing stroke can outgrow the limit as well; it keeps the knots that still fit.
        if (CanvasKnotTotal(canvas) >= COMPASS_MAX_KNOTS) {
            if (!canvas->capLogged)
                LogMsg(LOG_ERROR, "Compass: more than %u line knots; further knots are dropped",
                       COMPASS_MAX_KNOTS);
            canvas->capLogged = true;
            break;
        }
        // Knots arrive in a bunch but fall due 25 ms apart, the third 75 ms after arrival, so the
        // line seems to be drawn as the sender drew it.
        stroke->knots.Add({now + CANVAS_KNOT_MS * (i + 1), 0, CANVAS_QUANTUM * float(knots[i].x),
                           CANVAS_QUANTUM * float(knots[i].y)});
    }
}

// Replaces the path shown before, as there is only one key for it. With no points the new stroke
// is empty and goes at the next update.
void CompassCanvasShowPath(CompassCanvas* canvas, uint32_t count, const float (*points)[4]) {
    if (CompassStroke* old = CanvasFind(canvas, CANVAS_PATH_KEY, CANVAS_PATH_KEY))
        CanvasDeleteStroke(canvas, old);
    count = std::min(count, COMPASS_MAX_KNOTS);
    CompassStroke* stroke = CanvasAddStroke(canvas, CANVAS_PATH_KEY, CANVAS_PATH_KEY, CANVAS_PATH_COLOR);
    const uint32_t now = TimeGetMs();
    // Due now, so the path shows at once, and then it ages like any line and vanishes after five
    // seconds.
    for (uint32_t i = 0; i < count; ++i)
        stroke->knots.Add({now, 0, points[i][0], points[i][1]});
}

// ---- Pings ----

void CompassCanvasAddPing(CompassCanvas* canvas, const Vec2& world, uint32_t color) {
    CanvasAddPing(canvas, world, color, 0);
}

void CompassCanvasPingAgent(CompassCanvas* canvas, AgentId agent) {
    if (!agent)
        return;
    // The point is a placeholder: the agent's position replaces it at the next update, before the
    // ping's dot is written.
    CanvasAddPing(canvas, {0, 0}, CANVAS_RED, agent);
}

// ---- Update ----

void CompassCanvasUpdate(CompassCanvas* canvas, const Vec2& c, const Vec2& u) {
    const uint32_t now = TimeGetMs();
    // Unsigned, so the difference stays right when the clock wraps.
    const uint32_t dtMs = now - canvas->lastUpdateTime;
    const float dt = float(dtMs) / 1000;
    const float w = canvas->W(), h = canvas->H();
    CanvasUpdatePings(canvas, c, u, dt);
    for (CanvasFlagIcon& icon : canvas->icons) {
        // Skips flags that are hidden and those whose quad could not be made.
        if (!icon.quad.model)
            continue;
        Vec2 at;
        // A flag out of range sits on the rim in its direction instead of vanishing.
        CompassProject({icon.x, icon.y}, c, u, COMPASS_RIM, w, h, true, &at);
        CompassQuadSet(&icon.quad, {at.x, canvas->disc.y0 + at.y}, std::min(w, h) / 16, 0, 0xFFFFFFFF,
                       icon.uv);
    }
    if (int32_t(dtMs) < canvas->sendTimer) {
        canvas->sendTimer -= int32_t(dtMs);
    } else {
        canvas->sendTimer = int32_t(CANVAS_SEND_MS) - canvas->sendTimer;
        if (canvas->pending.Count())
            CanvasSend(canvas);
    }
    canvas->lastUpdateTime = now;
    canvas->points.Clear();
    canvas->intensities.Clear();
    canvas->colors.Clear();
    canvas->knotCounts.Clear();

    // Deleting a stroke changes its bucket, so empty strokes are only gathered here and deleted
    // after the walk.
    TArray<CompassStroke*> emptied;
    for (TArray<CompassStroke*>& bucket : canvas->buckets) {
        for (CompassStroke* stroke : bucket) {
            uint32_t expired = 0;
            for (CanvasKnot& knot : stroke->knots) {
                knot.age += dt;
                if (knot.age > CANVAS_KNOT_LIFE) {
                    // Knots are added in order of time, so the expired ones form an unbroken run
                    // from the front: the third to expire must have index 2. DeleteRange below
                    // depends on that.
                    if (expired != uint32_t(&knot - stroke->knots.Ptr()))
                        AssertFailed("!index", __FILE__, __LINE__);
                    ++expired;
                }
            }
            stroke->knots.DeleteRange(0, expired);
            const uint32_t before = canvas->points.Count();
            for (const CanvasKnot& knot : stroke->knots) {
                Vec2 at;
                CompassProject({knot.x, knot.y}, c, u, COMPASS_INNER, w, h, true, &at);
                float intensity;
                // A received knot that is not yet due fades in over its last 25 ms: 10 ms ahead
                // gives 0.6. The signed difference also works across a clock wrap. Other knots
                // fade with the square of their age, so 2.5 of 5 seconds gives 0.75.
                if (stroke->sender != 0 && int32_t(knot.due - now) > 0)
                    intensity = 1 - float(knot.due - now) / CANVAS_KNOT_MS;
                else
                    intensity = 1 - (knot.age / CANVAS_KNOT_LIFE) * (knot.age / CANVAS_KNOT_LIFE);
                canvas->points.Add(at);
                // A knot more than 25 ms ahead comes out negative and is held at 0, invisible.
                canvas->intensities.Add(intensity < 0 ? 0 : intensity);
            }
            const uint32_t added = canvas->points.Count() - before;
            // A single point makes no ribbon, and CompassBuildRibbon asserts at least two. The
            // stroke itself stays, as more knots may follow.
            if (added == 1) {
                canvas->points.SetCount(before);
                canvas->intensities.SetCount(before);
            } else if (added >= 2) {
                canvas->colors.Add(stroke->color);
                canvas->knotCounts.Add(added);
            }
            if (!stroke->knots.Count())
                emptied.Add(stroke);
        }
    }
    for (CompassStroke* stroke : emptied)
        CanvasDeleteStroke(canvas, stroke);

    // The ribbon code reads both arrays with one index, so they must match.
    if (!(canvas->intensities.Count() == canvas->points.Count()))
        AssertFailed("m_intensities.Count() == m_points.Count()", __FILE__, __LINE__);
    canvas->ribbon.Clear();
    canvas->ribbonIndices.Clear();
    uint32_t first = 0;
    for (uint32_t s = 0; s < canvas->knotCounts.Count(); ++s) {
        const uint32_t k = canvas->knotCounts[s];
        const uint32_t base = canvas->ribbon.Count();
        const uint32_t indexBase = canvas->ribbonIndices.Count();
        CompassBuildRibbon(canvas->points.Ptr() + first, canvas->intensities.Ptr() + first, k,
                           canvas->colors[s], w, h, &canvas->ribbon, &canvas->ribbonIndices);
        for (uint32_t i = indexBase; i < canvas->ribbonIndices.Count(); ++i)
            canvas->ribbonIndices[i] = uint16_t(canvas->ribbonIndices[i] + base);
        // Moves on to the next stroke's knots, which follow directly in points and intensities.
        first += k;
    }
    if (!canvas->lineSet)
        return;
    const uint32_t vertexCount = canvas->ribbon.Count();
    if (void* vertices = GrDynasetLockVertices(canvas->lineSet, vertexCount)) {
        // The frame places its models by translation alone: the disc's offset goes into the vertices.
        auto* out = static_cast<CompassRibbonVertex*>(vertices);
        for (uint32_t i = 0; i < vertexCount; ++i) {
            // The offset is added to the copy, so canvas->ribbon stays in the disc's own
            // coordinates.
            out[i] = canvas->ribbon[i];
            out[i].y += canvas->disc.y0;
        }
    }
    const bool any = vertexCount != 0;
    GrDynasetUnlockVertices(canvas->lineSet, {0, 0, 0}, any ? Vec3{256, 256, 256} : Vec3{0, 0, 0});
    if (uint16_t* indices = GrDynasetLockIndices(canvas->lineSet, canvas->ribbonIndices.Count())) {
        if (canvas->ribbonIndices.Count())
            std::memcpy(indices, canvas->ribbonIndices.Ptr(),
                        canvas->ribbonIndices.Count() * sizeof(uint16_t));
    }
    GrDynasetUnlockIndices(canvas->lineSet);
}

// ---- Flags ----

void CompassCanvasPlaceFlagAtScreenPoint(CompassCanvas*, HFrame compass, const Vec2& screen) {
    if (!MapIsCreated())
        return;
    Vec3 nearPoint, farPoint;
    // The same screen point at the near and far depth gives a ray through the scene.
    GrTransformScreenToWorld(&nearPoint, screen.x, screen.y, false);
    GrTransformScreenToWorld(&farPoint, screen.x, screen.y, true);
    Vec3 dir = {farPoint.x - nearPoint.x, farPoint.y - nearPoint.y, farPoint.z - nearPoint.z};
    const float len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    // Written this way it also turns away a length that is not a number, before the division.
    if (!(len > 0))
        return;
    dir = {dir.x / len, dir.y / len, dir.z / len};
    Vec3 hit;
    uint32_t plane = 0;
    if (!MapIntersectSegment(nearPoint, dir, &hit, &plane))
        return;
    // The plane comes from the map hit, so the flag lands on the surface that was clicked.
    CanvasSendSelected(compass, {hit.x, hit.y, plane, 0});
}

// Keeps the plane given by the caller, while a bare world point is sent with plane 0.
void CompassCanvasPlaceFlagAtPosition(CompassCanvas*, HFrame compass, const AgentPosition& position) {
    CanvasSendSelected(compass, position);
}

void CompassCanvasPlaceFlagAtWorldPoint(CompassCanvas*, HFrame compass, const Vec2& world) {
    CanvasSendSelected(compass, {world.x, world.y, 0, 0});
}

void CompassCanvasClearFlag(CompassCanvas*, HFrame compass, uint32_t flag) {
    // COMPASS_NO_COMMAND means each flag in turn; otherwise the range holds just the one given,
    // since lastFlag is included.
    const uint32_t firstFlag = flag == COMPASS_NO_COMMAND ? 0 : flag;
    const uint32_t lastFlag = flag == COMPASS_NO_COMMAND ? AI_COMMAND_FLAGS - 1 : flag;
    if (!(firstFlag < AI_COMMAND_FLAGS))
        AssertFailed("aiFlag < AI_COMMAND_FLAGS", __FILE__, __LINE__);
    for (uint32_t f = firstFlag; f <= lastFlag; ++f) {
        bool placed = false;
        FrameSendMsg(compass, COMPASS_MSG_IS_PLACED, reinterpret_cast<void*>(uintptr_t(f)), &placed);
        // Only placed flags cause a message. An infinite point is the request to remove one.
        if (placed)
            CanvasSendFlag(f, {INFINITY, INFINITY, 0, 0});
    }
}

// The one place where a change of flag becomes visible after creation: it updates the icon and the
// flag in the world together. Hero 0 means the party's flag.
void CompassCanvasOnFlagChanged(CompassCanvas* canvas, AgentId hero, const AgentPosition& q,
                                bool highlighted) {
    uint32_t flag = 0;
    if (hero) {
        uint32_t index = 0;
        for (flag = 1; flag < AI_COMMAND_FLAGS; ++flag) {
            const CharActiveHero* h = CharCliHeroEnum(&index);
            if (!h) {
                // Marks the hero as not found; leaving the loop with the present number would hit
                // another hero's flag.
                flag = AI_COMMAND_FLAGS;
                break;
            }
            if (h->agent == hero)
                break;
        }
        // Also reached when the loop runs out, so a hero outside the list changes nothing.
        if (flag >= AI_COMMAND_FLAGS)
            return;
    }
    const bool xInf = CanvasIsInfinite(q.x), yInf = CanvasIsInfinite(q.y);
    // Removal needs both coordinates infinite and plane 0; with another plane the change is
    // ignored by the next branch.
    if (xInf && yInf && q.plane == 0) {
        AvFlagClear(CompassCommandTableFlagToAvFlag(flag));
        CanvasHideIcon(canvas, flag);
    } else if (xInf || yInf) {
        // Half a removal is no position: nothing to show.
        return;
    } else {
        // Every confirmed placement is heard, a moved flag as well as a new one.
        char16_t path[3];
        MakeArchiveFilePath(CANVAS_FLAG_SOUND, path);
        UiPlaySound(path, false);
        CanvasShowIcon(canvas, flag, q.x, q.y, highlighted);
        AvFlagSet(CompassCommandTableFlagToAvFlag(flag), q);
    }
    // An icon's model may have been made or closed, so the frame's layers have to be set again.
    FrameInvalidateContent(canvas->frame);
}

// ---- Inspection ----

CompassCanvasState CompassCanvasGetState(const CompassCanvas* canvas) {
    CompassCanvasState state = {};
    for (const TArray<CompassStroke*>& bucket : canvas->buckets)
        state.strokes += bucket.Count();
    state.pings = canvas->pings.Count();
    state.pendingKnots = canvas->pending.Count();
    // Points and drawn strokes are those of the last update; the other counts are current.
    state.points = canvas->points.Count();
    state.drawnStrokes = canvas->knotCounts.Count();
    for (const CanvasFlagIcon& icon : canvas->icons)
        state.flagIcons += icon.image >= 0;
    state.drawing = canvas->drawing;
    return state;
}

// A reference to the canvas's own array: the next update rebuilds it, and it ends with the canvas.
const TArray<CompassRibbonVertex>& CompassCanvasRibbonVertices(const CompassCanvas* canvas) {
    return canvas->ribbon;
}

const TArray<uint16_t>& CompassCanvasRibbonIndices(const CompassCanvas* canvas) {
    return canvas->ribbonIndices;
}

// When there is no such stroke the caller's array is left as it was, so the result has to be
// checked first.
bool CompassCanvasGetStroke(const CompassCanvas* canvas, uint32_t sender, uint32_t strokeId,
                            TArray<Vec4>* knots) {
    const CompassStroke* stroke = CanvasFind(canvas, sender, strokeId);
    if (!stroke)
        return false;
    knots->Clear();
    for (const CanvasKnot& knot : stroke->knots)
        knots->Add({float(knot.due), knot.age, knot.x, knot.y});
    return true;
}

// Gives -1 for a hidden flag. The index is not checked, so it must be below AI_COMMAND_FLAGS.
int32_t CompassCanvasFlagIconImage(const CompassCanvas* canvas, uint32_t flag) {
    return canvas->icons[flag].image;
}
