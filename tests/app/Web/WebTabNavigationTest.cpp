// A tab's navigation over real pages: the plain-HTTP retry of a typed
// address, failures, links and windows the page opens, the history it
// records, script dialogs and the reload after its page's process died.

#include "app/Web/WebController.h"

#include "core/Foundation/Json.h"
#include "core/Web/BrowserStore.h"
#include "tests/app/Web/PageServer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <csignal>
#include <gtest/gtest.h>
#include <mutex>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Warnings the controller writes to the log, kept while a test runs.
QStringList* navigationLogLines = nullptr;
// Qt may call the message handler from whichever thread logs, while the test thread swaps the
// pointer and reads the list. This lock covers both the pointer and the list behind it.
std::mutex navigationLogMutex;

// Once installed, it replaces Qt's own handler, so messages it does not keep are dropped and not
// printed.
void keepNavigationLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    const std::lock_guard lock(navigationLogMutex);
    // The pointer is tested under the lock: a message that comes in after TearDown cleared it is
    // dropped instead of being appended to the list of a finished test.
    if (navigationLogLines && message.startsWith(QLatin1String("Mirovanti: browser tab")))
        navigationLogLines->append(message);
}

// Members are destroyed in reverse order, so a tab goes before the profile its page lives in, as
// QWebEngineProfile requires, and the profile before the server.
struct WebTabNavigation : ::testing::Test {
    PageServer pages;
    QWebEngineProfile profile; // off the record
    std::unique_ptr<WebController> tab;
    QStringList log;

    void SetUp() override
    {
        pages.pages.insert("/docs", "<title>Docs</title><p>Documentation</p>");
        // The link spans the full width and is 400 pixels high, so a click at (40, 40) lands on it
        // without asking the page where it is.
        pages.pages.insert("/links", "<title>Links</title><style>a{display:block;width:100%;height:400px}</style>"
                                     "<a id=l href='/docs'>Docs</a>");
        // A failure here ends SetUp and skips the test body, but TearDown still runs; putting back
        // the default handler is harmless when ours was never installed.
        ASSERT_TRUE(pages.listen());
        const std::lock_guard lock(navigationLogMutex);
        navigationLogLines = &log;
        qInstallMessageHandler(keepNavigationLog);
    }

    // The handler is taken out first, then the list is let go under the lock, so a call already
    // under way finds either the list or null. The tab goes last and while the profile still
    // exists; what it logs on its way out is not kept.
    void TearDown() override
    {
        qInstallMessageHandler(nullptr);
        {
            const std::lock_guard lock(navigationLogMutex);
            navigationLogLines = nullptr;
        }
        tab.reset();
    }

    // Replaces the tab of an earlier call, so a reference from that call must not be used again.
    // With load false nothing is requested until the test calls load(), which leaves time to set
    // callbacks or flags first.
    WebController& open(const QString& address, bool isPrivate = false, bool load = true)
    {
        tab = std::make_unique<WebController>(QUuid::createUuid(), address, &profile, isPrivate, load);
        return *tab;
    }

    // Progress must have reached exactly 1.0 and loading must have ended. Callers that need a
    // certain page also wait for its title, since this says nothing about which page has settled.
    bool settled(WebController& controller) { return controller.progress() == 1.0 && !controller.isLoading(); }

    QString evaluated(WebController& controller, const QString& script)
    {
        std::optional<QString> result;
        controller.evaluateJS(script, [&](const QString& text) { result = text; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); })) << script.toStdString();
        return result.value_or(QStringLiteral("<none>"));
    }

    // Returns a copy made under the lock, so callers can search it while other threads go on
    // logging.
    QStringList logged()
    {
        const std::lock_guard lock(navigationLogMutex);
        return log;
    }

    // Without a port argument listen() lets the system pick a free one. The probe closes when it
    // goes out of scope, so nothing of this test listens on the returned port.
    static quint16 deadPort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        return probe.serverPort();
    }
};

// A server that speaks plain HTTP only, as most do: a TLS greeting gets a
// plain "400 Bad Request", any request the docs page.
struct PlainHttpServer {
    QTcpServer server;
    // Counts reads that began with a TLS greeting, the proof that HTTPS was tried at all.
    int tlsGreetings = 0;

