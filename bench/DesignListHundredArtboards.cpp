// `design_list` over a design of 100 artboards, each with its three shots in
// the manifest (every tenth stale) and a measured height in the layout.
// Target: under 20 ms, median.
#include "core/Design/DesignFiles.h"
#include "core/Design/DesignLayout.h"
#include "core/Design/DesignShotMetadata.h"
#include "core/Design/DesignStudioMCP.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

// Everything on disk is prepared before the loop, so the timed part is the listing call alone.
void DesignListHundredArtboards(benchmark::State& state)
{
    QTemporaryDir folder;
    // The files, the stamps, the layout and the listing are all given this one canonical path, so
    // a symlinked temporary folder can't make them disagree.
    const QString root = QDir(folder.path()).canonicalPath();
    const DesignFiles files(root);
    files.write("{\"colors\":{\"brand\":{\"500\":\"#123456\"}}}", QStringLiteral("theme.json"));
    files.write("export const Button = () => null;\n", QStringLiteral("design-system.tsx"));
    DesignLayout layout;
    Json manifest = Json::object();
    for (int i = 0; i < 100; ++i) {
        const QString artboard = QStringLiteral("artboards/screen-%1.tsx").arg(i);
        files.writeText(QStringLiteral("// @device: %1\nexport default function Screen() { return <main>%2</main>; }\n")
                            .arg(i % 3 == 0 ? QStringLiteral("phone") : QStringLiteral("desktop"))
                            .arg(QString(2000, u'x')),
                        artboard);
        // The first number steps by 1300 against a width of 1200, so neighbours stay 100 apart.
        // The last number differs per board, from 3000.5 for board 0 to 3099.5 for board 99.
        layout.boards[artboard] = {double(i) * 1300, 0, 1200, 3000.5 + i};
        for (const int width : DesignShotMetadata::widths) {
            files.write(QByteArray(4096, 'p'), DesignShotMetadata::shotPath(artboard, width));
            // Asked for only after the artboard, the theme and the design system are written,
            // since the stamp has to match the files the listing will find.
            const auto request = DesignShotMetadata::request(root, artboard, width);
            // Boards 0, 10, 20 and so on up to 90 get "old" for each width, a value that stands in
            // for an outdated stamp; the other 90 keep the current one.
            manifest[DesignShotMetadata::key(artboard, width).toStdString()]
                = i % 10 == 0 ? std::string("old") : request->stamp.toStdString();
        }
    }
    layout.write(root);
    files.write(QByteArray::fromStdString(manifest.dump()), DesignShotMetadata::manifestFile);
    for (auto _ : state) {
        const QString text = DesignStudioMCP::listing(root, false);
        benchmark::DoNotOptimize(text);
    }
}

} // namespace

BENCHMARK(DesignListHundredArtboards)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
