// The guild pages of the vendor window over what a server decides: the service record of service
// 5, 6, 8 or 9 (its value and two words), the own guild with its rank and a cape of any seven
// words, the gold and the two faction totals. Each input makes one page in a vendor window, which
// is then randomized, clicked, picked from and answered with replies and guild changes; nothing
// may assert or index past a table.
//
// Input: byte 0 the service (mod 4), then {value, word 0, word 1} as 32-bit words, a guild flag
// byte, a rank byte, seven cape words, gold, the two faction totals; the rest is actions, two
// bytes each (action, argument).
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrInt.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Guild/GuildCliInt.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Game/Vendor/Vendor.h"
#include "Game/Ui/Game/Vendor/VnGuild.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiNameCreator.h"
#include "Testing/PropScope.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzUiHost.h"

#include <cstdlib>
#include <cstring>

namespace FuzzGuildVendorPagesLocal {

namespace {

constexpr uint32_t OWN = 3;
constexpr uint32_t INV = 12;
constexpr uint32_t SERVICES[4] = {VN_SERVICE_GUILD_ADD_SERVICE, VN_SERVICE_GUILD_ADJUST_FACTION,
                                  VN_SERVICE_GUILD_REGISTER, VN_SERVICE_GUILD_TABARD};

HFrame s_root = 0;
HFrame s_window = 0;

class CReader {
public:
    CReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint32_t Word() {
        uint32_t w = 0;
        for (uint32_t i = 0; i < 4; ++i)
            w |= uint32_t(Byte()) << (8 * i);
        return w;
    }
    bool More() const { return m_at < m_size; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// A record in the guild client's record form: the id, then one slot per field.
class CRecord : public TMsgRecordWriter<512, CRecord> {};

void Dispatch(const MsgRecvDef* rows, uint32_t count, const CRecord& record) {
    uint32_t id = 0;
    std::memcpy(&id, record.Data(), 4);
    for (uint32_t i = 0; i < count; ++i)
        if (rows[i].cmds[0] == id)
            rows[i].dispatch(record.Data(), nullptr);
}

void GuildMsg(const CRecord& record) {
    uint32_t count = 0;
    const MsgRecvDef* rows = GuildCliRecvRows(&count);
    Dispatch(rows, count, record);
}

void ItemMsg(uint32_t id, uint32_t a, uint32_t b) {
    uint32_t count = 0;
    const MsgRecvDef* rows = ItemCliRecvRows(&count);
    CRecord record;
    record.Dword(id).Dword(a).Dword(b);
    Dispatch(rows, count, record);
}

void CloseWindow() {
    FuzzUiCloseWindow(s_root, &s_window);
}

void TearDown() {
    CloseWindow();
    FrameDestroyRoot();
    FrameReleaseDeadIds();
    VnGuildPagesUnregister();
}

void Reset() {
    if (!s_root) {
        std::atexit(TearDown);
        FuzzUiLoadPrefs();
        FrameIdTableReset();
        s_root = FrameCreateRoot()->msg.m_id;
        FrameComputeUiScale(1280, 1024, 1.0f);
        VnGuildPagesRegister();
        // The doll needs the composite catalogue; the pages' own logic is what is driven here.
        VnGuildTabardSetDollProc(FrameDefProc);
    }
    CloseWindow();
    GuildCliReset();
    ItemCliReset();
    ItemMsg(324, INV, 0);
}

void Join(uint32_t rank, const uint32_t cape[7], uint32_t faction) {
    const uint8_t key[16] = {OWN, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xA5};
    CRecord info;
    info.Dword(288).Dword(OWN).Bytes(key, 16).Wide(u"Fuzz Guild", 32).Wide(u"FZ", 6).Dword(45);
    for (uint32_t i = 0; i < 7; ++i)
        info.Dword(cape[i] & (i == 5 ? 0xFFFF : 0xFF));
    info.Dword(faction & 0xFF).Dword(1000).Dword(0);
    GuildMsg(info);
    // The wire cannot carry every word the client keeps: the rest of the cape is set in place.
    if (GuildClient::Guild* guild = GuildClient::GuildFind(OWN))
        std::memcpy(guild->cape, cape, sizeof(guild->cape));
    CRecord own;
    own.Dword(280).Dword(OWN).Bytes(key, 16).Dword(rank & 0xFF);
    GuildMsg(own);
    CRecord ranked;
    ranked.Dword(285).Dword(rank & 0xFF);
    GuildMsg(ranked);
}

void Leave() {
    CRecord left;
    left.Dword(281);
    GuildMsg(left);
}

// Every button below a frame, in child order.
void ClickButtons(HFrame frame, uint32_t pick, uint32_t depth) {
    if (!frame || !FrameIsValid(frame) || depth > 4)
        return;
    uint32_t index = 0;
    for (HFrame child = FrameGetRelative(frame, 1, 0); child;
         child = FrameGetRelative(frame, 5, child), ++index) {
        if (!s_window || !FrameIsValid(s_window) || !FrameIsValid(child))
            return;
        if (index == pick % 16 && FrameHasClass(child, CtlBtnProc)) {
            CtlBtnClick(child);
            return;
        }
        ClickButtons(child, pick >> 4, depth + 1);
    }
}

void Act(HFrame page, uint8_t action, uint8_t arg, const uint32_t cape[7], uint32_t faction) {
    uint32_t words[2] = {SERVICES[arg & 3], uint32_t(arg >> 2)};
    switch (action % 10) {
        case 0:
            ClickButtons(page, arg, 0);
            break;
        case 1:
            FrameBroadcastMsg(UI_MSG_VENDOR_KIND, words, nullptr);
            break;
        case 2:
            FrameBroadcastMsg(UI_MSG_VENDOR_RESULT, words, nullptr);
            break;
        case 3:
            Join(arg % 7, cape, faction);
            break;
        case 4:
            Leave();
            break;
        case 5:
            ItemMsg(arg & 1 ? 320 : 335, INV, uint32_t(arg) * 997);
            break;
        case 6: {
            uint32_t stats[CHAR_STATS] = {};
            stats[1] = uint32_t(arg) * 50;
            stats[3] = uint32_t(arg >> 4) * 800;
            CharCliRecvStats(stats);
            break;
        }
        case 7: {
            // A list entry or emblem picked, as a click on it tells its list.
            const HFrame services =
                FrameHasClass(page, VnGuildAddServiceProc) ? FrameGetChild(page, VN_GUILD_ADD_CHILD_LIST) : 0;
            if (const HFrame list = services ? CtlViewGetPage(services) : 0)
                if (const HFrame entry = CtlFrameListGetItemFrameId(list, arg % 16))
                    FrameNotify(entry, 8 + (arg >> 7), nullptr, nullptr);
            const HFrame emblems = FrameGetChild(page, VN_TABARD_CHILD_EMBLEMS);
            const HFrame view = emblems && FrameHasClass(page, VnGuildTabardProc)
                                    ? FrameGetChild(emblems, VN_TABARD_EMBLEM_CHILD_VIEW)
                                    : 0;
            if (const HFrame entry = view ? CtlFrameListGetItemFrameId(CtlViewGetPage(view), arg) : 0)
                FrameNotify(entry, 7, nullptr, nullptr);
            break;
        }
        case 8: {
            // The player's name arrives, and something is typed.
            FrameTextDecoded decoded = {1, u"Fuzz Player [x]"};
            FrameSendInternal(Frame::FromId(page), FRAME_MSG_TEXT_DECODED, &decoded, nullptr);
            const HFrame confirm = FrameGetChild(page, VN_FACTION_CHILD_CONFIRM);
            if (const HFrame field = confirm && FrameHasClass(page, VnGuildAdjustFactionProc)
                                         ? FrameGetChild(confirm, VN_FACTION_CONFIRM_CHILD_FIELD)
                                         : 0) {
                CtlEditSetText(field, arg & 1 ? u"Fuzz Player" : u"Fuzz");
                FrameNotify(field, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
                if (arg & 2)
                    FrameNotify(field, CTL_EDIT_NOTIFY_ENTER, nullptr, nullptr);
            }
            const HFrame view =
                FrameHasClass(page, VnGuildRegisterProc) ? FrameGetChild(page, VN_GUILD_REG_CHILD_NAMES) : 0;
            if (const HFrame names = view ? CtlViewGetPage(view) : 0)
                for (uint32_t field = 0; field < 2; ++field)
                    if (const HFrame edit =
                            FrameGetChild(FrameGetChild(names, field), UI_NAME_CREATOR_CHILD_EDIT)) {
                        CtlEditSetText(edit, field ? u"FZG" : u"Fuzzing Guild");
                        FrameNotify(edit, 7, nullptr, nullptr);
                    }
            break;
        }
        default: {
            // A picker of the designer randomized or told a design.
            const uint32_t code = VN_TABARD_CHILD_COLORS + arg % 3;
            if (const HFrame picker =
                    FrameHasClass(page, VnGuildTabardProc) ? FrameGetChild(page, code) : 0) {
                uint32_t design[7];
                std::memcpy(design, cape, sizeof(design));
                FrameSendMsg(picker, arg & 0x80 ? VN_TABARD_PICKER_MSG_SET : VN_TABARD_PICKER_MSG_RANDOMIZE,
                             design, nullptr);
            }
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Testing::PropScope s_props;
    static const bool s_timed = (TimeContextSet(132223104000000000ull, 1000), true);
    (void)s_timed;
    Reset();
    CReader in(data, size);
    CharVendorNotice record = {};
    record.type = SERVICES[in.Byte() & 3];
    record.third = in.Word();
    record.words[0] = in.Word();
    record.words[1] = in.Word();
    const bool guilded = in.Byte() & 1;
    const uint32_t rank = in.Byte();
    uint32_t cape[7];
    for (uint32_t& word : cape)
        word = in.Word();
    const uint32_t gold = in.Word();
    uint32_t stats[CHAR_STATS] = {};
    stats[1] = in.Word();
    stats[3] = in.Word();
    const uint32_t faction = in.Byte();
    CharCliRecvStats(stats);
    ItemMsg(320, INV, gold);
    if (guilded)
        Join(rank, cape, faction);
    s_window = FrameCreate(s_root, 0, 40, VnFrameProc, nullptr, nullptr);
    FrameSetRect(s_window, {0, 0}, {640, 560});
    FrameSendMsg(s_window, VN_FRAME_MSG_ADD, &record, nullptr);
    FrameLayoutRun();
    for (uint32_t steps = 0; in.More() && steps < 32; ++steps) {
        const uint8_t action = in.Byte();
        const uint8_t arg = in.Byte();
        if (!s_window || !FrameIsValid(s_window))
            break;
        const HFrame page = VnFrameGetPage(s_window, 0);
        if (!page)
            break;
        Act(page, action, arg, cape, faction);
        FrameRunQueuedDeletes();
        FrameLayoutRun();
        FrameTimersRun(0.2f);
    }
    CloseWindow();
    // The pages' texts are decoded into the frame's scratch buffers: an input ends as a frame does.
    TextReleaseBuffers();
    return 0;
}

}  // namespace FuzzGuildVendorPagesLocal
