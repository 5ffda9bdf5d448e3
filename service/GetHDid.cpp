/*
 * Builds machine identity values on Linux: the serial of the first fixed, hardware-backed disk,
 * the address of a chosen network adapter, the CPUID leaf 1 registers as text, a font check and an
 * MD5 digest of the login name. Device access gathers raw data from sysfs, disk ioctls, getifaddrs
 * and CPUID, and passes it to pure functions that choose and format it. DeriveHdId falls back from
 * a disk serial to the processor text, and DeriveMacId falls back from an adapter address to its
 * hdId argument. FontInstalled answers false until a QGuiApplication exists.
 */
#include "service/GetHDid.h"

#include "platform/TextTrim.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>

#include <openssl/evp.h>

#include <algorithm>
#include <array>

#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/hdreg.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#define VELKORIN_HAS_CPUID 1
#else
#define VELKORIN_HAS_CPUID 0
#endif

namespace GetHDid {

namespace {

// IDENTIFY DEVICE returns one 512-byte sector, and the ATA serial occupies words 10 to 19, so
// bytes 20 to 39.
constexpr int IdentifySize = 512;
constexpr int SerialOffset = 20;
constexpr int SerialLength = 20;

// Used to reject an identify block or hardware address that is all zero bytes; an empty array also
// gives false.
bool LooksFilled(const QByteArray &block)
{
    return std::any_of(block.cbegin(), block.cend(), [](char c) { return c != 0; });
}

// Identify data through the drive's own ioctl (libata and the old IDE layer).
QByteArray IdentifyByHdio(int fd)
{
    QByteArray block(IdentifySize, '\0');
    // A successful call that leaves the block all zeros is treated like a failure, so
    // ReadIdentifyData moves on to SG_IO.
    if (::ioctl(fd, HDIO_GET_IDENTITY, block.data()) != 0)
        return {};
    return LooksFilled(block) ? block : QByteArray();
}

// IDENTIFY DEVICE through ATA PASS-THROUGH (12) for disks behind a SCSI translation.
QByteArray IdentifyBySgIo(int fd)
{
    QByteArray block(IdentifySize, '\0');
    std::array<unsigned char, 12> cdb{};
    cdb[0] = 0xA1;        // ATA PASS-THROUGH (12)
    cdb[1] = 4 << 1;      // protocol: PIO data-in
    cdb[2] = 0x0E;        // data from device, length in sector count, block units
    cdb[4] = 1;           // one sector
    cdb[9] = 0xEC;        // IDENTIFY DEVICE
    std::array<unsigned char, 32> sense{};
    sg_io_hdr_t io{};
    io.interface_id = 'S';
    io.dxfer_direction = SG_DXFER_FROM_DEV;
    io.cmd_len = static_cast<unsigned char>(cdb.size());
    io.mx_sb_len = static_cast<unsigned char>(sense.size());
    io.dxfer_len = IdentifySize;
    io.dxferp = block.data();
    io.cmdp = cdb.data();
    io.sbp = sense.data();
    // The SG_IO timeout is in milliseconds.
    io.timeout = 3000;
    // A non-zero result from the ioctl, SCSI, host or driver status counts as failure; the sense
    // bytes are never examined.
    if (::ioctl(fd, SG_IO, &io) != 0 || io.status != 0 || io.host_status != 0 || io.driver_status != 0)
        return {};
    return LooksFilled(block) ? block : QByteArray();
}

QByteArray ReadIdentifyData(const QString &diskName)
{
    const QByteArray devicePath = QFile::encodeName(QStringLiteral("/dev/") + diskName);
    // If the open fails, for example for lack of permission, the result is empty and
    // GetIdeSerialNumber falls back to sysfs.
    const int fd = ::open(devicePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    // HDIO is tried first and SG_IO only when it yields nothing; the descriptor is closed on both
    // paths.
    QByteArray block = IdentifyByHdio(fd);
    if (block.isEmpty())
        block = IdentifyBySgIo(fd);
    ::close(fd);
    return block;
}

QByteArray ReadSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // At most 4096 bytes are read; an unreadable file gives empty bytes.
    return file.read(4096);
}

QString SerialFromSysfs(const QString &diskName)
{
    const QString base = QStringLiteral("/sys/block/") + diskName;
    for (const QString &path : {base + QStringLiteral("/device/serial"), base + QStringLiteral("/serial")}) {
        QByteArray text = ReadSmallFile(path);
        // Text after the first zero byte is dropped.
        const qsizetype end = text.indexOf('\0');
        if (end >= 0)
            text.truncate(end);
        // The test uses the trimmed text, but the untrimmed text is returned; DeriveHdId trims it
        // later.
        if (!TrimControls(QString::fromLatin1(text)).isEmpty())
            return QString::fromLatin1(text);
    }
    // When the VPD file is absent, the empty bytes make SerialFromVpdPage80 return empty.
    return SerialFromVpdPage80(ReadSmallFile(base + QStringLiteral("/device/vpd_pg80")));
}

QList<BlockDevice> ListBlockDevices()
{
    QList<BlockDevice> devices;
    const QDir dir(QStringLiteral("/sys/block"));
    const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    for (const QString &name : names) {
        BlockDevice device;
        device.Name = name;
        // Only entries that have a "device" link count as hardware-backed.
        device.HasDevice = QFileInfo::exists(dir.filePath(name + QStringLiteral("/device")));
        // The attribute reads like "1\n", so it is trimmed before comparing; an unreadable file
        // counts as not removable.
        device.Removable = ReadSmallFile(dir.filePath(name + QStringLiteral("/removable"))).trimmed() == "1";
        devices.append(device);
    }
    return devices;
}

QList<NetAdapter> ListAdapters()
{
    QList<NetAdapter> adapters;
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) != 0)
        return adapters;
    for (const ifaddrs *entry = list; entry != nullptr; entry = entry->ifa_next) {
        // Only the AF_PACKET entry of an interface carries its link-layer address, so entries of
        // other families are skipped.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET)
            continue;
        const auto *link = reinterpret_cast<const sockaddr_ll *>(entry->ifa_addr);
        NetAdapter adapter;
        adapter.Index = link->sll_ifindex;
        adapter.Loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        // sll_halen is capped at the 8-byte sll_addr field, so a large length cannot read past it.
        adapter.HardwareAddress = QByteArray(reinterpret_cast<const char *>(link->sll_addr),
                                             std::min<int>(link->sll_halen, sizeof link->sll_addr));
        adapters.append(adapter);
    }
    ::freeifaddrs(list);
    return adapters;
}

} // namespace

