/*
 * Hosts the game window. TFrmGobang owns the board, the random source and the blink timer.
 * GobangBoardView paints the board and passes presses to FormMouseDown, which places the user's
 * stone, checks for a win or a draw, lets the computer move and checks again. The two buttons
 * start a new game; BtnCom also places a first computer stone in the central block. After a win,
 * FGameOver makes presses do nothing, and ShanShuoTimer drives BlinkStep until NewGame stops it.
 * Every press, click and tick runs through RunGuarded.
 */
#include "game/Gobang.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

#include "platform/SkinMessageBox.h"
#include "platform/SkinPanel.h"
#include "platform/SkinStyle.h"
#include "platform/UncaughtError.h"
#include "platform/WindowLaunch.h"

// Set to nullptr by closeEvent, and by QPointer itself when the window is freed.
QPointer<TFrmGobang> FrmGobang;

const QString TFrmGobang::UserWinsText = QStringLiteral("很高兴,您获胜了!");
const QString TFrmGobang::UserWinsCaption = QStringLiteral("祝贺");
const QString TFrmGobang::ComputerWinsText = QStringLiteral("很抱歉,您输了!再来一局试试？");
const QString TFrmGobang::ComputerWinsCaption = QStringLiteral("提示");
const QString TFrmGobang::DrawText = QStringLiteral("平局");
const QString TFrmGobang::DrawCaption = QStringLiteral("提示");

namespace {

const QColor BoardColor(200, 200, 0);

} // namespace

// The client area below the caption bar: the board is painted on it and presses on it are
// moves; the two panels lie on top of it.
class GobangBoardView : public QWidget
{
public:
    explicit GobangBoardView(TFrmGobang &form, QWidget *parent) : QWidget(parent), m_form(form)
    {
        setObjectName(QStringLiteral("BoardView"));
        // PaintBoard fills the whole client rectangle, so Qt need not clear the background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        TFrmGobang::PaintBoard(painter, m_form.board());
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        const QPoint at = event->position().toPoint();
        RunGuarded([this, at] { m_form.FormMouseDown(at.x(), at.y()); });
    }

private:
    TFrmGobang &m_form;
};

