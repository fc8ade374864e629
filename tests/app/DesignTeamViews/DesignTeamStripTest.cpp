// The team strip: the design's jobs as cards newest first with status,
// running time, images, error and action, and every image below them.
#include "app/Views/DesignStudio/DesignTeamStrip.h"
#include "app/Views/DesignStudio/DesignTeamImage.h"
#include "app/Views/DesignStudio/DesignTeamViewParts.h"
#include "app/Widgets/ElapsedTicker.h"
#include "tests/app/DesignTeamViews/TeamViewsSupport.h"
#include "tests/support/PaintCount.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Checks the team strip from its text helpers down to the pixels it paints. Jobs reach a strip in
// two ways: recorded in the design folder before the strip is built, or queued on the runner,
// whose fake processes never report here and so leave started jobs running. Cards are then found
// by their brief and read through their labels, buttons and images. The runner takes its time from
// the fixture's clock, which has to be moved before a job is queued. Loading, button clicks and
// bus calls take effect through the event loop, so their results are waited for.
const char* const doneId = "11111111-0000-0000-0000-000000000001";
const char* const failedId = "22222222-0000-0000-0000-000000000002";

// Gives each test its own folder, runner and clock, with helpers for one finished and one failed
// job whose times and texts the checks know.
class DesignTeamStripTest : public ::testing::Test {
protected:
    // Outlives the runner, because members are destroyed in reverse order: the folder is removed
    // last.
    DesignFolder design;
    DesignTeamRunner runner;
    std::vector<QPointer<FakeJobProcess>> processes;
    // What the runner takes for now. It stands still until a test assigns it, while the strip's
    // running labels follow the real time.
    QDateTime clock = QDateTime::currentDateTimeUtc();

    void SetUp() override
    {
        // Hands the runner a fake that keeps the job and does nothing more, so a started job stays
        // running until it is stopped.
        runner.launch = [this](const DesignJob& job, const QString&, const ThreadRole&) {
            auto* process = new FakeJobProcess;
            process->job = job;
            processes.emplace_back(process);
            return process;
        };
        runner.codexEnabled = [] { return true; };
        runner.geminiEnabled = [] { return true; };
        // Reads the member at each call, so a later change of the clock reaches jobs queued after
        // it.
        runner.now = [this] { return clock; };
    }

    // Jobs differ in their brief alone, which is also how their cards are found, so a test gives
    // each one its own.
    DesignJob enqueue(const QString& brief)
    {
        return runner.enqueue(design.root, DesignRole::assets, brief, QStringLiteral("hero"), 1,
                              QStringLiteral("square"), QStringLiteral("codex//"));
    }

    DesignJob doneJob(QStringList outputs)
    {
        DesignJob job = recordedJob(doneId, QStringLiteral("A harbour at dawn"), DesignJob::Status::done,
                                    "2026-01-02T10:00:00Z");
        job.started = at("2026-01-02T10:00:00Z");
        // 65.9 seconds after the start: the card must show "65 s", with the fraction dropped and
        // not rounded up to 66.
        job.finished = QDateTime(at("2026-01-02T10:01:05Z")).addMSecs(900);
        job.outputs = std::move(outputs);
        return job;
    }

    // Created an hour before the finished job by default, so its card comes after that one. It
    // runs for 12 seconds.
    DesignJob failedJob(const char* created = "2026-01-02T09:00:00Z")
    {
        DesignJob job = recordedJob(failedId, QStringLiteral("A lighthouse in fog"), DesignJob::Status::failed, created);
        job.started = at(created);
        job.finished = at(created).addSecs(12);
        // Long enough to need more than three lines on a card 900 points wide or less, which the
        // check of the shortened error depends on.
        job.error = QStringLiteral("The image job did not produce all requested PNG files. The engine said: quota "
                                   "exceeded for the image tool; try again later, or pick another model for the "
                                   "assets role in the settings. Nothing was written to the assets folder.");
        return job;
    }

