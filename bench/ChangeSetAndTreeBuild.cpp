// The change set and folder tree of a repository of 100,000 tracked paths
// with 1,000 changes, built as the Changes model builds them off the GUI
// thread after each refresh (target: under 150 ms, median).
#include "core/Git/ChangeSet.h"
#include "core/Git/FileTreeNode.h"

#include <QString>
#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

// Composes listings in the form Git prints them, then times the way from that text to the finished
// tree. Parsing, merging and tree building all fall inside the loop, while composing the text does
// not. Untracked paths are parsed once and used twice, for the merge and for the tree.
struct ChangeSetListings {
    QString numstat;
    QString nameStatus;
    QString untracked;
    QString tracked;
};

ChangeSetListings changeSetListings()
{
    ChangeSetListings listings;
    QStringList tracked;
    // The three numbers split the index without overlap, so paths are unique: 4365 gives module4,
    // component7, file15.
    for (int i = 0; i < 100000; ++i)
        tracked << QStringLiteral("packages/module%1/src/component%2/file%3.ts").arg(i / 1000).arg(i / 50 % 20).arg(i % 50);
    listings.tracked = tracked.join(QLatin1Char('\n')) + QLatin1Char('\n');
    QStringList numstat, nameStatus, untracked;
    for (int i = 0; i < 1000; ++i) {
        // A step of 97 spreads the changes over the modules; the last index, 999 * 97 = 96,903,
        // stays within the list.
        const QString& path = tracked[i * 97];
        numstat << QStringLiteral("%1\t%2\t%3").arg(i % 40).arg(i % 7).arg(path);
        // The same path goes into both listings, so each change has its line counts and its status
        // to merge.
        nameStatus << QStringLiteral("M\t%1").arg(path);
    }
    for (int i = 0; i < 50; ++i)
        untracked << QStringLiteral("scratch/note%1.md").arg(i);
    listings.numstat = numstat.join(QLatin1Char('\n'));
    listings.nameStatus = nameStatus.join(QLatin1Char('\n'));
    listings.untracked = untracked.join(QLatin1Char('\n'));
    return listings;
}

void ChangeSetAndTreeBuild(benchmark::State& state)
{
    const ChangeSetListings listings = changeSetListings();
    for (auto _ : state) {
        const QStringList untracked = ChangeSetParser::listedPaths(listings.untracked);
        const std::vector<ChangedFile> files = ChangeSetParser::merge(
            ChangeSetParser::parseNumstat(listings.numstat), ChangeSetParser::parseNameStatus(listings.nameStatus), untracked);
        // The tree covers 100,050 paths, as the 50 untracked ones are not among the tracked.
        const std::vector<FileTreeNode> tree = FileTreeNode::build(ChangeSetParser::listedPaths(listings.tracked) + untracked, files);
        benchmark::DoNotOptimize(tree.data());
    }
}
BENCHMARK(ChangeSetAndTreeBuild)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
