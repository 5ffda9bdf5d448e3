/*
 * Tests the system-settings dialog and its port rule against a settings store file in a temporary
 * folder. Each test writes a key with store(), opens a fresh dialog reading that file through
 * open(), drives its widgets by object name, and then compares the file (read back as JSON by
 * storedKey()), PubModule's process-wide proxy and close status, and the message boxes the
 * recorder caught. SetUp puts a known old proxy and close status 7 in place, so a test can tell a
 * save that replaced them from a refused one that left them alone. TearDown restores that state
 * for the tests that follow.
 */
#include "app/SysSet.h"
#include "app/SysSetRules.h"

#include "platform/SettingsStore.h"
#include "platform/SkinMessageBox.h"
#include "platform/SkinToolBar.h"
#include "service/EncPass.h"
#include "service/PubModule.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <variant>
#include <vector>

namespace {

// One named value of the key, either an integer or a string, matching the two write calls store()
// makes.
struct StoredValue
{
    const char *name;
    std::variant<qint32, QString> value;
};
using Stored = std::optional<std::vector<StoredValue>>; // nothing: the key does not exist

// UTF-8 conversion, so literals with non-Latin text become QStrings intact.
QString S(const char *text)
{
    return QString::fromUtf8(text);
}

QString Scrambled(const QString &clear)
{
    // The stored form of a password; the comparisons with the file hold only if the same clear
    // text scrambles to the same string each time.
    return EncPass::EncryptPassword(clear, EncPass::StartKey());
}

nlohmann::json KeyJson(const std::vector<StoredValue> &values)
{
    // Builds the key in the form storedKey() returns: integers stay JSON numbers and strings
    // become JSON strings, so EnabledProxy 1 never equals "1". nlohmann::json objects compare
    // without regard to insertion order, so a case may list its values in any order.
    nlohmann::json key = nlohmann::json::object();
    for (const StoredValue &v : values) {
        if (const qint32 *n = std::get_if<qint32>(&v.value))
            key[v.name] = *n;
        else
            key[v.name] = std::get<QString>(v.value).toStdString();
    }
    return key;
}

// The dialog on a store file of its own, with a message-box recorder and a known
// process-wide state that a save must replace and a refused save must leave alone.
class SysSetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Every message box goes to m_boxes, where the tests count and read them.
        SkinMessageBox::SetRecorder([this](const SkinMessage &m) { m_boxes.push_back(m); });
        PubModule::SetProxy(OldProxy());
        // 7 is a close status that no save case produces, so finding it afterwards shows nothing
        // was applied.
        PubModule::CloseStatus = 7;
    }
    void TearDown() override
    {
        m_dialog.reset();
        SkinMessageBox::SetRecorder({});
        PubModule::SetProxy({});
        PubModule::CloseStatus = 0;
    }

    // Proxy switch 0 with a server, port, user and password that no case stores.
    static PubModule::ProxySettings OldProxy() { return {0, S("old.proxy"), S("1111"), S("olduser"), S("oldpw")}; }

    QString path() const { return m_dir.filePath(QStringLiteral("registry.json")); }

    void store(const Stored &values)
    {
        // The file is removed first, so a case with nothing stored starts with no file at all.
        QFile::remove(path());
        if (!values)
            return;
        SettingsStore writer(path());
        ASSERT_TRUE(writer.openKey(SysSetRules::SettingsKey()));
        for (const StoredValue &v : *values) {
            if (const qint32 *n = std::get_if<qint32>(&v.value))
                writer.writeInteger(QLatin1String(v.name), *n);
            else
                writer.writeString(QLatin1String(v.name), std::get<QString>(v.value));
        }
        // An ASSERT inside this helper ends only store() itself; the calling test carries on.
        ASSERT_TRUE(writer.save());
    }

    // The key as stored now; nothing when the file or the key does not exist.
    std::optional<nlohmann::json> storedKey() const
    {
        QFile file(path());
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        // parse throws on malformed text, which fails the running test.
        const nlohmann::json doc = nlohmann::json::parse(file.readAll().toStdString());
        const auto it = doc.find("SOFTWARE\\Velkorin");
        if (it == doc.end())
            return std::nullopt;
        return *it;
    }

    TFrmSysSet &open()
    {
        // The old dialog holds m_reader's pointer, so it is destroyed before that reader is
        // replaced.
        m_dialog.reset();
        m_reader = std::make_unique<SettingsStore>(path());
        m_dialog = std::make_unique<TFrmSysSet>(m_reader.get());
        m_dialog->show();
        return *m_dialog;
    }

    template <class T>
    T *child(const char *name) const
    {
        // findChild searches all descendants by object name; a missing widget is reported with its
        // name.
        T *widget = m_dialog->findChild<T *>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    QTemporaryDir m_dir;
    std::vector<SkinMessage> m_boxes;
    std::unique_ptr<SettingsStore> m_reader;
    // Declared after m_reader, so at the end of a test the dialog is destroyed before the reader
    // it points to.
    std::unique_ptr<TFrmSysSet> m_dialog;
};

