// The game's small controls: mode icon, URL and web links, shy text, animated selection, labelled
// edit, bullet, fitted image and hover-fade container.
#include "Game/Ui/Controls/UiCtlSmall.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Url.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Controls/CtlInstance.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Text/Text.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlEdit.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/UiApi.h"
#include "Game/Ui/UiTip.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Walks the whole tree below the frame, the frame itself included, and clears all mouse flags. It
// is done once, so children created afterwards keep theirs and need another call.
void UiCtlMouseOff(HFrame frame) {
    FrameSetMouseFlags(frame, 0, ~0u);
    for (HFrame child = FrameGetRelative(frame, 1, 0); child; child = FrameGetRelative(frame, 5, child))
        UiCtlMouseOff(child);
}

// ---- Mode icon ----

uint32_t UiCtlModeIconImage(uint32_t icon) {
    // The images in the art stand in another order than the icons: icon 0 uses image 2, icon 3
    // uses image 1. An icon out of range gives UI_MODE_ICONS, which is no image.
    static constexpr uint32_t IMAGES[UI_MODE_ICONS] = {2, 3, 0, 1};
    return icon < UI_MODE_ICONS ? IMAGES[icon] : UI_MODE_ICONS;
}

// A result of 0 means no tooltip. Icon 2 has none, and neither has an icon out of range, which
// includes the "no icon" value.
uint32_t UiCtlModeIconTipText(uint32_t icon) {
    static constexpr uint32_t TEXTS[UI_MODE_ICONS] = {79790, 79878, 0, 79792};
    return icon < UI_MODE_ICONS ? TEXTS[icon] : 0;
}

// The largest square that fits, centred, so the icon is not stretched. A rectangle 100 wide and 64
// high from 0, 0 gives a side of 64 and x = 18, so {18, 0, 82, 64}.
GrRect UiCtlModeIconRect(const GrRect& r) {
    const float w = r.x1 - r.x0, h = r.y1 - r.y0;
    const float l = std::min(w, h);
    const float x = r.x0 + (w - l) / 2, y = r.y0 + (h - l) / 2;
    return {x, y, x + l, y + l};
}

namespace UiCtlSmallDetail {

// Both lists belong to their window class: made when it is registered, closed when it is
// unregistered, shared by all its frames in between.
HFrameImageList s_modeImageList;
HFrameImageList s_bulletImageList;

// Clearing the variable lets later code see that the list is gone: the icon skips drawing and the
// bullet may be registered again.
void CloseList(HFrameImageList* list) {
    HandleCloseSafe(reinterpret_cast<HandleRec*>(*list));
    *list = nullptr;
}

// For messages that carry a number in the data pointer itself. It keeps the low 32 bits, so it is
// of no use on a real pointer.
uint32_t Value(void* data) {
    return uint32_t(reinterpret_cast<uintptr_t>(data));
}

// State of one icon frame: which icon it shows and whether the tooltip is wanted. The image list
// is shared and is not owned here.
class CModeIcon : public CCtlLayoutInstance {
public:
    void OnCreate(void*) {}
    uint32_t OnMessage(const FrameMsgHdr& hdr, void* data, void* out) {
        switch (hdr.msgId) {
            case FRAME_MSG_BUILD_CONTENT: {
                const auto* params = static_cast<const FrameContentParams*>(data);
                // The icon is drawn into layer 4, mask 0x10. With no icon set or no list the layer
                // is left without an image, and the message goes on to the base either way.
                if ((params->layers & 0x10) && m_icon < UI_MODE_ICONS && s_modeImageList)
                    FrameSetLayerImage(m_frameId, UiCtlModeIconRect(params->frameRect), s_modeImageList,
                                       UiCtlModeIconImage(m_icon), 4, nullptr);
                break;
            }
            case UI_CTL_MODE_ICON_MSG_SET:
                // UI_MODE_ICONS itself is allowed: it is how a caller takes the icon away.
                if (!(Value(data) <= UI_MODE_ICONS))
                    AssertFailed("icon <= UI_MODE_ICONS", __FILE__, __LINE__);
                m_icon = Value(data);
                // The tooltip text depends on the icon, so a tooltip that is on has to follow the
                // change.
                if (m_tip)
                    RefreshTip();
                FrameInvalidateContent(m_frameId);
                return 0;
            case UI_CTL_MODE_ICON_MSG_TOOLTIP:
                // Any non-null data turns the tooltip on. RefreshTip runs for both answers, since
                // it also does the clearing.
                m_tip = data != nullptr;
                RefreshTip();
                return 0;
            default:
                break;
        }
        return FrameDefProc(hdr, data, out);
    }
    // Starts out of range, so a new frame shows nothing until the first set message.
    uint32_t m_icon = UI_MODE_ICONS;

private:
    void RefreshTip() {
        const uint32_t text = UiCtlModeIconTipText(m_icon);
        // Turned off and "this icon has no text" end the same way: an older tooltip is removed so
        // that it cannot outlive its icon.
        if (!m_tip || !text) {
            FrameClearTooltip(m_frameId);
            return;
        }
        const char16_t* coded = TextEncodeId(text);
        // The tooltip takes its data as bytes, terminator included: a coded text of 5 units is
        // passed as (5 + 1) * 2 = 12 bytes.
        uint32_t chars = 0;
        while (coded[chars])
            ++chars;
        FrameSetTooltip(m_frameId, 0, UiTipTextProc, coded, (chars + 1) * sizeof(char16_t));
    }
    bool m_tip = false;
};

}  // namespace UiCtlSmallDetail

// Takes the class messages, which concern the shared list, and the measuring; the rest goes to the
// frame's CModeIcon.
uint32_t UiCtlModeIconProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiCtlSmallDetail;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
            s_modeImageList =
                FrameImageListCreateFromArt(0, 7, 26, {64, 64}, {256, 64}, UiCtlArt::CPath(386816), 4);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            CloseList(&s_modeImageList);
            return 0;
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            // Wants 64 by 64 and gives way to a smaller offer. An offer of 40 by 100 gives 40 by
            // 64, while an offer of zero or less on an axis leaves that axis at 64.
            Vec2 size = {64, 64};
            if (msg->width > 0 && msg->width < size.x)
                size.x = msg->width;
            if (msg->height > 0 && msg->height < size.y)
                size.y = msg->height;
            *msg->result = size;
            return 0;
        }
        default:
            break;
    }
    return CtlInstance<CModeIcon>(hdr, data, out);
}

// ---- URL link ----

