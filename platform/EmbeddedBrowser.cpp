#include "platform/EmbeddedBrowser.h"

#include <QChildEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QPalette>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>

namespace {

constexpr int BusyLimitMs = 20000;
constexpr int WarmUpRetryMs = 100;

// Text in pages cannot be selected; form fields stay usable.
const char NoSelectScript[] = R"((function () {
  var style = document.createElement('style');
  style.textContent = '*:not(input):not(textarea):not([contenteditable]) ' +
    '{ -webkit-user-select: none !important; user-select: none !important; }';
  (document.head || document.documentElement).appendChild(style);
})();)";

} // namespace

class BrowserPage : public QWebEnginePage
{
public:
    explicit BrowserPage(QObject *parent) : QWebEnginePage(parent) {}

    void SetBrowser(const EmbeddedBrowser *browser) { m_browser = browser; }

protected:
    void javaScriptAlert(const QUrl &origin, const QString &msg) override
    {
        if (!Silent())
            QWebEnginePage::javaScriptAlert(origin, msg);
    }
    bool javaScriptConfirm(const QUrl &origin, const QString &msg) override
    {
        return !Silent() && QWebEnginePage::javaScriptConfirm(origin, msg);
    }
    bool javaScriptPrompt(const QUrl &origin, const QString &msg, const QString &defaultValue,
                          QString *result) override
    {
        return !Silent() && QWebEnginePage::javaScriptPrompt(origin, msg, defaultValue, result);
    }

private:
    // A warmed page has no browser yet; it shows no dialogs then.
    bool Silent() const { return m_browser == nullptr || m_browser->Silent(); }

    const EmbeddedBrowser *m_browser = nullptr;
};

namespace {

// The view that WarmUp prepared, until a browser takes it.
QPointer<QWebEngineView> SpareView;
bool SpareReady = false;
bool WarmUpDone = false;
// A browser has a view: the warmed view serves the first browser only (see View).
bool FirstViewMade = false;

// Adds a switch after the user's own flags for the engine; false when they hold it already.
bool AddEngineFlag(const QByteArray &flag)
{
    // The engine splits its flags at single blanks.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.split(' ').contains(flag))
        return false;
    flags += flags.isEmpty() ? flag : ' ' + flag;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    return true;
}

bool AnyHolds(const QStringList &folders, const QString &name)
{
    return std::any_of(folders.begin(), folders.end(),
                       [&name](const QString &folder) { return QFileInfo::exists(folder + QLatin1Char('/') + name); });
}

} // namespace

