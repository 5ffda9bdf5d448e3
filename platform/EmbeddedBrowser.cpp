#include "platform/EmbeddedBrowser.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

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
    BrowserPage(const EmbeddedBrowser *browser, QObject *parent) : QWebEnginePage(parent), m_browser(browser) {}

protected:
    void javaScriptAlert(const QUrl &origin, const QString &msg) override
    {
        if (!m_browser->Silent())
            QWebEnginePage::javaScriptAlert(origin, msg);
    }
    bool javaScriptConfirm(const QUrl &origin, const QString &msg) override
    {
        return !m_browser->Silent() && QWebEnginePage::javaScriptConfirm(origin, msg);
    }
    bool javaScriptPrompt(const QUrl &origin, const QString &msg, const QString &defaultValue,
                          QString *result) override
    {
        return !m_browser->Silent() && QWebEnginePage::javaScriptPrompt(origin, msg, defaultValue, result);
    }

private:
    const EmbeddedBrowser *m_browser;
};

EmbeddedBrowser::EmbeddedBrowser(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

EmbeddedBrowser::~EmbeddedBrowser() = default;

QWebEngineView *EmbeddedBrowser::View()
{
    if (m_view)
        return m_view;
    m_view = new QWebEngineView(this);
    m_page = new BrowserPage(this, m_view);
    m_view->setPage(m_page);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    m_view->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, !m_dontUseScrollBars);

    QWebEngineScript noSelect;
    noSelect.setName(QStringLiteral("no-select"));
    noSelect.setSourceCode(QString::fromLatin1(NoSelectScript));
    noSelect.setInjectionPoint(QWebEngineScript::DocumentReady);
    noSelect.setWorldId(QWebEngineScript::ApplicationWorld);
    noSelect.setRunsOnSubFrames(true);
    m_page->scripts().insert(noSelect);

    connect(m_view, &QWebEngineView::loadFinished, this, &EmbeddedBrowser::LoadFinished);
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
    View()->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, !m_dontUseScrollBars);
    m_view->load(QUrl(address));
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
