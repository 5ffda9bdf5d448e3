/*
 * Keeps a registry of keys in one JSON file, each key an object of named integer and string
 * values, and lets a caller open one key at a time to read or write it. Reads and writes go to
 * m_document, the file as last loaded. Writes are also recorded in m_pending, which load and save
 * lay over whatever the file holds at that moment, so values another process saved meanwhile
 * survive. A key is opened with openKey or openKeyReadOnly before its values are used. Save merges
 * under a lock file, writes a temporary, syncs it and renames it over the registry file.
 */
#include "platform/SettingsStore.h"

#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <limits>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using nlohmann::json;

std::string Utf8(const QString &text)
{
    return text.toStdString();
}

bool WriteAll(int fd, const std::string &data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void SyncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

QByteArray FolderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

json ReadDocument(const QByteArray &path)
{
    // A missing, oversized or non-regular file reads as an empty registry, which the first save
    // then creates.
    const std::optional<QByteArray> content = ReadRegularFile(path, SettingsStore::MaxFileSize);
    if (!content)
        return json::object();
    return SettingsStore::ParseDocument(content->constData(), static_cast<std::size_t>(content->size()));
}

// Nesting of brackets outside strings, counted without parsing so that a deep file
// never reaches the parser.
bool DepthWithin(const char *data, std::size_t size, int maxDepth)
{
    // With maxDepth 2, {"a":[1]} reaches 2 and passes while {"a":[[1]]} reaches 3 and fails;
    // brackets inside strings are not counted.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// The file a save replaces: the end of a chain of links when that is a regular file or
// does not exist yet, so a linked registry file stays linked. A link to anything else
// (a device, a FIFO, a folder) is replaced itself, like a damaged file.
QByteArray SaveTarget(const QByteArray &path)
{
    constexpr int MaxLinks = 40;
    QByteArray current = path;
    for (int hop = 0; hop < MaxLinks; ++hop) {
        struct stat info {};
        // A missing end means the chain leads to a file not made yet, which the save creates
        // there; any other error falls back to path.
        if (::lstat(current.constData(), &info) != 0)
            return errno == ENOENT ? current : path;
        if (S_ISREG(info.st_mode))
            return current;
        if (!S_ISLNK(info.st_mode))
            return path;
        QByteArray link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(current.constData(), link.data(), static_cast<std::size_t>(link.size()));
        if (n <= 0 || n >= link.size())
            return path;
        link.truncate(n);
        // A relative target is taken from the link's own folder: /c/reg.json linking to
        // ../d/reg.json gives /c/../d/reg.json.
        current = link.startsWith('/') ? link : FolderOf(current) + '/' + link;
    }
    return path;
}

// Creates the missing folders of an absolute path, each private to the user; folders
// that exist keep their mode.
bool MakeFolders(const QByteArray &folder)
{
    struct stat info {};
    if (::stat(folder.constData(), &info) == 0)
        return S_ISDIR(info.st_mode);
    // Makes each prefix after the leading slash in turn: for /a/b it tries /a, then /a/b.
    qsizetype from = 1;
    while (from <= folder.size()) {
        qsizetype slash = folder.indexOf('/', from);
        if (slash < 0)
            slash = folder.size();
        const QByteArray part = folder.left(slash);
        from = slash + 1;
        if (part.endsWith('/'))
            continue;
        // chmod sets the mode again because the mode given to mkdir is reduced by the umask.
        if (::mkdir(part.constData(), 0700) == 0) {
            ::chmod(part.constData(), 0700);
            continue;
        }
        if (errno != EEXIST)
            return false;
    }
    return ::stat(folder.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Holds an exclusive lock on a lock file beside the registry file while it lives.
class SaveLock
{
public:
    explicit SaveLock(const QByteArray &target)
    {
        const qsizetype slash = target.lastIndexOf('/');
        // /c/reg.json gives /c/.reg.json.lock; a lock on the target itself would stay with the old
        // inode once rename replaces it.
        const QByteArray lockPath = target.left(slash + 1) + '.' + target.mid(slash + 1) + ".lock";
        // The lock file is never removed, so every saver locks the same inode; O_NOFOLLOW refuses
        // a link at its path.
        m_fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd < 0)
            return;
        int result = 0;
        // flock waits until other savers release the lock; an interrupted wait is retried, and
        // closing the descriptor in the destructor releases the lock.
        do
            result = ::flock(m_fd, LOCK_EX);
        while (result != 0 && errno == EINTR);
        if (result != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~SaveLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SaveLock(const SaveLock &) = delete;
    SaveLock &operator=(const SaveLock &) = delete;

    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace

SettingsStore::SettingsStore()
    : SettingsStore(defaultFilePath())
{
}

SettingsStore::SettingsStore(QString filePath)
    : m_filePath(std::move(filePath))
    , m_document(json::object())
    , m_pending(json::object())
{
}

QString SettingsStore::defaultFilePath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset, empty or relative XDG_CONFIG_HOME falls back to ~/.config, as the XDG base
    // directory rule asks.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Velkorin/registry.json");
}

json SettingsStore::ParseDocument(const char *data, std::size_t size)
{
    // Both checks come before parsing, so oversized or too deeply nested text never reaches the
    // parser.
    if (size > static_cast<std::size_t>(MaxFileSize) || !DepthWithin(data, size, MaxDepth))
        return json::object();
    // Anything that is not a JSON object (bad syntax, cut short, another type) holds
    // no keys; the next save replaces it.
    json parsed = json::parse(data, data + size, nullptr, false);
    return parsed.is_object() ? std::move(parsed) : json::object();
}

void SettingsStore::load()
{
    m_document = ReadDocument(QFile::encodeName(QFileInfo(m_filePath).absoluteFilePath()));
    // Values written since the last save are laid over the reloaded file, so reloading does not
    // lose them.
    applyPending(m_document);
}

void SettingsStore::applyPending(json &document) const
{
    // Pending {"A":{"x":1}} over {"A":{"y":2},"B":5} gives {"A":{"x":1,"y":2},"B":5}; a key that
    // is not an object in the document becomes one.
    for (const auto &[key, values] : m_pending.items()) {
        json &target = document[key];
        if (!target.is_object())
            target = json::object();
        for (const auto &[name, value] : values.items())
            target[name] = value;
    }
}

bool SettingsStore::openKeyReadOnly(const QString &keyPath)
{
    closeKey();
    load();
    const auto it = m_document.find(Utf8(keyPath));
    // A read-only open needs the key as an object in the freshly loaded file and leaves the store
    // unwritable.
    if (it == m_document.end() || !it->is_object())
        return false;
    m_openKey = keyPath;
    return true;
}

bool SettingsStore::openKey(const QString &keyPath)
{
    closeKey();
    if (keyPath.isEmpty())
        return false;
    const std::string key = Utf8(keyPath);
    // The key is registered as pending even without values, so the next save writes it as an empty
    // object. The load that follows creates it in m_document, where openValues finds it.
    if (!m_pending.contains(key))
        m_pending[key] = json::object();
    load();
    m_openKey = keyPath;
    m_writable = true;
    return true;
}

void SettingsStore::closeKey()
{
    m_openKey.clear();
    m_writable = false;
}

const json *SettingsStore::openValues() const
{
    if (m_openKey.isEmpty())
        return nullptr;
    const auto it = m_document.find(Utf8(m_openKey));
    return (it != m_document.end() && it->is_object()) ? &*it : nullptr;
}

bool SettingsStore::valueExists(const QString &name) const
{
    const json *values = openValues();
    return values != nullptr && values->contains(Utf8(name));
}

qint32 SettingsStore::readInteger(const QString &name) const
{
    const json *values = openValues();
    if (values == nullptr)
        throw SettingsReadError("no key is open");
    const auto it = values->find(Utf8(name));
    if (it == values->end())
        throw SettingsReadError("integer value missing");
    // A DWORD holds 32 bits; it reads back as a signed 32-bit number.
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        if (value <= std::numeric_limits<std::uint32_t>::max())
            return static_cast<qint32>(static_cast<std::uint32_t>(value));
    } else if (it->is_number_integer()) {
        const auto value = it->get<std::int64_t>();
        if (value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max())
            return static_cast<qint32>(value);
    }
    throw SettingsReadError("value is not an integer");
}

QString SettingsStore::readString(const QString &name) const
{
    const json *values = openValues();
    if (values == nullptr)
        throw SettingsReadError("no key is open");
    const auto it = values->find(Utf8(name));
    if (it == values->end())
        return {};
    if (!it->is_string())
        throw SettingsReadError("value is not a string");
    return QString::fromStdString(it->get_ref<const std::string &>());
}

bool SettingsStore::writeInteger(const QString &name, qint32 value)
{
    if (!m_writable)
        return false;
    // m_document lets reads see the value at once; m_pending keeps it through the next load and
    // save.
    m_document[Utf8(m_openKey)][Utf8(name)] = value;
    m_pending[Utf8(m_openKey)][Utf8(name)] = value;
    return true;
}

bool SettingsStore::writeString(const QString &name, const QString &value)
{
    if (!m_writable)
        return false;
    m_document[Utf8(m_openKey)][Utf8(name)] = Utf8(value);
    m_pending[Utf8(m_openKey)][Utf8(name)] = Utf8(value);
    return true;
}

bool SettingsStore::save()
{
    const QByteArray target = SaveTarget(QFile::encodeName(QFileInfo(m_filePath).absoluteFilePath()));
    const QByteArray folder = FolderOf(target);
    if (!MakeFolders(folder))
        return false;
    // The lock is taken before reading, so no other save through this lock can land between this
    // read and the rename.
    const SaveLock lock(target);
    if (!lock.held())
        return false;

    // Another process may have saved since this store read the file: only the values
    // written here replace what is there now.
    json document = ReadDocument(target);
    applyPending(document);
    const std::string text = document.dump(-1, ' ', false, json::error_handler_t::replace) + '\n';
    QByteArray tempName = target + ".XXXXXX";
    // The temporary sits in the target's folder, so rename stays on one file system and replaces
    // the file in one step.
    const int fd = ::mkstemp(tempName.data()); // created 0600
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    // m_beforeRename may refuse after the data is written; the old file then stays untouched.
    if (ok && m_beforeRename)
        ok = m_beforeRename();
    if (ok)
        ok = ::rename(tempName.constData(), target.constData()) == 0;
    // On failure the temporary is removed and m_document and m_pending keep their state, so a
    // later save retries the same values.
    if (!ok) {
        ::unlink(tempName.constData());
        return false;
    }
    SyncFolder(folder);
    m_document = std::move(document);
    m_pending = json::object();
    return true;
}
