// The game view's share of the reading windows: the book reader it makes as child 10 when a book
// item is used, the credits it rolls over the view (child 2) or shows as a browser (child 3), and
// the feat board dialog it opens when the server names a feat.
#include "Engine/Frame/FrameLayout.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Game/GmView.h"
#include "Game/Ui/Game/GmViewDialog.h"
#include "Game/Ui/Game/GmViewInt.h"
#include "Game/Ui/UiMsg.h"

namespace {

constexpr uint32_t READER_CHILD_BOOK = 10;
constexpr uint32_t READER_CHILD_CREDITS_ROLL = 2;
constexpr uint32_t READER_CHILD_CREDITS_BROWSE = 3;
constexpr uint32_t READER_DLG_FEAT_BOARD = 12;
constexpr uint32_t READER_BROWSE_DLG_STYLE = 0x159;
constexpr uint32_t READER_BROWSE_CHAPTER = 5;
constexpr uint32_t READER_MSG_SHOW = 86;

FrameProc s_gmViewBookProc = nullptr;
FrameProc s_gmViewCreditsProc = nullptr;

void* ReaderWord(uintptr_t value) {
    return reinterpret_cast<void*>(value);
}

void OpenBook(HFrame view, void* data) {
    if (!s_gmViewBookProc || !data)
        return;
    GmViewCloseDialogs(view);
    HFrame book = FrameGetChild(view, READER_CHILD_BOOK);
    if (!book) {
        book = FrameCreate(view, 0x20, READER_CHILD_BOOK, s_gmViewBookProc, nullptr, u"Book");
        // The view's form places the reader by its name.
        FrameApplyForm(view, u"GmView");
    }
    FrameSendMsg(book, READER_MSG_SHOW, data, nullptr);
}

void RollCredits(HFrame view) {
    if (!s_gmViewCreditsProc || FrameGetChild(view, READER_CHILD_CREDITS_ROLL))
        return;
    const HFrame credits =
        FrameCreate(view, 0x80, READER_CHILD_CREDITS_ROLL, s_gmViewCreditsProc, nullptr, nullptr);
    FrameSetSiblingLayer(credits, -5);
    FrameSendMsg(credits, READER_MSG_SHOW, ReaderWord(0), nullptr);
}

void BrowseCredits(HFrame view) {
    if (!s_gmViewCreditsProc || FrameGetChild(view, READER_CHILD_CREDITS_BROWSE))
        return;
    const HFrame credits =
        FrameCreate(view, 0x1020, READER_CHILD_CREDITS_BROWSE, s_gmViewCreditsProc, nullptr, nullptr);
    FrameSubclass(credits, UiCtlDlgProc, READER_BROWSE_DLG_STYLE);
    FrameSetDefSize(credits, 300, 300);
    FrameSetRect(credits, {362, 234}, {300, 300});
    FrameSendMsg(credits, READER_MSG_SHOW, ReaderWord(READER_BROWSE_CHAPTER), nullptr);
}

// An open board hears the feat itself: told again, it would ask for its page twice.
void ShowFeat(HFrame view, uint32_t msgId, void* data) {
    if (DialogGetFrame(view, READER_DLG_FEAT_BOARD))
        return;
    if (const HFrame board = GmViewOpenDialog(view, READER_DLG_FEAT_BOARD, true, 0))
        FrameSendMsg(board, msgId, data, nullptr);
}

}  // namespace

void GmViewSetReaderProcs(FrameProc book, FrameProc credits) {
    s_gmViewBookProc = book;
    s_gmViewCreditsProc = credits;
}

namespace GmViewDetail {

void RegisterReaderMsgs(HFrame view) {
    for (uint32_t msg :
         {UI_MSG_ITEM_BOOK_OPEN, UI_MSG_SERVER_BYTE, UI_MSG_CREDITS_OPEN, UI_MSG_SERVER_KIND_2})
        FrameRegisterMsg(view, msg);
}

bool OnReaderMsg(HFrame view, uint32_t msgId, void* data) {
    switch (msgId) {
        case UI_MSG_ITEM_BOOK_OPEN:
            OpenBook(view, data);
            return true;
        case UI_MSG_SERVER_BYTE:
            RollCredits(view);
            return true;
        case UI_MSG_CREDITS_OPEN:
            BrowseCredits(view);
            return true;
        case UI_MSG_SERVER_KIND_2:
            ShowFeat(view, msgId, data);
            return true;
        default:
            return false;
    }
}

}  // namespace GmViewDetail