namespace UiCtlSmallDetail {

// The link index is the position in this table, so inserting or reordering rows changes what
// existing callers open. Each row pairs the address to open with the text shown for it.
constexpr UiCtlUrlInfo s_urlInfo[UI_CTL_URL_LINKS] = {
    {26, 40153}, {27, 13},    {28, 14},    {29, 16},    {30, 15},    {31, 40153}, {32, 13},
    {33, 89069}, {34, 16},    {35, 15},    {36, 15},    {4, 12},     {8, 31412},  {17, 59044},
    {40, 87515}, {41, 87516}, {42, 87517}, {43, 87518}, {44, 87519}, {45, 87520}, {46, 87521},
    {47, 87522}, {48, 87523}, {49, 87524}, {50, 87524}, {51, 87523},
};

// Takes the full pointer width so that the check comes before the cut to 32 bits: 0x100000000
// fails here instead of turning into link 0.
uint32_t CheckLink(uintptr_t link) {
    if (!(link < UI_CTL_URL_LINKS))
        AssertFailed("url < arrsize(s_urlInfo)", __FILE__, __LINE__);
    return uint32_t(link);
}

}  // namespace UiCtlSmallDetail

const UiCtlUrlInfo& UiCtlUrlGetInfo(uint32_t link) {
    return UiCtlSmallDetail::s_urlInfo[UiCtlSmallDetail::CheckLink(link)];
}

// Keeps a strip free at the left of the base's client area and draws the link icon into it. Insets
// and drawing use the same strip width and have to stay in step.
uint32_t UiLinkIconProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_GET_CLIENT_RECT: {
            // The strip is added to the insets the base has written, so the base must answer
            // first.
            const uint32_t result = FrameDefProc(hdr, data, out);
            static_cast<FrameInsets*>(data)->left += UI_LINK_ICON_STRIP;
            return result;
        }
        case FRAME_MSG_BUILD_CONTENT: {
            const auto* p = static_cast<const FrameContentParams*>(data);
            if (p->layers & 0x1) {
                // Centred on the text's line, in the strip the insets keep free.
                const GrRect& c = p->clientRect;
                // The icon is 16 high, hence 8 below the middle: a client area from 10 to 30 has
                // its middle at 20 and the icon runs from 12 to 28.
                const float y = (c.y0 + c.y1) / 2 - 8;
                const float x = c.x0 - UI_LINK_ICON_STRIP;
                UiCtlArt::Art(hdr.frameId, {x, y, x + 16, y + 16}, UI_LINK_ICON_ART, 16, 16, 4, 0, 0);
            }
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// A text button that opens one entry of the link table. It has no instance object: the index in
// the parameter slot is all its state, and text and address are looked up from it.
uint32_t UiCtlUrlProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiCtlSmallDetail;
    // The class's parameter slot holds the link index.
    const auto link = [&] { return hdr.param ? uint32_t(reinterpret_cast<uintptr_t>(*hdr.param)) : 0u; };
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE: {
            auto* create = static_cast<FrameClassCreateData*>(data);
            // Checked before the frame exists, because the later messages index the table with the
            // slot's value and do not check again.
            CheckLink(reinterpret_cast<uintptr_t>(create->createParam));
            create->baseProc = CtlTextBtnProc;
            // The creation parameter is a link index and means nothing to the text button, so it
            // is not passed down.
            create->baseCreateParam = nullptr;
            return 0;
        }
        case FRAME_MSG_CREATE:
            // Here data points to the creation parameter. The slot is filled before the message
            // goes on to the base, so CREATED already finds the right link.
            if (hdr.param)
                *hdr.param = data ? *static_cast<void**>(data) : nullptr;
            break;
        case FRAME_MSG_CREATED: {
            // The base finishes its own setup before the text is set on it.
            const uint32_t result = FrameDefProc(hdr, data, out);
            CtlTextBtnSetCodedText(hdr.frameId, TextEncodeId(s_urlInfo[link()].textId));
            return result;
        }
        case FRAME_MSG_NOTIFY_SELF:
            // Notification 7 opens the address; the message still goes on to the base.
            if (static_cast<const FrameNotifyData*>(data)->notifyId == 7)
                UiOpenUrl(s_urlInfo[link()].urlId);
            break;
        // Changes the link of a living frame. Slot and text change together, so the button opens
        // what it shows.
        case UI_CTL_URL_MSG_SET: {
            const uint32_t index = CheckLink(reinterpret_cast<uintptr_t>(data));
            if (hdr.param)
                *hdr.param = reinterpret_cast<void*>(uintptr_t(index));
            CtlTextBtnSetCodedText(hdr.frameId, TextEncodeId(s_urlInfo[index].textId));
            return 0;
        }
        case FRAME_MSG_DESTROY:
            // The slot holds a number, not an instance.
            if (hdr.param)
                *hdr.param = nullptr;
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Web link ----

void UiCtlWebLinkAddress(uint32_t type, uint32_t value, uint32_t missionMap, const char16_t* guildName,
                         uint32_t chars, char* buffer) {
    // Without room for even a terminator the buffer is left untouched.
    if (!chars)
        return;
    // The buffer is a valid empty string from here on, so a type the switch does not know yields
    // "". CWebLink::Address asserts on that.
    buffer[0] = 0;
    // Here the value is an address id and gives the whole address. The other types first make a
    // page name, which is then joined to the wiki's address.
    if (type == UI_CTL_LINK_URL) {
        UrlBuildPage(value, chars, buffer);
        return;
    }
    char page[512];
    switch (type) {
        case UI_CTL_LINK_QUEST:
            StrPrintfA(page, sizeof(page), "Game_link:Quest_%u", value);
            break;
        case UI_CTL_LINK_GUILD: {
            // Filled with zeros, which supplies the terminator. The loop needs n + 4 < 256, so the
            // last character may start at 251, fill 251 to 254 at most, and leave the zero at 255.
            char utf8[256] = {};
            uint32_t n = 0;
            // UTF-8 by hand: the name is short and the page name needs its bytes encoded.
            for (const char16_t* p = guildName ? guildName : u""; *p && n + 4 < sizeof(utf8); ++p) {
                uint32_t c = *p;
                // A high surrogate followed by a low one is one character. Reading p[1] stays
                // inside the string, since *p is not the terminator.
                if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
                    // Ten bits come from each half: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
                    // 0x1F600.
                    c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(p[1]) - 0xDC00);
                    // Steps over the low half, so the loop's own increment lands on the next
                    // character.
                    ++p;
                }
                if (c < 0x80) {
                    utf8[n++] = char(c);
                } else if (c < 0x800) {
                    // Two bytes hold 5 + 6 bits: 0xE9 becomes C3 A9.
                    utf8[n++] = char(0xC0 | (c >> 6));
                    utf8[n++] = char(0x80 | (c & 0x3F));
                } else if (c < 0x10000) {
                    // Three bytes hold 4 + 6 + 6 bits: 0x20AC becomes E2 82 AC.
                    utf8[n++] = char(0xE0 | (c >> 12));
                    utf8[n++] = char(0x80 | ((c >> 6) & 0x3F));
                    utf8[n++] = char(0x80 | (c & 0x3F));
                } else {
                    // Four bytes hold 3 + 6 + 6 + 6 bits: 0x1F600 becomes F0 9F 98 80.
                    utf8[n++] = char(0xF0 | (c >> 18));
                    utf8[n++] = char(0x80 | ((c >> 12) & 0x3F));
                    utf8[n++] = char(0x80 | ((c >> 6) & 0x3F));
                    utf8[n++] = char(0x80 | (c & 0x3F));
                }
            }
            char encoded[400];
            // The name is encoded before it is put behind the prefix, so characters with a meaning
            // in an address cannot break the page name.
            UrlEncode(encoded, utf8, sizeof(encoded));
            StrPrintfA(page, sizeof(page), "Guild:%s", encoded);
            break;
        }
        case UI_CTL_LINK_MAP: {
            // Map 0 of a mission is the outpost. Map 1 is an explorable area when the mission's
            // data says type 2, and a mission page otherwise, which includes a mission without
            // data.
            const char* format = "Game_link:Outpost_%u";
            if (missionMap == 1) {
                const ConstMission* mission = ConstMissionGetClientData(value);
                format = mission && mission->type == 2 ? "Game_link:Explorable_%u" : "Game_link:Mission_%u";
            }
            StrPrintfA(page, sizeof(page), format, value);
            break;
        }
        case UI_CTL_LINK_SKILL:
            StrPrintfA(page, sizeof(page), "Game_link:Skill_%u", value);
            break;
        case UI_CTL_LINK_PROFESSION:
            StrPrintfA(page, sizeof(page), "Game_link:Skills_for_profession_%u", value);
            break;
        default:
            return;
    }
    UrlBuild(URL_ID_WIKI, page, chars, buffer);
}

