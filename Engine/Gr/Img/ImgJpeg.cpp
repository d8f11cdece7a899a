// The JPEG writer, over libjpeg-turbo: XRGB 8888 pixels (blue, green, red, unused in memory) at
// quality 95, appended to the caller's byte array. libjpeg's own error handler ends the process,
// so errors jump back here and fail the call instead.
#include "Base/Os/Mem.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Img/Img.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace ImgJpegDetail {

constexpr int QUALITY = 95;
constexpr uint32_t SINK_BYTES = 16384;

struct Sink {
    jpeg_destination_mgr mgr;
    TArray<uint8_t>* out;
    uint8_t buffer[SINK_BYTES];
};

struct ErrorTrap {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void SinkInit(j_compress_ptr cinfo) {
    Sink* sink = reinterpret_cast<Sink*>(cinfo->dest);
    sink->mgr.next_output_byte = sink->buffer;
    sink->mgr.free_in_buffer = SINK_BYTES;
}

boolean SinkFlush(j_compress_ptr cinfo) {
    Sink* sink = reinterpret_cast<Sink*>(cinfo->dest);
    sink->out->Append(sink->buffer, SINK_BYTES);
    SinkInit(cinfo);
    return TRUE;
}

void SinkTerm(j_compress_ptr cinfo) {
    Sink* sink = reinterpret_cast<Sink*>(cinfo->dest);
    sink->out->Append(sink->buffer, uint32_t(SINK_BYTES - sink->mgr.free_in_buffer));
}

[[noreturn]] void TrapError(j_common_ptr cinfo) {
    ErrorTrap* trap = reinterpret_cast<ErrorTrap*>(cinfo->err);
    cinfo->err->format_message(cinfo, trap->message);
    std::longjmp(trap->jump, 1);
}

// Warnings go nowhere: the library would print them to the standard error.
void IgnoreMessage(j_common_ptr) {}

// Kept free of objects with destructors: an error jumps out of the middle of it.
bool Compress(jpeg_compress_struct* cinfo, ErrorTrap* trap, Sink* sink, const uint8_t* pixels, Coord2u dims) {
    if (setjmp(trap->jump)) {
        jpeg_destroy_compress(cinfo);
        return false;
    }
    jpeg_create_compress(cinfo);
    cinfo->dest = &sink->mgr;
    cinfo->image_width = dims.x;
    cinfo->image_height = dims.y;
    cinfo->input_components = 4;
    cinfo->in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, QUALITY, TRUE);
    jpeg_start_compress(cinfo, TRUE);
    while (cinfo->next_scanline < cinfo->image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + uint64_t(cinfo->next_scanline) * dims.x * 4);
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    jpeg_destroy_compress(cinfo);
    return true;
}

}  // namespace ImgJpegDetail

bool ImgJpegWrite(const uint8_t* const* bits, const uint32_t* palette, uint32_t format, Coord2u dims,
                  uint32_t levelCount, TArray<uint8_t>* out) {
    using namespace ImgJpegDetail;
    (void)palette;
    if (format != GR_FORMAT_XRGB_8888 || !dims.x || !dims.y || levelCount != 1)
        return false;

    jpeg_compress_struct cinfo{};
    ErrorTrap trap{};
    cinfo.err = jpeg_std_error(&trap.mgr);
    trap.mgr.error_exit = TrapError;
    trap.mgr.output_message = IgnoreMessage;
    Sink* sink = NEW(Sink);
    sink->mgr.init_destination = SinkInit;
    sink->mgr.empty_output_buffer = SinkFlush;
    sink->mgr.term_destination = SinkTerm;
    sink->out = out;

    // A failed encoding leaves the array as it was.
    const uint32_t before = out->Count();
    const bool ok = Compress(&cinfo, &trap, sink, bits[0], dims);
    DEL(sink);
    if (!ok) {
        out->SetCount(before);
        LogMsg(LOG_ERROR, "ImgJpegWrite: %s", trap.message);
    }
    return ok;
}
