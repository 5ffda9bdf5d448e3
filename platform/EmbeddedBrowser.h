#pragma once

#include <QString>
#include <QWidget>

#include <Qt>

#include <sys/types.h>

class QWebEngineView;
class BrowserPage;

// The embedded browser of the module frames and the pop-up window: pages without text
// selection or context menu, Ctrl+P and Ctrl+N swallowed, scroll bars switchable per
// page, script dialogs suppressed when silent. The engine view is created on first use,
// so building a window that holds a browser stays cheap.
class EmbeddedBrowser : public QWidget
{
    Q_OBJECT

public:
    explicit EmbeddedBrowser(QWidget *parent = nullptr);
    ~EmbeddedBrowser() override;

    // Starts loading address (not waited for). The address is recorded as given. The view
    // made for a browser's first page appears when that page commits, or when its load ends.
    void Navigate(const QString &address);
    QString LastNavigatedUrl() const { return m_lastAddress; }

    // Applies to the pages navigated to afterwards.
    void SetDontUseScrollBars(bool dontUse);
    bool DontUseScrollBars() const { return m_dontUseScrollBars; }

    void SetSilent(bool silent) { m_silent = silent; }
    bool Silent() const { return m_silent; }

    // The keys the browser never acts on: Ctrl+P with any other modifiers, and Ctrl+N alone.
    static bool IsSwallowedKey(int key, Qt::KeyboardModifiers modifiers);

    // The engine view, created on demand (or taken from WarmUp).
    QWebEngineView *View();
    bool HasView() const { return m_view != nullptr; }

    // True from Navigate until the page has loaded or failed.
    bool IsLoading() const { return m_loading; }
    // Shows the busy cursor until the page being loaded is done, so that a click that
    // has to start the engine is answered at once. Does nothing when no page is loading.
    void ShowBusyUntilLoaded();

    // The engine cannot sandbox the pages of root (effective uid 0) and refuses to start
    // with its sandbox there: for root its flags in the environment gain --no-sandbox,
    // unless the environment already switches the sandbox off. True when switched off
    // here. Call before the application object exists, while the process has one thread.
    static bool SwitchOffSandboxForRoot(uid_t effectiveUid);
    // All pages of one site share one renderer process, and pages of different sites never
    // share one: the engine's flags in the environment gain --process-per-site and
    // --site-per-process, after the user's own and where they lack them. Same call rules
    // as above.
    static void ShareRendererPerSite();
    // The file the engine looks for at its start and ends the process without (its helper
    // program or its resources), when it cannot be found; empty when both are there.
    // Looks where the engine looks, so it needs the application object.
    static QString MissingEngineFile();

    // Starts the browser engine now. The engine writes the process environment as it
    // starts, so this must come before any worker thread runs. Later calls do nothing.
    static void StartEngine();
    // Starts the engine (now) and then, from the main loop, one hidden view with an empty
    // page, so profile and a renderer process are up when the first browser needs its
    // view, which then takes this one when it is ready, or drops it. Later calls do
    // nothing; once a browser has a view, it starts the engine only.
    static void WarmUp();
    // The warmed view is ready (its empty page has loaded) and not yet taken.
    static bool WarmedUp();
    // The warmed view is still loading its empty page.
    static bool WarmingUp();

Q_SIGNALS:
    void LoadFinished(bool ok);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void WatchKeys(QObject *object);
    void PageLoaded(bool ok);
    void ShowHeldView();
    void EndBusy();

    QWebEngineView *m_view = nullptr; // child widget
    BrowserPage *m_page = nullptr;    // child of the view
    QString m_lastAddress;
    bool m_dontUseScrollBars = false;
    bool m_silent = false;
    bool m_loading = false;
    bool m_busy = false;
    bool m_viewHeld = false; // the new view stays hidden until its first page commits
};
