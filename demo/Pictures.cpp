/*
 * Draws the demo's pictures with QPainter into in-memory images and returns them encoded. Banners
 * are wide PNGs with a colour gradient and text. Illustrations are JPEG technical drawings of
 * plates, pipes, triangles and solids, with dimension lines and letter labels. Shared colours and
 * the font helper give all pictures one style.
 */
#include "demo/Pictures.h"

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QtMath>

namespace demo {

namespace {

const QString kFontFamily = QStringLiteral("Noto Sans CJK SC");
const QColor kInk(68, 68, 68);
const QColor kSteel(160, 180, 200);
const QColor kSteelDark(90, 115, 140);
const QColor kDimension(59, 131, 225);

// Every text uses the one family. Pixel sizes keep text size independent of screen resolution.
QFont font(int pixelSize, bool bold = false)
{
    QFont f(kFontFamily);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

// The image is written through a QBuffer into the returned byte array; quality -1 means the
// format's default.
QByteArray encode(const QImage &image, const char *format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

void label(QPainter &p, QPointF at, const QString &text)
{
    p.setPen(kDimension);
    p.setFont(font(15, true));
    // The text is centred in an 80 by 24 box around the point, so labels are placed by their
    // centre.
    p.drawText(QRectF(at.x() - 40, at.y() - 12, 80, 24), Qt::AlignCenter, text);
}

void dimensionLine(QPainter &p, QPointF a, QPointF b)
{
    p.setPen(QPen(kDimension, 1.2, Qt::DashLine));
    p.drawLine(a, b);
}

void drawPlate(QPainter &p)
{
    // The top, front and side faces share edges, forming an oblique box shaded three ways. The
    // dimension lines label the front edge L, the receding edge B and the front face's height T.
    const QPolygonF top{QPointF(110, 70), QPointF(330, 70), QPointF(390, 30), QPointF(170, 30)};
    const QPolygonF front{QPointF(110, 70), QPointF(330, 70), QPointF(330, 92), QPointF(110, 92)};
    const QPolygonF side{QPointF(330, 70), QPointF(390, 30), QPointF(390, 52), QPointF(330, 92)};
    p.setPen(QPen(kSteelDark, 1.5));
    p.setBrush(kSteel.lighter(115));
    p.drawPolygon(top);
    p.setBrush(kSteel);
    p.drawPolygon(front);
    p.setBrush(kSteelDark.lighter(130));
    p.drawPolygon(side);
    dimensionLine(p, QPointF(110, 110), QPointF(330, 110));
    label(p, QPointF(220, 124), QStringLiteral("L"));
    dimensionLine(p, QPointF(345, 100), QPointF(405, 60));
    label(p, QPointF(395, 96), QStringLiteral("B"));
    dimensionLine(p, QPointF(95, 70), QPointF(95, 92));
    label(p, QPointF(75, 81), QStringLiteral("T"));
}

void drawPipe(QPainter &p)
{
    const QPointF centre(120, 78);
    p.setPen(QPen(kSteelDark, 1.5));
    p.setBrush(kSteel);
    // An outer circle of radius 55, covered by a background-coloured circle of radius 43, leaves a
    // 12 px ring. That ring matches the height of the side view's two bands, and the t dimension
    // spans 40 to 52, one band.
    p.drawEllipse(centre, 55, 55);
    p.setBrush(QColor(246, 250, 253));
    p.drawEllipse(centre, 43, 43);
    p.setBrush(kSteel.lighter(115));
    p.drawRect(QRectF(230, 40, 200, 76));
    p.setBrush(kSteel);
    p.drawRect(QRectF(230, 40, 200, 12));
    p.drawRect(QRectF(230, 104, 200, 12));
    dimensionLine(p, QPointF(65, 78), QPointF(175, 78));
    label(p, QPointF(120, 66), QStringLiteral("D"));
    dimensionLine(p, QPointF(440, 40), QPointF(440, 52));
    label(p, QPointF(458, 46), QStringLiteral("t"));
}

void drawTriangle(QPainter &p)
{
    // c shares its y with a and its x with b, so the right angle lies at c and is marked by a
    // quarter arc. Qt counts arc angles in sixteenths of a degree, hence 90 * 16.
    const QPointF c(150, 130), a(380, 130), b(150, 25);
    p.setPen(QPen(kSteelDark, 2));
    p.setBrush(kSteel.lighter(120));
    p.drawPolygon(QPolygonF{c, a, b});
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kDimension, 1.5));
    p.drawArc(QRectF(c.x() - 22, c.y() - 22, 44, 44), 0, 90 * 16);
    label(p, QPointF(265, 146), QStringLiteral("a"));
    label(p, QPointF(130, 78), QStringLiteral("b"));
    label(p, QPointF(280, 68), QStringLiteral("c"));
    label(p, QPointF(182, 112), QStringLiteral("C"));
}

void drawSolids(QPainter &p)
{
    p.setPen(QPen(kSteelDark, 1.5));
    // cylinder
    p.setBrush(kSteel);
    p.drawRect(QRectF(50, 40, 90, 90));
    p.drawEllipse(QRectF(50, 118, 90, 24));
    p.setBrush(kSteel.lighter(120));
    p.drawEllipse(QRectF(50, 28, 90, 24));
    // cone
    p.setBrush(kSteel);
    QPainterPath cone;
    cone.moveTo(240, 25);
    cone.lineTo(285, 130);
    cone.lineTo(195, 130);
    cone.closeSubpath();
    // The base ellipse is drawn before the cone, so the triangle hides its upper half.
    p.drawEllipse(QRectF(195, 118, 90, 24));
    p.drawPath(cone);
    // sphere
    QRadialGradient shade(QPointF(375, 65), 60);
    shade.setColorAt(0, kSteel.lighter(140));
    shade.setColorAt(1, kSteelDark);
    p.setBrush(shade);
    p.drawEllipse(QPointF(390, 82), 50, 50);
    dimensionLine(p, QPointF(50, 152), QPointF(140, 152));
    label(p, QPointF(95, 164), QStringLiteral("d"));
    dimensionLine(p, QPointF(152, 40), QPointF(152, 130));
    label(p, QPointF(166, 85), QStringLiteral("h"));
    dimensionLine(p, QPointF(340, 82), QPointF(440, 82));
    label(p, QPointF(390, 70), QStringLiteral("d"));
}

} // namespace

QByteArray drawBanner(const QString &title, const QString &text, const QString &from, const QString &to)
{
    QImage image(900, 70, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 900, 70);
    // from and to are colour strings parsed by QColor::fromString. The gradient runs diagonally
    // across the whole banner.
    fill.setColorAt(0, QColor::fromString(from));
    fill.setColorAt(1, QColor::fromString(to));
    p.fillRect(image.rect(), fill);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 28));
    p.drawEllipse(QPointF(760, 10), 80, 80);
    p.drawEllipse(QPointF(850, 70), 60, 60);

    p.setPen(Qt::white);
    p.setFont(font(28, true));
    // The title's measured box decides where the smaller text starts: 24 px after the title's
    // right edge.
    const QRectF titleBox = p.boundingRect(QRectF(32, 0, 500, 70), Qt::AlignVCenter | Qt::AlignLeft, title);
    p.drawText(QRectF(32, 0, 500, 70), Qt::AlignVCenter | Qt::AlignLeft, title);
    p.setFont(font(16));
    p.drawText(QRectF(titleBox.right() + 24, 0, 560, 70), Qt::AlignVCenter | Qt::AlignLeft, text);

    p.setPen(QPen(QColor(255, 255, 255, 200), 1));
    p.setBrush(Qt::NoBrush);
    p.setFont(font(12));
    p.drawRoundedRect(QRectF(808, 24, 72, 22), 11, 11);
    p.drawText(QRectF(808, 24, 72, 22), Qt::AlignCenter, QStringLiteral("示例内容"));
    p.end();
    return encode(image, "PNG", -1);
}

QByteArray drawIllustration(const QString &kind, const QString &caption)
{
    QImage image(480, 200, QImage::Format_RGB32);
    image.fill(QColor(246, 250, 253));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // An unknown kind draws no figure, only the background and the caption.
    if (kind == QLatin1String("plate"))
        drawPlate(p);
    else if (kind == QLatin1String("pipe"))
        drawPipe(p);
    else if (kind == QLatin1String("triangle"))
        drawTriangle(p);
    else if (kind == QLatin1String("solids"))
        drawSolids(p);

    p.setPen(kInk);
    p.setFont(font(14));
    p.drawText(QRectF(0, 168, 480, 28), Qt::AlignCenter, caption + QStringLiteral("（示例内容）"));
    p.end();
    return encode(image, "JPEG", 90);
}

} // namespace demo
