/*
 * A frameless modal message dialog with a painted caption strip, an icon, selectable plain text
 * and one OK button. It also offers a static Show entry that a process-wide recorder function can
 * divert. The constructor builds the child widgets and lays them out in a fixed-size layout below
 * the caption strip. It then places the close button against the right edge once the final width
 * is known. A left press in the caption strip moves the window, through the system move where the
 * platform offers one and otherwise by tracking an offset by hand. OK and Enter accept the dialog,
 * and the close button rejects it.
 */
#include "platform/SkinMessageBox.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <QWindow>

#include "platform/SkinCaptionButton.h"
#include "platform/SkinColorButton.h"
#include "platform/SkinStyle.h"
#include "resources/Pictures.h"

namespace {

constexpr int CaptionHeight = 32;
constexpr int IconSize = 40;

// A function-local static, so the recorder is built on first use whatever the order of static
// initialisation. It stays empty until SetRecorder gives it a function.
std::function<void(const SkinMessage &)> &Recorder()
{
    static std::function<void(const SkinMessage &)> recorder;
    return recorder;
}

// Renders the SVG into a pixmap that has dpr times as many pixels, then tags it with dpr so it
// lays out at IconSize logical pixels. At dpr 1.5 the pixmap is 60 x 60 and shows as 40 x 40. Any
// icon other than Warning uses the information picture.
QPixmap IconPixmap(SkinMessageIcon icon, qreal dpr)
{
    const char *path = icon == SkinMessageIcon::Warning ? Pictures::WarningIcon : Pictures::InformationIcon;
    QSvgRenderer renderer(QString::fromLatin1(path));
    QPixmap pixmap(QSize(IconSize, IconSize) * dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

} // namespace

SkinMessageBox::SkinMessageBox(QWidget *parent, const QString &caption, const QString &text, SkinMessageIcon icon)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setModal(true);
    setObjectName(QStringLiteral("SkinMessageBox"));
    setWindowTitle(caption);
    setFont(SkinStyle::UiFont(9));

    m_captionLabel = new QLabel(caption, this);
    m_captionLabel->setObjectName(QStringLiteral("MessageCaption"));
    // The caption is drawn over the painted strip and passes clicks through to the dialog, so a
    // drag that starts on the caption text still moves the window.
    m_captionLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_captionLabel->setFont(SkinStyle::UiFont(10));
    QPalette captionPal = m_captionLabel->palette();
    captionPal.setColor(QPalette::WindowText, Qt::white);
    m_captionLabel->setPalette(captionPal);
    m_captionLabel->move(15, 7);
    m_captionLabel->adjustSize();

    m_closeButton = new SkinCaptionButton(this);
    m_closeButton->setObjectName(QStringLiteral("MessageCloseButton"));
    m_closeButton->setPictures(Pictures::CaptionButton(Pictures::CaptionGlyph::Close, Pictures::ButtonState::Normal),
                               Pictures::CaptionButton(Pictures::CaptionGlyph::Close, Pictures::ButtonState::Hot),
                               Pictures::CaptionButton(Pictures::CaptionGlyph::Close, Pictures::ButtonState::Pressed));
    connect(m_closeButton, &QAbstractButton::clicked, this, &QDialog::reject);

    m_iconLabel = new QLabel(this);
    m_iconLabel->setObjectName(QStringLiteral("MessageIcon"));
    m_iconLabel->setPixmap(IconPixmap(icon, devicePixelRatioF()));
    m_iconLabel->setFixedSize(IconSize, IconSize);

    // The text is normalised to LF line breaks and shown as plain text, so any markup in it
    // appears exactly as typed.
    m_textLabel = new QLabel(DisplayText(text), this);
    m_textLabel->setObjectName(QStringLiteral("MessageText"));
    m_textLabel->setTextFormat(Qt::PlainText);
    m_textLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_textLabel->setFont(SkinStyle::UiFont(10));
    QPalette textPal = m_textLabel->palette();
    textPal.setColor(QPalette::WindowText, SkinStyle::TextColor);
    m_textLabel->setPalette(textPal);

    m_okButton = new SkinColorButton(QStringLiteral("确定"), this);
    m_okButton->setObjectName(QStringLiteral("MessageOkButton"));
    m_okButton->setFixedSize(88, 32);
    connect(m_okButton, &QAbstractButton::clicked, this, &QDialog::accept);

    auto *body = new QHBoxLayout;
    body->setSpacing(16);
    body->addWidget(m_iconLabel, 0, Qt::AlignTop);
    body->addWidget(m_textLabel, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_okButton);

    auto *layout = new QVBoxLayout(this);
    // The top margin clears the 32-pixel caption strip and adds 24 pixels of space below it.
    layout->setContentsMargins(28, CaptionHeight + 24, 20, 16);
    layout->setSpacing(22);
    layout->addLayout(body);
    layout->addLayout(buttons);
    // SetFixedSize makes the dialog exactly its layout's size hint, so the user cannot resize it
    // and it grows with the text.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The width is at least 340, or wider when the caption needs room beside the close button. For
    // example, a 300-pixel caption gives a minimum width of 380.
    const int minWidth = std::max(340, m_captionLabel->width() + 80);
    setMinimumWidth(minWidth);
    adjustSize();
    // The button is placed after adjustSize so that width() is final. It sits 35 pixels in from
    // the right edge and one pixel below the top border.
    m_closeButton->move(width() - 35, 1);
}

void SkinMessageBox::Show(QWidget *parent, const QString &caption, const QString &text, SkinMessageIcon icon)
{
    // When a recorder is set, no dialog is created: the message goes to the recorder and the call
    // returns at once.
    if (Recorder()) {
        Recorder()({caption, text, icon});
        return;
    }
    // The box lives on the stack: exec runs a nested event loop, and the box is destroyed when
    // Show returns.
    SkinMessageBox box(parent, caption, text, icon);
    box.exec();
}

void SkinMessageBox::SetRecorder(std::function<void(const SkinMessage &)> recorder)
{
    Recorder() = std::move(recorder);
}

QString SkinMessageBox::DisplayText(const QString &text)
{
    // CR LF is replaced first, because replacing lone CR first would turn each CR LF into two
    // breaks. For example, "a\r\nb\rc" becomes "a\nb\nc".
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

void SkinMessageBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Paints the whole face white, then the caption strip over its top, then a one-pixel frame.
    // The rect is shrunk by one pixel so the right and bottom lines fall inside the widget.
    painter.fillRect(rect(), Qt::white);
    painter.fillRect(0, 0, width(), CaptionHeight, SkinStyle::CaptionColor);
    painter.setPen(QColor(200, 214, 232));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void SkinMessageBox::showEvent(QShowEvent *event)
{
    // The base handler runs first, since showing clears the focus attribute; setting it afterwards
    // makes it stick.
    QDialog::showEvent(event);
    SkinStyle::ShowFocusFromOpening(*this);
}

void SkinMessageBox::mousePressEvent(QMouseEvent *event)
{
    // The flag is reset on every press, so a later move only drags if its press began in the
    // caption strip.
    m_dragging = false;
    if (event->button() == Qt::LeftButton && event->position().y() < CaptionHeight) {
        QWindow *handle = windowHandle();
        // When the window system takes over the move, no local tracking is needed.
        if (handle && handle->startSystemMove())
            return;
        m_dragging = true;
        // Stores the cursor's offset from the window's top-left in global coordinates, so that
        // each move keeps the cursor on the same point of the window.
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
        return;
    }
    QDialog::mousePressEvent(event);
}

void SkinMessageBox::mouseMoveEvent(QMouseEvent *event)
{
    // The window follows only while the left button is held; other moves go to the base handler.
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - m_dragOffset);
    else
        QDialog::mouseMoveEvent(event);
}

void SkinMessageBox::keyPressEvent(QKeyEvent *event)
{
    // Clicking the OK button, rather than calling accept, keeps a single path, because its clicked
    // connection does the accepting.
    if (SkinStyle::IsEnterKey(*event)) {
        m_okButton->click();
        return;
    }
    QDialog::keyPressEvent(event);
}
