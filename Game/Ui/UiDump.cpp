/*
 * Supplies the game's share of the interface dump: class names for frames, the text of edit
 * controls, and extra lines for agents, window captions and the pre-game camera. UiDumpStart hands
 * these callbacks to the frame dump when VH_UI_DUMP names a file. UiDumpNoteView stores where the
 * agents of a drawn view stand on screen and asks for their names, and the next dump writes the
 * stored places through ExtraLines. Names arrive later through OnNameDecoded; UiDumpStop cancels
 * those still pending.
 */
#include "Game/Ui/UiDump.h"

#include "Base/Os/OsPath.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameDump.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Text/Text.h"
#include "Game/AgentView/AgentView.h"
#include "Game/AgentView/AvCharApi.h"
#include "Game/Char/CharCli.h"
#include "Game/Gadget/GadgetCli.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlDlgCaption.h"
#include "Game/Ui/Pregame/UiPregame.h"

#include <cmath>

namespace UiDumpDetail {

struct ClassName {
    FrameProc proc;
    const char* name;
};
// Derived controls before their bases: a frame is named by the first class of its chain found here.
// A game window is named so whatever its own procedure, so that a reader finds the windows shown.
const ClassName CLASS_NAMES[] = {
    {UiCtlDlgProc, "Window"},
    {CtlEditAutoCompleteProc, "Edit"},
    {CtlEditProc, "Edit"},
    {CtlTextBtnProc, "TextButton"},
    {CtlDropListProc, "DropList"},
    {CtlBtnProc, "Button"},
    {CtlTextSelectableProc, "TextSelectable"},
    {CtlTextMlProc, "TextMl"},
    {CtlTextProc, "Text"},
    {CtlFrameListProc, "FrameList"},
    {CtlListProc, "List"},
    {CtlScrollProc, "Scroll"},
    {CtlSliderProc, "Slider"},
    {CtlProgressProc, "Progress"},
    {CtlPageProc, "Page"},
    {CtlViewProc, "View"},
    {CtlImgProc, "Image"},
    {CtlImageListProc, "ImageList"},
    {CtlDefDlgProc, "Dialog"},
};

struct Placed {
    AgentId agent;
    uint32_t type;
    int32_t x;
    int32_t y;
    bool shown;
};
TArray<Placed> s_placed;
AgentId s_self;
AgentId s_target;
// Whether a game view drew since the last dump: the people of a view gone are not written.
bool s_viewDrawn;

struct Named {
    AgentId agent;
    TArray<char16_t> name;
    // True from the request until OnNameDecoded answers, which tells UiDumpStop which requests to
    // cancel.
    bool decoding;
};
TArray<Named> s_names;

Named* FindName(AgentId agent) {
    for (Named& named : s_names)
        if (named.agent == agent)
            return &named;
    return nullptr;
}

void OnNameDecoded(uintptr_t param, const char16_t* text) {
    // The parameter is the agent id and not a pointer to the entry, since s_names may move its
    // storage as it grows. An answer for an id no longer listed is dropped.
    Named* named = FindName(AgentId(param));
    if (!named)
        return;
    named->decoding = false;
    named->name.Clear();
    for (const char16_t* c = text; c && *c; ++c)
        named->name.Add(*c);
}

// The name is asked once per agent; the answer comes with a later tick.
void AskName(AgentId agent) {
    if (FindName(agent))
        return;
    // Named as the game names it where a player points: a gadget and an item on the ground by
    // their own names, a character by the character client's.
    CodedString coded = nullptr;
    if (AvGetType(agent) == AV_VIEW_GADGET) {
        coded = GadgetCliGetName(agent);
    } else if (AvGetType(agent) == AV_VIEW_ITEM) {
        if (const uint32_t item = AvItemGetItemId(agent))
            coded = ItemCliGetName(item, 255, 0);
    } else {
        coded = CharCliAgentGetName(agent);
    }
    // Without a valid coded name no entry is added, so the next drawn view asks for this agent
    // again.
    if (!coded || !TextValidateCoded(coded))
        return;
    // The entry goes in before the request, so OnNameDecoded finds it however early the answer
    // comes.
    s_names.Add(Named{agent, {}, true});
    TextDecode(coded, OnNameDecoded, agent);
}

void TextOf(HFrame frameId, TArray<char16_t>* text) {
    if (!FrameHasClass(frameId, CtlEditProc))
        return;
    const uint32_t length = CtlEditGetTextLength(frameId);
    text->SetCount(length + 1);
    CtlEditGetText(frameId, text->Ptr(), length + 1);
}

UiDumpLinesProc s_gameLines;

void ExtraLines(TArray<char>* out) {
    UiDumpAgentLines(out);
    if (s_gameLines)
        s_gameLines(out);
    UiDumpCaptionLines(out);
    bool atRest = false;
    // The return value decides whether there is a pregame line at all; atRest only supplies its
    // number.
    if (UiPregameCameraAtRest(&atRest)) {
        for (const char* c = "pregame\t"; *c; ++c)
            out->Add(*c);
        FrameDumpAppendNumber(out, atRest ? 1 : 0);
        out->Add('\n');
    }
}

const FrameDumpOps OPS = {UiDumpClassName, TextOf, ExtraLines};

bool s_started;

}  // namespace UiDumpDetail

