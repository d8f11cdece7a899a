// The account client's own types: the context in its property-context slot with the unlock module
// and the template module, for the module's sources, its tests and its fuzz targets.
#pragma once

#include "Base/Os/Assert.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/BitArray.h"
#include "Game/Account/AccountCli.h"

#include <cstdint>

struct ConstSkill;

// One PvP unlock's code words in a word array.
struct AccountUnlockEntry {
    uint32_t unlock;  // the sort key
    uint32_t offset;
    uint32_t count;
};

struct AcctCliUnlock {
    TBitArray flags;
    TArray<uint32_t> words{64};
    TArray<AccountUnlockEntry> entries{21};
    TBitArray bits;
    TArray<uint32_t> pendingWords{64};
    TArray<AccountUnlockEntry> pendingEntries{21};
    TBitArray pendingBits;
    TBitArray skills;
    uint32_t state = 0;      // ACCOUNT_UNLOCK_STATE_*
    uint32_t deadWords = 0;  // words no entry points at, until the next compaction
    bool batchOpen = false;  // a batch has begun (26) and not yet been committed or dropped
};
constexpr uint32_t ACCOUNT_UNLOCK_STATE_LOADED = 1;

struct AccountTemplateDirRecord {
    uint32_t id;
    TArray<char16_t> name;  // terminated; relative to the type's folder, subfolders by backslashes
    uint32_t type;
};

struct AccountTemplateRecord {
    uint32_t id;
    TArray<char16_t> name;  // terminated; relative to the type's folder, without ".txt"
    uint32_t store;
    uint32_t type;
    AccountTemplateDataSkill skill;  // the cache of a skill template
    AccountTemplateDataEquip equip;  // the cache of an equipment template
};

// Ids from 1; a freed id is reused before a new one, the last freed first.
template <typename T>
class TAccountIdMgr {
public:
    uint32_t Add(T* record) {
        if (m_free.Count()) {
            const uint32_t id = m_free.Top();
            m_free.SetCountFewer(m_free.Count() - 1);
            m_records[id] = record;
            return id;
        }
        if (!m_records.Count())
            m_records.Add(nullptr);
        return m_records.Add(record);
    }
    void Remove(uint32_t id) {
        ASSERT(Validate(id));
        m_records[id] = nullptr;
        m_free.Add(id);
    }
    bool Validate(uint32_t id) const { return id && id < m_records.Count() && m_records[id]; }
    T* Get(uint32_t id) const {
        ASSERT(Validate(id));
        return m_records[id];
    }
    uint32_t End() const { return m_records.Count(); }
    T* At(uint32_t id) const { return id < m_records.Count() ? m_records[id] : nullptr; }

private:
    TArray<T*> m_records;
    TArray<uint32_t> m_free;
};

struct AcctCliTemplate {
    uint32_t m_state[ACCOUNT_TEMPLATE_TYPES] = {};
    TAccountIdMgr<AccountTemplateDirRecord> m_templateDirIdManager;
    TAccountIdMgr<AccountTemplateRecord> m_templateIdManager;
};

struct AcctCliContext {
    AcctCliTemplate templates;
    AcctCliUnlock unlock;
};

AcctCliContext* AccountCliGetContext();
// Empties the whole context (unlocks, flags, skills; the template stores unloaded), for tests and
// fuzzing between runs.
void AccountCliContextReset();
// Frees every record of the template module, broadcasting the removal of each template.
void AcctCliTemplateDestroy(AcctCliTemplate* module);

// The skill row's template flag: 1 when the skill may stand in a skill template.
uint32_t AcctTemplateSkillFlag(const ConstSkill* row);
