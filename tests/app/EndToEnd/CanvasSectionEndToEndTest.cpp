// The design canvas section in the built program: reached from the rail, it
// shows the empty state and the compact projects home; a click on the stored
// canvas project shows its canvas with the design agent running the fake
// claude beside it; the header opens the brief; the quit ends the agent; and
// after a restart, dark, the project is open again without a click. Inspect,
// among several boards written into a project just made through the
// "New project" sheet, is judged by the live page itself through the web
// engine's remote debugging, and a click in it leaves the canvas where it is;
// the tool chosen before its board is written holds across the board's edits.

#include "tests/app/EndToEnd/EndToEndFixture.h"

#include "app/Brisenta/BrisentaProjects.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QWebSocket>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class CanvasSectionEndToEnd : public test::EndToEndFixture {
protected:
    // The screen with the sheet over the window.
    void screenPicture(const QString& name)
    {
        ASSERT_TRUE(test::waitUntil([&] { return !screen().isNull(); }));
        ASSERT_TRUE(screen().save(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures/") + name + QStringLiteral(".png")));
    }

    // The fake claude's starts, with where they ran and as which process.
    std::vector<Json> claudeStarts() const
    {
        std::vector<Json> starts;
        QFile log(home.filePath(QStringLiteral("engine.log")));
        if (!log.open(QIODevice::ReadOnly))
            return starts;
        for (const QByteArray& line : log.readAll().split('\n')) {
            const Json entry = Json::parse(line.toStdString(), nullptr, false);
            if (entry.is_object() && entry.value("event", "") == "start" && entry.value("program", "") == "claude"
                && entry.value("cwd", "").ends_with("/.mirovanti/design"))
                starts.push_back(entry);
        }
        return starts;
    }

    // The sidebar shows the canvas's own column, never the label of a section
    // still to come ("… arrives with the part of Mirovanti that provides it."),
    // which the window shows when its column is named after the section.
    void placeholdersNeverShow()
    {
        EXPECT_EQ(note(QStringLiteral("sidebarColumn")), QStringLiteral("canvas")) << contextLog().toStdString();
    }

    // The fake claude says it is up as it starts in the terminal.
    void announceTheDesignAgent()
    {
        QFile scenario(home.filePath(QStringLiteral("scenario.json")));
        ASSERT_TRUE(scenario.open(QIODevice::ReadOnly));
        Json script = Json::parse(scenario.readAll().toStdString());
        scenario.close();
        script["claude"]["start"] = Json::array({{{"stdout", "FAKE DESIGN AGENT READY"}}});
        ASSERT_TRUE(scenario.open(QIODevice::WriteOnly | QIODevice::Truncate));
        scenario.write(QByteArray::fromStdString(script.dump()));
    }

    // From the first window to the canvas and its projects home.
    void reachTheCanvas()
    {
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.hideSidebar"),
            [&] { return note(QStringLiteral("control.rail.brisenta")).contains(u','); }))
            << contextLog().toStdString();
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.rail.brisenta"),
            [&] { return note(QStringLiteral("section")) == QLatin1String("brisenta"); }))
            << contextLog().toStdString();
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.rail.sidebar"),
            [&] { return note(QStringLiteral("sidebarColumn")) == QLatin1String("canvas"); }))
            << contextLog().toStdString();
    }

    // From the first window to the stored canvas project open, its agent up.
    void openTheCanvasProject(const QString& name)
    {
        ASSERT_NO_FATAL_FAILURE(reachTheCanvas());
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.canvas.project.") + name,
            [&] { return note(QStringLiteral("canvas")) == QStringLiteral("project ") + name; }))
            << contextLog().toStdString();
    }

    QString ceramicsFolder() const { return home.filePath(QStringLiteral("Developer/ceramics")); }

    // The canvas's Ceramics project with these boards (name, source), the canvas pinned in the rail
    // and the design agent saying when it is up.
    void seedCeramics(const std::vector<std::pair<QString, QByteArray>>& boards)
    {
        ASSERT_NO_FATAL_FAILURE(setDefault("mirovanti.devFeatures", true));
        ASSERT_NO_FATAL_FAILURE(setDefault("pinnedSections", Json::array({"work", "brisenta"})));
        const QString design = ceramicsFolder() + QStringLiteral("/.mirovanti/design/");
        QDir().mkpath(design);
        for (const auto& [name, code] : boards) {
            QFile board(design + name + QStringLiteral(".tsx"));
            ASSERT_TRUE(board.open(QIODevice::WriteOnly));
            board.write(code);
        }
        {
            BrisentaStore store(home.filePath(QStringLiteral(".local/share/Mirovanti/brisenta/app.db")));
            BrisentaProjects(store).add(ceramicsFolder(), QStringLiteral("Ceramics"));
        }
        ASSERT_NO_FATAL_FAILURE(announceTheDesignAgent());
    }

    // Ceramics made in the home's "New project" sheet, in ~/Developer picked in the real folder dialog,
    // and opened: the canvas of a folder with no pages yet.
    void makeCeramicsThroughTheSheet()
    {
        ASSERT_NO_FATAL_FAILURE(reachTheCanvas());
        ASSERT_TRUE(shows(QStringLiteral("canvas"), [](const QString& value) { return value == "No project open"; }));
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.canvas.newProject"),
            [&] { return note(QStringLiteral("sheet")) == QLatin1String("New project"); }))
            << contextLog().toStdString();
        focusWindow();
        type(QStringLiteral("Ceramics"));
        QString dialog;
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.canvas.newProject.choose"),
            [&] { return !(dialog = windowTitled(QStringLiteral("Find Directory"))).isEmpty(); }));
        tool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog});
        type(home.filePath(QStringLiteral("Developer")));
        keys(QStringLiteral("Return"));
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.canvas.newProject.create"),
            [&] { return note(QStringLiteral("canvas")) == QLatin1String("project Ceramics"); }))
            << contextLog().toStdString();
        ASSERT_TRUE(QFileInfo(ceramicsFolder()).isDir());
    }

    // Boards (name, source) written into the open project's design folder, as its agent writes them.
    void writeBoards(const std::vector<std::pair<QString, QByteArray>>& boards)
    {
        const QString design = ceramicsFolder() + QStringLiteral("/.mirovanti/design/");
        ASSERT_TRUE(QDir().mkpath(design));
        for (const auto& [name, code] : boards) {
            QFile board(design + name + QStringLiteral(".tsx"));
            ASSERT_TRUE(board.open(QIODevice::WriteOnly));
            board.write(code);
        }
    }

    // The program ended and started again, dark: the Ceramics project opens again by itself, its agent up.
    void restartDark()
    {
        program->sendSignal(SIGTERM);
        ASSERT_TRUE(program->waitForFinished(30000));
        program.reset();
        ASSERT_NO_FATAL_FAILURE(setDefault("appAppearance", "dark"));
        QFile::remove(home.filePath(QStringLiteral(".local/state/log/mirovanti/context.log")));
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_TRUE(shows(QStringLiteral("canvas"), [](const QString& value) { return value == "project Ceramics"; }));
        ASSERT_TRUE(shows(QStringLiteral("terminal"), [](const QString& shown) { return shown.contains("FAKE DESIGN AGENT READY"); }));
    }

    // The pixels of the inspect outline (#2dd4bf), which the accent of a live
    // frame's edge (52, 211, 153) is not.
    static QRect outlineIn(const QImage& picture)
    {
        QRect found;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb pixel = picture.pixel(x, y);
                if (std::abs(qRed(pixel) - 45) <= 16 && std::abs(qGreen(pixel) - 212) <= 16
                    && std::abs(qBlue(pixel) - 191) <= 12)
                    found |= QRect(x, y, 1, 1);
            }
        return found;
    }

    // Whether the outlined box is the heading's own, filled with its ground
    // (#efe6d8): its container, outlined while the page has not drawn the
    // heading yet, has the same box on the page's ground.
    static bool headingGroundIn(const QImage& picture, const QRect& outline)
    {
        const QRect inside = outline.adjusted(6, 6, -6, -6) & picture.rect();
        qint64 ground = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x) {
                const QRgb pixel = picture.pixel(x, y);
                if (std::abs(qRed(pixel) - 0xef) <= 6 && std::abs(qGreen(pixel) - 0xe6) <= 6
                    && std::abs(qBlue(pixel) - 0xd8) <= 6)
                    ++ground;
            }
        return inside.width() > 0 && ground * 3 > qint64(inside.width()) * inside.height();
    }

    // From an empty canvas (no project stored, the canvas pinned in the rail, its pages open to debugging):
    // Ceramics made through the sheet, its design agent ready.
    void makeCeramicsOnAnEmptyCanvas()
    {
        skipEngineSetup();
        ASSERT_NO_FATAL_FAILURE(openThePagesToDebugging());
        ASSERT_NO_FATAL_FAILURE(setDefault("mirovanti.devFeatures", true));
        ASSERT_NO_FATAL_FAILURE(setDefault("pinnedSections", Json::array({"work", "brisenta"})));
        ASSERT_NO_FATAL_FAILURE(announceTheDesignAgent());
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_NO_FATAL_FAILURE(makeCeramicsThroughTheSheet());
        ASSERT_TRUE(shows(QStringLiteral("terminal"), [](const QString& shown) { return shown.contains("FAKE DESIGN AGENT READY"); }));
    }

    // The program's pages answer the web engine's remote debugging on a port of their own.
    void openThePagesToDebugging()
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        debugPort = probe.serverPort();
        probe.close();
        extraEnvironment.insert(QStringLiteral("QTWEBENGINE_REMOTE_DEBUGGING"),
                                QStringLiteral("127.0.0.1:%1").arg(debugPort));
    }

    // What the expression gives in each canvas page the program shows, asked of the page itself.
    QStringList pageValues(const QString& expression)
    {
        QNetworkAccessManager network;
        QNetworkReply* listing = network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/json").arg(debugPort))));
        if (!test::waitUntil([&] { return listing->isFinished(); }))
            return {};
        listing->deleteLater();
        QStringList values;
        const QByteArray listed = listing->readAll();
        lastListing = QString::fromUtf8(listed) + listing->errorString();
        for (const QJsonValue& target : QJsonDocument::fromJson(listed).array()) {
            const QJsonObject page = target.toObject();
            if (!page.value(QStringLiteral("url")).toString().startsWith(QStringLiteral("designrt://shell/")))
                continue;
            QWebSocket socket;
            std::optional<QString> value;
            QObject::connect(&socket, &QWebSocket::connected, [&] {
                socket.sendTextMessage(QString::fromUtf8(QJsonDocument(QJsonObject {
                    {QStringLiteral("id"), 1},
                    {QStringLiteral("method"), QStringLiteral("Runtime.evaluate")},
                    {QStringLiteral("params"), QJsonObject {{QStringLiteral("expression"), expression},
                                                            {QStringLiteral("returnByValue"), true}}}}).toJson()));
            });
            QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString& message) {
                const QJsonObject answer = QJsonDocument::fromJson(message.toUtf8()).object();
                if (answer.value(QStringLiteral("id")).toInt() == 1)
                    value = answer.value(QStringLiteral("result")).toObject().value(QStringLiteral("result")).toObject()
                                .value(QStringLiteral("value")).toVariant().toString();
            });
            socket.open(QUrl(page.value(QStringLiteral("webSocketDebuggerUrl")).toString()));
            if (test::waitUntil([&] { return value.has_value(); }))
                values << *value;
        }
        return values;
    }

    // Inspect on, a click on Home's heading among three boards, the pointer moved within it, and a click
    // that picks it: judged by the page (its cursor, the outline on the heading) and the agent's pane.
    void inspectAmongTheBoards(const QString& shade)
    {
        // One click, as a person chooses the tool: the button is where the program says it is.
        ASSERT_FALSE(clickPlace(QStringLiteral("control.canvas.mode.inspect")).isEmpty());
        ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("canvasMode")) != QLatin1String("hand"); }));
        ASSERT_EQ(note(QStringLiteral("canvasMode")), QStringLiteral("inspect")) << contextLog().toStdString();
        ASSERT_TRUE(shows(QStringLiteral("canvasBoard.Home"), [](const QString& state) { return state == "still"; }));
        QString before;
        ASSERT_TRUE(test::waitUntil([&] { return (before = note(QStringLiteral("place.canvasBoard.Home"))).contains(u','); }));
        const QString plane = note(QStringLiteral("canvasView"));

        // One click makes the board live; the canvas stays where it was, the heading under the pointer.
        ASSERT_FALSE(clickPlace(QStringLiteral("place.canvasBoard.Home")).isEmpty());
        ASSERT_TRUE(shows(QStringLiteral("canvasBoard.Home"), [](const QString& state) { return state == "live"; }));
        EXPECT_EQ(note(QStringLiteral("canvasView")), plane) << "the click moved the canvas";

        // The page itself is in inspect mode.
        const QString cursor = QStringLiteral("document.querySelector('h1') ? document.body.style.cursor : ''");
        EXPECT_TRUE(test::waitUntil([&] { return pageValues(cursor).contains(QStringLiteral("crosshair")); }, 60000))
            << "the page's cursor: " << pageValues(cursor).join(u'|').toStdString() << "; the pages: "
            << lastListing.toStdString();

        // Moved within the heading, the page outlines it.
        const QPoint at(before.section(u',', 0, 0).toInt(), before.section(u',', 1, 1).toInt());
        EXPECT_TRUE(outlinesTheHeadingAt(at));
        QFile::remove(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures/end-to-end-canvas-inspect-probe.png"));
        EXPECT_TRUE(pageValues(QStringLiteral("document.querySelector('h1') ? document.querySelector('h1').style.outline : ''"))
                        .join(u'|')
                        .contains(QStringLiteral("solid")));

        // The click picks it, and the pick reaches the agent's pane.
        click(QStringLiteral("%1,%2").arg(at.x()).arg(at.y()));
        const QString typed = QStringLiteral("Picked on the canvas in Home.tsx: <h1> — text \"Hand-thrown ceramics\"");
        EXPECT_TRUE(test::waitUntil([&] { return contextLog().section(QStringLiteral("\nterminal: "), 1).contains(typed); }, 60000))
            << contextLog().toStdString();
        EXPECT_EQ(note(QStringLiteral("canvasView")), plane) << "the pick moved the canvas";
        ASSERT_NO_FATAL_FAILURE(saveSettledWindowPicture(QStringLiteral("end-to-end-canvas-inspect-among-boards-") + shade));
    }

    quint16 debugPort = 0;
    // The last list of pages the web engine gave, for a failure to show.
    QString lastListing;

    QImage windowPicture()
    {
        const QString path = QStringLiteral(MIROVANTI_BINARY_DIR "/pictures/end-to-end-canvas-inspect-probe.png");
        QFile::remove(path);
        saveWindowPicture(QStringLiteral("end-to-end-canvas-inspect-probe"));
        return QImage(path);
    }

    // The pointer moved to and fro at `at`, as a hand rests, until the page outlines the heading there.
    testing::AssertionResult outlinesTheHeadingAt(const QPoint& at)
    {
        int step = 0;
        QRect outline;
        if (test::waitUntil(
                [&] {
                    findWindow();
                    tool({QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                          QString::number(at.x() + ++step % 2 * 4), QString::number(at.y())});
                    const QImage shown = windowPicture();
                    outline = outlineIn(shown);
                    return outline.contains(at) && outline.width() > 30 && headingGroundIn(shown, outline);
                },
                60000))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "no outline around the heading; the outline's pixels: " << outline.x()
                                           << "," << outline.y() << " " << outline.width() << "x" << outline.height();
    }

    // Inspect on and the board made live by a click on its heading: the page outlines the
    // heading under the pointer, moved within it or onto it, and nothing once the pointer
    // is off the page; a click on it types the pick into the agent's terminal.
    void inspectTheHeading(const QString& shade)
    {
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.canvas.mode.inspect"),
            [&] { return note(QStringLiteral("canvasMode")) == QLatin1String("inspect"); }))
            << contextLog().toStdString();
        ASSERT_TRUE(shows(QStringLiteral("canvasBoard.Home"), [](const QString& state) { return state == "still"; }));
        // One click: a second one on the live page would already pick.
        ASSERT_FALSE(clickPlace(QStringLiteral("place.canvasBoard.Home")).isEmpty());
        ASSERT_TRUE(shows(QStringLiteral("canvasBoard.Home"), [](const QString& state) { return state == "live"; }));

        const QString place = note(QStringLiteral("place.canvasBoard.Home"));
        const QPoint heading(place.section(u',', 0, 0).toInt(), place.section(u',', 1, 1).toInt());
        const auto moveTo = [&](QPoint at) {
            findWindow();
            tool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(at.x()),
                  QString::number(at.y())});
        };
        QRect outline;
        QImage hovered;
        const auto outlinedAfter = [&](const std::function<void()>& moves) {
            return test::waitUntil(
                [&] {
                    moves();
                    hovered = windowPicture();
                    outline = outlineIn(hovered);
                    return outline.contains(heading) && outline.width() > 100 && headingGroundIn(hovered, outline);
                },
                60000);
        };

        // The pointer rested on the heading as the page came live: moved within it, it outlines it.
        int step = 0;
        EXPECT_TRUE(outlinedAfter([&] { moveTo(heading + QPoint(++step % 2 * 6, 0)); }))
            << "no outline for a pointer moving within the heading it rested on";

        // Off the page (on the canvas's controls) nothing is outlined.
        const QString control = note(QStringLiteral("control.canvas.mode.hand"));
        const QPoint away(control.section(u',', 0, 0).toInt(), control.section(u',', 1, 1).toInt());
        moveTo(away);
        EXPECT_TRUE(test::waitUntil([&] { return outlineIn(windowPicture()).isEmpty(); }))
            << "an outline with the pointer off the page";

        // Onto the heading from off the page, as a hand comes to it.
        const bool outlined = outlinedAfter([&] {
            moveTo(away);
            moveTo(heading);
        });
        ASSERT_TRUE(outlined) << "no outline around the heading under the pointer; the outline's pixels: "
                              << outline.x() << "," << outline.y() << " " << outline.width() << "x" << outline.height()
                              << "; notes:\n" << contextLog().toStdString();
        savePicture(hovered, QStringLiteral("end-to-end-canvas-inspect-hover-") + shade);
        QFile::remove(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures/end-to-end-canvas-inspect-probe.png"));

        // The click on it: the heading, typed where the agent reads the next prompt, not sent.
        click(QStringLiteral("%1,%2").arg(heading.x()).arg(heading.y()));
        // Read whole: the pick's own "…: " would read as the start of the next note.
        const QString typed = QStringLiteral("Picked on the canvas in Home.tsx: <h1> — text \"Hand-thrown ceramics\"");
        ASSERT_TRUE(test::waitUntil([&] { return contextLog().section(QStringLiteral("\nterminal: "), 1).contains(typed); }, 60000))
            << contextLog().toStdString();
        EXPECT_FALSE(QString::fromUtf8([&] {
                         QFile log(home.filePath(QStringLiteral("engine.log")));
                         return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
                     }()).contains(QStringLiteral("Picked on the canvas")))
            << "the pick was sent to the agent, not typed";
        ASSERT_NO_FATAL_FAILURE(saveSettledWindowPicture(QStringLiteral("end-to-end-canvas-inspect-pick-") + shade));
    }
};

