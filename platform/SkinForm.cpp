/*
 * Builds a frameless window: a caption bar painted in the caption colour with a label and four
 * caption buttons at its right end, a client widget below it in a layout whose top margin is the
 * bar's height, and eight thin strips that resize the window. Moving and resizing first ask the
 * window system to take over and otherwise follow the mouse themselves. resizeEvent repositions
 * buttons and strips through placeCaptionControls, and changeEvent swaps the maximize picture and
 * hides the strips while maximized. keyPressEvent maps Enter and Escape to the default and cancel
 * buttons.
 */
#include "platform/SkinForm.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include "platform/SkinCaptionButton.h"
#include "platform/SkinStyle.h"
#include "resources/Pictures.h"

#include <algorithm>

// A thin invisible strip along one edge or corner; dragging it resizes the window.
class SkinResizeEdge : public QWidget
{
public:
    // Width of a side strip, and both sides of a corner square, in pixels.
    static constexpr int Thickness = 4;

    SkinResizeEdge(Qt::Edges edges, QWidget *parent)
        : QWidget(parent), m_edges(edges)
    {
        setAttribute(Qt::WA_NoSystemBackground);
        // A corner has both a horizontal and a vertical edge and gets a diagonal cursor.
        const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
        const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
        if (horizontal && vertical) {
            // Top-left and bottom-right lie on the falling diagonal; the other two corners on the
            // rising one.
            const bool falling = edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge);
            setCursor(falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
        } else {
            setCursor(horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor);
        }
    }

    // A right or bottom strip starts Thickness pixels in from that side, and only the dimensions
    // across its edges shrink; for example, the bottom-right corner of a 300 by 200 rectangle at
    // the origin becomes 4 by 4 at (296, 196).
    void place(const QRect &r)
    {
        const int t = Thickness;
        int x = r.left(), y = r.top(), w = r.width(), h = r.height();
        if (m_edges & Qt::RightEdge)
            x = r.right() - t + 1;
        if (m_edges & Qt::BottomEdge)
            y = r.bottom() - t + 1;
        if (m_edges & (Qt::LeftEdge | Qt::RightEdge))
            w = t;
        if (m_edges & (Qt::TopEdge | Qt::BottomEdge))
            h = t;
        setGeometry(x, y, w, h);
        // Raised over the client area and buttons; corners, placed after the sides, end up above
        // them.
        raise();
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        QWindow *handle = window()->windowHandle();
        // The manual fallback is taken only when there is no native window or the window system
        // refuses; the start geometry and mouse position are recorded either way.
        m_manual = !(handle && handle->startSystemResize(m_edges));
        m_startGeometry = window()->geometry();
        m_startPos = event->globalPosition().toPoint();
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!m_manual || !(event->buttons() & Qt::LeftButton))
            return;
        // Fallback where the window system offers no interactive resize.
        const QPoint delta = event->globalPosition().toPoint() - m_startPos;
        QRect g = m_startGeometry;
        // The floor is at least 120 wide and the caption bar plus 20 high, even if the window's
        // own minimum is smaller.
        const QSize minimum = window()->minimumSize().expandedTo({120, SkinForm::CaptionHeight + 20});
        // A dragged edge stops where it would bring the opposite, fixed edge closer than the
        // minimum; with left at 100, right at 400 and a minimum width of 240, the left edge cannot
        // pass 160.
        if (m_edges & Qt::LeftEdge)
            g.setLeft(std::min(g.left() + delta.x(), g.right() - minimum.width()));
        if (m_edges & Qt::RightEdge)
            g.setRight(std::max(g.right() + delta.x(), g.left() + minimum.width()));
        if (m_edges & Qt::TopEdge)
            g.setTop(std::min(g.top() + delta.y(), g.bottom() - minimum.height()));
        if (m_edges & Qt::BottomEdge)
            g.setBottom(std::max(g.bottom() + delta.y(), g.top() + minimum.height()));
        window()->setGeometry(g);
    }

    // Ends a manual drag; a native resize is run by the window system.
    void mouseReleaseEvent(QMouseEvent *) override { m_manual = false; }

private:
    Qt::Edges m_edges;
    bool m_manual = false;
    QRect m_startGeometry;
    QPoint m_startPos;
};

namespace {

// Creates a caption button, parented to the form, with the three state pictures of one glyph.
SkinCaptionButton *MakeButton(QWidget *parent, const char *name, Pictures::CaptionGlyph glyph)
{
    auto *button = new SkinCaptionButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setPictures(Pictures::CaptionButton(glyph, Pictures::ButtonState::Normal),
                        Pictures::CaptionButton(glyph, Pictures::ButtonState::Hot),
                        Pictures::CaptionButton(glyph, Pictures::ButtonState::Pressed));
    return button;
}

} // namespace

