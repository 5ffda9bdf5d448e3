/*
 * Stateless helpers shared by the skinned widgets. They convert stored colour numbers, build the
 * UI font and render SVG files at a device pixel ratio. They also hold the focus and Enter-key
 * rules that the controls share.
 */
#include "platform/SkinStyle.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStringList>
#include <QSvgRenderer>
#include <QWidget>

namespace SkinStyle {

QColor FromTColor(int tcolor)
{
    // The low byte is red, the next byte green and the third blue; the top byte is dropped.
    return QColor(tcolor & 0xFF, (tcolor >> 8) & 0xFF, (tcolor >> 16) & 0xFF);
}

QFont UiFont(qreal pointSize, QFont::Weight weight)
{
    QFont font;
    // The families are tried in order, ending in the generic sans-serif.
    font.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("sans-serif")});
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    return font;
}

QImage SvgImage(const char *path, qreal dpr)
{
    QSvgRenderer renderer(QString::fromLatin1(path));
    const QSize size = renderer.defaultSize();
    // The image holds size times dpr pixels but reports size in logical pixels, so it draws sharp
    // at that ratio without scaling.
    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

QPixmap SvgPixmap(const char *path, qreal dpr)
{
    return QPixmap::fromImage(SvgImage(path, dpr));
}

bool ShowsFocus(const QWidget &control)
{
    // The window attribute is set once the focus has moved by keyboard, or when
    // ShowFocusFromOpening forces it.
    return control.hasFocus() && control.window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

bool IsEnterKey(const QKeyEvent &event)
{
    // Keypad Enter carries the keypad modifier, so that modifier is masked out. Shift+Enter and
    // Ctrl+Return still give false.
    return (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter)
        && (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

void ShowFocusFromOpening(QWidget &dialog)
{
    dialog.setAttribute(Qt::WA_KeyboardFocusChange);
    dialog.update();
}

void DrawFocusFrame(QPainter &painter, const QRect &rect, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, 1, Qt::DotLine));
    // The rect is shrunk by one pixel so the 1px pen stays inside it on the right and bottom.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.restore();
}

QString PlainTipText(const QString &text)
{
    // The text is HTML-escaped and wrapped in a white-space:pre paragraph. A "<b>" therefore shows
    // as typed, and the line does not wrap.
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}

} // namespace SkinStyle
