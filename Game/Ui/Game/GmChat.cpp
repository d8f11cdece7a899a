/*
 * Runs the chat window: a message line, a name line for whispers, a strip of tabs, filter boxes
 * and the log, shown in a closed, full or quick state. GmChatProc receives frame messages and
 * hands keys, child notifications and game messages to helpers that share one Chat record. Changes
 * of state or tab go through SetState, which shows and hides the children, saves the preferences
 * and has the line checked again. ValidateLine keeps the failure flags that stop Enter from
 * sending, and SendLine runs a local command or passes the line on. Unsent text is saved when the
 * window goes and restored when the next one is created.
 */
#include "Game/Ui/Game/GmChat.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Url.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/AgentView/AgentView.h"
#include "Game/Chat/Chat.h"
#include "Game/Comm/CommCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Net/Cli/Gc.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlEdit.h"
#include "Game/Ui/Controls/UiCtlSmall.h"
#include "Game/Ui/Game/GmChatLog.h"
#include "Game/Ui/Game/GmChatText.h"
#include "Game/Ui/UiMsg.h"
#include "Net/Const/GmText.h"

#include <algorithm>

namespace GmChatDetail {

constexpr uint32_t STATE_CLOSED = 0;
constexpr uint32_t STATE_FULL = 1;
constexpr uint32_t STATE_QUICK = 2;
// Marks a window whose state has not been applied yet. SetState cannot show it; BuildTabs sets it
// for a moment to force a full update, and stored preferences from this value up are read as
// closed.
constexpr uint32_t STATE_UNSET = 3;
constexpr uint32_t PREF_VALUE_CHAT_STATE = 1;
constexpr uint32_t PREF_VALUE_CHAT_TAB = 2;
constexpr uint32_t PREF_OUTPOST_HINT = 47;
constexpr uint32_t TEXT_TITLE_NAME_HINT = 730;
constexpr uint32_t TEXT_WHISPER_HINT = 729;
constexpr uint32_t TEXT_OUTPOST_HINT = 728;
constexpr uint32_t TEXT_INSERT_TOO_LONG = 63457;
constexpr uint32_t WIKI_PAGE = 20;
constexpr uint32_t EDIT_MSG_REBUILD = 100;
// Carries a text id in the data pointer itself; GMCHAT_NO_TEXT removes the bubble.
constexpr uint32_t EDIT_MSG_WARNING = 101;
constexpr uint32_t EDIT_MSG_NAMES = 98;
constexpr uint32_t KEY_TAB_WHISPER = 3;

// One record per window. OnChatCreate allocates it and stores it in the frame's param, and
// GmChatProc frees it on destroy.
struct Chat {
    HFrame frameId;
    // Set once this window has sent its first line, so SendLine stores the tab preference a single
    // time.
    uint32_t tabPrefWritten;
    uint32_t state;
    // CHAT_TABS until the first SetState; code that runs before then has to accept that value.
    uint32_t tab;
    // The subclass slot in which SetState swaps the passive and active procs.
    uint32_t stateClassIndex;
    // Result of the last ValidateLine. While it is not 0, Enter does nothing and the line loses
    // its tab color.
    uint32_t lineFailureFlags;
    // Starts as 1 and then follows the guild joined and left messages; BuildTabs reads it for the
    // guild-only tabs.
    uint32_t inGuild;
};

// Messages registered at creation. Each needs a matching case in OnGameMessage.
const uint32_t kMessages[] = {UI_MSG_CHAT_NAME_SET, UI_MSG_GUILD_JOINED, UI_MSG_GUILD_LEFT,
                              UI_MSG_PREF_FLAG_CHANGED, UI_MSG_CHAT_INSERT_TEXT};

struct TabKey {
    uint32_t tab;
    uint32_t key;
};
// Only the keys are read from here, to register them with shift; GmChatKeyToTab decides which tab
// a key opens, so the two have to agree.
const TabKey kTabKeys[] = {{0, 49}, {1, 53}, {2, 50}, {3, 51}, {4, 52}, {5, KEY_TAB_WHISPER}};

HFrame Child(const Chat& chat, uint32_t code) {
    return FrameGetChild(chat.frameId, code);
}

// The buffer is emptied first, so a missing edit reads as an empty string. chars is the whole
// buffer size, with room for the terminator.
void Text(HFrame edit, char16_t* buffer, uint32_t chars) {
    buffer[0] = 0;
    if (edit)
        CtlEditGetText(edit, buffer, chars);
}

uint32_t Length(HFrame edit) {
    return edit ? CtlEditGetTextLength(edit) : 0;
}

bool Outpost() {
    return MissionCliGetMap() == MISSION_MAP_OUTPOST;
}

bool TabUsable(const Chat& chat, uint32_t tab) {
    const HFrame tabs = Child(chat, GMCHAT_CHILD_TABS);
    return tabs && tab < CHAT_TABS && CtlMsgGetArg90(tabs, tab) && CtlMsgGetArg92(tabs, tab);
}

// Keeps the wanted tab if it can be used, otherwise takes the lowest usable one. CHAT_TABS is
// accepted too, as it fails the range test. At least one tab has to be usable.
uint32_t ChooseTab(const Chat& chat, uint32_t tab) {
    if (TabUsable(chat, tab))
        return tab;
    for (uint32_t t = 0; t < CHAT_TABS; ++t) {
        if (TabUsable(chat, t))
            return t;
    }
    AssertFailed("chosenTab != CHAT_TABS", __FILE__, __LINE__);
}

// Declared ahead because BuildTabs, which comes first, calls it.
void SetState(Chat* chat, uint32_t state, uint32_t tab);

void UpdateMessageLimit(Chat* chat);

// ---- The live check of the message line ----

void ValidateLine(Chat* chat, uint32_t tab) {
    // Before the first SetState the tab is still CHAT_TABS, and restored text can already be in
    // the line; that text is checked once a tab is set.
    if (tab >= CHAT_TABS)
        return;
    const HFrame edit = Child(*chat, GMCHAT_CHILD_MESSAGE);
    char16_t message[GMCHAT_LINE_CHARS + 1];
    Text(edit, message, GMCHAT_LINE_CHARS + 1);
    const uint32_t commType = GmChatTabToCommType(tab);
    // Only comm types 3, 11 and 12 ask the mission, and not while observing; for the others the
    // check runs as unrestricted.
    bool unrestricted = true;
    if ((commType == 3 || commType == 11 || commType == 12) && !MissionCliIsObserver())
        unrestricted = MissionCliIsChatUnrestricted();
    char16_t checked[GMCHAT_LINE_CHARS + 1] = {};
    uint32_t flags = 0;
    // Writes the corrected text to checked and the reasons to flags. The message itself stays as
    // typed; the difference between the two gives the marks below.
    GmChatTextValidate(checked, message, GMCHAT_LINE_CHARS, GcGetCurrentTerritory(), unrestricted, &flags);
    TArray<uint32_t> marks;
    // The list is also set when there is nothing to mark, otherwise marks from an earlier text
    // would stay in the line.
    if (GmChatLineMarks(message, checked, &marks))
        CtlEditSetIndexList(edit, marks.Count(), marks.Ptr());
    else
        CtlEditSetIndexList(edit, 0, nullptr);
    // Sent only when the flags change, so the bubble is not set up again on every key press.
    if (flags != chat->lineFailureFlags) {
        chat->lineFailureFlags = flags;
        FrameSendMsg(edit, EDIT_MSG_WARNING, reinterpret_cast<void*>(uintptr_t(GmChatWarningTextId(flags))),
                     nullptr);
    }
}

// The room for the message depends on the tab and on the length of the whisper name, so this has
// to run after either changes. It ends with a new check of the line.
void UpdateMessageLimit(Chat* chat) {
    const uint32_t limit = GmChatMessageLimit(chat->tab, Length(Child(*chat, GMCHAT_CHILD_NAME)));
    // The edit counts its terminator in its limit.
    CtlMsgSend90(Child(*chat, GMCHAT_CHILD_MESSAGE), limit + 1);
    ValidateLine(chat, chat->tab);
}

// ---- Tabs and states ----

void BuildTabs(Chat* chat) {
    // Rebuilds the whole strip after a change of guild or preferences. The page and visibility of
    // the old strip are read before it is destroyed; on the first build there is none and the
    // defaults stand.
    uint32_t page = CHAT_TABS;
    bool shown = true;
    if (const HFrame old = Child(*chat, GMCHAT_CHILD_TABS)) {
        page = CtlMsgGet89(old);
        shown = FrameIsShown(old);
        FrameDestroy(old);
    }
    const HFrame tabs = FrameCreate(chat->frameId, 0, GMCHAT_CHILD_TABS, GmChatPageProc, nullptr, u"Tabs");
    FrameSetSiblingLayer(tabs, -1);
    FrameApplyForm(chat->frameId, u"GmChat");
    const bool observing = MissionCliIsObserver();
    const GmChatTabDef* rows = GmChatGetTabDefs();
    for (uint32_t row = 0; row < CHAT_TABS; ++row) {
        const GmChatTabDef& def = rows[row];
        const uint32_t textId =
            observing && def.observerTextId != GMCHAT_NO_TEXT ? def.observerTextId : def.textId;
        TArray<char16_t> label;
        CtlPageAddPage(tabs, TextEncodeIdToBuffer(&label, textId), 0, def.pageCode, nullptr, nullptr);
        // A tab is marked off if it is not for observers and the player observes, or if it needs a
        // guild and there is none. The page is added all the same, so page codes stay the same.
        if (((def.flags & GMCHAT_TAB_OBSERVER_OFF) && observing) ||
            ((def.flags & GMCHAT_TAB_GUILD_ONLY) && !chat->inGuild))
            CtlMsgSend87(tabs, def.pageCode);
    }
    // The old page is chosen again only if the new strip still offers it.
    if (page < CHAT_TABS && CtlMsgGetArg90(tabs, page) && CtlMsgGetArg92(tabs, page))
        CtlMsgSend93(tabs, page);
    FrameShow(tabs, shown);
    if (chat->state != STATE_UNSET) {
        // A rebuilt strip must show the state again even when it did not change.
        const uint32_t state = chat->state;
        // The current tab may just have been switched off, as when the guild tab is open and the
        // player leaves the guild; ChooseTab then moves to the first usable one.
        const uint32_t tab = ChooseTab(*chat, chat->tab);
        chat->state = STATE_UNSET;
        SetState(chat, state, tab);
    }
}

// Applies a state and tab to all children in one go. The record keeps its old state until the end
// and its old tab until UpdateMessageLimit needs the new one, because the comparisons for the
// preferences use the old values.
void SetState(Chat* chat, uint32_t state, uint32_t tab) {
    if (state == chat->state && tab == chat->tab)
        return;
    const HFrame frame = chat->frameId;
    const HFrame message = Child(*chat, GMCHAT_CHILD_MESSAGE);
    const HFrame name = Child(*chat, GMCHAT_CHILD_NAME);
    const HFrame tabs = Child(*chat, GMCHAT_CHILD_TABS);
    const HFrame log = Child(*chat, GMCHAT_CHILD_LOG);
    // These defaults are the closed state: the log stays visible but passive, and everything else
    // is hidden.
    bool filters = false, input = false, interactive = false, whisper = false;
    FrameProc stateProc = GmChatPassiveClassProc;
    const char16_t* form = u"";
    uint32_t hint = 0;
    switch (state) {
        case STATE_CLOSED:
            break;
        case STATE_FULL:
            // The full state adds the filters and a log that reacts to the mouse; the quick state
            // shows the input over a passive log.
            filters = true;
            stateProc = GmChatActiveClassProc;
            interactive = true;
            input = true;
            break;
        case STATE_QUICK:
            input = true;
            break;
        default:
            AssertFailed("No valid case for switch variable 'state'", __FILE__, __LINE__);
    }
    if (input) {
        if (tab == CHAT_TAB_WHISPER) {
            whisper = true;
            form = u"GmChat-NameAndMessage";
            hint = TEXT_WHISPER_HINT;
        } else if (tab < CHAT_TAB_WHISPER) {
            form = u"GmChat-MessageOnly";
            // The hint appears until the player has entered a first line in an outpost; SendLine
            // then clears the flag.
            if (Outpost() && PrefGetFlag(PREF_OUTPOST_HINT))
                hint = TEXT_OUTPOST_HINT;
        } else {
            AssertFailed("No valid case for switch variable 'tab'", __FILE__, __LINE__);
        }
    }
    FrameShow(Child(*chat, GMCHAT_CHILD_FILTERS), filters);
    FrameShow(message, input);
    FrameShow(name, input && whisper);
    FrameShow(tabs, input);
    FrameShow(log, true);
    FrameSendMsg(log, GMCHATLOG_MSG_ACTIVE, reinterpret_cast<void*>(uintptr_t(interactive)), nullptr);
    FrameSendMsg(log, GMCHATLOG_MSG_TOUCH, reinterpret_cast<void*>(uintptr_t(interactive)), nullptr);
    FrameApplyForm(frame, form);
    // Swaps the proc in the slot kept from creation instead of adding another subclass on each
    // change.
    FrameSetClass(frame, chat->stateClassIndex, stateProc, 0);
    FrameInvalidateContent(frame);
    FrameInvalidate(frame);
    FrameSendMsg(Child(*chat, GMCHAT_CHILD_STATE_BTN), GMCHATBTN_MSG_STATE,
                 reinterpret_cast<void*>(uintptr_t(state)), nullptr);
    FrameSendMsg(tabs, GMCHATPAGE_MSG_STATE, reinterpret_cast<void*>(uintptr_t(state)), nullptr);
    // hintText holds the encoded hint, so it has to outlive the call below. A hint of 0 removes
    // the old one.
    TArray<char16_t> hintText;
    CtlMsgSend92(message, hint ? reinterpret_cast<uintptr_t>(TextEncodeIdToBuffer(&hintText, hint)) : 0);
    FrameSendMsg(message, EDIT_MSG_REBUILD, nullptr, nullptr);
    const uint32_t oldTab = chat->tab;
    // Stored before UpdateMessageLimit, which reads the tab from the record.
    chat->tab = tab;
    UpdateMessageLimit(chat);
    if (tab != oldTab && tab < CHAT_TABS && tabs)
        CtlMsgSend93(tabs, tab);
    // Has to come before the state is stored below, as it compares with the old one.
    if (state != STATE_UNSET && state != chat->state)
        PrefSetValue(PREF_VALUE_CHAT_STATE, state);
    // The first tab of a new window is not written back, because the old tab is still CHAT_TABS
    // then; SendLine stores it with the first line sent.
    if (oldTab != CHAT_TABS && tab != oldTab)
        PrefSetValue(PREF_VALUE_CHAT_TAB, tab);
    chat->state = state;
}

// An open window keeps its state, so choosing a tab in the full view does not shrink it; a closed
// one opens as quick.
uint32_t OpenState(const Chat& chat) {
    return chat.state != STATE_CLOSED ? chat.state : STATE_QUICK;
}

// Opens the whisper tab and puts the focus where typing is needed: in the message if a name was
// given, is already there or can be taken from the last whisper, otherwise in the name line.
void StartWhisper(Chat* chat, const char16_t* name) {
    if (!TabUsable(*chat, CHAT_TAB_WHISPER))
        return;
    SetState(chat, OpenState(*chat), CHAT_TAB_WHISPER);
    const HFrame message = Child(*chat, GMCHAT_CHILD_MESSAGE);
    const HFrame nameEdit = Child(*chat, GMCHAT_CHILD_NAME);
    // Text typed for another tab is dropped, so it is not sent to the whispered player by mistake.
    CtlEditSetText(message, u"");
    if (name && *name) {
        char16_t stripped[GMCHAT_NAME_MAX + 1];
        ChatStripNameSuffix(stripped, GMCHAT_NAME_MAX + 1, name);
        CtlEditSetText(nameEdit, stripped);
        FrameSetFocus(message);
    } else if (!Length(nameEdit)) {
        const char16_t* last = ChatEditGetLastWhisperName();
        if (last && *last) {
            CtlEditSetText(nameEdit, last);
            FrameSetFocus(message);
        } else {
            FrameSetFocus(nameEdit);
        }
    } else {
        FrameSetFocus(message);
    }
    // The name may have changed after SetState worked out the limit, or SetState may have returned
    // early, so the limit is set again.
    UpdateMessageLimit(chat);
}

void SelectTab(Chat* chat, uint32_t tab) {
    if (!TabUsable(*chat, tab))
        return;
    if (tab == CHAT_TAB_WHISPER) {
        // A null name leaves the name line as it is, or fills it from the last whisper if it is
        // empty.
        StartWhisper(chat, nullptr);
        return;
    }
    SetState(chat, OpenState(*chat), tab);
    const HFrame message = Child(*chat, GMCHAT_CHILD_MESSAGE);
    CtlEditSetText(message, u"");
    FrameSetFocus(message);
}

// ---- Sending ----

void Broadcast(uint32_t msg, const void* data = nullptr) {
    FrameBroadcastMsg(msg, data, nullptr);
}

// Returns true if the line was dealt with here. False tells SendLine to pass the line on, which
// also happens to a known command whose conditions are not met.
bool RunCommand(Chat* chat, const char16_t* message) {
    const char16_t* argument = u"";
    const GmChatCommand command = GmChatFindCommand(message, MissionCliIsGameMaster(), &argument);
    switch (command) {
        case GMCHAT_CMD_CHAT_DUMP:
            ChatLogDump();
            return true;
        case GMCHAT_CMD_EXAMINE:
            // Examining needs a manually chosen target and no argument; in other cases the text
            // goes out as an ordinary line.
            if (!AvGetManualTarget() || *argument)
                return false;
            Broadcast(UI_MSG_EXAMINE_TARGET);
            return true;
        case GMCHAT_CMD_TOGGLE_EXAMINE:
            Broadcast(UI_MSG_EXAMINE_MODE_TOGGLE);
            return true;
        case GMCHAT_CMD_WIKI: {
            char url[256];
            if (*argument)
                UrlBuildSearch(argument, 256, url);
            else
                UrlBuildPage(WIKI_PAGE, 256, url);
            // The url lives on the stack, so receivers have to use or copy it during the
            // broadcast.
            Broadcast(UI_MSG_OPEN_URL, url);
            return true;
        }
        case GMCHAT_CMD_REPORT: {
            char16_t name[GMCHAT_NAME_MAX + 1];
            Text(Child(*chat, GMCHAT_CHILD_NAME), name, GMCHAT_NAME_MAX + 1);
            // Works only in the whisper tab with a name filled in and no argument, since the name
            // line is what gets reported.
            if (*argument || chat->tab != CHAT_TAB_WHISPER || !*name)
                return false;
            struct {
                uint32_t value;
                const char16_t* name;
            } report = {0, name};
            Broadcast(UI_MSG_NAME_VALUE, &report);
            return true;
        }
        case GMCHAT_CMD_HELP:
            Broadcast(UI_MSG_HELP_OPEN);
            return true;
        default:
            return false;
    }
}

void SendLine(Chat* chat) {
    char16_t message[GMCHAT_LINE_CHARS + 1];
    char16_t name[GMCHAT_NAME_MAX + 1];
    Text(Child(*chat, GMCHAT_CHILD_MESSAGE), message, GMCHAT_LINE_CHARS + 1);
    Text(Child(*chat, GMCHAT_CHILD_NAME), name, GMCHAT_NAME_MAX + 1);
    char16_t line[GMCHAT_LINE_CHARS + 1];
    // Built before the test for content, because that test looks at the finished line and not only
    // at the typed text.
    GmChatBuildLine(chat->tab, message, name, line);
    if (!*message || !GmChatLineHasContent(line))
        return;
    // The history keeps the text as typed, without what GmChatBuildLine makes of it, so a recalled
    // line can be used in another tab. Commands are kept as well.
    ChatEditAddHistory(message);
    if (!RunCommand(chat, message)) {
        // The target goes along only with a slash line and only if it was chosen by hand; ordinary
        // chat sends 0.
        const uint32_t value = message[0] == u'/' && AvGetManualTarget() ? AvGetTarget() : 0;
        if (!chat->tabPrefWritten) {
            PrefSetValue(PREF_VALUE_CHAT_TAB, chat->tab);
            chat->tabPrefWritten = 1;
        }
        CommCliSendCommand(line, value);
    }
    // Entering any line with content, commands included, ends the outpost hint for good and takes
    // it off the line at once.
    if (Outpost() && PrefGetFlag(PREF_OUTPOST_HINT)) {
        PrefSetFlag(PREF_OUTPOST_HINT, false);
        CtlMsgSend92(Child(*chat, GMCHAT_CHILD_MESSAGE), 0);
    }
}

void InsertText(Chat* chat, const char16_t* text) {
    if (!text)
        return;
    if (chat->state == STATE_CLOSED)
        SetState(chat, STATE_FULL, chat->tab);
    const HFrame edit = Child(*chat, GMCHAT_CHILD_MESSAGE);
    char16_t message[GMCHAT_LINE_CHARS + 1];
    Text(edit, message, GMCHAT_LINE_CHARS + 1);
    // The text is added whole or not at all. With a maximum of 100, a line of 90 takes 10 more
    // characters, while 11 are refused with a message.
    if (StrLen(message) + StrLen(text) > GMCHAT_INSERT_MAX) {
        CommCliAddMessage(COMM_TYPE_UNLOGGED, TextEncodeId(TEXT_INSERT_TOO_LONG));
        return;
    }
    StrCat(message, text, GMCHAT_INSERT_MAX + 1);
    CtlEditSetText(edit, message);
    UpdateMessageLimit(chat);
}

// ---- Notifications ----

void CloseLine(Chat* chat, HFrame edit, bool empty) {
    // With empty set, the line and the walk through the history are reset and the focus is dropped
    // in any case; otherwise the text stays and only this edit's own focus is released. Only the
    // quick state closes, the full view stays open.
    if (empty) {
        CtlEditSetText(edit, u"");
        ChatEditHistoryReset();
    }
    if (FrameGetFocus() == edit || empty)
        FrameSetFocus(0);
    if (chat->state == STATE_QUICK)
        SetState(chat, STATE_CLOSED, chat->tab);
}

void OnTabKey(Chat* chat, HFrame edit, const FrameKeyMsg& key) {
    // In a line that already has text these keys belong to the text, so tabs are switched only
    // from an empty line.
    if (Length(edit))
        return;
    const uint32_t tab = GmChatKeyToTab(key.key);
    if (tab < CHAT_TABS && (key.modifiers & 4))
        SelectTab(chat, tab);
}

void OnMessageKey(Chat* chat, HFrame edit, const FrameKeyMsg& key) {
    switch (key.key) {
        case CTL_KEY_ESCAPE:
            CloseLine(chat, edit, true);
            break;
        case CTL_KEY_ENTER:
        case CTL_KEY_NUMPAD_ENTER:
            // A line with failures stays open with its text, so the player can correct it.
            if (chat->lineFailureFlags)
                break;
            // Sending comes first, because CloseLine clears the text. An empty line sends nothing
            // but still closes.
            SendLine(chat);
            CloseLine(chat, edit, true);
            break;
        case CTL_KEY_TAB:
            FrameSetFocus(Child(*chat, GMCHAT_CHILD_NAME));
            break;
        case CTL_KEY_DOWN:
        case CTL_KEY_UP: {
            const char16_t* text = key.key == CTL_KEY_DOWN ? ChatEditHistoryNewer() : ChatEditHistoryOlder();
            // Null means the history has nothing further that way, and the present text stays.
            if (text) {
                CtlEditSetText(edit, text);
                ValidateLine(chat, chat->tab);
            }
            break;
        }
        default:
            OnTabKey(chat, edit, key);
            break;
    }
}

void OnNameKey(Chat* chat, HFrame edit, const FrameKeyMsg& key) {
    switch (key.key) {
        case CTL_KEY_ESCAPE:
            CloseLine(chat, edit, false);
            break;
        case CTL_KEY_ENTER:
        case CTL_KEY_NUMPAD_ENTER:
            // Enter on an empty name leaves the input without clearing the message; with a name it
            // moves on to the message.
            if (!Length(edit))
                CloseLine(chat, edit, false);
            else
                FrameSetFocus(Child(*chat, GMCHAT_CHILD_MESSAGE));
            break;
        case CTL_KEY_TAB:
            FrameSetFocus(Child(*chat, GMCHAT_CHILD_MESSAGE));
            break;
        default:
            OnTabKey(chat, edit, key);
            break;
    }
}

void SaveFragment(HFrame edit, uint32_t (*save)(const char16_t*, uint32_t)) {
    // Runs both when an edit reports its end and when the window goes, so the edit may be gone
    // already; saving then would replace the kept text with nothing.
    if (!edit || !FrameIsValid(edit))
        return;
    char16_t text[GMCHAT_LINE_CHARS + 1];
    Text(edit, text, GMCHAT_LINE_CHARS + 1);
    // The second value records whether the line had the focus, which Restore uses to give it back.
    save(text, FrameGetFocus() == edit ? 1 : 0);
}

void OnNotify(Chat* chat, const FrameNotifyData& notify) {
    switch (notify.childCode) {
        case GMCHAT_CHILD_STATE_BTN:
            // The button closes both open states, but it always opens into the full one.
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                SetState(chat, chat->state == STATE_CLOSED ? STATE_FULL : STATE_CLOSED, chat->tab);
            break;
        case GMCHAT_CHILD_MESSAGE:
            if (notify.notifyId == FRAME_NOTIFY_DESTROYED) {
                SaveFragment(notify.childId, ChatEditSetMessageFragment);
            } else if (notify.notifyId == CTL_EDIT_NOTIFY_CHANGED) {
                ValidateLine(chat, chat->tab);
            } else if (notify.notifyId == GMCHAT_NOTIFY_COLOR) {
                // Two characters are enough, since only a leading slash matters. Commands and
                // lines with failures get 0xffffffff, the rest the color of their tab.
                char16_t text[2];
                Text(notify.childId, text, 2);
                *static_cast<uint32_t*>(notify.out) =
                    chat->lineFailureFlags || text[0] == u'/' ? 0xffffffffu : GmChatTabEditColor(chat->tab);
            } else if (notify.notifyId == GMCHAT_NOTIFY_KEY) {
                OnMessageKey(chat, notify.childId, *static_cast<const FrameKeyMsg*>(notify.data));
            }
            break;
        case GMCHAT_CHILD_NAME:
            if (notify.notifyId == FRAME_NOTIFY_DESTROYED)
                SaveFragment(notify.childId, ChatEditSetWhisperNameFragment);
            else if (notify.notifyId == CTL_EDIT_NOTIFY_CHANGED)
                UpdateMessageLimit(chat);
            else if (notify.notifyId == GMCHAT_NOTIFY_KEY)
                OnNameKey(chat, notify.childId, *static_cast<const FrameKeyMsg*>(notify.data));
            break;
        case GMCHAT_CHILD_LOG:
            if (notify.notifyId == FRAME_NOTIFY_EX && notify.data)
                StartWhisper(chat, static_cast<const char16_t*>(notify.data));
            break;
        case GMCHAT_CHILD_TABS:
            if (notify.notifyId == CTL_PAGE_NOTIFY_CHOSEN) {
                // The page number is passed in the pointer value itself; it does not point to
                // anything.
                const uint32_t page = uint32_t(reinterpret_cast<uintptr_t>(notify.data));
                ASSERT(page < CHAT_TABS && "pageCode < CHAT_TABS");
                SetState(chat, chat->state, page);
                const HFrame name = Child(*chat, GMCHAT_CHILD_NAME);
                // A whisper without a name starts in the name line, everything else in the
                // message.
                FrameSetFocus(page == CHAT_TAB_WHISPER && !Length(name) ? name
                                                                        : Child(*chat, GMCHAT_CHILD_MESSAGE));
            }
            break;
        default:
            break;
    }
}

// ---- Creation ----

HFrame MakeEdit(const Chat& chat, uint32_t code, uint32_t style, FrameProc proc, const char16_t* name) {
    const HFrame edit = FrameCreate(chat.frameId, style, code, proc, nullptr, name);
    // GmChatEditProc is laid over the edit so that keys and text color reach the window as
    // notifications.
    FrameSubclass(edit, GmChatEditProc, 0);
    FrameSetMouseFlags(edit, FRAME_MOUSE_LEFT, 0);
    return edit;
}

void Restore(HFrame edit, void (*get)(TArray<char16_t>*, uint32_t*)) {
    TArray<char16_t> text;
    uint32_t hadFocus = 0;
    get(&text, &hadFocus);
    // Without saved text the focus is not given back either, so a new window does not take the
    // keyboard for an empty line.
    if (!text.Count() || !text[0])
        return;
    CtlEditSetText(edit, text.Ptr());
    if (hadFocus) {
        const uint32_t length = StrLen(text.Ptr());
        FrameSetFocus(edit);
        CtlEditSetSelection(edit, length, length);
    }
}

void GiveNames(const Chat& chat) {
    // Hands the whole known name set to the completion of the name line; it runs again whenever a
    // chat name is set.
    TArray<char16_t> names;
    ChatEditGetNameSet(&names);
    CtlEditAutoCompleteSetCandidates(Child(chat, GMCHAT_CHILD_NAME), names.Ptr(), names.Count());
}

void OnChatCreate(const FrameMsgHdr& hdr) {
    // STATE_UNSET and CHAT_TABS differ from any real choice, so the first SetState does its full
    // work. The record is stored before the children are created, because their notifications need
    // it.
    auto* chat = static_cast<Chat*>(ALLOCZERO(sizeof(Chat)));
    *chat = {hdr.frameId, 0, STATE_UNSET, CHAT_TABS, 0, 0, 1};
    *hdr.param = chat;
    const HFrame frame = hdr.frameId;
    FrameCreate(frame, 0x20000, GMCHAT_CHILD_STATE_BTN, GmChatBtnProc, nullptr, u"BtnStateSwitch");
    const HFrame message = MakeEdit(*chat, GMCHAT_CHILD_MESSAGE, 0x2020000, UiCtlEditProc, u"EditMessage");
    const HFrame name = MakeEdit(*chat, GMCHAT_CHILD_NAME, 0x892e000, UiCtlEditAutoProc, u"EditName");
    CtlMsgSend90(name, GMCHAT_NAME_MAX + 1);
    TArray<char16_t> hint;
    CtlMsgSend92(name, reinterpret_cast<uintptr_t>(TextEncodeIdToBuffer(&hint, TEXT_TITLE_NAME_HINT)));
    FrameCreate(frame, 0, GMCHAT_CHILD_FILTERS, GmChatFiltersProc, nullptr, u"Filters");
    const HFrame log =
        FrameCreate(frame, FRAME_STYLE_HIDDEN, GMCHAT_CHILD_LOG, GmChatLogProc, nullptr, u"Log");
    FrameSetSiblingLayer(log, -1);
    FrameApplyForm(frame, u"GmChat");
    // No tab is chosen yet, so the check skips this text; the SetState further down catches up on
    // it.
    Restore(message, ChatEditGetMessageFragment);
    Restore(name, ChatEditGetWhisperNameFragment);
    if (!Length(name)) {
        const char16_t* last = ChatEditGetLastWhisperName();
        if (last && *last)
            CtlEditSetText(name, last);
    }
    FrameSubclass(frame, UiCtlSelectionLookProc, 4);
    chat->stateClassIndex = FrameSubclass(frame, GmChatPassiveClassProc, 0);
    // The strip has to exist before ChooseTab can ask it for usable tabs. As the state is still
    // unset, BuildTabs does not apply one itself.
    BuildTabs(chat);
    uint32_t state = PrefGetValue(PREF_VALUE_CHAT_STATE);
    if (state >= STATE_UNSET)
        state = STATE_CLOSED;
    uint32_t tab = PrefGetValue(PREF_VALUE_CHAT_TAB);
    // A stored whisper tab is of no use without a name to whisper to, so the window starts on tab
    // 0.
    if (tab == CHAT_TAB_WHISPER && !Length(name))
        tab = 0;
    tab = ChooseTab(*chat, tab);
    // The hint is shown in the message line, so a closed window opens as quick to make it visible.
    if (state == STATE_CLOSED && Outpost() && PrefGetFlag(PREF_OUTPOST_HINT))
        state = STATE_QUICK;
    SetState(chat, state, tab);
    ChatEditEnableNames();
    GiveNames(*chat);
    for (const TabKey& k : kTabKeys)
        FrameRegisterKey(frame, k.key, FRAME_KEY_SHIFT);
    FrameRegisterKey(frame, GMCHAT_KEY_COMMAND, FRAME_KEY_ANY_MODIFIERS);
    for (uint32_t msg : kMessages)
        FrameRegisterMsg(frame, msg);
}

void OnKey(Chat* chat, const FrameKeyMsg& key) {
    // Registered keys reach the window itself, so unlike OnTabKey there is no test for text in the
    // line; SelectTab clears it.
    const uint32_t tab = GmChatKeyToTab(key.key);
    if (tab < CHAT_TABS) {
        SelectTab(chat, tab);
        return;
    }
    if (key.key == GMCHAT_KEY_COMMAND) {
        SetState(chat, OpenState(*chat), chat->tab);
        const HFrame message = Child(*chat, GMCHAT_CHILD_MESSAGE);
        CtlEditSetText(message, u"/");
        FrameSetFocus(message);
        // Puts the caret behind the slash so that typing continues the command.
        CtlEditSetSelection(message, 1, 1);
    }
}

// Prefers an empty whisper name over the message. When the window is closed neither line is shown
// and the focus stays where it is.
void OnFocus(const Chat& chat) {
    const HFrame name = Child(chat, GMCHAT_CHILD_NAME);
    const HFrame message = Child(chat, GMCHAT_CHILD_MESSAGE);
    if (FrameIsShown(name) && !Length(name))
        FrameSetFocus(name);
    else if (FrameIsShown(message))
        FrameSetFocus(message);
}

// Returns 1 for a handled message, which keeps GmChatProc from passing it to the default proc.
uint32_t OnGameMessage(Chat* chat, uint32_t msg, void* data) {
    switch (msg) {
        case UI_MSG_CHAT_NAME_SET:
            GiveNames(*chat);
            return 1;
        case UI_MSG_GUILD_JOINED:
            chat->inGuild = 1;
            BuildTabs(chat);
            return 1;
        case UI_MSG_GUILD_LEFT:
            chat->inGuild = 0;
            BuildTabs(chat);
            return 1;
        case UI_MSG_PREF_FLAG_CHANGED: {
            // The first word of the data is the preference that changed; only flag 4 and flags 7
            // to 10 rebuild the tabs.
            const uint32_t pref = static_cast<const uint32_t*>(data)[0];
            if (pref == 4 || (pref >= 7 && pref <= 10))
                BuildTabs(chat);
            return 1;
        }
        case UI_MSG_CHAT_INSERT_TEXT:
            InsertText(chat, static_cast<const char16_t*>(data));
            return 1;
        default:
            return 0;
    }
}

}  // namespace GmChatDetail

