// The main window's advertisements and notices: the top pictures from the advertisement
// archive, the text advertisements in the status bar, the announcements, and the pop-up
// advertisement of the start-up sequence.
#include "app/Main.h"

#include "app/ADContent.h"
#include "app/ADWindow.h"
#include "app/TopADPictures.h"
#include "platform/BrowserLink.h"
#include "platform/ClickRelay.h"
#include "platform/OffThread.h"
#include "platform/PopupNotice.h"
#include "platform/SkinLinkLabel.h"
#include "platform/SkinStyle.h"
#include "platform/UncaughtError.h"
#include "platform/WorkerThread.h"
#include "platform/ZipExtract.h"
#include "service/PubModule.h"
#include "service/WebClass.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>

#include <optional>
#include <utility>

namespace {

// The configuration is small; anything larger is not one of ours.
constexpr qint64 MaxConfigBytes = 4 << 20;

QStringList ReadConfigLines(const QString &path)
{
    QFile file(path);
    if (file.size() > MaxConfigBytes || !file.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = QString::fromUtf8(file.readAll()).split(lineBreak);
    // A closing line break ends the last line; it does not start another.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Replaces the folder's pictures and configuration with the archive's; the configuration
// then in the folder, or nothing when there is none. An archive that cannot be read, or
// that breaks a bound, unpacks nothing: the configuration of an earlier run stays in use.
std::optional<ADContent::TopADConfig> UnpackTopAD(const QByteArray &body, const QString &folder)
{
    const QString archive = folder + QStringLiteral("TopAD.zip");
    if (!body.isEmpty()) {
        QSaveFile file(archive);
        if (file.open(QIODevice::WriteOnly) && file.write(body) == body.size())
            file.commit();
    }
    if (QFileInfo(archive).isFile())
        ZipExtract::ExtractFile(archive, folder);
    if (QFileInfo::exists(archive))
        QFile::remove(archive);
    const QString config = folder + QStringLiteral("ADConfig.XML");
    if (!QFileInfo(config).isFile())
        return std::nullopt;
    return ADContent::ReadTopADConfig(ReadConfigLines(config));
}

// Shows a control's tooltip as plain text: the text advertisement's address comes from the
// service, and a tooltip would otherwise lay out markup and read pictures from local files.
class PlainToolTip : public QObject
{
public:
    explicit PlainToolTip(QWidget *control) : QObject(control) { control->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ToolTip)
            return QObject::eventFilter(watched, event);
        auto *control = static_cast<QWidget *>(watched);
        const QString text = control->toolTip();
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(),
                               SkinStyle::PlainTipText(text),
                               control);
        return true;
    }
};

} // namespace

void TFrmMain::BuildADControls()
{
    // The texts come from the service: shown as written, never laid out as markup.
    NxLinkLblTextAD->setTextFormat(Qt::PlainText);
    new PlainToolTip(NxLinkLblTextAD);
    new ClickRelay(ImageTopAD, [this] { RunGuarded([this] { ImageTopADClick(); }); });
    connect(TimerTopAD, &QTimer::timeout, this, [this] { RunGuarded([this] { TimerTopADTimer(); }); });
    connect(TimerTextAD, &QTimer::timeout, this, [this] { RunGuarded([this] { TimerTextADTimer(); }); });
    connect(TimerWHint, &QTimer::timeout, this, [this] { RunGuarded([this] { TimerWHintTimer(); }); });
    // Nothing thrown may leave a worker thread.
    CFThreadTopAD->setExecute([this](WorkerThread &) {
        try {
            RotateTopAD();
        } catch (...) {
        }
    });
    CFThreadHintAD->setExecute([this](WorkerThread &) {
        try {
            LoadTextADs();
        } catch (...) {
        }
    });
}

// --- start-up steps ---

void TFrmMain::DownloadADArchive()
{
    DownloadTopAD();
}

void TFrmMain::StartTopADTimer()
{
    TimerTopAD->start();
}

void TFrmMain::StartHintADWorker()
{
    CFThreadHintAD->start();
}

void TFrmMain::StartWHintTimer()
{
    TimerWHint->start();
}

void TFrmMain::StartTextADTimer()
{
    TimerTextAD->start();
}

void TFrmMain::ShowPopupAD()
{
    const std::optional<ADContent::PopupAD> ad = ADContent::ParsePopupAD(WebClass::GetAdFalshList());
    if (!ad)
        return;
    ShowADWindow(ad->FormHeight, ad->FormWidth, ADContent::PopupShowTime(ad->ShowTime), ad->Url, ad->Name);
}

