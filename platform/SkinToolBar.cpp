/*
 * A vertical bar of buttons, one per row, inside a scroll area whose scroll bars are always off,
 * with at most one button shown as pressed. SkinToolBar creates each SkinToolBarButton in a
 * content widget and filters its focus and key events, so that arrow keys move the focus and the
 * focused button is scrolled into view. On a click it marks that button pressed and emits the
 * button's index and tag. Indexes are positions in m_items, which match the buttons' order in the
 * layout. The beginUpdate and endUpdate calls bracket bulk changes, and the outermost endUpdate
 * also warms the bold text face once the program is idle.
 */
#include "platform/SkinToolBar.h"

#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/SkinStyle.h"

namespace {

const QColor BorderColor = SkinStyle::FromTColor(15854565);
const QColor HotColor{232, 241, 252};
const QColor PressedColor{255, 255, 255};
// These are x offsets inside a button. With IconSize 24 the icon spans x 32 to 56, and the text
// starts at 66.
constexpr int TextLeft = 66;
constexpr int IconLeft = 32;
constexpr int AccentWidth = 4;

} // namespace

SkinToolBarButton::SkinToolBarButton(const QString &text, int tag, int imageIndex, QWidget *parent)
    : QAbstractButton(parent), m_tag(tag), m_imageIndex(imageIndex),
      m_size(SkinToolBar::BarWidth, SkinToolBar::ButtonHeight), m_textLeft(TextLeft)
{
    setText(text);
    // Tab focus only, so a mouse click does not move the focus or leave a focus frame.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFont(SkinStyle::UiFont(10.5));
    // The size is fixed at 150 x 45 until setMetrics changes it.
    setFixedSize(sizeHint());
}

QSize SkinToolBarButton::sizeHint() const
{
    return m_size;
}

void SkinToolBarButton::setMetrics(const QSize &size, int textLeft)
{
    m_size = size;
    m_textLeft = textLeft;
    setFixedSize(size);
    update();
}

void SkinToolBarButton::setPressedLook(bool pressed)
{
    m_pressedLook = pressed;
    update();
}

void SkinToolBarButton::setItemIcon(const QIcon &icon)
{
    m_icon = icon;
    update();
}

void SkinToolBarButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A button held down looks pressed before its click sets the pressed look.
    const bool pressed = m_pressedLook || isDown();
    const QRect r = rect().adjusted(0, 0, -1, 0); // keep the bar's right border visible
    if (pressed) {
        painter.fillRect(r, PressedColor);
        painter.fillRect(QRect(0, 0, AccentWidth, height()), SkinStyle::CaptionColor);
    } else if (m_hot) {
        painter.fillRect(r, HotColor);
    }
    const int s = SkinToolBar::IconSize;
    if (!m_icon.isNull())
        m_icon.paint(&painter, QRect(IconLeft, (height() - s) / 2, s, s));
    painter.setPen(pressed || m_hot ? SkinStyle::CaptionColor : SkinStyle::TextColor);
    drawText(painter, pressed);
    if (SkinStyle::ShowsFocus(*this))
        SkinStyle::DrawFocusFrame(painter, r.adjusted(AccentWidth + 2, 2, -2, -2), SkinStyle::CaptionColor);
}

QFont SkinToolBarButton::textFont(bool pressed) const
{
    QFont f = font();
    // The pressed face differs from the normal one only in its heavier weight.
    if (pressed)
        f.setWeight(QFont::DemiBold);
    return f;
}

