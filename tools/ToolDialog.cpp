#include "tools/ToolDialog.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QList>
#include <QProxyStyle>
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

// The physical key behind an event: a release carries the scan code of its press even when
// the modifiers changed in between (Shift let go before "9"); without one, the key code.
int PhysicalKey(const QKeyEvent &key)
{
    return key.nativeScanCode() != 0 ? static_cast<int>(key.nativeScanCode()) : key.key();
}

// A release counts only after its press reached this control: the press of a key that
// closed a message box went to the box, and its release is none of this control's. The
// handler sees the text as the press left it.
class KeyReleaseHook : public QObject
{
public:
    KeyReleaseHook(std::function<void()> handler, QObject *parent) : QObject(parent), m_handler(std::move(handler)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress: {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (!key->isAutoRepeat() && !m_pressed.contains(PhysicalKey(*key)))
                m_pressed.push_back(PhysicalKey(*key));
            break;
        }
        case QEvent::KeyRelease: {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (!key->isAutoRepeat() && m_pressed.removeOne(PhysicalKey(*key)))
                m_handler();
            break;
        }
        case QEvent::FocusOut:
            // Whatever is still held goes up elsewhere.
            m_pressed.clear();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_handler;
    QList<int> m_pressed;
};

} // namespace

ToolDialog::ToolDialog(const QString &caption, QSize clientSize, CaptionButtons buttons, QWidget *parent)
    : SkinForm(parent)
{
    setCaption(caption);
    setWindowTitle(caption);
    setCaptionButtons(buttons);
    setResizable(false);
    setClosesOnEscape(true);
    setFixedSize(clientSize.width(), clientSize.height() + CaptionHeight);
    clientArea()->setFont(ToolStyle::FormFont());
    centreOnScreen();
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
    control->installEventFilter(new KeyReleaseHook(std::move(handler), control));
}