void UiDumpSetGameLines(UiDumpLinesProc lines) {
    UiDumpDetail::s_gameLines = lines;
}

void UiDumpStart() {
    using namespace UiDumpDetail;
    char16_t path[1024];
    // When the variable is unset or empty, s_started stays false and UiDumpNoteView and UiDumpStop
    // do nothing.
    if (!PathGetEnvironment("VH_UI_DUMP", path, 1024) || !path[0])
        return;
    LogMsg(LOG_DEBUG, "VH_UI_DUMP: the visible interface is written to %S four times a second", path);
    FrameDumpStart(path, &OPS);
    s_started = true;
}

void UiDumpStop() {
    using namespace UiDumpDetail;
    if (!s_started)
        return;
    FrameDumpStop();
    // This must run before s_names is cleared: the callback and the agent id together name the
    // request to cancel.
    for (const Named& named : s_names)
        if (named.decoding)
            TextDecodeCancel(OnNameDecoded, named.agent);
    s_names.Clear();
    s_placed.Clear();
    s_started = false;
}

const char* UiDumpClassName(uint32_t frameId) {
    // The table order decides: a frame with both CtlTextBtnProc and CtlBtnProc in its chain comes
    // out as TextButton. Null means that no listed class matches.
    for (const UiDumpDetail::ClassName& entry : UiDumpDetail::CLASS_NAMES)
        if (FrameHasClass(frameId, entry.proc))
            return entry.name;
    return nullptr;
}

void UiDumpNoteView() {
    using namespace UiDumpDetail;
    if (!s_started)
        return;
    // The places are rebuilt from nothing on each drawn view, while s_names is kept so that a
    // known name is not decoded again.
    s_placed.Clear();
    s_viewDrawn = true;
    s_self = CharCliAgentGetControlled();
    s_target = AvGetTarget();
    TArray<AgentId> agents;
    AvManagerEnumViews(&agents);
    const Vec2 screen = FrameGetScreenRect();
    for (AgentId agent : agents) {
        Vec3 p = {0, 0, 0};
        AvGetPosition(&p, agent);
        float point[1][3] = {{p.x, p.y, p.z}};
        GrTransformTransformPoints(GR_TRANSFORM_VIEW, false, 1, point);
        GrTransformTransformPoints(GR_TRANSFORM_PROJECTION, false, 1, point);
        // The third component after projection is the divisor for perspective. A point at or
        // behind the eye has no place on screen; the negated test drops it, and a NaN as well.
        const float w = point[0][2];
        if (!(w > 0))
            continue;
        const float nx = point[0][0] / w, ny = point[0][1] / w;
        // An agent beside the view is still listed, with shown false; the edges at -1 and 1 count
        // as inside.
        Placed placed = {agent, AvGetType(agent), 0, 0, nx >= -1 && nx <= 1 && ny >= -1 && ny <= 1};
        // Maps -1..1 onto the screen's units before the step to pixels: nx = 0.5 on a screen 1000
        // units wide gives 1.5 * 0.5 * 1000 = 750.
        FrameDumpUnitsToPixels((nx + 1) * 0.5f * screen.x, (ny + 1) * 0.5f * screen.y, &placed.x, &placed.y);
        s_placed.Add(placed);
        AskName(agent);
    }
}

