#include "platform/JpegImage.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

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

} // namespace
