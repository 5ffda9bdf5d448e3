#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// Machine identity: the routines that read the disk, the network adapter and the
// processor, the font test, and the derivation of the session values from them.
// Device access and the pure steps are separate so the latter can be fed recorded data.
namespace GetHDid {

struct CpuIdRegisters {
    qint32 Eax = -1;
    qint32 Ebx = -1;
    qint32 Ecx = -1;
    qint32 Edx = -1;
};

// One block device as sysfs lists it.
struct BlockDevice {
    QString Name;          // "sda", "nvme0n1", "vda"
    bool HasDevice = false; // backed by hardware rather than virtual (loop, ram, dm, zram)
    bool Removable = false;
};

// One network interface as the system lists it.
struct NetAdapter {
    int Index = 0;              // interface index
    bool Loopback = false;
    QByteArray HardwareAddress; // raw bytes; empty when the interface has none
};

// --- device access ---

// Serial of the first physical disk, not trimmed; empty when none can be read.
QString GetIdeSerialNumber();
// Swaps the two bytes of each of the first length / 2 pairs, in place.
void SwapBytePairs(unsigned char *buffer, int length);
// Address of the adapter at index among those with a hardware address, loopback
// excluded, in interface-index order; empty when there is no such adapter.
QString GetMacAddress(int index);
bool CpuIdAvailable();
void ReadCpuIdRegisters(CpuIdRegisters &registers);
// CPUID leaf 1 as text; "0" where CPUID is missing or fails.
QString GetCpuIdText();
bool FontInstalled(const QString &fontName);

// --- pure steps ---

// The serial field (bytes 20 to 39) of a 512-byte identify block after the pair swap,
// up to its first zero byte; empty for a short block.
QString SerialFromIdentifyData(const QByteArray &identify);
// The serial of a SCSI unit-serial-number page (0x80) as sysfs gives it.
QString SerialFromVpdPage80(const QByteArray &page);
// The name of the first disk backed by hardware and not removable; empty when none.
QString FirstPhysicalDisk(QList<BlockDevice> devices);

// Six bytes as "00-1A-2B-3C-4D-5E"; empty for any other length.
QString AdapterAddressText(const QByteArray &address);
// "00:1a:2b:3c:4d:5e" (colon form, any case) to the six bytes; empty when malformed.
QByteArray ParseHardwareAddress(const QString &colonForm);
QString SelectAdapterAddress(QList<NetAdapter> adapters, int index);

// The four registers as signed decimals joined by "-"; "0" without registers.
QString ProcessorText(const std::optional<CpuIdRegisters> &registers);
// Case-insensitive search of a font-family list.
bool FontListContains(const QStringList &families, const QString &fontName);

// Disk serial trimmed; the processor text (untrimmed) when that leaves nothing.
QString DeriveHdId(const QString &diskSerial, const QString &cpuText);
// Adapter address trimmed; hdId when that leaves nothing.
QString DeriveMacId(const QString &adapterAddress, const QString &hdId);
// MD5 of the UTF-8 bytes of logName as 32 lower-case hexadecimal digits.
QString LogPwdFor(const QString &logName);

} // namespace GetHDid
