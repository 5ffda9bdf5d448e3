#pragma once

#include <QAbstractButton>
#include <QColor>

// Flat button with rounded corners in one colour, lighter when hot, darker when pressed.
// Space and Enter press it when it has the focus.
class SkinColorButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit SkinColorButton(const QString &text = {}, QWidget *parent = nullptr);

    void setColor(const QColor &color);
    QColor color() const { return m_color; }
    void setRadius(int radius);
    int radius() const { return m_radius; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QColor m_color;
    int m_radius = 6;
    bool m_hot = false;
};
