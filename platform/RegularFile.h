#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

// The content of the regular file at path (an encoded file name) when it holds at most
// maxBytes; nothing for a missing, unreadable or larger file, and for anything but a
// regular file: a FIFO would block, a device never end.
std::optional<QByteArray> ReadRegularFile(const QByteArray &path, qint64 maxBytes);

// The same for the file name in folder (both encoded), read only when what was written
// there can have come from this user alone: the folder is the user's own and nobody else
// may write in it, and the file is the user's own. Nothing otherwise.
std::optional<QByteArray> ReadOwnRegularFile(const QByteArray &folder, const QByteArray &name, qint64 maxBytes);
