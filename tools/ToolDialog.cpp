#include "tools/ToolDialog.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProxyStyle>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>

namespace {

class CompactTabStyle : public QProxyStyle
{
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_TabBarTabVSpace)
            return 4;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// Focus keys and forward delete carry a control character here, but they are no typed
// character: they never reach a key-press handler.
bool TypesCharacter(const QKeyEvent &key)
{
    switch (key.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
        return false;
    default:
        return !key.text().isEmpty();
    }
}

class KeyHook : public QObject
{
public:
    KeyHook(QEvent::Type type, std::function<void()> handler, QObject *parent)
        : QObject(parent), m_type(type), m_handler(std::move(handler))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != m_type)
            return QObject::eventFilter(watched, event);
        const auto *key = static_cast<QKeyEvent *>(event);
        // A line edit changes its text on the press, so a release handler sees the new text
        // and a press handler the text before the key.
        const bool runs = m_type == QEvent::KeyRelease ? !key->isAutoRepeat() : TypesCharacter(*key);
        if (runs)
            m_handler();
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_handler;
};

} // namespace

ToolDialog::ToolDialog(const QString &caption, QSize clientSize, CaptionButtons buttons, QWidget *parent)
    : SkinForm(parent)
{
    setCaption(caption);
    setWindowTitle(caption);
    setCaptionButtons(buttons);
    setResizable(false);
    setFixedSize(clientSize.width(), clientSize.height() + CaptionHeight);
    clientArea()->setFont(ToolStyle::FormFont());
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

namespace ToolStyle {

QFont FormFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("Noto Sans CJK SC")});
    font.setPixelSize(12);
    return font;
}

void SetCompactTabs(QTabWidget *pages)
{
    auto *style = new CompactTabStyle;
    style->setParent(pages);
    pages->tabBar()->setStyle(style);
}

void SetEditColor(QLineEdit *edit, const QColor &color)
{
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Base, color);
    edit->setPalette(pal);
}

} // namespace ToolStyle

void OnKeyRelease(QWidget *control, std::function<void()> handler)
{
    control->installEventFilter(new KeyHook(QEvent::KeyRelease, std::move(handler), control));
}

void OnCharKeyPress(QWidget *control, std::function<void()> handler)
{
    control->installEventFilter(new KeyHook(QEvent::KeyPress, std::move(handler), control));
}
