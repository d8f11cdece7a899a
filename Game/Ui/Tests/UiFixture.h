// The interface control tests' start: the frame layout fixture with the controls' placeholder art
// in a temporary archive, the preferences loaded through the fake host, and the content layers'
// models recorded as the graphics core makes them: each model's rectangle, the art texel at the
// centre of its texture area (which names the art cell it shows), its tint and, for text lines,
// the text.
#pragma once

#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Frame/Tests/FrameLayoutFixture.h"
#include "Engine/Gr/GrModel.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Pref/PrefHost.h"
#include "Game/Pref/Tests/PrefFake.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Tests/UiArtFiles.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/UiInput.h"
#include "Testing/GrProbe.h"
#include "Testing/GrRecorder.h"
#include "Testing/PropScope.h"
#include "Testing/TempArchive.h"
#include "tools/UiArtGen.h"

#include <algorithm>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace UiTesting {

struct Drawn {
    GrRect rect = {};
    GrColor texel = 0;  // the art texel at the texture area's centre; a text line's colour
    GrColor tint = 0;   // the model's colour
    std::u16string text;
};

inline std::map<HGrModel, Drawn>* s_drawn;

inline HGrModel RecordModel(const FrameModelGeometry& g, HGrMaterial material) {
    const HGrModel model = FrameGrModelCreate(g, material);
    Drawn d;
    d.rect = {1e9f, 1e9f, -1e9f, -1e9f};
    float s = 0, t = 0;
    for (const FrameVertex& v : g.vertices) {
        d.rect = {std::min(d.rect.x0, v.x), std::min(d.rect.y0, v.y), std::max(d.rect.x1, v.x),
                  std::max(d.rect.y1, v.y)};
        s += v.s;
        t += v.t;
    }
    const float n = float(g.vertices.Count() ? g.vertices.Count() : 1);
    d.texel = Testing::MaterialTexel(material, s / n, t / n);
    if (model)
        (*s_drawn)[model] = d;
    return model;
}

// The graphics core's model calls, with duplicates keeping their original's record.
inline const FrameModelOps& RecordingOps() {
    static const FrameModelOps s_ops = [] {
        FrameModelOps ops = *FrameGrModelOps();
        ops.duplicate = [](HGrModel model) {
            const HGrModel copy = FrameGrModelOps()->duplicate(model);
            const auto found = s_drawn->find(model);
            if (copy && found != s_drawn->end())
                (*s_drawn)[copy] = found->second;
            return copy;
        };
        return ops;
    }();
    return s_ops;
}

// Text lines as real models (so the model calls work on them) whose text is recorded.
inline const FrameTextRenderer TEXT_RECORDER = {
    [](uint32_t font, const char16_t* text, uint32_t length, float maxWidth, float height, uint32_t flags,
       uint32_t* outChars, float* outWidth) {
        FrameBuiltinTextRenderer()->measure(font, text, length, maxWidth, height, flags, outChars, outWidth);
    },
    [](uint32_t, const char16_t* text, uint32_t length, float height, const float pos[3], const GrRect*,
       const GrColor* color, uint32_t) {
        const GrColor c = color ? *color : 0xFFFFFFFF;
        const HGrMaterial material = FrameColorMaterial(c);
        FrameModelGeometry g;
        FrameGeometryRect({pos[0], pos[1], pos[0] + float(length) * height / 2, pos[1] + height}, {0, 0},
                          {1, 1}, &g);
        const HGrModel model = RecordModel(g, material);
        HandleClose(reinterpret_cast<HandleRec*>(material));
        Drawn& d = (*s_drawn)[model];
        d.text.assign(text, length);
        d.texel = c;
        return model;
    },
};

using PrefScope = PrefTesting::PrefScope;

class UiTest : public FrameLayoutTest {
public:
    UiTest() : UiTest(true) {}
    // Without a context of its own the test runs the interface's code in an event context of its
    // own making (the game client's), which must be the only context left when it ends.
    explicit UiTest(bool ownPropContext) {
        if (ownPropContext)
            m_props.emplace();
    }
    // The art's archive is read only, so the tests of a suite share it.
    static void SetUpTestSuite() {
        s_archive = new Testing::TempArchive;
        for (const auto& [fileId, bytes] : ArtFiles())
            s_archive->Put(fileId, bytes);
    }
    static void TearDownTestSuite() {
        delete s_archive;
        s_archive = nullptr;
    }
    void SetUp() override {
        FrameLayoutTest::SetUp();
        // As the interface's start does before it makes any frame.
        FrameGamepadEnable();
        ASSERT_TRUE(s_archive && s_archive->Ok());
        m_prefs.Start();
        s_drawn = &m_drawn;
        FrameSetModelCreator(RecordModel);
        FrameSetModelOps(&RecordingOps());
        FrameSetTextRenderer(&TEXT_RECORDER);
        FrameDrawInstallParts(true);
        m_parent = Make(m_root, 0);
        FrameSetRect(m_parent, {0, 0}, {1000, 800});
    }
    void TearDown() override {
        FrameTextDecodesReset();
        FrameLayoutTest::TearDown();
        UiInputReleaseArt();
        FrameDrawInstallParts(false);
        FrameSetTextRenderer(nullptr);
        FrameSetModelCreator(nullptr);
        FrameSetModelOps(nullptr);
        FrameModelFreeArtCache();
        UiCtlSetOptions(0, ~0u);
        m_prefs.Stop();
    }

