/*
 * Builds the section-steel unit-weight dialog: four tabs (H, C, Z, I-beam), each made by BuildTab
 * with four input rows, a read-only result row and a panel holding a SectionSketch drawn from
 * constant geometry tables. Each tab's widgets and its last computed texts live in a Tab record in
 * m_tabs. A key release in any input of a tab goes to that tab's handler, which calls
 * ComputeOnChange; only when the texts differ from computedTexts does it ask
 * SteelDZCalc::WeightText for the result text. The named pointer fields are copied from m_tabs
 * after all tabs are built.
 */
#include "tools/SteelDZ.h"

#include "platform/FormBuilder.h"
#include "platform/UncaughtError.h"
#include "platform/WindowLaunch.h"

#include <QFrame>
#include <QLineEdit>
#include <QPainter>
#include <QTabWidget>

#include <span>
#include <utility>

namespace {

using SteelDZCalc::Section;

// Line sketch of a section: plates as white rectangles outlined in black, thin dimension
// lines with end ticks, extension and leader lines, and the dimension letters.
struct Plate
{
    int x, y, w, h;
};
struct Segment
{
    int x1, y1, x2, y2;
};
struct Letter
{
    int x, y;
    const char *text;
};
// One set of tables per section; the spans point at the constexpr arrays below, whose coordinates
// are pixels inside the 149 by 204 sketch widget.
struct Sketch
{
    std::span<const Plate> plates;
    std::span<const Segment> dimensions; // drawn with end ticks
    std::span<const Segment> lines;      // extension and leader lines
    std::span<const Letter> letters;
    QRect rootFillet;                    // circle whose top-left quarter is the root radius; empty: none
};

constexpr int PlateThickness = 9;
// Short alias so the tables below read as plate thicknesses.
constexpr int T = PlateThickness;

// Top flange, bottom flange and the web between them: the web starts under the top flange at 49
// and is 157 - 49 = 108 high, ending on the bottom flange.
constexpr Plate HPlates[] = {{27, 40, 90, T}, {27, 157, 90, T}, {68, 40 + T, T, 157 - 40 - T}};
// Overall height from 40 to 166 (the bottom flange's underside, 157 + 9), flange width from 27 to
// 117, and the bottom flange's thickness from 157 to 166.
constexpr Segment HDims[] = {{17, 40, 17, 166}, {27, 28, 117, 28}, {125, 157, 125, 166}};
// Extension lines to each dimension end, the two short leaders at y 100 pointing at the web from
// both sides for t1, and the diagonal leader for r.
constexpr Segment HLines[] = {{14, 40, 27, 40}, {14, 166, 27, 166}, {27, 25, 27, 40}, {117, 25, 117, 40},
                              {117, 157, 128, 157}, {117, 166, 128, 166},
                              {55, 100, 68, 100}, {77, 100, 90, 100}, {81, 56, 87, 62}};
constexpr Letter HLetters[] = {{5, 96, "H"}, {68, 12, "B"}, {92, 93, "t1"}, {131, 155, "t2"}, {88, 60, "r"}};

// Web, top flange, its downturned lip, bottom flange and its upturned lip; the top lip ends at 30
// + 9 + 26 = 65, where the C dimension stops.
constexpr Plate CPlates[] = {{40, 30, T, 150}, {40 + T, 30, 66, T}, {106, 30 + T, T, 26},
                             {40 + T, 171, 66, T}, {106, 145, T, 26}};
constexpr Segment CDims[] = {{25, 30, 25, 180}, {40, 18, 115, 18}, {128, 30, 128, 65}};
constexpr Segment CLines[] = {{22, 30, 40, 30}, {22, 180, 40, 180}, {40, 15, 40, 30}, {115, 15, 115, 30},
                              {115, 30, 131, 30}, {115, 65, 131, 65}, {49, 105, 70, 105}};
constexpr Letter CLetters[] = {{13, 98, "H"}, {74, 3, "b"}, {133, 40, "C"}, {73, 98, "t"}};

// Same parts as the C section, but the bottom flange and its lip point the other way, to the left
// of the web.
constexpr Plate ZPlates[] = {{71, 30, T, 150}, {71 + T, 30, 50, T}, {121, 30 + T, T, 24},
                             {21, 171, 50, T}, {21, 147, T, 24}};
// The C dimension runs from the top flange's underside at 39 to the lip's end at 30 + 9 + 24 = 63.
constexpr Segment ZDims[] = {{138, 30, 138, 180}, {71, 18, 130, 18}, {112, 39, 112, 63}};
constexpr Segment ZLines[] = {{130, 30, 141, 30}, {80, 180, 141, 180}, {71, 15, 71, 30}, {130, 15, 130, 30},
                              {112, 63, 121, 63}, {50, 105, 71, 105}};
constexpr Letter ZLetters[] = {{128, 96, "H"}, {98, 3, "b"}, {100, 44, "C"}, {42, 98, "t"}};

constexpr Plate IPlates[] = {{40, 40, 71, T}, {40, 157, 71, T}, {71, 40 + T, T, 157 - 40 - T}};
constexpr Segment IDims[] = {{22, 40, 22, 166}, {40, 28, 111, 28}, {125, 157, 125, 166}};
constexpr Segment ILines[] = {{19, 40, 40, 40}, {19, 166, 40, 166}, {40, 25, 40, 40}, {111, 25, 111, 40},
                              {111, 157, 128, 157}, {111, 166, 128, 166},
                              {58, 100, 71, 100}, {80, 100, 93, 100}};
constexpr Letter ILetters[] = {{10, 96, "H"}, {72, 12, "b"}, {95, 93, "tw"}, {130, 150, "t"}};

// SectionSketch indexes this by Section's integer value, so the entry order must match the
// enumerators' values. The H fillet box starts at the web's right face (68 + 9 = 77) and the top
// flange's underside (40 + 9 = 49).
const Sketch Sketches[] = {
    {HPlates, HDims, HLines, HLetters, QRect(77, 49, 12, 12)},
    {CPlates, CDims, CLines, CLetters, {}},
    {ZPlates, ZDims, ZLines, ZLetters, {}},
    {IPlates, IDims, ILines, ILetters, {}},
};

class SectionSketch : public QWidget
{
public:
    // Keeps a reference into the static Sketches table, which outlives every widget.
    SectionSketch(Section section, QWidget *parent) : QWidget(parent), m_sketch(Sketches[static_cast<int>(section)]) {}

protected:
    // Plates are filled white first, so the lines drawn after them stay on top.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(Qt::black);
        painter.setBrush(Qt::white);
        for (const Plate &p : m_sketch.plates)
            painter.drawRect(p.x, p.y, p.w, p.h);
        for (const Segment &s : m_sketch.lines)
            painter.drawLine(s.x1, s.y1, s.x2, s.y2);
        for (const Segment &s : m_sketch.dimensions) {
            painter.drawLine(s.x1, s.y1, s.x2, s.y2);
            const bool vertical = s.x1 == s.x2;
            // Each end gets a 6-pixel tick across the line: the vertical H dimension at x 17 has
            // ticks from 14 to 20.
            for (const QPoint end : {QPoint(s.x1, s.y1), QPoint(s.x2, s.y2)}) {
                if (vertical)
                    painter.drawLine(end.x() - 3, end.y(), end.x() + 3, end.y());
                else
                    painter.drawLine(end.x(), end.y() - 3, end.x(), end.y() + 3);
            }
        }
        if (!m_sketch.rootFillet.isEmpty()) {
            painter.setBrush(Qt::NoBrush);
            // Angles are in sixteenths of a degree: starting at 90° (12 o'clock) and sweeping 90°
            // counterclockwise draws the top-left quarter, from the flange to the web.
            painter.drawArc(m_sketch.rootFillet, 90 * 16, 90 * 16);
        }
        QFont font = painter.font();
        font.setFamilies({QStringLiteral("Times New Roman"), QStringLiteral("serif")});
        font.setPixelSize(12);
        font.setItalic(true);
        painter.setFont(font);
        // Each letter sits left-aligned and vertically centred in a 24 by 14 box at its point.
        for (const Letter &l : m_sketch.letters)
            painter.drawText(QRect(l.x, l.y, 24, 14), Qt::AlignLeft | Qt::AlignVCenter, QLatin1String(l.text));
    }

private:
    const Sketch &m_sketch;
};

