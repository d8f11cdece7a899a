// The vendor window's skill pages and the skill capture, placement and tome dialogs open while
// the character client takes whatever a game server sends: vendor notices of any service with any
// lists (skill ids past the table, zero, pairs of any flag), both unlock lists, known-skill and
// unlock messages, refusals and completions, stats and professions. After every chunk the pages'
// buttons are pressed when they are enabled and a profession is chosen, so the lists the server
// sent meet the requests made from them. Nothing asserts, reads past a table or keeps growing.
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrInt.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Frame/FrameTip.h"
#include "Game/Char/CharCli.h"
#include "Game/Char/CharMsg.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Game/GmSkDialogs.h"
#include "Game/Ui/Game/Vendor/Tests/VnHostTesting.h"
#include "Game/Ui/Game/Vendor/Vendor.h"
#include "Game/Ui/Game/Vendor/VnSkillPages.h"
#include "Game/Ui/UiIcon.h"
#include "Game/Ui/UiMsg.h"
#include "fuzz/FuzzCliRows.h"
#include "fuzz/FuzzUiHost.h"

namespace FuzzSkillVendorPagesLocal {

namespace {

constexpr uint32_t PROTOCOL = 0x7C;

HFrame s_fuzzSkillRoot = 0;
uint32_t s_fuzzSkillStep = 0;

void FuzzSkillPress(HFrame page, uint32_t code) {
    const HFrame button = page ? FrameGetChild(page, code) : 0;
    if (button && FrameIsEnabled(button))
        CtlBtnClick(button);
}

// What a player does between messages: pick the first entry, press what is enabled, choose the
// next profession.
void FuzzSkillAct() {
    ++s_fuzzSkillStep;
    if (!FrameIsValid(VnTesting::s_window))
        return;
    for (uint32_t code = 0; code < VnFrameGetPageCount(VnTesting::s_window); ++code) {
        const HFrame page = VnFrameGetPage(VnTesting::s_window, code);
        if (!page)
            continue;
        if (FrameHasClass(page, VnLearnSkillPageProc)) {
            FuzzSkillPress(page, VN_LEARN_CHILD_ACCEPT);
        } else if (FrameHasClass(page, VnUnlockSkillPageProc)) {
            FuzzSkillPress(page, VN_UNLOCK_CHILD_UNLOCK);
            FuzzSkillPress(page, VN_UNLOCK_CHILD_PROFESSION_FIRST + s_fuzzSkillStep % 10);
        } else if (FrameHasClass(page, VnCustomizePageProc)) {
            FuzzSkillPress(page, VN_CUSTOMIZE_CHILD_CUSTOMIZE);
        }
        if (!FrameIsValid(VnTesting::s_window))
            return;
    }
}

void FuzzSkillCheckAndStep() {
    FuzzSkillAct();
    FrameUpdateMsg update = {0.25f, 0.25f};
    FrameBroadcastInternal(FRAME_MSG_UPDATE, &update, nullptr);
    FrameTimersRun(0.25f);
    FrameRunQueuedDeletes();
    FrameLayoutRun();
    FuzzCheck(FrameLiveCount() < 20000);
}

// Every input starts from an empty character client, the pages registered and the three skill
// dialogs open with records that name bad ids beside good ones.
void FuzzSkillReset() {
    FuzzUiLoadPrefs();
    CharCliContextReset();
    ItemCliReset();
    // The player's inventory, which the server sends before anyone can be talked to.
    uint32_t itemRows = 0;
    const MsgRecvDef* rows = ItemCliRecvRows(&itemRows);
    const uint32_t inventory[] = {324, 12, 0};
    for (uint32_t i = 0; i < itemRows; ++i)
        if (rows[i].cmds[0] == 324)
            FuzzCheck(rows[i].dispatch(inventory, nullptr));
    FuzzCheck(ItemCliHasInventory());
    FrameIdTableReset();
    s_fuzzSkillRoot = FrameCreateRoot()->msg.m_id;
    FrameComputeUiScale(1280, 1024, 1.0f);
    FrameSetTextRenderer(FrameBuiltinTextRenderer());
    UiIconCreateSkillOverlays();
    VnSkillPagesRegister();
    VnSetSoundProc([](const char16_t*) {});
    s_fuzzSkillStep = 0;
    const HFrame host = VnTesting::MakeHost(s_fuzzSkillRoot, 6);
    static const AgentId bosses[] = {1, 2, 0x7FFFFFFF};
    static const uint32_t skills[] = {1, 2, 0, SKILL_COUNT, 3};
    GmSkCaptureCreate capture = {3, bosses, 5, skills};
    FrameSetRect(FrameCreate(host, 0, 44, DlgSkillCaptureProc, &capture, nullptr), {0, 0}, {400, 500});
    GmSkPlaceCreate place = {4, 0, 1};
    FrameSetRect(FrameCreate(host, 0, 45, DlgSkillPlaceProc, &place, nullptr), {400, 0}, {400, 300});
    GmSkTomeCreate tome = {7, 1, 0};
    FrameSetRect(FrameCreate(host, 0, 46, SkillTomeProc, &tome, nullptr), {400, 300}, {400, 400});
    FrameLayoutRun();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzUiDummyVideo();
    static uint32_t rowCount;
    static const MsgRecvDef* rows = CharMsgRecvRows(&rowCount);
    static const FuzzCliTarget target = {PROTOCOL, rows, rowCount, FuzzSkillReset, FuzzSkillCheckAndStep};
    const int result = FuzzCliRows(target, data, size);
    // The client's state goes with the frames before the next input's.
    if (FuzzUiDestroyFrames()) {
        UiIconShutdown();
        VnSkillPagesUnregister();
        VnSetSoundProc(nullptr);
        CharCliContextReset();
        ItemCliReset();
    }
    FrameModelFreeArtCache();
    TextReleaseBuffers();
    return result;
}

}  // namespace FuzzSkillVendorPagesLocal