EmbeddedBrowser::EmbeddedBrowser(QWidget *parent) : QWidget(parent)
{
    // What an engine view shows before its first page: seen here while the view waits (see
    // Navigate).
    QPalette blank = palette();
    blank.setColor(QPalette::Window, Qt::white);
    setPalette(blank);
    setAutoFillBackground(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

EmbeddedBrowser::~EmbeddedBrowser()
{
    EndBusy();
}

bool EmbeddedBrowser::SwitchOffSandboxForRoot(uid_t effectiveUid)
{
    if (effectiveUid != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        return false;
    return AddEngineFlag("--no-sandbox");
}

void EmbeddedBrowser::ShareRendererPerSite()
{
    // Every browser here shows the service's pages. By default each starts a renderer of
    // its own: a process start in the first page of every module, and its memory for good.
    // Per site alone would put all sites that the engine does not isolate into one process,
    // so every site is isolated too. (With sites isolated, this engine version ends the
    // process on QWebEnginePage::setHtml with a base address; nothing here calls it.)
    AddEngineFlag("--process-per-site");
    AddEngineFlag("--site-per-process");
}

QString EmbeddedBrowser::MissingEngineFile()
{
    // The engine looks only where its variable points when that is set.
    const QString program = QCoreApplication::applicationDirPath();
    const QString helper = QStringLiteral("QtWebEngineProcess");
    // This variable names the helper itself, not its folder.
    const QString helperPath = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    const bool helperFound = helperPath.isEmpty()
                                 ? AnyHolds({QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath),
                                             QLibraryInfo::path(QLibraryInfo::BinariesPath), program},
                                            helper)
                                 : QFileInfo::exists(helperPath);
    if (!helperFound)
        return helper;
    const QString resources = QStringLiteral("qtwebengine_resources.pak");
    const QString resourcesPath = qEnvironmentVariable("QTWEBENGINE_RESOURCES_PATH");
    const QString data = QLibraryInfo::path(QLibraryInfo::DataPath);
    const QStringList folders =
        resourcesPath.isEmpty()
            ? QStringList{data + QStringLiteral("/resources"), data, program,
                          QDir::homePath() + QStringLiteral("/.") + QCoreApplication::applicationName()}
            : QStringList{resourcesPath};
    if (!AnyHolds(folders, resources))
        return resources;
    return {};
}

void EmbeddedBrowser::StartEngine()
{
    QWebEngineProfile::defaultProfile();
}

void EmbeddedBrowser::WarmUp()
{
    if (WarmUpDone)
        return;
    StartEngine();
    // Its first page must start from the main loop: started while a service call waits in
    // a nested loop, it never loads.
    if (QThread::currentThread()->loopLevel() > 1) {
        QTimer::singleShot(WarmUpRetryMs, qApp, &EmbeddedBrowser::WarmUp);
        return;
    }
    WarmUpDone = true;
    if (FirstViewMade)
        return;
    auto *view = new QWebEngineView();
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->setPage(new BrowserPage(view));
    QObject::connect(view, &QWebEngineView::loadFinished, view, [] { SpareReady = true; });
    view->load(QUrl(QStringLiteral("about:blank")));
    SpareView = view;
    // A view nobody took must go before the engine's profile does.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, view, [] { delete SpareView.data(); });
}

bool EmbeddedBrowser::WarmedUp()
{
    return SpareView && SpareReady;
}

bool EmbeddedBrowser::WarmingUp()
{
    return SpareView && !SpareReady;
}

QWebEngineView *EmbeddedBrowser::View()
{
    if (m_view)
        return m_view;
    FirstViewMade = true;
    if (WarmedUp()) {
        m_view = SpareView;
        SpareView = nullptr;
        m_view->disconnect();
        m_view->setParent(this);
        m_view->setAttribute(Qt::WA_DontShowOnScreen, false);
        m_page = static_cast<BrowserPage *>(m_view->page());
    } else {
        // Pages of one site share a renderer. The warmed view's renderer holds no site yet:
        // it becomes the site's renderer when the first page goes there, but for any later
        // page it is the wrong process, and switching over is slower than a new view. A
        // warmed view that is not ready for the first browser would also lose the page sent
        // to it while its own empty page commits, so it goes.
        delete SpareView.data();
        m_view = new QWebEngineView(this);
        m_page = new BrowserPage(m_view);
        m_view->setPage(m_page);
    }
    m_page->SetBrowser(this);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    m_view->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, !m_dontUseScrollBars);

    QWebEngineScript noSelect;
    noSelect.setName(QStringLiteral("no-select"));
    noSelect.setSourceCode(QString::fromLatin1(NoSelectScript));
    noSelect.setInjectionPoint(QWebEngineScript::DocumentReady);
    noSelect.setWorldId(QWebEngineScript::ApplicationWorld);
    noSelect.setRunsOnSubFrames(true);
    m_page->scripts().insert(noSelect);

    connect(m_view, &QWebEngineView::loadFinished, this, &EmbeddedBrowser::PageLoaded);
    // Keys reach the engine through a child widget that appears with the first page.
    WatchKeys(m_view);
    for (QObject *child : m_view->children())
        WatchKeys(child);
    layout()->addWidget(m_view);
    return m_view;
}

void EmbeddedBrowser::Navigate(const QString &address)
{
    m_lastAddress = address;
    const bool newView = !m_view;
    View()->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, !m_dontUseScrollBars);
    if (newView) {
        // A new view's first show sets up its drawing surface, some 10 ms of this thread,
        // which the engine needs as well to send the page's request: shown now, it holds the
        // request back. Until its page commits it would show only the blank that this widget
        // shows too, so it appears then (or when the load ends without a page).
        m_view->hide();
        m_viewHeld = true;
        connect(m_view, &QWebEngineView::urlChanged, this, &EmbeddedBrowser::ShowHeldView, Qt::QueuedConnection);
    }
    m_loading = true;
    m_view->load(QUrl(address));
}

void EmbeddedBrowser::ShowHeldView()
{
    if (!m_viewHeld)
        return;
    m_viewHeld = false;
    m_view->show();
}

void EmbeddedBrowser::PageLoaded(bool ok)
{
    m_loading = false;
    EndBusy();
    ShowHeldView();
    Q_EMIT LoadFinished(ok);
}

void EmbeddedBrowser::ShowBusyUntilLoaded()
{
    if (!m_loading || m_busy)
        return;
    m_busy = true;
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    // A page that never reports back must not leave the cursor busy for good.
    QTimer::singleShot(BusyLimitMs, this, &EmbeddedBrowser::EndBusy);
}

void EmbeddedBrowser::EndBusy()
{
    if (!m_busy)
        return;
    m_busy = false;
    QGuiApplication::restoreOverrideCursor();
}

void EmbeddedBrowser::SetDontUseScrollBars(bool dontUse)
{
    m_dontUseScrollBars = dontUse;
}

bool EmbeddedBrowser::IsSwallowedKey(int key, Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers others = modifiers & ~Qt::KeypadModifier;
    if (!(others & Qt::ControlModifier))
        return false;
    if (key == Qt::Key_P)
        return true;
    return key == Qt::Key_N && others == Qt::ControlModifier;
}

void EmbeddedBrowser::WatchKeys(QObject *object)
{
    if (object->isWidgetType())
        object->installEventFilter(this);
}

bool EmbeddedBrowser::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        WatchKeys(static_cast<QChildEvent *>(event)->child());
        break;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (IsSwallowedKey(key->key(), key->modifiers())) {
            event->accept();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
