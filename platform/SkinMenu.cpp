/*
 * A pop-up menu whose white face and glyph bar are painted by hand, while a style sheet styles the
 * items, separators, indicators and arrows. The sheet is built in each menu's constructor from the
 * shared colours and the class's layout constants. Submenus made through addSkinMenu run the same
 * constructor, so they look the same.
 */
#include "platform/SkinMenu.h"

#include "platform/SkinStyle.h"

#include <QPainter>

namespace {

const QColor FrameColor{197, 214, 236};
const QColor SeparatorColor{226, 232, 240};
const QColor HotColor{232, 241, 252};

QString MenuStyleSheet()
{
    const QString caption = SkinStyle::CaptionColor.name();
    const QString text = SkinStyle::TextColor.name();
    // The face is painted in paintEvent (it holds the glyph bar); the sheet draws the items.
    return QStringLiteral(
               "QMenu { background: transparent; border: 1px solid %1; padding: %5px 0px; }"
               "QMenu::item { background: transparent; color: %2; padding: 6px 28px 6px %6px; }"
               "QMenu::item:selected { background: %3; color: %4; }"
               "QMenu::item:disabled { color: #A0A8B4; }"
               "QMenu::icon { padding-left: 12px; }"
               "QMenu::separator { height: 1px; background: %7; margin: 4px 8px 4px %6px; }"
               "QMenu::indicator { width: 14px; height: 14px; left: 12px; }"
               "QMenu::right-arrow { width: 8px; height: 8px; right: 10px; }")
        .arg(FrameColor.name(), text, HotColor.name(), caption, QString::number(SkinMenu::BorderOffset - 4),
             QString::number(SkinMenu::GlyphBarWidth + 6), SeparatorColor.name());
}

} // namespace

SkinMenu::SkinMenu(QWidget *parent)
    : QMenu(parent)
{
    setFont(SkinStyle::UiFont(9));
    setStyleSheet(MenuStyleSheet());
}

SkinMenu *SkinMenu::addSkinMenu(const QString &title)
{
    // The submenu is parented to this menu, so Qt deletes it together with this menu.
    auto *menu = new SkinMenu(this);
    menu->setTitle(title);
    addMenu(menu);
    return menu;
}

void SkinMenu::paintEvent(QPaintEvent *event)
{
    {
        QPainter painter(this);
        painter.fillRect(rect(), SkinStyle::ClientColor);
        // The bar starts at (1,1) and is two pixels shorter than the menu, so the sheet's 1px
        // border stays visible on the left, top and bottom.
        painter.fillRect(QRect(1, 1, GlyphBarWidth, height() - 2), SkinStyle::PanelColor);
    }
    QMenu::paintEvent(event);
}