using namespace GmChatDetail;

uint32_t GmChatProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // The record is null before creation and after destruction. The window's own GMCHAT_MSG
    // messages use it directly, so they may be sent only in between.
    auto* chat = hdr.param ? static_cast<Chat*>(*hdr.param) : nullptr;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            OnChatCreate(hdr);
            break;
        case FRAME_MSG_DESTROY:
            // The unsent text and its focus wait for the next window, whichever order the edit
            // lines go in.
            if (chat) {
                SaveFragment(Child(*chat, GMCHAT_CHILD_MESSAGE), ChatEditSetMessageFragment);
                SaveFragment(Child(*chat, GMCHAT_CHILD_NAME), ChatEditSetWhisperNameFragment);
            }
            ChatEditDisableNames();
            // The param is cleared right after, so a message that still arrives finds no record.
            MemFree(chat);
            *hdr.param = nullptr;
            break;
        case FRAME_MSG_KEY_DOWN:
            if (chat)
                OnKey(chat, *static_cast<const FrameKeyMsg*>(data));
            return 0;
        case FRAME_MSG_NOTIFY:
            if (chat)
                OnNotify(chat, *static_cast<const FrameNotifyData*>(data));
            return 0;
        // Takes all the room it is offered.
        case FRAME_MSG_MEASURE: {
            auto* measure = static_cast<FrameMeasureMsg*>(data);
            *measure->result = {measure->width, measure->height};
            return 0;
        }
        case GMCHAT_MSG_CLOSE_INPUT:
            SetState(chat, STATE_CLOSED, chat->tab);
            return 0;
        case GMCHAT_MSG_FOCUS:
            OnFocus(*chat);
            return 0;
        case GMCHAT_MSG_IS_CLOSED:
            *static_cast<uint32_t*>(out) = chat->state == STATE_CLOSED ? 1 : 0;
            return 0;
        case GMCHAT_MSG_OPEN:
        case GMCHAT_MSG_OPEN_QUICK:
            // Only a closed window reacts, so a quick open does not shrink the full view.
            if (chat->state == STATE_CLOSED)
                SetState(chat, hdr.msgId == GMCHAT_MSG_OPEN ? STATE_FULL : STATE_QUICK, chat->tab);
            return 0;
        case GMCHAT_MSG_WHISPER:
            StartWhisper(chat, static_cast<const char16_t*>(data));
            return 0;
        default:
            // Only ids in the game message range are tried; one that is not handled goes on to the
            // default proc.
            if (hdr.msgId >= 0x10000000 && chat && OnGameMessage(chat, hdr.msgId, data))
                return 0;
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t GmChatEditProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_KEY_DOWN:
            // The window sees the key before the edit does. Handling it may destroy the edit,
            // hence the test before the default proc runs.
            FrameNotify(hdr.frameId, GMCHAT_NOTIFY_KEY, data, nullptr);
            if (!FrameIsValid(hdr.frameId))
                return 0;
            break;
        case 95: {
            uint32_t color = 0;
            FrameNotify(hdr.frameId, GMCHAT_NOTIFY_COLOR, nullptr, &color);
            // A color of 0 means nobody answered, and the edit then draws its text in the default
            // way.
            if (color) {
                const auto& msg = *static_cast<const FrameTextMsg*>(data);
                FrameSetText(hdr.frameId, msg.text, msg.length, msg.rect, msg.options,
                             FRAME_TEXT_STYLE_DEFAULT, msg.flags, color, msg.params, msg.models,
                             FRAME_LAYER_TEXT);
                return 0;
            }
            break;
        }
        case EDIT_MSG_REBUILD:
            FrameInvalidateContent(hdr.frameId);
            return 0;
        case EDIT_MSG_WARNING: {
            const uint32_t textId = uint32_t(reinterpret_cast<uintptr_t>(data));
            HFrame bubble = FrameGetChild(hdr.frameId, GMCHAT_CHILD_WARNING);
            if (textId == GMCHAT_NO_TEXT) {
                if (bubble)
                    FrameDestroy(bubble);
                return 0;
            }
            // The bubble is created on the first warning and reused for later ones; its text is
            // set each time, and the new layout places it to fit.
            if (!bubble)
                bubble = FrameCreate(hdr.frameId, 0x120, GMCHAT_CHILD_WARNING, GmChatWarningProc, nullptr,
                                     nullptr);
            CtlTextMlSetCodedText(bubble, TextEncodeId(textId));
            FrameRelayout(hdr.frameId);
            return 0;
        }
        case FRAME_MSG_SIZE: {
            const uint32_t result = FrameDefProc(hdr, data, out);
            if (const HFrame bubble = FrameGetChild(hdr.frameId, GMCHAT_CHILD_WARNING)) {
                const auto& size = *static_cast<const FrameSizeMsg*>(data);
                const Vec2 b = FrameMeasureUnbounded(bubble);
                const Rect screen = FrameGetFrameRect(hdr.frameId);
                const Vec2 root = FrameGetScreenRect();
                // Places the bubble toward the middle of the screen. For an edit 300 wide centred
                // at x 200 on a screen 1000 wide it starts at 300, past the right edge; centred at
                // 800, a bubble 150 wide starts at -150. The vertical side is chosen by the same
                // kind of test.
                const bool left = (screen.x0 + screen.x1) / 2 < root.x / 2;
                const bool top = (screen.y0 + screen.y1) / 2 > root.y / 2;
                FrameSetRect(bubble, {left ? size.width : -b.x, top ? -b.y : size.height}, b);
            }
            return result;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t GmChatFiltersProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const bool observing = MissionCliIsObserver();
            for (uint32_t b = GMCHAT_FILTER_BUTTONS; b-- > 0;) {
                const HFrame button =
                    FrameCreate(hdr.frameId, CTL_BTN_STYLE_CHECKBOX, b, UiCtlBtnProc, nullptr, nullptr);
                FrameSetMouseFlags(button, FRAME_MOUSE_LEFT, 0);
                CtlBtnSetCodedText(button, TextEncodeId(GmChatFilterLabel(b, observing)));
                // A box is checked while its type is shown, the reverse of the hidden flag.
                if (!ChatIsCommTypeHidden(GmChatFilterCommType(b)))
                    CtlBtnSetChecked(button, true);
            }
            break;
        }
        case FRAME_MSG_NOTIFY: {
            const auto& notify = *static_cast<const FrameNotifyData*>(data);
            // The child codes are the button indices from creation, so a code leads straight to
            // its comm type.
            if (notify.childCode < GMCHAT_FILTER_BUTTONS &&
                (notify.notifyId == CTL_BTN_NOTIFY_CHECKED || notify.notifyId == CTL_BTN_NOTIFY_UNCHECKED)) {
                const uint32_t flag = ChatGetCommTypePrefFlag(GmChatFilterCommType(notify.childCode));
                ASSERT(flag != 109 && "PREF_FLAGS != prefFilterFlag");
                // The preference stores hidden types, so clearing the box sets the flag.
                const bool hidden = notify.notifyId == CTL_BTN_NOTIFY_UNCHECKED;
                // The preferences tell every window of the change (this one's tabs included).
                PrefSetFlag(flag, hidden);
            }
            return 0;
        }
        case FRAME_MSG_SIZE: {
            const auto& size = *static_cast<const FrameSizeMsg*>(data);
            // The buttons share the row evenly, button b starting at b times w.
            const float w = size.width / GMCHAT_FILTER_BUTTONS;
            for (uint32_t b = 0; b < GMCHAT_FILTER_BUTTONS; ++b)
                FrameSetRect(FrameGetChild(hdr.frameId, b), {w * float(b), 0}, {w, size.height});
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t GmChatWarningProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            // The bubble builds on the text control, which is why GmChatEditProc can set its coded
            // text.
            static_cast<FrameClassCreateData*>(data)->baseProc = CtlTextMlProc;
            break;
        case FRAME_MSG_CREATE: {
            // The text control finishes its own creation before the tip look is laid over it.
            const uint32_t result = FrameDefProc(hdr, data, out);
            FrameSubclass(hdr.frameId, UiCtlTipProc, 0);
            return result;
        }
        case FRAME_MSG_MEASURE: {
            auto* measure = static_cast<FrameMeasureMsg*>(data);
            // Keeps long warnings to a column of at most 400, as GmChatEditProc measures the
            // bubble without bounds; a smaller offer stands.
            measure->width = std::min(measure->width, 400.0f);
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// The class for the closed and quick states: it draws no content of its own and reports element 0
// to hit tests.
uint32_t GmChatPassiveClassProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_BUILD_CONTENT:
            return 0;
        case FRAME_MSG_HIT_TEST_CLIENT:
        case FRAME_MSG_HIT_TEST:
            if (data)
                *static_cast<FrameHitTestMsg*>(data)->element = 0;
            return 0;
        default:
            return FrameDefProc(hdr, data, out);
    }
}