TFrmGobang::TFrmGobang(RandomDraw random)
    : m_random(std::move(random))
{
    setObjectName(QStringLiteral("FrmGobang"));
    setCaption(QStringLiteral("澄峰五子棋"));
    setWindowTitle(caption());
    setWindowIcon(QIcon(QStringLiteral(":/game/icon.svg")));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setCaptionButtons(CloseButton);
    setResizable(false);
    setClosesOnEscape(true);
    // The window height adds the caption bar to the client area.
    setFixedSize(ClientWidth, ClientHeight + CaptionHeight);

    auto *layout = new QHBoxLayout(clientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new GobangBoardView(*this, clientArea());
    m_view->setFixedSize(ClientWidth, ClientHeight);
    layout->addWidget(m_view);

    Panel2 = new SkinPanel(m_view);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setColor(SkinStyle::PanelColor);
    Panel2->setGeometry(0, 0, ClientWidth, TopPanelHeight);
    // The panels cover the board's edges; a press on them is no move.
    Panel2->setAttribute(Qt::WA_NoMousePropagation);
    auto makeButton = [this](const char *name, const QString &text, const QString &glyph, int left) {
        auto *button = new QToolButton(Panel2);
        button->setObjectName(QLatin1String(name));
        button->setText(text);
        button->setIcon(QIcon(glyph));
        button->setIconSize(QSize(16, 16));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        // The buttons sit at x 13 and 103, each 84 pixels wide.
        button->setGeometry(left, 2, 84, 22);
        return button;
    };
    BtnUser = makeButton("BtnUser", QStringLiteral("用户先下"), QStringLiteral(":/game/user.svg"), 13);
    BtnCom = makeButton("BtnCom", QStringLiteral("电脑先下"), QStringLiteral(":/game/computer.svg"), 103);

    Panel1 = new SkinPanel(m_view);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setColor(SkinStyle::PanelColor);
    // The bottom panel starts at y 531 (591 - 60), below the last grid line at 525.
    Panel1->setGeometry(0, ClientHeight - BottomPanelHeight, ClientWidth, BottomPanelHeight);
    Panel1->setAttribute(Qt::WA_NoMousePropagation);
    auto *bannerLayout = new QHBoxLayout(Panel1);
    bannerLayout->setContentsMargins(0, 0, 0, 0);
    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setPixmap(QIcon(QStringLiteral(":/game/banner.svg")).pixmap(QSize(538, 60)));
    bannerLayout->addWidget(Image1);

    // Started only when a game is won.
    ShanShuoTimer = new QTimer(this);
    ShanShuoTimer->setObjectName(QStringLiteral("ShanShuoTimer"));
    ShanShuoTimer->setInterval(BlinkInterval);

    connect(BtnUser, &QToolButton::clicked, this, [this] { RunGuarded([this] { BtnUserClick(); }); });
    connect(BtnCom, &QToolButton::clicked, this, [this] { RunGuarded([this] { BtnComClick(); }); });
    connect(ShanShuoTimer, &QTimer::timeout, this, [this] { RunGuarded([this] { ShanShuoTimerTimer(); }); });

    // Runs last because NewGame uses the timer and the view.
    FormCreate();
}

TFrmGobang::~TFrmGobang() = default;

QWidget *TFrmGobang::boardView() const
{
    return m_view;
}

void TFrmGobang::FormCreate()
{
    FGameOver = 1;
    // An empty std::function means no source was passed in.
    if (!m_random)
        m_random = ClockSeededRandom();
    NewGame();
}

void TFrmGobang::NewGame()
{
    FGameOver = 0;
    m_board.Clear();
    // Stops any blinking from the last game and resets the blink phase.
    ShanShuoTimer->stop();
    FBlinkHidden = 0;
    DrawBoard();
}

void TFrmGobang::BtnUserClick()
{
    NewGame();
}

void TFrmGobang::BtnComClick()
{
    NewGame();
    // The row is drawn first and becomes y; DefaultCandidate draws the column first. For example,
    // draws of 3 then 7 put the stone at (12, 8).
    const int row = RandomBelow(m_random, 10);
    const int column = RandomBelow(m_random, 10);
    m_board.set(column + 5, row + 5, ComputerStone);
    DrawBoard();
}

void TFrmGobang::FormMouseDown(int X, int Y)
{
    if (FGameOver != 0)
        return;
    // Repaints on every press, even one that turns out to be no move.
    DrawBoard();
    const std::optional<BoardCell> cell = GobangBoard::CellAt(X, Y);
    // A press off the grid or on a stone does nothing, and the computer does not move.
    if (!cell || m_board.at(cell->x, cell->y) != EmptyCell)
        return;
    m_board.set(cell->x, cell->y, UserStone);
    DrawBoard();
    if (CheckWin(true)) {
        FGameOver = 1;
        ShanShuoTimer->start();
        return;
    }
    // A full board after the user's stone is a draw, and the computer is not asked to move.
    if (!m_board.HasEmptyCell()) {
        EndInDraw();
        return;
    }
    // The board has an empty cell here, so a stone is always placed.
    ComputerMove();
    DrawBoard();
    if (CheckWin(true)) {
        FGameOver = 1;
        ShanShuoTimer->start();
        return;
    }
    if (!m_board.HasEmptyCell())
        EndInDraw();
}

void TFrmGobang::EndInDraw()
{
    SkinMessageBox::Show(this, DrawCaption, DrawText, SkinMessageIcon::Information);
    FGameOver = 1;
}

void TFrmGobang::DrawBoard()
{
    m_view->update();
}

bool TFrmGobang::CheckWin(bool showMessages)
{
    if (!m_board.CheckWin())
        return false;
    if (showMessages) {
        // FWinner is read just after m_board.CheckWin has found a line.
        if (m_board.FWinner == UserStone)
            SkinMessageBox::Show(this, UserWinsCaption, UserWinsText, SkinMessageIcon::Information);
        else
            SkinMessageBox::Show(this, ComputerWinsCaption, ComputerWinsText, SkinMessageIcon::Information);
    }
    return true;
}

void TFrmGobang::ComputerMove()
{
    ::ComputerMove(m_board, m_random);
}

void TFrmGobang::ShanShuoTimerTimer()
{
    BlinkStep(m_board, FBlinkHidden);
    DrawBoard();
}

void TFrmGobang::PaintBoard(QPainter &painter, const GobangBoard &board)
{
    painter.fillRect(QRect(0, 0, ClientWidth, ClientHeight), BoardColor);
    painter.setPen(QPen(Qt::black, 1));
    // Lines run at 25, 50, ... 525 pixels: 21 lines bounding 20 squares of 25 pixels.
    for (int i = 1; i <= 21; ++i)
        painter.drawLine(25 * i, 25, 25 * i, 525);
    for (int i = 1; i <= 21; ++i)
        painter.drawLine(25, 25 * i, 525, 25 * i);

    // A stone is the disc an 18-pixel pen makes around a 5-pixel circle in the middle of its
    // square: about 23 pixels across, clear of the grid lines.
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    for (int x = 0; x < GobangBoard::Size; ++x) {
        for (int y = 0; y < GobangBoard::Size; ++y) {
            const std::uint8_t cell = board.at(x, y);
            if (cell == EmptyCell)
                continue;
            painter.setBrush(cell == UserStone ? Qt::black : Qt::white);
            // For x = 0 the centre is 37.5, the middle of the square from 25 to 50; the radius
            // 11.5 gives a 23-pixel disc.
            painter.drawEllipse(QPointF(25 * x + 37.5, 25 * y + 37.5), 11.5, 11.5);
        }
    }
}

void TFrmGobang::showEvent(QShowEvent *event)
{
    // Centred on the first show only, so a later show keeps the user's position.
    if (!m_centred) {
        m_centred = true;
        centreOnScreen();
    }
    SkinForm::showEvent(event);
}

void TFrmGobang::closeEvent(QCloseEvent *event)
{
    // Set at close time, so this close frees the window.
    setAttribute(Qt::WA_DeleteOnClose, true);
    // Clears the global only if it points to this window.
    if (FrmGobang == this)
        FrmGobang = nullptr;
    event->accept();
}

void ShowGobangForm()
{
    LaunchSingle(FrmGobang, false);
}
