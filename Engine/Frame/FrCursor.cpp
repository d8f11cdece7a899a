// The cursor part: the standard and per-frame cursor arts, which one shows, the device cursor's
// upload, the software cursor model, the cursor file cache, the built-in default cursor image,
// the show counter and the drag frame that follows the cursor.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Memory.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/FrInt.h"
#include "Engine/Gr/GrTexture.h"

namespace FrCursorDetail {

constexpr uint32_t CURSOR_SIDE = 32;
constexpr uint32_t BLOCKS_PER_ROW = CURSOR_SIDE / 4;
// A DXT1 block covers 4 x 4 pixels in 8 bytes: two 16-bit colours, then one byte of 2-bit indices
// for each row.
constexpr uint32_t BLOCK_BYTES = 8;
constexpr uint32_t DRAWN_ROWS = 21;
constexpr uint32_t DRAWN_COLUMNS = 12;
// The PIXEL values are the 2-bit indices stored in a block, so ArrowPixel's result goes into the
// image unchanged.
constexpr uint32_t PIXEL_BLACK = 0;
constexpr uint32_t PIXEL_WHITE = 1;
constexpr uint32_t PIXEL_CLEAR = 3;
constexpr HFrame DRAG_FRAME_CODE = uint32_t(-2);

// The arrow's drawn corner; every other pixel of the 32 x 32 image is transparent.
const char* const ARROW[DRAWN_ROWS] = {
    "B...........", "BB..........", "BWB.........", "BWWB........", "BWWWB.......", "BWWWWB......",
    "BWWWWWB.....", "BWWWWWWB....", "BWWWWWWWB...", "BWWWWWWWWB..", "BWWWWWWWWWB.", "BWWWWWWBBBBB",
    "BWWWBWWB....", "BWWBBWWB....", "BWB..BWWB...", "BB...BWWB...", "B.....BWWB..", "......BWWB..",
    ".......BWWB.", ".......BWWB.", "........BB..",
};

// The range check comes first because the image builder asks for all 32 x 32 pixels while ARROW
// holds only 21 rows of 12. Rows are indexed before columns: x = 1, y = 2 reads the W of "BWB" and
// gives 1.
uint32_t ArrowPixel(uint32_t x, uint32_t y) {
    if (y >= DRAWN_ROWS || x >= DRAWN_COLUMNS)
        return PIXEL_CLEAR;
    switch (ARROW[y][x]) {
        case 'B':
            return PIXEL_BLACK;
        case 'W':
            return PIXEL_WHITE;
        default:
            return PIXEL_CLEAR;
    }
}

constexpr uint32_t CURSOR_TEXTURE_FLAGS = GR_TEXTURE_CURSOR | GR_TEXTURE_ENABLE_MODIFICATION;
constexpr uint32_t NAME_CHARS = 0xFFFFFFFF;

// An art owns its texture handle and closes it through CloseTexture. A set dirty flag means the
// device has yet to receive the image; isDefault makes Activate pass null to the pad navigation
// instead of the texture.
struct FrameCursorArt {
    GrPoint hot = {0, 0};
    HGrTexture texture = nullptr;
    bool dirty = false;
    bool isDefault = false;
};
// The art is allocated apart from the array, so s_activeArt stays valid when s_frameArts grows or
// shifts its entries.
struct FrameArt {
    HFrame frame;
    FrameCursorArt* art;
};
// The entry owns both the copied name and the texture; Release frees them.
struct CacheEntry {
    char16_t* name;
    uint32_t hash;
    HGrTexture texture;
};

bool s_started;
FrameCursorArt s_sysArt[FRAME_CURSORS];
// Borrowed pointer into s_sysArt or to an art held by s_frameArts. It must be cleared or moved on
// before that art is deleted.
FrameCursorArt* s_activeArt;
// The hovered frame, or the frame last given a cursor file; 0 when no frame owns the cursor and
// the chosen standard art applies.
HFrame s_cursorOwner;
TArray<FrameArt> s_frameArts;
// Art was given to an id that named no frame: every teardown looks, as that id may come back.
bool s_strayArts;
TArray<CacheEntry> s_cache;
// Kept from the last render so that FrameShowCursor can hide the device cursor without waiting for
// another one.
HGrDevice s_device;
const FrameCursorModel* s_model;
// The cursor is shown at zero or above, so hides and shows nest.
int32_t s_showCount;
uint32_t s_sysCursor;
bool s_software;
HFrame s_dragFrame;
Vec2 s_dragGrab;
Vec2 s_dragSize;
// Kept as given and multiplied by FrameScreenUnits at each use, so a changed screen size needs no
// conversion here.
Vec2 s_cursorPos;
const FrameCursorPlacer* s_placer;

// The grab offset is taken off the scaled cursor position, so the grabbed point stays under the
// cursor. With 800 x 600 units, a cursor at (0.5, 0.5), a grab of (10, 20) and a size of 64 x 32,
// the rectangle runs from (390, 280) to (454, 312).
void PlaceDragFrame() {
    // The drag frame may have been closed elsewhere, so its id is validated before it is turned
    // into a frame.
    if (!s_dragFrame || !Validate(s_dragFrame) || !s_placer)
        return;
    const Vec2 screen = FrameScreenUnits();
    const float x = s_cursorPos.x * screen.x - s_dragGrab.x;
    const float y = s_cursorPos.y * screen.y - s_dragGrab.y;
    s_placer->place(Frame::FromId(s_dragFrame), {x, y, x + s_dragSize.x, y + s_dragSize.y});
}

FrameCursorArt* ArtOf(HFrame id) {
    for (const FrameArt& entry : s_frameArts) {
        if (entry.frame == id)
            return entry.art;
    }
    return nullptr;
}

void CloseTexture(FrameCursorArt* art) {
    if (art->texture)
        GrTextureClose(art->texture);
    art->texture = nullptr;
}

// The model takes the art at once; a device cursor is uploaded at the next render.
void Activate(FrameCursorArt* art) {
    // Only the pointer is compared. A caller that changed the art in place must clear s_activeArt
    // first or refresh it as ShowIfOwner does.
    if (art == s_activeArt)
        return;
    s_activeArt = art;
    if (s_software && s_model && art->texture)
        s_model->apply(art->texture, FrameCursorModelOffset(art->hot.x, art->hot.y, s_model->side()));
    else
        art->dirty = true;
    FramePadNavCursorArt(art->isDefault ? nullptr : art->texture);
}

// Runs on first use and again after Release. The flag goes up before any work, and s_sysCursor may
// already have been chosen by then.
void Start() {
    if (s_started)
        return;
    s_started = true;
    uint8_t blocks[FRAME_CURSOR_IMAGE_BYTES];
    FrameCursorDefaultImage(blocks);
    uint8_t* levels[1] = {blocks};
    const HGrTexture image =
        GrTextureCreate(levels, GR_FORMAT_DXT1, {CURSOR_SIDE, CURSOR_SIDE}, 1, CURSOR_TEXTURE_FLAGS);
    // Each standard cursor gets a handle of its own, so one can be closed or replaced without the
    // others; the shared source handle is closed after the loop.
    for (FrameCursorArt& art : s_sysArt) {
        art.texture = GrTextureDuplicate(image);
        art.hot = {0, 0};
        art.dirty = true;
        art.isDefault = true;
    }
    GrTextureClose(image);
    // With no active art, the Activate call below cannot take its early return.
    s_activeArt = nullptr;
    Activate(&s_sysArt[s_sysCursor]);
}

// One texture per cursor file name, whatever its case.
HGrTexture CachedFile(const char16_t* filename) {
    ASSERT(filename);
    const uint32_t hash = StrHashI(filename, NAME_CHARS);
    // The hash rules out most names cheaply; the comparison settles two different names with equal
    // hashes.
    for (const CacheEntry& entry : s_cache) {
        if (entry.hash == hash && !StrCmpI(entry.name, filename, NAME_CHARS))
            return entry.texture;
    }
    // A file that cannot be read still gives a texture: the core's logged placeholder.
    const HGrTexture texture = GrTextureCreateFromFile(filename, CURSOR_TEXTURE_FLAGS);
    ASSERT(texture);
    // The name is copied, so the caller's string need not outlive the call. The texture stays the
    // cache's: callers duplicate it or copy from it and must not close it.
    s_cache.Add({StrDup(filename), hash, texture});
    return texture;
}

// Finds or creates the frame's art. A new one has no texture yet, so the caller must fill it, and
// hadArt tells ShowIfOwner whether the frame had one before this call.
FrameCursorArt* FrameArtFor(HFrame id, bool* hadArt) {
    Start();
    FrameCursorArt* art = ArtOf(id);
    *hadArt = art != nullptr;
    if (!art) {
        art = NEW(FrameCursorArt);
        s_frameArts.Add({id, art});
        // The flag on the frame lets teardown skip the search for frames that never had an art.
        if (Validate(id))
            Frame::FromId(id)->cursorArt = true;
        else
            s_strayArts = true;
    }
    return art;
}

// A frame's new art shows at once when the frame owns the cursor without an art before; an art
// already showing changes in place.
void ShowIfOwner(HFrame id, FrameCursorArt* art, bool hadArt) {
    // Activate would return early for the art already showing, so the model is refreshed or the
    // upload requested here.
    if (art == s_activeArt) {
        if (s_software && s_model && art->texture)
            s_model->apply(art->texture, FrameCursorModelOffset(art->hot.x, art->hot.y, s_model->side()));
        else
            art->dirty = true;
    } else if (id == s_cursorOwner && !hadArt) {
        Activate(art);
    }
}

void FreeFrameArt(HFrame id) {
    for (uint32_t i = 0; i < s_frameArts.Count(); ++i) {
        if (s_frameArts[i].frame != id)
            continue;
        FrameCursorArt* art = s_frameArts[i].art;
        s_frameArts.DeleteOrdered(i);
        // The pointer is dropped before the art is deleted. Nothing is shown in its place here;
        // that choice is the caller's.
        if (art == s_activeArt)
            s_activeArt = nullptr;
        CloseTexture(art);
        DEL(art);
        return;
    }
}

// Afterwards the next Start builds everything anew. The model, the placer and the chosen standard
// cursor are left as they are.
void Release() {
    for (const FrameArt& entry : s_frameArts) {
        CloseTexture(entry.art);
        DEL(entry.art);
    }
    s_frameArts.Destroy();
    s_strayArts = false;
    for (FrameCursorArt& art : s_sysArt) {
        CloseTexture(&art);
        // Back to the default values, so no closed handle stays behind in the array.
        art = FrameCursorArt();
    }
    for (const CacheEntry& entry : s_cache) {
        MemFree(entry.name);
        GrTextureClose(entry.texture);
    }
    s_cache.Destroy();
    s_activeArt = nullptr;
    s_cursorOwner = 0;
    s_started = false;
}

}  // namespace FrCursorDetail