// Row geometry shared by every tab: each input row is RowStep below the one above, and the sketch
// panel sits at PanelX.
constexpr int CaptionWidth = 84;
constexpr int EditX = 88;
constexpr int EditWidth = 73;
constexpr int EditHeight = 20;
constexpr int UnitX = 164;
constexpr int RowStep = 30;
constexpr int PanelX = 208;

} // namespace

TFrmSteelDZ::TFrmSteelDZ(QWidget *parent)
    : ToolDialog(QStringLiteral("型钢单重计算"), {ClientWidth, ClientHeight}, CloseButton, parent)
{
    setObjectName(QStringLiteral("FrmSteelDZ"));
    PageControl1 = new QTabWidget(clientArea());
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(8, 8, 369, 271);
    ToolStyle::SetCompactTabs(PageControl1);
    const QString tabNames[] = {QStringLiteral("H型钢"), QStringLiteral("C型钢"), QStringLiteral("Z型钢"),
                                QStringLiteral("工字钢")};
    QWidget **pages[] = {&TabSheet1, &TabSheet2, &TabSheet3, &TabSheet4};
    for (int i = 0; i < 4; ++i) {
        *pages[i] = new QWidget;
        (*pages[i])->setObjectName(QStringLiteral("TabSheet%1").arg(i + 1));
        PageControl1->addTab(*pages[i], tabNames[i]);
    }

    // Only the H tab has this line above its inputs, which is why its rows start at 30 and the
    // other tabs' at 20.
    AddLabel(TabSheet1, QStringLiteral("计算依据：GB/T 11263-2010"), {6, 4, 200, EditHeight}, Qt::AlignLeft);
    // BuildTab also creates the sketch panel and stores it in Panel1 through its reference
    // parameter.
    m_tabs[0] = BuildTab(TabSheet1, Section::H, 30,
                         {QStringLiteral("TxtH_H"), QStringLiteral("TxtH_B"), QStringLiteral("TxtH_Tw"),
                          QStringLiteral("TxtH_T"), QStringLiteral("TxtH_ZL")},
                         {QStringLiteral("高度(H)："), QStringLiteral("宽度(B)："), QStringLiteral("腹板厚度(t1)："),
                          QStringLiteral("翼缘厚度(t2)：")},
                         Panel1, QStringLiteral("Panel1"));
    m_tabs[1] = BuildTab(TabSheet2, Section::C, 20,
                         {QStringLiteral("TxtC_H"), QStringLiteral("TxtC_B"), QStringLiteral("TxtC_C"),
                          QStringLiteral("TxtC_T"), QStringLiteral("TxtC_ZL")},
                         {QStringLiteral("H："), QStringLiteral("b："), QStringLiteral("C："), QStringLiteral("T：")},
                         Panel2, QStringLiteral("Panel2"));
    m_tabs[2] = BuildTab(TabSheet3, Section::Z, 20,
                         {QStringLiteral("TxtZ_H"), QStringLiteral("TxtZ_B"), QStringLiteral("TxtZ_C"),
                          QStringLiteral("TxtZ_T"), QStringLiteral("TxtZ_ZL")},
                         {QStringLiteral("H："), QStringLiteral("b："), QStringLiteral("C："), QStringLiteral("T：")},
                         Panel3, QStringLiteral("Panel3"));
    m_tabs[3] = BuildTab(TabSheet4, Section::IBeam, 20,
                         {QStringLiteral("TxtG_H"), QStringLiteral("TxtG_B"), QStringLiteral("TxtG_TW"),
                          QStringLiteral("TxtG_T"), QStringLiteral("TxtG_ZL")},
                         {QStringLiteral("外包高(H)："), QStringLiteral("翼缘宽(b)："), QStringLiteral("腹板厚度(tw)："),
                          QStringLiteral("翼板厚度(t)：")},
                         Panel4, QStringLiteral("Panel4"));

    // All four inputs of a tab share one handler; each input's lambda captures the member pointer
    // by value.
    auto bind = [this](const Tab &tab, void (TFrmSteelDZ::*handler)()) {
        for (QLineEdit *input : tab.inputs)
            OnKeyRelease(input, [this, handler] { (this->*handler)(); });
    };
    bind(m_tabs[0], &TFrmSteelDZ::TxtH_HKeyUp);
    bind(m_tabs[1], &TFrmSteelDZ::TxtC_HKeyUp);
    bind(m_tabs[2], &TFrmSteelDZ::TxtZ_HKeyUp);
    bind(m_tabs[3], &TFrmSteelDZ::TxtG_HKeyUp);

    // The named fields are copied from m_tabs after BuildTab, so they stay null until this point.
    TxtH_H = m_tabs[0].inputs[0];
    TxtH_B = m_tabs[0].inputs[1];
    TxtH_Tw = m_tabs[0].inputs[2];
    TxtH_T = m_tabs[0].inputs[3];
    TxtH_ZL = m_tabs[0].result;
    TxtC_H = m_tabs[1].inputs[0];
    TxtC_B = m_tabs[1].inputs[1];
    TxtC_C = m_tabs[1].inputs[2];
    TxtC_T = m_tabs[1].inputs[3];
    TxtC_ZL = m_tabs[1].result;
    TxtZ_H = m_tabs[2].inputs[0];
    TxtZ_B = m_tabs[2].inputs[1];
    TxtZ_C = m_tabs[2].inputs[2];
    TxtZ_T = m_tabs[2].inputs[3];
    TxtZ_ZL = m_tabs[2].result;
    TxtG_H = m_tabs[3].inputs[0];
    TxtG_B = m_tabs[3].inputs[1];
    TxtG_TW = m_tabs[3].inputs[2];
    TxtG_T = m_tabs[3].inputs[3];
    TxtG_ZL = m_tabs[3].result;

    // Keyboard order: the inputs from top to bottom, then the result; on the I-beam tab the
    // result comes before the flange thickness.
    const std::array<QWidget *, 5> orders[] = {
        {TxtH_H, TxtH_B, TxtH_Tw, TxtH_T, TxtH_ZL},
        {TxtC_H, TxtC_B, TxtC_C, TxtC_T, TxtC_ZL},
        {TxtZ_H, TxtZ_B, TxtZ_C, TxtZ_T, TxtZ_ZL},
        {TxtG_H, TxtG_B, TxtG_TW, TxtG_ZL, TxtG_T},
    };
    for (const auto &order : orders)
        for (std::size_t i = 1; i < order.size(); ++i)
            setTabOrder(order[i - 1], order[i]);

    PageControl1->setCurrentIndex(0);
    // Typing starts in the first input, not on the tab bar.
    TxtH_H->setFocus();
}