void UiCtlWebLinkTipText(const char* address, uint32_t chars, char* buffer) {
    if (!chars)
        return;
    static constexpr char PLAIN[] = "http://";
    const char* rest =
        strncmp(address, PLAIN, sizeof(PLAIN) - 1) == 0 ? address + sizeof(PLAIN) - 1 : address;
    uint32_t length = uint32_t(strlen(rest));
    // The wiki's host stands for every page on it.
    char wiki[256];
    // The host is taken from the wiki's real address instead of being written out here, so the
    // comparison follows the address table.
    UrlBuildPage(URL_ID_WIKI, sizeof(wiki), wiki);
    const char* wikiHost = strstr(wiki, "://") ? strstr(wiki, "://") + 3 : wiki;
    const char* wikiEnd = strchr(wikiHost, '/');
    // The host runs to the first slash after the scheme, or to the end if there is none.
    const uint32_t hostLength = wikiEnd ? uint32_t(wikiEnd - wikiHost) : uint32_t(strlen(wikiHost));
    const char* host = strstr(rest, "://") ? strstr(rest, "://") + 3 : rest;
    // The character after the match must be a slash or the end. Otherwise a longer host that
    // merely begins like the wiki's would be shortened too: ab.c must not match ab.cd.
    if (hostLength && strncmp(host, wikiHost, hostLength) == 0 &&
        (host[hostLength] == '/' || !host[hostLength])) {
        // Without a scheme in front, the first slash is the one that ends the host. With another
        // scheme left in, the first slash belongs to "://", so the search starts again at the host
        // and the scheme stays in the text.
        const char* slash = strchr(rest, '/');
        if (slash && slash == host + hostLength)
            length = uint32_t(slash - rest);
        else if (const char* first = strchr(host, '/'))
            length = uint32_t(first - rest);
    }
    // Leaves one place for the terminator, which memcpy does not write. The check at the top keeps
    // chars - 1 from wrapping around.
    length = std::min(length, chars - 1);
    memcpy(buffer, rest, length);
    buffer[length] = 0;
}