QString GetIdeSerialNumber()
{
    // With no fixed, hardware-backed disk, nothing is read from the disk paths.
    const QString disk = FirstPhysicalDisk(ListBlockDevices());
    if (disk.isEmpty())
        return {};
    const QByteArray identify = ReadIdentifyData(disk);
    // A non-empty identify block settles the result even when its serial field is empty; sysfs is
    // used only when no block could be read.
    if (!identify.isEmpty())
        return SerialFromIdentifyData(identify);
    return SerialFromSysfs(disk);
}

void SwapBytePairs(unsigned char *buffer, int length)
{
    // ATA text stores the first character of each pair in the high byte of a 16-bit word, so "BA"
    // is read back as "AB". An odd final byte stays in place, and a zero or negative length does
    // nothing.
    for (int i = 0; i + 1 < length; i += 2)
        std::swap(buffer[i], buffer[i + 1]);
}

QString GetMacAddress(int index)
{
    // The index counts only usable adapters in interface-index order, not the system's interface
    // index itself.
    return SelectAdapterAddress(ListAdapters(), index);
}

bool CpuIdAvailable()
{
#if VELKORIN_HAS_CPUID
    // On 32-bit builds this tests the ID flag of the flags register.
    return __get_cpuid_max(0, nullptr) >= 1;
#else
    return false;
#endif
}

void ReadCpuIdRegisters(CpuIdRegisters &registers)
{
#if VELKORIN_HAS_CPUID
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Leaf 1 returns version and feature information; casting to qint32 means ProcessorText can
    // print negative numbers.
    __cpuid(1, eax, ebx, ecx, edx);
    registers.Eax = static_cast<qint32>(eax);
    registers.Ebx = static_cast<qint32>(ebx);
    registers.Ecx = static_cast<qint32>(ecx);
    registers.Edx = static_cast<qint32>(edx);
#else
    Q_UNUSED(registers);
#endif
}

QString GetCpuIdText()
{
    // Gives "0" where CPUID cannot reach leaf 1.
    if (!CpuIdAvailable())
        return ProcessorText(std::nullopt);
    CpuIdRegisters registers;
    ReadCpuIdRegisters(registers);
    return ProcessorText(registers);
}

bool FontInstalled(const QString &fontName)
{
    // The font database needs the GUI application object.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) == nullptr)
        return false;
    return FontListContains(QFontDatabase::families(), fontName);
}

