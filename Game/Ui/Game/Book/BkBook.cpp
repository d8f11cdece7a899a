// The two-sided book: an open spread of two pages whose pages turn by a critically damped spring,
// dragged or clicked by the corner, or jumped to from the contents. Two sheets are stacked: the one
// behind shows the current spread, the one in front the spread being turned to, folded open from
// the right edge (forward) or the left edge (backward).
#include "Game/Ui/Game/Book/BkInt.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLoop.h"
#include "Game/Const/Const.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns pages through a BkPageTurner, whose position runs from 0 to 512 across the book and is
// pulled towards a target by a spring. Mouse input and notifications set the target, and each
// update steps the spring, gives the two sheets their spreads and sends each one its fold.
// Notifications climb the other way: a sheet renumbers what its pages report, and the book either
// starts a turn or passes a request to its parent. The context must hold a book before BK_MSG_OPEN
// arrives, and until then updates and presses are ignored.
constexpr float BK_HALF = BK_BOOK_WIDTH / 2;
constexpr float BK_FORWARD_CANCEL_X = 332.8f;  // 65 % of the width
// The forward limit mirrored: 512 - 332.8 = 179.2.
constexpr float BK_BACKWARD_CANCEL_X = 179.2f;
constexpr uint32_t BK_QUICK_TURN_MS = 1000;
constexpr uint32_t BK_CURSOR_FILE = 134684;
constexpr uint32_t BK_SHEETS = 2;
// Doubles as the mark for no sheet found in UpdateSheets, so it must stay outside the sheet codes
// 0 and 1.
constexpr uint32_t BK_CTL_EX = 4;

// Four corners come first and the two halves last, because the first hit wins and the corners lie
// inside the halves. Even entries are on the left and odd ones on the right, which BkTurnerGrab
// uses to tell the direction.
const Rect BK_ELEMENTS[BK_PAGE_ELEMENTS] = {
    {0, 0, 64, 64},       {448, 0, 512, 64}, {0, 386, 64, 450},
    {448, 386, 512, 450}, {0, 0, 256, 450},  {256, 0, 512, 450},
};

// Exact halves go up, so 2.5 gives 3 and -2.5 gives -2.
float BkRound(float value) {
    return std::floor(value + 0.5f);
}

void BkTurnerCheckFront(const BkPageTurner* t) {
    if (t->pageFront >= int32_t(t->pageCount))
        AssertFailed("m_pageFront < m_pageCount", __FILE__, __LINE__);
}

}  // namespace

// Approximates exp(-e) by one over the first four terms of the series for exp(e). With x 0.1 and a
// time constant of 0.1, e is 2 and the result 1 / 6.33 = 0.158, against a true 0.135. For e of
// zero or more it stays within 0 to 1, so long frames cannot blow the spring up. The time constant
// must not be zero.
float BkSpringFactor(float x, float timeConstant) {
    const float d = 2 / timeConstant;
    const float e = d * x;
    return 1 / (1 + e + e * e * (0.5f + e * 0.16666667f));
}

// Moves a critically damped spring by x seconds. From rest at 512 towards 0, with x and the time
// constant both 0.1, d is 20, diff 512 and f 1024, so the position becomes 0.158 * 1536, about
// 242.5. With x 0 nothing moves apart from the snap.
void BkSpringStep(float* position, float* velocity, float target, float x, float timeConstant, bool snap) {
    const float d = 2 / timeConstant;
    const float k = BkSpringFactor(x, timeConstant);
    const float diff = *position - target;
    const float f = x * (*velocity + d * diff);
    *position = target + k * (diff + f);
    *velocity = k * (*velocity - d * f);
    // The spring only creeps towards its target, and BkTurnerStep waits for the two to be exactly
    // equal, so the last unit is skipped.
    if (snap && std::fabs(*position - target) < 1)
        *position = target;
}

