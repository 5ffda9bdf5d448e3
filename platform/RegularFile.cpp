#include "platform/RegularFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<QByteArray> ReadRegularFile(const QByteArray &path, qint64 maxBytes)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= maxBytes;
    QByteArray content;
    if (ok) {
        // One byte more than fstat gave shows a file that grew meanwhile.
        content.resize(static_cast<qsizetype>(info.st_size) + 1);
        qsizetype done = 0;
        while (done < content.size()) {
            const ssize_t n = ::read(fd, content.data() + done, static_cast<std::size_t>(content.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                ok = false;
            if (n <= 0)
                break;
            done += n;
        }
        content.truncate(done);
        ok = ok && done <= info.st_size;
    }
    ::close(fd);
    if (!ok)
        return std::nullopt;
    return content;
}
