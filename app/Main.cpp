/*
 * Builds and drives the program's main window: the top advertisement strip, the module toolbar
 * with the frame host beside it, the status bar, the timers, workers, tray icon and notice pop-up.
 * Construction reads stored pictures on a worker while the controls are built, and draws any
 * missing ones after the first paint. The first show sets the browser emulation and starts
 * TimerLoad, which runs the start-up chain once: network check, login, module bar, advertisements,
 * pop-up and update check. TimerRealGet polls the session and shows notices. Closing minimizes the
 * window unless sign-off is due, and destruction stops the workers before the window goes.
 */
#include "app/Main.h"

#include "app/TopADPictures.h"
#include "modules/FrameFutures.h"
#include "modules/FramePrice.h"
#include "modules/FrameVelkBook.h"
#include "modules/FrameVelkCalc.h"
#include "modules/FrameWeight.h"
#include "platform/EmbeddedBrowser.h"
#include "platform/PictureCache.h"
#include "platform/PopupNotice.h"
#include "platform/SkinCaptionButton.h"
#include "platform/SettingsStore.h"
#include "platform/SkinColorButton.h"
#include "platform/SkinLinkLabel.h"
#include "platform/SkinMessageBox.h"
#include "platform/SkinPanel.h"
#include "platform/SkinSizeGrip.h"
#include "platform/SkinStyle.h"
#include "platform/SkinToolBar.h"
#include "platform/UncaughtError.h"
#include "platform/WindowLaunch.h"
#include "platform/WorkerThread.h"
#include "resources/Pictures.h"
#include "service/EncPass.h"
#include "service/GetHDid.h"
#include "service/JsonReply.h"
#include "service/PubModule.h"
#include "service/WebClass.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

#include <array>
#include <future>
#include <utility>

// Set when the window is constructed, and cleared by its destructor only while it still names that
// window.
TFrmMain *FrmMain = nullptr;