TFrmSteelDZ::Tab TFrmSteelDZ::BuildTab(QWidget *page, Section section, int firstRow,
                                      const std::array<QString, 5> &names,
                                      const std::array<QString, 4> &captions, QFrame *&panel,
                                      const QString &panelName)
{
    // computedTexts start as four empty strings, so a key release while all four boxes are still
    // empty computes nothing.
    Tab tab{section, {}, nullptr, {}};
    for (std::size_t i = 0; i < 4; ++i) {
        const int y = firstRow + static_cast<int>(i) * RowStep;
        tab.inputs[i] = AddField<QLineEdit>(page, names[i], captions[i], {EditX, y, EditWidth, EditHeight}, CaptionWidth);
        AddLabel(page, QStringLiteral("(mm)"), {UnitX, y, 36, EditHeight}, Qt::AlignLeft);
    }
    // The result row sits 14 pixels below where a fifth input would be: with firstRow 30 the
    // inputs are at 30, 60, 90 and 120 and the result at 164.
    const int resultY = firstRow + 4 * RowStep + 14;
    tab.result =
        AddField<QLineEdit>(page, names[4], QStringLiteral("理论重量："), {EditX, resultY, EditWidth, EditHeight}, CaptionWidth);
    tab.result->setReadOnly(true);
    ToolStyle::SetEditColor(tab.result, ToolStyle::InfoBackground);
    AddLabel(page, QStringLiteral("(Kg/m)"), {UnitX, resultY, 44, EditHeight}, Qt::AlignLeft);

    panel = new QFrame(page);
    panel->setObjectName(panelName);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setGeometry(PanelX, 8, 151, 206);
    auto *sketch = new SectionSketch(section, panel);
    sketch->setGeometry(1, 1, 149, 204);
    return tab;
}