    PlainHttpServer()
    {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time. The sockets are children of the server and go with it at the latest.
            while (QTcpSocket* socket = server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // What one read brings counts as a whole request. The path is not looked at:
                    // the first byte alone chooses the answer.
                    const QByteArray bytes = socket->readAll();
                    // A TLS handshake record starts with byte 0x16, while an HTTP request starts
                    // with the letters of its method, such as GET.
                    const bool tls = bytes.startsWith('\x16');
                    tlsGreetings += tls ? 1 : 0;
                    const QByteArray body = tls ? QByteArray("bad request") : QByteArray("<title>Docs</title><p>Docs</p>");
                    // The length is taken from the chosen body, 11 for "bad request", so the
                    // browser knows where the answer ends.
                    socket->write((tls ? "HTTP/1.1 400 Bad Request\r\n" : "HTTP/1.1 200 OK\r\n")
                                  + QByteArray("Content-Type: text/html\r\nConnection: close\r\nContent-Length: ")
                                  + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    // Closes only after the bytes written above have been sent.
                    socket->disconnectFromHost();
                });
        });
    }
};

// The typed text has no scheme. The first attempt speaks TLS, gets plain text back and fails; the
// retry then uses the http address put aside by load().
TEST_F(WebTabNavigation, ATypedAddressThatCannotSpeakHTTPSIsRetriedOverHTTPOnce)
{
    PlainHttpServer plain;
    WebController& controller = open(QString(), false, false);
    const QString typed = QStringLiteral("site.test:%1/docs").arg(plain.server.serverPort());
    controller.load(typed);
    // Read before any event is handled, so the first attempt cannot have failed yet. Below it must
    // be empty again: with the fallback used up there can be no second retry.
    ASSERT_EQ(controller.httpFallback(), QUrl("http://" + typed));
    ASSERT_TRUE(waitUntil([&] { return controller.pageTitle() == QStringLiteral("Docs") && settled(controller); }));
    EXPECT_EQ(controller.address(), "http://" + typed);
    EXPECT_EQ(controller.lastRequestedURL(), QUrl("http://" + typed));
    EXPECT_FALSE(controller.loadError());
    EXPECT_FALSE(controller.httpFallback());
    // The browser may open more than one connection for a single attempt, so the exact count is
    // left open.
    EXPECT_GE(plain.tlsGreetings, 1);
}

// Both attempts fail here. The first failure uses up the fallback and the second has none left, so
// its message is the one shown.
TEST_F(WebTabNavigation, ADeadPortShowsTheSecondFailure)
{
    WebController& controller = open(QString(), false, false);
    const QString typed = QStringLiteral("site.test:%1/docs").arg(deadPort());
    controller.load(typed);
    ASSERT_TRUE(waitUntil([&] { return controller.loadError().has_value() && !controller.isLoading(); }));
    EXPECT_EQ(controller.loadError(), QStringLiteral("Could not connect to the server."));
    // The http address shows that the retry took place; had the first failure ended the load, the
    // last request would still be the HTTPS one.
    EXPECT_EQ(controller.lastRequestedURL(), QUrl("http://" + typed));
    EXPECT_FALSE(controller.httpFallback());
}

TEST_F(WebTabNavigation, ACtrlClickedLinkGoesToANewTabAndThePageStays)
{
    WebController& controller = open(pages.typed("/links"));
    std::optional<QUrl> requested;
    // Only notes the address and opens nothing, so the request count at the end speaks for this
    // tab alone.
    controller.onRequestNewTab = [&](const QUrl& url) { requested = url; };
    QWebEngineView* view = controller.webView();
    view->show();
    ASSERT_TRUE(waitUntil([&] { return controller.pageTitle() == QStringLiteral("Links") && settled(controller); }));
    // The view hands its input to an inner widget that the engine creates, and the click below has
    // to go to that one.
    ASSERT_TRUE(waitUntil([&] { return view->focusProxy() != nullptr; }));
    // Input reaches the page once it has drawn a frame.
    evaluated(controller, "requestAnimationFrame(() => requestAnimationFrame(() => { document.title = 'Drawn'; })); 1");
    // The inner callback runs a frame after the outer one, so this title says that a frame has
    // passed since the script ran.
    ASSERT_TRUE(waitUntil([&] { return controller.pageTitle() == QStringLiteral("Drawn"); }));
    QTest::mouseClick(view->focusProxy(), Qt::LeftButton, Qt::ControlModifier, QPoint(40, 40));
    ASSERT_TRUE(waitUntil([&] { return requested.has_value(); }));
    EXPECT_EQ(*requested, QUrl(pages.address("/docs")));
    EXPECT_EQ(controller.address(), pages.address("/links"));
    // An unchanged address could still hide a load that was started and dropped; no request for
    // the page rules that out.
    EXPECT_EQ(pages.requestsFor("/docs"), 0);
}

