// Parses and lays out a long agent reply the way the transcript shows it:
// 5,000 lines of headings, paragraphs, lists, tables and code.
#include "app/Views/Transcript/MarkdownText.h"

#include <QApplication>
#include <QFile>
#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

QString longReply()
{
    QFile file(QStringLiteral(MIROVANTI_TEST_SOURCE_DIR "/fixtures/markdown/reply.md"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QStringList sample = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    QStringList lines;
    while (lines.size() < 5000)
        lines += sample;
    return lines.mid(0, 5000).join(QLatin1Char('\n'));
}

// The block reader alone.
void markdownReplyParse(benchmark::State& state)
{
    const QString reply = longReply();
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownText::blocks(reply));
}
BENCHMARK(markdownReplyParse)->Unit(benchmark::kMillisecond);

void markdownReplyParseAndLayOut(benchmark::State& state)
{
    const QString reply = longReply();
    for (auto _ : state) {
        MarkdownText view(reply, 13, QFont::Normal, QColor(0, 122, 255));
        benchmark::DoNotOptimize(view.heightForWidth(640));
    }
    state.counters["blocks"] = double(MarkdownText::blocks(reply).size());
}
BENCHMARK(markdownReplyParseAndLayOut)->Unit(benchmark::kMillisecond);

// Layout again at an unchanged width measures nothing.
void markdownReplyRelayout(benchmark::State& state)
{
    MarkdownText view(longReply(), 13, QFont::Normal, QColor(0, 122, 255));
    view.heightForWidth(640);
    const int measured = view.measureCount();
    for (auto _ : state)
        benchmark::DoNotOptimize(view.heightForWidth(640));
    state.counters["extraMeasurements"] = double(view.measureCount() - measured);
}
BENCHMARK(markdownReplyRelayout)->Unit(benchmark::kMicrosecond);

// A streaming reply: a few characters more each time, laid out again.
void markdownReplyStreamingStep(benchmark::State& state)
{
    const QString reply = longReply();
    MarkdownText view(reply, 13, QFont::Normal, QColor(0, 122, 255));
    view.heightForWidth(640);
    QString text = reply;
    for (auto _ : state) {
        text += QStringLiteral(" more");
        view.setText(text);
        benchmark::DoNotOptimize(view.heightForWidth(640));
    }
}
BENCHMARK(markdownReplyStreamingStep)->Unit(benchmark::kMillisecond);

// A reply of one megabyte without a line break or a space, shown in a row.
void MarkdownReplyHugeUnbrokenLine(benchmark::State& state)
{
    const QString reply(1 << 20, u'x');
    for (auto _ : state) {
        MarkdownText view(reply, 13, QFont::Normal, QColor(0, 122, 255));
        view.resize(640, view.heightForWidth(640));
        view.show();
        view.repaint();
    }
}
BENCHMARK(MarkdownReplyHugeUnbrokenLine)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