// Fills 64 blocks of 8 bytes, so the buffer must hold 512 bytes.
void FrameCursorDefaultImage(uint8_t* blocks) {
    using namespace FrCursorDetail;
    ASSERT(blocks);
    for (uint32_t by = 0; by < BLOCKS_PER_ROW; ++by) {
        for (uint32_t bx = 0; bx < BLOCKS_PER_ROW; ++bx) {
            // Blocks run left to right, then down: bx = 1, by = 2 starts at byte (2 * 8 + 1) * 8 =
            // 136.
            uint8_t* block = blocks + (by * BLOCKS_PER_ROW + bx) * BLOCK_BYTES;
            // Colour 0 black at or below colour 1 white selects the three-colour mode, in which
            // index 3 is transparent.
            block[0] = 0x00;
            block[1] = 0x00;
            block[2] = 0xFF;
            block[3] = 0xFF;
            for (uint32_t row = 0; row < 4; ++row) {
                uint8_t bits = 0;
                // The leftmost pixel takes the lowest two bits. Row 2 of the first block, "BWB.",
                // has indices 0, 1, 0, 3, which gives 4 + 192 = 0xC4.
                for (uint32_t column = 0; column < 4; ++column)
                    bits |= uint8_t(ArrowPixel(bx * 4 + column, by * 4 + row) << (2 * column));
                block[4 + row] = bits;
            }
        }
    }
}

