#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Checking a downloaded program and the texts that put it in place of the running one.
namespace UpdateInstall {

// The signature is published next to the program, at its address plus this suffix.
inline constexpr char SignatureSuffix[] = ".sig";
inline constexpr qsizetype MaxSignatureBytes = 1024;
inline constexpr char DownloadName[] = "VelkorinNew.exe";
inline constexpr char ScriptName[] = "Update.sh";

// The Ed25519 public key that signs updates, base64 of its 32 raw bytes: the environment
// variable VELKORIN_UPDATE_KEY when set and not empty, else the build's default (the CMake
// cache variable of the same name, empty unless given).
QByteArray PublicKeyText();

// A published signature: 64 raw bytes, or their base64 text (surrounding blanks allowed).
std::optional<QByteArray> DecodeSignature(const QByteArray &published);

enum class Verdict { Valid, NoKey, NoSignature, Bad };

// Checks data against a published signature (nothing when none could be fetched) with
// the base64 public key.
Verdict Verify(const QByteArray &data, const std::optional<QByteArray> &published, const QByteArray &publicKeyBase64);

// Text for a POSIX shell that keeps a path (any bytes but NUL) as one word.
QByteArray ShellQuoted(const QByteArray &bytes);

// The script that installs the verified download: it waits until the program's process
// has ended, removes the old program until it is gone, copies the download into its place
// until that succeeds, marks it executable, removes the download, starts the new program
// and removes itself. Each wait gives up after about a minute.
QByteArray UpdateScriptText(const QString &executablePath, const QString &downloadPath, const QString &scriptPath,
                            qint64 processId);

// The ten lines of the batch file of the program's other platform, each ending in CR LF.
QString UpdateBatchText(const QString &executablePath);

} // namespace UpdateInstall
