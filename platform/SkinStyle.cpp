#include "platform/SkinStyle.h"

#include <QStringList>

namespace SkinStyle {

QColor FromTColor(int tcolor)
{
    return QColor(tcolor & 0xFF, (tcolor >> 8) & 0xFF, (tcolor >> 16) & 0xFF);
}

QFont UiFont(qreal pointSize, QFont::Weight weight)
{
    QFont font;
    font.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("sans-serif")});
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    return font;
}

} // namespace SkinStyle
