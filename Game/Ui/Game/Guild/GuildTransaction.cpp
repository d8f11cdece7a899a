// Guild transactions: every request of the guild window gets an id and a pending record until the
// guild client reports its outcome, which the player reads as a chat line or an error dialog.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/Text.h"
#include "Game/Comm/CommCli.h"
#include "Game/Guild/GuildCli.h"
#include "Game/Ui/Game/Guild/GuildWindow.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/UiError.h"

#include <new>

namespace {

// One request awaiting its answer. The name is copied in so that the later chat line or dialog can
// show it without relying on the caller's buffer.
struct GuildTransactionRecord {
    uint32_t type;
    uint32_t id;
    char16_t name[GUILD_TRANSACTION_NAME_CHARS];
};

// Lives as long as the guild window, whose OnCreate and OnDestroy make and free it. The order of
// the pending records means nothing, because removal moves the last one into the gap.
struct GuildTransactionMgr {
    TArray<GuildTransactionRecord> pending{8};
};

GuildTransactionMgr* s_transactionMgr = nullptr;
// Ids run on across windows for the whole session: the server echoes them as they are, so a late
// answer to a closed window's request must never match a later window's request.
uint32_t s_guildTransactionNextId = 1;

// Returns -1 when there is no manager as well as for an unknown id, so an answer that arrives
// after the window has closed is dropped without touching freed records.
int32_t GuildTransactionFind(uint32_t id) {
    if (!s_transactionMgr)
        return -1;
    for (uint32_t i = 0; i < s_transactionMgr->pending.Count(); ++i)
        if (s_transactionMgr->pending[i].id == id)
            return int32_t(i);
    return -1;
}

const char16_t* GuildTransactionName(uintptr_t operand) {
    return reinterpret_cast<const char16_t*>(operand);
}

// The type decides how the operand is read: as a pointer to a name, as a 32-bit key, or as
// nothing, in which case it must be 0. A caller that pairs a type with the wrong kind of operand
// gets no compiler error, since both travel as uintptr_t.
void GuildTransactionCall(uint32_t type, uintptr_t operand, uint32_t id) {
    switch (type) {
        case TRANSACTION_DEMOTE:
            GuildCliRequest179(GuildTransactionName(operand), id);
            return;
        case TRANSACTION_MAKE_LEADER:
            GuildCliRequest180(GuildTransactionName(operand), id);
            return;
        case TRANSACTION_DISBAND:
        // Both types send the same request; they stay apart so that each can look up its own texts
        // when the answer comes.
        case TRANSACTION_LEAVE:
            if (operand)
                AssertFailed("!operand", __FILE__, __LINE__);
            GuildCliRequest187(id);
            return;
        case TRANSACTION_ACCEPT_INVITE:
        // The request is again shared, but the type kept in the record matters later: a successful
        // join plays a sound and an accepted invitation does not.
        case TRANSACTION_JOIN:
            GuildCliAcceptInvite(uint32_t(operand), id);
            return;
        case TRANSACTION_INVITE_GUILD:
            GuildCliInvite(GuildTransactionName(operand), GUILD_INVITE_ALLIANCE, id);
            return;
        case TRANSACTION_DECLINE_INVITE:
        case TRANSACTION_DECLINE_MEMBER_INVITE:
            GuildCliDeclineInvite(uint32_t(operand), id);
            return;
        case TRANSACTION_INVITE_GUEST:
            GuildCliInvite(GuildTransactionName(operand), GUILD_INVITE_GUEST, id);
            return;
        case TRANSACTION_INVITE_MEMBER:
            GuildCliInvite(GuildTransactionName(operand), GUILD_INVITE_MEMBER, id);
            return;
        case TRANSACTION_REMOVE_GUEST:
            GuildCliRequest184(GuildTransactionName(operand), id);
            return;
        case TRANSACTION_EXPEL_GUILD:
            GuildCliRequest185(uint32_t(operand), id);
            return;
        case TRANSACTION_KICK:
            GuildCliRequest186(GuildTransactionName(operand), id);
            return;
        case TRANSACTION_LEAVE_ALLIANCE:
            if (operand)
                AssertFailed("!operand", __FILE__, __LINE__);
            GuildCliLeaveAlliance(id);
            return;
        case TRANSACTION_PROMOTE:
            GuildCliRequest189(GuildTransactionName(operand), id);
            return;
        case TRANSACTION_CANCEL_GUILD_INVITE:
            GuildCliRequest191(GuildTransactionName(operand), GUILD_INVITE_ALLIANCE, id);
            return;
        case TRANSACTION_CANCEL_MEMBER_INVITE:
            GuildCliRequest191(GuildTransactionName(operand), GUILD_INVITE_MEMBER, id);
            return;
        default:
            AssertFailed("No valid case for switch variable 'type'", __FILE__, __LINE__);
    }
}

void GuildTransactionSucceeded(const GuildTransactionRecord& record) {
    TArray<char16_t> coded;
    const uint32_t text = GuildTransactionSuccessText(record.type);
    // An empty name selects the encoding without parameters.
    if (record.name[0])
        TextEncodeToBuffer(&coded, text, TEXT_PARAM_LITERAL1, record.name, TEXT_PARAM_END);
    else
        TextEncodeIdToBuffer(&coded, text);
    CommCliAddMessage(GUILD_CHAT_SUCCESS_CHANNEL, coded.Ptr());
    if (record.type == TRANSACTION_JOIN) {
        static const char16_t JOIN_SOUND[] = {0x11EB, 0x0102, 0};
        UiPlaySound(JOIN_SOUND, false);
    }
}

void GuildTransactionFailed(const GuildTransactionRecord& record, uint32_t code) {
    if (record.type >= TRANSACTIONS)
        AssertFailed("type < TRANSACTIONS", __FILE__, __LINE__);
    const uint32_t text = GuildTransactionErrorText(record.type, code);
    TArray<char16_t> coded, nameText;
    // The general text 617 says nothing about the request itself, so it also gets the type's name
    // text and the numeric code. The specific texts take just the name.
    if (text == GUILD_TEXT_FAILURE) {
        TextEncodeIdToBuffer(&nameText, GuildTransactionNameText(record.type));
        TextEncodeToBuffer(&coded, text, TEXT_PARAM_CODED1, nameText.Ptr(), TEXT_PARAM_LITERAL2, record.name,
                           TEXT_PARAM_NUM1, code, TEXT_PARAM_END);
    } else {
        TextEncodeToBuffer(&coded, text, TEXT_PARAM_LITERAL1, record.name, TEXT_PARAM_END);
    }
    UiErrorDialogCreate(0, 0, coded.Ptr(), false, false);
}

}  // namespace