// No callback for new tabs or pop-ups is set, so the tab has to take the new window's address
// itself.
TEST_F(WebTabNavigation, AWindowNobodyTakesOpensInTheSameTab)
{
    WebController& controller = open(pages.typed("/links"));
    ASSERT_TRUE(waitUntil([&] { return controller.pageTitle() == QStringLiteral("Links") && settled(controller); }));
    // The closing 1 makes the script's result a plain number instead of the window object that
    // window.open returns.
    evaluated(controller, "window.open('/docs'); 1");
    ASSERT_TRUE(waitUntil([&] { return controller.pageTitle() == QStringLiteral("Docs"); }));
    EXPECT_EQ(controller.address(), pages.address("/docs"));
}

TEST_F(WebTabNavigation, APopUpThatClosesItselfAsksToClose)
{
    WebController& opener = open(pages.typed("/links"));
    // The test owns this controller and the callback only lends it out. It starts empty, so the
    // page it shows later can only come from the opener's window.open.
    WebController popup(QUuid::createUuid(), QString(), &profile, false, false);
    opener.onRequestPopup = [&] { return &popup; };
    int closes = 0;
    popup.onClose = [&] { ++closes; };
    ASSERT_TRUE(waitUntil([&] { return settled(opener) && opener.pageTitle().has_value(); }));
    evaluated(opener, "window.open('/docs'); 1");
    ASSERT_TRUE(waitUntil([&] { return popup.pageTitle() == QStringLiteral("Docs"); }));
    // A page may close only a window that a script opened, which is why the pop-up was made
    // through window.open and not loaded directly.
    evaluated(popup, "window.close(); 1");
    ASSERT_TRUE(waitUntil([&] { return closes == 1; }));
    EXPECT_EQ(opener.address(), pages.address("/links"));
}

// A visit is written only when the tab is not private and recordsHistory is set. The first two
// cases each break one of these conditions, the third meets both.
TEST_F(WebTabNavigation, OnlyTabsThatRecordHistoryWriteVisits)
{
    // The store is shared by the whole process, so every case has a path of its own and cannot
    // find a row left by another.
    BrowserStore& store = BrowserStore::shared();
    const struct {
        const char* path;
        bool isPrivate;
        bool records;
        bool expected;
    } cases[] = {
        {"/private", true, true, false},
        {"/unrecorded", false, false, false},
        {"/recorded", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        pages.pages.insert(c.path, QByteArray("<title>Visit ") + c.path + "</title>");
        // Loading is held back because recordsHistory has to be set before the page arrives.
        WebController& controller = open(QString(), c.isPrivate, false);
        controller.recordsHistory = c.records;
        controller.load(pages.typed(c.path));
        ASSERT_TRUE(waitUntil([&] { return controller.pageTitle().has_value() && settled(controller); }));
        const QList<HistoryEntry> rows = store.suggestions(pages.address(c.path), 6);
        EXPECT_EQ(rows.size(), c.expected ? 1 : 0);
        if (c.expected) {
            EXPECT_EQ(rows[0].title, QStringLiteral("Visit /recorded"));
        }
    }
}

// The pause grows with each death, 0, 1 and then 2 seconds, even though the page loaded well in
// between. The log lines are the evidence for the chosen pause.
TEST_F(WebTabNavigation, APageWhoseProcessDiesIsReloadedWithGrowingPauses)
{
    pages.pages.insert("/a", "<title>Crash me</title>");
    WebController& controller = open(pages.typed("/a"));
    // The page object outlives its render process, so one pointer serves for all the deaths.
    QWebEnginePage* page = controller.webView()->page();
    const QString id = uuidText(controller.sessionID());
    const QString prefix = "Mirovanti: browser tab " + id + " WebContent terminated; ";
    for (const int delay : {0, 1, 2}) {
        SCOPED_TRACE(delay);
        const int requests = pages.requestsFor("/a");
        // The pid is 0 while no render process runs, and kill() with 0 would signal the test's own
        // process group. The wait must therefore come before every kill.
        ASSERT_TRUE(waitUntil([&] { return settled(controller) && page->renderProcessPid() > 0; }));
        ASSERT_EQ(::kill(pid_t(page->renderProcessPid()), SIGKILL), 0);
        const QString line = prefix + QStringLiteral("reload in %1s").arg(delay);
        ASSERT_TRUE(waitUntil([&] { return logged().contains(line); })) << logged().join('\n').toStdString();
        // A reload without a pause may already have started when its log line is seen, so only the
        // longer ones are sure to be still pending.
        if (delay > 0)
            EXPECT_TRUE(controller.hasPendingRecovery());
        ASSERT_TRUE(waitUntil([&] { return pages.requestsFor("/a") == requests + 1; }, 30000));
    }
    // The engine reports another death while a reload waits: it is only logged.
    ASSERT_TRUE(waitUntil([&] { return settled(controller) && page->renderProcessPid() > 0; }));
    // This fourth death plans a reload that stays pending while the next report comes in.
    ASSERT_EQ(::kill(pid_t(page->renderProcessPid()), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return controller.hasPendingRecovery(); }));
    // Emitting the signal by hand runs the handlers at once and needs no process, so the log can
    // be read on the next line without waiting.
    Q_EMIT page->renderProcessTerminated(QWebEnginePage::KilledTerminationStatus, 9);
    EXPECT_EQ(logged().last(), prefix + "recovery already scheduled");
    // Three lines come from the loop and one from the kill above. The extra report adds none,
    // since its own line does not contain "reload in".
    EXPECT_EQ(logged().filter("reload in").size(), 4);
    // Going back cancels the planned reload.
    controller.goBack();
    EXPECT_FALSE(controller.hasPendingRecovery());
}

