#pragma once

// The pinned web apps over real pages and a private session bus on which a
// fake notification server answers and a listener hears the launcher badge.

#include "app/Models/AppSettings.h"
#include "app/Models/BrowserProfiles.h"
#include "app/Web/GlobalBrowser.h"
#include "app/Web/PinnedSections.h"
#include "app/Web/WebController.h"
#include "app/Web/WebRegistry.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/Json.h"
#include "core/System/ChildProcess.h"
#include "core/System/DesktopNotifications.h"
#include "core/System/LauncherBadge.h"
#include "tests/app/Web/PageServer.h"
#include "tests/support/FakeNotificationServer.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/TestEnvironment.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVirtualObject>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <unistd.h>

namespace mirovanti::test {

// Hears the launcher-entry signal.
class LauncherListener : public QObject {
    Q_OBJECT
public:
    struct Update {
        QString application;
        qint64 count = 0;
        bool visible = false;
    };
    std::vector<Update> updates;

    // The counts heard, a hidden badge as -1.
    std::vector<qint64> counts() const
    {
        std::vector<qint64> seen;
        for (const Update& update : updates)
            seen.push_back(update.visible ? update.count : -1);
        return seen;
    }

public Q_SLOTS:
    void heard(const QDBusMessage& message)
    {
        const QVariantMap properties = qdbus_cast<QVariantMap>(message.arguments().value(1));
        updates.push_back({ message.arguments().value(0).toString(),
            properties.value(QStringLiteral("count")).toLongLong(),
            properties.value(QStringLiteral("count-visible")).toBool() });
    }
};

class PinnedFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        pages.pages.insert(QStringLiteral("/mail"), "<title>Mail</title><p>Mail</p>");
        pages.pages.insert(QStringLiteral("/chat"), "<title>Chat</title><p>Chat</p>");
        pages.pages.insert(QStringLiteral("/links"),
            "<title>Links</title><style>a{display:block;width:100%;height:400px}</style><a href='/docs'>Docs</a>");
        pages.pages.insert(QStringLiteral("/docs"), "<title>Docs</title><p>Docs</p>");
        ASSERT_TRUE(pages.listen());
        busAddress = startPrivateBus();
        ASSERT_FALSE(busAddress.isEmpty());
        client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(busAddress, QStringLiteral("pinned")));
        ASSERT_TRUE(client->isConnected());
        desk = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(busAddress, QStringLiteral("desk")));
        ASSERT_TRUE(desk->isConnected());
        ASSERT_TRUE(desk->connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
            QStringLiteral("Update"), &listener, SLOT(heard(QDBusMessage))));
        registry = std::make_unique<WebRegistry>(profiles, folder.filePath(QStringLiteral("WebProfiles")));
        browser = std::make_unique<GlobalBrowser>(*registry, profiles, AppSettings::shared());
        badge = std::make_unique<LauncherEntryBadge>(*client);
        notifications = std::make_unique<DesktopNotifications>(*client);
        makeSections();
    }

    // Sections with nothing held, over the same pages, badge and notifications.
    void makeSections()
    {
        sections = std::make_unique<PinnedSections>(*registry, *browser, *badge, *notifications);
        sections->app = [this](const QUuid& id) -> std::optional<PinnedSections::App> {
            if (apps.contains(id))
                return apps.value(id);
            return std::nullopt;
        };
        sections->shownApp = [this] { return shown; };
        sections->isActive = [this] { return active; };
        sections->clock = [this] { return now; };
    }

    void TearDown() override
    {
        sections.reset();
        browser.reset();
        registry.reset();
    }

    // Puts the fake notification server on the bus.
    void startNotificationServer()
    {
        ASSERT_TRUE(desk->registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &server));
        ASSERT_TRUE(desk->registerService(QStringLiteral("org.freedesktop.Notifications")));
    }

    // Asks for permission and waits for the answer.
    bool answered()
    {
        std::optional<bool> allowed;
        QObject::connect(sections.get(), &PinnedSections::permissionAnswered, sections.get(),
            [&](bool answer) { allowed = answer; });
        sections->requestNotificationPermission();
        return waitUntil([&] { return allowed.has_value(); }) && *allowed;
    }

    // A web app on a page of the server; its page is made and has loaded.
    std::pair<QUuid, WebController*> pinnedApp(const QString& name, const QString& path)
    {
        const QUuid id = QUuid::createUuid();
        apps.insert(id, { name, pages.address(path) });
        WebController* page = sections->controller(id);
        EXPECT_NE(page, nullptr);
        EXPECT_TRUE(waitUntil([&] { return page && page->pageTitle().has_value() && !page->isLoading(); }));
        return { id, page };
    }

    // Gives the page a title and waits until the sections have its count.
    void title(const QUuid& id, WebController* page, const QString& text, int count)
    {
        page->evaluateJS(QStringLiteral("document.title = %1; 1").arg(QString::fromStdString(Json(text.toStdString()).dump())),
            [](const QString&) {});
        ASSERT_TRUE(waitUntil([&] { return sections->unread().value(id, -1) == count && page->pageTitle() == text; }))
            << text.toStdString();
    }

    // Every notification the sections asked for before this has reached the server. The
    // first round trip lets the client take the ids of those on their way (one that
    // waited for an id is sent then); the second sees it arrive.
    void pingServer()
    {
        for (int round = 0; round < 2; ++round) {
            QDBusPendingCallWatcher watcher(client->asyncCall(QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
                QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetCapabilities"))));
            bool answered = false;
            QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, [&] { answered = true; });
            ASSERT_TRUE(waitUntil([&] { return answered; }));
        }
    }

    // Clicks the link of the shown page once it has drawn, until the click
    // took: the first input to a fresh view is sometimes dropped.
    static bool clickLink(WebController& page, Qt::KeyboardModifiers modifiers, const std::function<bool()>& clicked)
    {
        QWebEngineView* view = page.webView();
        if (!QTest::qWaitForWindowExposed(view->window()) || !waitUntil([&] { return view->focusProxy() != nullptr; }))
            return false;
        std::optional<QString> drawn;
        page.evaluateJS("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r('drawn'))))",
            [&](const QString& result) { drawn = result; });
        if (!waitUntil([&] { return drawn.has_value(); }))
            return false;
        for (int attempt = 0; attempt < 3; ++attempt) {
            QTest::mouseClick(view->focusProxy(), Qt::LeftButton, modifiers, QPoint(40, 40));
            if (waitUntil(clicked, 4000))
                return true;
        }
        return false;
    }

    PageServer pages;
    QTemporaryDir folder { home() + QStringLiteral("/pinned-XXXXXX") };
    Defaults defaults { QStringLiteral("test.pinnedSections") };
    const bool fresh = (clearDefaults(defaults), true);
    BrowserProfiles profiles { defaults };
    QString busAddress;
    std::unique_ptr<QDBusConnection> client;
    std::unique_ptr<QDBusConnection> desk;
    FakeNotificationServer server;
    LauncherListener listener;
    std::unique_ptr<WebRegistry> registry;
    std::unique_ptr<GlobalBrowser> browser;
    std::unique_ptr<LauncherEntryBadge> badge;
    std::unique_ptr<DesktopNotifications> notifications;
    std::unique_ptr<PinnedSections> sections;
    QHash<QUuid, PinnedSections::App> apps;
    std::optional<QUuid> shown;
    bool active = false;
    QDateTime now { QDate(2026, 3, 2), QTime(9, 0), Qt::UTC };
};

} // namespace mirovanti::test