namespace UiCtlSmallDetail {

constexpr uint32_t ADDRESS_CHARS = 257;
// Includes the terminator, so names are kept up to 127 units.
constexpr uint32_t GUILD_CHARS = 128;

// A text button with a target that can be changed. It stores what the target is, not its address:
// Address builds that afresh for the tooltip and for a click, so both follow the last Set.
class CWebLink : public CCtlInstance {
public:
    void OnCreate(void*) override {
        const HFrame child = FrameCreate(m_frameId, 0x300, 0, CtlTextBtnProc, nullptr, nullptr);
        CtlTextBtnSetCodedText(child, TextEncodeId(3));
        // A target is set before RefreshTip, which builds the address at once and asserts if it
        // comes out empty.
        m_type = UI_CTL_LINK_URL;
        m_value = 4;
        FrameRegisterMsg(m_frameId, FRAME_MSG_LANGUAGE);
        RefreshTip();
    }
    // The guild name is the one allocation the object owns; Set makes it when first needed.
    void OnDestroy() override {
        if (m_guild)
            MemFree(m_guild);
        m_guild = nullptr;
    }
    void OnUiScale(void*) override { FrameRelayout(m_frameId); }
    // Listens to the text button, child 0. Notification 7 opens the address; 9 is passed on under
    // this frame's own name as 8, with its data.
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (n->childCode != 0)
            return;
        if (n->notifyId == 7) {
            if (!m_pageIsAvailable)
                AssertFailed("m_pageIsAvailable", __FILE__, __LINE__);
            char address[ADDRESS_CHARS];
            Address(address);
            UiOpenUrlString(address);
        } else if (n->notifyId == 9) {
            FrameNotify(m_frameId, 8, n->data, nullptr);
        }
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        Rect margins = {0, 0, size->width, size->height};
        FramePlaceInMargins(FrameGetChild(m_frameId, 0), 196, &margins, nullptr);
    }
    void OnMeasure(void* data) override {
        auto* msg = static_cast<FrameMeasureMsg*>(data);
        // The size is that of the text button for the offered space; the style bit adds 8 to the
        // height.
        Vec2 size = FrameMeasure(FrameGetChild(m_frameId, 0), {msg->width, msg->height});
        if (FrameTestStyles(m_frameId, 0x1000))
            size.y += 8;
        *msg->result = size;
    }
    // Takes a new target. Callers check the ranges in UiCtlWebLinkProc first; nothing is checked
    // here.
    void Set(uint32_t type, uint32_t value, uint32_t map, const char16_t* guild) {
        // A change of type empties the stored guild name but keeps its buffer for a later guild
        // link.
        if (type != m_type) {
            m_value = 0;
            m_map = 0;
            if (m_guild)
                m_guild[0] = 0;
        }
        m_type = type;
        m_value = value;
        m_map = map;
        // Without a name the stored one stays as it is. The name is copied, so the caller's string
        // need not outlive the call.
        if (guild) {
            // Allocated once at full size and reused for later names, so no name has to be
            // measured first.
            if (!m_guild)
                m_guild =
                    static_cast<char16_t*>(MemAlloc(GUILD_CHARS * sizeof(char16_t), 0, __FILE__, __LINE__));
            uint32_t n = 0;
            // Stops one short of the buffer, so a name of 128 units or more is cut to 127 and
            // still terminated.
            for (; guild[n] && n + 1 < GUILD_CHARS; ++n)
                m_guild[n] = guild[n];
            m_guild[n] = 0;
        }
        if (!m_pageIsAvailable) {
            m_pageIsAvailable = true;
            FrameNotify(m_frameId, 7, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
        }
        // Comes last, since it reads the fields set above.
        RefreshTip();
    }
    // The caller's buffer must hold ADDRESS_CHARS characters. An empty result means the type is
    // not one the builder knows.
    void Address(char* address) const {
        UiCtlWebLinkAddress(m_type, m_value, m_map, m_guild, ADDRESS_CHARS, address);
        if (!address[0])
            AssertFailed("urlText[0]", __FILE__, __LINE__);
    }
    bool m_pageIsAvailable = true;

private:
    void RefreshTip() {
        char address[ADDRESS_CHARS];
        Address(address);
        char tip[ADDRESS_CHARS];
        UiCtlWebLinkTipText(address, ADDRESS_CHARS, tip);
        char16_t wide[ADDRESS_CHARS];
        // The tip text is terminated within ADDRESS_CHARS, so the wide copy of the same size is
        // large enough. Going through uint8_t keeps a byte such as 0xE9 at 0x00E9, where a signed
        // char would become 0xFFE9.
        uint32_t n = 0;
        for (; tip[n]; ++n)
            wide[n] = char16_t(uint8_t(tip[n]));
        wide[n] = 0;
        const CodedString coded = TextEncode(0, TEXT_PARAM_LITERAL1, wide, TEXT_PARAM_END);
        uint32_t chars = 0;
        while (coded[chars])
            ++chars;
        // The tooltip sits on the text button, which covers this frame, and not on the frame
        // itself.
        FrameSetTooltip(FrameGetChild(m_frameId, 0), 0x2000, UiTipTextProc, coded,
                        (chars + 1) * sizeof(char16_t));
    }

    uint32_t m_type = LINK_TYPES;
    uint32_t m_value = 0;
    uint32_t m_map = 0;
    char16_t* m_guild = nullptr;
};

}  // namespace UiCtlSmallDetail

// Checks the arguments of the link messages and turns them into calls of CWebLink::Set. Messages
// not listed go to the instance's general handling.
uint32_t UiCtlWebLinkProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiCtlSmallDetail;
    // Worked out for all messages but meaningful for those that pass a number in data; for the
    // others it is part of a pointer and is not used.
    const uint32_t value = Value(data);
    switch (hdr.msgId) {
        case UI_CTL_WEB_LINK_MSG_URL:
            if (value == URL_ID_NONE)
                AssertFailed("urlId != URL_ID_NONE", __FILE__, __LINE__);
            if (!(value < URL_IDS))
                AssertFailed("urlId < URL_IDS", __FILE__, __LINE__);
            UiCtlInstanceGet<CWebLink>(hdr)->Set(UI_CTL_LINK_URL, value, 0, nullptr);
            return 0;
        case UI_CTL_WEB_LINK_MSG_QUEST:
            if (!(value < 1453))
                AssertFailed("challengeId < CHALLENGES", __FILE__, __LINE__);
            UiCtlInstanceGet<CWebLink>(hdr)->Set(UI_CTL_LINK_QUEST, value, 0, nullptr);
            return 0;
        // Here data is the name itself. An empty name is refused because it would give a page
        // without a guild.
        case UI_CTL_WEB_LINK_MSG_GUILD: {
            const auto* name = static_cast<const char16_t*>(data);
            if (!name)
                AssertFailed("guildName", __FILE__, __LINE__);
            if (!name[0])
                AssertFailed("guildName[0]", __FILE__, __LINE__);
            UiCtlInstanceGet<CWebLink>(hdr)->Set(UI_CTL_LINK_GUILD, 0, 0, name);
            return 0;
        }
        // A map needs two numbers, so data points to a record. The pointer is tested first, in the
        // same condition that reads it.
        case UI_CTL_WEB_LINK_MSG_MAP: {
            const auto* map = static_cast<const UiCtlWebLinkMap*>(data);
            if (!(map && map->missionId < 883))
                AssertFailed("msg.missionId < MISSIONS", __FILE__, __LINE__);
            if (!(map->missionMap < 2))
                AssertFailed("msg.missionMap < MISSION_MAPS", __FILE__, __LINE__);
            UiCtlInstanceGet<CWebLink>(hdr)->Set(UI_CTL_LINK_MAP, map->missionId, map->missionMap, nullptr);
            return 0;
        }
        case UI_CTL_WEB_LINK_MSG_SKILL:
            if (!(value < 3436))
                AssertFailed("skillId < SKILLS", __FILE__, __LINE__);
            UiCtlInstanceGet<CWebLink>(hdr)->Set(UI_CTL_LINK_SKILL, value, 0, nullptr);
            return 0;
        case UI_CTL_WEB_LINK_MSG_PROFESSION:
            if (!(value < 11))
                AssertFailed("professionId < PROFESSIONS", __FILE__, __LINE__);
            UiCtlInstanceGet<CWebLink>(hdr)->Set(UI_CTL_LINK_PROFESSION, value, 0, nullptr);
            return 0;
        // Returns the visible text, at most what fits into 256 units. Older content of the array
        // is dropped and the terminator is an element of its own: "abc" gives four elements.
        case UI_CTL_WEB_LINK_MSG_GET_TEXT: {
            if (!out)
                AssertFailed("decodedText", __FILE__, __LINE__);
            auto* text = static_cast<TArray<char16_t>*>(out);
            char16_t buffer[256] = {};
            CtlTextBtnGetText(FrameGetChild(hdr.frameId, 0), buffer, 256);
            text->Clear();
            for (const char16_t* p = buffer; *p; ++p)
                text->Add(*p);
            text->Add(0);
            return 0;
        }
        case UI_CTL_WEB_LINK_MSG_AVAILABLE:
            if (!out)
                AssertFailed("pageIsAvailable", __FILE__, __LINE__);
            *static_cast<uint32_t*>(out) = UiCtlInstanceGet<CWebLink>(hdr)->m_pageIsAvailable;
            return 0;
        // Replaces the label alone; the target and its tooltip stay as they are.
        case UI_CTL_WEB_LINK_MSG_SET_TEXT:
            CtlTextBtnSetCodedText(FrameGetChild(hdr.frameId, 0), static_cast<const char16_t*>(data));
            return 0;
        // Sent straight to the instance and ended here, since the one child fills the frame and
        // its size is the frame's.
        case FRAME_MSG_SIZE:
        case FRAME_MSG_MEASURE:
            if (hdr.msgId == FRAME_MSG_SIZE)
                UiCtlInstanceGet<CWebLink>(hdr)->OnSize(data);
            else
                UiCtlInstanceGet<CWebLink>(hdr)->OnMeasure(data);
            return 0;
        default:
            break;
    }
    return UiCtlInstance<CWebLink>(hdr, data, out);
}