// The view is never shown, so no sheet could be answered by a user. Each call gets the answer of a
// dismissed dialog, and the script goes on.
TEST_F(WebTabNavigation, DialogsOfAHiddenTabAreAnsweredAtOnce)
{
    pages.pages.insert("/a", "<title>Dialogs</title>");
    WebController& controller = open(pages.typed("/a"));
    ASSERT_TRUE(waitUntil([&] { return settled(controller) && controller.pageTitle().has_value(); }));
    // The false that confirm() returns arrives as the text "0".
    EXPECT_EQ(evaluated(controller, "confirm('Sure?')"), QStringLiteral("0"));
    // String() turns the null of a cancelled prompt into "null", which cannot be confused with an
    // empty text.
    EXPECT_EQ(evaluated(controller, "String(prompt('Name?', 'x'))"), QStringLiteral("null"));
    EXPECT_EQ(evaluated(controller, "alert('hi'); 'went on'"), QStringLiteral("went on"));
}

TEST_F(WebTabNavigation, AnAlertInAShownWindowIsAModalSheetOfPlainText)
{
    pages.pages.insert("/a", "<title>Dialogs</title>");
    WebController& controller = open(pages.typed("/a"));
    QWebEngineView* view = controller.webView();
    view->show();
    ASSERT_TRUE(waitUntil([&] { return settled(controller) && controller.pageTitle().has_value(); }));
    // The sheet runs its own loop: it is read and answered from inside it.
    QString shown;
    // These start at values the checks below reject, so a sheet that never appeared cannot pass.
    Qt::WindowModality modality = Qt::NonModal;
    QWidget* parent = nullptr;
    // The test itself is stuck in evaluated() while the sheet is open. Timer events are still
    // handled in the sheet's loop, so the timer can reach it.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* sheet = qobject_cast<QDialog*>(widget);
            if (!sheet || sheet->objectName() != QLatin1String("webPageDialog") || !sheet->isVisible())
                continue;
            // Stopped before anything else, so that a further tick during the picture or the click
            // cannot handle the same sheet again.
            answer.stop();
            auto* message = sheet->findChild<QLabel*>("webPageDialogMessage");
            shown = message->text();
            // As plain text the label shows the page's tags as characters, so <b>x</b> stays
            // readable as written and sets nothing in bold.
            EXPECT_EQ(message->textFormat(), Qt::PlainText);
            modality = sheet->windowModality();
            parent = sheet->parentWidget();
            saveWidgetPictures(*sheet, QStringLiteral("web-page-alert"));
            const QList<QPushButton*> buttons = sheet->findChildren<QPushButton*>();
            ASSERT_EQ(buttons.size(), 1);
            EXPECT_EQ(buttons[0]->text(), QStringLiteral("OK"));
            QTest::mouseClick(buttons[0], Qt::LeftButton);
        }
    });
    // Started before the script, because evaluated() does not return until the sheet has been
    // answered.
    answer.start(20);
    EXPECT_EQ(evaluated(controller, "alert('<b>x</b>'); 'went on'"), QStringLiteral("went on"));
    EXPECT_EQ(shown, QStringLiteral("<b>x</b>"));
    EXPECT_EQ(modality, Qt::WindowModal);
    EXPECT_EQ(parent, view->window());
}

