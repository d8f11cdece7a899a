// Texture modifications: colour adjustments, blits, copies, top-level removal and unpacking,
// run at once when nothing is in their way and the frame's work budget allows, else queued and
// run in order from the end-of-frame texture step.
#include "Base/Os/Mem.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrTextureInt.h"

#include <algorithm>
#include <cstring>

namespace GrTextureModDetail {

// Work units that may be spent before further work waits. The counter is compared before a record
// runs and charged while it runs, so the last record may overshoot: at 59 units a blit that costs
// 10 still runs and leaves the counter at 69.
constexpr uint32_t BUDGET_LIMITED = 60;
constexpr uint32_t BUDGET_UNLIMITED = 0xFFFFFFFF;

// Data objects that have queued records, oldest entry first. The pointers hold no reference, and
// m_inPending on the object must agree with its presence here.
TArray<CIGrTexture2dData*> s_pending{64};
uint32_t s_workCounter = 0;
uint32_t s_budget = BUDGET_LIMITED;

// A record can sit in two queues at once, its target's and its source's, with one link for each.
// Whatever is not the target gets the source link, so data must be one of the two, and target and
// source must differ.
CIGrTextureModLink& LinkFor(CIGrTextureMod* mod, const CIGrTexture2dData* data) {
    return mod->linkTarget.data == data ? mod->linkTarget : mod->linkSource;
}

void Append(CIGrTexture2dData* data, CIGrTextureMod* mod, CIGrTextureModLink& link) {
    link.data = data;
    link.prev = data->m_modTail;
    link.next = nullptr;
    if (data->m_modTail)
        LinkFor(data->m_modTail, data).next = mod;
    else
        data->m_modHead = mod;
    // The old tail has to be read before this line, both for link.prev and to point its next link
    // at the new record.
    data->m_modTail = mod;
    IGrTextureEnterPending(data);
}

// A link with null data is in no queue, which covers the source link of records without a source.
// The neighbours are reached through LinkFor because the same data object may be target in one
// record and source in the next.
void Unlink(CIGrTextureModLink& link) {
    CIGrTexture2dData* data = link.data;
    if (!data)
        return;
    if (link.prev)
        LinkFor(link.prev, data).next = link.next;
    else
        data->m_modHead = link.next;
    if (link.next)
        LinkFor(link.next, data).prev = link.prev;
    else
        data->m_modTail = link.prev;
    ASSERT(!data->m_modHead || data->m_modTail);
    link = {};
    if (!data->m_modHead)
        IGrTextureLeavePending(data);
}

// Takes a record out of both queues and frees it; the source reference goes last.
void FreeMod(CIGrTextureMod* mod) {
    // Both queues must let go of the record before it is deleted. Unlink writes to the source's
    // head and tail, so the reference that keeps the source alive may only be released afterwards,
    // through a pointer copied out of the record.
    Unlink(mod->linkTarget);
    Unlink(mod->linkSource);
    CIGrTexture2dData* source = mod->source;
    delete mod;
    if (source)
        source->Release();
}

bool BudgetLeft() {
    return s_workCounter < s_budget;
}

// A change of every texel: level 0 is reported as changed and the work costs one unit.
void ChargeWholeLevel(CIGrTexture2dData* target) {
    const uint32_t rect[4] = {0, 0, target->m_dims.x, target->m_dims.y};
    target->AddDirtyRect(rect);
    ++s_workCounter;
}

// The five values are brightness, contrast, hue, saturation and value, with 0, 1, 0, 1, 1 as the
// neutral setting. A neutral group adds nothing to the matrix. A target without valid pixels is
// skipped, and the record is used up all the same.
void ProcessAdjust(CIGrTexture2dData* target, const float* a) {
    if (!target->m_valid || !target->m_bits)
        return;
    ImgAdjMatrix matrix;
    ImgAdjIdentity(&matrix);
    if (a[0] != 0.0f || a[1] != 1.0f)
        ImgAdjBrightnessContrast(a[0], a[1], &matrix);
    if (a[2] != 0.0f || a[3] != 1.0f || a[4] != 1.0f)
        ImgAdjHueSaturationValue(a[2], a[3], a[4], &matrix);
    ImgAdjust(target->m_bits, target->m_format, target->m_dims, target->m_levels, &matrix);
    ChargeWholeLevel(target);
}

void ProcessUnpack(CIGrTexture2dData* target, uint32_t variant) {
    if (!target->m_valid || !target->m_bits)
        return;
    ImgUnpack(target->m_bits, target->m_format, target->m_dims, target->m_levels, variant);
    ChargeWholeLevel(target);
}

void ProcessRemoveLevel(CIGrTexture2dData* target, bool notify) {
    if (!target->m_valid || !target->m_bits)
        return;
    Coord2u block{1, 1};
    ImgFmtGetBlockDims(&block, target->m_format);
    // The top level cannot go when it is the only one or when either side is already one block
    // long. With 4x4 blocks, an 8x4 texture is refused because of its height.
    if (target->m_levels <= 1 || target->m_dims.x == block.x || target->m_dims.y == block.y) {
        LogMsg(LOG_ERROR, "ProcessRemoveLevel(): Attempted to remove last level");
        return;
    }
    const Coord2u dims{std::max(target->m_dims.x / 2, 1u), std::max(target->m_dims.y / 2, 1u)};
    const uint32_t levels = target->m_levels - 1;
    uint8_t** bits = ImgMemAlloc(target->m_format, dims, levels, nullptr);
    // Reading starts at the old level 1, which becomes the new level 0: 256x64 with 7 levels turns
    // into 128x32 with 6. The old pixels are the input here, so they can be freed only after this
    // call.
    ImgConvert(bits, nullptr, target->m_format, nullptr, target->m_bits + 1, nullptr, target->m_format,
               nullptr, dims, levels, 0, nullptr);
    MemFree(target->m_bits);
    target->m_bits = bits;
    target->m_dims = dims;
    target->m_levels = levels;
    if (notify)
        target->MarkDirty();
}

void ProcessBlt(CIGrTexture2dData* target, CIGrTexture2dData* source, const CIGrTextureMod& mod) {
    ASSERT(target->m_ready);
    // Remembers that the target had no pixels before this blit, so that the whole texture is
    // marked at the end and not just the blitted rectangle.
    bool fresh = false;
    if (!target->m_bits) {
        const bool exact = mod.sourceRect.x0 == 0 && mod.sourceRect.y0 == 0 &&
                           mod.sourceRect.x1 == target->m_dims.x && mod.sourceRect.y1 == target->m_dims.y;
        target->AllocLevels(!exact);
        fresh = true;
    }
    ASSERT(source->m_ready);
    // A source whose pixels went to the device and were released has nothing to give.
    if (!source->m_valid || !source->m_bits)
        return;
    const uint32_t level = mod.sourceLevel;
    if (!target->m_levels || source->m_levels <= level) {
        LogMsg(LOG_ERROR, "ProcessBlt(): Level offset beyond available level data");
        return;
    }
    const Coord2u targetDims{std::max(target->m_dims.x, 1u), std::max(target->m_dims.y, 1u)};
    // Small sides stop at one texel: a 256x16 source at level 5 measures 8x1, as 16 >> 5 would
    // give 0.
    const Coord2u sourceDims{std::max(source->m_dims.x >> level, 1u),
                             std::max(source->m_dims.y >> level, 1u)};
    // A negative position becomes 0 before the cast, which would otherwise make it huge. A
    // position past the far edge becomes the target's size, which leaves no room and ends in the
    // empty rectangle test below.
    const uint32_t x = std::min(uint32_t(std::max(mod.destPos.x, 0)), targetDims.x);
    const uint32_t y = std::min(uint32_t(std::max(mod.destPos.y, 0)), targetDims.y);
    ImgRect rect = mod.sourceRect;
    rect.x1 = std::min(rect.x1, sourceDims.x);
    rect.y1 = std::min(rect.y1, sourceDims.y);
    // Cuts the rectangle to the room right of and below the destination. With a target 128 wide, x
    // = 100 and source columns 10 to 60, x1 becomes 28 + 10 = 38, so 28 columns are copied. The
    // sum is 64 bits wide because a large x0 could overflow 32.
    rect.x1 = std::min<uint64_t>(rect.x1, uint64_t(targetDims.x) - x + rect.x0);
    rect.y1 = std::min<uint64_t>(rect.y1, uint64_t(targetDims.y) - y + rect.y0);
    if (rect.x1 <= rect.x0 || rect.y1 <= rect.y0) {
        LogMsg(LOG_ERROR, "ProcessBlt(): Rectangle entirely outside bounds");
        return;
    }
    // The formats come from served files: a pair that no kernel route converts with these flags
    // is told and skipped rather than handed to the converters, which take it as a caller's error.
    if (!ImgBltCanConvert(target->m_format, source->m_format, mod.bltFlags, true)) {
        LogMsg(LOG_ERROR, "ProcessBlt(): No conversion from format %u to format %u with flags 0x%x",
               source->m_format, target->m_format, mod.bltFlags);
        return;
    }
    // With 9 source levels, sourceLevel 2 and 8 target levels, 7 levels are taken from the source
    // and the target's last one is generated.
    const uint32_t count = std::min(source->m_levels - level, target->m_levels);
    // The destination position needs no test here: with equal sizes, any offset would already have
    // shortened the rectangle in the clipping above.
    const bool whole = targetDims.x == sourceDims.x && targetDims.y == sourceDims.y && rect.x0 == 0 &&
                       rect.y0 == 0 && rect.x1 == sourceDims.x && rect.y1 == sourceDims.y;
    if (whole) {
        ImgConvert(target->m_bits, nullptr, target->m_format, nullptr, source->m_bits + level, nullptr,
                   source->m_format, nullptr, sourceDims, count, mod.bltFlags, nullptr);
        if (count < target->m_levels)
            ImgMipGenerate(target->m_bits, target->m_format, targetDims, nullptr, count, target->m_levels);
    } else {
        // Only as many levels as the source has below L: a source with a shorter chain would be
        // read past its last level. The target's remaining levels are rebuilt from the blitted ones.
        ImgBlt(target->m_bits, nullptr, target->m_format, {x, y}, targetDims, nullptr, source->m_bits + level,
               nullptr, source->m_format, rect, sourceDims, nullptr, count, mod.bltFlags, nullptr);
        if (count < target->m_levels)
            ImgMipGenerate(target->m_bits, target->m_format, targetDims, nullptr, count, target->m_levels);
    }
    // Dirty rectangles are in level 0 texels of the target. A blit from source level 0 reports
    // just the area it covered, one from a deeper source level reports the full target.
    if (fresh) {
        target->MarkDirty();
    } else if (level) {
        const uint32_t dirty[4] = {0, 0, targetDims.x, targetDims.y};
        target->AddDirtyRect(dirty);
    } else {
        const uint32_t dirty[4] = {x, y, x + (rect.x1 - rect.x0), y + (rect.y1 - rect.y0)};
        target->AddDirtyRect(dirty);
    }
    // Only blits with this flag bit are charged. The price follows the size of the source level,
    // not of the rectangle: 1 unit up to 64x64, otherwise 10.
    if (mod.bltFlags & 1)
        s_workCounter += (sourceDims.x <= 64 && sourceDims.y <= 64) ? 1 : 10;
}

// Needs only linkTarget.data, source and the parameters of the record, so it serves records that
// were never queued as well as those at the head of their queues. It does not free the record.
void Run(CIGrTextureMod* mod) {
    CIGrTexture2dData* target = mod->linkTarget.data;
    ASSERT(target->GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION);
    ASSERT(!target->IsRenderTarget());
    switch (mod->modType) {
        case GR_TEXTURE_MOD_ADJUST:
            ProcessAdjust(target, mod->adjust);
            break;
        case GR_TEXTURE_MOD_BLT:
            if (target->m_valid)
                ProcessBlt(target, mod->source, *mod);
            break;
        case GR_TEXTURE_MOD_COPY:
            target->ProcessCopy(mod->source);
            break;
        case GR_TEXTURE_MOD_REMOVE_LEVEL:
            ProcessRemoveLevel(target, mod->notify);
            break;
        case GR_TEXTURE_MOD_UNPACK:
            ProcessUnpack(target, mod->variant);
            break;
        default:
            AssertFailed("No valid case for switch variable 'm_modType'", __FILE__, __LINE__);
    }
}

CIGrTexture2dData* TargetOf(HGrTexture texture) {
    CIGrTexture* texturePtr = IGrTextureFromHandle(texture);
    ASSERT(IGrTextureGetType(texturePtr) == DDI_TEXTURE_2D);
    // The data pointer is read only after this call, so that the change goes to the data object
    // the texture holds from then on.
    IGrTextureMakeExclusive(texturePtr);
    CIGrTexture2dData* data = static_cast<CIGrTexture2dData*>(texturePtr->m_data);
    ASSERT(data->GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION);
    return data;
}

// Runs a record at once when allowed, else queues it.
void Submit(CIGrTexture2dData* target, CIGrTexture2dData* source, CIGrTextureMod* mod, bool now) {
    if (now) {
        // The record enters no queue, so the target is set by hand for Run to find. No reference
        // is taken on the source, which is why the record is deleted directly: FreeMod would
        // release a reference nobody added.
        mod->linkTarget.data = target;
        mod->source = source;
        Run(mod);
        delete mod;
        return;
    }
    IGrTextureQueueMod(target, source, mod);
}

}  // namespace GrTextureModDetail