void TFrmMain::FreePopupADWindow()
{
    delete FrmADWindow;
}

// --- the top advertisement ---

void TFrmMain::DownloadTopAD()
{
    const std::optional<QByteArray> body = WebClass::FetchBytes(WebClass::ServiceUrl(QStringLiteral("AD/TopAD.zip")));
    if (!body)
        return;
    // Writing and unpacking up to 64 MiB and reading a configuration of up to 4 MB take too
    // long for the GUI thread.
    const QString folder = PubModule::DataFolder();
    if (std::optional<ADContent::TopADConfig> unpacked = RunOffThread<std::optional<ADContent::TopADConfig>>(
            [&] { return UnpackTopAD(*body, folder); }))
        FADConfig = std::move(*unpacked);
    FTopADCount = GetTopADCount();
}

int TFrmMain::GetTopADCount() const
{
    return FADConfig.Count;
}

QString TFrmMain::GetTopADUrl(int n) const
{
    return FADConfig.Url(n);
}

void TFrmMain::RotateTopAD()
{
    const int index = ADContent::NextTopADIndex(FTopADIndex, FTopADCount);
    FTopADIndex = index;
    QImage picture = m_topADPictures->picture(PubModule::DataFolder() + QStringLiteral("AD%1.png").arg(index));
    if (picture.isNull())
        return;
    CFThreadTopAD->Synchronize([this, picture = std::move(picture)] {
        // The picture shown already: setting it again would only repaint the strip.
        if (picture.cacheKey() == m_shownTopADPicture)
            return;
        m_shownTopADPicture = picture.cacheKey();
        ImageTopAD->setPixmap(QPixmap::fromImage(picture));
    });
}

void TFrmMain::TimerTopADTimer()
{
    CFThreadTopAD->stop();
    CFThreadTopAD->start();
}

void TFrmMain::ImageTopADClick()
{
    const QString address = GetTopADUrl(FTopADIndex);
    if (!address.isEmpty())
        OpenInBrowser(address);
}

// --- text advertisements and announcements ---

void TFrmMain::LoadTextADs()
{
    const QString texts = WebClass::GetAdTextList();
    if (texts.isEmpty())
        return;
    // An unexpected reply ends the run; another code only leaves this list empty.
    const std::optional<QStringList> textLines = ADContent::ReplyLines(texts, "AdTextList");
    if (!textLines)
        return;
    // Each list reaches the GUI thread whole, so a tick never sees one half filled.
    if (!textLines->isEmpty())
        CFThreadHintAD->Synchronize([this, lines = *textLines] { FTextADList.append(lines); });
    const QString notices = WebClass::GetPNoticeList();
    if (notices.isEmpty())
        return;
    const std::optional<QStringList> noticeLines = ADContent::ReplyLines(notices, "NoticeList");
    if (noticeLines && !noticeLines->isEmpty())
        CFThreadHintAD->Synchronize([this, lines = *noticeLines] { FNoticeList.append(lines); });
}

void TFrmMain::TimerTextADTimer()
{
    if (FTextADList.isEmpty()) {
        TimerTextAD->stop();
        return;
    }
    if (NxLinkLblTextAD->tag() > FTextADList.size() - 1)
        NxLinkLblTextAD->setTag(0);
    const QString name = ADContent::LineName(FTextADList.at(NxLinkLblTextAD->tag()));
    NxLinkLblTextAD->setText(name);
    // The tip holds the address the click opens; PlainToolTip shows it escaped.
    const QString address = ADContent::ValueOf(FTextADList, name);
    NxLinkLblTextAD->setToolTip(address);
    NxLinkLblTextAD->setTag(NxLinkLblTextAD->tag() + 1);
}

void TFrmMain::TimerWHintTimer()
{
    if (FNoticeList.isEmpty())
        TimerWHint->stop();
    if (FNoticeIndex >= FNoticeList.size() - 1)
        TimerWHint->stop();
    if (FNoticeIndex >= FNoticeList.size())
        return;
    MlSkinPopupWindow->setClosePause(10000);
    MlSkinPopupWindow->showNotice(QStringLiteral("澄峰公告"), ADContent::LineName(FNoticeList.at(FNoticeIndex)));
    ++FNoticeIndex;
}
