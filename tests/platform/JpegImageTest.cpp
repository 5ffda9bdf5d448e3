#include "platform/JpegImage.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace {

QByteArray EncodeJpeg(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return bytes;
}

QImage TestPicture()
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 30));
    for (int y = 24; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            image.setPixelColor(x, y, QColor(20, 60, 220));
    return image;
}

TEST(JpegImage, DecodesAGoodPicture)
{
    const QByteArray bytes = EncodeJpeg(TestPicture());
    ASSERT_FALSE(bytes.isEmpty());
    const QImage image = JpegImage::Decode(bytes);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(64, 48));
    const QColor top = image.pixelColor(10, 5);
    const QColor bottom = image.pixelColor(10, 40);
    EXPECT_NEAR(top.red(), 200, 12);
    EXPECT_NEAR(top.blue(), 30, 12);
    EXPECT_NEAR(bottom.blue(), 220, 12);
    EXPECT_NEAR(bottom.red(), 20, 12);

    QImage gray(16, 16, QImage::Format_Grayscale8);
    gray.fill(128);
    const QImage decodedGray = JpegImage::Decode(EncodeJpeg(gray));
    ASSERT_FALSE(decodedGray.isNull());
    EXPECT_NEAR(decodedGray.pixelColor(3, 3).green(), 128, 4);
}

QByteArray WithDimensions(QByteArray bytes, quint16 width, quint16 height)
{
    // Baseline or progressive start-of-frame: marker, length (2), precision (1), height, width.
    for (qsizetype i = 0; i + 8 < bytes.size(); ++i) {
        const auto marker = static_cast<unsigned char>(bytes[i + 1]);
        if (static_cast<unsigned char>(bytes[i]) == 0xFF && (marker == 0xC0 || marker == 0xC2)) {
            bytes[i + 5] = static_cast<char>(height >> 8);
            bytes[i + 6] = static_cast<char>(height & 0xFF);
            bytes[i + 7] = static_cast<char>(width >> 8);
            bytes[i + 8] = static_cast<char>(width & 0xFF);
            return bytes;
        }
    }
    return {};
}

TEST(JpegImage, EveryDamagedInputGivesANullImage)
{
    const QByteArray good = EncodeJpeg(TestPicture());
    QByteArray corrupt = good;
    for (qsizetype i = good.size() / 2; i < good.size() - 2; ++i)
        corrupt[i] = static_cast<char>(0xFF);
    QByteArray scrambledHeader = good;
    scrambledHeader[3] = 0x00;

    const struct
    {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"text", QByteArrayLiteral("<html>not found</html>")},
        {"png", [] {
             QByteArray png;
             QBuffer buffer(&png);
             buffer.open(QIODevice::WriteOnly);
             TestPicture().save(&buffer, "PNG");
             return png;
         }()},
        {"marker only", good.left(2)},
        {"header only", good.left(200)},
        {"truncated", good.left(good.size() * 2 / 3)},
        {"corrupt scan", corrupt},
        {"bad segment", scrambledHeader},
        {"absurd size", WithDimensions(good, 60000, 60000)},
        {"zero width", WithDimensions(good, 0, 48)},
    };
    for (const auto &c : cases)
        EXPECT_TRUE(JpegImage::Decode(c.bytes).isNull()) << c.what;
}

// A progressive grey picture with the given number of scans (at most 694), or a colour
// one with the library's usual progression when scans is 0. libjpeg itself writes it.
QByteArray EncodeProgressive(int width, int height, int scans)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    const bool grey = scans > 0;
    cinfo.input_components = grey ? 1 : 3;
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // One coefficient per scan, refined bit by bit: the most scans the format allows.
    std::vector<jpeg_scan_info> script{{1, {0, 0, 0, 0}, 0, 0, 0, 0}};
    for (int k = 1; k <= 63 && static_cast<int>(script.size()) < scans; ++k) {
        script.push_back({1, {0, 0, 0, 0}, k, k, 0, 10});
        for (int bit = 10; bit >= 1 && static_cast<int>(script.size()) < scans; --bit)
            script.push_back({1, {0, 0, 0, 0}, k, k, bit, bit - 1});
    }
    if (grey) {
        cinfo.scan_info = script.data();
        cinfo.num_scans = static_cast<int>(script.size());
    } else {
        jpeg_simple_progression(&cinfo);
    }
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(width * cinfo.input_components));
    while (cinfo.next_scanline < cinfo.image_height) {
        for (std::size_t x = 0; x < row.size(); ++x)
            row[x] = static_cast<unsigned char>((x * 3 + cinfo.next_scanline * 5) & 0xFF);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray bytes(reinterpret_cast<const char *>(buffer), static_cast<qsizetype>(size));
    std::free(buffer);
    return bytes;
}

// Every progressive scan walks the whole picture again, so a small file of many scans
// over a large picture would hold the window for many seconds: past the bound of scans
// the picture is refused while its scans are read in.
TEST(JpegImage, ProgressiveScansAreBounded)
{
    const QImage colour = JpegImage::Decode(EncodeProgressive(64, 48, 0));
    EXPECT_EQ(colour.size(), QSize(64, 48));

    const struct
    {
        int scans;
        bool decodes;
    } cases[] = {{10, true}, {JpegImage::MaxScans, true}, {JpegImage::MaxScans + 1, false}, {600, false}};
    for (const auto &c : cases) {
        const QImage image = JpegImage::Decode(EncodeProgressive(256, 256, c.scans));
        EXPECT_EQ(!image.isNull(), c.decodes) << c.scans;
        if (!image.isNull()) {
            EXPECT_EQ(image.size(), QSize(256, 256));
            EXPECT_NEAR(image.pixelColor(40, 2).red(), (40 * 3 + 2 * 5) & 0xFF, 8) << c.scans;
        }
    }
}

} // namespace