    // The card whose brief reads so.
    QWidget* cardOf(DesignTeamStrip& strip, const QString& brief)
    {
        // Relies on the brief's label being a direct child of the card. Gives null when no label
        // has the text, so callers check the result before using it. Two cards with the same brief
        // cannot be told apart here.
        QLabel* label = labelTitled(strip, brief);
        return label ? label->parentWidget() : nullptr;
    }
};

TEST(DesignTeamStripTexts, DragPathAndDuration)
{
    // However many slashes the stored path starts with, none, one or three, the dragged one starts
    // with exactly one.
    for (const auto& [stored, dragged] : std::vector<std::pair<QString, QString>> {
             {QStringLiteral("assets/hero.png"), QStringLiteral("/assets/hero.png")},
             {QStringLiteral("/assets/hero.png"), QStringLiteral("/assets/hero.png")},
             {QStringLiteral("///assets/hero.png"), QStringLiteral("/assets/hero.png")},
             {QString(), QStringLiteral("/")}})
        EXPECT_EQ(DesignTeamStrip::dragPath(stored), dragged) << stored.toStdString();

    const QDateTime start = at("2026-01-02T10:00:00Z");
    DesignJob job = recordedJob(doneId, QStringLiteral("x"), DesignJob::Status::running, "2026-01-02T10:00:00Z");
    // The status alone is not enough: without a start time a running job has no duration.
    EXPECT_EQ(DesignTeamStrip::duration(job, start.addSecs(5)), QString()) << "not started";
    job.started = start;
    // Long times stay in seconds and are not split into minutes. Fractions are dropped, 42.9
    // giving 42, and a clock set back by 5 seconds gives 0 and not a negative number.
    EXPECT_EQ(DesignTeamStrip::duration(job, start.addSecs(3725)), QStringLiteral("3725 s"));
    EXPECT_EQ(DesignTeamStrip::duration(job, start.addMSecs(42900)), QStringLiteral("42 s"));
    EXPECT_EQ(DesignTeamStrip::duration(job, start.addSecs(-5)), QStringLiteral("0 s"));
    // From here the finish time counts and the given now does not: 65.9 seconds reads "65 s" even
    // with now at 999. A finish before the start gives 0.
    job.status = DesignJob::Status::done;
    EXPECT_EQ(DesignTeamStrip::duration(job, start.addSecs(10)), QString()) << "not running and no finish";
    job.finished = start.addSecs(-3);
    EXPECT_EQ(DesignTeamStrip::duration(job, start.addSecs(10)), QStringLiteral("0 s"));
    job.finished = start.addMSecs(65900);
    EXPECT_EQ(DesignTeamStrip::duration(job, start.addSecs(999)), QStringLiteral("65 s"));
}

