/*
 * Keeps the registered depend entries in one hash table, with their dependency lists packed end to
 * end in one array, and expands requests against them. Loading runs the table through Check and
 * then walks it a second time to register the entries, so the second walk meets only data that
 * passed. Expansion is a depth-first walk with an explicit stack, whose working state lives in the
 * caller's context. The shared table and array are guarded by s_lock, while a context belongs to
 * its caller and has no lock of its own.
 */
#include "Net/FileCli/FcDepend.h"

#include "Base/Os/Thread.h"
#include "Base/Rtl/FixedAlloc.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Log.h"

#include <algorithm>
#include <cstring>

namespace FcDepDetail {

// Old versions of a file live under their ids with this bit set; a table never names them.
constexpr uint32_t OLD_VERSION_BIT = 0x80000000;
// Expansion marks a stack reference whose dependencies have been pushed (or are not wanted).
constexpr uintptr_t MARK_BIT = 1;

// Both record types derive from this key, so either table can be searched with a bare BaseKey.
// Multiplying by an odd constant modulo 2^32 is one-to-one, so different ids have different full
// hashes.
struct BaseKey {
    uint32_t baseId;
    uint32_t GetHash() const { return baseId * 0x9E3779B1u; }
    bool operator==(const BaseKey& other) const { return baseId == other.baseId; }
};

struct LookupFileDepend : BaseKey {
    THashLink<LookupFileDepend> link;
    uint32_t fileId;
    uint32_t depCount;
    uint32_t depIndex;
    bool expanding;  // its dependencies are on the expansion stack right now
};

// A context's own copy of an expanded entry. Because it holds the ids and no pointer to the
// registered record, it can be read after s_lock is released.
struct SortFileDepend : BaseKey {
    THashLink<SortFileDepend> link;
    uint32_t fileId;
};

uint32_t ReadWord(const uint8_t* data, uint32_t offset) {
    uint32_t value;
    memcpy(&value, data + offset, 4);
    return value;
}

// Walks a table file, checking every entry, and gives each whole entry to visit(file id, base id,
// offset of its first dependency, dependency count). Stops at the first fault.
template <class Visit>
uint32_t Scan(uint32_t bytes, const void* data, Visit visit) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (bytes < 4 || !p)
        return FC_DEP_SHORT;
    if (ReadWord(p, 0) != 0)
        return FC_DEP_FORMAT;
    uint32_t offset = 4;
    while (offset < bytes) {
        // offset does not pass bytes at any point, so this unsigned difference cannot wrap. A
        // table of just the 4-byte format word skips the loop and is valid, with no entries.
        if (bytes - offset < 8)
            return FC_DEP_SHORT;
        const uint32_t fileId = ReadWord(p, offset);
        const uint32_t baseId = ReadWord(p, offset + 4);
        if (!fileId || (fileId & OLD_VERSION_BIT))
            return FC_DEP_FILE_ID;
        if (!baseId || (baseId & OLD_VERSION_BIT))
            return FC_DEP_BASE_ID;
        offset += 8;
        const uint32_t first = offset;
        for (;;) {
            if (bytes - offset < 4)
                return FC_DEP_UNTERMINATED;
            const uint32_t dep = ReadWord(p, offset);
            offset += 4;
            if (!dep)
                break;
        }
        // The subtraction takes off the terminating zero. With one entry of two dependencies the
        // list starts at 12 and offset ends at 24, so the count is (24 - 4 - 12) / 4 = 2.
        visit(fileId, baseId, first, (offset - 4 - first) / 4);
    }
    return FC_DEP_OK;
}

CCritSect s_lock;
CFixedAlloc s_recordAlloc;
THashTable<LookupFileDepend, BaseKey> s_fileDeps(&LookupFileDepend::link);
TArray<uint32_t> s_deps;

LookupFileDepend* Find(uint32_t baseId) {
    return s_fileDeps.Find(BaseKey{baseId});
}

