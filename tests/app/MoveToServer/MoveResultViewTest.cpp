// The result of a move, offscreen: its figures, its warnings, and its install
// rows run on the fake daemon over real sockets by clicking "Run on server".

#include "app/Host/HostdHttpClient.h"
#include "app/Host/ServerCommandRun.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/MoveToServer/InstallCommandRow.h"
#include "app/Views/MoveToServer/MoveProgressView.h"
#include "app/Views/MoveToServer/MoveResultView.h"
#include "app/Views/MoveToServer/MoveToServerSheet.h"
#include "app/Widgets/SettingsModal.h"
#include "core/Host/HostdWire.h"
#include "tests/support/EventStreamSwitch.h"
#include "tests/support/FakeHostDaemon.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Encodes the data and wraps it as one named event frame. Frames can be joined with + and pushed
// together, which the tests use to deliver output and exit at once.
QByteArray resultEvent(const char* name, const Json& data)
{
    return FakeHostDaemon::eventFrame(std::nullopt, QString::fromLatin1(name), HostdWire::encode(data));
}

// Builds a result in which every part of the view has something to show. Tests that need less
// clear fields on their own copy. The figures are chosen to show rounding: 5600000 bytes read as
// 5.6 MB and 12.34 seconds as 12.3 s.
MoveResult movedShop()
{
    MoveResult result;
    result.projectID = QUuid::createUuid();
    result.hostID = QStringLiteral("box");
    result.destination = QStringLiteral("/srv/p/shop");
    result.fileCount = 1284;
    result.bytes = 5600000;
    result.excludedPresent = {QStringLiteral("node_modules"), QStringLiteral("dist")};
    result.duration = 12.34;
    result.warnings = {QStringLiteral("git worktree prune failed on the server: exit status 1")};
    result.installCommands = {{QStringLiteral("package-lock.json"), QStringLiteral("npm ci")},
                              {QStringLiteral("yarn.lock"), QStringLiteral("yarn install --frozen-lockfile")}};
    return result;
}

// Whether the label draws its text in about this colour.
bool inkedIn(QLabel* label, const QColor& colour)
{
    // The widget is rendered into a picture, because its text says nothing about the colour it is
    // drawn in.
    const QImage picture = label->grab().toImage();
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            // The three channel differences are summed and must stay under 40, which leaves room
            // for smoothed glyph edges: differences of 10, 15 and 10 pass, 15, 15 and 10 do not.
            // One matching pixel is enough.
            if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green())
                    + std::abs(pixel.blue() - colour.blue())
                < 40)
                return true;
        }
    return false;
}

// The view on a card as the sheet shows it.
class ResultCard : public QWidget {
public:
    explicit ResultCard(QWidget* view)
    {
        // The layout makes the view a child of the card, so the card owns and deletes it.
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(20, 20, 20, 20);
        column->addWidget(view);
        // With the margins of 20 on each side this leaves the view 480 wide, so the height is what
        // varies with the content.
        setFixedWidth(520);
    }

protected:
    void paintEvent(QPaintEvent*) override { paintPanelCard(*this); }
};

// Puts a result view on a card and connects it to a fake daemon. Clicks send requests through the
// client to the daemon, and the tests push event frames back to play the process. A test therefore
// scripts the answer, clicks, waits for the request and then pushes output and exit.
class MoveResultViewTest : public ::testing::Test {
protected:
    // The event stream must be open before a run starts, since output and exit codes reach the
    // view through it and not through the answer to the request.
    void SetUp() override { ASSERT_TRUE(events.open()); }

    MoveResultView& show(const MoveResult& result, std::shared_ptr<HostdClient> with)
    {
        // The reference returned below stays valid as long as the card does; a second call
        // replaces the card and deletes the first view with it.
        auto* view = new MoveResultView(result, std::move(with));
        card = std::make_unique<ResultCard>(view);
        card->show();
        // EXPECT is used because a fatal assertion cannot stand in a function that returns a
        // value.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(card.get()));
        return *view;
    }
    void push(const QByteArray& frames) { daemon.pushEvents(frames); }

    // The order of these members matters: the client needs the daemon's address, and the switch
    // needs both. Destruction runs the other way, so the card and its view go before the client
    // and the daemon they use.
    FakeHostDaemon daemon;
    std::shared_ptr<HostdHttpClient> client = std::make_shared<HostdHttpClient>(daemon.address(), QStringLiteral("t"));
    EventStreamSwitch events {client->events(), daemon};
    std::unique_ptr<ResultCard> card;
};

} // namespace