// ---- Shy text and hover fade ----

namespace UiCtlSmallDetail {

// True for the watched frame and anything below it. A null on either side gives false, so "nothing
// focused" and "nothing watched" both count as outside.
bool Within(HFrame focus, HFrame watched) {
    return watched && focus && (focus == watched || FrameIsAncestorOf(watched, focus));
}

// Text that fades to 0.2 while the pointer is over a chosen sibling and comes back when it leaves.
// Focus changes reach it as a broadcast, which has to be registered for and released again.
class CShyText : public CCtlInstance {
public:
    void OnCreate(void*) override { FrameRegisterMsg(m_frameId, FRAME_MSG_MOUSE_FOCUS_CHANGED); }
    void OnDestroy() override { FrameUnregisterMsg(m_frameId, FRAME_MSG_MOUSE_FOCUS_CHANGED); }
    void OnFocusChanged(const FrameMouseFocusChange& change) {
        // Moving between parts of the watched frame changes the focus but not this answer, and the
        // test below then leaves a running fade alone.
        const bool inside = Within(change.newFocus, Watched());
        if (inside == m_inside)
            return;
        m_inside = inside;
        if (inside)
            FrameFadeOpacity(m_frameId, 1.0f, 0.2f, 0.2f, 0);
        else
            FrameFadeOpacity(m_frameId, 0.2f, 1.0f, 0.6f, 0);
    }
    // Sets the opacity directly, without a fade: the pointer may already rest on the sibling, and
    // no change message would come to tell.
    void Watch(uint32_t code) {
        m_code = code;
        m_inside = Within(FrameGetMouseFocus(), Watched());
        FrameSetOpacity(m_frameId, m_inside ? 0.2f : 1.0f);
    }

private:
    HFrame Watched() const {
        const HFrame parent = FrameGetParent(m_frameId);
        // The sibling is looked up by its code at each use, so no handle is kept that could
        // outlast it. All bits set is the code for watching nothing.
        return m_code == 0xFFFFFFFFu || !parent ? 0 : FrameGetChild(parent, m_code);
    }
    uint32_t m_code = 0xFFFFFFFFu;
    bool m_inside = false;
};

// Container that rests at opacity 0.7 and rises to full while the pointer is on it or on something
// inside it.
class CHoverFade : public CCtlLayoutInstance {
public:
    void OnCreate(void*) {
        FrameSetOpacity(m_frameId, 0.7f);
        FrameRegisterMsg(m_frameId, FRAME_MSG_MOUSE_FOCUS_CHANGED);
    }
    uint32_t OnMessage(const FrameMsgHdr& hdr, void* data, void* out) {
        if (hdr.msgId == FRAME_MSG_MOUSE_FOCUS_CHANGED) {
            const bool inside = Within(static_cast<const FrameMouseFocusChange*>(data)->newFocus, m_frameId);
            // Fades start on entering and leaving, not on moves between children. The start values
            // match the opacity reached by the opposite fade.
            if (inside != m_inside) {
                m_inside = inside;
                FrameFadeOpacity(m_frameId, inside ? 0.7f : 1.0f, inside ? 1.0f : 0.7f, 0.2f, 0);
            }
        }
        return FrameDefProc(hdr, data, out);
    }

private:
    bool m_inside = false;
};

}  // namespace UiCtlSmallDetail

// Plain text with CShyText laid over it: focus changes and the watch message go to the object, the
// rest through the general instance handling.
uint32_t UiCtlTextShyProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiCtlSmallDetail;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = CtlTextProc;
            return 0;
        case FRAME_MSG_MOUSE_FOCUS_CHANGED:
            UiCtlInstanceGet<CShyText>(hdr)->OnFocusChanged(*static_cast<const FrameMouseFocusChange*>(data));
            return 0;
        case UI_CTL_TEXT_SHY_MSG_WATCH:
            UiCtlInstanceGet<CShyText>(hdr)->Watch(Value(data));
            return 0;
        default:
            break;
    }
    return UiCtlInstance<CShyText>(hdr, data, out);
}

uint32_t UiCtlHoverFadeProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // Released while the instance still exists, before CtlInstance handles the same message. The
    // slot is tested because a frame may be destroyed without an instance.
    if (hdr.msgId == FRAME_MSG_DESTROY && hdr.param && *hdr.param)
        FrameUnregisterMsg(hdr.frameId, FRAME_MSG_MOUSE_FOCUS_CHANGED);
    return CtlInstance<UiCtlSmallDetail::CHoverFade>(hdr, data, out);
}

// ---- Animated selection ----

float UiCtlAnimSelectionAdvance(float offset, float speed, float seconds) {
    // Keeps the offset in the range from 0 up to but not including 1: 0.9 + 0.5 * 0.4 = 1.1
    // becomes 0.1.
    float next = std::fmod(offset + speed * seconds, 1.0f);
    // fmod keeps the sign of its input, so -0.25 has to be lifted to 0.75. The negated test also
    // catches NaN, which would otherwise stay in the offset for good.
    if (!(next >= 0))  // negative or not a number
        next = std::isnan(next) ? 0.0f : next + 1.0f;
    // A tiny negative value plus 1 rounds to exactly 1 in a float, which lies outside the range.
    if (next >= 1.0f)
        next = 0.0f;
    return next;
}

