#pragma once

#include <QMenu>

// Pop-up menu painted to match the skin: white face, a light glyph bar behind the 16 x 16
// icons, the caption colour on the hot item. Captions keep their "&" accelerators.
class SkinMenu : public QMenu
{
    Q_OBJECT

public:
    static constexpr int GlyphBarWidth = 40;
    static constexpr int BorderOffset = 8;

    explicit SkinMenu(QWidget *parent = nullptr);

    // A submenu with the same look, owned by this menu.
    SkinMenu *addSkinMenu(const QString &title);

protected:
    void paintEvent(QPaintEvent *event) override;
};
