// The heads-up parts that give way to each other: the chat at the lower left leaves the party
// window above it the room it grows into.
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Ui/Game/GmView.h"
#include "Game/Ui/Game/GmViewInt.h"

#include <algorithm>
#include <cmath>

namespace GmViewDetail {
namespace {

// Between the party window's bottom and the chat's first line.
constexpr float GAP = 6.0f;
// The chat keeps a few lines however tall the party window grows (a full party's at 1024 x 768
// leaves it this much); past that the two overlap, as they would on a view too small for both.
constexpr float CHAT_MIN_HEIGHT = 88.0f;

// The chat's height as its layout placed it, and the height it gave way to (0 while it stands as
// placed). A height other than the one given is the layout's own again.
float s_chatPlacedHeight;
float s_chatGivenHeight;

}  // namespace

// Frame rectangles count up from the view's bottom: a frame's top is its y1.
float GmViewChatTopBelow(const Rect& party, const Rect& chat, float placedHeight) {
    const float bottom = chat.y0;
    const float placedTop = bottom + placedHeight;
    const bool beside = party.x1 <= chat.x0 || chat.x1 <= party.x0;
    if (beside || party.y0 - GAP >= placedTop)
        return placedTop;
    return std::max(std::floor(party.y0 - GAP), bottom + CHAT_MIN_HEIGHT);
}

void GmViewFitChatUnderParty(HFrame view) {
    const State& s = View();
    const HFrame chat = view ? FrameGetChild(view, GM_VIEW_CHILD_CHAT) : 0;
    if (!chat || s.mobileHud)
        return;
    const Rect now = FrameGetFrameRect(chat);
    const float height = now.y1 - now.y0;
    if (height <= 0)
        return;
    if (s_chatGivenHeight <= 0 || std::fabs(height - s_chatGivenHeight) > 0.5f) {
        s_chatPlacedHeight = height;
        s_chatGivenHeight = 0;
    }
    const float placed = s_chatPlacedHeight;
    const HFrame party = FrameGetChild(view, CHILD_PARTY);
    float top = now.y0 + placed;
    if (party && FrameIsShown(party) && FrameIsShown(chat))
        top = GmViewChatTopBelow(FrameGetFrameRect(party), now, placed);
    if (std::fabs(top - now.y1) < 0.5f)
        return;
    // The chat stands on its bottom edge: a new height moves its top only.
    FrameSetHeight(chat, top - now.y0);
    s_chatGivenHeight = top - now.y0;
}

}  // namespace GmViewDetail
