#include "platform/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdint>
#include <limits>

#include <fcntl.h>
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

} // namespace

SettingsStore::SettingsStore()
    : SettingsStore(defaultFilePath())
{
}

SettingsStore::SettingsStore(QString filePath)
    : m_filePath(std::move(filePath))
    , m_document(json::object())
{
}

QString SettingsStore::defaultFilePath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Velkorin/registry.json");
}

void SettingsStore::load()
{
    m_document = json::object();
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray data = file.readAll();
    // Anything that is not a JSON object (bad syntax, cut short, another type) holds
    // no keys; the next save replaces it.
    json parsed = json::parse(data.constData(), data.constData() + data.size(), nullptr, false);
    if (parsed.is_object())
        m_document = std::move(parsed);
}

bool SettingsStore::openKeyReadOnly(const QString &keyPath)
{
    closeKey();
    load();
    const auto it = m_document.find(Utf8(keyPath));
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
    load();
    json &key = m_document[Utf8(keyPath)];
    if (!key.is_object())
        key = json::object();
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
    m_document[Utf8(m_openKey)][Utf8(name)] = value;
    return true;
}

bool SettingsStore::writeString(const QString &name, const QString &value)
{
    if (!m_writable)
        return false;
    m_document[Utf8(m_openKey)][Utf8(name)] = Utf8(value);
    return true;
}

bool SettingsStore::save()
{
    const QFileInfo info(m_filePath);
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder))
        return false;
    const QByteArray folderName = QFile::encodeName(folder);
    ::chmod(folderName.constData(), 0700);

    const std::string text = m_document.dump(2, ' ', false, json::error_handler_t::replace) + '\n';
    QByteArray tempName = QFile::encodeName(info.absoluteFilePath()) + ".XXXXXX";
    const int fd = ::mkstemp(tempName.data()); // created 0600
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok && m_beforeRename)
        ok = m_beforeRename();
    if (ok)
        ok = ::rename(tempName.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) == 0;
    if (!ok) {
        ::unlink(tempName.constData());
        return false;
    }
    SyncFolder(folderName);
    return true;
}
