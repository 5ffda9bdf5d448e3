#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QTimer;
class SkinCaptionButton;

// One notice window: caption bar, text, close button; closes itself after its pause.
class PopupNoticeWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int NoticeWidth = 260;
    static constexpr int CaptionHeight = 28;

    PopupNoticeWindow(const QString &caption, const QString &text, int closePauseMs,
                      std::function<void()> onClick);

    QString caption() const;
    QString text() const;
    // The close pause's timer; inactive when the notice stays until closed.
    QTimer *closeTimer() const { return m_closeTimer; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QLabel *m_captionLabel = nullptr;
    QLabel *m_textLabel = nullptr;
    SkinCaptionButton *m_closeButton = nullptr;
    QTimer *m_closeTimer = nullptr;
    std::function<void()> m_onClick;
};

// Pop-up notices at the bottom right of the screen's work area, stacked upwards while
// several are open. The close pause applies to the notices shown after it is set.
class PopupNotice : public QObject
{
    Q_OBJECT

public:
    static constexpr int Gap = 4;

    explicit PopupNotice(QObject *parent = nullptr);
    ~PopupNotice() override;

    // Milliseconds until a notice closes itself; 0 keeps it open until the user closes it.
    void setClosePause(int ms) { m_closePause = ms; }
    int closePause() const { return m_closePause; }

    // At most this many notices stand at once, however many a reply asks for: past it
    // showNotice shows nothing and returns nullptr.
    static constexpr int MaxOpen = 8;
    PopupNoticeWindow *showNotice(const QString &caption, const QString &text,
                                  std::function<void()> onClick = {});
    QList<PopupNoticeWindow *> openNotices() const;
    void closeAll();

private:
    void restack();

    int m_closePause = 0;
    // Held as widgets: a notice being destroyed is only a widget by the time it reports it.
    QList<QPointer<QWidget>> m_windows;
};
