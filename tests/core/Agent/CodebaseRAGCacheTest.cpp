/*
 * Checks the codebase index's cache on disk: its location, the packed form of vectors, when it is
 * written, what loading accepts, and which changes to source files a refresh picks up. Most tests
 * build a temporary project, make an index for its root, refresh it with a list of files and
 * inspect the chunks or the cache file. A cache belongs to one root, so a second index made for
 * the same root reads what the first one wrote. Writes go through a replaceable timer shared by
 * all indexes, which the timing test swaps and must put back.
 */
#include "core/Agent/CodebaseRAGIndex.h"
#include "core/Models/AppPaths.h"

#include <gtest/gtest.h>

#include <QFileInfo>

using namespace mirovanti;

TEST(CodebaseRAGCache, TheCacheOfARootIsNamedAfterItsPathsDigest)
{
    // The first 12 bytes of SHA-256("/home/dev/Atlas"), in lower-case hex.
    EXPECT_EQ(CodebaseRAGIndex::cacheURL("/home/dev/Atlas"),
              AppPaths::support() + "/rag/090ed1128cc9eaad1a51f834.json");
    // A folder inside an indexed root is a root of its own, with its own cache.
    EXPECT_NE(CodebaseRAGIndex::cacheURL("/home/dev/Atlas/.mirovanti/memory"),
              CodebaseRAGIndex::cacheURL("/home/dev/Atlas"));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(CodebaseRAGIndex::cacheURL("/x")).path())) << "only the location";
}

#include "core/Foundation/Json.h"
#include "tests/core/Agent/RAGTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QScopeGuard>
#include <QFileDevice>
#include <sys/stat.h>

using namespace mirovanti::test;