// An object already in the list moves to its end, so queuing on it again puts it behind the
// others.
void IGrTextureEnterPending(CIGrTexture2dData* data) {
    TArray<CIGrTexture2dData*>& pending = GrTextureModDetail::s_pending;
    if (data->m_inPending) {
        for (uint32_t i = 0; i < pending.Count(); ++i) {
            if (pending[i] == data) {
                pending.DeleteRange(i, 1);
                break;
            }
        }
    }
    pending.Add(data);
    data->m_inPending = true;
}

void IGrTextureLeavePending(CIGrTexture2dData* data) {
    if (!data->m_inPending)
        return;
    TArray<CIGrTexture2dData*>& pending = GrTextureModDetail::s_pending;
    for (uint32_t i = 0; i < pending.Count(); ++i) {
        if (pending[i] == data) {
            pending.DeleteRange(i, 1);
            break;
        }
    }
    data->m_inPending = false;
}

void IGrTextureQueueMod(CIGrTexture2dData* target, CIGrTexture2dData* source, CIGrTextureMod* mod) {
    ASSERT(target != source);
    ASSERT(!target->IsRenderTarget());
    ASSERT(!source || !source->IsRenderTarget());
    if (source) {
        // The queued record keeps its source alive until FreeMod. The target gets no such
        // reference, so its records have to be dropped before it ends.
        source->AddRef();
        mod->source = source;
        GrTextureModDetail::Append(source, mod, mod->linkSource);
    }
    GrTextureModDetail::Append(target, mod, mod->linkTarget);
    target->MarkDirty();
}

