/*
 * Shows frameless notice windows that stay on top without taking focus, stacked at the bottom
 * right of the primary screen's work area. PopupNotice creates each PopupNoticeWindow and keeps
 * guarded pointers to them in creation order. It calls restack when one is added or destroyed, so
 * positions follow the list. A window deletes itself on close, whether from its close button, its
 * timer or a click on its body, and its destroyed signal removes it from the list.
 */
#include "platform/PopupNotice.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/SkinCaptionButton.h"
#include "platform/SkinStyle.h"
#include "resources/Pictures.h"

namespace {

constexpr int Padding = 14;
constexpr int MinBodyHeight = 96;
// The body grows with the text between these heights; text taller than the maximum is clipped at
// the label's lower edge.
constexpr int MaxBodyHeight = 240;

} // namespace

PopupNoticeWindow::PopupNoticeWindow(const QString &caption, const QString &text, int closePauseMs,
                                     std::function<void()> onClick)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                           | Qt::WindowDoesNotAcceptFocus),
      m_onClick(std::move(onClick))
{
    // Closing schedules deletion, which fires destroyed and lets PopupNotice drop the window and
    // restack; the pointer is not valid after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QStringLiteral("PopupNoticeWindow"));
    setFont(SkinStyle::UiFont(9));
    if (m_onClick)
        setCursor(Qt::PointingHandCursor);

    m_captionLabel = new QLabel(caption, this);
    m_captionLabel->setObjectName(QStringLiteral("NoticeCaption"));
    // Notices carry the service's texts: shown as written, never laid out as markup.
    m_captionLabel->setTextFormat(Qt::PlainText);
    m_captionLabel->setFont(SkinStyle::UiFont(10, QFont::DemiBold));
    m_captionLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette captionPal = m_captionLabel->palette();
    captionPal.setColor(QPalette::WindowText, Qt::white);
    m_captionLabel->setPalette(captionPal);
    // Leaves room at the right for the square close button: 260 − 12 − 28 = 220 pixels wide.
    m_captionLabel->setGeometry(12, 0, NoticeWidth - 12 - CaptionHeight, CaptionHeight);

    m_closeButton = new SkinCaptionButton(this);
    m_closeButton->setObjectName(QStringLiteral("NoticeCloseButton"));
    m_closeButton->setPictures(Pictures::CaptionButton(Pictures::CaptionGlyph::Close, Pictures::ButtonState::Normal),
                               Pictures::CaptionButton(Pictures::CaptionGlyph::Close, Pictures::ButtonState::Hot),
                               Pictures::CaptionButton(Pictures::CaptionGlyph::Close, Pictures::ButtonState::Pressed));
    m_closeButton->setGeometry(NoticeWidth - CaptionHeight, 0, CaptionHeight, CaptionHeight);
    connect(m_closeButton, &QAbstractButton::clicked, this, &QWidget::close);

    m_textLabel = new QLabel(text, this);
    m_textLabel->setObjectName(QStringLiteral("NoticeText"));
    // The text comes from the service: markup in it would be laid out, and a few nested
    // tables take minutes (deeper ones overflow the stack).
    m_textLabel->setTextFormat(Qt::PlainText);
    m_textLabel->setWordWrap(true);
    m_textLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_textLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette textPal = m_textLabel->palette();
    textPal.setColor(QPalette::WindowText, SkinStyle::TextColor);
    m_textLabel->setPalette(textPal);
    const int textWidth = NoticeWidth - 2 * Padding;
    const int textHeight = m_textLabel->heightForWidth(textWidth);
    // A text 30 pixels tall gives 30 + 28 = 58, raised to 96; one 300 pixels tall gives 328,
    // lowered to 240, so the window is 124 to 268 pixels high.
    const int bodyHeight = std::clamp(textHeight + 2 * Padding, MinBodyHeight, MaxBodyHeight);
    m_textLabel->setGeometry(Padding, CaptionHeight + Padding, textWidth, bodyHeight - 2 * Padding);
    setFixedSize(NoticeWidth, CaptionHeight + bodyHeight);

    m_closeTimer = new QTimer(this);
    m_closeTimer->setSingleShot(true);
    connect(m_closeTimer, &QTimer::timeout, this, &QWidget::close);
    // A pause of 0 or less leaves the timer inactive, and the notice stays until closed.
    if (closePauseMs > 0) {
        m_closeTimer->setInterval(closePauseMs);
        m_closeTimer->start();
    }
}

QString PopupNoticeWindow::caption() const
{
    return m_captionLabel->text();
}

QString PopupNoticeWindow::text() const
{
    return m_textLabel->text();
}

void PopupNoticeWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.fillRect(0, 0, width(), CaptionHeight, SkinStyle::CaptionColor);
    painter.setPen(SkinStyle::CaptionColor);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void PopupNoticeWindow::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a left-button release below the caption bar runs the action; releases on the caption
    // and close button fall through.
    if (event->button() == Qt::LeftButton && event->position().y() >= CaptionHeight && m_onClick) {
        // The action is copied before close() so it does not depend on the window, which closing
        // schedules for deletion.
        const auto action = m_onClick;
        close();
        action();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

PopupNotice::PopupNotice(QObject *parent)
    : QObject(parent)
{
}

PopupNotice::~PopupNotice()
{
    // Notices are parentless top-level widgets, so they would outlive this object unless closed
    // here.
    closeAll();
}

PopupNoticeWindow *PopupNotice::showNotice(const QString &caption, const QString &text,
                                           std::function<void()> onClick)
{
    if (openNotices().size() >= MaxOpen)
        return nullptr;
    auto *window = new PopupNoticeWindow(caption, text, m_closePause, std::move(onClick));
    // A widget announces its destruction before its guards clear, when it is no longer a
    // notice: it is dropped by address, compared as a plain object.
    connect(window, &QObject::destroyed, this, [this](QObject *gone) {
        m_windows.removeIf([gone](const QPointer<QWidget> &p) { return p.isNull() || p.data() == gone; });
        restack();
    });
    m_windows.append(window);
    restack();
    window->show();
    return window;
}

QList<PopupNoticeWindow *> PopupNotice::openNotices() const
{
    QList<PopupNoticeWindow *> open;
    for (const auto &window : m_windows)
        if (window)
            open.append(static_cast<PopupNoticeWindow *>(window.data()));
    return open;
}

void PopupNotice::closeAll()
{
    // The list is taken and cleared before deleting, so the destroyed handler that each delete
    // fires finds an empty list.
    const auto open = openNotices();
    m_windows.clear();
    for (PopupNoticeWindow *window : open)
        delete window;
}

void PopupNotice::restack()
{
    // Guards cleared by destruction are dropped first, as the loop below calls move() on every
    // entry.
    m_windows.removeAll(nullptr);
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The oldest notice sits lowest; a closed one lets those above it move down.
    const QRect area = screen->availableGeometry();
    // bottom() lies one pixel above the area's edge, hence + 1: an area from y 0 to 1039 gives
    // 1040, and a 124-pixel notice goes to y 916. The next notice's lower edge is then at 1040 −
    // 124 − 4 = 912.
    int bottom = area.bottom() + 1;
    for (const auto &window : std::as_const(m_windows)) {
        window->move(area.right() + 1 - window->width(), bottom - window->height());
        bottom -= window->height() + Gap;
    }
}