namespace {

QByteArray cacheBytes(const QString& root)
{
    QFile file(CodebaseRAGIndex::cacheURL(root));
    // A cache that cannot be opened reads as empty bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

mode_t cacheMode(const QString& path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    // Keeps the permission bits and drops the file type, which stat reports in the same number.
    return info.st_mode & 0777;
}

} // namespace

TEST(CodebaseRAGCache, VectorsPackToOneByteADimension)
{
    // The packed form is a four-byte float scale followed by one signed byte per dimension, here 4
    // + 3 = 7 bytes. The scale is the largest absolute value, 0.5, which maps to 127; -0.25
    // becomes -0.25 / 0.5 * 127 = -63.5 and is rounded to -64.
    const QByteArray packed = CodebaseRAGIndex::packVector({0.5f, -0.25f, 0});
    ASSERT_EQ(packed.size(), 7);
    float scale = 0;
    std::memcpy(&scale, packed.constData(), 4);
    EXPECT_EQ(scale, 0.5f);
    EXPECT_EQ(qint8(packed[4]), 127);
    EXPECT_EQ(qint8(packed[5]), -64);
    EXPECT_EQ(qint8(packed[6]), 0);
    const std::vector<float> back = CodebaseRAGIndex::unpackVector(packed);
    // Unpacking also scales the vector to length 1. The second value comes back as 0.5 * -64 /
    // 127, about -0.252, so the length before scaling is about 0.56 and the first value ends near
    // 0.893.
    const float length = std::sqrt(0.25f + (0.5f * -64 / 127) * (0.5f * -64 / 127));
    EXPECT_NEAR(back[0], 0.5f / length, 1e-6);
    // A vector of zeros has no length to divide by and must come back as zeros, while one with no
    // dimensions is rejected on unpacking.
    EXPECT_EQ(CodebaseRAGIndex::unpackVector(CodebaseRAGIndex::packVector({0, 0})), (std::vector<float> {0, 0}));
    EXPECT_THROW(CodebaseRAGIndex::unpackVector(CodebaseRAGIndex::packVector({})), Error);
}

TEST(CodebaseRAGCache, AChangeIsWrittenOnceTwoSecondsAfterItPrivately)
{
    // The writes fall due when the test says the time has come.
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> due;
    const CodebaseRAGIndex::WriteTimer timer = CodebaseRAGIndex::writeTimer();
    // Keeps each requested write with its delay instead of waiting, so the test can run it by
    // hand.
    CodebaseRAGIndex::writeTimer() = [&due](std::chrono::milliseconds delay, std::function<void()> write) {
        due.emplace_back(delay, std::move(write));
    };
    // The replacement refers to the local list, so it must not outlive the test. The guard
    // restores the timer even when an assertion leaves early.
    const auto restore = qScopeGuard([&timer] { CodebaseRAGIndex::writeTimer() = timer; });

    RAGProject project;
    project.write("a.swift", "func load() {}\n");
    const std::shared_ptr<CodebaseRAGIndex> index = CodebaseRAGIndex::make(project.root());
    index->loadIfNeeded();
    // The new file makes the index dirty and asks for the first write.
    index->refresh(project.files({"a.swift"}));
    // Two more changes before the first one's write ride along with it.
    index->markDirty();
    index->markDirty();
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].first, std::chrono::milliseconds(2000));
    EXPECT_EQ(index->writeCount(), 0);
    // Plays the part of the timer firing; until here nothing has been written.
    due[0].second();
    EXPECT_EQ(index->writeCount(), 1);
    const QString path = CodebaseRAGIndex::cacheURL(project.root());
    const Json file = parseJson(cacheBytes(project.root()));
    EXPECT_EQ(file["schema"], 8);
    EXPECT_EQ(file["embedderID"], "macOS.NLEmbedding.sentence.english+chunker-v2");
    EXPECT_FALSE(file["chunks"][0].contains("embedding")) << "a chunk without a vector is written without one";
    EXPECT_EQ(file["fingerprints"].size(), 1u);
    // Only the owner may read the cache, since it holds text from the source files, and the folder
    // is closed to others as well.
    EXPECT_EQ(cacheMode(path), 0600u);
    EXPECT_EQ(cacheMode(QFileInfo(path).path()), 0700u);
    // A change after the write is written two seconds after it in turn.
    index->markDirty();
    // Once a write has run, the next change must schedule another; if the pending mark stayed set,
    // later changes would never reach the disk.
    ASSERT_EQ(due.size(), 2u);
    EXPECT_EQ(due[1].first, std::chrono::milliseconds(2000));

    // A second index loads without reading a source file: nothing counts as changed.
    const std::shared_ptr<CodebaseRAGIndex> second = CodebaseRAGIndex::make(project.root());
    // Its chunks come from the cache written above. The stored fingerprint still matches a.swift,
    // so the refresh finds nothing changed and the search works at once.
    second->loadIfNeeded();
    EXPECT_EQ(second->chunks().size(), 1u);
    EXPECT_EQ(second->refresh(project.files({"a.swift"})).changed, 0);
    EXPECT_EQ(second->search("load", project.files({"a.swift"}), 4).results.size(), 1u);
}

TEST(CodebaseRAGCache, AnotherSchemaIsRebuiltAndAnUndecodableFileSetAsideOnce)
{
    RAGProject project;
    project.write("a.md", "words\n");
    const QString path = CodebaseRAGIndex::cacheURL(project.root());
    QDir().mkpath(QFileInfo(path).path());
    const auto put = [&](const QByteArray& bytes) {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
    };
    // Files set aside keep the cache's name and gain an ".unreadable-" ending, so this finds only
    // those of this root.
    const auto asides = [&] {
        return QDir(QFileInfo(path).path()).entryList({QFileInfo(path).fileName() + ".unreadable-*"}, QDir::Files);
    };

    // Readable, but with schema 7 where 8 is current: its contents are dropped without the file
    // being treated as damaged.
    put(R"({"schema":7,"embedderID":"x","chunks":[],"fingerprints":{}})");
    const std::shared_ptr<CodebaseRAGIndex> old = CodebaseRAGIndex::make(project.root());
    old->loadIfNeeded();
    EXPECT_TRUE(old->chunks().empty());
    EXPECT_TRUE(QFile::exists(path)) << "an intended rebuild replaces it later";
    EXPECT_TRUE(asides().isEmpty());

    // The first is not JSON at all. The second parses and carries the current schema and embedder,
    // so it gets past those checks and fails only when its chunk is decoded.
    for (const QByteArray& bad : {QByteArray("{not json"),
             QByteArray(R"({"schema":8,"embedderID":"macOS.NLEmbedding.sentence.english+chunker-v2","chunks":[{"reuseKey":"k","path":"a","startLine":1,"endLine":1,"text":"t","terms":{"keys":"AAAAAAAAAAAAAAAA","masks":"AA==","counts":"AA=="},"descriptor":"","proseFactor":1,"header":""}],"fingerprints":{}})")}) {
        put(bad);
        const std::shared_ptr<CodebaseRAGIndex> index = CodebaseRAGIndex::make(project.root());
        index->loadIfNeeded();
        EXPECT_TRUE(index->chunks().empty());
        EXPECT_FALSE(QFile::exists(path));
        // Still one after the second round, although a file was set aside in each.
        EXPECT_EQ(asides().size(), 1) << "one aside copy per root";
    }
}