    HFrame Control(FrameProc proc, uint32_t styles, Rect rect, void* createParam = nullptr, HFrame parent = 0,
                   uint32_t code = 0) {
        const HFrame frame =
            FrameCreate(parent ? parent : m_parent, styles, code, proc, createParam, nullptr);
        FrameSetRect(frame, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0});
        return frame;
    }
    // A window with the dialog frame of the style over a plain procedure.
    HFrame Dialog(uint32_t style, Rect rect, FrameProc dialogProc = UiCtlDlgProc) {
        const HFrame frame = Make(m_parent);
        FrameSetRect(frame, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0});
        FrameSubclass(frame, dialogProc, style);
        return frame;
    }
    void Tick(float seconds = 0.016f) {
        FrameLayoutRun();
        FrameTimersRun(seconds);
        FrameLayoutRun();
        FrameContentTick(seconds);
    }
    std::vector<Drawn> Layer(HFrame frame, uint32_t layer) {
        TArray<HGrModel> buffer;
        FrameContentCollect(frame, layer, &buffer);
        std::vector<Drawn> out;
        for (HGrModel m : buffer) {
            auto found = m_drawn.find(m);
            if (found == m_drawn.end())
                continue;  // the frame system's own dimming model
            Drawn d = found->second;
            d.tint = Testing::GrSubmodelColorForTest(m, 0);
            out.push_back(d);
        }
        return out;
    }
    uint32_t Send(HFrame frame, uint32_t msg, void* data = nullptr, void* out = nullptr) {
        return FrameSendInternal(Frame::FromId(frame), msg, data, out);
    }
    uint32_t SendValue(HFrame frame, uint32_t msg, uintptr_t value, void* out = nullptr) {
        return Send(frame, msg, reinterpret_cast<void*>(value), out);
    }
    // The part the frame's procedures give a point (frame coordinates), starting from the client.
    uint32_t HitPart(HFrame frame, float x, float y) {
        FrameLayoutRun();
        const Vec2 size = FrameGetGeometrySize(frame);
        uint32_t part = FRAME_NC_CLIENT;
        FrameHitTestMsg msg = {x, y, size.x, size.y, &part};
        Send(frame, FRAME_MSG_HIT_TEST, &msg);
        return part;
    }
    static Vec2 FrameGetGeometrySize(HFrame frame) {
        Vec2 size = {0, 0};
        FrameGetGeometry(frame, nullptr, &size, nullptr, nullptr);
        return size;
    }
    FrameInsets Insets(HFrame frame) {
        FrameInsets insets = {};
        Send(frame, FRAME_MSG_GET_CLIENT_RECT, &insets);
        return insets;
    }

    std::optional<Testing::PropScope> m_props;  // the mission context's feature switches live in it
    static inline Testing::TempArchive* s_archive;
    PrefScope m_prefs;
    std::map<HGrModel, Drawn> m_drawn;
    HFrame m_parent = 0;
};

// Colours equal within the steps of a block-compressed texture (8 a channel).
inline bool Near(GrColor a, GrColor b) {
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const int32_t d = int32_t((a >> shift) & 0xFF) - int32_t((b >> shift) & 0xFF);
        if (d < -8 || d > 8)
            return false;
    }
    return true;
}

// The colour of an art cell, as the placeholder art paints it.
inline GrColor Cell(uint32_t fileId, uint32_t cell = 0) {
    return UiArt::CellColor(fileId, cell);
}

// The preference host in force with the program's broadcaster, for a scope's length: the windows
// hear of preference changes as they do in the program.
class PrefBroadcastScope {
public:
    PrefBroadcastScope() : m_saved(&PrefGetHost()), m_host(*m_saved) {
        m_host.broadcast = UiPrefBroadcast;
        PrefSetHost(&m_host);
    }
    ~PrefBroadcastScope() { PrefSetHost(m_saved); }
    PrefBroadcastScope(const PrefBroadcastScope&) = delete;
    PrefBroadcastScope& operator=(const PrefBroadcastScope&) = delete;

private:
    const PrefHost* m_saved;
    PrefHost m_host;
};

}  // namespace UiTesting

inline bool operator==(const GrRect& a, const GrRect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}
inline std::ostream& operator<<(std::ostream& os, const GrRect& r) {
    return os << "{" << r.x0 << ", " << r.y0 << ", " << r.x1 << ", " << r.y1 << "}";
}
inline bool operator==(const FrameInsets& a, const FrameInsets& b) {
    return a.left == b.left && a.bottom == b.bottom && a.right == b.right && a.top == b.top;
}
inline std::ostream& operator<<(std::ostream& os, const FrameInsets& r) {
    return os << "{" << r.left << ", " << r.bottom << ", " << r.right << ", " << r.top << "}";
}
