// RemoteMirrorUnchangedPass: a second sync pass of a remote design's mirror
// over an unchanged 2,000-file design on the fake server (target: under
// 200 ms, the median of the repetitions). It must read no file: every file
// is copied from the cache folder.

#include "app/Host/RemoteDesignMirror.h"
#include "bench/AppBenchmarkMain.h"
#include "tests/support/FakeRemoteHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

constexpr int designFiles = 2000;
constexpr int filesPerFolder = 100;

void waitFor(QFuture<void> future)
{
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    future.waitForFinished();
}

void RemoteMirrorUnchangedPass(benchmark::State& state)
{
    QTemporaryDir server;
    QTemporaryDir cache;
    auto host = std::make_shared<test::FakeRemoteHost>(QStringLiteral("bench"), QDir(server.path()).canonicalPath());
    host->offersWatches = true;
    const QString designRoot = QStringLiteral("/work/.mirovanti/design/home");
    for (int i = 0; i < designFiles; ++i) {
        const QString dir = host->local(designRoot) + QStringLiteral("/assets/f%1").arg(i / filesPerFolder);
        if (i % filesPerFolder == 0)
            QDir().mkpath(dir);
        QFile file(dir + QStringLiteral("/file%1.tsx").arg(i));
        if (!file.open(QIODevice::WriteOnly) || file.write("export {}\n") != 10)
            qFatal("cannot write the design");
    }
    const WorkDesignContext context(QUuid::createUuid(), host->id(), QStringLiteral("/work"), QUuid::createUuid(), designRoot);
    RemoteDesignMirror mirror(context, host, cache.path());
    waitFor(mirror.refresh());
    for (auto _ : state) {
        const qsizetype before = host->calls().size();
        waitFor(mirror.refresh());
        for (const QString& call : host->calls().mid(before))
            if (call.startsWith(QStringLiteral("read ")))
                state.SkipWithError("an unchanged file was read");
    }
}
BENCHMARK(RemoteMirrorUnchangedPass)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    return runAppBenchmarks(argc, argv);
}
