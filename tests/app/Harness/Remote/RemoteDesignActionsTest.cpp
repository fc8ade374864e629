// A server design's services against a fake server: the presentation from
// the mirror, its catalog check, and exports into the server's Work folder.
#include "app/Harness/Remote/RemoteDesignActions.h"
#include "app/Host/RemoteDesignMirror.h"
#include "core/Design/DesignMetadata.h"
#include "core/Design/DesignTemplates.h"
#include "core/Design/WorkDesignCatalog.h"
#include "tests/support/FakeRemoteHost.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

using namespace mirovanti;
using test::FakeRemoteHost;
using test::waitUntil;

namespace {

using Item = DesignExportPlan::Item;

// Creates the parent folders first. Opening with WriteOnly truncates, so writing to an existing
// path replaces its content. It works on the local disk and leaves no trace in host->calls().
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Turns a future into a value and an error text, so a test can compare either. result() rethrows
// the exception stored in the future; on failure the value is empty and the text is the
// exception's message.
template <typename T> std::pair<std::optional<T>, QString> outcome(QFuture<T> future)
{
    EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
    try {
        return {future.result(), QString()};
    } catch (const std::exception& error) {
        return {std::nullopt, QString::fromUtf8(error.what())};
    }
}

// The counterpart for futures without a value: waitForFinished() rethrows the stored exception,
// and an empty text means success.
QString failureOf(QFuture<void> future)
{
    EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
    try {
        future.waitForFinished();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

class RemoteActions : public ::testing::Test {
protected:
    RemoteActions()
    {
        host->offersWatches = true;
        DesignMetadata design;
        design.id = designID;
        design.name = QStringLiteral("home");
        design.created = design.updated = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        // The design starts out on the fake server alone. The mirror has no copy until prepared()
        // or one of the actions fetches it.
        writeFile(host->local(designRoot + QStringLiteral("/design.json")), design.encoded());
        context = WorkDesignContext(projectID, host->id(), QStringLiteral("/work"), designID, designRoot);
    }
    // Builds a plan by hand with the mirror as root and the Work folder as destination. Each item
    // has the same theme JSON source, so tests vary nothing but the path and the action.
    DesignExportPlan plan(const std::vector<std::pair<QString, Item::Action>>& items) const
    {
        DesignExportPlan made;
        made.root = RemoteDesignMirror::mirror(context, host).root();
        made.destination = context.workRoot;
        for (const auto& [relative, action] : items)
            made.files.push_back({relative, {Item::Source::Kind::theme, {}, Item::ThemeFormat::json}, action});
        return made;
    }
    QString prepared()
    {
        auto [root, failure] = outcome(actions.preparePresentation(context));
        EXPECT_EQ(failure, QString());
        return root.value_or(QString());
    }

    // Declaration order matters here: host is built from server's path and actions from host, so
    // each must come after what it uses.
    QTemporaryDir server;
    // The temporary folder can lie behind a symlink, as on macOS. The canonical path keeps
    // comparisons with resolved paths exact.
    std::shared_ptr<FakeRemoteHost> host
        = std::make_shared<FakeRemoteHost>(QStringLiteral("abc"), QDir(server.path()).canonicalPath());
    QString designRoot = QStringLiteral("/work/.mirovanti/design/home");
    QUuid projectID = QUuid::createUuid();
    QUuid designID = QUuid::createUuid();
    WorkDesignContext context;
    RemoteDesignActions actions {host};
};

TEST_F(RemoteActions, PresentationIsTheMirrorAndTheCacheWhileTheServerIsAway)
{
    const QString root = prepared();
    EXPECT_EQ(root, RemoteDesignMirror::mirror(context, host).root());
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/design.json")).isFile());

    // With a mirror already filled, losing the connection must still yield the same root.
    host->disconnected = true;
    EXPECT_EQ(prepared(), root);

    // Never mirrored: the error.
    WorkDesignContext other = context;
    other.workProjectID = QUuid::createUuid();
    EXPECT_EQ(outcome(actions.preparePresentation(other)).second, HostError::notConnected().message());
}

TEST_F(RemoteActions, AContextTheCatalogPlacesElsewhereIsRefused)
{
    WorkDesignContext moved = context;
    // The design id is unchanged, but the catalog has it under home, so a context that claims
    // another folder is refused.
    moved.designRoot = QStringLiteral("/work/.mirovanti/design/other");
    EXPECT_EQ(outcome(actions.preparePresentation(moved)).second,
        QStringLiteral("Unsafe design path: /work/.mirovanti/design/other"));
    WorkDesignContext foreign = context;
    foreign.hostID = QStringLiteral("xyz");
    // The plan holds no files, so the refusal can come from nothing but the host id.
    EXPECT_EQ(outcome(actions.exportPlan(foreign, plan({}))).second,
        QStringLiteral("Design context belongs to a different host."));
}

TEST_F(RemoteActions, AnExportCreatesMissingFoldersAndSkipsWhatAppeared)
{
    prepared();
    // The plan below marks this file as create although it is there, which stands for a file that
    // appeared after planning. It must end up in skipped with its bytes untouched.
    writeFile(host->local(QStringLiteral("/work/exists.json")), "theirs");
    auto [report, failure] = outcome(actions.exportPlan(context,
        plan({{QStringLiteral("a/b/tokens.json"), Item::Action::create}, {QStringLiteral("exists.json"), Item::Action::create}})));
    ASSERT_EQ(failure, QString());
    EXPECT_EQ(report->written, QStringList {QStringLiteral("a/b/tokens.json")});
    EXPECT_EQ(report->skipped, QStringList {QStringLiteral("exists.json")});
    EXPECT_TRUE(host->calls().contains(QStringLiteral("mkdir /work/a")));
    EXPECT_TRUE(host->calls().contains(QStringLiteral("mkdir /work/a/b")));
    EXPECT_TRUE(QFileInfo(host->local(QStringLiteral("/work/a/b/tokens.json"))).isFile());
    QFile theirs(host->local(QStringLiteral("/work/exists.json")));
    ASSERT_TRUE(theirs.open(QIODevice::ReadOnly));
    EXPECT_EQ(theirs.readAll(), "theirs");
    // Intact content is not enough: the export must not even have tried to write to the existing
    // file.
    for (const QString& call : host->calls())
        EXPECT_FALSE(call.startsWith(QStringLiteral("write /work/exists"))) << qPrintable(call);
    // The temporary names begin with a dot. Without QDir::Hidden the listing would leave them out
    // and the check would pass even with files left behind.
    EXPECT_TRUE(QDir(host->local(QStringLiteral("/work"))).entryList({QStringLiteral(".design-export-*")}, QDir::Hidden | QDir::Files).isEmpty());
}

TEST_F(RemoteActions, ATargetAppearingBeforeTheMoveIsSkippedAndTheTemporaryFileRemoved)
{
    prepared();
    // Places late.json on the server while the temporary file is being written, which is after the
    // export began but before the move. The move must then leave the newcomer alone, and the
    // temporary file has to be cleaned up.
    host->beforeWrite = [this](const QString& path) {
        if (path.contains(QStringLiteral("/.design-export-")))
            writeFile(host->local(QStringLiteral("/work/late.json")), "theirs");
    };
    auto [report, failure] = outcome(actions.exportPlan(context, plan({{QStringLiteral("late.json"), Item::Action::create}})));
    ASSERT_EQ(failure, QString());
    EXPECT_EQ(report->skipped, QStringList {QStringLiteral("late.json")});
    EXPECT_TRUE(report->written.isEmpty());
    EXPECT_TRUE(QDir(host->local(QStringLiteral("/work"))).entryList({QStringLiteral(".design-export-*")}, QDir::Hidden | QDir::Files).isEmpty());
}

TEST_F(RemoteActions, AnOverwriteChangedAfterItsStatFails)
{
    prepared();
    const QString target = host->local(QStringLiteral("/work/tokens.json"));
    writeFile(target, "old");
    // The times are set by hand, far apart, because two quick writes could share a timestamp. The
    // content stays "old" throughout, so the jump from 1,600,000,000 to 1,700,000,000 seconds is
    // the one sign that the file changed.
    struct utimbuf past {1'600'000'000, 1'600'000'000};
    utime(QFile::encodeName(target).constData(), &past);
    host->beforeWrite = [&](const QString&) {
        struct utimbuf later {1'700'000'000, 1'700'000'000};
        utime(QFile::encodeName(target).constData(), &later);
    };
    EXPECT_EQ(outcome(actions.exportPlan(context, plan({{QStringLiteral("tokens.json"), Item::Action::overwrite}}))).second,
        // The fake server answers with its own folder's path.
        HostError::modifiedSince(target).message());
}

TEST_F(RemoteActions, UnsafeRelativePathsAndForeignPlansAreRefused)
{
    prepared();
    // An absolute path, one with a ".." step even though it would resolve to y inside the folder,
    // and one inside the design catalog's own folder.
    for (const char* relative : {"/a", "x/../y", ".mirovanti/z"}) {
        SCOPED_TRACE(relative);
        EXPECT_EQ(outcome(actions.exportPlan(context, plan({{QString::fromLatin1(relative), Item::Action::create}}))).second,
            QStringLiteral("Unsafe design path: ") + QString::fromLatin1(relative));
    }
    // The item is an ordinary one; changing just the destination must be enough to refuse the
    // whole plan before t.json is written.
    DesignExportPlan foreign = plan({{QStringLiteral("t.json"), Item::Action::create}});
    foreign.destination = QStringLiteral("/elsewhere");
    EXPECT_EQ(outcome(actions.exportPlan(context, foreign)).second,
        QStringLiteral("Export must target the Work folder outside its design catalog."));
    EXPECT_FALSE(QFileInfo::exists(host->local(QStringLiteral("/work/t.json"))));
}

TEST_F(RemoteActions, APlanMarksWhatTheServerHas)
{
    writeFile(host->local(QStringLiteral("/work/design/tokens.json")), "theirs");
    DesignExport::Options options;
    options.pages = {};
    auto [made, failure] = outcome(actions.planExport(context, options));
    ASSERT_EQ(failure, QString());
    EXPECT_EQ(made->destination, QStringLiteral("/work"));
    EXPECT_EQ(made->root, RemoteDesignMirror::mirror(context, host).root());
    bool sawTokens = false;
    for (const Item& item : made->files) {
        // The expected action is worked out from the server's disk for each item:
        // design/tokens.json was put there above and must be an overwrite, while a path the server
        // lacks must be a create. sawTokens makes sure the overwrite case really came up.
        const bool there = QFileInfo::exists(host->local(QStringLiteral("/work/") + item.relative));
        EXPECT_EQ(item.action, there ? Item::Action::overwrite : Item::Action::create) << qPrintable(item.relative);
        sawTokens = sawTokens || item.relative == QStringLiteral("design/tokens.json");
    }
    EXPECT_TRUE(sawTokens);
}

// Edits go through a private copy of the mirror and back to the server.
class RemoteEdits : public RemoteActions {
protected:
    RemoteEdits()
    {
        // The template directory is a global setting, so the old value is saved before it is
        // replaced and the destructor puts it back. While a test runs, sign-in is the one template
        // there is.
        shipped = DesignTemplates::directory();
        DesignTemplates::directory() = templates.path();
        const QString base = templates.path() + QStringLiteral("/app/sign-in");
        writeFile(base + QStringLiteral("/template.json"),
            R"({"id":"sign-in","type":"app","title":"Sign in","device":"phone","sections":["Form"],)"
            R"("pattern":"guide:patterns/app-ui.md","patternTitle":"App UI","uses":[],"motion":[]})");
        writeFile(base + QStringLiteral("/page.tsx"), "export default function Page() { return null }\n");
    }
    ~RemoteEdits() override { DesignTemplates::directory() = shipped; }
    // Keeps the host calls that change the server, in the order they were made, so tests can
    // compare counts as well as positions.
    QStringList writes() const
    {
        QStringList out;
        for (const QString& call : host->calls())
            if (call.startsWith(QStringLiteral("write ")) || call.startsWith(QStringLiteral("move "))
                || call.startsWith(QStringLiteral("mkdir ")))
                out << call;
        return out;
    }
    QByteArray serverFile(const QString& relative) const
    {
        QFile file(host->local(designRoot + QLatin1Char('/') + relative));
        // The marker tells a file that can't be opened apart from one that exists but is empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir templates;
    std::optional<QString> shipped;
};

TEST_F(RemoteEdits, TheSampleIsWrittenOnceAndANoOpWritesNothing)
{
    auto [name, failure] = outcome(actions.writeSample(context));
    ASSERT_EQ(failure, QString());
    EXPECT_FALSE(name->isEmpty());
    EXPECT_NE(serverFile(QStringLiteral("artboards/welcome.tsx")), "<missing>");
    EXPECT_TRUE(writes().contains(QStringLiteral("mkdir ") + designRoot + QStringLiteral("/artboards")));
    // Counted after the first run, so a second run that uploaded even unchanged files would raise
    // the number.
    const qsizetype before = writes().size();
    EXPECT_EQ(outcome(actions.writeSample(context)).second, QString());
    EXPECT_EQ(writes().size(), before) << "nothing changed, nothing written";
    // No edit folder is left beside the mirror.
    const QString beside = QFileInfo(RemoteDesignMirror::mirror(context, host).root()).path();
    EXPECT_TRUE(QDir(beside).entryList({QStringLiteral(".edit-*")}, QDir::Dirs | QDir::Hidden).isEmpty());
}

TEST_F(RemoteEdits, ATemplateAddsItsArtboardAndPagesAndSetsTheDevice)
{
    ASSERT_EQ(failureOf(actions.applyTemplate(context, QStringLiteral("sign-in"))), QString());
    EXPECT_NE(serverFile(QStringLiteral("artboards/sign-in.tsx")), "<missing>");
    EXPECT_TRUE(serverFile(QStringLiteral("pages.json")).contains("sign-in"));
    // The device comes from the template's own "device":"phone".
    EXPECT_TRUE(serverFile(QStringLiteral("design.json")).contains("\"phone\""));
    // The artboard went up before the list naming it.
    const QStringList made = writes();
    // Takes the last move onto the artboard and the first call that mentions pages.json, so the
    // artboard must be in place before the list is touched at all. The check for >= 0 is needed
    // because an artboard left at -1 would still be less than a found pages index.
    qsizetype artboard = -1, pages = -1;
    for (qsizetype i = 0; i < made.size(); ++i) {
        if (made[i].startsWith(QStringLiteral("move ")) && made[i].endsWith(QStringLiteral("/artboards/sign-in.tsx")))
            artboard = i;
        if (made[i].contains(QStringLiteral("/pages.json")) && pages < 0)
            pages = i;
    }
    EXPECT_GE(artboard, 0);
    EXPECT_LT(artboard, pages);

    // Applying the same template again must not replace the first artboard; the name is taken, so
    // the new one gets the suffix -2.
    ASSERT_EQ(failureOf(actions.applyTemplate(context, QStringLiteral("sign-in"))), QString());
    EXPECT_NE(serverFile(QStringLiteral("artboards/sign-in-2.tsx")), "<missing>");
    EXPECT_TRUE(serverFile(QStringLiteral("pages.json")).contains("sign-in-2"));
}

TEST_F(RemoteEdits, AnUnknownTemplateWritesNothing)
{
    prepared();
    const QByteArray design = serverFile(QStringLiteral("design.json"));
    const qsizetype before = writes().size();
    // The message lists the templates found, which here is just the fixture's sign-in.
    EXPECT_EQ(failureOf(actions.applyTemplate(context, QStringLiteral("x"))),
        QStringLiteral("No template x — templates: sign-in"));
    EXPECT_EQ(writes().size(), before);
    EXPECT_EQ(serverFile(QStringLiteral("design.json")), design);
}

TEST_F(RemoteEdits, AServerFileThatDiffersFromTheMirrorIsNotOverwritten)
{
    // The first run puts pages.json on the server and in the mirror, giving the second run a known
    // state to compare with.
    ASSERT_EQ(failureOf(actions.applyTemplate(context, QStringLiteral("sign-in"))), QString());
    // Someone on the server edits the list while the next template goes up.
    host->beforeWrite = [this](const QString& path) {
        // Fires while a temporary upload is being written, so the list changes on the server after
        // the second run has started.
        if (path.contains(QStringLiteral("/.design-write-")))
            writeFile(host->local(designRoot + QStringLiteral("/pages.json")), "theirs");
    };
    // The error names the path as the server knows it, unlike the export test above, where the
    // fake server's local path appears.
    EXPECT_EQ(failureOf(actions.applyTemplate(context, QStringLiteral("sign-in"))),
        HostError::modifiedSince(designRoot + QStringLiteral("/pages.json")).message());
    EXPECT_EQ(serverFile(QStringLiteral("pages.json")), "theirs");
}

} // namespace
