// The chat window's log, tab strip and state button: a list of at most 512 recycled chat lines
// shown as mark-up, with time stamps, channel colours and filters, clickable names and template
// links; the strip of channel tabs; the button that shows the window's state.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr uint32_t CHAT_LOG_SIZE = 512;
constexpr float GMCHAT_LINE_SECONDS = 18.5f;
constexpr float GMCHAT_FADE_SECONDS = 2.5f;

enum : uint32_t {
    GMCHATLOG_MSG_ACTIVE = 86,  // data: active flag
    GMCHATLOG_MSG_TOUCH = 87,   // data: enable flag
    GMCHATLINE_MSG_REDECODE = 86,
    GMCHATLINE_MSG_GET_FADED = 87,
    GMCHATLINE_MSG_SET_FADED = 88,
    GMCHATLINE_MSG_SET = 89,  // GmChatLineRec
    GMCHATLINE_MSG_NOT_EMPTY = 90,
    GMCHATLINE_NOTIFY_DISCLAIMER = 49,
    GMCHATLINE_NOTIFY_NAME = 50,
    GMCHATLINE_NOTIFY_EMPTY = 51,
    GMCHATPAGE_MSG_METRICS = 94,  // out CtlPageMetrics: the page control's, with the chat's tab buttons
    GMCHATPAGE_MSG_STATE = 95,
    GMCHATBTN_MSG_STATE = 97,
};

// The tab buttons' 3 x 3 art.
constexpr uint32_t GMCHAT_TAB_ART = 134756;

struct GmChatLineRec {
    const char16_t* codedText;
    uint32_t commType;
    uint32_t timeLow;
    uint32_t timeHigh;
};

// UI_MSG_TEMPLATE_SHOW_CODE's record.
struct GmChatTemplateShow {
    uint32_t agent;
    uint32_t templateType;
    const TArray<char16_t>* code;
    const char16_t* name;
};

uint32_t GmChatLogProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmChatLogLineProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmChatLogPageProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmChatPageProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmChatPageTabProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmChatBtnProc(const FrameMsgHdr& hdr, void* data, void* out);

// The log's list and its items in list order (tests and the window).
HFrame GmChatLogGetList(HFrame log);
void GmChatLogGetItems(HFrame log, TArray<HFrame>* items);
// A line item's mark-up control.
HFrame GmChatLogLineText(HFrame item);