TEST(MoveDuration, UnderAMinuteInTenthsThenMinutesAndSeconds)
{
    // Below 60 seconds one decimal is shown; from there on whole minutes and two-digit seconds,
    // with the fraction cut: 125.7 is 2 minutes and 5.7 seconds, shown as 05. There is no step up
    // to hours, so 3601 reads as 60 minutes.
    const std::pair<double, const char*> cases[] = {
        {12.34, "12.3 s"}, {59.9, "59.9 s"}, {0, "0.0 s"}, {60, "1 min 00 s"}, {125.7, "2 min 05 s"}, {3601, "60 min 01 s"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(MoveToServerSheet::duration(seconds), QString::fromUtf8(text)) << seconds;
}

TEST(MoveProgress, EachPhaseHasItsLineAndCopyingItsCount)
{
    using Phase = MoveProgress::Phase;
    struct Case {
        MoveProgress progress;
        const char* phase;
        bool determinate;
        const char* count; // none: no count line
    };
    // Idle reads like counting, so there is no blank line before the first phase. Copying has a
    // determinate bar if the total is known and above zero; otherwise the count drops its "of"
    // part. The total of 120 while checking does not yet bring up a count.
    const Case cases[] = {
        {{Phase::counting, 0, std::nullopt}, "Counting files…", false, nullptr},
        {{Phase::idle, 0, std::nullopt}, "Counting files…", false, nullptr},
        {{Phase::checking, 0, 120}, "Checking the destination…", false, nullptr},
        {{Phase::copying, 40, 120}, "Copying to Build box…", true, "40 of 120 items"},
        {{Phase::copying, 130, 120}, "Copying to Build box…", true, "130 of 120 items"},
        {{Phase::copying, 40, std::nullopt}, "Copying to Build box…", false, "40 items"},
        {{Phase::copying, 40, 0}, "Copying to Build box…", false, "40 items"},
        {{Phase::finishing, 120, 120}, "Finishing…", false, nullptr},
    };
    // One view goes through all the cases, so each must also undo the one before: the count shown
    // while copying has to be hidden again for finishing.
    MoveProgressView view;
    view.resize(480, 60);
    view.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        view.setProgress(c.progress, QStringLiteral("Build box"));
        EXPECT_EQ(view.phaseLabel()->text(), QString::fromUtf8(c.phase));
        // A QProgressBar whose minimum and maximum are both 0 shows a busy indicator, so a maximum
        // above 0 is what marks a determinate bar.
        EXPECT_EQ(view.bar()->maximum() > 0, c.determinate);
        // More items than announced fill the bar and no more, while the label keeps the true
        // figure: 130 of 120.
        if (c.determinate)
            EXPECT_EQ(view.bar()->value(), std::min<int>(int(c.progress.filesDone), view.bar()->maximum()));
        EXPECT_EQ(view.countLabel()->isVisible(), c.count != nullptr);
        if (c.count)
            EXPECT_EQ(view.countLabel()->text(), QString::fromUtf8(c.count));
    }
    // Without a host name the line falls back to "the server".
    view.setProgress({Phase::copying, 3, 9}, std::nullopt);
    EXPECT_EQ(view.phaseLabel()->text(), QStringLiteral("Copying to the server…"));
}

TEST_F(MoveResultViewTest, ShowsTheFiguresTheWarningsAndOneRowPerInstallCommand)
{
    MoveResultView& view = show(movedShop(), client);
    EXPECT_EQ(view.value(QStringLiteral("Copied"))->text(), QStringLiteral("1284 files, 5.6 MB"));
    EXPECT_EQ(view.value(QStringLiteral("Excluded"))->text(), QStringLiteral("node_modules, dist"));
    EXPECT_EQ(view.value(QStringLiteral("Destination"))->text(), QStringLiteral("/srv/p/shop"));
    EXPECT_EQ(view.value(QStringLiteral("Took"))->text(), QStringLiteral("12.3 s"));
    // The size is asserted fatally because the next line indexes the list.
    ASSERT_EQ(view.warningLabels().size(), 1u);
    EXPECT_EQ(view.warningLabels()[0]->text(), QStringLiteral("git worktree prune failed on the server: exit status 1"));
    ASSERT_NE(view.installHeading(), nullptr);
    EXPECT_EQ(view.installHeading()->text(), QStringLiteral("Install dependencies on the server"));
    ASSERT_EQ(view.rows().size(), 2u);
    EXPECT_EQ(view.rows()[0]->commandLabel()->text(), QStringLiteral("npm ci"));
    EXPECT_EQ(view.rows()[0]->lockfileLabel()->text(), QStringLiteral("package-lock.json"));
    EXPECT_EQ(view.rows()[1]->commandLabel()->text(), QStringLiteral("yarn install --frozen-lockfile"));
    for (InstallCommandRow* row : view.rows()) {
        EXPECT_FALSE(row->outputBlock()->isVisible()) << "nothing runs until asked";
        EXPECT_TRUE(row->runButton()->isEnabled());
    }

    // "Copy" puts the command on the clipboard as plain text.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    QTest::mouseClick(view.rows()[1]->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("yarn install --frozen-lockfile"));
    // Neither showing the result nor copying a command may start a process.
    EXPECT_TRUE(daemon.requestsFor(QStringLiteral("/processes")).empty());
}

TEST_F(MoveResultViewTest, WithoutInstallsOrExclusionsThereIsNoHeadingAndNothingExcluded)
{
    MoveResult result = movedShop();
    result.installCommands.clear();
    result.excludedPresent.clear();
    result.warnings.clear();
    result.duration = 125.7;
    MoveResultView& view = show(result, client);
    // Without commands the heading is not created at all, rather than hidden.
    EXPECT_EQ(view.installHeading(), nullptr);
    EXPECT_TRUE(view.rows().empty());
    // Every button under the view is searched, so one left outside the list of rows would be found
    // too.
    const auto buttons = view.findChildren<QAbstractButton*>();
    EXPECT_TRUE(std::none_of(buttons.begin(), buttons.end(),
                             [](QAbstractButton* button) { return button->text() == QStringLiteral("Run on server"); }));
    EXPECT_TRUE(view.warningLabels().empty());
    EXPECT_EQ(view.value(QStringLiteral("Excluded"))->text(), QStringLiteral("Nothing"));
    EXPECT_EQ(view.value(QStringLiteral("Took"))->text(), QStringLiteral("2 min 05 s"));
}

TEST_F(MoveResultViewTest, RunOnServerShowsTheOutputAsItComesAndTheExitLineColoured)
{
    MoveResult result = movedShop();
    result.warnings.clear();
    MoveResultView& view = show(result, client);
    InstallCommandRow& npm = *view.rows()[0];
    InstallCommandRow& yarn = *view.rows()[1];

    // A run that prints nothing and exits 0: an empty box and the exit line in green.
    daemon.answer(QStringLiteral("/processes"), {{200, HostdWire::encode(HostdProcessStarted {QStringLiteral("p1"), 7}.toJson())},
                                                 {200, HostdWire::encode(HostdProcessStarted {QStringLiteral("p2"), 8}.toJson())}});
    // The second row is clicked first and so takes the first answer, p1; the other row later gets
    // p2. Events find their row by this process id, not by its position.
    QTest::mouseClick(yarn.runButton(), Qt::LeftButton);
    EXPECT_TRUE(yarn.outputBlock()->isVisible());
    EXPECT_FALSE(yarn.runButton()->isEnabled()) << "while the run goes";
    EXPECT_EQ(yarn.statusLabel()->text(), QStringLiteral("Running…"));
    ASSERT_TRUE(waitUntil([&] { return daemon.requestsFor(QStringLiteral("/processes")).size() == 1; }));
    // The command travels as a single argument after -lc, so it is the shell on the server that
    // splits it into words, and it runs in the folder the project was copied to.
    const Json body = Json::parse(daemon.requestsFor(QStringLiteral("/processes")).front().request.body.toStdString());
    EXPECT_EQ(body["arguments"], Json::parse(R"(["-lc","yarn install --frozen-lockfile"])"));
    EXPECT_EQ(body["workingDirectory"], "/srv/p/shop");
    // The run ends with this event. The answer to the request did no more than name the process.
    push(resultEvent(HostdEventName::processExit, HostdProcessExitEvent {QStringLiteral("p1"), 0, QStringLiteral("exit")}.toJson()));
    ASSERT_TRUE(waitUntil([&] { return !yarn.run().isRunning(); }));
    EXPECT_TRUE(yarn.outputBox()->toPlainText().isEmpty());
    EXPECT_TRUE(yarn.outputBox()->isVisible());
    EXPECT_EQ(yarn.statusLabel()->text(), QStringLiteral("Exited with code 0"));
    // The expected colour is looked up with the label's own palette, as the label may be drawn in
    // a light or a dark scheme.
    EXPECT_TRUE(inkedIn(yarn.statusLabel(), systemColor(TintColor::green, yarn.palette())));
    EXPECT_TRUE(yarn.runButton()->isEnabled());
    EXPECT_FALSE(yarn.errorLabel()->isVisible());

    // Output lines arrive at the foot of the box; a failing command ends in orange.
    QTest::mouseClick(npm.runButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return daemon.requestsFor(QStringLiteral("/processes")).size() == 2; }));
    // Forty lines are more than the box can show at once. Without something to scroll, the check
    // that the bar stands at its maximum would pass with 0 on both sides.
    QByteArray lines;
    for (int i = 1; i <= 40; ++i)
        lines += "npm http fetch GET 200 https://registry.npmjs.org/package-" + QByteArray::number(i) + "\n";
    push(resultEvent(HostdEventName::processOutput, HostdProcessOutputEvent {QStringLiteral("p2"), QStringLiteral("stdout"), lines}.toJson()));
    ASSERT_TRUE(waitUntil([&] { return npm.outputBox()->toPlainText().contains(QStringLiteral("package-40")); }));
    QScrollBar* bar = npm.outputBox()->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    // Error output and exit arrive in one push, so the last line has to be in the box by the time
    // the run counts as ended.
    push(resultEvent(HostdEventName::processOutput,
                     HostdProcessOutputEvent {QStringLiteral("p2"), QStringLiteral("stderr"), "npm ERR! code EUSAGE\n"}.toJson())
         + resultEvent(HostdEventName::processExit, HostdProcessExitEvent {QStringLiteral("p2"), 1, QStringLiteral("exit")}.toJson()));
    ASSERT_TRUE(waitUntil([&] { return !npm.run().isRunning(); }));
    EXPECT_TRUE(npm.outputBox()->toPlainText().endsWith(QStringLiteral("npm ERR! code EUSAGE\n")));
    // The added line must not leave the view behind: the bar is still at the foot.
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(npm.statusLabel()->text(), QStringLiteral("Exited with code 1"));
    EXPECT_TRUE(inkedIn(npm.statusLabel(), systemColor(TintColor::orange, npm.palette())));
}

