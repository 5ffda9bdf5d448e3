/*
 * Loads the demo Ed25519 key from the Qt resources, then either exports its public half or signs
 * data with it. Each call reads and parses the PEM afresh. Every failure throws
 * std::runtime_error.
 */
#include "demo/DemoUpdate.h"

#include "demo/DemoContent.h"

#include <QByteArray>
#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <stdexcept>

namespace demo {

namespace {

struct KeyFree
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};

std::unique_ptr<EVP_PKEY, KeyFree> demoKey()
{
    registerDemoResources();
    QFile file(QStringLiteral(":/demo/update-demo-key.pem"));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing demo content update-demo-key.pem");
    const QByteArray pem = file.readAll();
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())),
                                                  &BIO_free);
    // bio is checked first because BIO_new_mem_buf can fail. The BIO is freed on return, while key
    // keeps the parsed key.
    std::unique_ptr<EVP_PKEY, KeyFree> key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                                               : nullptr);
    if (!key)
        throw std::runtime_error("unreadable demo update key");
    return key;
}

} // namespace

std::string demoUpdatePublicKey()
{
    const auto key = demoKey();
    unsigned char raw[32];
    size_t size = sizeof raw;
    // Key types without a raw public form fail here; for Ed25519, size comes back as 32.
    if (EVP_PKEY_get_raw_public_key(key.get(), raw, &size) != 1)
        throw std::runtime_error("the demo update key is no Ed25519 key");
    return QByteArray(reinterpret_cast<const char *>(raw), static_cast<qsizetype>(size)).toBase64().toStdString();
}

std::string signWithDemoKey(const std::string &data)
{
    const auto key = demoKey();
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char signature[64];
    size_t size = sizeof signature;
    // No digest is passed, because Ed25519 signs the whole message in one EVP_DigestSign call. The
    // 64-byte buffer fits its signature.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(ctx.get(), signature, &size, reinterpret_cast<const unsigned char *>(data.data()),
                          data.size())
               != 1)
        throw std::runtime_error("cannot sign the demo update");
    return std::string(reinterpret_cast<const char *>(signature), size);
}

} // namespace demo
