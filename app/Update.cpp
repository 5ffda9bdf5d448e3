/*
 * Runs the online update dialog. The first show starts TimerLoad. Its tick calls CheckVersion,
 * which fetches the version file, shows the release notes and remembers a newer version. In mode 1
 * it then calls BtnStartUpdataClick itself; in mode 0 the user clicks the button.
 * DownloadAndInstall streams the program into a temporary file beside the running one, seals it to
 * a SHA-256 and checks the published signature over the version and that hash. WriteUpdateBatch
 * then starts the waiting script, renames the download over the program and ends the process. Busy
 * counts the transfers in progress, and closeEvent uses that count to defer a close until they
 * return.
 */
#include "app/Update.h"

#include "app/UpdateCheck.h"
#include "app/UpdateInstall.h"
#include "platform/OffThread.h"
#include "platform/SkinCaptionButton.h"
#include "platform/SkinColorButton.h"
#include "platform/SkinMessageBox.h"
#include "platform/SkinPanel.h"
#include "platform/SkinStyle.h"
#include "platform/TextTrim.h"
#include "platform/UncaughtError.h"
#include "platform/WindowLaunch.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <optional>
#include <utility>

#include <unistd.h>

namespace {

// The sizes in the trailing comments match the label geometries set in BuildControls.
constexpr char BackgroundPicture[] = ":/update/background.svg"; // tiled
constexpr char UpdatePicture[] = ":/update/update.svg";         // 318 x 86
constexpr char LogoPicture[] = ":/update/logo.svg";             // 57 x 65
// The caption, the progress bar's fill and the start button all take this colour through
// SkinStyle::FromTColor.
constexpr int CaptionTColor = 13202264;
// The text needs the dialog's width less its margins; a wider label would run past the edge.
constexpr int MemoWidth = TFrmUPdate::ClientWidth - 2 * 22;

QFont MemoFont()
{
    QFont font = SkinStyle::UiFont(9);
    // setPixelSize replaces the point size from UiFont, so the text is 12 px whatever the screen
    // resolution.
    font.setPixelSize(12);
    return font;
}

// The dialog's client area: the background picture laid as tiles.
class TiledBackground : public QWidget
{
public:
    // The tile is rendered once, at the application's device pixel ratio.
    explicit TiledBackground(QWidget *parent)
        : QWidget(parent), m_tile(SkinStyle::SvgPixmap(BackgroundPicture, qApp->devicePixelRatio()))
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawTiledPixmap(rect(), m_tile);
    }

private:
    QPixmap m_tile;
};

// HttpCliUP's own agent; its other settings are those of every service request.
constexpr char HttpCliUPAgent[] = "Mozilla/4.0 (compatible; ICS)";

// The download and, with the signature suffix appended, the signature request both use this
// address.
QString ProgramUrl()
{
    return WebClass::ServiceUrl(QLatin1String(UpdateCheck::ProgramPath));
}

} // namespace

// Counts the transfers that wait; when the last one returns from a close that cancelled
// it, the dialog closes.
class TFrmUPdate::Busy
{
public:
    explicit Busy(TFrmUPdate &dialog) : m_dialog(dialog) { ++m_dialog.m_waiting; }
    ~Busy()
    {
        // The close is posted with a zero-delay timer, so it runs after the member function
        // holding this Busy has returned. A direct close from the destructor would run while that
        // function still uses the dialog.
        if (--m_dialog.m_waiting == 0 && m_dialog.m_closing)
            QTimer::singleShot(0, &m_dialog, [dialog = &m_dialog] { dialog->close(); });
    }
    Busy(const Busy &) = delete;
    Busy &operator=(const Busy &) = delete;

private:
    TFrmUPdate &m_dialog;
};

const QString TFrmUPdate::MessageNoData = QStringLiteral("无法从服务器获取数据，请检查网络连接状态?");
const QString TFrmUPdate::MessageNoUpdate = QStringLiteral("服务器无可用的更新?");
const QString TFrmUPdate::MessageNotVerified = QStringLiteral("更新文件校验失败，已取消更新。");
const QString TFrmUPdate::MessageNotWritable = QStringLiteral("程序所在的文件夹不能写入，无法安装更新。");
const QString TFrmUPdate::MessageNotTheProgram = QStringLiteral("找不到正在运行的程序文件，无法安装更新。");
const QString TFrmUPdate::MessageScriptNotWritten = QStringLiteral("无法写入升级脚本，已取消更新。");
const QString TFrmUPdate::MessageScriptNotStarted = QStringLiteral("无法启动升级脚本，已取消更新。");
const QString TFrmUPdate::MessageNotReplaced = QStringLiteral("无法替换程序文件，已取消更新。");

