#pragma once

#include "app/UpdateInstall.h"
#include "platform/HttpClient.h"
#include "platform/SkinForm.h"
#include "service/WebClass.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

class QKeyEvent;
class QLabel;
class QProgressBar;
class QTimer;
class SkinColorButton;
class SkinPanel;

// The longest either of the dialog's transfers may take, however steadily bytes arrive.
inline constexpr std::chrono::milliseconds UpdateTransferDeadline = std::chrono::minutes(5);

// What the update dialog takes from the running process, replaceable in tests.
struct UpdateSeams
{
    // The running program's file (its path as bytes, whatever their encoding): the
    // download goes beside it and replaces it. Nothing when it cannot be told for sure;
    // no update is installed then.
    std::optional<UpdateInstall::ProgramFile> program;
    qint64 processId = 0;
    // Starts the install script detached: the shell reads it from scriptFd and runs in the
    // folder behind folderFd. Its process id, or 0 when it could not start.
    std::function<qint64(int scriptFd, int folderFd)> startScript;
    // Ends a started script before it has done anything.
    std::function<void(qint64 scriptId)> stopScript;
    // Ends the process at once with exit code 0; never returns in the program.
    std::function<void()> endProcess;
    std::chrono::milliseconds transferDeadline = UpdateTransferDeadline;

    static UpdateSeams System();
};

// Largest program the dialog downloads.
inline constexpr qint64 MaxProgramBytes = qint64(128) << 20;

// The online update dialog. Its tag is the mode: 0 opened from the menus, 1 opened by the
// start-up check (the download starts by itself; the close button appears when the
// transfers begin). Closing it, or Escape, cancels a transfer under way.
class TFrmUPdate : public SkinForm
{
    Q_OBJECT

public:
    static constexpr int ClientWidth = 474;
    static constexpr int ClientHeight = 292;
    static constexpr int LoadInterval = 600;

    static const QString MessageNoData;
    static const QString MessageNoUpdate;
    static const QString MessageNotVerified;
    static const QString MessageNotWritable;
    static const QString MessageNotTheProgram;
    static const QString MessageScriptNotWritten;
    static const QString MessageScriptNotStarted;
    static const QString MessageNotReplaced;

    explicit TFrmUPdate(UpdateSeams seams = UpdateSeams::System());
    ~TFrmUPdate() override;

    void setTag(int mode) { m_tag = mode; }
    int tag() const { return m_tag; }

    void TimerLoadTimer();
    void CheckVersion();
    void BtnStartUpdataClick();
    // Writes and starts the install script, puts the checked download in place of the
    // program and ends the process; false, with the old program in place and the reason
    // shown, when it could not.
    bool WriteUpdateBatch(UpdateInstall::Installation &installation);
    void QuitForUpdate();

    // The caption of LblUpdataMemo as set (line breaks are single CRs).
    QString memoText() const { return m_memo; }
    QTimer *timerLoad() const { return TimerLoad; }
    // The check is still to come or a transfer waits.
    bool busy() const;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    class Busy;

    // A request with HttpCliUP's settings: its own agent, the deadline and the cancel.
    HttpRequest DialogRequest(const QString &url) const;
    void BuildControls();
    void FormCreate();
    void FormShow();
    void HttpCliUPDocBegin(qint64 contentLength);
    void HttpCliUPDocData(qint64 received);
    bool DownloadAndInstall();
    std::optional<QByteArray> SealDownload(const UpdateInstall::Installation &installation);
    void UpdateStopped();
    void SetMemo(const QString &text);

    UpdateSeams m_seams;
    int m_tag = 0;
    bool m_shown = false;
    // Transfers in progress: a close while one waits cancels it and waits for its return.
    int m_waiting = 0;
    bool m_closing = false;
    std::atomic<bool> m_cancel{false};
    bool m_downloading = false;
    // The version this dialog's check found newer; empty when it found none. Only it is
    // downloaded, and the signature must cover it.
    QString m_newerVersion;
    bool m_bodyBegun = false;
    QString m_memo;

    QLabel *LblUpdataMemo = nullptr;
    QLabel *MlSkinPanel2 = nullptr;
    QLabel *MlSkinPanel3 = nullptr;
    SkinPanel *MlSkinPanel1 = nullptr;
    QProgressBar *MlSkinProgressBars = nullptr;
    SkinColorButton *BtnStartUpdata = nullptr;
    QTimer *TimerLoad = nullptr;
};

// Opens the update dialog modally in the given mode and frees it when it has closed.
void ShowUpdateForm(int mode);
