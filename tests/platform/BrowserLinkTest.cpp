#include "platform/BrowserLink.h"

#include <gtest/gtest.h>

#include <QStringList>

TEST(BrowserLink, OpensOnlyHttpAndHttpsAddresses)
{
    QStringList opened;
    SetBrowserOpener([&](const QUrl &url) { opened << url.toString(); });
    const struct {
        const char *address;
        bool opened;
    } cases[] = {
        {"http://127.0.0.1:8731/Index.html", true},
        {"HTTPS://example.test/a?b=c&d", true},
        {"http://127.0.0.1:8731/Reg/RegisterFeedback?UserName=", true},
        {"", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"/usr/bin/xterm", false},
        {"ftp://example.test/x", false},
        {"http://", false},
    };
    for (const auto &c : cases) {
        opened.clear();
        OpenInBrowser(QString::fromUtf8(c.address));
        EXPECT_EQ(opened.size(), c.opened ? 1 : 0) << c.address;
    }
    SetBrowserOpener({});
}
