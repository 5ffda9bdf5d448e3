#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The published version file and its comparison with the program's own version.
namespace UpdateCheck {

inline constexpr char VersionPath[] = "Update/Version.XML";
inline constexpr char ProgramPath[] = "Update/VelkorinNew.exe";
// Larger version files are not read.
inline constexpr qsizetype MaxVersionBytes = 1 << 20;

// The release element: the root's first child element.
struct Release
{
    QString version;
    QString date;
    QString notes;
};

// The release element of a version file; nothing when the text is not an XML document
// whose root element has a child element, or is larger than MaxVersionBytes.
std::optional<Release> ReadRelease(const QByteArray &body);

// A version text read as a decimal number written with "." in every locale, as the service
// writes it for every user; 0 when absent or unreadable (the leading letter of "V4.3" makes
// it unreadable, and so does a comma).
double VersionNumber(const QString &version);
// The program's own number: "V4.2" from its second character on; 1 when unreadable.
double BuiltInNumber();
bool IsNewer(const QString &publishedVersion);

// The whole start-up decision: a readable version file whose release is newer.
bool NewerVersionPublished(const QByteArray &body);

} // namespace UpdateCheck
