#pragma once

#include <QString>
#include <QWidget>

class EmbeddedBrowser;
class QLabel;
class QTimer;
class SkinCaptionButton;

// The pop-up advertisement: a frameless window above the others at the bottom right of the
// work area that never takes the focus, a caption bar with the advertisement's name and a
// close button, the page below it; it closes itself after its show time and frees itself
// when closed.
class TFrmADWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int CaptionHeight = 27;

    TFrmADWindow();
    ~TFrmADWindow() override;

    QLabel *caption() const { return MlSkinCaption; }
    SkinCaptionButton *closeButton() const { return btn1; }
    EmbeddedBrowser *browser() const { return EmbeddedWBHtml; }
    QTimer *timerClose() const { return TimerClose; }

    void TimerCloseTimer();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void FormShow();
    void FormClose();
    void EmbeddedWBHtmlDocumentComplete(bool ok);

    EmbeddedBrowser *EmbeddedWBHtml = nullptr;
    QLabel *MlSkinCaption = nullptr;
    SkinCaptionButton *btn1 = nullptr;
    QTimer *TimerClose = nullptr;
};

// The pop-up advertisement window while it is open; nothing otherwise.
extern TFrmADWindow *FrmADWindow;

// Creates, places and shows the pop-up: page height and window width in pixels, the close
// interval in milliseconds, the page's path below /AD/ and the caption.
void ShowADWindow(int pageHeight, int width, int closeInterval, const QString &path, const QString &caption);