// A heading in the middle of the board, between its padding and a line of text, drawn only after the
// page has loaded, as a board that waits for its data draws it.
constexpr const char* headingBoard = R"TSX(export default function Home() {
  const [shown, setShown] = useState(false);
  useEffect(() => {
    const show = () => setTimeout(() => setShown(true), 500);
    if (document.readyState === 'complete') show(); else window.addEventListener('load', show);
  }, []);
  return (
    <div style={{padding: 48, background: '#f7f3ec', fontFamily: 'sans-serif'}}>
      <div style={{minHeight: 336}}>
        {shown && <h1 style={{margin: 0, padding: '120px 64px', fontSize: 88, lineHeight: '96px', color: '#2b2118', background: '#efe6d8'}}>Hand-thrown ceramics</h1>}
      </div>
      <p style={{margin: '32px 0 0', fontSize: 24, color: '#5b4a3a'}}>Small batches from one studio.</p>
    </div>
  );
}
)TSX";

constexpr const char* journalBoard
    = "export default function Journal() { return <div style={{height: 600, background: '#dde'}}>Journal</div>; }\n";

} // namespace

TEST_F(CanvasSectionEndToEnd, TheCanvasShowsItsProjectWithTheDesignAgentAndReopensIt)
{
    skipEngineSetup();
    // No launcher pins the canvas yet: the rail is told to.
    ASSERT_NO_FATAL_FAILURE(setDefault("mirovanti.devFeatures", true));
    ASSERT_NO_FATAL_FAILURE(setDefault("pinnedSections", Json::array({"work", "brisenta"})));
    const QString folder = home.filePath(QStringLiteral("Developer/ceramics"));
    QDir().mkpath(folder);
    {
        BrisentaStore store(home.filePath(QStringLiteral(".local/share/Mirovanti/brisenta/app.db")));
        BrisentaProjects projects(store);
        projects.add(folder, QStringLiteral("Ceramics"));
    }
    ASSERT_NO_FATAL_FAILURE(announceTheDesignAgent());

    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.hideSidebar"),
        [&] { return note(QStringLiteral("control.rail.brisenta")).contains(u','); }))
        << contextLog().toStdString();
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.rail.brisenta"),
        [&] { return note(QStringLiteral("section")) == QLatin1String("brisenta"); }))
        << contextLog().toStdString();
    ASSERT_TRUE(shows(QStringLiteral("canvas"), [](const QString& value) { return value == "No project open"; }));
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.rail.sidebar"),
        [&] { return note(QStringLiteral("sidebarColumn")) == QLatin1String("canvas"); }))
        << contextLog().toStdString();
    ASSERT_TRUE(shows(QStringLiteral("control.canvas.project.Ceramics"), [](const QString& at) { return at.contains(u','); }));
    placeholdersNeverShow();
    ASSERT_NO_FATAL_FAILURE(saveSettledWindowPicture(QStringLiteral("end-to-end-canvas-home-light")));

    // A click on the project: its canvas, and the design agent running beside it.
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.canvas.project.Ceramics"),
        [&] { return note(QStringLiteral("canvas")) == QLatin1String("project Ceramics"); }))
        << contextLog().toStdString();
    ASSERT_TRUE(shows(QStringLiteral("terminal"), [](const QString& shown) { return shown.contains("FAKE DESIGN AGENT READY"); }));
    ASSERT_TRUE(test::waitUntil([&] { return claudeStarts().size() == 1; }));
    const Json start = claudeStarts().front();
    const Json argv = start["argv"];
    EXPECT_NE(std::find(argv.begin(), argv.end(), "--mcp-config"), argv.end()) << argv.dump();
    EXPECT_NE(std::find(argv.begin(), argv.end(), "--append-system-prompt-file"), argv.end()) << argv.dump();
    EXPECT_EQ(start["cwd"], (folder + QStringLiteral("/.mirovanti/design")).toStdString());
    EXPECT_EQ(start["env"].value("MIROVANTI_STAGE", ""), "design");
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/.mirovanti/design/CLAUDE.md")));
    ASSERT_NO_FATAL_FAILURE(saveSettledWindowPicture(QStringLiteral("end-to-end-canvas-open-light")));

    // The header's brief button opens the brief.
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.canvas.brief"),
        [&] { return note(QStringLiteral("canvasSheet")) == QLatin1String("brief"); }))
        << contextLog().toStdString();
    // Typed once the brief is in, and written as the sheet closes, off the window's thread.
    type(QStringLiteral("Glazed mugs"));
    ASSERT_NO_FATAL_FAILURE(screenPicture(QStringLiteral("end-to-end-canvas-brief-light")));
    keys(QStringLiteral("Escape"));
    ASSERT_TRUE(shows(QStringLiteral("canvasSheet"), [](const QString& value) { return value == "none"; }));
    QFile brief(folder + QStringLiteral("/.mirovanti/design/_design/PROJECT.md"));
    EXPECT_TRUE(test::waitUntil([&] {
        if (!brief.open(QIODevice::ReadOnly))
            return false;
        const QByteArray written = brief.readAll();
        brief.close();
        return written == "Glazed mugs";
    })) << "the brief was not written";
    placeholdersNeverShow();

    // The quit ends the design agent with the program.
    const qint32 agent = qint32(start["pid"].get<int>());
    program->sendSignal(SIGTERM);
    ASSERT_TRUE(program->waitForFinished(30000));
    program.reset();
    EXPECT_TRUE(test::waitUntil([&] { return test::processGone(agent); })) << "the design agent outlived the program";

    // Started again, dark: the project is open again without a click, its agent started anew.
    ASSERT_NO_FATAL_FAILURE(setDefault("appAppearance", "dark"));
    QFile::remove(home.filePath(QStringLiteral(".local/state/log/mirovanti/context.log")));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(shows(QStringLiteral("section"), [](const QString& value) { return value == "brisenta"; }));
    ASSERT_TRUE(shows(QStringLiteral("canvas"), [](const QString& value) { return value == "project Ceramics"; }));
    ASSERT_TRUE(test::waitUntil([&] { return claudeStarts().size() == 2; }));
    ASSERT_TRUE(shows(QStringLiteral("terminal"), [](const QString& shown) { return shown.contains("FAKE DESIGN AGENT READY"); }));
    ASSERT_NO_FATAL_FAILURE(saveSettledWindowPicture(QStringLiteral("end-to-end-canvas-open-dark")));
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.canvas.brief"),
        [&] { return note(QStringLiteral("canvasSheet")) == QLatin1String("brief"); }))
        << contextLog().toStdString();
    ASSERT_NO_FATAL_FAILURE(screenPicture(QStringLiteral("end-to-end-canvas-brief-dark")));
    keys(QStringLiteral("Escape"));
    placeholdersNeverShow();
}

