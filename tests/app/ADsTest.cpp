/*
 * Tests the advertisement parts of the program. These are the ADContent parsing and layout
 * helpers, TopADPictureCache, and TFrmMain's top picture strip, text advertisements, announcements
 * and pop-up window, run against a FakeService. Helper functions build small PNGs whose top-left
 * pixel colour identifies them, and zip archives whose ADConfig.XML names those pictures; the fake
 * service serves these at /AD/TopAD.zip. The ADsTest fixture gives each case a fresh temporary
 * home and service and records message boxes and opened addresses. It drives the timer handlers
 * and workers by hand, so nothing depends on real timer intervals.
 */
#include "app/ADContent.h"
#include "app/ADWindow.h"
#include "app/Main.h"
#include "app/TopADPictures.h"

#include "platform/BrowserLink.h"
#include "platform/EmbeddedBrowser.h"
#include "platform/HttpClient.h"
#include "platform/PopupNotice.h"
#include "platform/SkinCaptionButton.h"
#include "platform/SkinLinkLabel.h"
#include "platform/SkinMessageBox.h"
#include "platform/SkinToolBar.h"
#include "platform/WorkerThread.h"
#include "service/JsonReply.h"
#include "service/PubModule.h"

#include "AppTestState.h"
#include "FakeService.h"
#include "ZipBuilder.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

FakeReply Ok(const std::string &body)
{
    // A 200 reply with no extra headers and the given body.
    return FakeReply{200, {}, body};
}

FakeReply Ok(const QByteArray &body)
{
    return FakeReply{200, {}, body.toStdString()};
}

QStringList Lines(const char *text)
{
    // Splits one text on line feeds, giving the line list that ADContent's configuration functions
    // read.
    return QString::fromUtf8(text).split(QLatin1Char('\n'));
}

// A small PNG of one colour; the colour tells which picture the strip shows. Stored
// without compression, so every such picture has the same file size.
QByteArray Picture(QRgb colour)
{
    // Each picture is 8 by 4 pixels, so every picture decodes to the same byte size as well.
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 100);
    return png;
}

// Keys include alpha 0xFF because pixel() on an RGB32 image returns full alpha. This lets a pixel
// read back from the strip match its picture number.
const std::map<QRgb, int> PictureColours = {{0xFFFF0000, 1}, {0xFF00FF00, 2}, {0xFF0000FF, 3}};

QRgb ColourOf(int n)
{
    for (const auto &[colour, number] : PictureColours) {
        if (number == n)
            return colour;
    }
    // A number not in the table gives 0, so ColourOf(4) fills the picture black, and shownPicture
    // maps black to 0.
    return 0;
}

QByteArray ConfigOf(const QStringList &names)
{
    QByteArray xml = "<?xml version=\"1.0\"?>\r\n<ADConfig>\r\n";
    for (const QString &name : names)
        xml += "  <ADList Name=\"" + name.toUtf8() + "\" Url=\"http://ads.example/" + name.toUtf8() + "\"/>\r\n";
    return xml + "</ADConfig>\r\n";
}

// An archive of a configuration naming the pictures given and the pictures themselves.
QByteArray ArchiveOf(const QStringList &configNames, const std::vector<int> &pictures)
{
    ZipBuilder zip;
    zip.file(QStringLiteral("ADConfig.XML"), ConfigOf(configNames));
    // Picture files come from the numbers and not from the names. This lets an archive hold
    // pictures its configuration does not name, as the "a root without ADList" cases need.
    for (int n : pictures)
        zip.file(QStringLiteral("AD%1.png").arg(n), Picture(ColourOf(n)));
    return zip.bytes();
}

TEST(ADContentTest, ConfigurationCountAndAddresses)
{
    struct Case
    {
        const char *label;
        QStringList config;
        int count;
        std::vector<std::pair<int, const char *>> urls;
    };
    // Empty text gives a count of 10, while XML that is unreadable, broken or has no ADList gives
    // 0. Every direct ADList child of the root counts, in any letter case, but a Url is found only
    // when Name is exactly AD<n>. The "letter case" case shows this: four elements count, but AD1
    // has no Url because only "ad1" and "AD01" are near it.
    const Case cases[] = {
        {"no text", {}, 10, {{1, ""}}},
        {"empty lines only", {QString(), QString()}, 10, {{1, ""}}},
        {"three pictures", Lines("<r>\n<ADList Name=\"AD1\" Url=\"u1\"/><ADList Name=\"AD2\" Url=\"u2\"/>\n"
                                 "<ADList Name=\"AD3\" Url=\"u3\"/></r>"),
         3, {{1, "u1"}, {3, "u3"}, {4, ""}, {0, ""}}},
        {"any letter case of the element, Name exact, the last match wins",
         Lines("<Root><adlist Name=\"AD2\" Url=\"first\"/><ADLIST Name=\"AD2\" Url=\"second\"/>"
               "<ADList Name=\"ad1\" Url=\"lower\"/><ADList Name=\"AD01\" Url=\"zero\"/></Root>"),
         4, {{2, "second"}, {1, ""}}},
        {"other children and deeper elements ignored",
         Lines("<r><Other Name=\"AD1\" Url=\"o\"/><g><ADList Name=\"AD1\" Url=\"deep\"/></g>"
               "<ADListX Name=\"AD1\" Url=\"x\"/></r>"),
         0, {{1, ""}}},
        {"a root without ADList", Lines("<ADConfig/>"), 0, {{1, ""}}},
        {"not XML", Lines("this is no XML"), 0, {{1, ""}}},
        {"no root element", Lines("<?xml version=\"1.0\"?>"), 0, {{1, ""}}},
        {"broken XML", Lines("<r><ADList Name=\"AD1\" Url=\"u\"/>"), 0, {{1, ""}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ADContent::TopADCount(c.config), c.count);
        for (const auto &[n, url] : c.urls)
            EXPECT_EQ(ADContent::TopADUrl(c.config, n), QString::fromUtf8(url)) << n;
    }
}

TEST(ADContentTest, RotationReachesCountPlusOneOncePerCycle)
{
    struct Case { int count; int start; std::vector<int> indices; };
    // The index climbs to count + 1 and then wraps to 1. Count 3 from 1 gives 2, 3, 4, 1. Count 0
    // stays at 1.
    const Case cases[] = {
        {3, 1, {2, 3, 4, 1, 2, 3, 4, 1}},
        {1, 1, {2, 1, 2, 1}},
        {0, 1, {1, 1, 1}},
        {10, 1, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 1}},
    };
    for (const Case &c : cases) {
        std::vector<int> got;
        int index = c.start;
        // Each result is fed back as the next input, as the rotation timer does.
        for (size_t i = 0; i < c.indices.size(); ++i)
            got.push_back(index = ADContent::NextTopADIndex(index, c.count));
        EXPECT_EQ(got, c.indices) << "count " << c.count;
    }
}