std::array<QString, 4> TFrmSteelDZ::Texts(const Tab &tab)
{
    std::array<QString, 4> texts;
    for (std::size_t i = 0; i < texts.size(); ++i)
        texts[i] = tab.inputs[i]->text();
    return texts;
}

void TFrmSteelDZ::CalcSection(const Tab &tab)
{
    // When WeightText returns no value, the result box keeps its text.
    if (const std::optional<QString> result = SteelDZCalc::WeightText(tab.section, Texts(tab)))
        tab.result->setText(*result);
}

void TFrmSteelDZ::CalcHSection()
{
    CalcSection(m_tabs[0]);
}

void TFrmSteelDZ::CalcCSection()
{
    CalcSection(m_tabs[1]);
}

void TFrmSteelDZ::CalcZSection()
{
    CalcSection(m_tabs[2]);
}

void TFrmSteelDZ::CalcIBeam()
{
    CalcSection(m_tabs[3]);
}

// The result depends on the tab's texts alone: a key release that leaves them as they were
// at the last computation (End, Home, an arrow, Ctrl+A) computes nothing, so an overflow
// reported once is not reported again. Text pasted with the mouse counts at the next key
// release. An evaluator error is reported like any error nobody caught; the result box keeps
// its text.
void TFrmSteelDZ::ComputeOnChange(Tab &tab)
{
    std::array<QString, 4> texts = Texts(tab);
    if (texts == tab.computedTexts)
        return;
    // Stored before computing, so a computation that throws still records the texts it was given.
    tab.computedTexts = std::move(texts);
    RunGuarded([this, &tab] { CalcSection(tab); });
}

// The handlers index m_tabs in the constructor's order: 0 H, 1 C, 2 Z, 3 I-beam.
void TFrmSteelDZ::TxtH_HKeyUp()
{
    ComputeOnChange(m_tabs[0]);
}

void TFrmSteelDZ::TxtC_HKeyUp()
{
    ComputeOnChange(m_tabs[1]);
}

void TFrmSteelDZ::TxtZ_HKeyUp()
{
    ComputeOnChange(m_tabs[2]);
}

void TFrmSteelDZ::TxtG_HKeyUp()
{
    ComputeOnChange(m_tabs[3]);
}

void ShowSteelDZForm()
{
    LaunchModal<TFrmSteelDZ>();
}