// Gives the shift that brings the hot spot, aimed at its pixel's centre by the 1/64 term (half of
// 1/32), onto the model's origin. Image rows count downwards, so the vertical part is flipped.
// With size 32, hot spot (0, 0) gives (-0.5, -31.5) and (16, 16) gives (-16.5, -15.5).
Vec2 FrameCursorModelOffset(int32_t hotX, int32_t hotY, float size) {
    const float side = float(FrCursorDetail::CURSOR_SIDE);
    return {-(float(hotX) / side + 1.0f / 64.0f) * size, -(1.0f - float(hotY) / side - 1.0f / 64.0f) * size};
}

// Changes the flag alone; the active art is not applied or marked for upload here.
void FrameCursorSetSoftware(bool software) {
    FrCursorDetail::s_software = software;
}

// The pointer is kept, not copied, so the model must outlive its use here. Null turns off the
// model calls.
void FrameCursorSetModel(const FrameCursorModel* model) {
    FrCursorDetail::s_model = model;
}

void FrameCursorSetDeviceCaps(uint32_t caps) {
    using namespace FrCursorDetail;
    Start();
    s_software = !(caps & FRAME_CURSOR_CAP_HARDWARE);
    FrameCursorScreenChanged();
}

void FrameCursorScreenChanged() {
    using namespace FrCursorDetail;
    // A device cursor has nothing to rebuild, so this applies to the software model alone.
    if (!s_software || !s_model || !s_started || !s_activeArt)
        return;
    // The square keeps 32 screen pixels: the model is made again for the new pixel size, from the
    // default art, then shows the active one.
    FrameCursorArt* active = s_activeArt;
    // Cleared so that Activate applies the default art even if it was the active one. In that case
    // the second Activate finds it already active and does nothing.
    s_activeArt = nullptr;
    Activate(&s_sysArt[0]);
    Activate(active);
    const Vec2 screen = FrameScreenUnits();
    s_model->place({s_cursorPos.x * screen.x, s_cursorPos.y * screen.y});
}