UpdateSeams UpdateSeams::System()
{
    UpdateSeams seams;
    seams.program = UpdateInstall::RunningProgram();
    seams.processId = QCoreApplication::applicationPid();
    seams.startScript = &UpdateInstall::StartScript;
    seams.stopScript = &UpdateInstall::StopScript;
    // fflush(nullptr) writes out all C stdio streams, because _exit runs no atexit handlers or
    // static destructors.
    seams.endProcess = [] {
        std::fflush(nullptr);
        ::_exit(0);
    };
    return seams;
}

// BuildControls must come first: FormCreate's SetMemo writes to LblUpdataMemo.
TFrmUPdate::TFrmUPdate(UpdateSeams seams)
    : m_seams(std::move(seams))
{
    setObjectName(QStringLiteral("FrmUPdate"));
    BuildControls();
    FormCreate();
}

TFrmUPdate::~TFrmUPdate() = default;

void TFrmUPdate::BuildControls()
{
    setWindowTitle(QStringLiteral("在线升级"));
    setCaption(QStringLiteral("在线升级"));
    setCaptionColor(SkinStyle::FromTColor(CaptionTColor));
    setCaptionButtons(CloseButton);
    setResizable(false);
    // The window height adds the caption bar above the 474 × 292 client area.
    setFixedSize(ClientWidth, ClientHeight + CaptionHeight);
    captionLabel()->setObjectName(QStringLiteral("MlSkinNCLabel1"));
    captionLabel()->setFont(MemoFont());
    captionLabel()->adjustSize();
    closeButton()->setObjectName(QStringLiteral("btn1"));

    // The layout only stretches the tiled background. Every other control is its child, placed by
    // absolute geometry.
    auto *layout = new QVBoxLayout(clientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    auto *background = new TiledBackground(clientArea());
    background->setObjectName(QStringLiteral("UpdateBackground"));
    layout->addWidget(background);

    const qreal dpr = qApp->devicePixelRatio();
    MlSkinPanel2 = new QLabel(background);
    MlSkinPanel2->setObjectName(QStringLiteral("MlSkinPanel2"));
    MlSkinPanel2->setGeometry(91, 35, 318, 86);
    MlSkinPanel2->setPixmap(SkinStyle::SvgPixmap(UpdatePicture, dpr));
    MlSkinPanel3 = new QLabel(background);
    MlSkinPanel3->setObjectName(QStringLiteral("MlSkinPanel3"));
    MlSkinPanel3->setGeometry(196, 119, 57, 65);
    MlSkinPanel3->setPixmap(SkinStyle::SvgPixmap(LogoPicture, dpr));

    LblUpdataMemo = new QLabel(background);
    LblUpdataMemo->setObjectName(QStringLiteral("LblUpdataMemo"));
    LblUpdataMemo->setTextFormat(Qt::PlainText);
    LblUpdataMemo->setFont(MemoFont());
    LblUpdataMemo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LblUpdataMemo->setWordWrap(true);
    LblUpdataMemo->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    // The height is 292 − 100 − 16 = 176, so the label ends at y 184, 8 px above the panel that
    // starts at y 192.
    LblUpdataMemo->setGeometry(22, 8, MemoWidth, ClientHeight - 100 - 16);

    MlSkinPanel1 = new SkinPanel(background);
    MlSkinPanel1->setObjectName(QStringLiteral("MlSkinPanel1"));
    MlSkinPanel1->setColor(SkinStyle::PanelColor);
    MlSkinPanel1->setGeometry(0, ClientHeight - 100, ClientWidth, 100);

    MlSkinProgressBars = new QProgressBar(MlSkinPanel1);
    MlSkinProgressBars->setObjectName(QStringLiteral("MlSkinProgressBars"));
    // The bar's right edge, 22 + 429 = 451, lines up with the start button's right edge, 378 + 73.
    MlSkinProgressBars->setGeometry(22, 19, 429, 22);
    MlSkinProgressBars->setTextVisible(false);
    // The range stays 0–100 until HttpCliUPDocBegin sets the maximum from the download's length.
    MlSkinProgressBars->setRange(0, 100);
    MlSkinProgressBars->setValue(0);
    const QColor bar = SkinStyle::FromTColor(CaptionTColor);
    MlSkinProgressBars->setStyleSheet(
        QStringLiteral("QProgressBar { border: 1px solid #c5cfe0; border-radius: 4px; background: #e6ebf3; }"
                       "QProgressBar::chunk { border-radius: 3px; background: qlineargradient(x1:0, y1:0, x2:0, "
                       "y2:1, stop:0 %1, stop:1 %2); }")
            .arg(bar.lighter(130).name(), bar.name()));
    MlSkinProgressBars->hide();

    BtnStartUpdata = new SkinColorButton(QStringLiteral("开始更新"), MlSkinPanel1);
    BtnStartUpdata->setObjectName(QStringLiteral("BtnStartUpdata"));
    BtnStartUpdata->setGeometry(378, 53, 73, 24);
    BtnStartUpdata->setRadius(4);
    BtnStartUpdata->setColor(bar);
    BtnStartUpdata->hide();
    connect(BtnStartUpdata, &QAbstractButton::clicked, this, [this] { RunGuarded([this] { BtnStartUpdataClick(); }); });

    TimerLoad = new QTimer(this);
    TimerLoad->setObjectName(QStringLiteral("TimerLoad"));
    // The check starts 600 ms after the dialog is first shown.
    TimerLoad->setInterval(LoadInterval);
    connect(TimerLoad, &QTimer::timeout, this, [this] { RunGuarded([this] { TimerLoadTimer(); }); });
}

void TFrmUPdate::FormCreate()
{
    SetMemo(QString());
    centreOnScreen();
}

void TFrmUPdate::showEvent(QShowEvent *event)
{
    SkinForm::showEvent(event);
    // showEvent fires again each time the dialog is shown after being hidden. FormShow runs only
    // on the first.
    if (m_shown)
        return;
    m_shown = true;
    RunGuarded([this] { FormShow(); });
}

void TFrmUPdate::FormShow()
{
    // In mode 1 the close button stays hidden until TimerLoadTimer shows it when the transfers
    // begin.
    if (m_tag == 1)
        closeButton()->hide();
    TimerLoad->start();
}

void TFrmUPdate::closeEvent(QCloseEvent *event)
{
    // Closing frees the dialog, which must not happen under a transfer still waiting: the
    // transfer is cancelled, and the dialog closes once it has returned.
    if (m_waiting > 0) {
        // m_closing makes later steps give up, and m_cancel is the atomic flag that every request
        // of this dialog and the sealing read.
        m_closing = true;
        m_cancel = true;
        // Ignoring the event keeps the dialog open until the last Busy posts the close.
        event->ignore();
    } else {
        // Closed before the check began (Escape in mode 1): it must not begin afterwards.
        TimerLoad->stop();
        event->accept();
    }
}

void TFrmUPdate::keyPressEvent(QKeyEvent *event)
{
    // Escape goes through close(), so it follows the same deferral as the close button.
    if (event->key() == Qt::Key_Escape)
        close();
    else
        SkinForm::keyPressEvent(event);
}

bool TFrmUPdate::busy() const
{
    // An active timer means the check has not begun yet.
    return m_waiting > 0 || TimerLoad->isActive();
}

HttpRequest TFrmUPdate::DialogRequest(const QString &url) const
{
    HttpRequest request = WebClass::BuildRequest(url);
    request.userAgent = QLatin1String(HttpCliUPAgent);
    request.deadline = m_seams.transferDeadline;
    // Every request points at the same m_cancel, so a single close reaches whichever transfer is
    // waiting.
    request.cancel = &m_cancel;
    return request;
}

void TFrmUPdate::SetMemo(const QString &text)
{
    m_memo = text;
    // The label shows SkinMessageBox::DisplayText of the text, while m_memo keeps the text exactly
    // as given, for memoText().
    LblUpdataMemo->setText(SkinMessageBox::DisplayText(text));
}

void TFrmUPdate::TimerLoadTimer()
{
    // Stopping the timer first makes the check run once per dialog.
    TimerLoad->stop();
    Busy busy(*this);
    // The way out of mode 1: closing cancels the transfers and leaves the program as it is.
    if (m_tag == 1)
        closeButton()->show();
    CheckVersion();
    // A close during the check means m_closing is set, and then the automatic download in mode 1
    // is not started.
    if (m_tag == 1 && !m_closing) {
        BtnStartUpdata->setText(QStringLiteral("正在升级.."));
        BtnStartUpdata->setEnabled(false);
        BtnStartUpdataClick();
    }
}

void TFrmUPdate::CheckVersion()
{
    // Nested inside TimerLoadTimer's Busy, this takes m_waiting to 2. Only the outermost Busy, on
    // reaching 0, posts the close.
    Busy busy(*this);
    // Clearing the version first means a failed check leaves nothing for DownloadAndInstall to
    // install.
    m_newerVersion.clear();
    MlSkinProgressBars->show();
    const HttpResult reply =
        HttpClient(DialogRequest(WebClass::ServiceUrl(QLatin1String(UpdateCheck::VersionPath)))).get();
    // A failed reply, or a body that TrimControls leaves empty, is reported as no data rather than
    // no update.
    const QByteArray text = reply.ok() ? TrimControls(reply.body) : QByteArray();
    if (text.isEmpty()) {
        SetMemo(MessageNoData);
        return;
    }
    // Text that is no version file counts as no update.
    const std::optional<UpdateCheck::Release> release = UpdateCheck::ReadRelease(text);
    if (!release || !UpdateCheck::IsNewer(release->version)) {
        SetMemo(MessageNoUpdate);
        MlSkinPanel2->hide();
    } else {
        const QChar cr = QLatin1Char('\r');
        // The lines are separated by single CRs, the form memoText() reports.
        SetMemo(QStringLiteral("版本：") + release->version + QStringLiteral("   更新日期：") + release->date + cr + cr
                + release->notes);
        MlSkinPanel2->hide();
        MlSkinPanel3->hide();
        BtnStartUpdata->show();
        m_newerVersion = release->version;
    }
    MlSkinProgressBars->hide();
}

void TFrmUPdate::HttpCliUPDocBegin(qint64 contentLength)
{
    // The length passes through quint32 to fit the bar's int range. Any body within
    // MaxProgramBytes (134,217,728) keeps its value unchanged.
    MlSkinProgressBars->setMaximum(static_cast<qint32>(static_cast<quint32>(contentLength)));
}

void TFrmUPdate::HttpCliUPDocData(qint64 received)
{
    MlSkinProgressBars->setValue(static_cast<qint32>(static_cast<quint32>(received)));
}

void TFrmUPdate::BtnStartUpdataClick()
{
    // A click during the download's wait would start a second one.
    if (m_downloading)
        return;
    // The flag is reset on every return path, so a later click works again after a failure.
    struct Downloading
    {
        bool &flag;
        explicit Downloading(bool &f) : flag(f) { flag = true; }
        ~Downloading() { flag = false; }
    } downloading(m_downloading);
    // A close during the download is deferred until this function returns.
    Busy busy(*this);
    MlSkinProgressBars->show();
    if (m_tag != 1)
        BtnStartUpdata->setEnabled(false);
    // On failure the memo keeps either the release notes or the reason DownloadAndInstall showed.
    if (!DownloadAndInstall())
        UpdateStopped();
}

bool TFrmUPdate::DownloadAndInstall()
{
    // Mode 1 comes here whatever the check showed; only a newer version is installed.
    if (m_newerVersion.isEmpty())
        return false;
    if (!m_seams.program) {
        SetMemo(MessageNotTheProgram);
        return false;
    }
    // The installation opens the program's folder and creates the temporary download file there.
    // Unless the rename succeeded, its destructor removes that file and the script.
    UpdateInstall::Installation installation(*m_seams.program);
    if (!installation.isOpen()) {
        SetMemo(installation.problem() == UpdateInstall::Installation::Problem::NotTheProgram ? MessageNotTheProgram
                                                                                              : MessageNotWritable);
        return false;
    }
    // Reset so the bar's maximum is taken once, from the first progress report that knows a total.
    m_bodyBegun = false;
    HttpRequest download = DialogRequest(ProgramUrl());
    download.maxBodyBytes = MaxProgramBytes;
    // The body is written straight into the temporary file, and MaxProgramBytes caps it.
    download.bodySink = &installation.sink();
    download.progress = [this](qint64 received, qint64 total) {
        if (total > 0 && !m_bodyBegun) {
            m_bodyBegun = true;
            HttpCliUPDocBegin(total);
        }
        HttpCliUPDocData(received);
    };
    // A failed get, whether cancelled, past the deadline or over the cap, returns without a
    // message of its own.
    if (!HttpClient(std::move(download)).get().ok())
        return false;
    const std::optional<QByteArray> sha256 = SealDownload(installation);
    if (!sha256)
        return false;

    HttpRequest signatureRequest = DialogRequest(ProgramUrl() + QLatin1String(UpdateInstall::SignatureSuffix));
    signatureRequest.maxBodyBytes = UpdateInstall::MaxSignatureBytes;
    const HttpResult signature = HttpClient(std::move(signatureRequest)).get();
    // A close during the signature fetch stops the update before verification.
    if (m_closing)
        return false;
    std::optional<QByteArray> published;
    // An empty body counts as no signature, which Verify does not accept as valid.
    if (signature.ok() && !signature.body.isEmpty())
        published = signature.body;
    // The signed message binds the version to the download's hash, so a signature for another
    // version or another file fails.
    const QByteArray message = UpdateInstall::SignedMessage(m_newerVersion.toUtf8(), *sha256);
    if (UpdateInstall::Verify(message, published, UpdateInstall::PublicKeyText()) != UpdateInstall::Verdict::Valid
        || !installation.unchanged()) {
        SetMemo(MessageNotVerified);
        return false;
    }
    return WriteUpdateBatch(installation);
}

// Syncing a large download to disk and reading it back for its checksum take long: they run
// off the GUI thread while the dialog keeps handling events, and a close stops them.
std::optional<QByteArray> TFrmUPdate::SealDownload(const UpdateInstall::Installation &installation)
{
    // Checked before the worker starts, so a close already under way costs no sync or hash.
    if (m_closing)
        return std::nullopt;
    std::optional<QByteArray> sha256 = RunOffThread<std::optional<QByteArray>>(
        [&] { return installation.seal(MaxProgramBytes, [this] { return m_cancel.load(); }); });
    // A close while sealing discards even a finished hash.
    return m_closing ? std::nullopt : sha256;
}

bool TFrmUPdate::WriteUpdateBatch(UpdateInstall::Installation &installation)
{
    // The script goes first and does nothing while this process runs, so every failure
    // before the program is replaced leaves the old one in place.
    if (!installation.writeScript(
            UpdateInstall::UpdateScriptText(m_seams.program->path, installation.scriptPath(), m_seams.processId))) {
        SetMemo(MessageScriptNotWritten);
        return false;
    }
    // The script polls this process id up to 300 times at 0.2 s, at most about 60 s, before
    // starting the new program.
    const qint64 script = m_seams.startScript(installation.scriptFd(), installation.folderFd());
    if (script <= 0) {
        SetMemo(MessageScriptNotStarted);
        return false;
    }
    if (!installation.install()) {
        // The script is killed while it is still waiting. The old program stays, and the
        // installation's destructor removes the temporary files.
        m_seams.stopScript(script);
        SetMemo(MessageNotReplaced);
        return false;
    }
    // With the system seams this call never returns; with other seams, true is returned.
    QuitForUpdate();
    return true;
}

void TFrmUPdate::QuitForUpdate()
{
    // The new program is already in place; the script starts it once this process has gone.
    m_seams.endProcess();
}

void TFrmUPdate::UpdateStopped()
{
    // In mode 1 the button stays disabled, so closing is the only way out.
    if (m_tag != 1)
        BtnStartUpdata->setEnabled(true);
}

void ShowUpdateForm(int mode)
{
    // The tag is set before the dialog is shown, so FormShow and the timer read the mode.
    LaunchModal<TFrmUPdate>([mode](TFrmUPdate &dialog) { dialog.setTag(mode); });
}