TEST_F(DesignTeamStripTest, NothingYetAndImagesOnly)
{
    {
        // This strip ends with its block, before assets are recorded, so the next one starts from
        // the new contents of the folder.
        DesignTeamStrip strip(design.root, runner);
        strip.resize(700, 500);
        showSettled(strip);
        EXPECT_TRUE(labelTitled(strip, QStringLiteral("No team jobs yet")));
        EXPECT_TRUE(labelTitled(strip, QStringLiteral("Ask the agent for illustrations, photos or backdrops — it "
                                                      "delegates them to the design team with design_delegate, and "
                                                      "the jobs appear here.")));
    }
    std::vector<DesignAsset> assets;
    for (int i = 1; i <= 5; ++i)
        assets.push_back(recordedAsset(QStringLiteral("assets/pic-%1.png").arg(i), "2026-01-02T10:00:00Z"));
    writeAssets(design, assets);
    // The only one of the five records with a file. The others stand for images deleted after they
    // were made.
    design.files.write(picture(300, 200, "PNG"), QStringLiteral("assets/pic-1.png"));
    DesignTeamStrip strip(design.root, runner);
    strip.resize(700, 500);
    showSettled(strip);
    QLabel* heading = labelTitled(strip, QStringLiteral("Assets · 5"));
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->mapTo(&strip, QPoint()).y(), 20) << "no extra space above without jobs";
    EXPECT_FALSE(labelTitled(strip, QStringLiteral("No team jobs yet")));
    const QList<DesignTeamImage*> thumbnails = strip.findChildren<DesignTeamImage*>();
    ASSERT_EQ(thumbnails.size(), 5);
    EXPECT_EQ(thumbnails[0]->toolTip(), DesignTeamLook::plainToolTip(teamBrief + QStringLiteral("\n1536 × 1024")));
    EXPECT_EQ(thumbnails[0]->size(), QSize(96, 96));
    // 700 wide less the margins: as many 96-point columns as fit, 10 apart.
    EXPECT_EQ(thumbnails[1]->mapTo(&strip, QPoint()).x() - thumbnails[0]->mapTo(&strip, QPoint()).x(), 106);
    // Five columns need 5 × 96 + 4 × 10 = 520 points, so the fifth image must still be in the
    // first row.
    EXPECT_EQ(thumbnails[4]->mapTo(&strip, QPoint()).y(), thumbnails[0]->mapTo(&strip, QPoint()).y());
    ASSERT_TRUE(QTest::qWaitFor([&] { return thumbnails[0]->hasImage(); }, test::eventTimeoutMs));
    // Waits for the load to end, since an image still being read would have no picture either.
    EXPECT_TRUE(QTest::qWaitFor([&] { return thumbnails[1]->isSettled(); }, test::eventTimeoutMs));
    EXPECT_FALSE(thumbnails[1]->hasImage()) << "a deleted file shows the placeholder";
}

TEST_F(DesignTeamStripTest, AJobsFileThatCouldNotBeReadIsSaidWithWhereItWasKept)
{
    // Cut off in the middle of an object, so it cannot be parsed as JSON.
    design.files.write("[{\"id\": ", DesignJobs::file);
    DesignTeamStrip strip(design.root, runner);
    strip.resize(700, 300);
    showSettled(strip);
    // The end of the kept file's name is not known beforehand, so it is found by pattern and then
    // used in the expected message. Exactly one match shows that the file was set aside once.
    const QStringList kept = QDir(design.root + QStringLiteral("/assets"))
                                 .entryList({ QStringLiteral("jobs.json.unreadable-*") }, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    const QString said
        = QStringLiteral("The team jobs could not be read and the list started fresh; the old file was kept as ")
        + QDir::cleanPath(design.root) + QStringLiteral("/assets/") + kept[0] + QLatin1Char('.');
    EXPECT_TRUE(labelTitled(strip, said));
    // A list that could not be read must not look like a design without jobs.
    EXPECT_FALSE(labelTitled(strip, QStringLiteral("No team jobs yet")));
    saveWidgetPictures(strip, QStringLiteral("design-team-strip-unreadable-jobs"));
}

TEST_F(DesignTeamStripTest, JobsNewestFirstWithEqualTimesByIdText)
{
    // Written in the reverse of the expected order, so the strip has to sort. The two jobs of
    // 10:05 tie and are settled by id, AAAAAAAA before BBBBBBBB.
    writeJobs(design, {recordedJob("CCCCCCCC-0000-0000-0000-000000000000", QStringLiteral("first at ten"),
                                   DesignJob::Status::stopped, "2026-01-02T10:00:00Z"),
                       recordedJob("BBBBBBBB-0000-0000-0000-000000000000", QStringLiteral("later b"),
                                   DesignJob::Status::stopped, "2026-01-02T10:05:00Z"),
                       recordedJob("AAAAAAAA-0000-0000-0000-000000000000", QStringLiteral("later a"),
                                   DesignJob::Status::stopped, "2026-01-02T10:05:00Z")});
    DesignTeamStrip strip(design.root, runner);
    strip.resize(400, 900);
    showSettled(strip);
    ASSERT_TRUE(labelTitled(strip, QStringLiteral("Jobs · 3")));
    // The strip shows other labels too, so the briefs are picked out by how they begin, in the
    // order they were returned.
    QStringList briefs;
    for (const QString& text : shownTexts(strip))
        if (text.startsWith(QStringLiteral("later")) || text.startsWith(QStringLiteral("first")))
            briefs << text;
    EXPECT_EQ(briefs, (QStringList {QStringLiteral("later a"), QStringLiteral("later b"), QStringLiteral("first at ten")}));
    EXPECT_FALSE(labelTitled(strip, QStringLiteral("No team jobs yet")));

    // Another design: its jobs are loaded and its (missing) images read.
    DesignFolder other;
    writeJobs(other, {recordedJob("DDDDDDDD-0000-0000-0000-000000000000", QStringLiteral("another design's job"),
                                  DesignJob::Status::stopped, "2026-01-02T11:00:00Z")});
    // The same strip moves to the other design: the count drops from 3 to 1, and no card of the
    // old design may stay.
    strip.setRoot(other.root);
    QApplication::processEvents();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return labelTitled(strip, QStringLiteral("Jobs · 1")) != nullptr; }, test::eventTimeoutMs));
    EXPECT_TRUE(labelTitled(strip, QStringLiteral("another design's job")));
    EXPECT_FALSE(labelTitled(strip, QStringLiteral("later a")));
}