void FrameCursorHoverChanged(HFrame hover) {
    using namespace FrCursorDetail;
    if (!s_started)
        return;
    FrameCursorArt* art = hover ? ArtOf(hover) : nullptr;
    // A hovered frame without an art shows standard cursor 0; the chosen standard cursor is for
    // when no frame is hovered.
    if (!art)
        art = &s_sysArt[hover ? 0 : s_sysCursor];
    Activate(art);
    s_cursorOwner = hover;
}

void FrameCursorTeardown(Frame* frame) {
    using namespace FrCursorDetail;
    const HFrame id = frame->msg.m_id;
    if (id == s_cursorOwner) {
        s_cursorOwner = 0;
        // The standard art takes over before the frame's art is freed below, so the cursor is not
        // left without one.
        if (s_started)
            Activate(&s_sysArt[s_sysCursor]);
    }
    if (frame->cursorArt || s_strayArts)
        FreeFrameArt(id);
}

void FrameCursorRender(HGrDevice device) {
    using namespace FrCursorDetail;
    Start();
    s_device = device;
    // While the cursor is hidden the dirty flag stays set, so the upload happens at the first
    // render after it is shown again.
    if (s_software || s_showCount < 0 || !s_activeArt || !s_activeArt->dirty)
        return;
    const HGrTexture m_texture = s_activeArt->texture;
    ASSERT(m_texture);
    GrDeviceSetCursor(device, m_texture, s_activeArt->hot);
    s_activeArt->dirty = false;
}

void FrameCursorRenderModel() {
    using namespace FrCursorDetail;
    if (s_software && s_model && s_showCount >= 0 && s_activeArt)
        s_model->draw();
}

// Returns the active art's address as an opaque mark of what is drawn, or null when the model
// draws nothing.
const void* FrameCursorModelDrawn() {
    using namespace FrCursorDetail;
    return s_software && s_model && s_showCount >= 0 ? s_activeArt : nullptr;
}

