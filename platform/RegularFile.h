#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

// The content of the regular file at path (an encoded file name) when it holds at most
// maxBytes; nothing for a missing, unreadable or larger file, and for anything but a
// regular file: a FIFO would block, a device never end.
std::optional<QByteArray> ReadRegularFile(const QByteArray &path, qint64 maxBytes);
