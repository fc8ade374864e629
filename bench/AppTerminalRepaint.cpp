// Repainting a full 200 × 60 terminal screen of coloured, styled text: the
// whole view drawn into an image, as an exposure or a screen switch redraws it.
// The time per iteration is one full repaint.

#include "app/Terminal/AppTerminalView.h"
#include "app/Style/TerminalTheme.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <random>

using namespace mirovanti;

namespace {

// Fills a terminal view with generated text through its session's screen, then times drawing the
// whole widget into an image of the same size. The grid size is checked before the text is fed,
// since the rows are made for that size.
void FullScreenRepaint(benchmark::State& state)
{
    AppTerminalView view;
    view.setTerminalFont(QFont(QStringLiteral("DejaVu Sans Mono"), 13));
    view.setAnsiColors(TerminalTheme::midnight().ansi);
    const QSizeF cell = view.cellSize();
    // The cast drops the fraction, so one pixel is added to keep the last column and row: a cell
    // 7.828 wide gives 1565.6, cut to 1565, then 1566.
    view.resize(int(cell.width() * 200) + 1, int(cell.height() * 60) + 1);
    view.show();
    if (view.screen().columns() != 200 || view.screen().rows() != 60)
        state.SkipWithError("the view is not 200 x 60");

    // The fixed seed yields the same screen on every run, which keeps timings comparable.
    std::mt19937 random(3);
    const char* words[] = {"src/main.cpp", "README.md", "-rw-r--r--", "1234", "error:", "warning", "ok", "caf\xc3\xa9"};
    QByteArray screen;
    for (int row = 0; row < 60; ++row) {
        QByteArray line;
        while (line.size() < 190) {
            const unsigned style = random() % 6;
            line += style == 0 ? "\x1b[1;3" + QByteArray::number(int(random() % 8)) + 'm'
                : style == 1   ? "\x1b[38;5;" + QByteArray::number(int(random() % 256)) + 'm'
                : style == 2   ? QByteArray("\x1b[4;32m")
                : style == 3   ? "\x1b[48;5;" + QByteArray::number(int(236 + random() % 4)) + 'm'
                               : QByteArray("\x1b[0m");
            line += words[random() % std::size(words)];
            line += ' ';
        }
        // The 190 counts bytes, escape sequences included, so a row stays under 200 columns and
        // does not wrap. The last row has no line break, as that would scroll the screen.
        screen += line.left(190) + "\x1b[0m" + (row < 59 ? "\r\n" : "");
    }
    view.session().screen().feed(screen);

    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        view.render(&painter);
    }
}

} // namespace

BENCHMARK(FullScreenRepaint)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv)
{
    // The final 0 keeps a platform already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