void IGrTextureDiscardMods(CIGrTexture2dData* data) {
    // FreeMod moves the head on, which ends the loop. It also takes each record out of the other
    // texture's queue, whether data was its source or its target.
    while (data->m_modHead)
        GrTextureModDetail::FreeMod(data->m_modHead);
}

void IGrTextureDropOrphanMods(CIGrTexture2dData* data) {
    // Keep the data alive while records that reference it as target go.
    data->AddRef();
    // Works from the newest record back and stops at the first whose result is still wanted. If
    // data first feeds an owned texture B and is then adjusted, the adjustment goes, but the blit
    // into B stays and shields everything queued before it.
    while (CIGrTextureMod* tail = data->m_modTail) {
        CIGrTexture2dData* target = tail->linkTarget.data;
        if (target != data && !(target->m_modTail == tail && !target->m_ownerCount))
            break;
        GrTextureModDetail::FreeMod(tail);
    }
    // Only lowers the count. Release could end the object here, while the caller is still working
    // with it.
    data->m_refCount.fetch_sub(1);
}

void IGrTextureProcessModifications(CIGrTexture2dData* data, bool force) {
    using namespace GrTextureModDetail;
    CIGrTextureMod* head = data->m_modHead;
    if (!head)
        return;
    // Pixels that are not there yet cannot be read or changed. A copy into data is the exception,
    // since it may run on a target that is not ready.
    if (!data->m_ready && !(head->modType == GR_TEXTURE_MOD_COPY && head->linkTarget.data == data))
        return;
    if (!force && !BudgetLeft())
        return;
    // FreeMod may release the last other reference to data when data is the source of a record,
    // yet the loop and the check after it still read data.
    data->AddRef();
    while (data->m_modHead && (force || BudgetLeft())) {
        CIGrTextureMod* mod = data->m_modHead;
        CIGrTexture2dData* other = mod->linkTarget.data == data ? mod->linkSource.data : mod->linkTarget.data;
        bool mayRun = !other;
        // A record shared by two textures runs only when it heads both queues, which keeps the
        // order in each. If B has an adjustment queued before a blit from A, work on A stops at
        // the blit. Work on B runs the adjustment, then the blit, and then carries on with A.
        if (other)
            mayRun =
                other->m_modHead == mod &&
                (other->m_ready || (mod->modType == GR_TEXTURE_MOD_COPY && mod->linkTarget.data == other));
        if (!mayRun && force && other && other->m_file && other->m_file->m_file && !other->m_ready) {
            // Loading runs the other texture's own modifications, which may include this one and
            // may drop the last reference to it: hold it, and look at the queue afresh.
            other->AddRef();
            other->m_file->Load(true, nullptr);
            const bool ready = other->m_ready;
            other->Release();
            if (ready)
                continue;
        }
        if (!mayRun)
            break;
        ASSERT(mod->linkTarget.data->m_modHead == mod);
        ASSERT(!mod->linkSource.data || mod->linkSource.data->m_modHead == mod);
        if (other)
            other->AddRef();
        Run(mod);
        FreeMod(mod);
        if (other) {
            // With the shared record gone, the other texture's next record may be free to run.
            // This call can come back to data and shorten its queue, so the loop reads the head
            // anew each time.
            IGrTextureProcessModifications(other, force);
            other->Release();
        }
    }
    if (!data->m_modHead)
        IGrTextureLeavePending(data);
    data->Release();
}