void UiDumpAgentLines(TArray<char>* out) {
    using namespace UiDumpDetail;
    const auto line = [out](const char* key, AgentId agent) {
        for (const char* c = key; *c; ++c)
            out->Add(*c);
        out->Add('\t');
        FrameDumpAppendNumber(out, agent);
        out->Add('\n');
    };
    if (!s_viewDrawn)
        return;
    // One dump uses the flag up. If no view draws before the next dump, that one has no self,
    // target or agent lines.
    s_viewDrawn = false;
    line("self", s_self);
    line("target", s_target);
    for (const Placed& placed : s_placed) {
        // The agent may have gone since the view was drawn, so its id is checked before its stats
        // are asked for.
        if (!AvValidate(placed.agent))
            continue;
        for (const char* c = "agent"; *c; ++c)
            out->Add(*c);
        for (int64_t value : {int64_t(placed.agent), int64_t(placed.type), int64_t(placed.x),
                              int64_t(placed.y), int64_t(placed.shown ? 1 : 0)}) {
            out->Add('\t');
            FrameDumpAppendNumber(out, value);
        }
        // The tab is written even when the name is still unknown, so that the line keeps its
        // number of columns.
        out->Add('\t');
        if (const Named* named = FindName(placed.agent))
            FrameDumpAppendText(out, named->name.Ptr(), named->name.Count());
        out->Add('\n');
        // A character's health as its bars draw it (thousandths) and the status its view shows.
        if (placed.type != AV_VIEW_CHAR)
            continue;
        AvStatRecord health{};
        AvGetStats(placed.agent, &health);
        for (const char* c = "vital"; *c; ++c)
            out->Add(*c);
        // Rounded to the nearest thousandth: a health of 0.7346 is written as 735.
        for (int64_t value :
             {int64_t(placed.agent), int64_t(std::lround(health.value * 1000.0f)), int64_t(health.status)}) {
            out->Add('\t');
            FrameDumpAppendNumber(out, value);
        }
        out->Add('\n');
    }
}

// What a player's drag takes is where the title must read.
void UiDumpCaptionLines(TArray<char>* out) {
    TArray<HFrame> frames;
    FrameCacheGetFrames(&frames);
    for (HFrame id : frames) {
        if (!FrameIsVisible(id) || !FrameHasClass(id, UiCtlDlgProc))
            continue;
        const Rect rect = FrameGetFrameRect(id);
        const float rows = UiCtlDlgCaptionHeight(id);
        // A window without a caption band gets no line.
        if (rows <= 0)
            continue;
        int32_t x = 0, top = 0, bottom = 0;
        // Frame units grow upward and pixel rows downward, so the band's top is y1 and its bottom
        // y1 - rows. Both edges are converted and then subtracted, which gives the height in whole
        // pixel rows between them.
        FrameDumpUnitsToPixels(rect.x0, rect.y1, &x, &top);
        FrameDumpUnitsToPixels(rect.x0, rect.y1 - rows, &x, &bottom);
        for (const char* c = "caption"; *c; ++c)
            out->Add(*c);
        for (int64_t value : {int64_t(id), int64_t(top), int64_t(bottom - top)}) {
            out->Add('\t');
            FrameDumpAppendNumber(out, value);
        }
        out->Add('\n');
    }
}