// Scan plus the rule that a base id is named once, in the table and (with registered) among the
// entries already loaded; repeats are found on the sorted list of the table's base ids.
uint32_t Check(uint32_t bytes, const void* data, uint32_t* depTotal, bool registered = true) {
    // With registered set, the caller must hold s_lock, since Find reads the shared table. The
    // caller also starts *depTotal at 0, because the counts are added to it even when the scan
    // later fails.
    TArray<uint32_t> baseIds;
    uint32_t code = Scan(bytes, data, [&](uint32_t, uint32_t baseId, uint32_t, uint32_t depCount) {
        baseIds.Add(baseId);
        *depTotal += depCount;
    });
    if (code == FC_DEP_OK) {
        std::sort(baseIds.begin(), baseIds.end());
        for (uint32_t i = 0; i < baseIds.Count() && code == FC_DEP_OK; ++i) {
            // Sorting puts equal ids side by side, so comparing with the previous one is enough:
            // in 5, 7, 7 the repeat shows at index 2.
            if ((i && baseIds[i] == baseIds[i - 1]) || (registered && Find(baseIds[i]))) {
                LogMsg(LOG_ERROR, "FcDep: base id %#x named twice", baseIds[i]);
                code = FC_DEP_REPEATED;
            }
        }
    }
    if (code != FC_DEP_OK)
        LogMsg(LOG_ERROR, "FcDep: depend table of %u bytes refused (%u)", bytes, code);
    return code;
}
}  // namespace FcDepDetail

struct FcDepContext {
    TArray<uintptr_t> stack;
    CFixedAlloc itemAlloc;
    THashTable<FcDepDetail::SortFileDepend, FcDepDetail::BaseKey> visited;
};

uint32_t FcDepLoad(uint32_t bytes, const void* data) {
    using namespace FcDepDetail;
    CCritSectScope lock(s_lock);
    if (s_fileDeps.SlotCount() < HASH_MAX_SLOTS)
        s_fileDeps.SetSlotCount(HASH_MAX_SLOTS);

    // Check the whole table first, so that a failing one leaves the registered entries as they
    // were.
    uint32_t depTotal = 0;
    uint32_t code = Check(bytes, data, &depTotal);
    if (code != FC_DEP_OK)
        return code;

    const uint8_t* p = static_cast<const uint8_t*>(data);
    s_deps.ReserveAdd(depTotal);
    Scan(bytes, data, [&](uint32_t fileId, uint32_t baseId, uint32_t first, uint32_t depCount) {
        auto* dep = static_cast<LookupFileDepend*>(s_recordAlloc.Alloc(sizeof(LookupFileDepend), "FcDep"));
        new (dep) LookupFileDepend();
        // Expansion stores its mark in bit 0 of a record's address, so a record at an odd address
        // could not be told from a marked one.
        ASSERT(((unsigned_ptr)dep & MARK_BIT) == 0);
        dep->baseId = baseId;
        dep->fileId = fileId;
        dep->depCount = depCount;
        // An index rather than a pointer, because s_deps can move in memory when a later table
        // adds to it.
        dep->depIndex = s_deps.Count();
        for (uint32_t i = 0; i < depCount; ++i)
            s_deps.Add(ReadWord(p, first + 4 * i));
        s_fileDeps.Add(dep, dep->GetHash());
    });
    s_deps.SetAlloc(s_deps.Count(), s_deps.Count());
    return FC_DEP_OK;
}

void FcDepListAll(TArray<FcPair>* pairs) {
    using namespace FcDepDetail;
    CCritSectScope lock(s_lock);
    for (LookupFileDepend* dep = s_fileDeps.Head(); dep; dep = s_fileDeps.Next(dep))
        pairs->Add(FcPair{dep->fileId, dep->baseId});
}

uint32_t FcDepParsePairs(uint32_t bytes, const void* data, TArray<FcPair>* pairs) {
    using namespace FcDepDetail;
    uint32_t depTotal = 0;
    // Passing false leaves the registered table unread, which is why no lock is taken here, and
    // lets a table be parsed whose base ids are already loaded.
    const uint32_t code = Check(bytes, data, &depTotal, false);
    if (code == FC_DEP_OK) {
        Scan(bytes, data, [&](uint32_t fileId, uint32_t baseId, uint32_t, uint32_t) {
            pairs->Add(FcPair{fileId, baseId});
        });
    }
    return code;
}

