#pragma once

#include <QHash>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>

// What the main window reads from the advertisement configuration, the text-advertisement
// and announcement replies and the pop-up reply, and the rules it applies to them; no
// widget and no thread here.
namespace ADContent {

// --- the advertisement configuration ("ADConfig.XML", held as its lines) ---

// The configuration read once, so that a click needs no second reading of it.
struct TopADConfig
{
    // 10 when the configuration holds no text; otherwise the number of the root's children
    // named "ADList" in any letter case, and 0 when the text is not XML with a root element.
    int Count = 10;
    // Each such child's Url by its Name; of two with the same Name the later one.
    QHash<QString, QString> Urls;

    // The Url of the last "ADList" child whose Name is exactly "AD" + n; empty when there is none.
    QString Url(int n) const { return Urls.value(QStringLiteral("AD") + QString::number(n)); }
};
TopADConfig ReadTopADConfig(const QStringList &config);
int TopADCount(const QStringList &config);
QString TopADUrl(const QStringList &config, int n);
// The picture number after index for a count of pictures: up to count + 1, then 1 again.
int NextTopADIndex(int index, int count);

// --- name=value lines: the text shown, "=", its address ---

QString LineName(const QString &line);
QString LineValue(const QString &line);
// The value of the first line whose name is name; empty when none is.
QString ValueOf(const QStringList &lines, const QString &name);
// The lines of a text-advertisement or announcement reply: for code "4000", one line
// Contents + "=" + Url per element of the array whose Contents is not empty, both cut to
// the shown length; no lines for another code. Nothing for an unexpected reply: not a
// JSON object, no code, or code "4000" without the array.
std::optional<QStringList> ReplyLines(const QString &reply, std::string_view arrayName);

// --- the pop-up advertisement ---

struct PopupAD
{
    int ShowTime = 0;
    int FormWidth = 0;
    int FormHeight = 0;
    QString Url;
    QString Name;
};

// The first element of AdFalshList for code "4000", its Name cut to the shown length;
// nothing for an empty reply, another code, a reply that is no JSON object, or no array
// with an object first.
std::optional<PopupAD> ParsePopupAD(const QString &reply);
// Milliseconds the window stays: below 5000 (absent included) means 10000.
int PopupShowTime(int showTime);

inline constexpr int PopupCaptionHeight = 27;
// Width and page height from the reply; the window, 27 pixels higher than its page, at the
// bottom right of a work area of that size that starts at the screen's top-left corner.
// The size never exceeds the work area and is never negative.
QRect PopupADGeometry(const QSize &workArea, int width, int pageHeight);

} // namespace ADContent
