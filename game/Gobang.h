#pragma once

#include "game/Board.h"
#include "game/ComputerPlayer.h"
#include "platform/SkinForm.h"

#include <QPointer>

#include <cstdint>

class QLabel;
class QPainter;
class QTimer;
class QToolButton;
class SkinPanel;
class GobangBoardView;

// Five-in-a-row against the computer: the user plays black, the computer white, on 20 x 20
// squares; the first unbroken line of five (or more) wins and then blinks.
class TFrmGobang : public SkinForm
{
    Q_OBJECT

public:
    static constexpr int ClientWidth = 539;
    static constexpr int ClientHeight = 591;
    static constexpr int BlinkInterval = 300;
    static constexpr int TopPanelHeight = 25;
    static constexpr int BottomPanelHeight = 60;

    static const QString UserWinsText;
    static const QString UserWinsCaption;
    static const QString ComputerWinsText;
    static const QString ComputerWinsCaption;
    static const QString DrawText;
    static const QString DrawCaption;

    // An empty source means one seeded from the clock.
    explicit TFrmGobang(RandomDraw random = {});
    ~TFrmGobang() override;

    void NewGame();
    void BtnUserClick();
    void BtnComClick();
    // A press at (X, Y) in client coordinates, with any button.
    void FormMouseDown(int X, int Y);
    void DrawBoard();
    bool CheckWin(bool showMessages);
    void ComputerMove();
    void ShanShuoTimerTimer();

    // The game state, for the board view and for tests.
    const GobangBoard &board() const { return m_board; }
    GobangBoard &board() { return m_board; }
    bool gameOver() const { return FGameOver != 0; }
    std::uint8_t blinkHidden() const { return FBlinkHidden; }
    QTimer *shanShuoTimer() const { return ShanShuoTimer; }
    // The widget the board is painted on; its coordinates are the client coordinates.
    QWidget *boardView() const;

    // Paints the board as the game shows it: board colour, 21 x 21 lines, one disc per stone.
    static void PaintBoard(QPainter &painter, const GobangBoard &board);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    void EndInDraw();

    RandomDraw m_random;
    GobangBoard m_board;
    std::uint8_t FBlinkHidden = 0;
    std::uint8_t FGameOver = 0;
    bool m_centred = false;

    GobangBoardView *m_view = nullptr;
    SkinPanel *Panel2 = nullptr;
    QToolButton *BtnUser = nullptr;
    QToolButton *BtnCom = nullptr;
    SkinPanel *Panel1 = nullptr;
    QLabel *Image1 = nullptr;
    QTimer *ShanShuoTimer = nullptr;
};

// The open game window, if any; it clears itself when the window is freed.
extern QPointer<TFrmGobang> FrmGobang;

// Opens the game as a single modeless window, without taking the focus.
void ShowGobangForm();
