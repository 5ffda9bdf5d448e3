#pragma once

#include <QColor>
#include <QWidget>

// Plain panel: white by default, or filled with the caption colour (top and status bars).
class SkinPanel : public QWidget
{
    Q_OBJECT

public:
    explicit SkinPanel(QWidget *parent = nullptr);

    void setUseCaptionColor(bool use);
    bool useCaptionColor() const { return m_useCaptionColor; }
    void setColor(const QColor &color);
    QColor color() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_useCaptionColor = false;
    QColor m_color;
};
