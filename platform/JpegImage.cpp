#include "platform/JpegImage.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>

#include <jpeglib.h>

namespace JpegImage {

namespace {

struct ErrorManager
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    std::longjmp(err->jump, 1);
}

// Warnings mark damaged data (a truncated stream is padded with grey, for instance):
// a damaged picture counts as no picture.
void EmitMessage(j_common_ptr cinfo, int level)
{
    if (level < 0)
        ErrorExit(cinfo);
}

void OutputMessage(j_common_ptr) {}

// Everything libjpeg touches lives here, allocated before setjmp, so that a longjmp
// skips no destructor and leaves no indeterminate local behind.
struct DecodeState
{
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    jpeg_progress_mgr progress{};
    int scanLimit = MaxScans;
    QImage image;
    bool created = false;
};

// Called while the scans are read in: stops at the first scan past the limit.
void CountScans(j_common_ptr common)
{
    auto *cinfo = reinterpret_cast<j_decompress_ptr>(common);
    const auto *state = static_cast<const DecodeState *>(cinfo->client_data);
    if (cinfo->input_scan_number > state->scanLimit)
        ErrorExit(common);
}

bool DecodeInto(DecodeState *s, const unsigned char *data, unsigned long size)
{
    s->cinfo.err = jpeg_std_error(&s->err.base);
    s->err.base.error_exit = ErrorExit;
    s->err.base.emit_message = EmitMessage;
    s->err.base.output_message = OutputMessage;
    if (setjmp(s->err.jump))
        return false;

    jpeg_create_decompress(&s->cinfo);
    s->created = true;
    jpeg_mem_src(&s->cinfo, data, size);
    if (jpeg_read_header(&s->cinfo, TRUE) != JPEG_HEADER_OK)
        return false;
    if (s->cinfo.image_width == 0 || s->cinfo.image_height == 0
        || s->cinfo.image_width > static_cast<JDIMENSION>(MaxSide)
        || s->cinfo.image_height > static_cast<JDIMENSION>(MaxSide)
        || static_cast<qint64>(s->cinfo.image_width) * s->cinfo.image_height > MaxPixels)
        return false;
    const qint64 pixels = static_cast<qint64>(s->cinfo.image_width) * s->cinfo.image_height;
    s->scanLimit = static_cast<int>(std::min<qint64>(MaxScans, std::max<qint64>(1, MaxScanPixels / pixels)));
    s->progress.progress_monitor = CountScans;
    s->cinfo.progress = &s->progress;
    s->cinfo.client_data = s;
    s->cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&s->cinfo);
    if (s->cinfo.output_components != 3)
        return false;
    s->image = QImage(static_cast<int>(s->cinfo.output_width), static_cast<int>(s->cinfo.output_height),
                      QImage::Format_RGB888);
    if (s->image.isNull())
        return false;
    while (s->cinfo.output_scanline < s->cinfo.output_height) {
        JSAMPROW row = s->image.scanLine(static_cast<int>(s->cinfo.output_scanline));
        jpeg_read_scanlines(&s->cinfo, &row, 1);
    }
    jpeg_finish_decompress(&s->cinfo);
    return true;
}

} // namespace

QImage Decode(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return QImage();
    auto state = std::make_unique<DecodeState>();
    const bool ok = DecodeInto(state.get(), reinterpret_cast<const unsigned char *>(bytes.constData()),
                               static_cast<unsigned long>(bytes.size()));
    if (state->created)
        jpeg_destroy_decompress(&state->cinfo);
    return ok ? state->image : QImage();
}

} // namespace JpegImage