// Lands at most one spread per call. Going from 2 to 4, the first landing makes 3 the front page
// and starts the next flip from the edge; the second reaches 4 and clears nextPage.
void BkTurnerStep(BkPageTurner* t, float seconds) {
    if (t->position != t->target)
        BkSpringStep(&t->position, &t->velocity, t->target, seconds, t->timeConstant, true);
    // A page still held may rest under the pointer without landing. A cancelled turn springs back
    // and also stops here, because its target page is the front page again.
    if (t->state != BK_TURN_STATE_IDLE || t->position != t->target || t->pageFront == t->pageTarget)
        return;
    const bool forward = t->pageFront < t->pageTarget;
    t->pageFront += forward ? 1 : -1;
    if (t->pageFront == t->pageTarget) {
        t->nextPage = -1;
    } else {
        t->nextPage = t->pageFront + (forward ? 1 : -1);
        t->position = forward ? BK_BOOK_WIDTH : 0;
        t->target = forward ? 0 : BK_BOOK_WIDTH;
        // Bit 0 is set by BkTurnerAnimate for short turns, which sound each flip; a long turn has
        // already played its single sound.
        if (t->flags & 1)
            BkPlaySound(BK_SOUND_FLIP);
    }
    BkTurnerCheckFront(t);
}

// Shows a spread at once, without flip or sound. With no next page and the jump direction,
// BkFoldLayout leaves the front sheet empty and hidden.
void BkTurnerJump(BkPageTurner* t, int32_t page) {
    if (page < 0 || page >= int32_t(t->pageCount))
        AssertFailed("pageIndex < m_pageCount", __FILE__, __LINE__);
    t->pageTarget = page;
    t->state = BK_TURN_STATE_IDLE;
    t->position = t->target = 0;
    t->flags &= ~1u;
    t->pageFront = page;
    t->nextPage = -1;
    t->direction = BK_DIR_JUMP;
    t->timeConstant = 0.1f;
}

void BkTurnerAnimate(BkPageTurner* t, int32_t page) {
    if (page < 0 || page >= int32_t(t->pageCount))
        AssertFailed("pageIndex < m_pageCount", __FILE__, __LINE__);
    t->pageTarget = page;
    t->state = BK_TURN_STATE_IDLE;
    // A turn to the spread already shown has nothing to flip and nothing to sound.
    if (page == t->pageFront)
        return;
    // A fold still in motion keeps its position and is merely given a new target; starting from
    // the edge again would make the page leap.
    const bool atRest = t->position == t->target;
    if (page > t->pageFront) {
        t->target = 0;
        if (atRest)
            t->position = BK_BOOK_WIDTH;
        t->direction = BK_DIR_FORWARD;
        t->nextPage = t->pageFront + 1;
    } else {
        t->target = BK_BOOK_WIDTH;
        if (atRest)
            t->position = 0;
        t->direction = BK_DIR_BACKWARD;
        t->nextPage = t->pageFront - 1;
    }
    t->flags &= ~1u;
    // One or two spreads sound flip by flip, while three or more get one sound for the whole run.
    if (std::abs(page - t->pageFront) < 3) {
        t->flags |= 1;
        BkPlaySound(BK_SOUND_FLIP);
    } else {
        BkPlaySound(BK_SOUND_FLIP_MANY);
    }
    t->timeConstant = 0.1f;
}

// Keeps a long trip to three visible flips. From 0 to 10 it jumps to 7 and then turns through 8, 9
// and 10. The jump lands between the current and the wanted spread, so it is in range whenever
// those two are.
void BkTurnerTurnTo(BkPageTurner* t, int32_t page) {
    if (page > t->pageFront + 3)
        BkTurnerJump(t, page - 3);
    else if (page < t->pageFront - 3)
        BkTurnerJump(t, page + 3);
    BkTurnerAnimate(t, page);
}

// Right and bottom edges are exclusive, so below the corners x 255 is the left half and x 256 the
// right. A point outside the book gives BK_PAGE_ELEMENTS.
uint32_t BkPageElementAt(float x, float y) {
    for (uint32_t i = 0; i < BK_PAGE_ELEMENTS; ++i) {
        const Rect& r = BK_ELEMENTS[i];
        if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1)
            return i;
    }
    return BK_PAGE_ELEMENTS;
}