// ---- Operations ----

void GrTextureAdjustColor(HGrTexture texture, float brightness, float contrast, float hue, float saturation,
                          float value) {
    using namespace GrTextureModDetail;
    CIGrTexture2dData* target = TargetOf(texture);
    CIGrTextureMod* mod = new CIGrTextureMod;
    mod->modType = GR_TEXTURE_MOD_ADJUST;
    const float values[5] = {brightness, contrast, hue, saturation, value};
    std::memcpy(mod->adjust, values, sizeof(values));
    // Running at once would overtake records already queued, so the queue must be empty. The
    // pixels must also be ready and budget left, otherwise the record waits for
    // GrTextureProcessFrame.
    Submit(target, nullptr, mod, !target->m_modHead && target->m_ready && BudgetLeft());
}

void GrTextureUnpack(HGrTexture texture, uint32_t variant) {
    using namespace GrTextureModDetail;
    CIGrTexture2dData* target = TargetOf(texture);
    CIGrTextureMod* mod = new CIGrTextureMod;
    mod->modType = GR_TEXTURE_MOD_UNPACK;
    mod->variant = variant;
    Submit(target, nullptr, mod, !target->m_modHead && target->m_ready && BudgetLeft());
}

void GrTextureRemoveLevel(HGrTexture texture, bool notify) {
    using namespace GrTextureModDetail;
    CIGrTexture2dData* target = TargetOf(texture);
    CIGrTextureMod* mod = new CIGrTextureMod;
    mod->modType = GR_TEXTURE_MOD_REMOVE_LEVEL;
    mod->notify = notify;
    // The budget is not asked here because removing a level charges nothing.
    Submit(target, nullptr, mod, !target->m_modHead && target->m_ready);
}

