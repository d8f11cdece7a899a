// The download's own dialogs: a small retained-mode toolkit drawn into the dialog window's 24-bit
// pixel buffer, for the windows shown before any graphics device exists. Controls carry design
// rectangles (the dialog's design size); painting scales them to the window's buffer.
#pragma once

#include "Base/Os/Exe/OsDialogFocus.h"
#include "Base/Os/Exe/OsWindow.h"
#include "Base/Rtl/Array.h"

#include <cstdint>

// Control flags.
constexpr uint32_t DN_FLAG_BUTTON = 0x001;
constexpr uint32_t DN_FLAG_DEFAULT = 0x004;
constexpr uint32_t DN_FLAG_HOT_TRACK = 0x008;
constexpr uint32_t DN_FLAG_TAB_STOP = 0x010;
constexpr uint32_t DN_FLAG_FRAMED = 0x020;
constexpr uint32_t DN_FLAG_PRESSED = 0x040;
constexpr uint32_t DN_FLAG_FOCUS = 0x080;
constexpr uint32_t DN_FLAG_HOT = 0x100;

// Text style words.
constexpr uint32_t DN_STYLE_CENTER = 0x001;
constexpr uint32_t DN_STYLE_RIGHT = 0x002;
constexpr uint32_t DN_STYLE_MIDDLE = 0x004;
constexpr uint32_t DN_STYLE_BOTTOM = 0x008;
constexpr uint32_t DN_STYLE_WRAP = 0x010;
constexpr uint32_t DN_STYLE_BOLD = 0x020;
constexpr uint32_t DN_STYLE_UNDERLINE = 0x040;
constexpr uint32_t DN_STYLE_SIZE1 = 0x080;
constexpr uint32_t DN_STYLE_SIZE2 = 0x100;
constexpr uint32_t DN_STYLE_SIZE3 = 0x200;

constexpr uint32_t DN_FONT_SIZES = 4;
constexpr uint32_t DN_FONT_STYLES = 3;  // regular, bold, underlined
constexpr uint32_t DN_FONTS = DN_FONT_SIZES * DN_FONT_STYLES;
constexpr uint32_t DN_BAR_MAX = 4096;
constexpr uint32_t DN_HOVER_MS = 500;

struct DnRect {
    int32_t left, top, right, bottom;
    bool operator==(const DnRect&) const = default;
};

// A compressed picture of BC1 blocks, row by row.
struct DnImageRec {
    uint32_t width;
    uint32_t height;
    uint32_t compressedBytes;
    const uint8_t* compressed;
    uint32_t bytes;
};

// What a style word selects.
struct DnTextLook {
    uint32_t font;   // size x 3 + style
    uint32_t flags;  // OS_TEXT_*
};
DnTextLook DnTextStyleLook(uint32_t style);

class DnDialog;

enum DnKind : uint32_t {
    DN_BUTTON,
    DN_OPTION_BUTTON,
    DN_TEXT,
    DN_FILL,
    DN_FRAME,
    DN_BAR,
    DN_PERCENT_BAR,
    DN_IMAGE,
    DN_PICTURE,
    DN_PICTURE_BAR,
    DN_PATTERN,
    DN_SHINE,
};

class DnControl {
public:
    DnControl(DnKind kind, uint32_t id, const DnRect& rect, uint32_t flags);
    virtual ~DnControl();
    virtual void Paint(DnDialog* dlg) = 0;

    void SetData(const void* data, uint32_t bytes);
    // The data read as a value (0 without data).
    uint32_t Value() const;
    const char* Text() const { return m_data ? reinterpret_cast<const char*>(m_data) : ""; }
    bool Contains(int32_t x, int32_t y) const {
        return x >= m_rect.left && x < m_rect.right && y >= m_rect.top && y < m_rect.bottom;
    }

    DnKind m_kind;
    uint8_t* m_data = nullptr;
    uint32_t m_dataBytes = 0;
    uint32_t m_flags;
    uint32_t m_id;
    DnRect m_rect;
    int32_t m_width;
    int32_t m_height;
    uint32_t m_colors[4] = {};  // kind colours, 0xAARRGGBB
    uint32_t m_style = 0;
};

DnControl* DnButton(uint32_t id, const DnRect& rect, uint32_t face, uint32_t text, uint32_t extraFlags,
                    const char* label);
DnControl* DnOptionButton(uint32_t id, const DnRect& rect, uint32_t normal, uint32_t focus, uint32_t style,
                          uint32_t extraFlags, const char* label);