namespace UiCtlSmallDetail {

constexpr uint32_t ANIM_TIMER = 0;
constexpr float ANIM_TICK = 0.01666f;

// A ring of ten vertices over the rectangle: outer and inner corner pairs, u running 0 to 1 around.
void Ring(const GrRect& r, float thickness, float v0, float v1, float offset, FrameModelGeometry* g) {
    // The thickness is a fraction of each side, so the bands differ on an oblong frame: 0.1 of 200
    // by 100 gives 20 across and 10 up.
    const float tx = thickness * (r.x1 - r.x0), ty = thickness * (r.y1 - r.y0);
    // The first corner is repeated at the end because it needs two values of u, 0 and 1. With four
    // corners the last side would run the texture backwards.
    const float outer[5][2] = {{r.x0, r.y0}, {r.x1, r.y0}, {r.x1, r.y1}, {r.x0, r.y1}, {r.x0, r.y0}};
    const float inner[5][2] = {{r.x0 + tx, r.y0 + ty},
                               {r.x1 - tx, r.y0 + ty},
                               {r.x1 - tx, r.y1 - ty},
                               {r.x0 + tx, r.y1 - ty},
                               {r.x0 + tx, r.y0 + ty}};
    for (uint32_t i = 0; i < 5; ++i) {
        // The corners get 0, 0.25, 0.5, 0.75 and 1, all shifted by the offset. A growing offset is
        // what makes the pattern travel around the ring.
        const float u = 0.25f * float(i) - offset;
        g->vertices.Add({outer[i][0], outer[i][1], 0, u, v0});
        g->vertices.Add({inner[i][0], inner[i][1], 0, u, v1});
    }
    // Side i uses the vertices 2i to 2i + 3 as two triangles. For i = 3 these are 6 to 9, the last
    // pair being the repeated corner.
    for (uint16_t i = 0; i < 4; ++i) {
        const uint16_t k = uint16_t(2 * i);
        const uint16_t quad[6] = {
            k, uint16_t(k + 1), uint16_t(k + 2), uint16_t(k + 2), uint16_t(k + 1), uint16_t(k + 3)};
        g->indices.Append(quad, 6);
    }
}

// Animates a frame around a selection: a timer moves the offset and asks for new content, and
// OnContent builds the rings from it. The style bit 0x1000 picks the slower speed and the thinner
// ring.
class CAnimSelection : public CCtlInstance {
public:
    void OnCreate(void*) override {
        m_speed = FrameTestStyles(m_frameId, 0x1000) ? 0.2f : 0.5f;
        FrameSetTimer(m_frameId, ANIM_TIMER, ANIM_TICK);
    }
    void OnDestroy() override { FrameKillTimer(m_frameId, ANIM_TIMER); }
    void OnTimer(void* data) override {
        const auto* timer = static_cast<const FrameTimerMsg*>(data);
        if (timer->timerId != ANIM_TIMER)
            return;
        // Moves by the time that really passed, so the speed does not depend on how punctual the
        // timer is; a report of zero or less counts as one tick.
        m_offset =
            UiCtlAnimSelectionAdvance(m_offset, m_speed, timer->seconds > 0 ? timer->seconds : ANIM_TICK);
        // Armed again after each tick, which keeps the animation going until OnDestroy kills the
        // timer.
        FrameSetTimer(m_frameId, ANIM_TIMER, ANIM_TICK);
        FrameInvalidateContent(m_frameId);
    }
    void OnContent(void* data) override {
        const auto* params = static_cast<const FrameContentParams*>(data);
        if (!(params->layers & 0x200))
            return;
        // The fraction is 10 of 77, or 4 of 77 with the style bit: on a frame 77 wide the bands
        // are 10 or 4 wide.
        const float thickness = (FrameTestStyles(m_frameId, 0x1000) ? 4.0f : 10.0f) / 77;
        const HGrMaterial material = FrameModelMaterial(UiCtlArt::CPath(164397), 4, 0);
        // Two rings of the same shape, one above the other: the first shows the lower half of the
        // texture's v range, 0.5 to 1, the second 0 to 0.5.
        for (uint32_t ring = 0; ring < 2; ++ring) {
            FrameModelGeometry g;
            Ring(params->frameRect, thickness, ring ? 0.0f : 0.5f, ring ? 0.5f : 1.0f, m_offset, &g);
            const HGrModel model = FrameModelCreate(g, material);
            if (model)
                FrameContentAddModels(m_frameId, 1, &model, 9, true);
        }
        // Both models use the one material, so its reference is given up after the loop.
        HandleClose(reinterpret_cast<HandleRec*>(material));
    }
    float m_offset = 0;

private:
    float m_speed = 0.5f;
};

}  // namespace UiCtlSmallDetail

uint32_t UiCtlAnimSelectionProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return UiCtlInstance<UiCtlSmallDetail::CAnimSelection>(hdr, data, out);
}

// ---- Selection look ----

UiCtlSelectionLook UiCtlSelectionLookFor(uint32_t variant) {
    // Placeholder looks: a pale gold selection and a faint white highlight; the character's preview
    // frames itself more heavily than a card, and the chat window keeps both quiet over its log.
    switch (variant) {
        case 1:
            return {2, 0xFFE0B050u, 0x80FFFFFFu};
        case 2:
            return {1, 0xFFE0B050u, 0x80FFFFFFu};
        case 4:
            return {1, 0x80C0C0C0u, 0x40FFFFFFu};
        // Variants without a look of their own share that of variant 1.
        default:
            return {2, 0xFFE0B050u, 0x80FFFFFFu};
    }
}