void FrameSetSystemCursorArt(uint32_t cursor, const char16_t* filename, int32_t hotX, int32_t hotY) {
    using namespace FrCursorDetail;
    ASSERT(cursor < arrsize(s_sysArt));
    ASSERT(filename);
    Start();
    const HGrTexture image = CachedFile(filename);
    FrameCursorArt& art = s_sysArt[cursor];
    // An existing texture keeps its handle and receives the new image; a new one is made only for
    // an empty slot.
    if (art.texture)
        GrTextureCopy(art.texture, {0, 0}, image, 0);
    else
        art.texture = GrTextureDuplicate(image);
    art.hot = {hotX, hotY};
    art.dirty = true;
    // The model needs the change at once, while a device cursor picks it up through the dirty
    // flag.
    if (&art == s_activeArt && s_software && s_model)
        s_model->apply(art.texture, FrameCursorModelOffset(hotX, hotY, s_model->side()));
}

void FrameSetCursor(HFrame frameId, uint32_t cursor) {
    using namespace FrCursorDetail;
    ASSERT(cursor < arrsize(s_sysArt));
    bool hadArt;
    FrameCursorArt* art = FrameArtFor(frameId, &hadArt);
    CloseTexture(art);
    // The frame takes its own duplicate, so closing its art leaves the standard one open.
    art->texture = s_sysArt[cursor].texture ? GrTextureDuplicate(s_sysArt[cursor].texture) : nullptr;
    art->hot = s_sysArt[cursor].hot;
    art->dirty = s_sysArt[cursor].dirty;
    art->isDefault = cursor == 0;
    ShowIfOwner(frameId, art, hadArt);
}

void FrameSetCursorFile(HFrame frameId, const char16_t* filename, int32_t hotX, int32_t hotY) {
    using namespace FrCursorDetail;
    ASSERT(filename);
    bool hadArt;
    FrameCursorArt* art = FrameArtFor(frameId, &hadArt);
    CloseTexture(art);
    art->texture = GrTextureDuplicate(CachedFile(filename));
    art->hot = {hotX, hotY};
    art->isDefault = false;
    // Unlike the other setters, this one makes the frame the cursor's owner whether or not it is
    // hovered.
    s_cursorOwner = frameId;
    // Forces Activate to run in full even when this frame's art, just changed in place, was
    // already showing.
    s_activeArt = nullptr;
    Activate(art);
}

void FrameSetCursorTexture(HFrame frameId, HGrTexture texture) {
    using namespace FrCursorDetail;
    ASSERT(texture);
    bool hadArt;
    FrameCursorArt* art = FrameArtFor(frameId, &hadArt);
    // Duplicated before the old texture is closed, since the caller may pass the very texture this
    // art holds. The hot spot is not touched: a new art has (0, 0), an old one keeps its own.
    const HGrTexture copy = GrTextureDuplicate(texture);
    CloseTexture(art);
    art->texture = copy;
    art->isDefault = false;
    ShowIfOwner(frameId, art, hadArt);
}

void FrameSetCursorTextureFile(HFrame frameId, const char16_t* filename) {
    ASSERT(filename);
    FrCursorDetail::Start();
    FrameSetCursorTexture(frameId, FrCursorDetail::CachedFile(filename));
}

void FrameClearCursor(HFrame frameId) {
    using namespace FrCursorDetail;
    // The frame stays the owner after losing its art, so it falls back to standard cursor 0, as a
    // hovered frame without an art does.
    const bool owner = frameId == s_cursorOwner;
    FreeFrameArt(frameId);
    if (owner && s_started)
        Activate(&s_sysArt[0]);
}

// The handle still belongs to the active art, so the caller must not close it. The hot spot is
// written only when there is an active art and hot is not null.
HGrTexture FrameCursorActiveTexture(GrPoint* hot) {
    using namespace FrCursorDetail;
    if (!s_activeArt)
        return nullptr;
    if (hot)
        *hot = s_activeArt->hot;
    return s_activeArt->texture;
}

uint32_t FrameCursorFileCount() {
    return FrCursorDetail::s_cache.Count();
}

