/*
 * Builds the About box and wires up its actions. The constructor lays out the fixed-size form
 * through BuildControls, then fills in the version through FormCreate. paintEvent draws the
 * background picture over the upper client area, above the panel that holds the maker's lines, the
 * link, the disclaimer and the OK button. The OK button and the link run their handlers through
 * RunGuarded, and ShowAboutForm opens the box modally.
 */
#include "app/About.h"

#include "platform/BrowserLink.h"
#include "platform/SkinColorButton.h"
#include "platform/SkinLinkLabel.h"
#include "platform/SkinPanel.h"
#include "platform/SkinStyle.h"
#include "platform/UncaughtError.h"
#include "platform/WindowLaunch.h"
#include "resources/Pictures.h"
#include "service/PubModule.h"

#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSvgRenderer>

namespace {

// Height of the lower panel; the picture gets the client height left above it, 278 - 158 = 120
// pixels.
constexpr int PanelHeight = 158;

} // namespace

const QString TFrmABOUT::MakerSite = QStringLiteral("https://www.example.com/");

TFrmABOUT::TFrmABOUT()
{
    setObjectName(QStringLiteral("FrmABOUT"));
    BuildControls();
    // FormCreate must run after BuildControls because it writes into the version label created
    // there.
    FormCreate();
}

void TFrmABOUT::BuildControls()
{
    setWindowTitle(QStringLiteral("关于"));
    setCaption(QStringLiteral("关于"));
    captionLabel()->setObjectName(QStringLiteral("MlSkinNCLabel1"));
    captionLabel()->move(15, 5);
    setCaptionColor(SkinStyle::FromTColor(13202264));
    setCaptionButtons(CloseButton);
    setResizable(false);
    // The outer size adds the caption bar to the client size: 383 by 278 + CaptionHeight.
    setFixedSize(ClientWidth, ClientHeight + CaptionHeight);
    setCursor(Qt::PointingHandCursor);
    // The picture is painted by the form; the client area only holds the controls.
    clientArea()->setAutoFillBackground(false);

    MlSkinLblSysVer = new QLabel(QStringLiteral("版本："), clientArea());
    MlSkinLblSysVer->setObjectName(QStringLiteral("MlSkinLblSysVer"));
    MlSkinLblSysVer->setStyleSheet(QStringLiteral("color: white;"));
    // Placed over the painted picture; FormCreate completes its text with the version.
    MlSkinLblSysVer->move(307, 94);

    MlSkinPanel1 = new SkinPanel(clientArea());
    MlSkinPanel1->setObjectName(QStringLiteral("MlSkinPanel1"));
    // Anchored to the client area's bottom at y = 278 - 158 = 120, across the full width.
    MlSkinPanel1->setGeometry(0, ClientHeight - PanelHeight, ClientWidth, PanelHeight);

    const QString muted = QStringLiteral("color: %1;").arg(SkinStyle::TextColor.name());
    MlSkinLabel2 = new QLabel(QStringLiteral("澄峰软件（示例厂商，仅作演示）"), MlSkinPanel1);
    MlSkinLabel2->setObjectName(QStringLiteral("MlSkinLabel2"));
    MlSkinLabel2->setStyleSheet(muted);
    MlSkinLabel2->setGeometry(16, 10, 350, 18);
    MlSkinLabel1 = new QLabel(QStringLiteral("地址：示例市示例路 1 号　电话：000-00000000"), MlSkinPanel1);
    MlSkinLabel1->setObjectName(QStringLiteral("MlSkinLabel1"));
    MlSkinLabel1->setStyleSheet(muted);
    MlSkinLabel1->setGeometry(16, 30, 350, 18);
    MlSkinLabel3 = new SkinLinkLabel(MakerSite, MlSkinPanel1);
    MlSkinLabel3->setObjectName(QStringLiteral("MlSkinLabel3"));
    MlSkinLabel3->setTextColor(SkinStyle::FromTColor(15378491));
    MlSkinLabel3->setHoverColor(SkinStyle::CaptionDarkColor);
    QFont linkFont = MlSkinLabel3->font();
    linkFont.setUnderline(true);
    MlSkinLabel3->setFont(linkFont);
    MlSkinLabel3->setCursor(Qt::PointingHandCursor);
    MlSkinLabel3->setGeometry(16, 50, 250, 18);

    MlSkinMemo1 = new QPlainTextEdit(MlSkinPanel1);
    MlSkinMemo1->setObjectName(QStringLiteral("MlSkinMemo1"));
    MlSkinMemo1->setFrameShape(QFrame::NoFrame);
    MlSkinMemo1->setReadOnly(true);
    MlSkinMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MlSkinMemo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MlSkinMemo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    MlSkinMemo1->document()->setDocumentMargin(0);
    MlSkinMemo1->setFont(SkinStyle::UiFont(8));
    MlSkinMemo1->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: #787F8C; }"));
    MlSkinMemo1->setPlainText(QStringLiteral("免责条款：我们在任何情况下不对任何结果的、间接、附带的损\n"
                                             "失或利润损失承担责任,任何通过本软件服务取得的信息资料的可\n"
                                             "靠性取决于用户自己，用户自己承担所有风险和责任。"));
    // The text has explicit line breaks and the memo has no wrapping and no scroll bars, so the
    // 54-pixel height must hold all three lines.
    MlSkinMemo1->setGeometry(16, 72, 350, 54);
    MlSkinMemo1->viewport()->setCursor(Qt::PointingHandCursor);
    // A text to read, not to edit: the focus would vanish in it.
    MlSkinMemo1->setFocusPolicy(Qt::NoFocus);

    BtnOK = new SkinColorButton(QStringLiteral("确定(&O)"), MlSkinPanel1);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setFont(SkinStyle::UiFont(9));
    BtnOK->setRadius(3);
    BtnOK->setGeometry(280, 128, 75, 25);

    // Enter and Escape both close the box through its only button, which has the focus.
    setDefaultButton(BtnOK);
    setCancelButton(BtnOK);
    BtnOK->setFocus();
    connect(BtnOK, &QAbstractButton::clicked, this, [this] { RunGuarded([this] { BtnOKClick(); }); });
    connect(MlSkinLabel3, &SkinLinkLabel::clicked, this, [this] { RunGuarded([this] { MlSkinLabel3Click(); }); });

    // Centred after the fixed size is set, so the centring uses the final size.
    centreOnScreen();
}

void TFrmABOUT::FormCreate()
{
    MlSkinLblSysVer->setText(QStringLiteral("版本：") + PubModule::SoftVersion());
    // adjustSize widens the label to fit the full version text, which is longer than the
    // placeholder it was placed with.
    MlSkinLblSysVer->adjustSize();
}

void TFrmABOUT::paintEvent(QPaintEvent *event)
{
    SkinForm::paintEvent(event);
    QPainter painter(this);
    // The SVG is parsed again on every paint and scaled into 383 by 120 just below the caption,
    // behind a client area that does not fill its own background.
    QSvgRenderer picture(QString::fromLatin1(Pictures::AboutBackground));
    picture.render(&painter, QRectF(0, CaptionHeight, ClientWidth, ClientHeight - PanelHeight));
}

void TFrmABOUT::BtnOKClick()
{
    close();
}

void TFrmABOUT::MlSkinLabel3Click()
{
    // Opens the same address that the link label shows.
    OpenInBrowser(MakerSite);
}

void ShowAboutForm()
{
    LaunchModal<TFrmABOUT>();
}