TEST(CodebaseRAGCache, ATouchedFileKeepsItsUnchangedChunksVectors)
{
    RAGProject project;
    // The first function's text is identical in both versions of the file, which is what lets its
    // chunk be recognised again.
    const QString first = "func first() {\n" + QString("    let a = 1\n").repeated(20) + "}\n";
    project.write("a.swift", (first + "func second() {\n    work()\n}\n").toUtf8());
    const auto embedder = std::make_shared<RecordingEmbedder>();
    CodebaseRAGIndex::Retrieval semantic = CodebaseRAGIndex::Retrieval::local();
    semantic.embedder = embedder;
    semantic.blend = CodebaseRAGIndex::Blend::semantic;
    const std::shared_ptr<CodebaseRAGIndex> index = CodebaseRAGIndex::make(project.root(), semantic);
    index->search("work", project.files({"a.swift"}), 4);
    // Vectors are made in the background. Without this wait the first chunk might have none to
    // keep when the file changes.
    index->waitForBackgroundIndexing();
    ASSERT_EQ(index->chunks().size(), 2u);

    // The second function changes; the first keeps its vector and is not embedded again.
    project.write("a.swift", (first + "func second() {\n    rest()\n}\n").toUtf8());
    QFile file(project.root() + "/a.swift");
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Moves the time five seconds ahead, so the second version cannot share a modification time
    // with the first.
    file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(5), QFileDevice::FileModificationTime);
    file.close();
    // A refresh re-reads the file but does not embed. The first chunk therefore can only have its
    // vector from before, and the changed one has none yet.
    const CodebaseRAGIndex::RefreshResult refreshed = index->refresh(project.files({"a.swift"}));
    EXPECT_EQ(refreshed.changed, 1);
    const std::vector<CodebaseRAGIndex::StoredChunk> chunks = index->chunks();
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_TRUE(chunks[0].embedding);
    EXPECT_FALSE(chunks[1].embedding);
}

