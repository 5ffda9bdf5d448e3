#pragma once

#include <QAbstractButton>
#include <QFlags>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <array>

class QLabel;
class SkinCaptionButton;
class SkinResizeEdge;

// Frameless top-level window with a painted caption bar, caption-bar buttons and resizable
// edges. Owners put their controls into clientArea(). The close button goes through close(),
// so a subclass's closeEvent decides what closing means. The caption text is white whatever
// style sheet the owner sets. A window that belongs to another for the window manager (a
// modal dialog) minimizes that one with it.
class SkinForm : public QWidget
{
    Q_OBJECT

public:
    enum CaptionButton { SettingsButton = 0x1, MinimizeButton = 0x2, MaximizeButton = 0x4, CloseButton = 0x8 };
    Q_DECLARE_FLAGS(CaptionButtons, CaptionButton)

    // The caption bar's height unless set otherwise.
    static constexpr int CaptionHeight = 32;
    static constexpr int CaptionLabelX = 15;
    static constexpr int CaptionLabelY = 7;
    // Distance from the window's right edge to each button's left edge.
    static constexpr int SettingsButtonOffset = 125;
    static constexpr int MinimizeButtonOffset = 95;
    static constexpr int MaximizeButtonOffset = 65;
    static constexpr int CloseButtonOffset = 35;
    static constexpr int ButtonTop = 1;

    explicit SkinForm(QWidget *parent = nullptr);
    ~SkinForm() override;

    void setCaption(const QString &text);
    QString caption() const;
    void setCaptionColor(const QColor &color);
    QColor captionColor() const { return m_captionColor; }
    void setCaptionButtons(CaptionButtons buttons);
    CaptionButtons captionButtons() const { return m_buttons; }
    void setResizable(bool resizable);
    // The caption bar's height; the caption text keeps its place in the bar's middle.
    void setCaptionHeight(int height);
    int captionHeight() const { return m_captionHeight; }

    // Enter presses the default button wherever the focus is (a focused button presses
    // itself); Escape presses the cancel button. Hidden or disabled buttons do nothing.
    void setDefaultButton(QAbstractButton *button);
    QAbstractButton *defaultButton() const { return m_defaultButton; }
    void setCancelButton(QAbstractButton *button);
    QAbstractButton *cancelButton() const { return m_cancelButton; }
    // Whether Escape closes the window when no cancel button takes it.
    void setClosesOnEscape(bool closes) { m_closesOnEscape = closes; }
    bool closesOnEscape() const { return m_closesOnEscape; }

    QWidget *clientArea() const { return m_client; }
    QLabel *captionLabel() const { return m_captionLabel; }
    SkinCaptionButton *settingsButton() const { return m_settingsButton; }
    SkinCaptionButton *minimizeButton() const { return m_minimizeButton; }
    SkinCaptionButton *maximizeButton() const { return m_maximizeButton; }
    SkinCaptionButton *closeButton() const { return m_closeButton; }

    void toggleMaximized();
    // The minimize button: also minimizes the window this one belongs to, if any.
    void minimizeWindow();
    // Places the window in the middle of the primary screen's work area (CentredPosition).
    void centreOnScreen();
    // The middle of the work area for a window of this size, but never left of or above it,
    // so that the caption bar stays on the screen and the window can be moved: a window
    // wider or taller than the work area starts at its left or top edge.
    static QPoint CentredPosition(const QSize &size, const QRect &workArea);

Q_SIGNALS:
    void settingsClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void placeCaptionControls();
    void updateMaximizePictures();
    bool inCaption(const QPoint &pos) const;

    QColor m_captionColor;
    CaptionButtons m_buttons;
    QWidget *m_client = nullptr;
    QLabel *m_captionLabel = nullptr;
    SkinCaptionButton *m_settingsButton = nullptr;
    SkinCaptionButton *m_minimizeButton = nullptr;
    SkinCaptionButton *m_maximizeButton = nullptr;
    SkinCaptionButton *m_closeButton = nullptr;
    std::array<SkinResizeEdge *, 8> m_edges{};
    bool m_resizable = true;
    int m_captionHeight = CaptionHeight;
    QPointer<QAbstractButton> m_defaultButton;
    QPointer<QAbstractButton> m_cancelButton;
    bool m_closesOnEscape = false;
    bool m_dragging = false;
    QPoint m_dragOffset;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(SkinForm::CaptionButtons)