TEST(ADContentTest, TextAdvertisementLines)
{
    struct Case
    {
        const char *label;
        const char *reply;
        std::optional<QStringList> lines; // nothing: the reply ends the worker's run
    };
    // Code 4000 is accepted as a string or a number, and any other code gives an empty list even
    // with no array. With code 4000, the array must be present and be an array. Elements with
    // empty or absent Contents, and elements that are not objects, are dropped. A missing Url
    // gives "t=".
    const Case cases[] = {
        {"one element with empty Contents",
         R"({"code":"4000","AdTextList":[{"Contents":"","Url":"x"},{"Contents":"钢材","Url":"http://a/1"}]})",
         QStringList{"钢材=http://a/1"}},
        {"duplicates keep their own lines",
         R"({"code":4000,"AdTextList":[{"Contents":"甲","Url":"u1"},{"Contents":"甲","Url":"u2"}]})",
         QStringList{"甲=u1", "甲=u2"}},
        {"equals sign inside Contents", R"({"code":"4000","AdTextList":[{"Contents":"a=b","Url":"c"}]})", QStringList{"a=b=c"}},
        {"absent Url, absent Contents",
         R"({"code":"4000","AdTextList":[{"Contents":"t"},{"Url":"u"},7,null]})", QStringList{"t="}},
        {"other code", R"({"code":"4001","AdTextList":[{"Contents":"t","Url":"u"}]})", QStringList{}},
        {"other code, no array", R"({"code":"4001"})", QStringList{}},
        {"no code", R"({"AdTextList":[{"Contents":"t","Url":"u"}]})", std::nullopt},
        {"array is no array", R"({"code":"4000","AdTextList":{"Contents":"t"}})", std::nullopt},
        {"no array", R"({"code":"4000","NoticeList":[{"Contents":"t"}]})", std::nullopt},
        {"no object", R"([{"code":"4000"}])", std::nullopt},
        {"not JSON", "<html>", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ADContent::ReplyLines(QString::fromUtf8(c.reply), "AdTextList"), c.lines) << c.label;

    const QStringList lines{"甲=u1", "a=b=c", "甲=u2", "=empty name", "no equals"};
    struct Lookup { const char *line; const char *name; const char *value; };
    const Lookup lookups[] = {
        {"甲=u2", "甲", "u1"}, {"a=b=c", "a", "b=c"}, {"=empty name", "", "empty name"}, {"no equals", "no equals", ""}};
    for (const Lookup &l : lookups) {
        const QString name = ADContent::LineName(QString::fromUtf8(l.line));
        EXPECT_EQ(name, QString::fromUtf8(l.name)) << l.line;
        EXPECT_EQ(ADContent::ValueOf(lines, name), QString::fromUtf8(l.value)) << l.line;
    }
}

TEST(ADContentTest, PopupReplyAndShowTimes)
{
    struct Case
    {
        const char *label;
        const char *reply;
        std::optional<int> showTime; // nothing: no window
        int width = 0;
        int height = 0;
        const char *url = "";
        const char *name = "";
    };
    // Only the first element counts, and it must be an object. ShowTime below 5000 (4999, absent,
    // or -1) becomes 10000, while 5000 and 20000 are kept. FormWidth given as the string "320" is
    // still read as 320.
    const Case cases[] = {
        {"4999", R"({"code":"4000","AdFalshList":[{"ShowTime":4999,"FormWidth":300,"FormHeight":200,"Url":"p.html","Name":"推荐"}]})",
         10000, 300, 200, "p.html", "推荐"},
        {"5000", R"({"code":"4000","AdFalshList":[{"ShowTime":5000}]})", 5000},
        {"absent", R"({"code":4000,"AdFalshList":[{"FormWidth":"320"}]})", 10000, 320},
        {"20000, only the first element",
         R"({"code":"4000","AdFalshList":[{"ShowTime":20000,"Name":"一"},{"ShowTime":6000,"Name":"二"}]})", 20000, 0, 0,
         "", "一"},
        {"negative", R"({"code":"4000","AdFalshList":[{"ShowTime":-1}]})", 10000},
        {"empty array", R"({"code":"4000","AdFalshList":[]})", std::nullopt},
        {"other code", R"({"code":"4001","AdFalshList":[{"ShowTime":6000}]})", std::nullopt},
        {"no code", R"({"AdFalshList":[{"ShowTime":6000}]})", std::nullopt},
        {"no array", R"({"code":"4000"})", std::nullopt},
        {"first element no object", R"({"code":"4000","AdFalshList":[1,{"ShowTime":6000}]})", std::nullopt},
        {"not an object", R"([{"code":"4000"}])", std::nullopt},
        {"not JSON", "<html>", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const std::optional<ADContent::PopupAD> ad = ADContent::ParsePopupAD(QString::fromUtf8(c.reply));
        ASSERT_EQ(ad.has_value(), c.showTime.has_value());
        if (!ad)
            continue;
        EXPECT_EQ(ADContent::PopupShowTime(ad->ShowTime), *c.showTime);
        EXPECT_EQ(ad->FormWidth, c.width);
        EXPECT_EQ(ad->FormHeight, c.height);
        EXPECT_EQ(ad->Url, QString::fromUtf8(c.url));
        EXPECT_EQ(ad->Name, QString::fromUtf8(c.name));
    }
}

TEST(ADContentTest, PopupSitsAtTheBottomRightOfTheWorkArea)
{
    struct Case { QSize area; int width; int pageHeight; QRect window; };
    // The window is anchored to the bottom-right corner and is 27 pixels taller than the page. For
    // 300 by 200 in 1920 by 1040: x = 1920 - 300 = 1620, height = 227, y = 1040 - 227 = 813.
    // Widths and heights of zero or less count as 0.
    const Case cases[] = {
        {{1920, 1040}, 300, 200, {1620, 813, 300, 227}},
        {{1920, 1040}, 0, 0, {1920, 1013, 0, 27}},
        {{1920, 1040}, -5, -5, {1920, 1013, 0, 27}},
        // A forged size never exceeds the work area.
        {{1920, 1040}, 100000, 100000, {0, 0, 1920, 1040}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ADContent::PopupADGeometry(c.area, c.width, c.pageHeight), c.window) << c.width;
}

// A decoder that counts its calls.
struct CountingDecoder
{
    int calls = 0;
    TopADPictureCache::Decoder decoder()
    {
        // The lambda keeps a pointer to this struct, so the struct must outlive every cache it is
        // given to.
        return [this](const QString &path) {
            ++calls;
            return ReadTopADPicture(path);
        };
    }
};

// The inode change time in nanoseconds, or -1 when stat fails. It moves on any write or rename
// even when the test puts the modification time back.
qint64 ChangeTime(const QString &path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return qint64(status.st_ctim.tv_sec) * 1'000'000'000 + status.st_ctim.tv_nsec;
}

TEST(TopADPictureCacheTest, DecodesAPictureOnceUntilItsFileChanges)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("AD1.png"));
    const QByteArray red = Picture(0xFFFF0000);
    const QByteArray green = Picture(0xFF00FF00);
    // Same size and, through setModified, same modification time, so only the file's identity or
    // change time can show the swap.
    ASSERT_EQ(red.size(), green.size());
    const auto write = [](const QString &file, const QByteArray &bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    };
    // Whole seconds, which the file system keeps exactly.
    const QDateTime time(QDate(2024, 5, 1), QTime(8, 0));
    // Puts the modification time back to the same whole second after each write, hiding the change
    // from size and modification time.
    const auto setModified = [&path, &time] {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
    };
    struct Case
    {
        const char *label;
        std::function<void()> change;
        QRgb shown; // 0: no picture
        int decodes;
    };
    const Case cases[] = {
        {"unchanged", [] {}, 0xFFFF0000, 1},
        // Unpacking writes a new file and renames it over the old one.
        {"replaced by another file of the same size and time",
         [&] {
             const QString fresh = folder.filePath(QStringLiteral("fresh"));
             write(fresh, green);
             ASSERT_TRUE(QFile::remove(path));
             ASSERT_TRUE(QFile::rename(fresh, path));
             setModified();
         },
         0xFF00FF00, 2},
        // The file system's clock may be coarse (whole seconds on some): rewritten until the
        // change time has moved on, as a later unpacking finds it.
        {"rewritten in place, size and modification time as before",
         [&] {
             const qint64 before = ChangeTime(path);
             // Keeps rewriting until the change time differs, within qWaitFor's default timeout.
             ASSERT_TRUE(QTest::qWaitFor([&] {
                 write(path, green);
                 setModified();
                 return ChangeTime(path) != before;
             }));
         },
         0xFF00FF00, 2},
        {"removed", [&] { ASSERT_TRUE(QFile::remove(path)); }, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        write(path, red);
        setModified();
        CountingDecoder decoder;
        TopADPictureCache cache(decoder.decoder());
        const QImage first = cache.picture(path);
        ASSERT_EQ(first.pixel(0, 0), 0xFFFF0000);
        // An equal cacheKey shows the second call returned the kept image instead of decoding
        // again.
        EXPECT_EQ(cache.picture(path).cacheKey(), first.cacheKey()) << "the same image again";
        c.change();
        const QImage now = cache.picture(path);
        // A removed file gives a null image and, as its decode count of 1 shows, no further decode
        // call.
        EXPECT_EQ(now.isNull() ? 0 : now.pixel(0, 0), c.shown);
        EXPECT_EQ(decoder.calls, c.decodes);
        cache.picture(path);
        EXPECT_EQ(decoder.calls, c.decodes) << "decoded once after the change";
        // The bytes kept equal only the current picture's (0 for a null one), so the entry from
        // before the change is not kept alongside.
        EXPECT_EQ(cache.keptBytes(), now.sizeInBytes());
    }
}

TEST(TopADPictureCacheTest, KeepsWithinItsBoundAndDropsThePictureUsedLongestAgo)
{
    QTemporaryDir folder;
    const auto file = [&folder](const char *name, const QByteArray &bytes) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    };
    const QString one = file("AD1.png", Picture(0xFFFF0000));
    const QString two = file("AD2.png", Picture(0xFF00FF00));
    const QString three = file("AD3.png", Picture(0xFF0000FF));
    const QString broken = file("AD4.png", "no picture");
    // The bound counts decoded bytes. All three pictures have the same size and colour format, so
    // each weighs exactly this much.
    const qint64 size = QImage::fromData(Picture(0xFFFF0000), "PNG").sizeInBytes();

    CountingDecoder decoder;
    // Room for two pictures. The trace is one, two, one (a hit), then three evicts two because one
    // was used more recently.
    TopADPictureCache cache(decoder.decoder(), 2 * size);
    cache.picture(one);
    cache.picture(two);
    cache.picture(one);
    cache.picture(three); // two goes: one was used since
    EXPECT_EQ(decoder.calls, 3);
    EXPECT_EQ(cache.keptBytes(), 2 * size);
    cache.picture(one);
    cache.picture(three);
    EXPECT_EQ(decoder.calls, 3);
    // Picture two was dropped earlier, so it is decoded again. It evicts one, which was used
    // before three.
    cache.picture(two);
    EXPECT_EQ(decoder.calls, 4);
    EXPECT_TRUE(cache.picture(broken).isNull());
    EXPECT_TRUE(cache.picture(broken).isNull());
    EXPECT_EQ(decoder.calls, 5) << "a file that is no picture is read once too";

    // A picture larger than the whole bound is shown, but decoded at each use.
    CountingDecoder small;
    // One byte too small for any picture, so nothing is kept and every use decodes.
    TopADPictureCache tight(small.decoder(), size - 1);
    EXPECT_FALSE(tight.picture(one).isNull());
    EXPECT_FALSE(tight.picture(one).isNull());
    EXPECT_EQ(small.calls, 2);
    EXPECT_EQ(tight.keptBytes(), 0);
}

// One main window against a fresh fake service with its own data folder; address opens
// and message boxes are recorded. Cases drive the handlers and the workers directly.
class ADsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        // Gives the program a fresh application state tied to this fixture's fake service and
        // temporary home.
        ResetAppState(m_service, m_home);
        SkinMessageBox::SetRecorder([this](const SkinMessage &m) { m_boxes.push_back(m); });
        SetBrowserOpener([this](const QUrl &url) { m_opened << url.toString(); });
    }

    void TearDown() override
    {
        // Pop-up notices are closed while the window that owns the popup manager still exists.
        if (m_window)
            m_window->popupWindow()->closeAll();
        m_window.reset();
        // The advertisement pop-up is reached through the global FrmADWindow and can outlive the
        // main window, so it is deleted separately.
        delete FrmADWindow;
        // Runs pending deleteLater calls now so no widget outlives the fixture.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SkinMessageBox::SetRecorder({});
        SetBrowserOpener({});
        // Clears the service address so the next test does not inherit this fixture's address.
        qunsetenv("VELKORIN_SERVICE_URL");
    }

    TFrmMain &window()
    {
        // Built lazily, so a case can set replies first and resetData can force a fresh window.
        if (!m_window) {
            m_window = std::make_unique<TFrmMain>(FakeMachineSeams());
        }
        return *m_window;
    }

    // The window shown with its timers stopped, once the start pictures are in: a first
    // start draws them after its first paint.
    TFrmMain &shownWindow()
    {
        TFrmMain &w = window();
        w.show();
        // Stopping these timers means loading and polling happen only when a case calls the
        // handlers itself.
        w.timerLoad()->stop();
        w.timerRealGet()->stop();
        EXPECT_TRUE(QTest::qWaitFor(
            [&w] { return !w.findChild<QLabel *>(QStringLiteral("ImageMain"))->pixmap().isNull(); }));
        return w;
    }

    QString dataFolder() const { return m_home.filePath(QStringLiteral("cache/CFVelKorin")); }

    void resetData()
    {
        // The window is destroyed before its folder is removed. The next window() then starts with
        // no saved configuration or pictures.
        m_window.reset();
        QDir(dataFolder()).removeRecursively();
        m_opened.clear();
    }

    // Every path below the temporary home, relative to it, links not followed.
    QStringList tree() const
    {
        QStringList paths;
        QDirIterator it(m_home.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = QDir(m_home.path()).relativeFilePath(it.next());
            // The pictures the main window keeps, beside the data folder.
            if (path != QLatin1String("cache/Velkorin") && !path.startsWith(QLatin1String("cache/Velkorin/")))
                paths << path;
        }
        paths.sort();
        return paths;
    }

    // The picture in the strip: 1, 2, 3 by its colour, 0 for the built-in banner.
    int shownPicture()
    {
        const QPixmap pixmap = window().findChild<QLabel *>(QStringLiteral("ImageTopAD"))->pixmap();
        const auto found = PictureColours.find(pixmap.toImage().pixel(0, 0));
        // Any pixel not in PictureColours, such as the built-in banner's, gives 0.
        return found == PictureColours.end() ? 0 : found->second;
    }

    // One 6-second tick: the rotation worker's run and its hand-over to the GUI thread.
    void rotationTick()
    {
        // The handler starts the rotation worker, waitFor blocks until its run ends, and
        // processEvents delivers its queued result to the GUI thread.
        window().TimerTopADTimer();
        window().topADWorker()->waitFor();
        QCoreApplication::processEvents();
    }

    void loadTextsOnTheWorker()
    {
        window().hintADWorker()->start();
        window().hintADWorker()->waitFor();
        QCoreApplication::processEvents();
    }

    int requestsTo(const std::string &path) const
    {
        int n = 0;
        for (const RecordedRequest &r : m_service.requests())
            n += r.target.compare(0, path.size(), path) == 0 ? 1 : 0;
        return n;
    }

    QTemporaryDir m_home;
    FakeService m_service;
    std::unique_ptr<TFrmMain> m_window;
    std::vector<SkinMessage> m_boxes;
    QStringList m_opened;
};