void GrTextureBlt(HGrTexture dest, GrPoint destPos, HGrTexture source, const ImgRect& sourceRect,
                  uint32_t sourceLevel, uint32_t bltFlags) {
    using namespace GrTextureModDetail;
    CIGrTexture* destPtr = IGrTextureFromHandle(dest);
    CIGrTexture* sourcePtr = IGrTextureFromHandle(source);
    ASSERT(IGrTextureGetType(destPtr) == DDI_TEXTURE_2D);
    ASSERT(IGrTextureGetType(sourcePtr) == DDI_TEXTURE_2D);
    // Only the destination is made exclusive, as the source is just read. Both data pointers are
    // fetched afterwards.
    IGrTextureMakeExclusive(destPtr);
    CIGrTexture2dData* destData = static_cast<CIGrTexture2dData*>(destPtr->m_data);
    CIGrTexture2dData* sourceData = static_cast<CIGrTexture2dData*>(sourcePtr->m_data);
    ASSERT(destData->GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION);
    CIGrTextureMod* mod = new CIGrTextureMod;
    mod->modType = GR_TEXTURE_MOD_BLT;
    mod->destPos = destPos;
    mod->sourceRect = sourceRect;
    mod->sourceLevel = sourceLevel;
    mod->bltFlags = bltFlags;
    // The source's queue must be empty too: changes queued on it earlier have to be in its pixels
    // before they are copied.
    const bool now = !destData->m_modHead && !sourceData->m_modHead && destData->m_ready &&
                     sourceData->m_ready && BudgetLeft();
    Submit(destData, sourceData, mod, now);
}

