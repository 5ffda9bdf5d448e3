#pragma once

#include "FakeService.h"
#include "app/Main.h"
#include "platform/HttpClient.h"
#include "service/PubModule.h"

#include <QByteArray>
#include <QTemporaryDir>

// The process-wide state a test of the main window starts from: requests go to the fake
// service, settings and cache into the test's own folder, no proxy, no quit pending, the
// default close settings.
inline void ResetAppState(const FakeService &service, const QTemporaryDir &home)
{
    qputenv("VELKORIN_SERVICE_URL", QByteArray::fromStdString(service.baseUrl()));
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toUtf8());
    HttpClient::resetTerminating();
    PubModule::SetProxy({});
    PubModule::CloseStatus = 0;
    PubModule::ExitRequested = 0;
}

// A made-up machine for a main window under test (disk, processor, adapter, the fonts all
// installed) whose end of the message loop does nothing; tests replace what they look at.
inline MainWindowSeams FakeMachineSeams()
{
    MainWindowSeams seams;
    seams.DiskSerial = [] { return QStringLiteral("WD-7781"); };
    seams.CpuText = [] { return QStringLiteral("cpu"); };
    seams.AdapterAddress = [] { return QStringLiteral("00-1A-2B-3C-4D-5E"); };
    seams.FontInstalled = [](const QString &) { return true; };
    seams.EndMessageLoop = [] {};
    return seams;
}
