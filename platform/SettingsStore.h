#pragma once

#include <QString>
#include <QtGlobal>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <stdexcept>

// A wrong-typed or missing value. Readers catch it and stop loading at once, keeping
// what they assigned before.
class SettingsReadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Stand-in for the system's registry key store: one JSON file of keys by path
// ("SOFTWARE\\Velkorin"), each holding named values that are either integers (DWORD)
// or strings (SZ). The two types never convert into each other. A file that cannot be
// read as such a document counts as holding no keys. Writes take effect on save(), which
// merges them into the file as it is then, so saves of several processes add up.
class SettingsStore
{
public:
    // Bounds of a file worth reading; anything larger or deeper counts as damaged.
    static constexpr qint64 MaxFileSize = 1024 * 1024;
    // The root, a key and one level inside a value (which reads as a wrong type).
    static constexpr int MaxDepth = 3;

    // $XDG_CONFIG_HOME/Velkorin/registry.json, else ~/.config/Velkorin/registry.json.
    SettingsStore();
    explicit SettingsStore(QString filePath);

    static QString defaultFilePath();
    QString filePath() const { return m_filePath; }

    // Reads the file afresh. False when the key does not exist; no key is open then.
    bool openKeyReadOnly(const QString &keyPath);
    // Reads the file afresh and opens the key, creating it when missing.
    bool openKey(const QString &keyPath);
    void closeKey();
    bool hasOpenKey() const { return !m_openKey.isEmpty(); }

    // The open key's values; without an open key nothing exists and every read fails.
    bool valueExists(const QString &name) const;
    // Missing or not an integer: SettingsReadError.
    qint32 readInteger(const QString &name) const;
    // Missing: the empty text. Not a string: SettingsReadError.
    QString readString(const QString &name) const;
    // Write to the open key; false when none is open for writing.
    bool writeInteger(const QString &name, qint32 value);
    bool writeString(const QString &name, const QString &value);

    // Under an exclusive lock on a lock file beside the registry file, reads the file
    // afresh, applies the values written through this store since its last save, and
    // replaces the file as a whole: a temporary file in the same folder, flushed to disk,
    // then renamed over the old one. A registry file that is a link to a regular file is
    // saved through the link. File 0600; a folder created on the way gets 0700, an
    // existing one keeps its mode. False on failure, the old file then untouched and the
    // writes kept for the next save.
    bool save();

    // The document a file's content holds: a JSON object of keys, or an empty object
    // when the content is anything else (bad syntax, another type, too large or deep).
    static nlohmann::json ParseDocument(const char *data, std::size_t size);

    // Test hook run after the temporary file is complete and before the rename;
    // answering false abandons the save as if it had been interrupted there.
    void setBeforeRenameHook(std::function<bool()> hook) { m_beforeRename = std::move(hook); }

private:
    void load();
    void applyPending(nlohmann::json &document) const;
    const nlohmann::json *openValues() const;

    QString m_filePath;
    nlohmann::json m_document;
    // Keys opened for writing and values written since the last save, by key.
    nlohmann::json m_pending;
    QString m_openKey;
    bool m_writable = false;
    std::function<bool()> m_beforeRename;
};