void SkinToolBarButton::drawText(QPainter &painter, bool pressed) const
{
    painter.setFont(textFont(pressed));
    // The text box runs from textLeft to 6 pixels short of the right edge, across the full height.
    painter.drawText(QRect(m_textLeft, 0, width() - m_textLeft - 6, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     text());
}

void SkinToolBarButton::preparePressedLook() const
{
    // The image is drawn into and then thrown away. Only the loading of the font and its glyphs
    // matters.
    QImage scratch(size(), QImage::Format_ARGB32_Premultiplied);
    scratch.fill(PressedColor);
    QPainter painter(&scratch);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(SkinStyle::CaptionColor);
    drawText(painter, true);
}

void SkinToolBarButton::keyPressEvent(QKeyEvent *event)
{
    // Enter clicks the button just as Space does; the base handler handles Space and every other
    // key.
    if (SkinStyle::IsEnterKey(*event))
        click();
    else
        QAbstractButton::keyPressEvent(event);
}

void SkinToolBarButton::enterEvent(QEnterEvent *event)
{
    m_hot = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SkinToolBarButton::leaveEvent(QEvent *event)
{
    m_hot = false;
    update();
    QAbstractButton::leaveEvent(event);
}

SkinToolBar::SkinToolBar(QWidget *parent)
    : QWidget(parent), m_itemSize(BarWidth, ButtonHeight), m_textLeft(TextLeft)
{
    setFixedWidth(BarWidth);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // No scroll bars: the bar keeps its width for its items, and real lists fit it anyway.
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("ToolBarScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidgetResizable(true);
    // The bar paints the background behind its items.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("ToolBarItems"));
    m_layout = new QVBoxLayout(m_content);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addStretch(1);
    m_scroll->setWidget(m_content);
    // The scroll area gives its widget a background of its own.
    m_content->setAutoFillBackground(false);
    outer->addWidget(m_scroll);
}

void SkinToolBar::setImageList(const QList<QIcon> &icons)
{
    m_icons = icons;
    // Existing items take their icons from the new list. An index outside the new list gives them
    // an empty icon.
    for (SkinToolBarButton *button : std::as_const(m_items))
        button->setItemIcon(iconFor(button->imageIndex()));
}

void SkinToolBar::setItemMetrics(const QSize &size, int textLeft)
{
    m_itemSize = size;
    m_textLeft = textLeft;
    // The bar's width follows the item width, so the items fill the bar.
    setFixedWidth(size.width());
    for (SkinToolBarButton *button : std::as_const(m_items))
        button->setMetrics(size, textLeft);
}

QIcon SkinToolBar::iconFor(int imageIndex) const
{
    // An index out of range, negative ones included, gives a null icon, which paintEvent skips.
    return imageIndex >= 0 && imageIndex < m_icons.size() ? m_icons.at(imageIndex) : QIcon();
}

int SkinToolBar::addItem(const QString &text, int tag, int imageIndex)
{
    // The new item's index is the current count. It is inserted at that layout slot, ahead of the
    // trailing stretch.
    const int index = count();
    auto *button = new SkinToolBarButton(text, tag, imageIndex, m_content);
    button->setObjectName(QStringLiteral("ToolBarItem%1").arg(index));
    // The bar filters each button's events, to scroll on focus and to handle the navigation keys.
    button->installEventFilter(this);
    button->setItemIcon(iconFor(imageIndex));
    button->setMetrics(m_itemSize, m_textLeft);
    connect(button, &QAbstractButton::clicked, this, [this, button] {
        // The index is looked up at click time; a button that is no longer in m_items emits
        // nothing.
        const int i = static_cast<int>(m_items.indexOf(button));
        if (i < 0)
            return;
        setPressedIndex(i);
        Q_EMIT itemClicked(i, button->tag());
    });
    m_layout->insertWidget(index, button);
    m_items.append(button);
    return index;
}

void SkinToolBar::clear()
{
    // Deferred: clear() may run inside a handler of one of these buttons' clicks.
    for (SkinToolBarButton *button : std::as_const(m_items)) {
        // Each button is detached at once: it leaves the layout, is hidden, loses its name, its
        // connections to the bar and the bar's filter. It stays inert until deleteLater removes
        // it.
        m_layout->removeWidget(button);
        button->hide();
        button->setObjectName(QString());
        button->disconnect(this);
        button->removeEventFilter(this);
        button->deleteLater();
    }
    m_items.clear();
    // No item is pressed after a clear.
    m_pressedIndex = -1;
}

void SkinToolBar::beginUpdate()
{
    // On screen, every item added would be shown on its own, and each show lays the whole
    // bar and the window around it out again. Hidden, the bar shows all its items with
    // itself at the end, in one layout.
    if (m_updateDepth++ == 0) {
        m_hiddenForUpdate = isVisible();
        if (m_hiddenForUpdate)
            hide();
    }
}

void SkinToolBar::endUpdate()
{
    // An end without a matching begin does nothing, so the depth never goes below zero.
    if (m_updateDepth > 0 && --m_updateDepth == 0) {
        if (m_hiddenForUpdate) {
            m_hiddenForUpdate = false;
            show();
        }
        // Once the program is idle: loading the pressed look's face takes several
        // milliseconds, which would otherwise fall on the first click.
        QTimer::singleShot(0, this, [this] {
            for (const SkinToolBarButton *button : std::as_const(m_items))
                button->preparePressedLook();
        });
    }
}

SkinToolBarButton *SkinToolBar::item(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

void SkinToolBar::setPressedIndex(int index)
{
    // An index out of range, such as -1, clears the pressed item, so afterwards either exactly one
    // item or none is pressed.
    m_pressedIndex = item(index) ? index : -1;
    for (int i = 0; i < m_items.size(); ++i)
        m_items.at(i)->setPressedLook(i == m_pressedIndex);
}

void SkinToolBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), SkinStyle::PanelColor);
    // A one-pixel border on the right. Buttons leave their last column unpainted, so the border
    // stays visible beside them.
    painter.fillRect(QRect(width() - 1, 0, 1, height()), BorderColor);
}

bool SkinToolBar::eventFilter(QObject *watched, QEvent *event)
{
    auto *button = qobject_cast<SkinToolBarButton *>(watched);
    // Only buttons still in the list are handled; all other events pass through untouched.
    const int index = button != nullptr ? static_cast<int>(m_items.indexOf(button)) : -1;
    if (index >= 0) {
        if (event->type() == QEvent::FocusIn)
            m_scroll->ensureWidgetVisible(button, 0, 0);
        else if (event->type() == QEvent::KeyPress && moveFocus(index, static_cast<QKeyEvent *>(event)->key()))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool SkinToolBar::moveFocus(int from, int key)
{
    int to = from;
    switch (key) {
    case Qt::Key_Up: to = from - 1; break;
    case Qt::Key_Down: to = from + 1; break;
    case Qt::Key_Home: to = 0; break;
    // On an empty bar, End gives -1, which item() rejects.
    case Qt::Key_End: to = count() - 1; break;
    default: return false;
    }
    // Moving past either end finds no target, for example Up on item 0. The key still counts as
    // handled, so the focus stays where it is.
    if (SkinToolBarButton *target = item(to))
        target->setFocus(Qt::TabFocusReason);
    return true;
}
