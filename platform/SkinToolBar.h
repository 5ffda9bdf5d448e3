#pragma once

#include <QAbstractButton>
#include <QIcon>
#include <QList>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

// One row of the vertical toolbar: icon left of the text, normal/hot/pressed looks. Reached
// by the Tab key (a click does not take the focus), pressed by Space or Enter.
class SkinToolBarButton : public QAbstractButton
{
    Q_OBJECT

public:
    SkinToolBarButton(const QString &text, int tag, int imageIndex, QWidget *parent = nullptr);

    int tag() const { return m_tag; }
    int imageIndex() const { return m_imageIndex; }
    void setPressedLook(bool pressed);
    bool pressedLook() const { return m_pressedLook; }
    void setItemIcon(const QIcon &icon);
    void setMetrics(const QSize &size, int textLeft);
    QSize sizeHint() const override;
    // Lays the text out in the pressed look's heavier face off screen, so that the face is
    // loaded and its glyphs drawn before the first click needs them.
    void preparePressedLook() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QFont textFont(bool pressed) const;
    void drawText(QPainter &painter, bool pressed) const;

    int m_tag;
    int m_imageIndex;
    bool m_pressedLook = false;
    bool m_hot = false;
    QIcon m_icon;
    QSize m_size;
    int m_textLeft;
};

// Vertical module toolbar: one button per row, at most one pressed item. However many items
// it holds, it asks its window for no more height than it gets: items below its height are
// scrolled into view by the wheel and by moving the focus (Tab, the arrow keys, Home, End).
class SkinToolBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int BarWidth = 150;
    static constexpr int ButtonHeight = 45;
    static constexpr int IconSize = 24;

    explicit SkinToolBar(QWidget *parent = nullptr);

    // Icons by image index; an item whose index is outside the list shows no icon.
    void setImageList(const QList<QIcon> &icons);
    // Button size (the bar takes its width) and where the text starts; for bars other than
    // the module toolbar, such as a dialog's page bar.
    void setItemMetrics(const QSize &size, int textLeft);
    int addItem(const QString &text, int tag, int imageIndex);
    void clear();
    // Update bracket: no repainting while items are added, and one layout for them all.
    void beginUpdate();
    void endUpdate();

    int count() const { return static_cast<int>(m_items.size()); }
    SkinToolBarButton *item(int index) const;
    int pressedIndex() const { return m_pressedIndex; }
    void setPressedIndex(int index);

Q_SIGNALS:
    void itemClicked(int index, int tag);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QIcon iconFor(int imageIndex) const;
    bool moveFocus(int from, int key);

    QList<QIcon> m_icons;
    QList<SkinToolBarButton *> m_items;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_layout = nullptr;
    int m_pressedIndex = -1;
    int m_updateDepth = 0;
    bool m_hiddenForUpdate = false;
    QSize m_itemSize;
    int m_textLeft;
};