TEST_F(DesignTeamStripTest, QueuedAndRunningJobsTickAndStop)
{
    // Moved before queueing, so the jobs that start carry a start time 42 seconds in the past and
    // their labels begin at 42 or more.
    clock = QDateTime::currentDateTimeUtc().addSecs(-42);
    enqueue(QStringLiteral("one running"));
    enqueue(QStringLiteral("two running"));
    // Two jobs run at once, so the third stays queued behind them.
    enqueue(QStringLiteral("waits its turn"));
    DesignTeamStrip strip(design.root, runner);
    strip.resize(900, 700);
    showSettled(strip);

    // A queued card already has its label for the time, but it is empty, and there is no spinner.
    QWidget* queued = cardOf(strip, QStringLiteral("waits its turn"));
    ASSERT_TRUE(queued);
    EXPECT_TRUE(labelTitled(*queued, QStringLiteral("Queued")));
    EXPECT_EQ(queued->findChild<QLabel*>(QStringLiteral("elapsed"))->text(), QString());
    EXPECT_TRUE(queued->findChildren<QWidget*>(QStringLiteral("spinner")).isEmpty());

    QWidget* running = cardOf(strip, QStringLiteral("one running"));
    ASSERT_TRUE(running);
    EXPECT_TRUE(labelTitled(*running, QStringLiteral("Running")));
    EXPECT_EQ(running->findChildren<QWidget*>(QStringLiteral("spinner")).size(), 1);
    QLabel* elapsed = running->findChild<QLabel*>(QStringLiteral("elapsed"));
    // A busy machine can take more than a second to build the strip or to deliver a beat, so the label is
    // judged against the time that really went by, not against the next whole second.
    const auto shownSeconds = [&] {
        // Gives -1 for a text that is not whole seconds followed by "s", which then fails the
        // check for at least 42.
        const QRegularExpressionMatch seconds = QRegularExpression(QStringLiteral("^(\\d+) s$")).match(elapsed->text());
        return seconds.hasMatch() ? seconds.captured(1).toInt() : -1;
    };
    // Whole seconds since the jobs started, by the real time. It is read after the label, so it
    // can only be equal or later: a label of 43 is right when 43 or more have gone by.
    const auto secondsGone = [&] { return clock.secsTo(QDateTime::currentDateTimeUtc()); };
    const int first = shownSeconds();
    EXPECT_GE(first, 42) << elapsed->text().toStdString();
    EXPECT_LE(first, secondsGone());
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownSeconds() > first; }, test::eventTimeoutMs))
        << elapsed->text().toStdString();
    EXPECT_LE(shownSeconds(), secondsGone()) << elapsed->text().toStdString();
    EXPECT_EQ(buttonsTitled(*running, QStringLiteral("Stop")).size(), 1);
    saveWidgetPictures(strip, QStringLiteral("design-team-strip-running"));
    // The clock runs only while a running card is on screen.
    EXPECT_TRUE(ElapsedTicker::shared().isRunning());
    // The ticker is shared by the whole application, so a hidden strip has to let go of it and a
    // strip shown again has to take it back.
    strip.hide();
    EXPECT_FALSE(ElapsedTicker::shared().isRunning());
    showSettled(strip);
    EXPECT_TRUE(ElapsedTicker::shared().isRunning());
    queued = cardOf(strip, QStringLiteral("waits its turn")); // built afresh on coming back
    ASSERT_TRUE(queued);

    const QList<QAbstractButton*> stop = buttonsTitled(*queued, QStringLiteral("Stop"));
    ASSERT_EQ(stop.size(), 1);
    click(stop.first());
    // Looked up again on every try, because stopping the job can replace its card. The last one
    // found is used after the wait.
    QWidget* stopped = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            stopped = cardOf(strip, QStringLiteral("waits its turn"));
            return stopped && labelTitled(*stopped, QStringLiteral("Stopped"));
        },
        test::eventTimeoutMs));
    EXPECT_EQ(buttonsTitled(*stopped, QStringLiteral("Retry")).size(), 1);
}

