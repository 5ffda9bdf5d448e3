#include "app/Update.h"

#include "app/UpdateCheck.h"
#include "app/UpdateInstall.h"
#include "platform/SkinCaptionButton.h"
#include "platform/SkinColorButton.h"
#include "platform/SkinMessageBox.h"
#include "platform/SkinPanel.h"
#include "platform/SkinStyle.h"
#include "platform/UncaughtError.h"
#include "platform/WindowLaunch.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QProgressBar>
#include <QSaveFile>
#include <QScreen>
#include <QTemporaryFile>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <optional>
#include <utility>

#include <unistd.h>

namespace {

constexpr char BackgroundPicture[] = ":/update/background.svg"; // tiled
constexpr char UpdatePicture[] = ":/update/update.svg";         // 318 x 86
constexpr char LogoPicture[] = ":/update/logo.svg";             // 57 x 65
constexpr int CaptionTColor = 13202264;
// The text needs the dialog's width less its margins; a wider label would run past the edge.
constexpr int MemoWidth = TFrmUPdate::ClientWidth - 2 * 22;

QFont MemoFont()
{
    QFont font = SkinStyle::UiFont(9);
    font.setPixelSize(12);
    return font;
}

// The dialog's client area: the background picture laid as tiles.
class TiledBackground : public QWidget
{
public:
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

// Keeps the dialog open while a transfer waits, since its nested wait runs the close button.
class Waiting
{
public:
    explicit Waiting(int &count) : m_count(count) { ++m_count; }
    ~Waiting() { --m_count; }
    Waiting(const Waiting &) = delete;
    Waiting &operator=(const Waiting &) = delete;

private:
    int &m_count;
};

QString ProgramUrl()
{
    return WebClass::ServiceUrl(QLatin1String(UpdateCheck::ProgramPath));
}

} // namespace

const QString TFrmUPdate::MessageNoData = QStringLiteral("无法从服务器获取数据，请检查网络连接状态?");
const QString TFrmUPdate::MessageNoUpdate = QStringLiteral("服务器无可用的更新?");
const QString TFrmUPdate::MessageNotVerified = QStringLiteral("更新文件校验失败，已取消更新。");
const QString TFrmUPdate::MessageNotWritable = QStringLiteral("程序所在的文件夹不能写入，无法安装更新。");

UpdateSeams UpdateSeams::System()
{
    UpdateSeams seams;
    seams.executablePath = QCoreApplication::applicationFilePath();
    seams.processId = QCoreApplication::applicationPid();
    seams.startScript = [](const QString &script, const QString &folder) {
        QProcess process;
        process.setProgram(QStringLiteral("/bin/sh"));
        process.setArguments({script});
        process.setWorkingDirectory(folder);
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        return process.startDetached();
    };
    seams.endProcess = [] {
        std::fflush(nullptr);
        ::_exit(0);
    };
    return seams;
}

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
    setFixedSize(ClientWidth, ClientHeight + CaptionHeight);
    captionLabel()->setObjectName(QStringLiteral("MlSkinNCLabel1"));
    captionLabel()->setFont(MemoFont());
    captionLabel()->adjustSize();
    closeButton()->setObjectName(QStringLiteral("btn1"));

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
    LblUpdataMemo->setGeometry(22, 8, MemoWidth, ClientHeight - 100 - 16);

    MlSkinPanel1 = new SkinPanel(background);
    MlSkinPanel1->setObjectName(QStringLiteral("MlSkinPanel1"));
    MlSkinPanel1->setColor(SkinStyle::PanelColor);
    MlSkinPanel1->setGeometry(0, ClientHeight - 100, ClientWidth, 100);

    MlSkinProgressBars = new QProgressBar(MlSkinPanel1);
    MlSkinProgressBars->setObjectName(QStringLiteral("MlSkinProgressBars"));
    MlSkinProgressBars->setGeometry(22, 19, 429, 22);
    MlSkinProgressBars->setTextVisible(false);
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
    TimerLoad->setInterval(LoadInterval);
    connect(TimerLoad, &QTimer::timeout, this, [this] { RunGuarded([this] { TimerLoadTimer(); }); });
}