void FrameSetCursorPlacer(const FrameCursorPlacer* placer) {
    FrCursorDetail::s_placer = placer;
}

void FrameCursorPlace(Frame* frame, const Rect& rect) {
    if (FrCursorDetail::s_placer)
        FrCursorDetail::s_placer->place(frame, rect);
}

void FrameCursorMoved(float x, float y) {
    using namespace FrCursorDetail;
    // Stored first, because PlaceDragFrame reads it.
    s_cursorPos = {x, y};
    if (s_software && s_model && s_started) {
        const Vec2 screen = FrameScreenUnits();
        s_model->place({x * screen.x, y * screen.y});
    }
    PlaceDragFrame();
}

void FrameCursorChooseStandard(uint32_t cursor) {
    using namespace FrCursorDetail;
    ASSERT(cursor < FRAME_CURSORS);
    s_sysCursor = cursor;
    // While a frame owns the cursor the choice is only remembered; it shows once no frame is
    // hovered.
    if (!s_cursorOwner && s_started)
        Activate(&s_sysArt[cursor]);
}

uint32_t FrameCursorGetStandard() {
    return FrCursorDetail::s_sysCursor;
}

// The model and placer pointers survive a reset, unlike the arts, the file cache and the show
// count.
void FrameCursorReset() {
    using namespace FrCursorDetail;
    Release();
    s_device = nullptr;
    s_sysCursor = 0;
    s_showCount = 0;
    s_software = false;
    s_dragFrame = 0;
    s_cursorPos = {0, 0};
}

void FrameShowCursor(bool show) {
    using namespace FrCursorDetail;
    // Only crossing zero has an effect. From 0, two hides give -1 and -2, and only the first hides
    // the cursor; of two shows after that, only the second, back to 0, brings it back.
    const bool wasShown = s_showCount >= 0;
    s_showCount += show ? 1 : -1;
    const bool shown = s_showCount >= 0;
    // A software cursor is simply not drawn while hidden; a device cursor is told and so are the
    // frames that follow it.
    if (shown == wasShown || s_software)
        return;
    // Showing waits for the next render to upload the art again, while hiding goes to the device
    // at once.
    if (shown && s_activeArt)
        s_activeArt->dirty = true;
    else if (!shown && s_device)
        GrDeviceSetCursor(s_device, nullptr, {0, 0});
    FrameBroadcastInternal(FRAME_MSG_CURSOR_SHOWN, reinterpret_cast<void*>(uintptr_t(shown ? 1 : 0)),
                           nullptr);
}

bool FrameIsCursorShown() {
    return FrCursorDetail::s_showCount >= 0;
}

HFrame FrameBeginDragFrame(uint32_t styles, FrameProc frameProc, void* createParam, float width, float height,
                           float grabX, float grabY) {
    using namespace FrCursorDetail;
    ASSERT(frameProc && !s_dragFrame);
    const HFrame id =
        FrameCreate(0, styles | FRAME_STYLE_POPUP, DRAG_FRAME_CODE, frameProc, createParam, nullptr);
    // The new frame may already be gone when creation returns; then no drag state has been
    // changed.
    if (!Validate(id))
        return 0;
    Frame* frame = Frame::FromId(id);
    frame->mouseFlags = 0;
    FrameSetDragFrame(frame);
    s_dragFrame = id;
    s_dragGrab = {grabX, grabY};
    s_dragSize = {width, height};
    // Placed now, so the frame does not wait for the first cursor move to reach its position.
    PlaceDragFrame();
    return id;
}

HFrame FrameGetDragFrame() {
    return FrCursorDetail::s_dragFrame && Validate(FrCursorDetail::s_dragFrame) ? FrCursorDetail::s_dragFrame
                                                                                : 0;
}

void FrameEndDragFrame() {
    using namespace FrCursorDetail;
    const HFrame id = s_dragFrame;
    // Forgotten before the close, so code that runs during FrameClose finds no drag frame.
    s_dragFrame = 0;
    FrameSetDragFrame(nullptr);
    if (id && Validate(id))
        FrameClose(id);
}
