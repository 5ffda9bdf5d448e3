#pragma once

#include <QColor>
#include <QLabel>

// A one-line text link: white text that takes the hover colour under the mouse.
class SkinLinkLabel : public QLabel
{
    Q_OBJECT

public:
    explicit SkinLinkLabel(const QString &text = {}, QWidget *parent = nullptr);

    void setTextColor(const QColor &color);
    void setHoverColor(const QColor &color);
    QColor hoverColor() const { return m_hoverColor; }
    bool isHot() const { return m_hot; }
    // Free number the owner keeps with the link (for instance a list index).
    void setTag(int tag) { m_tag = tag; }
    int tag() const { return m_tag; }

Q_SIGNALS:
    void clicked();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void applyColor();

    QColor m_textColor{Qt::white};
    QColor m_hoverColor;
    bool m_hot = false;
    int m_tag = 0;
};