// Stands in for the desktop's file manager on the bus. It is registered as a virtual object, so
// every call to its path arrives in handleMessage. ShowItems is recorded and answered; for other
// calls false tells Qt that they were not handled.
class RecordingFileManager : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != QLatin1String("ShowItems"))
            return false;
        // The first argument is the list of file addresses. Each call adds one entry, so a test
        // can tell one call with two files from two calls.
        calls << message.arguments().value(0).toStringList();
        // Answered so that a caller waiting for a reply does not run into its timeout.
        connection.send(message.createReply());
        return true;
    }
    QList<QStringList> calls;
};

TEST_F(DesignTeamStripTest, DoneFailedStoppedAndInterruptedCards)
{
    const QByteArray address = startPrivateBus().toUtf8();
    ASSERT_FALSE(address.isEmpty());
    // Has to be set before the session bus is first asked for, since Qt opens that connection once
    // and then keeps it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    QDBusConnection connection = QDBusConnection::sessionBus();
    ASSERT_TRUE(connection.isConnected());
    RecordingFileManager fileManager;
    // The object is registered before the service name, so it can already answer when the name can
    // be reached.
    ASSERT_TRUE(connection.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager));
    ASSERT_TRUE(connection.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    design.files.write(picture(300, 200, "PNG"), QStringLiteral("assets/hero-1.png"));
    design.files.write(picture(200, 300, "PNG", QColor(200, 120, 60)), QStringLiteral("assets/hero-2.png"));
    DesignJob empty = recordedJob("33333333-0000-0000-0000-000000000003", QStringLiteral("done with nothing"),
                                  DesignJob::Status::done, "2026-01-01T08:00:00Z");
    DesignJob stopped = recordedJob("44444444-0000-0000-0000-000000000004", QStringLiteral("stopped by hand"),
                                    DesignJob::Status::stopped, "2026-01-01T07:00:00Z");
    // An error that is present but has no text. The card must treat it like none, which the count
    // of four labels below proves.
    stopped.error = QString();
    DesignJob interrupted = recordedJob("55555555-0000-0000-0000-000000000005", QStringLiteral("cut short"),
                                        DesignJob::Status::interrupted, "2026-01-01T06:00:00Z");
    interrupted.error = QStringLiteral("Mirovanti closed before this job finished.");
    // The creation times fall from the first job to the last, so this is also the order of the
    // cards.
    writeJobs(design, {doneJob({QStringLiteral("assets/hero-1.png"), QStringLiteral("assets/hero-2.png")}), failedJob(),
                       empty, stopped, interrupted});
    DesignTeamStrip strip(design.root, runner);
    strip.resize(900, 900);
    showSettled(strip);

    QWidget* done = cardOf(strip, QStringLiteral("A harbour at dawn"));
    ASSERT_TRUE(done);
    EXPECT_TRUE(labelTitled(*done, QStringLiteral("Done")));
    EXPECT_TRUE(labelTitled(*done, QStringLiteral("65 s")));
    EXPECT_TRUE(labelTitled(*done, QStringLiteral("Codex default")));
    const QList<DesignTeamImage*> images = done->findChildren<DesignTeamImage*>();
    ASSERT_EQ(images.size(), 2);
    EXPECT_EQ(images[0]->size(), QSize(64, 64));
    // Images on a job's card have no tooltip, unlike those in the list of all assets.
    EXPECT_EQ(images[0]->toolTip(), QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return images[0]->hasImage() && images[1]->hasImage(); }, test::eventTimeoutMs));
    const QList<QAbstractButton*> show = buttonsTitled(*done, QStringLiteral("Show in File Manager"));
    ASSERT_EQ(show.size(), 1);
    click(show.first());
    // The call travels over the bus and is delivered by this same event loop, so it cannot have
    // arrived right after the click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fileManager.calls.isEmpty(); }, test::eventTimeoutMs));
    // One call names both files in the order of the job's outputs.
    EXPECT_EQ(fileManager.calls, (QList<QStringList> {{QStringLiteral("file://") + design.root + QStringLiteral("/assets/hero-1.png"),
                                                       QStringLiteral("file://") + design.root + QStringLiteral("/assets/hero-2.png")}}));
    QWidget* nothing = cardOf(strip, QStringLiteral("done with nothing"));
    ASSERT_TRUE(nothing);
    EXPECT_FALSE(buttonsTitled(*nothing, QStringLiteral("Show in File Manager")).first()->isEnabled());

    QWidget* failed = cardOf(strip, QStringLiteral("A lighthouse in fog"));
    ASSERT_TRUE(failed);
    QLabel* failedPill = labelTitled(*failed, QStringLiteral("Failed"));
    ASSERT_TRUE(failedPill);
    EXPECT_TRUE(failedPill->styleSheet().contains(QStringLiteral("#ff453a")));
    QLabel* error = labelTitled(*failed, failedJob().error.value());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->textFormat(), Qt::PlainText);
    EXPECT_LE(error->height(), error->fontMetrics().lineSpacing() * 3);
    // heightForWidth is the room the whole text would need at this width. Being more than the
    // label's height, it shows that the text really was cut and not merely short.
    EXPECT_GT(error->heightForWidth(error->width()), error->height()) << "the long error is cut at three lines";

    QWidget* stoppedCard = cardOf(strip, QStringLiteral("stopped by hand"));
    ASSERT_TRUE(stoppedCard);
    EXPECT_TRUE(labelTitled(*stoppedCard, QStringLiteral("Stopped"))->styleSheet().contains(QStringLiteral("#8e8e93")));
    EXPECT_EQ(shownTexts(*stoppedCard).size(), 4) << "title, model, brief and status: no error line";
    QWidget* interruptedCard = cardOf(strip, QStringLiteral("cut short"));
    ASSERT_TRUE(interruptedCard);
    EXPECT_TRUE(labelTitled(*interruptedCard, QStringLiteral("Interrupted"))->styleSheet().contains(QStringLiteral("#ff453a")));
    EXPECT_EQ(buttonsTitled(*interruptedCard, QStringLiteral("Retry")).size(), 1);

    const QList<QAbstractButton*> retry = buttonsTitled(*failed, QStringLiteral("Retry"));
    ASSERT_EQ(retry.size(), 1);
    // Retrying adds a job and keeps the failed one, so the five cards become six. No other job is
    // running, so the new one starts at once.
    click(retry.first());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return labelTitled(strip, QStringLiteral("Jobs · 6")) != nullptr; }, test::eventTimeoutMs));
    // Two cards now share the brief, so cardOf cannot tell them apart. Their labels are collected
    // in order, and the newer retry is expected first.
    QList<QLabel*> briefs;
    for (QLabel* label : shownLabels(strip))
        if (label->text() == QStringLiteral("A lighthouse in fog"))
            briefs << label;
    ASSERT_EQ(briefs.size(), 2) << "the failed card stays beside its retry";
    EXPECT_TRUE(labelTitled(*briefs[0]->parentWidget(), QStringLiteral("Running")));
    EXPECT_TRUE(labelTitled(*briefs[1]->parentWidget(), QStringLiteral("Failed")));
    connection.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
}