TEST_F(MoveResultViewTest, ARefusedStartShowsItsErrorAndRunOnServerFollowsTheConnection)
{
    MoveResultView& view = show(movedShop(), client);
    InstallCommandRow& npm = *view.rows()[0];
    // The empty request serves to name the route; the refusal applies to the clicked row although
    // its command and folder differ.
    daemon.refuse(HostdRoutes::spawn(ServerCommandRun::request({}, {})), HostError::remote(QStringLiteral("spawn_failed"), QStringLiteral("no shell")));
    QTest::mouseClick(npm.runButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !npm.run().isRunning(); }));
    EXPECT_TRUE(npm.errorLabel()->isVisible());
    EXPECT_EQ(npm.errorLabel()->text(), QStringLiteral("no shell"));
    EXPECT_FALSE(npm.statusLabel()->isVisible()) << "no exit code";
    // A refused start gives the button back, so the person can try again.
    EXPECT_TRUE(npm.runButton()->isEnabled());

    // The server drops: nothing can run, "Copy" still works; it comes back: runs again.
    view.setClient(nullptr);
    EXPECT_FALSE(npm.runButton()->isEnabled());
    EXPECT_TRUE(npm.copyButton()->isEnabled());
    QTest::mouseClick(npm.runButton(), Qt::LeftButton);
    // The one request is the refused start from before; the click on the disabled button adds
    // none.
    EXPECT_EQ(daemon.requestsFor(QStringLiteral("/processes")).size(), 1u);
    // The rows outlive the change of client, so the same row is enabled again rather than built
    // anew.
    view.setClient(client);
    EXPECT_TRUE(npm.runButton()->isEnabled());
}