TEST_F(CanvasSectionEndToEnd, InspectOutlinesTheHeadingUnderThePointerAndTypesTheClickedOneForTheAgent)
{
    skipEngineSetup();
    ASSERT_NO_FATAL_FAILURE(seedCeramics({{QStringLiteral("Home"), QByteArray(headingBoard)}}));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(openTheCanvasProject(QStringLiteral("Ceramics")));
    ASSERT_TRUE(shows(QStringLiteral("terminal"), [](const QString& shown) { return shown.contains("FAKE DESIGN AGENT READY"); }));
    ASSERT_NO_FATAL_FAILURE(inspectTheHeading(QStringLiteral("light")));

    // Again, dark, on the board's shot this time: the project opens again by itself, in the hand mode.
    ASSERT_NO_FATAL_FAILURE(restartDark());
    ASSERT_NO_FATAL_FAILURE(inspectTheHeading(QStringLiteral("dark")));
}

TEST_F(CanvasSectionEndToEnd, InspectOnAProjectMadeThroughTheSheetRunsInTheLivePageAndAClickLeavesTheCanvasWhereItIs)
{
    ASSERT_NO_FATAL_FAILURE(makeCeramicsOnAnEmptyCanvas());
    ASSERT_TRUE(note(QStringLiteral("place.canvasBoard.Home")).isEmpty()) << "a board before any was written";

    // Three boards written while the canvas is open, Home first: the canvas shows them smaller than a board
    // fitted alone.
    ASSERT_NO_FATAL_FAILURE(writeBoards(
        {{QStringLiteral("Home"), QByteArray(headingBoard)},
         {QStringLiteral("Journal"), QByteArray(journalBoard)},
         {QStringLiteral("Shop"), QByteArray("export default function Shop() { return <div style={{height: 600,"
                                             " background: '#ede'}}>Shop</div>; }\n")}}));
    ASSERT_TRUE(shows(QStringLiteral("place.canvasBoard.Shop"), [](const QString& at) { return at.contains(u','); }))
        << contextLog().toStdString();

    ASSERT_NO_FATAL_FAILURE(inspectAmongTheBoards(QStringLiteral("light")));

    // Again, dark, from the boards' shots this time: a board clicked turns from its shot into a new live page.
    // Home's heading comes after its first paint: its shot holds the page as it grew, heading and last line.
    const QString homeShot = ceramicsFolder() + QStringLiteral("/.mirovanti/design/_design/.shots/Home@1200.png");
    ASSERT_TRUE(test::waitUntil([&] { return std::abs(QImage(homeShot).height() - 596) <= 1; }, 60000))
        << "Home's shot is " << QImage(homeShot).height() << " high";
    ASSERT_NO_FATAL_FAILURE(restartDark());
    ASSERT_NO_FATAL_FAILURE(inspectAmongTheBoards(QStringLiteral("dark")));
}