void GuildTransactionMgrCreate() {
    if (s_transactionMgr)
        AssertFailed("!s_transactionMgr", __FILE__, __LINE__);
    // The memory comes from MemAlloc, so placement new is needed to run the constructor of the
    // pending array.
    s_transactionMgr =
        new (MemAlloc(sizeof(GuildTransactionMgr), 0, __FILE__, __LINE__)) GuildTransactionMgr();
}

void GuildTransactionMgrDestroy() {
    if (!s_transactionMgr)
        return;
    // Counterpart of the placement new: the destructor must run by hand before the memory goes
    // back. Clearing the pointer then makes lookups fail and the pending count read 0.
    s_transactionMgr->~GuildTransactionMgr();
    MemFree(s_transactionMgr);
    s_transactionMgr = nullptr;
}

bool GuildTransactionMgrExists() {
    return s_transactionMgr != nullptr;
}

uint32_t GuildTransactionPendingCount() {
    return s_transactionMgr ? s_transactionMgr->pending.Count() : 0;
}

// The operand goes to the guild client, while the name is kept for the messages. Returns the id
// while the request is still pending, or 0 if it was answered during the call.
uint32_t GuildTransactionStart(uint32_t type, uintptr_t operand, const char16_t* name) {
    if (type <= TRANSACTION_NONE || type >= TRANSACTIONS)
        AssertFailed("type > TRANSACTION_NONE && type < TRANSACTIONS", __FILE__, __LINE__);
    if (!s_transactionMgr)
        AssertFailed("s_transactionMgr", __FILE__, __LINE__);
    const uint32_t id = s_guildTransactionNextId++;
    // After id 0xFFFFFFFF the counter wraps to 0 and is moved on to 1.
    if (!s_guildTransactionNextId)
        s_guildTransactionNextId = 1;  // 0 is the id of requests that are no transaction
    GuildTransactionRecord record = {type, id, {}};
    StrCopy(record.name, name ? name : u"", GUILD_TRANSACTION_NAME_CHARS);
    // The record must be in the list before the call, because an answer given inside the call
    // looks it up by id.
    s_transactionMgr->pending.Add(record);
    GuildTransactionCall(type, operand, id);
    // A refusal inside the call has already been answered and its record removed.
    return GuildTransactionFind(id) >= 0 ? id : 0;
}

void GuildTransactionOnDone(const GuildTransactionReply& reply) {
    const int32_t index = GuildTransactionFind(reply.id);
    if (index < 0)
        return;
    // A copy, not a reference, since the slot is overwritten just below and the record is still
    // needed for the message.
    const GuildTransactionRecord record = s_transactionMgr->pending[uint32_t(index)];
    // The record goes first: the chat line or dialog may start the next request.
    TArray<GuildTransactionRecord>& pending = s_transactionMgr->pending;
    // Fills the gap with the last record instead of shifting the rest: with ids 5, 6, 7 pending,
    // an answer to 5 leaves 7, 6. If the answered record is the last one, it is copied onto itself
    // and then cut off.
    pending[uint32_t(index)] = pending[pending.Count() - 1];
    pending.SetCount(pending.Count() - 1);
    if (reply.code == 0)
        GuildTransactionSucceeded(record);
    else
        GuildTransactionFailed(record, reply.code);
}
