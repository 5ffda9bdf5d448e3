#pragma once

#include <QColor>
#include <QSizeGrip>

// Resize grip for the bottom-right corner of a frameless window, drawn as a dot triangle.
class SkinSizeGrip : public QSizeGrip
{
    Q_OBJECT

public:
    explicit SkinSizeGrip(QWidget *parent);

    void setDotColor(const QColor &color);
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_dotColor{255, 255, 255, 200};
};