TEST_F(ADsTest, TopPicturesRotateAndClicksOpenTheAddressOfThePictureShown)
{
    struct Case
    {
        const char *label;
        QStringList names;
        std::vector<int> pictures;
        int count;
        std::vector<int> shown; // after each tick; 0 is the built-in banner
    };
    const Case cases[] = {
        {"three pictures", {"AD1", "AD2", "AD3"}, {1, 2, 3}, 3, {2, 3, 3, 1, 2, 3, 3, 1}},
        {"one picture", {"AD1"}, {1}, 1, {0, 1, 1, 1, 1}},
        {"a root without ADList", {}, {1, 2, 3}, 0, {1, 1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        resetData();
        m_service.setReply("/AD/TopAD.zip", Ok(ArchiveOf(c.names, c.pictures)));
        TFrmMain &w = shownWindow();
        EXPECT_EQ(shownPicture(), 0);
        EXPECT_EQ(w.findChild<QLabel *>(QStringLiteral("ImageTopAD"))->pixmap().deviceIndependentSize().toSize(),
                  QSize(900, 70));
        w.DownloadTopAD();
        EXPECT_EQ(w.topADCount(), c.count);
        // The downloaded archive is not left in the data folder after unpacking.
        EXPECT_FALSE(QFileInfo::exists(dataFolder() + QStringLiteral("/TopAD.zip")));
        for (size_t i = 0; i < c.shown.size(); ++i) {
            rotationTick();
            EXPECT_EQ(shownPicture(), c.shown[i]) << "tick " << i + 1;
            m_opened.clear();
            QTest::mouseClick(w.findChild<QLabel *>(QStringLiteral("ImageTopAD")), Qt::LeftButton);
            // The click looks up the number chosen last: nothing while a picture stays for n + 1.
            const bool named = w.topADIndex() <= c.count && c.names.contains(QStringLiteral("AD%1").arg(w.topADIndex()));
            EXPECT_EQ(m_opened, named ? QStringList{QStringLiteral("http://ads.example/AD%1").arg(w.topADIndex())}
                                      : QStringList{})
                << "tick " << i + 1;
        }
    }
}

// Counts the paint events of the widgets below one window, by object name.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *window) : m_window(window), m_marker(new QWidget(window))
    {
        // Opaque, so that its repaint paints nothing beneath it.
        m_marker->setObjectName(QStringLiteral("PaintMarker"));
        m_marker->setAttribute(Qt::WA_OpaquePaintEvent);
        // A 1-by-1 child at the top-left corner, enough to receive a paint event of its own in
        // each pass.
        m_marker->setGeometry(0, 0, 1, 1);
        m_marker->show();
        // Installed on the whole application so paints of every child widget of the window are
        // seen.
        qApp->installEventFilter(this);
        settle();
        // The constructor settles and takes, so paints pending from before counting began are
        // thrown away.
        take();
    }
    ~PaintCounter() override
    {
        qApp->removeEventFilter(this);
        delete m_marker;
    }

    // Waits until every update pending now has been painted: the window paints all that is
    // due in one pass, so the marker asked for last is painted in the same pass.
    void settle()
    {
        m_markerPainted = false;
        m_marker->update();
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_markerPainted; })) << "no paint came";
    }
    // What was painted since the last take, once the window has painted what is due.
    std::map<QString, int> take()
    {
        settle();
        return std::exchange(m_painted, {});
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Always returns false, so every paint still reaches its widget.
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        // The marker is left out of the counts because it only signals that a paint pass has
        // ended.
        if (watched == m_marker)
            m_markerPainted = true;
        else if (m_window->isAncestorOf(static_cast<QWidget *>(watched)))
            ++m_painted[watched->objectName()];
        return false;
    }