namespace UiCtlSmallDetail {

constexpr uint32_t SELECTION_LOOK_LAYER = 9;

// Four bands of the width just inside the rectangle.
void Border(HFrame frame, const GrRect& r, float width, GrColor color) {
    // Two bands have to fit on each axis: a width of 2 needs at least 4 by 4. Anything smaller
    // gets no border instead of overlapping bands.
    if (r.x1 - r.x0 < 2 * width || r.y1 - r.y0 < 2 * width)
        return;
    const HGrMaterial material = GrMaterialCreateColorEx(color, 0x20003E0, 0);
    if (!material)
        return;
    // The upper and lower bands take the full width and the side bands stop short of them. No
    // corner is painted twice, which would show in the half-transparent colours.
    const GrRect bands[4] = {{r.x0, r.y0, r.x1, r.y0 + width},
                             {r.x0, r.y1 - width, r.x1, r.y1},
                             {r.x0, r.y0 + width, r.x0 + width, r.y1 - width},
                             {r.x1 - width, r.y0 + width, r.x1, r.y1 - width}};
    for (const GrRect& band : bands)
        UiCtlArt::Solid(frame, band, material, SELECTION_LOOK_LAYER);
    HandleClose(reinterpret_cast<HandleRec*>(material));
}

// Selected while the key focus rests in the frame's tree, highlighted while the pointer does; the
// key focus has no broadcast, so every update looks again.
class CSelectionLook : public CCtlInstance {
public:
    void OnPostCreate(void*, uint32_t classFlags) override {
        // The look variant comes in as the class flags, which is why the setup is here and not in
        // OnCreate.
        m_variant = classFlags;
        FrameRegisterMsg(m_frameId, FRAME_MSG_MOUSE_FOCUS_CHANGED);
        FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE);
        // The broadcast reports changes alone, so a pointer already resting on the frame has to be
        // asked for once.
        m_pointer = FrameGetMouseFocus();
        Refresh();
    }
    void OnDestroy() override {
        FrameUnregisterMsg(m_frameId, FRAME_MSG_MOUSE_FOCUS_CHANGED);
        FrameUnregisterMsg(m_frameId, FRAME_MSG_UPDATE);
    }
    void OnUpdate(void*) override { Refresh(); }
    void OnPointer(HFrame pointer) {
        m_pointer = pointer;
        Refresh();
    }
    void Refresh() {
        const bool selected = Within(FrameGetFocus(), m_frameId);
        // The pointer's frame is remembered between messages and may have been destroyed since, so
        // it is tested before its ancestors are followed.
        const bool highlighted = FrameIsValid(m_pointer) && Within(m_pointer, m_frameId);
        // Refresh runs on every update; without this test the content would be rebuilt each time.
        if (selected == m_selected && highlighted == m_highlighted)
            return;
        m_selected = selected;
        m_highlighted = highlighted;
        FrameInvalidateContent(m_frameId);
    }
    void OnContent(void* data) override {
        const auto* params = static_cast<const FrameContentParams*>(data);
        if (!(params->layers & (1u << SELECTION_LOOK_LAYER)))
            return;
        const UiCtlSelectionLook look = UiCtlSelectionLookFor(m_variant);
        GrRect r = params->frameRect;
        if (m_selected) {
            Border(m_frameId, r, look.width, look.selected);
            // Moves the edges inward by the border's width, so the highlight lies inside the
            // selection: with width 2, a frame from 0 to 100 goes on with 2 to 98. Both stay
            // visible.
            r = UiCtlArt::Grow(r, look.width, look.width, -look.width, -look.width);
        }
        if (m_highlighted)
            Border(m_frameId, r, look.width, look.highlighted);
    }

private:
    uint32_t m_variant = 0;
    HFrame m_pointer = 0;
    bool m_selected = false;
    bool m_highlighted = false;
};

}  // namespace UiCtlSmallDetail

uint32_t UiCtlSelectionLookProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // The pointer is noted before the message takes its normal way. The slot is tested because the
    // message can come while there is no instance.
    if (hdr.msgId == FRAME_MSG_MOUSE_FOCUS_CHANGED && hdr.param && *hdr.param)
        UiCtlInstanceGet<UiCtlSmallDetail::CSelectionLook>(hdr)->OnPointer(
            static_cast<const FrameMouseFocusChange*>(data)->newFocus);
    return UiCtlInstance<UiCtlSmallDetail::CSelectionLook>(hdr, data, out);
}

// ---- Labelled edit ----

namespace UiCtlSmallDetail {

// Codes of the two children; OnMessage finds them by these.
enum : uint32_t {
    LABEL_EDIT = 0,
    LABEL_TEXT = 1,
};

// Joins a label and an edit so that the pair behaves like the edit: control messages go down to
// the edit and its notifications come up as the pair's own.
class CLabelEdit : public CCtlLayoutInstance {
public:
    void OnCreate(void* data) {
        // Here data points to the creation parameter, itself a pointer to the record. The record
        // is required, the label text in it is optional.
        const auto* param =
            static_cast<const UiCtlLabelEditCreateParam*>(data ? *static_cast<void**>(data) : nullptr);
        if (!param)
            AssertFailed("msg.createParam", __FILE__, __LINE__);
        FrameCreate(m_frameId, param->editStyles | 0x300, LABEL_EDIT, UiCtlEditProc, nullptr, nullptr);
        const HFrame label = FrameCreate(m_frameId, 0, LABEL_TEXT, CtlTextMlProc, nullptr, nullptr);
        CtlMsgSend96(label, 16);
        if (param->codedLabel)
            CtlTextMlSetCodedText(label, param->codedLabel);
    }
    uint32_t OnMessage(const FrameMsgHdr& hdr, void* data, void* out) {
        const HFrame edit = FrameGetChild(m_frameId, LABEL_EDIT);
        const HFrame label = FrameGetChild(m_frameId, LABEL_TEXT);
        // Messages 86 to 97 are the edit's own, so callers may treat this frame as an edit. The
        // test comes before the switch, so this control's own messages must have numbers outside
        // that range.
        if (hdr.msgId >= 86 && hdr.msgId <= 97)
            return FrameSendMsg(edit, hdr.msgId, data, out);
        switch (hdr.msgId) {
            case UI_CTL_LABEL_EDIT_MSG_LABEL_SIZE:
                if (out)
                    *static_cast<Vec2*>(out) = FrameMeasureUnbounded(label);
                return 0;
            // The label takes its text as message 94, a number that would go to the edit if it
            // were sent to this frame.
            case UI_CTL_LABEL_EDIT_MSG_LABEL_TEXT:
                return FrameSendMsg(label, 94, data, out);
            case FRAME_MSG_NOTIFY: {
                const auto* n = static_cast<const FrameNotifyData*>(data);
                // Sent again from this frame, so the parent sees the code of the pair and not that
                // of a child it does not know.
                if (n->notifyId >= 7 && n->notifyId <= 12)
                    FrameNotify(m_frameId, n->notifyId, n->data, n->out);
                break;
            }
            case FRAME_MSG_ENABLE:
                FrameEnable(edit, data != nullptr);
                break;
            // Label at the left, edit in the remaining width, both centred vertically. With a size
            // of 200 by 30, a label of 50 by 12, a font height of 12 and an edit 20 high, the gap
            // is 6: the label goes to 0, 9 and the edit to 56, 5 with a size of 144 by 20.
            case FRAME_MSG_SIZE: {
                const auto* size = static_cast<const FrameSizeMsg*>(data);
                const Vec2 want = FrameMeasureUnbounded(label);
                const Vec2 editWant = FrameMeasure(edit, {size->width, size->height});
                const float gap = FrameGetFontHeight(m_frameId) / 2;
                FrameSetRect(label, {0, (size->height - want.y) / 2}, want);
                const float x = want.x + gap;
                // A label wider than the frame leaves the edit a width of 0 instead of a negative
                // one.
                FrameSetRect(edit, {x, (size->height - editWant.y) / 2},
                             {std::max(0.0f, size->width - x), editWant.y});
                return 0;
            }
            case FRAME_MSG_MEASURE: {
                auto* msg = static_cast<FrameMeasureMsg*>(data);
                // Takes all the width offered and the height of the taller child, so neither is
                // cut.
                const float labelHeight = FrameMeasureUnbounded(label).y;
                const float editHeight = FrameMeasure(edit, {msg->width, msg->height}).y;
                *msg->result = {msg->width, std::max(labelHeight, editHeight)};
                return 0;
            }
            default:
                break;
        }
        return FrameDefProc(hdr, data, out);
    }
};

}  // namespace UiCtlSmallDetail

