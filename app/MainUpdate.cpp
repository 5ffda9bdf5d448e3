// The main window's start-up version check.
#include "app/Main.h"

#include "app/Update.h"
#include "app/UpdateCheck.h"
#include "platform/WorkerThread.h"
#include "service/WebClass.h"

void TFrmMain::StartUpdateCheck()
{
    // One run per program run: the body is set while no run can be reading it.
    if (ThreadUpdate->isRunning())
        return;
    ThreadUpdate->setExecute([this](WorkerThread &) { ThreadUpdateExecute(); });
    ThreadUpdate->start();
}

void TFrmMain::ThreadUpdateExecute()
{
    CheckForUpdate();
}

void TFrmMain::CheckForUpdate()
{
    // Taken before the request: the window may be destroyed while it waits, the
    // component outlives the run.
    WorkerThread *worker = ThreadUpdate;
    const HttpResult reply = WebClass::Fetch(WebClass::ServiceUrl(QLatin1String(UpdateCheck::VersionPath)));
    if (!reply.ok() || !UpdateCheck::NewerVersionPublished(reply.body))
        return;
    worker->Synchronize([] { ShowUpdateForm(1); });
}