TEST(SysSetRulesTest, PortReading)
{
    struct Case
    {
        const char *text;
        std::optional<qint32> value;
    };
    // The cases show that ReadPort accepts leading blanks and a sign, rejects trailing or inner
    // blanks, hex, exponents and full-width digits, and checks only the 32-bit range: 70000 and -8
    // are read, 2147483648 is not. The lowest value is written as -2147483647 - 1 because the
    // literal 2147483648 does not fit an int before negation.
    const Case cases[] = {
        {"8080", 8080},   {"  8080", 8080},         {"8080 ", std::nullopt},         {"", std::nullopt},
        {" ", std::nullopt}, {"-8", -8},            {"+5", 5},                       {"-", std::nullopt},
        {"0", 0},         {"70000", 70000},         {"2147483647", 2147483647},      {"2147483648", std::nullopt},
        {"-2147483648", -2147483647 - 1},           {"-2147483649", std::nullopt},   {"0x10", std::nullopt},
        {"1e3", std::nullopt}, {"80 80", std::nullopt}, {"- 8", std::nullopt},       {"８０", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SysSetRules::ReadPort(QString::fromUtf8(c.text)), c.value) << c.text;
}

struct LoadCase
{
    const char *label;
    Stored stored;
    // The values the dialog should show; a default SysSetValues is what the dialog shows when
    // nothing is loaded.
    SysSetValues shown;
};

TEST_F(SysSetTest, OpeningShowsTheStoredSettings)
{
    const SysSetValues design;
    // The cases show the loading order. Unless the proxy switch is stored as an integer, nothing
    // at all is loaded. With the switch off the strings are skipped and only the close status is
    // read, where 1 and 2 both mean exit. With the switch on, a server stored as a number stops
    // loading before the port and the close status, and a missing port clears the port field
    // instead of keeping 80.
    const LoadCase cases[] = {
        {"first start", std::nullopt, design},
        {"full proxy, closing exits",
         std::vector<StoredValue>{{"EnabledProxy", 1}, {"ServerName", S("proxy.lan")}, {"Port", S("3128")},
                                  {"Username", S("王工")}, {"Password", Scrambled(S("pa55 w0rd"))}, {"CloseStatus", 1}},
         {true, S("proxy.lan"), S("3128"), S("王工"), S("pa55 w0rd"), true}},
        {"close status 2 shows exit", std::vector<StoredValue>{{"EnabledProxy", 0}, {"CloseStatus", 2}},
         {false, {}, S("80"), {}, {}, true}},
        {"no proxy switch loads nothing",
         std::vector<StoredValue>{{"CloseStatus", 1}, {"ServerName", S("p")}}, design},
        {"proxy switch as text loads nothing",
         std::vector<StoredValue>{{"EnabledProxy", S("1")}, {"CloseStatus", 1}}, design},
        {"missing port empties the default",
         std::vector<StoredValue>{{"EnabledProxy", 1}, {"ServerName", S("p")}, {"CloseStatus", 0}},
         {true, S("p"), QString(), {}, {}, false}},
        {"server stored as a number stops there",
         std::vector<StoredValue>{{"EnabledProxy", 1}, {"ServerName", 5}, {"Port", S("3128")}, {"CloseStatus", 1}},
         {true, {}, S("80"), {}, {}, false}},
        {"proxy off keeps the strings out",
         std::vector<StoredValue>{{"EnabledProxy", 0}, {"ServerName", S("p")}, {"Port", S("1")}, {"CloseStatus", 0}},
         design},
    };
    for (const LoadCase &c : cases) {
        SCOPED_TRACE(c.label);
        // Each case writes its own file and opens a new dialog on it; SCOPED_TRACE adds the label
        // to each failure.
        store(c.stored);
        TFrmSysSet &dialog = open();
        const SysSetValues got = dialog.values();
        EXPECT_EQ(got.proxyTicked, c.shown.proxyTicked);
        EXPECT_EQ(got.server, c.shown.server);
        EXPECT_EQ(got.port, c.shown.port);
        EXPECT_EQ(got.user, c.shown.user);
        EXPECT_EQ(got.password, c.shown.password);
        EXPECT_EQ(got.closeExits, c.shown.closeExits);
        // The two radio buttons are exclusive: minimize is checked exactly when exit is not.
        EXPECT_EQ(child<QRadioButton>("MlSkinRadioBoxMin")->isChecked(), !c.shown.closeExits);
        for (const char *edit : {"TxtServerName", "TxtPort", "TxtUsername", "TxtPassword"})
            EXPECT_EQ(child<QLineEdit>(edit)->isEnabled(), c.shown.proxyTicked) << edit;
        // The dialog always opens on the proxy page, whatever was stored.
        EXPECT_EQ(child<QStackedWidget>("MlSkinPageConSet")->currentWidget(), child<QWidget>("MlSkinTabSheet1"));
    }
    EXPECT_EQ(child<QLineEdit>("TxtPassword")->echoMode(), QLineEdit::Password);
    // Loading raises no message box, even for values that are missing or wrongly typed.
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(SysSetTest, PageBarAndCheckBox)
{
    store(std::nullopt);
    TFrmSysSet &dialog = open();
    auto *pages = child<QStackedWidget>("MlSkinPageConSet");
    auto *bar = child<SkinToolBar>("mlsknTlBarSet");
    ASSERT_EQ(bar->count(), 2);
    EXPECT_EQ(bar->item(0)->text(), S("代理服务器"));
    EXPECT_EQ(bar->item(1)->text(), S("基本设置"));
    EXPECT_EQ(bar->pressedIndex(), 0);

    bar->item(1)->click();
    EXPECT_EQ(pages->currentWidget(), child<QWidget>("MlSkinTabSheet2"));
    EXPECT_EQ(bar->pressedIndex(), 1);
    // An index with no page behind it leaves the current page as it was.
    dialog.mlsknTlBarSetItemClick(5);
    EXPECT_EQ(pages->currentWidget(), child<QWidget>("MlSkinTabSheet2")) << "no page for other indexes";
    bar->item(0)->click();
    EXPECT_EQ(pages->currentWidget(), child<QWidget>("MlSkinTabSheet1"));

    auto *server = child<QLineEdit>("TxtServerName");
    child<QCheckBox>("ChkBoxProxy")->click();
    EXPECT_TRUE(server->isEnabled());
    server->setText(S("kept"));
    // Unticking disables the field but keeps its text.
    child<QCheckBox>("ChkBoxProxy")->click();
    EXPECT_FALSE(server->isEnabled());
    EXPECT_EQ(server->text(), S("kept"));
}

struct Edits
{
    // Clicking toggles the box, so it is clicked only when its state differs from the wanted one.
    std::optional<bool> tick; // clicks the check box when it differs
    // Fields left unset keep the text the dialog opened with.
    std::optional<QString> server, port, user, password;
    std::optional<bool> exits;
};

struct SaveCase
{
    const char *label;
    Stored before;
    Edits edits;
    const char *message; // nullptr: saved and closed
    Stored after;        // the key after OK (with a message: as before)
    // The proxy expected in PubModule after OK; with a message it is the old proxy.
    PubModule::ProxySettings proxy;
    // The PubModule close status expected after OK; 7 means it was left alone.
    int closeStatus;
};

TEST_F(SysSetTest, OkChecksThenSavesToTheStoreAndTheProcess)
{
    const QString serverMsg = S("\"服务器\"不能为空？");
    const QString portMsg = S("\"端口\"只能为数字？");
    const PubModule::ProxySettings old = OldProxy();
    const PubModule::ProxySettings oldOff{0, old.SysProxyServer, old.SysProxyPort, old.SysProxyUser,
                                          old.SysProxyPassword};
    const auto proxyKey = [](const char *server, const char *port, const char *user, const QString &pw, int close) {
        return std::vector<StoredValue>{{"EnabledProxy", 1}, {"ServerName", S(server)}, {"Port", S(port)},
                                        {"Username", S(user)}, {"Password", Scrambled(pw)}, {"CloseStatus", close}};
    };
    const auto on = [](const char *server, const char *port, const char *user, const char *pw) {
        return PubModule::ProxySettings{1, S(server), S(port), S(user), S(pw)};
    };
    const std::vector<StoredValue> storedProxy = proxyKey("p.lan", "3128", "u", S("pw"), 0);
    // A valid proxy with empty user and password; withPort varies only the port, so each port case
    // isolates the port check.
    const Edits tickWith8080{true, S("p.lan"), S("8080"), S(""), S(""), std::nullopt};
    const auto withPort = [&](const char *port) {
        Edits e = tickWith8080;
        e.port = S(port);
        return e;
    };

    // The server is trimmed and checked before the port, and the port must read as a number. Saved
    // fields are trimmed, and the close status comes from the radio buttons, so a stored 2 is
    // saved back as 1. With the proxy unticked, the port is not checked, the earlier strings stay
    // in the file, and the process proxy keeps its old strings with the switch set to 0. Opening
    // and pressing OK on a stored proxy writes the same key again.
    const SaveCase cases[] = {
        {"first start, OK", std::nullopt, {}, nullptr,
         std::vector<StoredValue>{{"EnabledProxy", 0}, {"CloseStatus", 0}}, oldOff, 0},
        {"server of blanks", std::nullopt, {true, S("   "), S("8080"), {}, {}, {}}, "server", std::nullopt, old, 7},
        {"port with a trailing blank", std::nullopt, withPort("8080 "), "port", std::nullopt, old, 7},
        {"port -8", std::nullopt, withPort("-8"), "port", std::nullopt, old, 7},
        {"empty port", std::nullopt, withPort(""), "port", std::nullopt, old, 7},
        {"server checked before the port", std::nullopt, {true, S(""), S("x"), {}, {}, {}}, "server", std::nullopt,
         old, 7},
        {"port with a leading blank", std::nullopt, withPort(" 8080"), nullptr,
         proxyKey("p.lan", "8080", "", QString(), 0), on("p.lan", "8080", "", ""), 0},
        {"port 0", std::nullopt, withPort("0"), nullptr, proxyKey("p.lan", "0", "", QString(), 0),
         on("p.lan", "0", "", ""), 0},
        {"port 70000", std::nullopt, withPort("70000"), nullptr, proxyKey("p.lan", "70000", "", QString(), 0),
         on("p.lan", "70000", "", ""), 0},
        {"blanks around every field", std::nullopt,
         {true, S("  p.lan "), S(" 3128"), S(" 用户 "), S("  s3 cret  "), true}, nullptr,
         proxyKey("p.lan", "3128", "用户", S("s3 cret"), 1), on("p.lan", "3128", "用户", "s3 cret"), 1},
        {"unticked with a garbage port", storedProxy, {false, {}, S("abc "), {}, {}, true}, nullptr,
         std::vector<StoredValue>{{"EnabledProxy", 0}, {"ServerName", S("p.lan")}, {"Port", S("3128")},
                                  {"Username", S("u")}, {"Password", Scrambled(S("pw"))}, {"CloseStatus", 1}},
         oldOff, 1},
        {"stored close status 2", std::vector<StoredValue>{{"EnabledProxy", 0}, {"CloseStatus", 2}}, {}, nullptr,
         std::vector<StoredValue>{{"EnabledProxy", 0}, {"CloseStatus", 1}}, oldOff, 1},
        {"close status 1 without the proxy switch", std::vector<StoredValue>{{"CloseStatus", 1}}, {}, nullptr,
         std::vector<StoredValue>{{"CloseStatus", 0}, {"EnabledProxy", 0}}, oldOff, 0},
        {"stored proxy unchanged", storedProxy, {}, nullptr, storedProxy, on("p.lan", "3128", "u", "pw"), 0},
    };
    for (const SaveCase &c : cases) {
        SCOPED_TRACE(c.label);
        m_boxes.clear();
        // SetUp runs once per test, so the process state is reset for each case.
        PubModule::SetProxy(old);
        PubModule::CloseStatus = 7;
        store(c.before);
        TFrmSysSet &dialog = open();
        const Edits &e = c.edits;
        if (e.tick && *e.tick != child<QCheckBox>("ChkBoxProxy")->isChecked())
            child<QCheckBox>("ChkBoxProxy")->click();
        const auto set = [&](const char *name, const std::optional<QString> &text) {
            if (text)
                child<QLineEdit>(name)->setText(*text);
        };
        set("TxtServerName", e.server);
        set("TxtPort", e.port);
        set("TxtUsername", e.user);
        set("TxtPassword", e.password);
        if (e.exits)
            child<QRadioButton>(*e.exits ? "MlSkinRadioBoxExit" : "MlSkinRadioBoxMin")->click();

        child<QAbstractButton>("BtnOK")->click();

        if (c.message) {
            ASSERT_EQ(m_boxes.size(), 1u);
            EXPECT_EQ(m_boxes[0].caption, S("提示"));
            EXPECT_EQ(m_boxes[0].icon, SkinMessageIcon::Information);
            // The label "server" selects the server message; any other label means the port
            // message.
            EXPECT_EQ(m_boxes[0].text, QLatin1String(c.message) == QLatin1String("server") ? serverMsg : portMsg);
            EXPECT_TRUE(dialog.isVisible()) << "stays open with the input";
            // A refused save leaves the file as it was; when nothing was stored, there is still no
            // file.
            EXPECT_EQ(storedKey(), c.before ? std::optional(KeyJson(*c.before)) : std::nullopt) << "nothing written";
        } else {
            EXPECT_TRUE(m_boxes.empty());
            EXPECT_FALSE(dialog.isVisible());
            ASSERT_TRUE(c.after);
            EXPECT_EQ(storedKey(), KeyJson(*c.after));
            // 0x0077 covers the group and other permission bits, which must all be clear after a
            // save.
            EXPECT_EQ(QFile::permissions(path()) & 0x0077, QFileDevice::Permissions{}) << "private to the user";
        }
        const PubModule::ProxySettings got = PubModule::Proxy();
        EXPECT_EQ(got.EnabledProxy, c.proxy.EnabledProxy);
        EXPECT_EQ(got.SysProxyServer, c.proxy.SysProxyServer);
        EXPECT_EQ(got.SysProxyPort, c.proxy.SysProxyPort);
        EXPECT_EQ(got.SysProxyUser, c.proxy.SysProxyUser);
        EXPECT_EQ(got.SysProxyPassword, c.proxy.SysProxyPassword);
        EXPECT_EQ(PubModule::CloseStatus, c.closeStatus);

        QFile file(path());
        if (file.open(QIODevice::ReadOnly)) {
            // "cret" is part of the clear password in the case with blanks around every field; the
            // check runs after every case that left a file.
            EXPECT_FALSE(file.readAll().contains("cret")) << "the password is stored only scrambled";
        }
    }
}

TEST_F(SysSetTest, CancelAndCloseWriteNothing)
{
    store(std::vector<StoredValue>{{"EnabledProxy", 0}, {"CloseStatus", 0}});
    // Both closing paths are compared with this one snapshot, so the first must leave the file
    // exactly as stored.
    const std::optional<nlohmann::json> before = storedKey();
    for (const char *how : {"BtnCancel", "CaptionCloseButton"}) {
        SCOPED_TRACE(how);
        TFrmSysSet &dialog = open();
        // The same edits as a save with the proxy on, so any write or change to the process would
        // show.
        child<QCheckBox>("ChkBoxProxy")->click();
        child<QLineEdit>("TxtServerName")->setText(S("p"));
        child<QRadioButton>("MlSkinRadioBoxExit")->click();
        child<QAbstractButton>(how)->click();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(storedKey(), before);
        EXPECT_EQ(PubModule::Proxy().SysProxyServer, OldProxy().SysProxyServer);
        EXPECT_EQ(PubModule::CloseStatus, 7);
    }
}

TEST_F(SysSetTest, AFailedWriteIsReportedAndTheDialogCloses)
{
    // A folder where the file should be: the store cannot be replaced.
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("registry.json/x")));
    TFrmSysSet &dialog = open();
    child<QCheckBox>("ChkBoxProxy")->click();
    child<QLineEdit>("TxtServerName")->setText(S("p"));
    // No store() was called, so the folder is the only thing at the path.
    child<QAbstractButton>("BtnOK")->click();
    EXPECT_FALSE(dialog.isVisible());
    ASSERT_EQ(m_boxes.size(), 1u);
    // The dialog closes after one warning instead of staying open, unlike a refused input.
    EXPECT_EQ(m_boxes[0].icon, SkinMessageIcon::Warning);
    EXPECT_TRUE(m_boxes[0].text.startsWith(S("无法写入设置文件"))) << m_boxes[0].text.toStdString();
    EXPECT_EQ(PubModule::Proxy().SysProxyServer, OldProxy().SysProxyServer);
    EXPECT_EQ(PubModule::CloseStatus, 7) << "nothing changes when nothing could be stored";
}

} // namespace