private:
    QWidget *m_window;
    QWidget *m_marker;
    bool m_markerPainted = false;
    std::map<QString, int> m_painted;
};

TEST_F(ADsTest, ATickRepaintsOnlyTheAdvertisementItChanges)
{
    struct Case
    {
        const char *label;
        QStringList names;
        const char *texts;
        // The controls painted at each pair of ticks (picture, then text); empty: nothing.
        std::vector<std::map<QString, int>> topPainted;
        std::vector<std::map<QString, int>> textPainted;
    };
    // The window's resize edges lie over both ends of the picture strip.
    const std::map<QString, int> strip{{"ImageTopAD", 1}, {"ResizeLeft", 1}, {"ResizeRight", 1}};
    const std::map<QString, int> label{{"NxLinkLblTextAD", 1}};
    const Case cases[] = {
        {"pictures 2, 3, 3 (no picture 4), 1; two texts", {"AD1", "AD2", "AD3"},
         R"([{"Contents":"甲","Url":"u"},{"Contents":"乙","Url":"u"}])", {strip, strip, {}, strip},
         {label, label, label, label}},
        {"picture 1 at every tick; the same text at every tick", {}, R"([{"Contents":"甲","Url":"u"}])",
         {strip, {}, {}}, {label, {}, {}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        resetData();
        m_service.setReply("/AD/TopAD.zip", Ok(ArchiveOf(c.names, {1, 2, 3})));
        m_service.setReply("/port/GetAdTextList",
                           Ok(std::string(R"({"code":"4000","AdTextList":)") + c.texts + "}"));
        TFrmMain &w = shownWindow();
        w.DownloadTopAD();
        loadTextsOnTheWorker();
        // Counting starts only once the window is exposed, so the first full paint is not mistaken
        // for a tick's repaint.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        PaintCounter counter(&w);
        for (size_t i = 0; i < c.topPainted.size(); ++i) {
            rotationTick();
            EXPECT_EQ(counter.take(), c.topPainted[i]) << "picture tick " << i + 1;
            w.TimerTextADTimer();
            EXPECT_EQ(counter.take(), c.textPainted[i]) << "text tick " << i + 1;
        }
    }
}

TEST_F(ADsTest, ThePictureShownFollowsItsFileWhenTheArchiveIsUnpackedAgain)
{
    m_service.setReply("/AD/TopAD.zip", Ok(ArchiveOf({}, {1})));
    TFrmMain &w = window();
    w.DownloadTopAD();
    rotationTick();
    EXPECT_EQ(shownPicture(), 1);
    // Picture 1 now holds the colour of 2.
    ZipBuilder zip;
    // The same file name AD1.png now holds different content, so the strip must notice the file
    // changed rather than key on its name alone.
    zip.file(QStringLiteral("ADConfig.XML"), ConfigOf({})).file(QStringLiteral("AD1.png"), Picture(ColourOf(2)));
    m_service.setReply("/AD/TopAD.zip", Ok(zip.bytes()));
    w.DownloadTopAD();
    rotationTick();
    EXPECT_EQ(shownPicture(), 2);
}

TEST_F(ADsTest, ArchiveEntriesNeverLandOutsideTheDataFolder)
{
    const QString outside = m_home.filePath(QStringLiteral("outside.txt"));
    // The entries are a parent-relative path, an absolute path to the home folder, and a symlink
    // pointing into it. Only the two ordinary entries may appear, and the count is 1 because the
    // configuration names only AD1.
    const QByteArray archive = ZipBuilder()
                                   .file(QStringLiteral("ADConfig.XML"), ConfigOf({"AD1"}))
                                   .file(QStringLiteral("AD1.png"), Picture(ColourOf(1)))
                                   .file(QStringLiteral("../x"), "escape")
                                   .file(outside, "escape")
                                   .symlink(QStringLiteral("AD2.png"), m_home.filePath(QStringLiteral("config")))
                                   .bytes();
    m_service.setReply("/AD/TopAD.zip", Ok(archive));
    TFrmMain &w = window();
    w.DownloadTopAD();
    EXPECT_EQ(w.topADCount(), 1);
    EXPECT_EQ(tree(), (QStringList{"cache", "cache/CFVelKorin", "cache/CFVelKorin/AD1.png",
                                   "cache/CFVelKorin/ADConfig.XML"}));
}

TEST_F(ADsTest, AnArchiveThatCannotBeUsedLeavesTheEarlierConfigurationInUse)
{
    // Built once: 64 MiB and one byte of zeros pack small but break the bound.
    const QByteArray oversized = ZipBuilder()
                                     .file(QStringLiteral("ADConfig.XML"), ConfigOf({"AD1", "AD2", "AD3"}))
                                     .file(QStringLiteral("AD2.png"), QByteArray((64 << 20) + 1, '\0'))
                                     .bytes();
    QByteArray damaged = ArchiveOf({"AD1", "AD2", "AD3"}, {1, 2, 3});
    damaged.truncate(damaged.size() / 2);
    struct Case
    {
        const char *label;
        FakeReply reply;
        int count;
        bool configLoaded;
    };
    const Case cases[] = {
        {"oversized", Ok(oversized), 1, true},
        {"damaged", Ok(damaged), 1, true},
        {"not an archive", Ok(std::string("<html>no archive</html>")), 1, true},
        {"empty body", Ok(std::string()), 1, true},
        {"failed request", FakeReply{404, {}, ""}, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        resetData();
        // The first run leaves an AD1 configuration and picture on disk for the second window to
        // fall back on.
        m_service.setReply("/AD/TopAD.zip", Ok(ArchiveOf({"AD1"}, {1})));
        window().DownloadTopAD();
        // The second download runs in a new window that has only what is on disk.
        m_window.reset();

        m_service.setReply("/AD/TopAD.zip", c.reply);
        TFrmMain &w = window();
        w.DownloadTopAD();
        // An unusable archive still leaves the AD1 configuration on disk loaded. A failed request
        // leaves count 0 and no address, although the files remain.
        EXPECT_EQ(w.topADCount(), c.count);
        EXPECT_EQ(w.GetTopADUrl(1), c.configLoaded ? QStringLiteral("http://ads.example/AD1") : QString());
        EXPECT_EQ(tree(), (QStringList{"cache", "cache/CFVelKorin", "cache/CFVelKorin/AD1.png",
                                       "cache/CFVelKorin/ADConfig.XML"}));
        // The rotation still shows the earlier run's picture 1.
        rotationTick();
        // Count 1 gives index 2 and then 1, and count 0 keeps 1, so after two ticks picture 1 is
        // shown either way.
        rotationTick();
        EXPECT_EQ(shownPicture(), 1);
    }
}

TEST_F(ADsTest, TextAdvertisementsTakeTurnsAndOpenTheFirstAddressOfTheirText)
{
    m_service.setReply("/port/GetAdTextList",
                       Ok(std::string(R"({"code":"4000","AdTextList":[{"Contents":"钢材","Url":"http://a.example/1"},)"
                                      R"({"Contents":"","Url":"http://a.example/skipped"},)"
                                      R"({"Contents":"钢材","Url":"http://a.example/2"},)"
                                      R"({"Contents":"促销=http://b.example/?q","Url":"1"}]})")));
    // Any code other than 4000 leaves the announcement list empty.
    m_service.setReply("/port/GetPNoticeList", Ok(std::string(R"({"code":"4001"})")));
    TFrmMain &w = window();
    auto *label = w.findChild<SkinLinkLabel *>(QStringLiteral("NxLinkLblTextAD"));
    EXPECT_EQ(w.timerTextAD()->interval(), 8000);
    loadTextsOnTheWorker();
    // The empty Contents is dropped. The last element's Contents already holds an equals sign, so
    // its Url "1" is appended after it to give "?q=1".
    EXPECT_EQ(w.textADList(), (QStringList{"钢材=http://a.example/1", "钢材=http://a.example/2",
                                           "促销=http://b.example/?q=1"}));
    EXPECT_TRUE(w.noticeList().isEmpty());
    EXPECT_TRUE(label->text().isEmpty());

    struct Tick { const char *text; const char *address; };
    // The second "钢材" line still opens the first address, because lookup by name finds the first
    // matching line. After three lines the turn wraps to the first.
    const Tick ticks[] = {{"钢材", "http://a.example/1"},
                          {"钢材", "http://a.example/1"},
                          {"促销", "http://b.example/?q=1"},
                          {"钢材", "http://a.example/1"}};
    w.timerTextAD()->start();
    for (const Tick &t : ticks) {
        w.TimerTextADTimer();
        EXPECT_EQ(label->text(), QString::fromUtf8(t.text));
        EXPECT_EQ(label->toolTip(), QString::fromUtf8(t.address));
        m_opened.clear();
        QTest::mouseClick(label, Qt::LeftButton);
        EXPECT_EQ(m_opened, QStringList{QString::fromUtf8(t.address)});
    }
    EXPECT_TRUE(w.timerTextAD()->isActive());
}

TEST_F(ADsTest, ServiceTextsAreShownAsWrittenNeverAsMarkup)
{
    // Replies come over plain HTTP: a text that looks like markup must not reach a label's
    // rich-text engine, which would lay it out as HTML and read pictures from local files
    // (and take minutes over a few nested tables).
    const QString picture = m_home.filePath(QStringLiteral("local.png"));
    QImage tall(40, 400, QImage::Format_RGB32);
    tall.fill(Qt::red);
    ASSERT_TRUE(tall.save(picture, "PNG"));
    const QString breaks = QStringLiteral("<b>特价</b><br><br><br><br><br><br><br><br><br><br>");
    const QString image = QStringLiteral("<img src='%1'>").arg(picture);
    m_service.setReply("/port/GetAdTextList",
                       Ok(R"({"code":"4000","AdTextList":[{"Contents":")" + breaks.toStdString() + R"(","Url":")"
                          + image.toStdString() + R"("}]})"));
    m_service.setReply("/port/GetPNoticeList",
                       Ok(R"({"code":"4000","NoticeList":[{"Contents":")" + breaks.toStdString() + R"("}]})"));
    m_service.setReply("/port/LogionTimeSession",
                       Ok(R"({"code":101,"notice":[{"Contents":")" + image.toStdString() + R"(","Type":3}]})"));
    TFrmMain &w = window();
    w.timerTextAD()->start();
    w.timerWHint()->start();
    loadTextsOnTheWorker();
    w.TimerTextADTimer();
    w.TimerWHintTimer();
    w.PollSession();
    const QList<PopupNoticeWindow *> notices = w.popupWindow()->openNotices();
    ASSERT_EQ(notices.size(), 2);
    // A page 200 high and 300 wide, shown for 10 seconds, with the markup as its caption.
    ShowADWindow(200, 300, 10000, QStringLiteral("x.html"), image);
    ASSERT_NE(FrmADWindow, nullptr);
    // The text advertisement's address shows as its tooltip.
    auto *textAD = w.findChild<SkinLinkLabel *>(QStringLiteral("NxLinkLblTextAD"));
    EXPECT_EQ(textAD->toolTip(), image);
    // A ToolTip help event makes Qt show the label's tooltip. The tooltip is then found among the
    // top-level widgets by Qt's object name "qtooltip_label".
    QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), textAD->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(textAD, &hover);
    QLabel *tip = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->objectName() == u"qtooltip_label" && top->isVisible())
            tip = qobject_cast<QLabel *>(top);
    }
    ASSERT_NE(tip, nullptr);
    // An address is one line, however long.
    EXPECT_LT(tip->sizeHint().height(), 2 * tip->fontMetrics().height());

    struct Case
    {
        const char *place;
        QLabel *label;
        QString text;
    };
    const Case cases[] = {
        {"text advertisement", textAD, breaks},
        {"announcement", notices[0]->findChild<QLabel *>(QStringLiteral("NoticeText")), breaks},
        {"instant message", notices[1]->findChild<QLabel *>(QStringLiteral("NoticeText")), image},
        {"pop-up caption", FrmADWindow->caption(), image},
        {"text advertisement's address", tip, image},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.place);
        ASSERT_NE(c.label, nullptr);
        // The tooltip's text is not compared; its height check alone tells whether it was laid out
        // as markup.
        if (c.label != tip) {
            EXPECT_EQ(c.label->text(), c.text);
        }
        // As HTML the label would stand ten lines or the 400-pixel picture tall.
        EXPECT_LT(c.label->sizeHint().height(), 4 * c.label->fontMetrics().height());
    }
}

