#include "app/UpdateInstall.h"

#include <QFile>
#include <QtGlobal>

#include <openssl/evp.h>

#include <memory>

#ifndef VELKORIN_DEFAULT_UPDATE_KEY
#define VELKORIN_DEFAULT_UPDATE_KEY ""
#endif

namespace UpdateInstall {

namespace {

constexpr qsizetype KeyBytes = 32;
constexpr qsizetype SignatureBytes = 64;

std::optional<QByteArray> StrictBase64(const QByteArray &text)
{
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return decoded.decoded;
}

struct PkeyFree
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree
{
    void operator()(EVP_MD_CTX *ctx) const { EVP_MD_CTX_free(ctx); }
};

} // namespace

QByteArray PublicKeyText()
{
    const QByteArray fromEnvironment = qgetenv("VELKORIN_UPDATE_KEY").trimmed();
    return fromEnvironment.isEmpty() ? QByteArray(VELKORIN_DEFAULT_UPDATE_KEY).trimmed() : fromEnvironment;
}

std::optional<QByteArray> DecodeSignature(const QByteArray &published)
{
    if (published.size() == SignatureBytes)
        return published;
    if (published.size() > MaxSignatureBytes)
        return std::nullopt;
    std::optional<QByteArray> decoded = StrictBase64(published);
    if (!decoded || decoded->size() != SignatureBytes)
        return std::nullopt;
    return decoded;
}

Verdict Verify(const QByteArray &data, const std::optional<QByteArray> &published, const QByteArray &publicKeyBase64)
{
    if (publicKeyBase64.trimmed().isEmpty())
        return Verdict::NoKey;
    if (!published)
        return Verdict::NoSignature;
    const std::optional<QByteArray> key = StrictBase64(publicKeyBase64);
    const std::optional<QByteArray> signature = DecodeSignature(*published);
    if (!key || key->size() != KeyBytes || !signature)
        return Verdict::Bad;

    std::unique_ptr<EVP_PKEY, PkeyFree> pkey(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(key->constData()), KeyBytes));
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return Verdict::Bad;
    const int ok = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature->constData()),
                                    static_cast<size_t>(signature->size()),
                                    reinterpret_cast<const unsigned char *>(data.constData()),
                                    static_cast<size_t>(data.size()));
    return ok == 1 ? Verdict::Valid : Verdict::Bad;
}

QByteArray ShellQuoted(const QByteArray &bytes)
{
    QByteArray quoted = "'";
    for (const char c : bytes) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

QByteArray UpdateScriptText(const QString &executablePath, const QString &downloadPath, const QString &scriptPath,
                            qint64 processId)
{
    const auto quoted = [](const QString &path) { return ShellQuoted(QFile::encodeName(path)); };
    QByteArray text;
    text += "#!/bin/sh\n";
    text += "old=" + quoted(executablePath) + "\n";
    text += "new=" + quoted(downloadPath) + "\n";
    text += "self=" + quoted(scriptPath) + "\n";
    text += "n=0; while kill -0 " + QByteArray::number(processId)
            + " 2>/dev/null && [ $n -lt 300 ]; do n=$((n+1)); sleep 0.2; done\n";
    text += "n=0; while [ -e \"$old\" ]; do rm -f -- \"$old\"; [ -e \"$old\" ] || break; "
            "n=$((n+1)); [ $n -lt 300 ] || exit 1; sleep 0.2; done\n";
    text += "n=0; until cp -- \"$new\" \"$old\" && [ -e \"$old\" ]; do "
            "n=$((n+1)); [ $n -lt 300 ] || exit 1; sleep 0.2; done\n";
    text += "chmod +x -- \"$old\"\n";
    text += "rm -f -- \"$new\"\n";
    text += "\"$old\" &\n";
    text += "rm -f -- \"$self\"\n";
    return text;
}

QString UpdateBatchText(const QString &executablePath)
{
    const QString crlf = QStringLiteral("\r\n");
    const QString quoted = QLatin1Char('"') + executablePath + QLatin1Char('"');
    return QStringLiteral("@echo off") + crlf + QStringLiteral(":try") + crlf + QStringLiteral("del ") + quoted + crlf
           + QStringLiteral("if exist ") + quoted + QStringLiteral(" goto try") + crlf + QStringLiteral(":loop") + crlf
           + QStringLiteral("copy \"VelkorinNew.exe\"  ") + quoted + crlf + QStringLiteral("if not exist ") + quoted
           + QStringLiteral(" goto loop") + crlf + QStringLiteral("del \"VelkorinNew.exe\"") + crlf + quoted + crlf
           + QStringLiteral("del %0") + crlf;
}

} // namespace UpdateInstall
