#pragma once

#include <QAbstractButton>
#include <QIcon>
#include <QList>
#include <QWidget>

class QVBoxLayout;

// One row of the vertical toolbar: icon left of the text, normal/hot/pressed looks.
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

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int m_tag;
    int m_imageIndex;
    bool m_pressedLook = false;
    bool m_hot = false;
    QIcon m_icon;
    QSize m_size;
    int m_textLeft;
};

// Vertical module toolbar: one button per row, at most one pressed item.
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

private:
    QIcon iconFor(int imageIndex) const;

    QList<QIcon> m_icons;
    QList<SkinToolBarButton *> m_items;
    QVBoxLayout *m_layout = nullptr;
    int m_pressedIndex = -1;
    int m_updateDepth = 0;
    bool m_hiddenForUpdate = false;
    QSize m_itemSize;
    int m_textLeft;
};
