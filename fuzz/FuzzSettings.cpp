// Feeds arbitrary file contents to the settings store's reader: the document it reads
// saves as text that reads back as the same document, and every value of every key
// reads by the store's rules without anything but SettingsReadError thrown.

#include "platform/SettingsStore.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// The store reads a path; the input is handed over in a memory file.
int InputFile()
{
    static const int fd = ::memfd_create("settings", MFD_CLOEXEC);
    return fd;
}

bool WriteInput(const std::uint8_t *data, std::size_t size)
{
    const int fd = InputFile();
    if (fd < 0 || ::ftruncate(fd, 0) != 0)
        return false;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const nlohmann::json document = SettingsStore::ParseDocument(reinterpret_cast<const char *>(data), size);
    if (!document.is_object())
        __builtin_trap();
    const std::string saved = document.dump(-1);
    if (saved.size() <= static_cast<std::size_t>(SettingsStore::MaxFileSize)
        && SettingsStore::ParseDocument(saved.data(), saved.size()) != document)
        __builtin_trap();

    if (document.empty() || !WriteInput(data, size))
        return 0;
    SettingsStore store(QStringLiteral("/proc/self/fd/%1").arg(InputFile()));
    int keys = 0;
    for (const auto &[key, values] : document.items()) {
        if (++keys > 8)
            break;
        if (key.empty()) // no key path to open
            continue;
        if (store.openKeyReadOnly(QString::fromStdString(key)) != values.is_object())
            __builtin_trap();
        if (!values.is_object())
            continue;
        for (const auto &[name, value] : values.items()) {
            const QString valueName = QString::fromStdString(name);
            if (!store.valueExists(valueName))
                __builtin_trap();
            try {
                store.readInteger(valueName);
            } catch (const SettingsReadError &) {
            }
            try {
                store.readString(valueName);
            } catch (const SettingsReadError &) {
            }
        }
    }
    return 0;
}