QString SerialFromIdentifyData(const QByteArray &identify)
{
    // At least 40 bytes are needed to hold the whole serial field.
    if (identify.size() < SerialOffset + SerialLength)
        return {};
    QByteArray field = identify.mid(SerialOffset, SerialLength);
    SwapBytePairs(reinterpret_cast<unsigned char *>(field.data()), SerialLength);
    const qsizetype end = field.indexOf('\0');
    // Latin-1 maps each byte to one character.
    return QString::fromLatin1(end < 0 ? field : field.left(end));
}

QString SerialFromVpdPage80(const QByteArray &page)
{
    // Header: qualifier, page code 0x80, 16-bit length; the serial follows.
    if (page.size() < 4 || static_cast<quint8>(page[1]) != 0x80)
        return {};
    // The length is big-endian: bytes 0x00 and 0x0C give 12. mid stops at the end of the page, so
    // a length larger than the data yields only what is present.
    const int length = (static_cast<quint8>(page[2]) << 8) | static_cast<quint8>(page[3]);
    QByteArray serial = page.mid(4, length);
    const qsizetype end = serial.indexOf('\0');
    if (end >= 0)
        serial.truncate(end);
    return QString::fromLatin1(serial);
}

QString FirstPhysicalDisk(QList<BlockDevice> devices)
{
    // Sorting by name makes the choice stable: "nvme0n1" < "sda" < "vda". It is lexical, so "sdaa"
    // sorts before "sdb".
    std::sort(devices.begin(), devices.end(),
              [](const BlockDevice &a, const BlockDevice &b) { return a.Name < b.Name; });
    for (const BlockDevice &device : devices) {
        if (device.HasDevice && !device.Removable)
            return device.Name;
    }
    return {};
}

QString AdapterAddressText(const QByteArray &address)
{
    if (address.size() != 6)
        return {};
    // toHex('-') gives "00-1a-2b-3c-4d-5e", which is then upper-cased.
    return QString::fromLatin1(address.toHex('-').toUpper());
}

QByteArray ParseHardwareAddress(const QString &colonForm)
{
    const QStringList parts = colonForm.split(QLatin1Char(':'));
    if (parts.size() != 6)
        return {};
    QByteArray bytes;
    for (const QString &part : parts) {
        bool ok = false;
        const uint value = part.toUInt(&ok, 16);
        // Each of the six parts must be exactly two hexadecimal digits, so "1A" and "1a" are
        // accepted but "a" and "01a" are rejected.
        if (!ok || part.size() != 2)
            return {};
        bytes.append(static_cast<char>(value));
    }
    return bytes;
}

QString SelectAdapterAddress(QList<NetAdapter> adapters, int index)
{
    // An adapter without a usable address (none, all zeros, or not six bytes long)
    // is left out, as is the loopback interface.
    const auto unusable = [](const NetAdapter &adapter) {
        return adapter.Loopback || adapter.HardwareAddress.size() != 6 || !LooksFilled(adapter.HardwareAddress);
    };
    // Filtering happens before sorting so that the index counts only usable adapters; the stable
    // sort keeps listing order among equal indexes.
    adapters.removeIf(unusable);
    std::stable_sort(adapters.begin(), adapters.end(),
                     [](const NetAdapter &a, const NetAdapter &b) { return a.Index < b.Index; });
    // A negative or out-of-range index gives empty text.
    if (index < 0 || index >= adapters.size())
        return {};
    return AdapterAddressText(adapters.at(index).HardwareAddress);
}

QString ProcessorText(const std::optional<CpuIdRegisters> &registers)
{
    if (!registers)
        return QStringLiteral("0");
    // With registers {1, 2, 3, -1} the result is "1-2-3--1".
    return QStringList{QString::number(registers->Eax), QString::number(registers->Ebx),
                       QString::number(registers->Ecx), QString::number(registers->Edx)}
        .join(QLatin1Char('-'));
}

bool FontListContains(const QStringList &families, const QString &fontName)
{
    return families.contains(fontName, Qt::CaseInsensitive);
}

QString DeriveHdId(const QString &diskSerial, const QString &cpuText)
{
    const QString trimmed = TrimControls(diskSerial);
    return trimmed.isEmpty() ? cpuText : trimmed;
}

QString DeriveMacId(const QString &adapterAddress, const QString &hdId)
{
    const QString trimmed = TrimControls(adapterAddress);
    return trimmed.isEmpty() ? hdId : trimmed;
}

QString LogPwdFor(const QString &logName)
{
    // The MD5 digest is 16 bytes, which toHex turns into 32 lower-case digits; a failed digest
    // gives empty text.
    const QByteArray bytes = logName.toUtf8();
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.constData(), static_cast<size_t>(bytes.size()), digest.data(), &length, EVP_md5(), nullptr) != 1)
        return {};
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest.data()), length).toHex());
}

} // namespace GetHDid