TEST_F(DesignTeamStripTest, CopyPathAndARefusedPath)
{
    // The refused path is an hour older, so it is the second thumbnail.
    writeAssets(design, {recordedAsset(QStringLiteral("assets/hero.png"), "2026-01-02T10:00:00Z"),
                         recordedAsset(QStringLiteral("../x.png"), "2026-01-02T09:00:00Z")});
    DesignTeamStrip strip(design.root, runner);
    strip.resize(600, 400);
    showSettled(strip);
    const QList<DesignTeamImage*> thumbnails = strip.findChildren<DesignTeamImage*>();
    ASSERT_EQ(thumbnails.size(), 2);
    QApplication::clipboard()->clear();
    // Runs inside the loop of the menu opened below. An ASSERT that fails here leaves this
    // function only, not the test.
    QTimer::singleShot(0, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        QAction* copy = menu->actions().value(0);
        ASSERT_EQ(copy->text(), QStringLiteral("Copy path"));
        EXPECT_EQ(menu->actions().value(1)->text(), QStringLiteral("Show in File Manager"));
        menu->setActiveAction(copy);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    openContextMenu(thumbnails[0]);
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return QApplication::clipboard()->text() == QStringLiteral("/assets/hero.png"); }, test::eventTimeoutMs));

    EXPECT_TRUE(thumbnails[1]->isRefused());
    // Both start as true, so the false expected at the end has to come from a menu that was really
    // read.
    bool copyEnabled = true;
    bool showEnabled = true;
    bool looked = false;
    QTimer::singleShot(0, [&] {
        looked = true;
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);
        copyEnabled = menu->actions().value(0)->isEnabled();
        showEnabled = menu->actions().value(1)->isEnabled();
        // Ends the menu's loop, so that openContextMenu can return.
        menu->close();
    });
    openContextMenu(thumbnails[1]);
    // Makes sure that the menu has been looked at before the two results are judged.
    ASSERT_TRUE(test::waitUntil([&] { return looked; }));
    EXPECT_FALSE(copyEnabled);
    EXPECT_FALSE(showEnabled);
    EXPECT_FALSE(thumbnails[1]->hasImage());
}