void GrTextureCopy(HGrTexture dest, GrPoint destPos, HGrTexture source, uint32_t bltFlags) {
    // The open-ended rectangle is cut to the source's size in ProcessBlt, and then to the room
    // left in the destination.
    GrTextureBlt(dest, destPos, source, {0, 0, 0xFFFFFFFF, 0xFFFFFFFF}, 0, bltFlags);
}

void GrTextureSetBudgetLimited(bool limited) {
    // Changes the limit alone. Units already spent keep counting until GrTextureResetBudget.
    GrTextureModDetail::s_budget =
        limited ? GrTextureModDetail::BUDGET_LIMITED : GrTextureModDetail::BUDGET_UNLIMITED;
}

void GrTextureResetBudget() {
    // GrTextureProcessFrame does not do this itself. Under the limited budget, once it is spent,
    // charged operations are queued and stay there until this call.
    GrTextureModDetail::s_workCounter = 0;
}

uint32_t IGrTextureWorkCounter() {
    return GrTextureModDetail::s_workCounter;
}

void GrTextureProcessFrame() {
    using namespace GrTextureModDetail;
    // Polling comes first, so that a texture whose file arrives now can have its queued records
    // run in the same step. Cube files are not polled here.
    IGrTextureFilePoll(false);
    TArray<CIGrTexture2dData*> blocked;
    // Takes the front entry each time. It either leaves the list when its queue empties or is set
    // aside below, so the loop moves on to the next.
    while (s_pending.Count() && BudgetLeft()) {
        CIGrTexture2dData* data = s_pending[0];
        IGrTextureProcessModifications(data, false);
        // Out of budget is not the same as blocked: the object keeps its place at the front for
        // the next frame.
        if (!BudgetLeft())
            break;
        if (s_pending.Count() && s_pending[0] == data) {
            // Blocked behind another texture's queue: set aside so the others progress. Set aside,
            // it is out of the pending list, and held: the others' work may empty its queue, queue
            // more on it (it enters the list again) or drop its last reference.
            s_pending.DeleteRange(0, 1);
            data->m_inPending = false;
            data->AddRef();
            blocked.Add(data);
        }
    }
    if (blocked.Count()) {
        TArray<CIGrTexture2dData*> rest;
        for (CIGrTexture2dData* data : blocked) {
            // Skips objects that entered the list again meanwhile, which would otherwise be in it
            // twice, and those whose queue was emptied by work on other textures.
            if (!data->m_inPending && data->m_modHead) {
                data->m_inPending = true;
                rest.Add(data);
            }
        }
        // Objects that were set aside go ahead of the rest, so being blocked does not cost them
        // their turn.
        for (CIGrTexture2dData* data : s_pending)
            rest.Add(data);
        s_pending.SetCount(0);
        for (CIGrTexture2dData* data : rest)
            s_pending.Add(data);
        rest.Destroy();
    }
    // A texture whose last reference goes here leaves the pending list as it ends.
    for (CIGrTexture2dData* data : blocked)
        data->Release();
    blocked.Destroy();
}