TEST_F(MoveResultViewTest, PictureWithTwoInstallRowsOneRunFinished)
{
    MoveResultView& view = show(movedShop(), client);
    daemon.answer(QStringLiteral("/processes"), {{200, HostdWire::encode(HostdProcessStarted {QStringLiteral("p1"), 7}.toJson())}});
    QTest::mouseClick(view.rows()[0]->runButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return daemon.requestsFor(QStringLiteral("/processes")).size() == 1; }));
    push(resultEvent(HostdEventName::processOutput,
                     HostdProcessOutputEvent {QStringLiteral("p1"), QStringLiteral("stdout"),
                                              "\nadded 412 packages, and audited 413 packages in 9s\n\n"
                                              "58 packages are looking for funding\n  run `npm fund` for details\n\n"
                                              "found 0 vulnerabilities\n"}
                         .toJson())
         + resultEvent(HostdEventName::processExit, HostdProcessExitEvent {QStringLiteral("p1"), 0, QStringLiteral("exit")}.toJson()));
    // The exit code is waited for, not the end of the run, because a refused start ends without
    // one.
    ASSERT_TRUE(waitUntil([&] { return view.rows()[0]->run().exitCode().has_value(); }));
    // The output box has appeared since the card was laid out, so the card is fitted to its new
    // height before the picture is taken.
    card->adjustSize();
    saveWidgetPictures(*card, QStringLiteral("move-result-view"));
}
