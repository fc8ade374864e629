// A server's design agents asking the app for shots and picks: the design
// found from the request's ids, the mirror refreshed, the route answered.
#include "app/Harness/Remote/RemoteDesignBridge.h"
#include "app/Store/ProjectStore.h"
#include "core/Design/DesignMetadata.h"
#include "tests/support/FakeRemoteHost.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;
using test::FakeRemoteHost;
using test::waitUntil;

namespace {

// Puts one remote project, /work, in a store and writes a design.json for it into the fake host's
// file tree, so a request can name the design by project id and design id. Tests send requests
// through answer() and then read the host's recorded calls to see whether the design's mirror was
// touched.
class RemoteBridge : public ::testing::Test {
protected:
    RemoteBridge()
    {
        // watched() looks for a watch call in the host's record, so watches have to be offered
        // before the first request.
        host->offersWatches = true;
        work = store.addRemoteProject(host->id(), QStringLiteral("/work"), QStringLiteral("work"));
        DesignMetadata design;
        design.id = designID;
        design.name = QStringLiteral("home");
        design.created = design.updated = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        // The path is the server's; local() gives the file that stands for it on this machine, and
        // its folder has to exist before the file can be opened for writing.
        const QString file = host->local(QStringLiteral("/work/.mirovanti/design/home/design.json"));
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(design.encoded());
    }
    Json body(const std::string& extra = {}) const
    {
        // extra is spliced in as raw JSON members, without a leading comma and without escaping:
        // "artboard":"artboards/a.tsx" lands right after the two ids.
        return Json::parse(R"({"workProjectID":")" + uuidText(work.id).toStdString() + R"(","designID":")"
            + uuidText(designID).toStdString() + "\"" + (extra.empty() ? "" : "," + extra) + "}");
    }
    QString answer(const QString& path, const Json& request, const BridgeClient::Uploader& upload = {})
    {
        QFuture<Json> reply = RemoteDesignBridge::respond(path, request, host, upload);
        EXPECT_TRUE(waitUntil([&] { return reply.isFinished(); }));
        const Json result = reply.result();
        // A null string means the reply held no error, so comparing with a message also proves
        // that the request was refused.
        return result.contains("error") ? QString::fromStdString(result["error"].get<std::string>()) : QString();
    }
    // Whether the design's mirror watched its folder (the catalog watches its own).
    bool watched() const { return host->calls().contains(QStringLiteral("watch /work/.mirovanti/design/home")); }

    // Declared first because the store's file and the host's root are built from its path; members
    // go in reverse order, so the folder is removed after the store.
    QTemporaryDir folder;
    ProjectStore store {folder.path() + QStringLiteral("/projects.json")};
    std::shared_ptr<FakeRemoteHost> host
        = std::make_shared<FakeRemoteHost>(QStringLiteral("abc"), QDir(folder.path()).canonicalPath() + QStringLiteral("/server"));
    Project work;
    QUuid designID = QUuid::createUuid();
    BridgeClient::Uploader upload = [](const QString& name, const QByteArray&) {
        return QtFuture::makeReadyFuture(QStringLiteral("/uploads/") + name);
    };
};

TEST_F(RemoteBridge, ARequestMustNameADesignOfAProjectOnThisHost)
{
    const QString wrong = QStringLiteral("Design context belongs to a different host.");
    Json missing = body();
    missing.erase("designID");
    EXPECT_EQ(answer(QStringLiteral("design/shot"), missing), wrong);
    const Project local = store.addProject(folder.path() + QStringLiteral("/here"));
    Json here = body();
    here["workProjectID"] = uuidText(local.id).toStdString();
    EXPECT_EQ(answer(QStringLiteral("design/shot"), here), wrong);
    EXPECT_FALSE(watched());
}

TEST_F(RemoteBridge, TeamRoutesAnswerWithoutTheMirror)
{
    EXPECT_EQ(answer(QStringLiteral("design/team/x"), body()),
        QStringLiteral("Design team tools are not available on this host yet."));
    EXPECT_FALSE(watched());
}

TEST_F(RemoteBridge, UnknownRoutesAndShotsWithoutAnUploadAreRefusedAfterARefresh)
{
    const QString unknown = QStringLiteral("Unknown design route or unavailable upload transport");
    // Upload and artboard are both given, so only the route can cause the refusal.
    EXPECT_EQ(answer(QStringLiteral("design/other"), body(R"("artboard":"artboards/a.tsx")"), upload), unknown);
    EXPECT_TRUE(watched());
    EXPECT_EQ(answer(QStringLiteral("design/shot"), body(R"("artboard":"artboards/a.tsx")")), unknown);
    EXPECT_EQ(answer(QStringLiteral("design/shot"), body(), upload), unknown);
    // With route, upload and artboard path all present, the request gets as far as looking the
    // artboard up, and the message changes.
    EXPECT_EQ(answer(QStringLiteral("design/shot"), body(R"("artboard":"artboards/missing.tsx")"), upload),
        QStringLiteral("Artboard unavailable"));
}

TEST_F(RemoteBridge, APickNeedsTheDesignSelectedInItsStudio)
{
    // No upload is passed and the unknown-route message does not come back, so a pick does not
    // depend on one.
    EXPECT_EQ(answer(QStringLiteral("design/pick"), body(R"("options":[{"id":"a","label":"A"},{"id":"b","label":"B"}])")),
        QStringLiteral("Open this design in its Work studio to choose."));
}

} // namespace
