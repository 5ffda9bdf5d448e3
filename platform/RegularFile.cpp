#include "platform/RegularFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An open descriptor that is closed with its scope.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return m_fd; }

private:
    int m_fd;
};

constexpr int ReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

std::optional<QByteArray> ReadOpenFile(int fd, qint64 maxBytes, bool ownOnly)
{
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maxBytes
        || (ownOnly && info.st_uid != ::getuid()))
        return std::nullopt;
    // One byte more than fstat gave shows a file that grew meanwhile.
    QByteArray content(static_cast<qsizetype>(info.st_size) + 1, Qt::Uninitialized);
    qsizetype done = 0;
    while (done < content.size()) {
        const ssize_t n = ::read(fd, content.data() + done, static_cast<std::size_t>(content.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        done += n;
    }
    if (done > info.st_size)
        return std::nullopt;
    content.truncate(done);
    return content;
}

} // namespace

std::optional<QByteArray> ReadRegularFile(const QByteArray &path, qint64 maxBytes)
{
    const Descriptor file(::open(path.constData(), ReadFlags));
    return ReadOpenFile(file.get(), maxBytes, false);
}

std::optional<QByteArray> ReadOwnRegularFile(const QByteArray &folder, const QByteArray &name, qint64 maxBytes)
{
    // Checked through the descriptors that are then read, so nothing can be swapped in
    // between; the folder's own path may pass through links, the file's may not.
    const Descriptor directory(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    if (directory.get() < 0 || ::fstat(directory.get(), &info) != 0 || info.st_uid != ::getuid()
        || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return std::nullopt;
    const Descriptor file(::openat(directory.get(), name.constData(), ReadFlags | O_NOFOLLOW));
    return ReadOpenFile(file.get(), maxBytes, true);
}