uint32_t UiCtlLabelEditProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiCtlSmallDetail;
    // Size and measure are the label's and the edit's, not a layout's.
    if ((hdr.msgId == FRAME_MSG_SIZE || hdr.msgId == FRAME_MSG_MEASURE) && hdr.param && *hdr.param)
        return static_cast<CLabelEdit*>(CtlInstanceGet(hdr))->OnMessage(hdr, data, out);
    return CtlInstance<CLabelEdit>(hdr, data, out);
}

// ---- Bullet and fitted image ----

uint32_t UiCtlBulletProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiCtlSmallDetail;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = CtlImageListProc;
            return 0;
        case FRAME_MSG_CLASS_REGISTER:
            // The list is shared by the class; a second registration would overwrite the handle
            // and lose the first list.
            if (s_bulletImageList)
                AssertFailed("!s_bulletImageList", __FILE__, __LINE__);
            s_bulletImageList =
                FrameImageListCreateFromArt(2, 7, 18, {13, 13}, {32, 16}, UiCtlArt::CPath(108147), 2);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            CloseList(&s_bulletImageList);
            return 0;
        case FRAME_MSG_CREATED: {
            // The image-list control takes a {list, index} record, not the bare list.
            CtlImageListImage image = {s_bulletImageList, 0};
            if (s_bulletImageList)
                FrameSendMsg(hdr.frameId, 89, &image, nullptr);
            break;
        }
        // Turns an on or off value into an image index: non-null data shows image 0, null shows
        // image 1.
        case UI_CTL_BULLET_MSG_SET:
            FrameSendMsg(hdr.frameId, 88, reinterpret_cast<void*>(uintptr_t(data ? 0 : 1)), nullptr);
            return 0;
        case FRAME_MSG_GET_CLIENT_RECT:
            *static_cast<FrameInsets*>(data) = {0, 0, 2, 0};
            return 0;
        // The size is fixed and ignores the offer.
        case FRAME_MSG_MEASURE:
            *static_cast<FrameMeasureMsg*>(data)->result = {10, 10};
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

float UiCtlImageFitScale(uint32_t mode, float w, float h, float iw, float ih) {
    // Guards the divisions below: an image without width or height gets scale 1. Written as a
    // negation, the test also catches NaN.
    if (!(iw > 0 && ih > 0))
        return 1;
    // Mode 3 fits the image inside and does not enlarge it: 200 by 100 in a frame of 100 by 100
    // gives min(0.5, 1) = 0.5.
    if (mode == 3) {
        const float s = std::min(w / iw, h / ih);
        return s < 1 ? s : 1;
    }
    // Mode 2 covers the frame and does not shrink the image: 50 by 50 in a frame of 100 by 80
    // gives max(2, 1.6) = 2, so the picture is 100 by 100 and reaches past the frame's height.
    if (mode == 2) {
        const float s = std::max(w / iw, h / ih);
        return s > 1 ? s : 1;
    }
    return 1;
}

// An image control that can scale its picture. In mode 0 building and measuring are left to the
// engine's control; other modes are measured and drawn here.
uint32_t UiCtlImageFitProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // The class's parameter slot holds the fit mode.
    const auto mode = [&] { return hdr.param ? uint32_t(reinterpret_cast<uintptr_t>(*hdr.param)) : 0u; };
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE: {
            auto* create = static_cast<FrameClassCreateData*>(data);
            create->baseProc = CtlImageListProc;
            // The base gets the same record as this class, which reads the mode from it at CREATE.
            create->baseCreateParam = create->createParam;
            return 0;
        }
        case FRAME_MSG_CREATE: {
            const auto* fit = static_cast<const UiCtlImageFit*>(data ? *static_cast<void**>(data) : nullptr);
            // The low byte of the mode is kept; a frame created without a record gets mode 0.
            if (hdr.param)
                *hdr.param = reinterpret_cast<void*>(uintptr_t(fit ? fit->mode & 0xFF : 0));
            break;
        }
        case FRAME_MSG_BUILD_CONTENT: {
            const auto* params = static_cast<const FrameContentParams*>(data);
            // In mode 0, and for layers other than 5, the base builds the content.
            if (!mode() || !(params->layers & 0x20))
                break;
            HFrameImageList list = nullptr;
            uint32_t index = 0;
            // The picture belongs to the base control, so it is asked for the current list and
            // index at each build. With no list there is nothing to draw and the message ends.
            CtlMsgGetPair86(hdr.frameId, &list, &index);
            if (!list)
                return 0;
            const Vec2 dims = FrameImageListGetDims(list);
            const GrRect& r = params->frameRect;
            const float w = r.x1 - r.x0, h = r.y1 - r.y0;
            const float s = UiCtlImageFitScale(mode(), w, h, dims.x, dims.y);
            const float iw = dims.x * s, ih = dims.y * s;
            // Centred on both axes. A picture larger than the frame sticks out evenly: 100 high in
            // a frame of 80 starts 10 outside it.
            const float x = r.x0 + (w - iw) / 2, y = r.y0 + (h - ih) / 2;
            FrameSetLayerImage(hdr.frameId, {x, y, x + iw, y + ih}, list, index, 5, nullptr);
            return 0;
        }
        case FRAME_MSG_MEASURE:
            // A scaled picture adapts to its frame, so the frame takes whatever size is offered.
            if (mode()) {
                auto* msg = static_cast<FrameMeasureMsg*>(data);
                *msg->result = {msg->width, msg->height};
                return 0;
            }
            break;
        case FRAME_MSG_DESTROY:
            // The slot holds the mode, a plain number, so there is nothing to free before it is
            // cleared.
            if (hdr.param)
                *hdr.param = nullptr;
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