// Starts a drag from the page's outer edge and lets the spring bring it to the pointer. A press at
// (500, 10) hits element 1, so the position starts at 512 with a target of 500 and the following
// spread as nextPage.
void BkTurnerGrab(BkPageTurner* t, float x, float y, uint32_t timeMs) {
    // A turn still under way must land before another page can be grabbed.
    if (t->pageTarget != t->pageFront)
        return;
    const uint32_t element = BkPageElementAt(x, y);
    if (element >= BK_PAGE_ELEMENTS)
        return;
    const bool forward = element & 1;
    if (forward) {
        // The last spread has nothing to turn to, just as the first has nothing before it below.
        if (t->pageFront + 1 >= int32_t(t->pageCount))
            return;
        t->position = BK_BOOK_WIDTH;
        t->nextPage = t->pageFront + 1;
    } else {
        if (t->pageFront <= 0)
            return;
        t->position = 0;
        t->nextPage = t->pageFront - 1;
    }
    t->timeConstant = 0.15f;
    t->target = std::clamp(x, 0.0f, BK_BOOK_WIDTH);
    t->direction = forward ? BK_DIR_FORWARD : BK_DIR_BACKWARD;
    // The grabbed element serves as the state, so that the release can tell a click on the same
    // corner from a drag.
    t->state = element;
    t->grabX = x;
    t->grabY = y;
    t->grabTime = timeMs;
}

void BkTurnerRelease(BkPageTurner* t, float x, float y, uint32_t timeMs) {
    if (t->state == BK_TURN_STATE_IDLE)
        return;
    uint32_t element = BkPageElementAt(x, y);
    // A release outside the book still has to end the drag, so it counts as the nearer half.
    if (element >= BK_PAGE_ELEMENTS)
        element = x < BK_HALF ? 4 : 5;
    const bool forward = t->direction == BK_DIR_FORWARD;
    // A turn goes through when a corner is released where it was grabbed, or when the page was
    // pulled past the limit. A press on the right half let go at x 400 falls back, at x 300 it
    // turns; a click on a corner turns without any drag.
    const bool cancelled = (t->state == 4 || t->state == 5 || element != t->state) &&
                           !(forward && x < BK_FORWARD_CANCEL_X) &&
                           !(t->direction == BK_DIR_BACKWARD && x > BK_BACKWARD_CANCEL_X);
    if (cancelled) {
        t->pageTarget = t->pageFront;
        t->target = forward ? BK_BOOK_WIDTH : 0;
    } else {
        t->pageTarget = t->pageFront + (forward ? 1 : -1);
        t->target = forward ? 0 : BK_BOOK_WIDTH;
    }
    if (t->pageTarget < 0 || t->pageTarget >= int32_t(t->pageCount))
        AssertFailed("m_pageTarget < m_pageCount", __FILE__, __LINE__);
    // The unsigned difference stays right when the millisecond clock wraps between press and
    // release.
    BkPlaySound(!cancelled && timeMs - t->grabTime < BK_QUICK_TURN_MS ? BK_SOUND_FLIP : BK_SOUND_FLIP_SLOW);
    t->state = BK_TURN_STATE_IDLE;
}

BkFold BkFoldLayout(float position, bool behind, uint32_t direction) {
    BkFold fold{};
    if (behind) {
        // The sheet behind always shows the whole spread, two pages of 256, with no shadows.
        fold = {true, 0.5f, BK_HALF, BK_HALF, 0, false, 0, 1, 0, 0, 0, 0};
        return fold;
    }
    // A jump has no fold, and the zeroed result hides the pages and the shadows.
    if (direction != BK_DIR_FORWARD && direction != BK_DIR_BACKWARD)
        return fold;
    const bool forward = direction == BK_DIR_FORWARD;
    const float h = forward ? (BK_BOOK_WIDTH - position) / 2 : position / 2;
    const float line = forward ? position + h : h;
    fold.leftX = forward ? BkRound(position) + 0.5f : 0.5f;
    fold.rightX = forward ? BkRound(position + h) : BkRound(h);
    fold.width = BkRound(h);
    // Slides the page inside its narrowed frame so that its outer part shows: with h 100 the
    // offset is -156, leaving the last 100 of 256 units visible.
    fold.rightOffset = h - BK_HALF;
    fold.pagesShown = fold.shadowsShown = h > 8;
    fold.mirror = forward ? 1 : 0;
    float o = 1;
    // Shadows fade out towards either edge. They are full up to 428, half at 460 and gone at 492;
    // on the left the same holds at 84, 52 and 20.
    if (position + 20 > 448)
        o = (BK_BOOK_WIDTH - (position + 20)) / 64;
    if (position - 20 < 64)
        o = (position - 20) / 64;
    fold.opacity = std::clamp(o, 0.0f, 1.0f);
    // No wider than the visible page, so a shadow does not spill past a narrow fold.
    const float w = std::min(h, 128.0f);
    fold.shadow1X0 = line - w + 0.5f;
    fold.shadow1X1 = line;
    fold.shadow2X0 = line - 0.5f;
    fold.shadow2X1 = line + w;
    return fold;
}