void TFrmUPdate::FormCreate()
{
    SetMemo(QString());
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TFrmUPdate::showEvent(QShowEvent *event)
{
    SkinForm::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    RunGuarded([this] { FormShow(); });
}

void TFrmUPdate::FormShow()
{
    if (m_tag == 1)
        closeButton()->hide();
    TimerLoad->start();
}

void TFrmUPdate::closeEvent(QCloseEvent *event)
{
    // Closing frees the dialog, which must not happen under a transfer still waiting.
    if (m_waiting > 0)
        event->ignore();
    else
        event->accept();
}

void TFrmUPdate::SetMemo(const QString &text)
{
    m_memo = text;
    LblUpdataMemo->setText(SkinMessageBox::DisplayText(text));
}

void TFrmUPdate::TimerLoadTimer()
{
    TimerLoad->stop();
    Waiting waiting(m_waiting);
    CheckVersion();
    if (m_tag == 1) {
        BtnStartUpdata->setText(QStringLiteral("正在升级.."));
        BtnStartUpdata->setEnabled(false);
        BtnStartUpdataClick();
    }
}

void TFrmUPdate::CheckVersion()
{
    Waiting waiting(m_waiting);
    MlSkinProgressBars->show();
    const HttpResult reply = WebClass::Fetch(WebClass::ServiceUrl(QLatin1String(UpdateCheck::VersionPath)));
    const QByteArray text = reply.ok() ? UpdateCheck::Trimmed(reply.body) : QByteArray();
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
        SetMemo(QStringLiteral("版本：") + release->version + QStringLiteral("   更新日期：") + release->date + cr + cr
                + release->notes);
        MlSkinPanel2->hide();
        MlSkinPanel3->hide();
        BtnStartUpdata->show();
    }
    MlSkinProgressBars->hide();
}

void TFrmUPdate::HttpCliUPDocBegin(qint64 contentLength)
{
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
    struct Downloading
    {
        bool &flag;
        explicit Downloading(bool &f) : flag(f) { flag = true; }
        ~Downloading() { flag = false; }
    } downloading(m_downloading);
    Waiting waiting(m_waiting);
    MlSkinProgressBars->show();
    if (m_tag != 1)
        BtnStartUpdata->setEnabled(false);
    if (!DownloadAndInstall())
        UpdateStopped();
}

bool TFrmUPdate::DownloadAndInstall()
{
    const QString folder = QFileInfo(m_seams.executablePath).absolutePath();
    // The download stays under a temporary name until its signature has been checked.
    QTemporaryFile download(folder + QStringLiteral("/.VelkorinNew.exe.XXXXXX"));
    if (!download.open()) {
        SetMemo(MessageNotWritable);
        return false;
    }
    m_bodyBegun = false;
    const HttpResult result =
        WebClass::Download(ProgramUrl(), download, MaxProgramBytes, [this](qint64 received, qint64 total) {
            if (total > 0 && !m_bodyBegun) {
                m_bodyBegun = true;
                HttpCliUPDocBegin(total);
            }
            HttpCliUPDocData(received);
        });
    if (!result.ok() || download.size() == 0 || !download.flush())
        return false;

    const HttpResult signature = WebClass::Fetch(ProgramUrl() + QLatin1String(UpdateInstall::SignatureSuffix));
    std::optional<QByteArray> published;
    if (signature.ok() && !signature.body.isEmpty())
        published = signature.body;
    if (!download.seek(0))
        return false;
    const QByteArray program = download.read(MaxProgramBytes + 1);
    if (UpdateInstall::Verify(program, published, UpdateInstall::PublicKeyText()) != UpdateInstall::Verdict::Valid) {
        SetMemo(MessageNotVerified);
        return false;
    }

    download.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                            | QFileDevice::ReadOther);
    const QString saved = folder + QLatin1Char('/') + QLatin1String(UpdateInstall::DownloadName);
    if (::rename(QFile::encodeName(download.fileName()).constData(), QFile::encodeName(saved).constData()) != 0)
        return false;
    download.setAutoRemove(false);
    return WriteUpdateBatch();
}

bool TFrmUPdate::WriteUpdateBatch()
{
    const QString folder = QFileInfo(m_seams.executablePath).absolutePath();
    const QString script = folder + QLatin1Char('/') + QLatin1String(UpdateInstall::ScriptName);
    const QString saved = folder + QLatin1Char('/') + QLatin1String(UpdateInstall::DownloadName);
    QSaveFile file(script);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(UpdateInstall::UpdateScriptText(m_seams.executablePath, saved, script, m_seams.processId));
    if (!file.commit())
        return false;
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!m_seams.startScript(script, folder))
        return false;
    QuitForUpdate();
    return true;
}

void TFrmUPdate::QuitForUpdate()
{
    // The script removes the old file anyway once the process has ended.
    QFile::remove(m_seams.executablePath);
    m_seams.endProcess();
}

void TFrmUPdate::UpdateStopped()
{
    if (m_tag == 1)
        closeButton()->show();
    else
        BtnStartUpdata->setEnabled(true);
}

void ShowUpdateForm(int mode)
{
    LaunchModal<TFrmUPdate>([mode](TFrmUPdate &dialog) { dialog.setTag(mode); });
}