// Text is typed in both cases. OK returns it, while Cancel returns null, so what was typed is
// thrown away.
TEST_F(WebTabNavigation, APromptInAShownWindowAnswersTheTypedTextOrNothing)
{
    pages.pages.insert("/a", "<title>Dialogs</title>");
    WebController& controller = open(pages.typed("/a"));
    controller.webView()->show();
    ASSERT_TRUE(waitUntil([&] { return settled(controller) && controller.pageTitle().has_value(); }));
    const struct {
        bool accept;
        QString expected;
    } cases[] = {{true, "default and more"}, {false, "null"}};
    for (const auto& c : cases) {
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* sheet = qobject_cast<QDialog*>(widget);
                if (!sheet || sheet->objectName() != QLatin1String("webPageDialog") || !sheet->isVisible())
                    continue;
                answer.stop();
                auto* field = sheet->findChild<QLineEdit*>();
                ASSERT_TRUE(field);
                // End drops any selection of the default text and puts the cursor behind it.
                // Typing then appends, giving "default and more", where a selected default would
                // be replaced.
                QTest::keyClick(field, Qt::Key_End);
                QTest::keyClicks(field, " and more");
                if (c.accept)
                    saveWidgetPictures(*sheet, QStringLiteral("web-page-prompt"));
                for (QPushButton* button : sheet->findChildren<QPushButton*>())
                    if (button->text() == (c.accept ? QLatin1String("OK") : QLatin1String("Cancel")))
                        QTest::mouseClick(button, Qt::LeftButton);
            }
        });
        answer.start(20);
        EXPECT_EQ(evaluated(controller, "String(prompt('Which name should this page use for the report it is about to "
                                        "send? It will be shown to everyone who opens it.', 'default'))"),
                  c.expected);
    }
}

TEST_F(WebTabNavigation, AFileChooserIsAWindowModalOpenPanel)
{
    // The input fills the area the click goes to. Its change handler writes the number of files
    // and the first name into the title, such as "1:notes.txt", so the page's view of the choice
    // can be read from outside.
    pages.pages.insert("/upload", "<title>Upload</title><style>input{display:block;width:100%;height:400px}</style>"
                                  "<input type=file id=f multiple "
                                  "onchange=\"document.title = this.files.length + ':' + this.files[0].name\">");
    QTemporaryDir chosen;
    QFile file(chosen.filePath("notes.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("notes");
    file.close();
    WebController& controller = open(pages.typed("/upload"));
    QWebEngineView* view = controller.webView();
    view->show();
    ASSERT_TRUE(waitUntil([&] { return controller.pageTitle() == QStringLiteral("Upload") && settled(controller); }));
    ASSERT_TRUE(waitUntil([&] { return view->focusProxy() != nullptr; }));
    QFileDialog* seen = nullptr;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* chooser = qobject_cast<QFileDialog*>(widget);
            if (!chooser || !chooser->isVisible())
                continue;
            // The timer is not stopped here as it is for the sheets: the checks and the folder
            // change run on the first tick only, the selection below on every tick until the
            // chooser closes.
            if (!seen) {
                seen = chooser;
                EXPECT_EQ(chooser->windowModality(), Qt::WindowModal);
                // The input's multiple attribute asks for a chooser that accepts several files.
                EXPECT_EQ(chooser->fileMode(), QFileDialog::ExistingFiles);
                chooser->setDirectory(chosen.path());
            }
            // The chooser lists its folder in the background and refuses a file it has not
            // listed yet, so it is asked again until it closes. Once its name field has the
            // keyboard, selectFile leaves the field alone: the name is typed there directly.
            chooser->selectFile(chosen.filePath("notes.txt"));
            if (auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(chosen.filePath("notes.txt"));
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(chooser, "accept");
        }
    });
    answer.start(20);
    // A click is the gesture a page needs to open the chooser; input reaches a drawn page.
    evaluated(controller, "requestAnimationFrame(() => requestAnimationFrame(() => { document.title = 'Drawn'; })); 1");
    ASSERT_TRUE(waitUntil([&] { return controller.pageTitle() == QStringLiteral("Drawn"); }));
    QTest::mouseClick(view->focusProxy(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    ASSERT_TRUE(waitUntil([&] { return controller.pageTitle() == QStringLiteral("1:notes.txt"); }));
    // Compared with null only; the chooser may be gone by now and must not be used through this
    // pointer.
    EXPECT_TRUE(seen);
}

} // namespace
