/*
 * Builds the bored-pile calculator: one tab of inputs, read-only results, four copy buttons, and a
 * sketch panel with white captions over a rendered picture. A key release in an input runs its
 * handler, which reads field texts with ReadNumber, evaluates PegCalc formulas and writes the
 * results through SetField. The backfill depth TxtZSD is both a result and an input: writing it
 * fires its textChanged handler, which recomputes the drill and backfill volumes. m_settingField
 * and m_changeError carry an error thrown in that nested handler out of SetField, so the guarded
 * computation that wrote the text ends and reports it.
 */
#include "tools/Peg.h"

#include "platform/FormBuilder.h"
#include "platform/NumberText.h"
#include "platform/UncaughtError.h"
#include "platform/WindowLaunch.h"
#include "tools/PegCalc.h"

#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QTabWidget>
#include <QToolButton>

#include <utility>

namespace {

const QString SketchPicture = QStringLiteral(":/tools/pile.svg");
const QString CopyPicture = QStringLiteral(":/tools/copy.svg");
constexpr int FieldHeight = 20;
constexpr int CaptionWidth = 128;

// Puts a navy label at (x, y) and a horizontal rule beside it, starting at lineX and set at the
// label's vertical middle, one pixel up.
void AddHeading(QWidget *page, const QString &text, int x, int y, int lineX, int lineWidth)
{
    QLabel *heading = AddLabel(page, text, x, y);
    QPalette pal = heading->palette();
    pal.setColor(QPalette::WindowText, ToolStyle::Navy);
    heading->setPalette(pal);
    AddLine(page, lineX, y + heading->height() / 2 - 1, lineWidth);
}

// Result fields can't be typed into and get the info background, which marks them as computed.
void MakeResult(QLineEdit *edit)
{
    edit->setReadOnly(true);
    ToolStyle::SetEditColor(edit, ToolStyle::InfoBackground);
}

// The pixmap is filled black before the SVG is rendered, so whatever the picture leaves
// transparent shows black behind the white captions laid over it.
QPixmap SketchPixmap()
{
    QSvgRenderer renderer(SketchPicture);
    QPixmap pixmap(172, 222);
    pixmap.fill(Qt::black);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

} // namespace

TFrmPeg::TFrmPeg(QWidget *parent)
    : ToolDialog(QStringLiteral("桩"), {ClientWidth, ClientHeight}, CloseButton, parent)
{
    setObjectName(QStringLiteral("FrmPeg"));
    PageControl1 = new QTabWidget(clientArea());
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(8, 8, 397, 460);
    ToolStyle::SetCompactTabs(PageControl1);
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    PageControl1->addTab(TabSheet1, QStringLiteral("打桩计算"));
    QWidget *page = TabSheet1;

    AddHeading(page, QStringLiteral("桩参数"), 16, 7, 58, 148);
    TxtZS = AddField<QLineEdit>(page, "TxtZS", QStringLiteral("桩数(根)："), {117, 27, 80, FieldHeight}, CaptionWidth);
    TxtZD = AddField<QLineEdit>(page, "TxtZD", QStringLiteral("桩径(m)："), {117, 59, 80, FieldHeight}, CaptionWidth);
    TxtZYXC = AddField<QLineEdit>(page, "TxtZYXC", QStringLiteral("有效桩长(m)："), {117, 91, 80, FieldHeight}, CaptionWidth);
    TxtZZCD = AddField<QLineEdit>(page, "TxtZZCD", QStringLiteral("加灌长度(m)："), {117, 124, 80, FieldHeight}, CaptionWidth);
    TxytZRYC = AddField<QLineEdit>(page, "TxytZRYC", QStringLiteral("入岩桩长度(m)："), {117, 157, 80, FieldHeight}, CaptionWidth);
    TxtZSD = AddField<QLineEdit>(page, "TxtZSD", QStringLiteral("桩孔填土深度(m)："), {117, 191, 80, FieldHeight}, CaptionWidth);
    AddHeading(page, QStringLiteral("标高"), 16, 220, 58, 303);
    TxtZDBG = AddField<QLineEdit>(page, "TxtZDBG", QStringLiteral("桩顶标高(m)："), {169, 238, 191, FieldHeight}, CaptionWidth);
    TXTZRBG = AddField<QLineEdit>(page, "TXTZRBG", QStringLiteral("自然地坪标高(m)："), {169, 267, 191, FieldHeight}, CaptionWidth);
    AddHeading(page, QStringLiteral("工程量"), 18, 294, 60, 303);
    TxtRFL = AddField<QLineEdit>(page, "TxtRFL", QStringLiteral("打钻孔桩方量(m3)："), {169, 312, 191, FieldHeight}, CaptionWidth);
    TxtRGZL = AddField<QLineEdit>(page, "TxtRGZL", QStringLiteral("桩芯砼灌注量(m3)："), {169, 342, 191, FieldHeight}, CaptionWidth);
    TxtRTTL = AddField<QLineEdit>(page, "TxtRTTL", QStringLiteral("桩孔填土量(m3)："), {169, 374, 192, FieldHeight}, CaptionWidth);
    TxtRZJL = AddField<QLineEdit>(page, "TxtRZJL", QStringLiteral("入岩桩增加费(m3)："), {169, 405, 192, FieldHeight}, CaptionWidth);
    // TxtZSD is read-only like the results: only CalcBackfillDepth fills it, from the two levels
    // and the extra pour length.
    for (QLineEdit *result : {TxtZSD, TxtRFL, TxtRGZL, TxtRTTL, TxtRZJL})
        MakeResult(result);

    // The copy buttons have no action bound to them.
    const int buttonY[] = {312, 340, 374, 403};
    // Addresses of the member pointers, so the loop stores each new button in its named field.
    QToolButton **buttons[] = {&SpeedButton1, &SpeedButton2, &SpeedButton3, &SpeedButton4};
    for (int i = 0; i < 4; ++i) {
        auto *button = new QToolButton(page);
        button->setObjectName(QStringLiteral("SpeedButton%1").arg(i + 1));
        button->setAutoRaise(true);
        button->setGeometry(363, buttonY[i], 23, 22);
        button->setIcon(QIcon(CopyPicture));
        button->setToolTip(QStringLiteral("将当前行结果复制到剪贴板中"));
        button->setFocusPolicy(Qt::NoFocus);
        *buttons[i] = button;
    }

    Panel1 = new QFrame(page);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setGeometry(211, 3, 174, 211);
    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1->setGeometry(1, 1, 172, 209);
    Image1->setPixmap(SketchPixmap());
    struct Caption
    {
        const char16_t *text;
        int x, y;
    };
    constexpr Caption captions[] = {{u"自然地坪标高", 92, 5}, {u"填土深度", 3, 42},  {u"桩顶标高", 118, 67},
                                    {u"加灌长度", 3, 73},     {u"有效桩长", 3, 124}, {u"入岩深度", 40, 168},
                                    {u"桩径", 92, 192}};
    // Labels created after Image1 stack above it; the translucent background lets the picture show
    // through around the white text.
    for (const Caption &c : captions) {
        QLabel *label = AddLabel(Panel1, QString::fromUtf16(c.text), c.x, c.y);
        label->setAttribute(Qt::WA_TranslucentBackground);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(pal);
    }

    QWidget *const order[] = {TxtZS,   TxtZD,  TxtZYXC, TxtZZCD, TxytZRYC, TxtZDBG,
                              TXTZRBG, TxtRFL, TxtRGZL, TxtRTTL, TxtRZJL,  TxtZSD};
    // Links each widget to the next: inputs first, then the results, with TxtZSD last.
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    OnKeyRelease(TxtZS, [this] { TxtZSKeyUp(); });
    OnKeyRelease(TxtZD, [this] { TxtZDKeyUp(); });
    OnKeyRelease(TxtZYXC, [this] { TxtZYXCKeyUp(); });
    OnKeyRelease(TxtZZCD, [this] { TxtZZCDKeyUp(); });
    OnKeyRelease(TxytZRYC, [this] { TxytZRYCKeyUp(); });
    OnKeyRelease(TxtZDBG, [this] { TxtZDBGKeyUp(); });
    OnKeyRelease(TXTZRBG, [this] { TXTZRBGKeyUp(); });
    // TxtZSD gets no typing since it is read-only, so its handler runs on textChanged, which
    // SetField triggers. While a SetField is on the stack the error is kept for it to rethrow;
    // otherwise it goes to the uncaught-error report.
    connect(TxtZSD, &QLineEdit::textChanged, this, [this] {
        try {
            TxtZSDChange();
        } catch (...) {
            if (m_settingField)
                m_changeError = std::current_exception();
            else
                HandleUncaughtError(std::current_exception());
        }
    });
    // Typing starts in the first input, not on the tab bar.
    TxtZS->setFocus();
}

void TFrmPeg::SetField(QLineEdit *field, const QString &text)
{
    // Equal text returns before setText, so no change handler runs and nothing can be rethrown.
    if (field->text() == text)
        return;
    // Remembers whether an outer SetField is already running; only the outermost one rethrows,
    // after every nested write is done.
    const bool nested = std::exchange(m_settingField, true);
    field->setText(text);
    m_settingField = nested;
    // Exchanging with nullptr clears the stored error for later calls. Trace: TxtZZCDKeyUp writes
    // TxtZSD, its handler throws in CalcDrillVolume, the error is stored, rethrown here, and
    // RunGuarded reports it before the key handler's own drill and pour steps run.
    if (m_changeError && !nested)
        std::rethrow_exception(std::exchange(m_changeError, nullptr));
}

// E.g. top level 3.0, ground level 1.2 and extra length 0.8 give a depth of 1.0. Writing it fires
// TxtZSD's change handler, so the drill and backfill volumes follow.
void TFrmPeg::CalcBackfillDepth()
{
    const long double Ht = ReadNumber(TxtZDBG->text());
    const long double Hg = ReadNumber(TXTZRBG->text());
    const long double La = ReadNumber(TxtZZCD->text());
    SetField(TxtZSD, PegCalc::FieldText(PegCalc::BackfillDepth(Ht, Hg, La)));
}

// E.g. D 0.8, N 10, L 12, La 0.5: Area is 0.4 * 0.4 * 3.1416 = 0.502656, times 10 times 12.5 gives
// 62.832.
void TFrmPeg::CalcPourVolume()
{
    SetField(TxtRGZL, PegCalc::FieldText(PegCalc::PourVolume(ReadNumber(TxtZD->text()), ReadNumber(TxtZS->text()),
                                                             ReadNumber(TxtZYXC->text()),
                                                             ReadNumber(TxtZZCD->text()))));
}

// Reads TxtZSD's current text, so it uses the last depth written there.
void TFrmPeg::CalcDrillVolume()
{
    SetField(TxtRFL, PegCalc::FieldText(PegCalc::DrillVolume(
                         ReadNumber(TxtZD->text()), ReadNumber(TxtZS->text()), ReadNumber(TxtZYXC->text()),
                         ReadNumber(TxtZZCD->text()), ReadNumber(TxtZSD->text()))));
}

void TFrmPeg::CalcBackfillVolume()
{
    SetField(TxtRTTL, PegCalc::FieldText(PegCalc::BackfillVolume(ReadNumber(TxtZD->text()),
                                                                 ReadNumber(TxtZS->text()),
                                                                 ReadNumber(TxtZSD->text()))));
}

void TFrmPeg::CalcRockVolume()
{
    SetField(TxtRZJL, PegCalc::FieldText(PegCalc::RockVolume(ReadNumber(TxtZD->text()), ReadNumber(TxtZS->text()),
                                                             ReadNumber(TxytZRYC->text()))));
}

// Each handler's body runs guarded: an overflow from enormous inputs is reported like any
// error nobody caught and ends the handler; fields not yet written keep their texts.
void TFrmPeg::TxtZSKeyUp()
{
    // Count and diameter enter all four volumes, but not the backfill depth.
    RunGuarded([this] {
        CalcDrillVolume();
        CalcPourVolume();
        CalcBackfillVolume();
        CalcRockVolume();
    });
}

void TFrmPeg::TxtZDKeyUp()
{
    TxtZSKeyUp();
}

// The effective length enters only the drill and pour volumes.
void TFrmPeg::TxtZYXCKeyUp()
{
    RunGuarded([this] {
        CalcDrillVolume();
        CalcPourVolume();
    });
}

// The depth goes first so that the drill volume, computed both in TxtZSD's handler and here, reads
// the new depth.
void TFrmPeg::TxtZZCDKeyUp()
{
    RunGuarded([this] {
        CalcBackfillDepth();
        CalcDrillVolume();
        CalcPourVolume();
    });
}

void TFrmPeg::TxytZRYCKeyUp()
{
    RunGuarded([this] { CalcRockVolume(); });
}

// Either level changes only the depth; the volumes follow through TxtZSD's change handler.
void TFrmPeg::TxtZDBGKeyUp()
{
    RunGuarded([this] { CalcBackfillDepth(); });
}

void TFrmPeg::TXTZRBGKeyUp()
{
    TxtZDBGKeyUp();
}

// Not guarded itself: the lambda bound in the constructor catches its errors.
void TFrmPeg::TxtZSDChange()
{
    CalcDrillVolume();
    CalcBackfillVolume();
}

void ShowPegForm()
{
    LaunchModal<TFrmPeg>();
}