// Spread 0 is the contents itself, so the entries start at 1. A count of 5 gives 1 to 5 on the
// left and an empty 5 to 5 on the right; the second number is exclusive.
void BkTocHalves(uint32_t pageCount, BkTocRange* left, BkTocRange* right) {
    *left = {std::min(pageCount, 1u), std::min(pageCount, 10u), 0};
    *right = {std::min(pageCount, 10u), std::min(pageCount, 19u), 1};
}

namespace {

// ---- Sheet ----

enum : uint32_t {
    BK_SHEET_LEFT = 0,
    BK_SHEET_RIGHT = 1,
    BK_SHEET_SHADOW_1 = 2,
    BK_SHEET_SHADOW_2 = 3,
    BK_SHEET_TOC_LEFT = 4,
    BK_SHEET_TOC_RIGHT = 5,
};
// The same number sent to a shadow carries its mirror flag, so the meaning depends on the class
// that receives it.
constexpr uint32_t BK_SHEET_MSG_FOLD = 86;
constexpr uint32_t BK_SHEET_MSG_SPREAD = 87;
struct BkSheetFold {
    float position;
    uint32_t behind;
    uint32_t direction;
};

// Shows one spread through two page hosts: the contents pair for spread 0, the ordinary pair for
// higher ones, and none for a negative one. The pairs never stay together, which lets Fold take
// whichever exists. A new spread must be sent before the fold, since hosts created by it have no
// place yet.
class CBkSheet : public CCtlLayoutInstance {
public:
    int32_t m_spread = -1;
    void OnCreate(void*) {
        // The shadows lie over the pages at the fold; the page hosts come and go with the spreads,
        // so the shadows take layers above them rather than relying on the order of creation. Each
        // its own layer: only the first frame of a layer is drawn above the pages' own children.
        FrameSetSiblingLayer(FrameCreate(m_frameId, 0, BK_SHEET_SHADOW_1, BkShadowLeftProc, nullptr, nullptr), 1);
        FrameSetSiblingLayer(FrameCreate(m_frameId, 0, BK_SHEET_SHADOW_2, BkShadowRightProc, nullptr, nullptr), 2);
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
    }
    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    void Destroy(uint32_t code) {
        if (const HFrame child = Child(code))
            FrameDestroy(child);
    }
    // The page procedure counts only when the host is created; afterwards the host is reused for
    // other spreads, so a code must always come with the same procedure.
    HFrame Host(uint32_t code, FrameProc pageProc) {
        HFrame host = Child(code);
        if (!host) {
            host = FrameCreate(m_frameId, 0, code, BkPageHostProc, nullptr, nullptr);
            BkPageHostSet set{0, pageProc, nullptr};
            FrameSendMsg(host, BK_PAGE_HOST_MSG_SET, &set, nullptr);
        }
        return host;
    }
    void ShowSpread(int32_t spread) {
        m_spread = spread;
        if (spread < 0) {
            for (uint32_t code : {BK_SHEET_LEFT, BK_SHEET_RIGHT, BK_SHEET_TOC_LEFT, BK_SHEET_TOC_RIGHT})
                Destroy(code);
            return;
        }
        if (spread == 0) {
            Destroy(BK_SHEET_LEFT);
            Destroy(BK_SHEET_RIGHT);
            BkTocRange left, right;
            BkTocHalves(BkContextGet()->pageCount, &left, &right);
            FrameSendMsg(Host(BK_SHEET_TOC_LEFT, BkTocPageProc), BK_PAGE_MSG_SHOW, &left, nullptr);
            FrameSendMsg(Host(BK_SHEET_TOC_RIGHT, BkTocPageProc), BK_PAGE_MSG_SHOW, &right, nullptr);
            return;
        }
        Destroy(BK_SHEET_TOC_LEFT);
        Destroy(BK_SHEET_TOC_RIGHT);
        FrameSendMsg(Host(BK_SHEET_LEFT, BkLeftPageProc), BK_PAGE_MSG_SHOW, BkWord(uint32_t(spread)),
                     nullptr);
        FrameSendMsg(Host(BK_SHEET_RIGHT, BkRightPageProc), BK_PAGE_MSG_SHOW, BkWord(uint32_t(spread)),
                     nullptr);
    }
    void Fold(const BkSheetFold& f) {
        HFrame left = Child(BK_SHEET_LEFT), right = Child(BK_SHEET_RIGHT);
        if (!left)
            left = Child(BK_SHEET_TOC_LEFT);
        if (!right)
            right = Child(BK_SHEET_TOC_RIGHT);
        HFrame s1 = Child(BK_SHEET_SHADOW_1), s2 = Child(BK_SHEET_SHADOW_2);
        const BkFold fold = BkFoldLayout(f.position, f.behind != 0, f.direction);
        // The layout puts the first shadow left of the fold line and the second right of it, so a
        // backward turn exchanges the two frames.
        if (f.direction == BK_DIR_BACKWARD && !f.behind)
            std::swap(s1, s2);
        if (left) {
            FrameSetRect(left, {fold.leftX, 0}, {fold.width, BK_BOOK_HEIGHT});
            FrameSetChildOffset(left, {0, 0});
            FrameShow(left, fold.pagesShown);
        }
        if (right) {
            FrameSetRect(right, {fold.rightX, 0}, {fold.width, BK_BOOK_HEIGHT});
            FrameSetChildOffset(right, {fold.rightOffset, 0});
            FrameShow(right, fold.pagesShown);
        }
        FrameShow(s1, fold.shadowsShown);
        FrameShow(s2, fold.shadowsShown);
        if (!fold.shadowsShown)
            return;
        const struct {
            HFrame frame;
            float x0, x1;
        } shadows[2] = {{s1, fold.shadow1X0, fold.shadow1X1}, {s2, fold.shadow2X0, fold.shadow2X1}};
        for (const auto& s : shadows) {
            FrameSendMsg(s.frame, 86, BkWord(fold.mirror), nullptr);
            FrameSetRect(s.frame, {s.x0, 0}, {s.x1 - s.x0, BK_BOOK_HEIGHT});
            FrameSetOpacity(s.frame, fold.opacity);
            // A shadow redraws itself only when its mirror flag changes, but its place and opacity
            // change as the fold moves.
            FrameInvalidateContent(s.frame);
        }
    }
    uint32_t OnMessage(const FrameMsgHdr& hdr, void* data, void* out) {
        switch (hdr.msgId) {
            case BK_SHEET_MSG_FOLD:
                if (data)
                    Fold(*static_cast<const BkSheetFold*>(data));
                return 0;
            case BK_SHEET_MSG_SPREAD:
                ShowSpread(int32_t(BkWordOf(data)));
                return 0;
            case FRAME_MSG_NOTIFY: {
                const auto* n = static_cast<const FrameNotifyData*>(data);
                const uint32_t code = n->childCode;
                uint32_t to = 0;
                if (code == BK_SHEET_LEFT || code == BK_SHEET_RIGHT) {
                    // Page and contents hosts use the same numbers for different things, so they
                    // are moved apart before going up. An 8 from a page reaches the book as 7,
                    // while an 8 from the contents arrives as 14.
                    to = n->notifyId == 7 ? 10 : n->notifyId == 8 ? 7 : n->notifyId == 9 ? 11 : 0;
                } else if (code == BK_SHEET_TOC_LEFT || code == BK_SHEET_TOC_RIGHT) {
                    to = n->notifyId == 7 ? 13 : n->notifyId == 8 ? 14 : 0;
                }
                if (to) {
                    FrameNotify(m_frameId, to, n->data, nullptr);
                    return 0;
                }
                break;
            }
            case FRAME_MSG_MEASURE:
                *static_cast<FrameMeasureMsg*>(data)->result = {BK_BOOK_WIDTH, BK_BOOK_HEIGHT};
                return 0;
            default:
                break;
        }
        return FrameDefProc(hdr, data, out);
    }
};

uint32_t BkSheetProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return BkInstance<CBkSheet>(hdr, data, out);
}