namespace {

const QString AppTitle = QStringLiteral("澄峰五金手册");
const QString CaptionText = QStringLiteral("澄峰五金手册 2026");
const QString SettingsKey = QStringLiteral("SOFTWARE\\Velkorin");
const QString BrowserKey = QStringLiteral("SOFTWARE\\Microsoft\\Internet Explorer");
const QString EmulationKey =
    QStringLiteral("SOFTWARE\\Microsoft\\Internet Explorer\\MAIN\\FeatureControl\\FEATURE_BROWSER_EMULATION");
// Fifteen spaces indent the second and third causes under the first one.
const QString Fifteen = QString(15, QLatin1Char(' '));

// Builds the connection-failure text with '\r' line breaks: a heading, a blank line, the given
// first cause, two fixed causes, another blank line and the closing advice.
QString ServiceMessage(const QString &cause)
{
    const QChar cr = QLatin1Char('\r');
    return QStringLiteral("无法连接到澄峰云服务器。") + cr + cr + cause + cr + Fifteen
           + QStringLiteral("2：请关闭360等其他杀毒软件。") + cr + Fifteen
           + QStringLiteral("3：Win10以上系统请关闭安全中心实时保护。") + cr + cr
           + QStringLiteral("请按以上操作处理后，再重新打开软件。");
}

// Pairs a major browser version's text with the integer written for this program under the
// emulation key.
struct EmulationEntry
{
    const char *version;
    qint32 value;
};

// Looked up by exact text, so "11" matches while "11.0" or an empty version matches nothing.
constexpr std::array<EmulationEntry, 5> EmulationTable{{
    {"7", 7000}, {"8", 8888}, {"9", 9999}, {"10", 10000}, {"11", 11001}}};

SkinPanel *MakePanel(QWidget *parent, const char *name, bool captionColor)
{
    auto *panel = new SkinPanel(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setUseCaptionColor(captionColor);
    return panel;
}

// The rotating advertisements fill their own background with their panel's colour, so a
// new picture or text repaints that control alone and not the panels and window below it.
void FillWithPanelColour(QWidget *control)
{
    QPalette pal = control->palette();
    pal.setColor(QPalette::Window, SkinStyle::CaptionColor);
    control->setPalette(pal);
    control->setAutoFillBackground(true);
}

void ShowWarning(QWidget *parent, const QString &text)
{
    SkinMessageBox::Show(parent, QStringLiteral("通知"), text, SkinMessageIcon::Warning);
}

// The busy cursor for as long as the object lives.
struct BusyCursor
{
    // Each object pushes one override cursor and pops it when destroyed, including when an
    // exception leaves the scope; copying is forbidden so the pop happens exactly once.
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::BusyCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// A failed session call's status text (the client's convention), as opposed to a reply.
bool IsStatusText(const QString &reply)
{
    // True only for one to three digits: "500" and "7" are status text, while "4000", "" and "50a"
    // are not.
    if (reply.isEmpty() || reply.size() > 3)
        return false;
    for (const QChar c : reply) {
        if (!c.isDigit())
            return false;
    }
    return true;
}

QString PictureFolder()
{
    // Stored and drawn pictures share this folder under the temporary directory.
    return WebClass::GetTempDirectory() + QStringLiteral("Velkorin/pictures");
}

// The pictures an earlier start kept; a null image for each one it did not.
MainPictures StoredPictures(const QString &folder, qreal dpr)
{
    const auto stored = [&](const char *path) {
        // A picture absent from the store becomes a null QImage, which ShowPictures skips and
        // DrawPictures draws.
        return PictureCache::StoredSvgImage(folder, path, dpr).value_or(QImage());
    };
    return {stored(Pictures::StartPicture), stored(Pictures::NoNetworkPicture), stored(Pictures::TopADBanner)};
}

// The pictures missing from have (no stored copy was found), drawn and kept for a later start.
MainPictures DrawPictures(const QString &folder, qreal dpr, const MainPictures &have)
{
    const auto draw = [&](const QImage &had, const char *path) {
        // Pictures already held come back null, so ShowPictures leaves them as they are; only the
        // missing ones are drawn.
        return had.isNull() ? PictureCache::DrawnSvgImage(folder, path, dpr) : QImage();
    };
    return {draw(have.start, Pictures::StartPicture), draw(have.noNetwork, Pictures::NoNetworkPicture),
            draw(have.banner, Pictures::TopADBanner)};
}

} // namespace

// Built when statics initialize; the two messages differ only in their first cause.
const QString TFrmMain::MessageA = ServiceMessage(QStringLiteral("可能原因：1：安全中心或防火墙阻止软件联网。"));
const QString TFrmMain::MessageB = ServiceMessage(QStringLiteral("可能原因：1：请检查你的网络连接是否正常。"));

// The production bindings: hardware identity from GetHDid, the first adapter's address, leaving
// the event loop with 0, and the browser warm-up.
MainWindowSeams MainWindowSeams::System()
{
    MainWindowSeams seams;
    seams.DiskSerial = &GetHDid::GetIdeSerialNumber;
    seams.CpuText = &GetHDid::GetCpuIdText;
    seams.AdapterAddress = [] { return GetHDid::GetMacAddress(0); };
    seams.FontInstalled = &GetHDid::FontInstalled;
    seams.EndMessageLoop = [] { QCoreApplication::exit(0); };
    seams.WarmUpBrowser = &EmbeddedBrowser::WarmUp;
    return seams;
}

TFrmMain::TFrmMain(MainWindowSeams seams)
    : m_seams(std::move(seams)), m_topADPictures(std::make_unique<TopADPictureCache>())
{
    // FrmMain and the main-window registration come first, ahead of building any control.
    FrmMain = this;
    SetMainWindow(this);
    setObjectName(QStringLiteral("FrmMain"));
    // The pictures an earlier start kept are read on a worker while the controls are built.
    auto stored = std::async(std::launch::async, &StoredPictures, PictureFolder(), qApp->devicePixelRatio());
    BuildControls();
    FormCreate();
    // get() waits for the read to finish and rethrows any exception it raised.
    const MainPictures have = stored.get();
    ShowPictures(have);
    // Any missing picture is kept so it can be drawn after the first paint.
    if (!have.whole())
        m_picturesToDraw = have;
}

void TFrmMain::paintEvent(QPaintEvent *event)
{
    // Every paint while pictures are pending queues one more call; DrawMissingPictures ignores all
    // of them but the first.
    SkinForm::paintEvent(event);
    // Laying out the text inside the pictures takes longer than building the window, and
    // done alongside it holds back the first paint: a first start draws them once that
    // paint is on the screen.
    if (m_picturesToDraw)
        QTimer::singleShot(0, this, &TFrmMain::DrawMissingPictures);
}

void TFrmMain::DrawMissingPictures()
{
    // The first queued call takes the pending set; later calls find it empty and return.
    if (!m_picturesToDraw)
        return;
    // std::exchange empties m_picturesToDraw before the worker starts, so drawing starts at most
    // once; the worker gets its own copies of the pictures, the ratio and the folder.
    m_picturesDrawn = std::async(std::launch::async, [this, have = *std::exchange(m_picturesToDraw, std::nullopt),
                                                      dpr = qApp->devicePixelRatio(), folder = PictureFolder()] {
        const MainPictures drawn = DrawPictures(folder, dpr, have);
        // The result comes back through a queued call, so ShowPictures runs on the window's thread
        // rather than on the worker.
        QMetaObject::invokeMethod(this, [this, drawn] { ShowPictures(drawn); }, Qt::QueuedConnection);
    });
}

void TFrmMain::ShowPictures(const MainPictures &pictures)
{
    if (!pictures.start.isNull())
        ImageMain->setPixmap(QPixmap::fromImage(pictures.start));
    if (!pictures.noNetwork.isNull())
        ImageNoNet->setPixmap(QPixmap::fromImage(pictures.noNetwork));
    // The default banner goes in only while the strip shows nothing, so it never replaces a
    // picture that is already there.
    if (!pictures.banner.isNull() && ImageTopAD->pixmap().isNull())
        ImageTopAD->setPixmap(QPixmap::fromImage(pictures.banner));
}

TFrmMain::~TFrmMain()
{
    // The drawing's result comes to this window: nothing may be on its way once it has gone.
    if (m_picturesDrawn.valid())
        m_picturesDrawn.wait();
    // Runs after the wait, so the workers stop while every member of the window still exists.
    FormDestroy();
    if (FrmMain == this)
        FrmMain = nullptr;
}

void TFrmMain::BuildControls()
{
    setFont(SkinStyle::UiFont(9));
    captionLabel()->setObjectName(QStringLiteral("MlSkinMainCaption"));
    settingsButton()->setObjectName(QStringLiteral("MlSkinNCBtnSetMenu"));
    minimizeButton()->setObjectName(QStringLiteral("btnMin"));
    maximizeButton()->setObjectName(QStringLiteral("btnMax"));
    closeButton()->setObjectName(QStringLiteral("btnClose"));

    // The client area is one column: the 75-pixel top strip, the main row taking all spare height,
    // and the 27-pixel status bar.
    auto *column = new QVBoxLayout(clientArea());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    MlSkinPanelTopAD = MakePanel(clientArea(), "MlSkinPanelTopAD", true);
    MlSkinPanelTopAD->setFixedHeight(75);
    auto *topLayout = new QVBoxLayout(MlSkinPanelTopAD);
    topLayout->setContentsMargins(0, 0, 0, 0);
    ImageTopAD = new QLabel(MlSkinPanelTopAD);
    ImageTopAD->setObjectName(QStringLiteral("ImageTopAD"));
    ImageTopAD->setFixedHeight(70);
    ImageTopAD->setAlignment(Qt::AlignCenter);
    ImageTopAD->setCursor(Qt::PointingHandCursor);
    FillWithPanelColour(ImageTopAD);
    topLayout->addWidget(ImageTopAD);
    topLayout->addStretch();
    column->addWidget(MlSkinPanelTopAD);

    MlSkinPanelMain = MakePanel(clientArea(), "MlSkinPanelMain", false);
    auto *mainLayout = new QHBoxLayout(MlSkinPanelMain);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    mlsknTlBarMain = new SkinToolBar(MlSkinPanelMain);
    mlsknTlBarMain->setObjectName(QStringLiteral("mlsknTlBarMain"));
    QList<QIcon> icons;
    for (const QString &path : Pictures::ToolBarIcons())
        icons.append(QIcon(path));
    mlsknTlBarMain->setImageList(icons);
    mainLayout->addWidget(mlsknTlBarMain);
    MlSkinPanelMainFrom = MakePanel(MlSkinPanelMain, "MlSkinPanelMainFrom", false);
    // eventFilter catches the frame host's resizes and stretches the start picture and every
    // module frame over it.
    MlSkinPanelMainFrom->installEventFilter(this);
    mainLayout->addWidget(MlSkinPanelMainFrom, 1);
    column->addWidget(MlSkinPanelMain, 1);

    ImageMain = new QLabel(MlSkinPanelMainFrom);
    ImageMain->setObjectName(QStringLiteral("ImageMain"));
    ImageMain->setAlignment(Qt::AlignCenter);
    ImageNoNet = new QLabel(MlSkinPanelMainFrom);
    ImageNoNet->setObjectName(QStringLiteral("ImageNoNet"));
    // The no-network picture and its button have fixed places and stay hidden until
    // ShowNoNetworkPage.
    ImageNoNet->setGeometry(344, 144, 209, 257);
    ImageNoNet->hide();
    MlSkinBtnNoNetWeb = new SkinColorButton(QStringLiteral("查看解决方案"), MlSkinPanelMainFrom);
    MlSkinBtnNoNetWeb->setObjectName(QStringLiteral("MlSkinBtnNoNetWeb"));
    MlSkinBtnNoNetWeb->setGeometry(371, 429, 140, 40);
    MlSkinBtnNoNetWeb->setRadius(6);
    MlSkinBtnNoNetWeb->setColor(SkinStyle::CaptionColor);
    MlSkinBtnNoNetWeb->hide();
    connect(MlSkinBtnNoNetWeb, &QAbstractButton::clicked, this, [this] { RunGuarded([this] { MlSkinBtnNoNetWebClick(); }); });

    MlSkinPanelStatus = MakePanel(clientArea(), "MlSkinPanelStatus", true);
    MlSkinPanelStatus->setFixedHeight(27);
    MlSkinLabel2 = new QLabel(QStringLiteral("澄峰软件"), MlSkinPanelStatus);
    MlSkinLabel2->setObjectName(QStringLiteral("MlSkinLabel2"));
    MlSkinLabel2->setStyleSheet(QStringLiteral("color: white;"));
    MlSkinLabel2->setCursor(Qt::PointingHandCursor);
    MlSkinLabel2->move(8, 5);
    NxLinkLblTextAD = new SkinLinkLabel(QString(), MlSkinPanelStatus);
    NxLinkLblTextAD->setObjectName(QStringLiteral("NxLinkLblTextAD"));
    NxLinkLblTextAD->setGeometry(225, 5, 640, 17);
    NxLinkLblTextAD->setHoverColor(SkinStyle::FromTColor(33023));
    FillWithPanelColour(NxLinkLblTextAD);
    MlSkinSizeGrip1 = new SkinSizeGrip(MlSkinPanelStatus);
    MlSkinSizeGrip1->setObjectName(QStringLiteral("MlSkinSizeGrip1"));
    // eventFilter uses the status bar's resizes to keep the size grip at its bottom right.
    MlSkinPanelStatus->installEventFilter(this);
    column->addWidget(MlSkinPanelStatus);

    // Creates each timer, owned by the window, with its name and interval; none is started here.
    const auto makeTimer = [this](QTimer *&timer, const char *name, int interval) {
        timer = new QTimer(this);
        timer->setObjectName(QLatin1String(name));
        timer->setInterval(interval);
    };
    makeTimer(TimerLoad, "TimerLoad", LoadInterval);
    // The first interval is FirstPollInterval; the first timeout switches the timer to
    // PollInterval.
    makeTimer(TimerRealGet, "TimerRealGet", FirstPollInterval);
    makeTimer(TimerTopAD, "TimerTopAD", 6000);
    makeTimer(TimerTextAD, "TimerTextAD", 8000);
    makeTimer(TimerWHint, "TimerWHint", 15000);
    connect(TimerLoad, &QTimer::timeout, this, [this] { RunGuarded([this] { TimerLoadTimer(); }); });
    connect(TimerRealGet, &QTimer::timeout, this, [this] { RunGuarded([this] { TimerRealGetTimer(); }); });

    const auto makeWorker = [this](WorkerThread *&worker, const char *name) {
        worker = new WorkerThread(this);
        worker->setObjectName(QLatin1String(name));
    };
    makeWorker(CFThreadHintAD, "CFThreadHintAD");
    makeWorker(CFThreadTopAD, "CFThreadTopAD");
    makeWorker(ThreadUpdate, "ThreadUpdate");

    MlTrayIconMain = new QSystemTrayIcon(QIcon(QString::fromLatin1(Pictures::TrayIcon)), this);
    MlTrayIconMain->setObjectName(QStringLiteral("MlTrayIconMain"));
    MlSkinPopupWindow = new PopupNotice(this);
    MlSkinPopupWindow->setObjectName(QStringLiteral("MlSkinPopupWindow"));
    BuildADControls();

    // Only the item index is passed on; the second argument is dropped.
    connect(mlsknTlBarMain, &SkinToolBar::itemClicked, this, [this](int index, int) {
        RunGuarded([this, index] { mlsknTlBarMainItemClick(mlsknTlBarMain, index); });
    });
    BuildMenus();
}

void TFrmMain::FormCreate()
{
    setWindowTitle(AppTitle);
    setWindowIcon(QIcon(QString::fromLatin1(Pictures::AppIcon)));
    setCaption(CaptionText);
    // State starts fresh: online assumed, the first top picture, no notice index, and CloseStatus
    // 0 until the settings say otherwise.
    FOnline = true;
    FTopADIndex = 1;
    FNoticeIndex = 0;
    PubModule::CloseStatus = 0;
    FTextADList.clear();
    FNoticeList.clear();
    FADConfig = {};

    PubModule::DataRoot = WebClass::GetTempDirectory();
    // A blank temporary directory falls back to the system one, with a trailing slash added.
    if (PubModule::DataRoot.trimmed().isEmpty())
        PubModule::DataRoot = QDir::tempPath() + QLatin1Char('/');
    // The folder may exist already; any failure shows up when a file is written there.
    QDir().mkpath(PubModule::DataFolder());
    // Access to the data folder is limited to the owner's read, write and search rights.
    QFile::setPermissions(PubModule::DataFolder(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    MlTrayIconMain->setToolTip(SkinMessageBox::DisplayText(
        CaptionText + QLatin1Char('\r') + QStringLiteral("免费、丰富、实时、领先的五金手册")));
    LoadSettings();
    // Assumed installed until FormShow checks the font.
    PubModule::YaHeiInstalled = true;

    PubModule::HdId = GetHDid::DeriveHdId(m_seams.DiskSerial(), m_seams.CpuText());
    // MacId is derived from the adapter address and the HdId computed just above, so these two
    // lines must stay in this order.
    PubModule::MacId = GetHDid::DeriveMacId(m_seams.AdapterAddress(), PubModule::HdId);
    // Read here so that SetBrowserEmulation in FormShow has the version.
    FIEVersion = GetIEVersion();

    const int captionHeight = SkinForm::CaptionHeight;
    resize(ClientWidth, ClientHeight + captionHeight);
    centreOnScreen();
    // Shown even without a tray: Qt docks the icon into a tray that appears later, and again
    // into a panel that restarts.
    MlTrayIconMain->show();
}

void TFrmMain::showEvent(QShowEvent *event)
{
    SkinForm::showEvent(event);
    // Only the first show runs FormShow; showing again after a minimize does nothing more.
    if (m_firstShowDone)
        return;
    m_firstShowDone = true;
    RunGuarded([this] { FormShow(); });
}

void TFrmMain::FormShow()
{
    // The emulation is written before any page can load, and the font check replaces the earlier
    // assumption before the timers start.
    SetBrowserEmulation();
    PubModule::YaHeiInstalled = m_seams.FontInstalled(QStringLiteral("微软雅黑"));
    TimerLoad->start();
    TimerRealGet->start();
    Q_EMIT FirstShown();
}

void TFrmMain::closeEvent(QCloseEvent *event)
{
    RunGuarded([this, event] { FormClose(event); });
}

void TFrmMain::FormClose(QCloseEvent *event)
{
    // Ending the program already decided; no sign-off on that path.
    if (m_programEnded) {
        event->accept();
        return;
    }
    // A second close while the sign-off call waits would sign off twice.
    if (m_signingOff) {
        event->ignore();
        return;
    }
    // Without CloseStatus 1 from the settings, or an exit request of -1, closing only minimizes
    // the window.
    if (PubModule::CloseStatus != 1 && PubModule::ExitRequested != -1) {
        event->ignore();
        showMinimized();
        return;
    }
    // The flag is held only for the sign-off call; m_programEnded then lets the close that ending
    // the loop may bring be accepted at once.
    m_signingOff = true;
    WebClass::ExtqlSEnd();
    m_signingOff = false;
    event->accept();
    m_programEnded = true;
    m_seams.EndMessageLoop();
}

void TFrmMain::FormDestroy()
{
    FreePopupADWindow();
    TimerTextAD->stop();
    TimerTopAD->stop();
    // Both workers are told to stop before either is waited for, so they wind down together.
    CFThreadHintAD->stop();
    CFThreadTopAD->stop();
    CFThreadHintAD->waitFor();
    CFThreadTopAD->waitFor();
    // The version check runs a member of this window: it must end while the window is whole.
    ThreadUpdate->stop();
    ThreadUpdate->waitFor();
    FTextADList.clear();
    FNoticeList.clear();
    FADConfig = {};
}

void TFrmMain::LoadSettings()
{
    SettingsStore store;
    // All the reading happens in LoadSettingsFrom, which works on whatever store it is given.
    LoadSettingsFrom(store);
}

void TFrmMain::LoadSettingsFrom(SettingsStore &store)
{
    // With no settings key, the proxy and CloseStatus keep their current values.
    if (!store.openKeyReadOnly(SettingsKey))
        return;
    // Starts from the current proxy, so when EnabledProxy is absent or not 1 the proxy is set back
    // unchanged.
    PubModule::ProxySettings proxy = PubModule::Proxy();
    try {
        if (store.valueExists(QStringLiteral("EnabledProxy")) && store.readInteger(QStringLiteral("EnabledProxy")) == 1) {
            proxy.EnabledProxy = 1;
            proxy.SysProxyServer = store.readString(QStringLiteral("ServerName"));
            proxy.SysProxyPort = store.readString(QStringLiteral("Port"));
            proxy.SysProxyUser = store.readString(QStringLiteral("Username"));
            proxy.SysProxyPassword =
                EncPass::DecryptPassword(store.readString(QStringLiteral("Password")), EncPass::StartKey());
        }
        if (store.valueExists(QStringLiteral("CloseStatus")) && store.readInteger(QStringLiteral("CloseStatus")) == 1)
            PubModule::CloseStatus = 1;
    } catch (const SettingsReadError &) {
        // Loading stops here; what was read before stays.
    }
    // Applied even after a read error, with whatever fields were filled before it.
    PubModule::SetProxy(proxy);
    store.closeKey();
}

QString TFrmMain::GetIEVersion() const
{
    SettingsStore store;
    if (!store.openKeyReadOnly(BrowserKey))
        return {};
    try {
        return MajorVersion(store.readString(QStringLiteral("svcVersion")));
    } catch (const SettingsReadError &) {
        return {};
    }
}

QString TFrmMain::MajorVersion(const QString &versionText)
{
    const qsizetype dot = versionText.indexOf(QLatin1Char('.'));
    // Keeps everything before the first dot: "11.0.19041" gives "11", and text without a dot gives
    // an empty version that matches no emulation entry.
    return dot < 0 ? QString() : versionText.left(dot);
}

std::optional<qint32> TFrmMain::EmulationValue(const QString &ieVersion)
{
    for (const EmulationEntry &entry : EmulationTable) {
        if (ieVersion == QLatin1String(entry.version))
            return entry.value;
    }
    return std::nullopt;
}

void TFrmMain::SetBrowserEmulation()
{
    SettingsStore store;
    // The read-only open only tests whether the key exists; without the key nothing is written.
    if (!store.openKeyReadOnly(EmulationKey))
        return;
    store.closeKey();
    const std::optional<qint32> value = EmulationValue(FIEVersion);
    // Writes a value under this program's file name only for a version listed in EmulationTable;
    // for example, "11" writes the table's value for "11".
    if (value && store.openKey(EmulationKey)) {
        store.writeInteger(QFileInfo(QCoreApplication::applicationFilePath()).fileName(), *value);
        store.save();
    }
    store.closeKey();
}

void TFrmMain::TimerLoadTimer()
{
    // Stopped at once so the start-up chain runs only once.
    TimerLoad->stop();
    CheckNetwork();
    // Being offline ends the chain here; login and all the advertising are skipped.
    if (!FOnline)
        return;
    // A failed login has already ended the program.
    if (!Login())
        return;
    LoadModuleBar();
    Q_EMIT ModuleBarLoaded();
    DownloadADArchive();
    StartTopADTimer();
    // After the archive's wait, in which the toolbar is drawn; before the first worker,
    // whose service calls read the environment that the engine writes as it starts.
    if (m_seams.WarmUpBrowser)
        m_seams.WarmUpBrowser();
    // Queued, so it runs after this handler returns.
    QTimer::singleShot(0, this, &TFrmFrameVelkCalc::PrepareFonts);
    StartHintADWorker();
    StartWHintTimer();
    StartTextADTimer();
    // Switching it on again changes nothing: the first poll stays due a minute after the first show.
    if (!TimerRealGet->isActive())
        TimerRealGet->start();
    ShowPopupAD();
    StartUpdateCheck();
}

void TFrmMain::CheckNetwork()
{
    // With a proxy enabled, the direct connection test is skipped and the program counts as
    // online.
    if (PubModule::Proxy().EnabledProxy != 0)
        return;
    if (WebClass::CheckConnection())
        return;
    ShowNoNetworkPage();
}

void TFrmMain::ShowNoNetworkPage()
{
    ImageMain->hide();
    ImageNoNet->show();
    ImageNoNet->raise();
    MlSkinBtnNoNetWeb->show();
    MlSkinBtnNoNetWeb->raise();
    // FOnline set to false is what stops TimerLoadTimer's chain.
    FOnline = false;
}

bool TFrmMain::Login()
{
    // The login name is the MacId, and the password is derived from that name.
    PubModule::LogName = PubModule::MacId;
    PubModule::LogPwd = GetHDid::LogPwdFor(PubModule::LogName);
    const QString reply = WebClass::PortUserOnline();
    // No reply or a "404" means the server cannot be reached: the warning is shown, then the
    // program ends.
    if (reply == QLatin1String("404") || reply.isEmpty()) {
        ShowWarning(this, MessageA);
        EndProgram();
        return false;
    }
    // Any other failed call's status is reported like the server fault, not taken as a session.
    if (IsStatusText(reply)) {
        // The warning is shown, but start-up continues: the caller goes on to load the modules.
        ShowWarning(this, QStringLiteral("登录失败，云服务器发生故障，错误码：") + reply);
        return true;
    }
    // Code "120" in a JSON reply ends the program, as an unreachable server does.
    if (JsonReply::MemberText(JsonReply::Parse(reply), "code") == QLatin1String("120")) {
        ShowWarning(this, MessageA);
        EndProgram();
        return false;
    }
    return true;
}

void TFrmMain::LoadModuleBar()
{
    const QString reply = WebClass::GetLifeMen();
    // The toolbar is emptied whatever the reply, so an empty reply or a code other than "500"
    // leaves it without buttons.
    mlsknTlBarMain->clear();
    mlsknTlBarMain->beginUpdate();
    if (!reply.isEmpty()) {
        const nlohmann::json document = JsonReply::Parse(reply);
        if (JsonReply::MemberText(document, "code") == QLatin1String("500")) {
            for (const nlohmann::json &item : JsonReply::MemberArray(document, "lifeNodeMen")) {
                // At most JsonReply::MaxListItems buttons are added; the remaining items are
                // ignored.
                if (mlsknTlBarMain->count() >= JsonReply::MaxListItems)
                    break;
                mlsknTlBarMain->addItem(JsonReply::MemberShownText(item, "Name"), JsonReply::MemberInt(item, "Id"),
                                        JsonReply::MemberInt(item, "Icon"));
            }
        }
    }
    mlsknTlBarMain->endUpdate();
}

void TFrmMain::mlsknTlBarMainItemClick(QObject *sender, int index)
{
    Q_UNUSED(sender);
    SkinToolBarButton *item = mlsknTlBarMain->item(index);
    if (item == nullptr)
        return;
    // The item is marked as pressed before any frame opens; a tag outside 2 to 6 only marks it.
    mlsknTlBarMain->setPressedIndex(index);
    switch (item->tag()) {
    case 2: ShowModuleForm(FrmFrameFutures); break;
    case 3: ShowModuleForm(FrmFrameWeight); break;
    case 4: ShowModuleForm(FrmFramePrice); break;
    case 5: ShowModuleForm(FrmFrameVelkBook); break;
    case 6: ShowModuleForm(FrmFrameVelkCalc); break;
    default: break;
    }
}

template <class Frame>
void TFrmMain::ShowModuleForm(Frame *&slot)
{
    // A new frame may start the browser engine and waits for its category list: busy
    // from the click on.
    const BusyCursor busy;
    // Each frame class is created once and kept in its global slot; later clicks reuse it.
    if (slot == nullptr) {
        try {
            // The result is not stored here: the frame's constructor fills the slot itself.
            new Frame(this);
        } catch (...) {
            // The constructor had already filled the slot; the next click tries again.
            slot = nullptr;
            throw;
        }
        // Maximized only at creation.
        slot->setWindowState(Qt::WindowMaximized);
    }
    Frame *frame = slot;
    // A frame found under another parent is moved back into the frame host.
    if (frame->parentWidget() != MlSkinPanelMainFrom)
        frame->setParent(MlSkinPanelMainFrom);
    FitFrame(frame);
    frame->show();
    frame->raise();
    // A new frame starts its page as it is shown: busy until that page is in.
    for (EmbeddedBrowser *browser : frame->template findChildren<EmbeddedBrowser *>())
        browser->ShowBusyUntilLoaded();
}

QWidget *TFrmMain::frameHost() const
{
    return MlSkinPanelMainFrom;
}

void TFrmMain::FitFrame(QWidget *frame)
{
    frame->setGeometry(MlSkinPanelMainFrom->rect());
}

bool TFrmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        // The start picture and every ModuleFrame child follow the host's full rectangle.
        if (watched == MlSkinPanelMainFrom) {
            ImageMain->setGeometry(MlSkinPanelMainFrom->rect());
            for (QObject *child : MlSkinPanelMainFrom->children()) {
                if (auto *frame = qobject_cast<ModuleFrame *>(child))
                    FitFrame(frame);
            }
        } else if (watched == MlSkinPanelStatus) {
            const QSize grip = MlSkinSizeGrip1->sizeHint();
            // Keeps the grip at its preferred size in the status bar's bottom right corner.
            MlSkinSizeGrip1->setGeometry(MlSkinPanelStatus->width() - grip.width(),
                                         MlSkinPanelStatus->height() - grip.height(), grip.width(), grip.height());
        }
    }
    // Every event still goes on to SkinForm; nothing is filtered out here.
    return SkinForm::eventFilter(watched, event);
}

void TFrmMain::TimerRealGetTimer()
{
    // After the first timeout, every later poll comes PollInterval apart.
    TimerRealGet->setInterval(PollInterval);
    PollSession();
}

void TFrmMain::PollSession()
{
    const QString reply = WebClass::LogionTimeSession();
    // A "404" reply stops the polling and ends the program after showing MessageB.
    if (reply == QLatin1String("404")) {
        TimerRealGet->stop();
        ShowWarning(this, MessageB);
        EndProgram();
        return;
    }
    // An empty reply, or a code other than 101, is ignored until the next poll.
    if (reply.isEmpty())
        return;
    const nlohmann::json document = JsonReply::Parse(reply);
    if (JsonReply::MemberInt(document, "code") != 101)
        return;
    for (const nlohmann::json &notice : JsonReply::MemberArray(document, "notice")) {
        const QString contents = JsonReply::MemberShownText(notice, "Contents");
        if (contents.isEmpty())
            continue;
        const int type = JsonReply::MemberInt(notice, "Type");
        // Type 3 notices show each time they arrive, with a close pause of 0. A Type 2 notice
        // shows once per run, with a pause of 10000. Other types, and notices with empty Contents,
        // are skipped.
        if (type == 3) {
            MlSkinPopupWindow->setClosePause(0);
            MlSkinPopupWindow->showNotice(QStringLiteral("即时消息"), contents);
        } else if (type == 2 && FNoticeShown == 0) {
            FNoticeShown = 1;
            MlSkinPopupWindow->setClosePause(10000);
            MlSkinPopupWindow->showNotice(QStringLiteral("澄峰公告"), contents);
        }
    }
}

void TFrmMain::EndProgram()
{
    // The flag lets the close that ending the loop may bring pass through FormClose without a
    // sign-off.
    m_programEnded = true;
    m_seams.EndMessageLoop();
}

