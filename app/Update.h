#pragma once

#include "platform/HttpClient.h"
#include "platform/SkinForm.h"
#include "service/WebClass.h"

#include <QString>

#include <functional>

class QIODevice;
class QLabel;
class QProgressBar;
class QTimer;
class SkinColorButton;
class SkinPanel;

// What the update dialog takes from the running process, replaceable in tests.
struct UpdateSeams
{
    // The running program's file: the download goes beside it and replaces it.
    QString executablePath;
    qint64 processId = 0;
    // Starts the install script detached in the given folder; false when it could not start.
    std::function<bool(const QString &script, const QString &folder)> startScript;
    // Ends the process at once with exit code 0; never returns in the program.
    std::function<void()> endProcess;

    static UpdateSeams System();
};

// Largest program the dialog downloads.
inline constexpr qint64 MaxProgramBytes = qint64(128) << 20;

// The online update dialog. Its tag is the mode: 0 opened from the menus, 1 opened by the
// start-up check (no close button, the download starts by itself).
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

    explicit TFrmUPdate(UpdateSeams seams = UpdateSeams::System());
    ~TFrmUPdate() override;

    void setTag(int mode) { m_tag = mode; }
    int tag() const { return m_tag; }

    void TimerLoadTimer();
    void CheckVersion();
    void BtnStartUpdataClick();
    // Writes and starts the install script, then ends the process; false when it could not.
    bool WriteUpdateBatch();
    void QuitForUpdate();

    // The caption of LblUpdataMemo as set (line breaks are single CRs).
    QString memoText() const { return m_memo; }
    QTimer *timerLoad() const { return TimerLoad; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildControls();
    void FormCreate();
    void FormShow();
    void HttpCliUPDocBegin(qint64 contentLength);
    void HttpCliUPDocData(qint64 received);
    bool DownloadAndInstall();
    void UpdateStopped();
    void SetMemo(const QString &text);

    UpdateSeams m_seams;
    int m_tag = 0;
    bool m_shown = false;
    // Transfers in progress: the dialog cannot close while one waits.
    int m_waiting = 0;
    bool m_downloading = false;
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
