#pragma once

#include "app/ADContent.h"
#include "platform/SkinForm.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <atomic>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QSystemTrayIcon;
class QTimer;
class PopupNotice;
class SettingsStore;
class SkinColorButton;
class SkinLinkLabel;
class SkinMenu;
class SkinPanel;
class SkinSizeGrip;
class SkinToolBar;
class TopADPictureCache;
class WorkerThread;

// What the main window takes from outside, replaceable in tests.
struct MainWindowSeams
{
    // Machine identity sources (disk serial, processor text, adapter 0's address).
    std::function<QString()> DiskSerial;
    std::function<QString()> CpuText;
    std::function<QString()> AdapterAddress;
    std::function<bool(const QString &)> FontInstalled;
    // Ends the message loop (the program's end); never exit(), so tests survive it.
    std::function<void()> EndMessageLoop;
    // Starts the browser engine, and prepares a view for the first page (the pop-up
    // advertisement or the first module), once the toolbar is filled. Called before the
    // first worker thread starts, since the engine writes the process environment as it
    // starts; tests leave it empty.
    std::function<void()> WarmUpBrowser;

    // The real machine and QCoreApplication::exit(0).
    static MainWindowSeams System();
};

// The start page's pictures; a null image for one that is not at hand.
struct MainPictures
{
    QImage start;
    QImage noNetwork;
    QImage banner;

    bool whole() const { return !start.isNull() && !noNetwork.isNull() && !banner.isNull(); }
};

// The main window: caption bar, top advertisement panel, module toolbar and frame host,
// status bar, tray icon, the five timers and the three worker components.
class TFrmMain : public SkinForm
{
    Q_OBJECT

public:
    static constexpr int ClientWidth = 1042;
    static constexpr int ClientHeight = 732;
    static constexpr int LoadInterval = 1000;
    static constexpr int FirstPollInterval = 60000;
    static constexpr int PollInterval = 900000;

    explicit TFrmMain(MainWindowSeams seams = MainWindowSeams::System());
    ~TFrmMain() override;

    // --- settings and browser keys ---
    // Reads the program's key of the default store into the process-wide values.
    void LoadSettings();
    static void LoadSettingsFrom(SettingsStore &store);
    QString GetIEVersion() const;
    void SetBrowserEmulation();
    // The text before the first "." of a version text; empty without a ".".
    static QString MajorVersion(const QString &versionText);
    // The emulation value for a major version, or nothing to write.
    static std::optional<qint32> EmulationValue(const QString &ieVersion);

    // --- start-up sequence, session and toolbar ---
    void TimerLoadTimer();
    void CheckNetwork();
    // False when it ended the program.
    bool Login();
    void LoadModuleBar();
    void mlsknTlBarMainItemClick(QObject *sender, int index);
    void TimerRealGetTimer();
    void PollSession();

    bool online() const { return FOnline; }
    bool programEnded() const { return m_programEnded; }
    QTimer *timerLoad() const { return TimerLoad; }
    QTimer *timerRealGet() const { return TimerRealGet; }
    SkinToolBar *moduleBar() const { return mlsknTlBarMain; }
    QWidget *frameHost() const;
    PopupNotice *popupWindow() const { return MlSkinPopupWindow; }

    static const QString MessageA;
    static const QString MessageB;

    // --- online update (MainUpdate.cpp) ---
    // ThreadUpdate's body: the start-up version check, on the worker thread.
    void ThreadUpdateExecute();
    void CheckForUpdate();

    // --- advertisements and notices ---
    void DownloadTopAD();
    int GetTopADCount() const;
    QString GetTopADUrl(int n) const;
    // One rotation step; runs inside a run of CFThreadTopAD (the picture is set on the GUI thread).
    void RotateTopAD();
    // Fills the text-advertisement and announcement lists; runs inside a run of CFThreadHintAD.
    void LoadTextADs();
    void TimerTopADTimer();
    void TimerTextADTimer();
    void TimerWHintTimer();
    void ImageTopADClick();
    int topADIndex() const { return FTopADIndex; }
    int topADCount() const { return FTopADCount; }
    const QStringList &textADList() const { return FTextADList; }
    const QStringList &noticeList() const { return FNoticeList; }
    QTimer *timerTopAD() const { return TimerTopAD; }
    QTimer *timerTextAD() const { return TimerTextAD; }
    QTimer *timerWHint() const { return TimerWHint; }
    WorkerThread *topADWorker() const { return CFThreadTopAD; }
    WorkerThread *hintADWorker() const { return CFThreadHintAD; }

Q_SIGNALS:
    // The first show has been handled (timers on).
    void FirstShown();
    // The start-up sequence has filled the module toolbar.
    void ModuleBarLoaded();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildControls();
    void FormCreate();
    void FormShow();
    void FormClose(QCloseEvent *event);
    void FormDestroy();