void FcDepExpand(TArray<FcPair>* pairs, FcDepContext** context, bool noDependencies) {
    using namespace FcDepDetail;
    if (!*context) {
        *context = new FcDepContext();
        (*context)->stack.SetChunk(64);
        (*context)->visited.Init(&SortFileDepend::link, HASH_MAX_SLOTS);
    }
    FcDepContext* ctx = *context;
    TArray<uintptr_t>& stack = ctx->stack;
    {
        CCritSectScope lock(s_lock);
        // Pushed last to first, so that the first request is on top and is expanded first. If A
        // depends on C and the request is A, B, the walk pops A, pushes marked A and then C, and
        // records C, A, B.
        for (uint32_t i = pairs->Count(); i-- > 0;) {
            if (LookupFileDepend* dep = Find((*pairs)[i].baseId))
                stack.Add(uintptr_t(dep) | (noDependencies ? MARK_BIT : 0));
        }
        while (stack.Count()) {
            const uintptr_t ref = stack.Top();
            stack.SetCountFewer(stack.Count() - 1);
            auto* dep = reinterpret_cast<LookupFileDepend*>(ref & ~MARK_BIT);
            const bool seen = ctx->visited.Find(BaseKey{dep->baseId}) != nullptr;
            if ((ref & MARK_BIT) || !dep->depCount) {
                // Reaching the marked reference means everything pushed above it has been dealt
                // with, so the entry is off the current path. An entry requested twice gets here
                // again and is not added a second time.
                dep->expanding = false;
                if (!seen) {
                    auto* item = static_cast<SortFileDepend*>(
                        ctx->itemAlloc.Alloc(sizeof(SortFileDepend), "FcDepSort"));
                    new (item) SortFileDepend();
                    item->baseId = dep->baseId;
                    item->fileId = dep->fileId;
                    ctx->visited.Add(item, item->GetHash());
                }
                continue;
            }
            // A visited record already has its dependencies before it; one whose dependencies
            // are being expanded closes a cycle, which the table must not hold.
            if (seen)
                continue;
            if (dep->expanding) {
                LogMsg(LOG_ERROR, "FcDep: cycle through %#x:%#x", dep->fileId, dep->baseId);
                continue;
            }
            dep->expanding = true;
            // The marked reference must go below the dependencies. It is then popped after them,
            // which puts the entry behind them in the visited list.
            stack.Add(ref | MARK_BIT);
            for (uint32_t i = 0; i < dep->depCount; ++i) {
                const uint32_t depBase = s_deps[dep->depIndex + i];
                if (LookupFileDepend* child = Find(depBase))
                    stack.Add(uintptr_t(child));
                else
                    LogMsg(LOG_ERROR, "FcDep (%#x, %#x:%#x) missing", depBase, dep->fileId, dep->baseId);
            }
        }
    }
    pairs->SetCountFewer(0);
    // The result relies on visited handing items back in the order they were added. Draining it
    // also leaves the context empty for the next expansion, which would otherwise treat these
    // entries as already seen.
    while (SortFileDepend* item = ctx->visited.Head()) {
        pairs->Add(FcPair{item->fileId, item->baseId});
        ctx->visited.Unlink(item);
        item->~SortFileDepend();
        ctx->itemAlloc.Free(item);
    }
}

void FcDepFreeContext(FcDepContext* context) {
    if (!context)
        return;
    context->stack.Destroy();
    delete context;
}

void FcDepClear() {
    using namespace FcDepDetail;
    CCritSectScope lock(s_lock);
    while (LookupFileDepend* dep = s_fileDeps.Head()) {
        s_fileDeps.Unlink(dep);
        // The allocator only supplies raw memory and the records were built with placement new, so
        // each destructor is called by hand before its block is returned.
        dep->~LookupFileDepend();
        s_recordAlloc.Free(dep);
    }
    s_recordAlloc.Destroy();
    s_deps.Destroy();
}

uint32_t FcDepCount() {
    using namespace FcDepDetail;
    CCritSectScope lock(s_lock);
    uint32_t count = 0;
    for (LookupFileDepend* dep = s_fileDeps.Head(); dep; dep = s_fileDeps.Next(dep))
        ++count;
    return count;
}