TEST_F(CanvasSectionEndToEnd, InspectChosenBeforeTheBoardIsWrittenHoldsAcrossTheBoardsEditsAndPicksUnderThePointer)
{
    ASSERT_NO_FATAL_FAILURE(makeCeramicsOnAnEmptyCanvas());

    // The tool chosen while only Journal shows; Home comes after, as the agent writes it.
    ASSERT_NO_FATAL_FAILURE(writeBoards({{QStringLiteral("Journal"), QByteArray(journalBoard)}}));
    ASSERT_TRUE(shows(QStringLiteral("place.canvasBoard.Journal"), [](const QString& at) { return at.contains(u','); }))
        << contextLog().toStdString();
    ASSERT_FALSE(clickPlace(QStringLiteral("control.canvas.mode.inspect")).isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("canvasMode")) != QLatin1String("hand"); }));
    ASSERT_EQ(note(QStringLiteral("canvasMode")), QStringLiteral("inspect")) << contextLog().toStdString();
    ASSERT_NO_FATAL_FAILURE(writeBoards({{QStringLiteral("Home"), QByteArray(headingBoard)}}));
    QString place;
    ASSERT_TRUE(test::waitUntil([&] { return (place = note(QStringLiteral("place.canvasBoard.Home"))).contains(u','); }))
        << contextLog().toStdString();
    ASSERT_TRUE(shows(QStringLiteral("canvasBoard.Home"), [](const QString& state) { return state == "still"; }));
    const QString plane = note(QStringLiteral("canvasView"));
    ASSERT_FALSE(clickPlace(QStringLiteral("place.canvasBoard.Home")).isEmpty());
    ASSERT_TRUE(shows(QStringLiteral("canvasBoard.Home"), [](const QString& state) { return state == "live"; }));
    EXPECT_EQ(note(QStringLiteral("canvasView")), plane) << "the click moved the canvas";

    // Home edited twice while it is live: each page that replaces it inspects.
    for (const char* line : {"Tiny batches", "Huge batches"}) {
        ASSERT_NO_FATAL_FAILURE(writeBoards({{QStringLiteral("Home"), QByteArray(headingBoard).replace("Small batches", line)}}));
        const QString cursor = QStringLiteral("document.body.innerText.includes('%1') && document.querySelector('h1')"
                                              " ? document.body.style.cursor : ''").arg(QLatin1String(line));
        EXPECT_TRUE(test::waitUntil([&] { return pageValues(cursor).contains(QStringLiteral("crosshair")); }, 60000))
            << line << ": " << pageValues(cursor).join(u'|').toStdString() << "; the pages: " << lastListing.toStdString();
    }
    ASSERT_EQ(note(QStringLiteral("canvasMode")), QStringLiteral("inspect"));

    // Moved within the heading, the page outlines it; the click picks it.
    const QPoint at(place.section(u',', 0, 0).toInt(), place.section(u',', 1, 1).toInt());
    EXPECT_TRUE(outlinesTheHeadingAt(at));
    QFile::remove(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures/end-to-end-canvas-inspect-probe.png"));
    click(QStringLiteral("%1,%2").arg(at.x()).arg(at.y()));
    const QString typed = QStringLiteral("Picked on the canvas in Home.tsx: <h1> — text \"Hand-thrown ceramics\"");
    EXPECT_TRUE(test::waitUntil([&] { return contextLog().section(QStringLiteral("\nterminal: "), 1).contains(typed); }, 60000))
        << contextLog().toStdString();
    EXPECT_EQ(note(QStringLiteral("canvasView")), plane) << "the pick moved the canvas";
}