    // Start-up steps and destruction steps that the advertisement, pop-up and update
    // features fill in; they do nothing yet.
    void DownloadADArchive();
    void StartTopADTimer();
    void StartHintADWorker();
    void StartWHintTimer();
    void StartTextADTimer();
    void ShowPopupAD();
    void StartUpdateCheck();
    void FreePopupADWindow();
    void MlSkinBtnNoNetWebClick();
    // Banner, timer and worker wiring of the advertisements and notices.
    void BuildADControls();

    void ShowNoNetworkPage();
    void EndProgram();
    template <class Frame>
    void ShowModuleForm(Frame *&slot);
    void FitFrame(QWidget *frame);
    // Shows each picture that is not null; the banner only where no advertisement shows yet.
    void ShowPictures(const MainPictures &pictures);
    void DrawMissingPictures();
    // Runs a handler body; an exception goes to the uncaught-error report, never into Qt.

    MainWindowSeams m_seams;
    bool m_firstShowDone = false;
    bool m_programEnded = false;
    bool m_signingOff = false;

    // Fields
    // Moved by the rotation worker, read by the picture click.
    std::atomic<int> FTopADIndex{1};
    int FTopADCount = 0;
    int FNoticeIndex = 0;
    QStringList FTextADList;
    QStringList FNoticeList;
    // The advertisement configuration, read once when it is unpacked.
    ADContent::TopADConfig FADConfig;
    // The rotation worker's pictures, and the one the strip shows (its QImage::cacheKey).
    std::unique_ptr<TopADPictureCache> m_topADPictures;
    qint64 m_shownTopADPicture = 0;
    // What a first start has still to draw of the start pictures, and that drawing.
    std::optional<MainPictures> m_picturesToDraw;
    std::future<void> m_picturesDrawn;
    bool FOnline = true;
    int FNoticeShown = 0;
    QString FIEVersion;

    // Components (Qt parent ownership)
    SkinPanel *MlSkinPanelTopAD = nullptr;
    QLabel *ImageTopAD = nullptr;
    SkinPanel *MlSkinPanelMain = nullptr;
    SkinToolBar *mlsknTlBarMain = nullptr;
    SkinPanel *MlSkinPanelMainFrom = nullptr;
    QLabel *ImageMain = nullptr;
    QLabel *ImageNoNet = nullptr;
    SkinColorButton *MlSkinBtnNoNetWeb = nullptr;
    SkinPanel *MlSkinPanelStatus = nullptr;
    QLabel *MlSkinLabel2 = nullptr;
    SkinLinkLabel *NxLinkLblTextAD = nullptr;
    SkinSizeGrip *MlSkinSizeGrip1 = nullptr;
    QTimer *TimerLoad = nullptr;
    QTimer *TimerRealGet = nullptr;
    QTimer *TimerTopAD = nullptr;
    QTimer *TimerTextAD = nullptr;
    QTimer *TimerWHint = nullptr;
    WorkerThread *CFThreadHintAD = nullptr;
    WorkerThread *CFThreadTopAD = nullptr;
    WorkerThread *ThreadUpdate = nullptr;
    QSystemTrayIcon *MlTrayIconMain = nullptr;
    PopupNotice *MlSkinPopupWindow = nullptr;

    // --- menus, tray and dialog launchers (MainMenus.cpp) ---
public:
    void MlSkinNCBtnSetMenuClick();
    // Screen point where the settings menu opens: just under the caption-bar button.
    QPoint SetMenuPoint() const;
    void PMenSysSetClick();
    void PMenTopShowClick();
    void PMenEarthworkClick();
    void PMenPegClick();
    void PMenHeatClick();
    void PMenSteelDZClick();
    void PMenGobangClick();
    void PMenUpdateClick();
    void PMenFeedbackClick();
    void PMenSoftWebClick();
    void MlSkinLabel2Click();
    void NxLinkLblTextADClick();
    void PMenAboutClick();
    void PMenExitClick();
    void PMenShowUIClick();

private:
    void BuildMenus();
    SkinMenu *PopupMenuSysSet = nullptr;
    SkinMenu *PopupMenuTray = nullptr;
    QAction *PMenTopShow = nullptr;
};

// The main window while it exists (the application's main form).
extern TFrmMain *FrmMain;