TEST_F(DesignTeamStripTest, AtRestNothingPaints)
{
    design.files.write(picture(300, 200, "PNG"), QStringLiteral("assets/hero-1.png"));
    // Both jobs are over, so neither a spinner nor a running time has a reason to repaint.
    writeJobs(design, {doneJob({QStringLiteral("assets/hero-1.png")}), failedJob()});
    DesignTeamStrip strip(design.root, runner);
    strip.resize(900, 600);
    const PaintsAtRest paints = paintsAtRest(strip, 1000);
    EXPECT_EQ(paints.count, 0) << paints.describe().toStdString();
    // The ticker is one for the whole process: no strip, this one or an earlier one, may still be
    // holding it.
    EXPECT_FALSE(ElapsedTicker::shared().isRunning());
}

// The strip lies on the pane in the app's appearance, light or dark, as the
// person switches it; only its job cards are the brand's dark surface in both.
TEST_F(DesignTeamStripTest, TheStripFollowsTheAppearanceAroundItsDarkCards)
{
    // The appearance belongs to the whole application. The guard puts light back even when a
    // failed ASSERT leaves the test early.
    const auto restore = qScopeGuard([] { applyColorScheme(ColorScheme::light); });
    writeJobs(design, {failedJob()});
    DesignTeamStrip strip(design.root, runner);
    strip.resize(700, 400);
    showSettled(strip);
    QWidget* card = cardOf(strip, QStringLiteral("A lighthouse in fog"));
    ASSERT_TRUE(card);
    QLabel* heading = labelTitled(strip, QStringLiteral("Jobs · 1"));
    ASSERT_TRUE(heading);
    // Below the heading, left of the card: the strip's own background.
    const QPoint background(6, heading->mapTo(&strip, QPoint(0, heading->height())).y() + 4);
    // Just inside the left edge at half the height, away from the card's corners.
    const QPoint insideCard = card->mapTo(&strip, QPoint(5, card->height() / 2));
    // The same strip is grabbed after each switch, so this checks that it follows a change while
    // it is shown, not just the appearance it was built in.
    for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
        applyColorScheme(scheme);
        QApplication::processEvents();
        const QImage shown = strip.grab().toImage();
        const char* named = scheme == ColorScheme::light ? "light" : "dark";
        EXPECT_EQ(shown.pixelColor(background).name(), appPalette(scheme).color(QPalette::Window).name()) << named;
        EXPECT_EQ(shown.pixelColor(insideCard).name(), Brand::surface.name()) << named << ": the card, in either appearance";
    }

    // The words of an empty strip are in the appearance's text colour.
    const DesignFolder other;
    // A folder without jobs gives a strip with nothing but its explanation.
    DesignTeamStrip nothing(other.root, runner);
    showSettled(nothing);
    QLabel* title = labelTitled(nothing, QStringLiteral("No team jobs yet"));
    ASSERT_TRUE(title);
    // The same label is read after both switches, so its colour has to follow without the strip
    // being built again.
    for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
        applyColorScheme(scheme);
        QApplication::processEvents();
        EXPECT_EQ(title->palette().color(QPalette::WindowText).name(), appPalette(scheme).color(QPalette::WindowText).name());
    }
}

