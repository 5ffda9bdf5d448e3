/*
 * Reads the published version file with pugixml and compares its version number with the program's
 * built-in one. ReadRelease takes the root's first child element. IsNewer compares the parsed
 * number with BuiltInNumber. NewerVersionPublished chains the two for the start-up check.
 */
#include "app/UpdateCheck.h"

#include "platform/NumberText.h"
#include "platform/TextTrim.h"
#include "service/PubModule.h"

#include <pugixml.hpp>

namespace UpdateCheck {

std::optional<Release> ReadRelease(const QByteArray &body)
{
    // Trimming comes first, so control characters do not count toward MaxVersionBytes.
    const QByteArray text = TrimControls(body);
    if (text.isEmpty() || text.size() > MaxVersionBytes)
        return std::nullopt;
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer(text.constData(), static_cast<size_t>(text.size()), pugi::parse_default,
                             pugi::encoding_utf8);
    if (!parsed)
        return std::nullopt;
    const pugi::xml_node root = document.document_element();
    pugi::xml_node release = root.first_child();
    // Any non-element children before the first element are skipped.
    while (release && release.type() != pugi::node_element)
        release = release.next_sibling();
    if (!release)
        return std::nullopt;
    Release result;
    // A missing attribute yields an empty string. Its version reads as 0, which is never newer.
    result.version = QString::fromUtf8(release.attribute("version").value());
    result.date = QString::fromUtf8(release.attribute("Date").value());
    result.notes = QString::fromUtf8(release.text().get());
    return result;
}

double VersionNumber(const QString &version)
{
    return static_cast<double>(ReadNumber(version, QStringLiteral(".")));
}

double BuiltInNumber()
{
    // mid(1, 3) takes three characters from the second one: "V4.2" gives "4.2", 4.2, and "V4.21"
    // also gives "4.2".
    const double number = VersionNumber(PubModule::SoftVersion().mid(1, 3));
    // The reader gives 0 for what it cannot read; the built-in text is never "0".
    return number == 0 ? 1 : number;
}

bool IsNewer(const QString &publishedVersion)
{
    // Example: "4.3" gives 4.3 > 4.2, so it is newer, but "V4.3" reads as 0 and is not.
    return VersionNumber(publishedVersion) > BuiltInNumber();
}

bool NewerVersionPublished(const QByteArray &body)
{
    const std::optional<Release> release = ReadRelease(body);
    return release && IsNewer(release->version);
}

} // namespace UpdateCheck