TEST(CodebaseRAGCache, SecretsKeysAndOversizedFilesAreNeverIndexed)
{
    RAGProject project;
    // Covers whole names, endings, names with a prefix and folders anywhere in the path;
    // "server.PEM" shows that case does not matter.
    const QStringList never = {".env.production", ".npmrc", "secrets.yaml", "id_ed25519.pub", "package-lock.json",
        "server.PEM", "config/.aws/x", "yarn.lock", "App.mobileprovision", ".ssh/config", "empty.txt", "big.txt"};
    // Near misses that must stay in: names that merely resemble the excluded ones, and a file
    // exactly at the size limit.
    const QStringList indexed = {"environment.txt", "lockfile.md", "key.txt", "exact.txt"};
    // Every file first gets a word of content, so those left out are left out for their name. The
    // three written again below are about size instead.
    for (const QString& name : never + indexed)
        project.write(name, "word\n");
    project.write("empty.txt", "");
    // One byte over the limit of 800,000, which "exact.txt" just meets.
    project.write("big.txt", QByteArray(800'001, 'a'));
    project.write("exact.txt", QByteArray(800'000, 'a'));
    // A link out of the project is not chunked and sent on, and a FIFO never waited on.
    QTemporaryDir elsewhere;
    QFile secret(elsewhere.filePath(QStringLiteral("secret.txt")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("word\n");
    secret.close();
    ASSERT_TRUE(QFile::link(secret.fileName(), project.root() + QStringLiteral("/linked.txt")));
    // Opening a pipe for reading blocks until something opens it for writing, so reading this one
    // would hang the refresh.
    ASSERT_EQ(mkfifo(QFile::encodeName(project.root() + QStringLiteral("/pipe.txt")).constData(), 0600), 0);
    const std::shared_ptr<CodebaseRAGIndex> index = CodebaseRAGIndex::make(project.root());
    index->refresh(project.files(never + indexed + QStringList {"linked.txt", "pipe.txt"}));
    QSet<QString> paths;
    for (const CodebaseRAGIndex::StoredChunk& chunk : index->chunks())
        paths.insert(chunk.path);
    EXPECT_EQ(paths, QSet<QString>(indexed.begin(), indexed.end()));

    // Nothing listed: everything goes and a write is owed.
    EXPECT_EQ(index->refresh({}).changed, 0);
    EXPECT_TRUE(index->chunks().empty());
}

TEST(CodebaseRAGCache, AChangeAfterAnUnchangedRefreshIsSeenWhereverItIs)
{
    QTemporaryDir outside;
    const QString target = outside.path() + "/target.swift";
    const auto writeTarget = [&](const QByteArray& bytes) {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    struct Case {
        const char* name;
        std::function<void(const RAGProject&)> change;
        QString path;   // the chunk to look at
        QString marker; // its text holds it after the change; empty: it is gone
    };
    // With "time alone" the text stays the same, yet the newer modification time is enough for the
    // file to count as changed. In "folder moved away" the listed path exists again with new
    // content, and the old copy under the new folder name is not listed.
    const Case cases[] = {
        {"content", [](const RAGProject& p) { p.write("src/deep/b.swift", "func changed() {}\n"); },
            "src/deep/b.swift", "changed"},
        {"time alone", [](const RAGProject& p) {
             QFile file(p.root() + "/a.swift");
             file.open(QIODevice::ReadWrite);
             file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(5), QFileDevice::FileModificationTime);
         }, "a.swift", "original"},
        {"removed", [](const RAGProject& p) { QFile::remove(p.root() + "/src/deep/b.swift"); }, "src/deep/b.swift", ""},
        {"folder moved away and made again", [](const RAGProject& p) {
             QDir(p.root()).rename("src", "old");
             p.write("src/deep/b.swift", "func remade() {}\n");
         }, "src/deep/b.swift", "remade"},
        // A file linked out of the project is never chunked, before or after its target changes.
        {"link target", [&](const RAGProject&) { writeTarget("func retargeted() {}\n"); }, "link.swift", ""},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        RAGProject project;
        project.write("a.swift", "func original() {}\n");
        project.write("src/deep/b.swift", "func original() {}\n");
        writeTarget("func original() {}\n");
        ASSERT_TRUE(QFile::link(target, project.root() + "/link.swift"));
        // A linked file listed only where it is the change: it keeps the others from being skipped.
        QStringList listed = {"a.swift", "src/deep/b.swift"};
        if (each.path == "link.swift")
            listed.append("link.swift");
        // The same list serves all three refreshes, so a change has to be noticed from the disk
        // and not from the list.
        const std::vector<IndexedFile> files = project.files(listed);
        const std::shared_ptr<CodebaseRAGIndex> index = CodebaseRAGIndex::make(project.root());
        index->refresh(files);
        // Two chunks in every case: the link adds a name to the list but no chunk, so 3 - 1 and 2
        // - 0 come to the same.
        ASSERT_EQ(index->chunks().size(), size_t(listed.size() - listed.count(QStringLiteral("link.swift"))));
        // A refresh that finds nothing must come before the change, because what it remembers is
        // what could wrongly hide the change from the next one.
        EXPECT_EQ(index->refresh(files).changed, 0);

        each.change(project);
        const CodebaseRAGIndex::RefreshResult refreshed = index->refresh(files);
        const std::vector<CodebaseRAGIndex::StoredChunk> chunks = index->chunks();
        const auto chunk = std::find_if(chunks.begin(), chunks.end(),
            [&](const CodebaseRAGIndex::StoredChunk& stored) { return stored.path == each.path; });
        // No chunk is expected for the removed file or the link, and the number of changes is not
        // checked for them.
        if (each.marker.isEmpty()) {
            EXPECT_EQ(chunk, chunks.end());
        } else {
            EXPECT_EQ(refreshed.changed, 1);
            ASSERT_NE(chunk, chunks.end());
            EXPECT_TRUE(chunk->text.contains(each.marker)) << chunk->text.toStdString();
        }
    }
}