// ---- Book ----

enum : uint32_t {
    BK_BOOK_SHEET_0 = 0,
    BK_BOOK_SHEET_1 = 1,
    BK_BOOK_CLOSE = 2,
    BK_BOOK_TOC = 3,
};

// Drives the turner and decides which sheet shows which spread. The slots remember what each sheet
// was last sent, so they must change together with the messages.
class CBkBook : public CCtlLayoutInstance {
public:
    BkPageTurner m_turner;
    struct Slot {
        uint32_t behind;
        int32_t spread;
    } m_slots[BK_SHEETS] = {{1, -1}, {0, -1}};

    void OnCreate(void*) {
        BkArtLoad(0);
        const HFrame s0 = FrameCreate(m_frameId, 0, BK_BOOK_SHEET_0, BkSheetProc, nullptr, nullptr);
        const HFrame s1 = FrameCreate(m_frameId, 0, BK_BOOK_SHEET_1, BkSheetProc, nullptr, nullptr);
        FrameSetSiblingLayer(s0, 0);
        FrameSetSiblingLayer(s1, -1);
        const HFrame close =
            FrameCreate(m_frameId, BK_BUTTON_STYLE_CLOSE, BK_BOOK_CLOSE, BkButtonProc, nullptr, nullptr);
        const HFrame toc =
            FrameCreate(m_frameId, BK_BUTTON_STYLE_TOC, BK_BOOK_TOC, BkButtonProc, nullptr, nullptr);
        FrameSetSiblingLayer(close, 1);
        FrameSetSiblingLayer(toc, 1);
        char16_t path[3];
        MakeArchiveFilePath(BK_CURSOR_FILE, path);
        FrameSetCursorFile(m_frameId, path, 7, 14);
        FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE);
    }
    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    bool BookOpen() const { return BkContextExists() && BkContextGet()->book < ITEM_BOOKS; }

    // Sends the spreads even when the numbers have not changed, so that the pages are filled again
    // from new data; UpdateSheets skips such repeats.
    void SendSpreads() {
        for (uint32_t i = 0; i < BK_SHEETS; ++i)
            FrameSendMsg(Child(i), BK_SHEET_MSG_SPREAD, BkWord(uint32_t(m_slots[i].spread)), nullptr);
    }

    // Reuses a sheet that already holds a wanted spread. When a turn from 3 to 4 lands, the sheet
    // holding 4 simply moves behind, and the one holding 3 becomes the front sheet and is emptied.
    void UpdateSheets() {
        uint32_t front = BK_CTL_EX, back = BK_CTL_EX;
        for (uint32_t i = 0; i < BK_SHEETS && front == BK_CTL_EX; ++i)
            if (m_slots[i].spread == m_turner.nextPage)
                front = i;
        for (uint32_t i = 0; i < BK_SHEETS && back == BK_CTL_EX; ++i)
            if (i != front && m_slots[i].spread == m_turner.pageFront)
                back = i;
        // Takes the sheet that back did not claim. With neither found, the front becomes sheet 0
        // and the back sheet 1.
        if (front == BK_CTL_EX)
            front = back == 0 ? 1 : 0;
        if (back == BK_CTL_EX)
            back = 1 - front;
        if (front == back)
            AssertFailed("sheetCodeFront != sheetCodeBack", __FILE__, __LINE__);
        const Slot want[2] = {{0, m_turner.nextPage}, {1, m_turner.pageFront}};
        const uint32_t codes[2] = {front, back};
        for (uint32_t i = 0; i < 2; ++i) {
            Slot& slot = m_slots[codes[i]];
            slot.behind = want[i].behind;
            if (slot.spread != want[i].spread) {
                slot.spread = want[i].spread;
                FrameSendMsg(Child(codes[i]), BK_SHEET_MSG_SPREAD, BkWord(uint32_t(slot.spread)), nullptr);
            }
        }
        FrameSetSiblingLayer(Child(front), 0);
        FrameSetSiblingLayer(Child(back), -1);
        // Folds go out last, once the spreads above have created the page hosts that a fold has to
        // place.
        for (uint32_t i = 0; i < BK_SHEETS; ++i) {
            BkSheetFold fold{m_turner.position, m_slots[i].behind, m_turner.direction};
            FrameSendMsg(Child(i), BK_SHEET_MSG_FOLD, &fold, nullptr);
        }
    }

    void Update(float seconds) {
        if (!BookOpen())
            return;
        BkTurnerStep(&m_turner, seconds);
        UpdateSheets();
    }

    uint32_t OnMessage(const FrameMsgHdr& hdr, void* data, void* out) {
        switch (hdr.msgId) {
            case BK_MSG_OPEN:
                m_turner.pageCount = BkContextGet()->pageCount;
                BkTurnerJump(&m_turner, 0);
                // A step of zero time assigns the sheets without moving a page. The spreads are
                // then sent again, because a slot may already hold 0 from the book before and
                // would have been skipped.
                Update(0);
                SendSpreads();
                return 0;
            case BK_MSG_REFRESH:
                m_turner.pageCount = BkContextGet()->pageCount;
                SendSpreads();
                return 0;
            case BK_MSG_INVENTORY:
                SendSpreads();
                return 0;
            case FRAME_MSG_UPDATE:
                if (data)
                    Update(static_cast<const FrameUpdateMsg*>(data)->smoothed);
                return 0;
            case FRAME_MSG_MOUSE_DOWN: {
                const auto* m = static_cast<const FrameMouseMsg*>(data);
                if (m->button == 0 && BookOpen())
                    BkTurnerGrab(&m_turner, m->x, m->y, TimeGetMs());
                break;
            }
            case FRAME_MSG_MOUSE_MOVE: {
                const auto* m = static_cast<const FrameMouseMsg*>(data);
                // Only a grabbed page follows the mouse. A NaN would pass through the clamp and
                // spoil the spring's position for good.
                if ((m->buttonState & 1) && m_turner.state != BK_TURN_STATE_IDLE && std::isfinite(m->x))
                    m_turner.target = std::clamp(m->x, 0.0f, BK_BOOK_WIDTH);
                break;
            }
            case FRAME_MSG_MOUSE_UP: {
                const auto* m = static_cast<const FrameMouseMsg*>(data);
                if (m->button == 0 && BookOpen())
                    BkTurnerRelease(&m_turner, m->x, m->y, TimeGetMs());
                break;
            }
            case FRAME_MSG_NOTIFY: {
                const auto* n = static_cast<const FrameNotifyData*>(data);
                OnNotify(n);
                return 0;
            }
            case FRAME_MSG_SIZE: {
                for (uint32_t i = 0; i < BK_SHEETS; ++i)
                    FrameSetRect(Child(i), {0, 0}, {BK_BOOK_WIDTH, BK_BOOK_HEIGHT});
                // The buttons hang over the sides evenly, each overlapping the book by 6 units:
                // 506 to 570 here, and -58 to 6 for the contents.
                FrameSetRect(Child(BK_BOOK_CLOSE), {506, 380}, {64, 36});
                FrameSetRect(Child(BK_BOOK_TOC), {-58, 380}, {64, 36});
                return FrameDefProc(hdr, data, out);
            }
            case FRAME_MSG_MEASURE:
                *static_cast<FrameMeasureMsg*>(data)->result = {BK_BOOK_WIDTH, BK_BOOK_HEIGHT};
                return 0;
            default:
                break;
        }
        return FrameDefProc(hdr, data, out);
    }

    void OnNotify(const FrameNotifyData* n) {
        const uint32_t value = BkWordOf(n->data);
        switch (n->childCode) {
            case BK_BOOK_CLOSE:
                if (n->notifyId == FRAME_NOTIFY_EX)
                    FrameNotify(m_frameId, BK_NOTIFY_CLOSE, nullptr, nullptr);
                return;
            case BK_BOOK_TOC:
                if (n->notifyId == FRAME_NOTIFY_EX && BookOpen())
                    BkTurnerTurnTo(&m_turner, 0);
                return;
            case BK_BOOK_SHEET_0:
            case BK_BOOK_SHEET_1: {
                // Read from the slot of the sheet that reported, since during a turn the two
                // sheets show different spreads.
                const int32_t spread = m_slots[n->childCode].spread;
                switch (n->notifyId) {
                    case 7:
                        FrameNotify(m_frameId, BK_NOTIFY_REQUEST, BkWord(0), nullptr);
                        return;
                    case 10:
                    case 13:
                        FrameNotify(m_frameId, BK_NOTIFY_INSERT, BkWord(value), nullptr);
                        return;
                    case 11:
                        // The contents spread holds no page to take out.
                        if (spread > 0)
                            FrameNotify(m_frameId, BK_NOTIFY_TAKE_OUT, BkWord(uint32_t(spread)), nullptr);
                        return;
                    case 14:
                        // BkTurnerTurnTo asserts on a page out of range, so a bad entry is dropped
                        // here.
                        if (value < m_turner.pageCount)
                            BkTurnerTurnTo(&m_turner, int32_t(value));
                        return;
                    default:
                        return;
                }
            }
            default:
                return;
        }
    }
};

}  // namespace

uint32_t BkBookProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return BkInstance<CBkBook>(hdr, data, out);
}
