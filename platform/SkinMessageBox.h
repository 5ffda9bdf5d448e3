#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class SkinCaptionButton;
class SkinColorButton;

enum class SkinMessageIcon { Information, Warning };

struct SkinMessage
{
    QString caption;
    QString text;
    SkinMessageIcon icon = SkinMessageIcon::Information;
};

// The skinned modal message box: caption bar, icon, text and one OK button. Line breaks in
// the text are single carriage returns, as the service-facing code writes them.
class SkinMessageBox : public QDialog
{
    Q_OBJECT

public:
    SkinMessageBox(QWidget *parent, const QString &caption, const QString &text, SkinMessageIcon icon);

    // Shows the box modally, or hands it to the recorder when one is set.
    static void Show(QWidget *parent, const QString &caption, const QString &text, SkinMessageIcon icon);
    // Replaces the modal call (tests); an empty function restores it.
    static void SetRecorder(std::function<void(const SkinMessage &)> recorder);
    // CR, CR LF and LF each become one line break.
    static QString DisplayText(const QString &text);

protected:
    // Enter and Return press the OK button, as a dialog's default button does.
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QLabel *m_captionLabel = nullptr;
    QLabel *m_iconLabel = nullptr;
    QLabel *m_textLabel = nullptr;
    SkinCaptionButton *m_closeButton = nullptr;
    SkinColorButton *m_okButton = nullptr;
    QPoint m_dragOffset;
    bool m_dragging = false;
};