TEST_F(ADsTest, ServiceTextsAreCutToTheShownLengthWhereTheRepliesAreRead)
{
    // Two characters longer than the limit, so each place must show exactly the first MaxShownText
    // characters.
    const QString shown(JsonReply::MaxShownText, QLatin1Char('x'));
    const std::string text = shown.toStdString() + "yz";
    m_service.setReply("/port/PortUserOnline", Ok(std::string(R"({"code":"100"})")));
    m_service.setReply("/port/GetLifeMen", Ok(R"({"code":"500","lifeNodeMen":[{"Name":")" + text + R"(","Id":5}]})"));
    m_service.setReply("/port/GetAdTextList",
                       Ok(R"({"code":"4000","AdTextList":[{"Contents":")" + text + R"(","Url":")" + text + R"("}]})"));
    m_service.setReply("/port/GetPNoticeList", Ok(R"({"code":"4000","NoticeList":[{"Contents":")" + text + R"("}]})"));
    m_service.setReply("/port/LogionTimeSession", Ok(R"({"code":101,"notice":[{"Contents":")" + text
                                                     + R"(","Type":3},{"Contents":")" + text + R"(","Type":2}]})"));
    m_service.setReply("/port/GetAdFalshList",
                       Ok(R"({"code":"4000","AdFalshList":[{"Url":"x.html","Name":")" + text + R"("}]})"));
    TFrmMain &w = window();
    // The load handler runs the start-up steps: the online check, the module list from GetLifeMen,
    // the text worker and the pop-up.
    w.TimerLoadTimer();
    w.hintADWorker()->waitFor();
    QCoreApplication::processEvents();
    w.TimerTextADTimer();
    w.TimerWHintTimer();
    w.PollSession();

    // The first module item comes from the lifeNodeMen Name in the GetLifeMen reply.
    EXPECT_EQ(w.moduleBar()->item(0)->text(), shown);
    EXPECT_EQ(w.textADList(), QStringList{shown + QLatin1Char('=') + shown});
    auto *textAD = w.findChild<SkinLinkLabel *>(QStringLiteral("NxLinkLblTextAD"));
    EXPECT_EQ(textAD->text(), shown);
    EXPECT_EQ(textAD->toolTip(), shown);
    const QList<PopupNoticeWindow *> notices = w.popupWindow()->openNotices();
    ASSERT_EQ(notices.size(), 3); // the announcement, then the poll's instant message and announcement
    for (const PopupNoticeWindow *notice : notices)
        EXPECT_EQ(notice->text(), shown) << notice->caption().toStdString();
    ASSERT_NE(FrmADWindow, nullptr);
    EXPECT_EQ(FrmADWindow->caption()->text(), shown);
}