// All four caption buttons are flagged on at first, matching their initial visibility.
SkinForm::SkinForm(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinMaxButtonsHint),
      m_captionColor(SkinStyle::CaptionColor),
      m_buttons(SettingsButton | MinimizeButton | MaximizeButton | CloseButton)
{
    setFont(SkinStyle::UiFont(9));
    setMinimumSize(240, CaptionHeight + 40);

    auto *layout = new QVBoxLayout(this);
    // The top margin keeps the client area below the bar that paintEvent draws and the label and
    // buttons sit on; setCaptionHeight changes it.
    layout->setContentsMargins(0, CaptionHeight, 0, 0);
    layout->setSpacing(0);
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("ClientArea"));
    m_client->setAutoFillBackground(true);
    QPalette pal = m_client->palette();
    pal.setColor(QPalette::Window, SkinStyle::ClientColor);
    m_client->setPalette(pal);
    layout->addWidget(m_client);

    m_captionLabel = new QLabel(this);
    m_captionLabel->setObjectName(QStringLiteral("CaptionLabel"));
    // Clicks on the label fall through to the form, so the caption can still be dragged and
    // double-clicked there.
    m_captionLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_captionLabel->setFont(SkinStyle::UiFont(10));
    // Its own sheet, so that no sheet an owner sets for its labels can colour it.
    m_captionLabel->setStyleSheet(QStringLiteral("color: white;"));
    m_captionLabel->move(CaptionLabelX, CaptionLabelY);

    m_settingsButton = MakeButton(this, "CaptionSettingsButton", Pictures::CaptionGlyph::Settings);
    m_minimizeButton = MakeButton(this, "CaptionMinimizeButton", Pictures::CaptionGlyph::Minimize);
    m_maximizeButton = MakeButton(this, "CaptionMaximizeButton", Pictures::CaptionGlyph::Maximize);
    m_closeButton = MakeButton(this, "CaptionCloseButton", Pictures::CaptionGlyph::Close);
    m_settingsButton->setToolTip(QStringLiteral("设置"));
    m_minimizeButton->setToolTip(QStringLiteral("最小化"));
    m_closeButton->setToolTip(QStringLiteral("关闭"));
    // Sets the maximize button's tooltip, which MakeButton does not, together with the pictures
    // for the current window state.
    updateMaximizePictures();

    connect(m_settingsButton, &QAbstractButton::clicked, this, &SkinForm::settingsClicked);
    connect(m_minimizeButton, &QAbstractButton::clicked, this, &SkinForm::minimizeWindow);
    connect(m_maximizeButton, &QAbstractButton::clicked, this, &SkinForm::toggleMaximized);
    connect(m_closeButton, &QAbstractButton::clicked, this, &QWidget::close);

    // Parallel to edgeNames; sides come before corners so that corners are raised last and lie on
    // top.
    const Qt::Edges edges[8] = {Qt::LeftEdge, Qt::RightEdge, Qt::TopEdge, Qt::BottomEdge,
                                Qt::TopEdge | Qt::LeftEdge, Qt::TopEdge | Qt::RightEdge,
                                Qt::BottomEdge | Qt::LeftEdge, Qt::BottomEdge | Qt::RightEdge};
    const char *edgeNames[8] = {"ResizeLeft", "ResizeRight", "ResizeTop", "ResizeBottom",
                                "ResizeTopLeft", "ResizeTopRight", "ResizeBottomLeft", "ResizeBottomRight"};
    for (size_t i = 0; i < m_edges.size(); ++i) {
        m_edges[i] = new SkinResizeEdge(edges[i], this);
        m_edges[i]->setObjectName(QLatin1String(edgeNames[i]));
    }
}

SkinForm::~SkinForm() = default;

void SkinForm::setCaption(const QString &text)
{
    // No layout sizes the label, so adjustSize makes it as wide as its text.
    m_captionLabel->setText(text);
    m_captionLabel->adjustSize();
}

QString SkinForm::caption() const
{
    return m_captionLabel->text();
}

void SkinForm::setCaptionColor(const QColor &color)
{
    m_captionColor = color;
    update();
}

void SkinForm::setCaptionButtons(CaptionButtons buttons)
{
    m_buttons = buttons;
    // Hiding a button leaves the others in place, each at its fixed offset from the right edge.
    m_settingsButton->setVisible(buttons & SettingsButton);
    m_minimizeButton->setVisible(buttons & MinimizeButton);
    m_maximizeButton->setVisible(buttons & MaximizeButton);
    m_closeButton->setVisible(buttons & CloseButton);
}

void SkinForm::setResizable(bool resizable)
{
    m_resizable = resizable;
    // Even when resizable, strips stay hidden while maximized; changeEvent applies the same rule
    // on each state change.
    for (SkinResizeEdge *edge : m_edges)
        edge->setVisible(resizable && !isMaximized());
}

void SkinForm::setCaptionHeight(int height)
{
    m_captionHeight = height;
    layout()->setContentsMargins(0, height, 0, 0);
    // Shifts the label by half the extra height: a 48-pixel bar puts it at y = 7 + 8 = 15.
    m_captionLabel->move(CaptionLabelX, CaptionLabelY + (height - CaptionHeight) / 2);
    placeCaptionControls();
    update();
}

void SkinForm::setDefaultButton(QAbstractButton *button)
{
    // Held as a QPointer, so a deleted button reads as null and keyPressEvent ignores it.
    m_defaultButton = button;
}