// Passes everything on; it exists so that SetState has something to put in the passive proc's
// place for the full state.
uint32_t GmChatActiveClassProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return FrameDefProc(hdr, data, out);
}

bool GmChatIsCallKeyDown() {
    if (MissionCliIsObserver())
        return false;
    uint32_t cursor = 0, key = 0;
    // Several keys can be bound to the call action. Each round continues from the key after the
    // last one found, until one is down or none are left.
    while (FrameEnumKeys(GMCHAT_KEY_CALL, &cursor, &key)) {
        if (EvtIsKeyDown(key))
            return true;
        cursor = key + 1;
    }
    return false;
}

// Without a record it gives STATE_UNSET, which a caller can tell apart from the three real states.
uint32_t GmChatGetState(HFrame chat) {
    const auto* c = static_cast<const Chat*>(FrameGetClassInstance(chat, GmChatProc));
    return c ? c->state : STATE_UNSET;
}

// CHAT_TABS means that there is no record or that no tab has been chosen yet.
uint32_t GmChatGetTab(HFrame chat) {
    const auto* c = static_cast<const Chat*>(FrameGetClassInstance(chat, GmChatProc));
    return c ? c->tab : CHAT_TABS;
}

// A result of 0 can mean a line without failures or a frame without a record.
uint32_t GmChatGetFailureFlags(HFrame chat) {
    const auto* c = static_cast<const Chat*>(FrameGetClassInstance(chat, GmChatProc));
    return c ? c->lineFailureFlags : 0;
}