TEST_F(DesignTeamStripTest, PictureWithEveryKindOfCard)
{
    design.files.write(picture(300, 200, "PNG"), QStringLiteral("assets/hero-1.png"));
    design.files.write(picture(200, 300, "PNG", QColor(200, 120, 60)), QStringLiteral("assets/hero-2.png"));
    writeJobs(design, {doneJob({QStringLiteral("assets/hero-1.png"), QStringLiteral("assets/hero-2.png")}), failedJob()});
    writeAssets(design, {recordedAsset(QStringLiteral("assets/hero-1.png"), "2026-01-02T10:01:05Z"),
                         recordedAsset(QStringLiteral("assets/hero-2.png"), "2026-01-02T10:01:05Z")});
    // Brings the recorded jobs into the runner before the new ones are queued.
    runner.load(design.root);
    clock = QDateTime::currentDateTimeUtc().addSecs(-42);
    // Two of these three run and the last waits, so with the recorded pair the picture has done,
    // failed, running and queued cards.
    enqueue(QStringLiteral("Three portraits of the team for the about page"));
    enqueue(QStringLiteral("A wide backdrop of rolling hills"));
    enqueue(QStringLiteral("An illustration of a paper boat"));
    DesignTeamStrip strip(design.root, runner);
    strip.resize(940, 820);
    showSettled(strip);
    // Every image on the strip has its file, in the finished job's card as well as in the list of
    // assets, so waiting for all of them can succeed. The picture then has no placeholder.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QList<DesignTeamImage*> images = strip.findChildren<DesignTeamImage*>();
            return std::all_of(images.begin(), images.end(), [](DesignTeamImage* image) { return image->hasImage(); });
        },
        test::eventTimeoutMs));
    saveWidgetPictures(strip, QStringLiteral("design-team-strip"));
}

} // namespace
