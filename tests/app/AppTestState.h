#pragma once

#include "FakeService.h"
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