void SkinForm::setCancelButton(QAbstractButton *button)
{
    m_cancelButton = button;
}

void SkinForm::minimizeWindow()
{
    // Alone, a minimized modal dialog would leave the window it blocks on screen, dead to
    // every click, and nothing in the program to bring the dialog back.
    if (const QWindow *handle = windowHandle(); handle && handle->transientParent()) {
        // Finds the widget whose native window is this one's transient parent.
        const QWidgetList tops = QApplication::topLevelWidgets();
        for (QWidget *top : tops) {
            if (top != this && top->windowHandle() == handle->transientParent())
                top->showMinimized();
        }
    }
    showMinimized();
}

void SkinForm::centreOnScreen()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(CentredPosition(size(), screen->availableGeometry()));
}

QPoint SkinForm::CentredPosition(const QSize &size, const QRect &workArea)
{
    // Subtracting the centre of a window-sized rectangle gives the top-left; a 400 by 300 window
    // in a 1920 by 1040 work area at the origin lands at (760, 370).
    const QPoint centred = workArea.center() - QRect(QPoint(0, 0), size).center();
    return {std::max(centred.x(), workArea.left()), std::max(centred.y(), workArea.top())};
}

void SkinForm::toggleMaximized()
{
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

void SkinForm::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The bar takes the caption colour, the rest the client colour beneath the client widget.
    painter.fillRect(0, 0, width(), m_captionHeight, m_captionColor);
    painter.fillRect(0, m_captionHeight, width(), height() - m_captionHeight, SkinStyle::ClientColor);
}

void SkinForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Buttons and strips are placed by hand, so each resize moves them.
    placeCaptionControls();
}

void SkinForm::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        updateMaximizePictures();
        // A maximized window has no edges to drag.
        const bool resizable = m_resizable && !isMaximized();
        for (SkinResizeEdge *edge : m_edges)
            edge->setVisible(resizable);
    }
}

void SkinForm::placeCaptionControls()
{
    const int w = width();
    // A bar too low for the buttons' margin loses the margin, not the buttons' lower edge.
    const int top = std::clamp(m_captionHeight - m_closeButton->height(), 0, int(ButtonTop));
    // With 30-pixel buttons the offsets leave them edge to edge, the close button ending 5 pixels
    // from the right side.
    m_settingsButton->move(w - SettingsButtonOffset, top);
    m_minimizeButton->move(w - MinimizeButtonOffset, top);
    m_maximizeButton->move(w - MaximizeButtonOffset, top);
    m_closeButton->move(w - CloseButtonOffset, top);
    // The strips follow the new size and are raised again over the buttons.
    for (SkinResizeEdge *edge : m_edges)
        edge->place(rect());
}

void SkinForm::updateMaximizePictures()
{
    // While maximized the button shows the restore glyph and tooltip.
    const auto glyph = isMaximized() ? Pictures::CaptionGlyph::Restore : Pictures::CaptionGlyph::Maximize;
    m_maximizeButton->setPictures(Pictures::CaptionButton(glyph, Pictures::ButtonState::Normal),
                                  Pictures::CaptionButton(glyph, Pictures::ButtonState::Hot),
                                  Pictures::CaptionButton(glyph, Pictures::ButtonState::Pressed));
    m_maximizeButton->setToolTip(isMaximized() ? QStringLiteral("还原") : QStringLiteral("最大化"));
}

bool SkinForm::inCaption(const QPoint &pos) const
{
    // Any x counts; presses on a caption button reach that button, not this handler.
    return pos.y() >= 0 && pos.y() < m_captionHeight;
}

void SkinForm::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !inCaption(event->position().toPoint())) {
        QWidget::mousePressEvent(event);
        return;
    }
    QWindow *handle = windowHandle();
    // When the window system takes the move, nothing else is tracked here.
    if (handle && handle->startSystemMove())
        return;
    // Fallback where the window system offers no interactive move.
    m_dragging = !isMaximized();
    // move positions the frame, so keeping this offset from the frame's corner keeps the grab
    // point under the cursor.
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void SkinForm::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - m_dragOffset);
    else
        QWidget::mouseMoveEvent(event);
}

void SkinForm::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void SkinForm::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A caption double-click toggles maximizing only while the maximize button is flagged on.
    if (event->button() == Qt::LeftButton && inCaption(event->position().toPoint())
        && (m_buttons & MaximizeButton)) {
        toggleMaximized();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void SkinForm::keyPressEvent(QKeyEvent *event)
{
    const auto usable = [this](const QAbstractButton *button) {
        // isVisibleTo(this) judges visibility within this form, so the check holds before the form
        // is shown.
        return button != nullptr && button->isVisibleTo(this) && button->isEnabled();
    };
    if (SkinStyle::IsEnterKey(*event) && usable(m_defaultButton)) {
        m_defaultButton->click();
        return;
    }
    // Escape with any modifier held falls through to QWidget.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (usable(m_cancelButton)) {
            m_cancelButton->click();
            return;
        }
        // Off unless setClosesOnEscape turned it on.
        if (m_closesOnEscape) {
            close();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}