TEST_F(ADsTest, AnnouncementsFollowTheTextReply)
{
    const std::string notices = R"({"code":"4000","NoticeList":[{"Contents":"公告一","Url":"u"}]})";
    struct Case
    {
        const char *label;
        FakeReply texts;
        int noticeRequests;
        int textLines;
    };
    // Announcements are requested only after a text reply has been read. Code 4000 with its array,
    // or any other code, goes on; output that is not JSON, has no code, lacks the array or fails
    // ends the run. Each fetched announcement list holds one entry, so its size equals the request
    // count.
    const Case cases[] = {
        {"texts fetched", Ok(std::string(R"({"code":"4000","AdTextList":[{"Contents":"t","Url":"u"}]})")), 1, 1},
        {"another code", Ok(std::string(R"({"code":"500"})")), 1, 0},
        // An unexpected reply ends the run.
        {"not JSON", Ok(std::string("<html>")), 0, 0},
        {"no code", Ok(std::string(R"({"AdTextList":[{"Contents":"t"}]})")), 0, 0},
        {"announced array missing", Ok(std::string(R"({"code":"4000"})")), 0, 0},
        {"empty reply", Ok(std::string()), 0, 0},
        {"failed call", FakeReply{500, {}, "x"}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh window per case, so both lists start empty, and request counts start at zero.
        m_window.reset();
        m_service.clearRequests();
        m_service.setReply("/port/GetAdTextList", c.texts);
        m_service.setReply("/port/GetPNoticeList", Ok(notices));
        loadTextsOnTheWorker();
        EXPECT_EQ(requestsTo("/port/GetPNoticeList"), c.noticeRequests);
        EXPECT_EQ(window().textADList().size(), c.textLines);
        EXPECT_EQ(window().noticeList().size(), c.noticeRequests);
    }
}

TEST_F(ADsTest, EachAnnouncementIsShownOnceAtItsOwnTick)
{
    m_service.setReply("/port/GetAdTextList", Ok(std::string(R"({"code":"4000","AdTextList":[]})")));
    // The empty Contents is dropped, and "二=2" shows only its name part, "二".
    m_service.setReply("/port/GetPNoticeList",
                       Ok(std::string(R"({"code":"4000","NoticeList":[{"Contents":"一","Url":"u1"},)"
                                      R"({"Contents":"","Url":"skipped"},{"Contents":"二=2"},{"Contents":"三"}]})")));
    TFrmMain &w = window();
    EXPECT_EQ(w.timerWHint()->interval(), 15000);
    w.timerWHint()->start();
    loadTextsOnTheWorker();

    // Ticks at 15, 30 and 45 seconds; the last one switches the timer off.
    const QStringList texts{"一", "二", "三"};
    for (qsizetype i = 0; i < texts.size(); ++i) {
        ASSERT_TRUE(w.timerWHint()->isActive()) << i;
        w.TimerWHintTimer();
        const QList<PopupNoticeWindow *> shown = w.popupWindow()->openNotices();
        ASSERT_EQ(shown.size(), i + 1);
        EXPECT_EQ(shown.last()->caption(), QStringLiteral("澄峰公告"));
        EXPECT_EQ(shown.last()->text(), texts[i]);
        // Each announcement closes itself after 10 seconds.
        EXPECT_EQ(shown.last()->closeTimer()->interval(), 10000);
        EXPECT_TRUE(shown.last()->closeTimer()->isActive());
    }
    EXPECT_FALSE(w.timerWHint()->isActive());
    // The text timer finds its list empty at its first tick and stays off.
    w.timerTextAD()->start();
    w.TimerTextADTimer();
    // An empty list stops the text timer at its first tick.
    EXPECT_FALSE(w.timerTextAD()->isActive());
}

TEST_F(ADsTest, ListsStillEmptyAtTheFirstTickStayUnusedForTheRun)
{
    TFrmMain &w = window();
    w.timerWHint()->start();
    w.timerTextAD()->start();
    w.TimerWHintTimer();
    w.TimerTextADTimer();
    // Both timers switch off when they find their lists empty.
    EXPECT_FALSE(w.timerWHint()->isActive());
    EXPECT_FALSE(w.timerTextAD()->isActive());
    EXPECT_TRUE(w.popupWindow()->openNotices().isEmpty());

    m_service.setReply("/port/GetAdTextList", Ok(std::string(R"({"code":"4000","AdTextList":[{"Contents":"t"}]})")));
    m_service.setReply("/port/GetPNoticeList", Ok(std::string(R"({"code":"4000","NoticeList":[{"Contents":"n"}]})")));
    loadTextsOnTheWorker();
    EXPECT_EQ(w.noticeList().size(), 1);
    // Filling the lists later does not restart either timer.
    EXPECT_FALSE(w.timerWHint()->isActive());
    EXPECT_FALSE(w.timerTextAD()->isActive());
}

TEST_F(ADsTest, StartUpRunsEveryAdvertisementStepAndThePopupClosesItself)
{
    m_service.setReply("/port/PortUserOnline", Ok(std::string(R"({"code":"100"})")));
    m_service.setReply("/port/GetLifeMen", Ok(std::string(R"({"code":"500","lifeNodeMen":[]})")));
    m_service.setReply("/AD/TopAD.zip", Ok(ArchiveOf({"AD1", "AD2", "AD3"}, {1, 2, 3})));
    m_service.setReply("/port/GetAdTextList",
                       Ok(std::string(R"({"code":"4000","AdTextList":[{"Contents":"文字广告","Url":"http://t/"}]})")));
    m_service.setReply("/port/GetPNoticeList", Ok(std::string(R"({"code":"4000","NoticeList":[{"Contents":"公告"}]})")));
    m_service.setReply("/port/GetAdFalshList",
                       Ok(std::string(R"({"code":"4000","AdFalshList":[{"ShowTime":15000,"FormWidth":300,)"
                                      R"("FormHeight":200,"Url":"PopupAD.html","Name":"推荐"}]})")));
    m_service.setReply("/AD/PopupAD.html", Ok(std::string("<html><body>AD</body></html>")));
    TFrmMain &w = window();
    w.TimerLoadTimer();
    w.hintADWorker()->waitFor();
    QCoreApplication::processEvents();

    EXPECT_EQ(w.topADCount(), 3);
    EXPECT_TRUE(w.timerTopAD()->isActive());
    EXPECT_TRUE(w.timerTextAD()->isActive());
    EXPECT_TRUE(w.timerWHint()->isActive());
    EXPECT_EQ(w.textADList(), QStringList{"文字广告=http://t/"});
    // An announcement without a Url is stored with an empty value.
    EXPECT_EQ(w.noticeList(), QStringList{"公告="});
    EXPECT_TRUE(m_boxes.empty());

    TFrmADWindow *popup = FrmADWindow;
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    const QSize area = QGuiApplication::primaryScreen()->availableGeometry().size();
    // The size comes from FormWidth and FormHeight and the position from the primary screen's work
    // area.
    EXPECT_EQ(popup->geometry(), ADContent::PopupADGeometry(area, 300, 200));
    EXPECT_EQ(popup->caption()->text(), QStringLiteral("推荐"));
    // The page address is the service base followed by /AD/ and the reply's Url.
    EXPECT_EQ(popup->browser()->LastNavigatedUrl(),
              QString::fromStdString(m_service.baseUrl()) + QStringLiteral("/AD/PopupAD.html"));
    EXPECT_TRUE(popup->browser()->DontUseScrollBars());
    EXPECT_EQ(popup->browser()->View()->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_TRUE(popup->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(popup->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(popup->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(popup->timerClose()->interval(), 15000);
    EXPECT_TRUE(popup->timerClose()->isActive());

    // The show time has passed.
    QPointer<TFrmADWindow> watch(popup);
    popup->TimerCloseTimer();
    // The popup deletes itself later, so deferred deletes are run before checking that the global
    // and the window are both gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(FrmADWindow, nullptr);
    EXPECT_TRUE(watch.isNull());
}

TEST_F(ADsTest, TheCloseButtonEndsThePopupBeforeItsTime)
{
    ShowADWindow(200, 300, 20000, QStringLiteral("PopupAD.html"), QStringLiteral("推荐"));
    QPointer<TFrmADWindow> popup(FrmADWindow);
    ASSERT_FALSE(popup.isNull());
    // Width 300 and height 200 plus the 27-pixel caption; the close button's right edge is the
    // last column, 299.
    EXPECT_EQ(popup->size(), QSize(300, 227));
    EXPECT_EQ(popup->closeButton()->geometry().right(), 299);
    QTest::mouseClick(popup->closeButton(), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(FrmADWindow, nullptr);
    EXPECT_TRUE(popup.isNull());
}

TEST_F(ADsTest, DestroyingTheMainWindowFreesThePopupAndWaitsForTheWorkers)
{
    FakeReply slow = Ok(std::string(R"({"code":"4000","AdTextList":[{"Contents":"t"}]})"));
    // The 300 ms delay keeps the text worker inside its request while the window is destroyed.
    slow.delay = std::chrono::milliseconds(300);
    m_service.setReply("/port/GetAdTextList", slow);
    m_service.setReply("/port/GetPNoticeList", Ok(std::string(R"({"code":"4000","NoticeList":[{"Contents":"n"}]})")));
    TFrmMain &w = window();
    ShowADWindow(100, 100, 10000, QStringLiteral("x.html"), QStringLiteral("x"));
    QPointer<TFrmADWindow> popup(FrmADWindow);
    w.hintADWorker()->start();
    // Starts the rotation worker as well, so destruction has two workers to wait for.
    w.TimerTopADTimer();
    EXPECT_TRUE(w.hintADWorker()->isRunning());
    m_window.reset();
    EXPECT_TRUE(popup.isNull());
    EXPECT_EQ(FrmADWindow, nullptr);
    // The notice request is made after the slow text reply, so this count of 1 shows destruction
    // waited for the run instead of cutting it short.
    EXPECT_EQ(requestsTo("/port/GetPNoticeList"), 1) << "the run in progress completed its work";
    QCoreApplication::processEvents();
}

} // namespace