DnControl* DnText(uint32_t id, const DnRect& rect, uint32_t color, uint32_t style, const char* text);
DnControl* DnFill(uint32_t id, const DnRect& rect, uint32_t color);
DnControl* DnFrame(uint32_t id, const DnRect& rect, uint32_t color);
DnControl* DnBar(uint32_t id, const DnRect& rect, uint32_t color);
DnControl* DnPercentBar(uint32_t id, const DnRect& rect, uint32_t barColor, uint32_t textColor);
DnControl* DnImage(uint32_t id, const DnRect& rect, const DnImageRec& image);
// Null when the picture cannot be decoded (logged).
DnControl* DnPicture(uint32_t id, const DnRect& rect, const void* encoded, uint32_t bytes);
// Tests: paint pictures by the plain per-pixel mix only.
void DnPictureSetPlainPaint(bool plain);
DnControl* DnPictureBar(uint32_t id, const DnRect& rect, uint32_t remainder, const void* encoded,
                        uint32_t bytes);
DnControl* DnPattern(uint32_t id, const DnRect& rect, uint32_t count, const uint32_t* colors);
DnControl* DnShine(uint32_t id, const DnRect& rect, uint32_t bright, uint32_t low, uint32_t high);

class DnDialog : public OsWindow {
public:
    DnDialog();
    ~DnDialog() override;

    void OnIdle() override;
    void OnInput(const OsInputEvent& event) override;
    void OnPaint(uint8_t* pixels, const OsWindowSize& size) override;
    virtual void OnDeviceArrival() {}
    virtual void OnCommand(uint32_t id) { (void)id; }

    // Focus move: keep the focused control, or go forwards or backwards to the next tab stop.
    enum FocusMove : uint32_t {
        FOCUS_KEEP = OS_DIALOG_FOCUS_KEEP,
        FOCUS_NEXT = OS_DIALOG_FOCUS_NEXT,
        FOCUS_PREV = OS_DIALOG_FOCUS_PREV
    };
    void MoveFocus(FocusMove move, DnControl* target = nullptr);
    void Activate(DnControl* control);

    // Canvas helpers for the controls (pixel units, clipped to the buffer).
    DnRect ToPixels(const DnRect& design) const;
    int32_t ScaleX(int32_t design) const { return int32_t(int64_t(design) * m_pixelWidth / m_designWidth); }
    void BlendRect(const DnRect& pixels, uint32_t color);
    void SetPixel(int32_t x, int32_t y, uint32_t color);  // opaque
    uint8_t* PixelAt(int32_t x, int32_t y) { return m_bits + (size_t(y) * m_pixelWidth + size_t(x)) * 3; }
    void DrawText(uint32_t style, uint32_t color, const DnRect& design, const char* text);

    // Canvas while painting.
    uint8_t* m_bits = nullptr;
    uint32_t m_designWidth = 0;
    uint32_t m_designHeight = 0;
    uint32_t m_pixelWidth = 0;
    uint32_t m_pixelHeight = 0;
    uint32_t m_fonts[DN_FONTS] = {};
    TArray<DnControl*> m_controls;
    bool m_dirty = true;
    bool m_shift = false;
    bool m_windowOpen = false;
    DnControl* m_hot = nullptr;
    // Bumped whenever the controls are cleared, so that a control made later at a freed one's
    // address is not taken for it.
    uint32_t m_layoutSerial = 0;

private:
    // The pictures that lead the controls are scaled and mixed pixel by pixel, by far the dearest
    // part of a paint, and they never change: their result is kept with the buffer they were
    // painted over and reused while both are the same. A progress text or bar repaints alone.
    struct PaintedBase {
        TArray<DnControl*> controls;
        uint32_t serial = 0;
        uint32_t width = 0;
        uint32_t height = 0;
        TArray<uint8_t> before;
        TArray<uint8_t> after;
    };
    uint32_t PaintBase(uint8_t* pixels, const OsWindowSize& size);
    PaintedBase m_base;
};

// Opens the window (when a display exists) with the client size scaled by the DPI and makes the
// fonts. The dialog exists also without a window; the pump then reports none.
void DnDialogInit(DnDialog* dlg, const char16_t* title, uint32_t width, uint32_t height, bool resizable);
DnDialog* DnDialogCreate(const char16_t* title, uint32_t width, uint32_t height, bool resizable);
// Appends the controls (a null control is skipped), then keeps the focus where it is.
void DnDialogAdd(DnDialog* dlg, std::initializer_list<DnControl*> controls);
void DnDialogClear(DnDialog* dlg);
// Destroys the controls and closes the window; the object itself stays the caller's.
void DnDialogClose(DnDialog* dlg);
void DnDialogDestroy(DnDialog* dlg);
void DnDialogSetData(DnDialog* dlg, uint32_t id, const void* data, uint32_t bytes);
void DnDialogSetText(DnDialog* dlg, uint32_t id, const char* text);
void DnDialogSetValue(DnDialog* dlg, uint32_t id, uint32_t value);
DnControl* DnDialogFind(DnDialog* dlg, uint32_t id);

DnRect DnFitRect(const DnRect& target, int32_t width, int32_t height, int32_t windowWidth,
                 int32_t windowHeight);

const DnImageRec& DnGetBanner();
const DnImageRec& DnGetFolderIcon();
const DnImageRec& DnGetLogo();
