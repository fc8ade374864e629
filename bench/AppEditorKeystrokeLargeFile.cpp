// A Swift file of 400,000 UTF-16 units open in the editor: one keystroke on
// the GUI thread (target: under 16 ms) and the highlight pass after it
// (target: under 50 ms), medians.
#include "bench/AppBenchmarkMain.h"

#include "app/Editor/CodeTextView.h"
#include "app/Editor/EditorDocument.h"
#include "core/Host/LocalHost.h"

#include <QFile>
#include <QKeyEvent>

using namespace mirovanti;

namespace {

// One key typed into the view, as the window system delivers it.
void typeKey(QWidget* view, int key, const QString& text)
{
    // sendEvent delivers at once and does not take ownership, so the events can live on the stack.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(view, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(view, &release);
}

// Writes the file, opens it in a shown view and puts the cursor in the middle, so that both
// benchmarks start from the same state.
struct LargeEditorFile {
    QTemporaryDir folder;
    // Declared after the folder, so the document is destroyed before its file is removed.
    std::unique_ptr<EditorDocument> document;

    LargeEditorFile()
    {
        QByteArray source;
        const QByteArray block = "    func value(_ x: Int) -> String { return \"#\\(x)\" } // note\n";
        // A block is 62 bytes, so 6,451 of them make 399,962 and the line after the loop adds 38
        // more to reach 400,000. The text is plain ASCII, so bytes and UTF-16 units are the same
        // number.
        while (source.size() + block.size() <= 400'000)
            source += block;
        source += QByteArray(400'000 - source.size(), 'x');
        const QString path = folder.filePath(QStringLiteral("Large.swift"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(source);
        file.close();
        // The empty deleter keeps the shared pointer from deleting the shared host, which it does
        // not own.
        document = std::make_unique<EditorDocument>(path, std::shared_ptr<ProjectHost>(&LocalHost::shared(), [](ProjectHost*) {}));
        document->contentView()->resize(900, 700);
        document->contentView()->show();
        document->highlightNow();
        QTextCursor cursor = document->textView()->textCursor();
        // Position 200,000 is 50 characters into a block, just before the closing quote of its
        // string.
        cursor.setPosition(200'000);
        document->textView()->setTextCursor(cursor);
        QApplication::processEvents();
    }
};

void EditorKeystrokeLargeFile(benchmark::State& state)
{
    LargeEditorFile file;
    CodeTextView* view = file.document->textView();
    // Typing and deleting take turns, so the text does not grow with the number of iterations.
    bool add = true;
    for (auto _ : state) {
        if (add)
            typeKey(view, Qt::Key_A, QStringLiteral("a"));
        else
            typeKey(view, Qt::Key_Backspace, QString());
        // Inside the timed part, so work the keystroke leaves in the event queue counts too.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        add = !add;
    }
    state.counters["UTF-16 units"] = double(file.document->text().size());
}
BENCHMARK(EditorKeystrokeLargeFile)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void EditorKeystrokeLargeFileHighlight(benchmark::State& state)
{
    LargeEditorFile file;
    CodeTextView* view = file.document->textView();
    bool add = true;
    for (auto _ : state) {
        // The key has its own benchmark above. Here it changes the text so that the pass has
        // something new to highlight.
        state.PauseTiming();
        if (add)
            typeKey(view, Qt::Key_QuoteDbl, QStringLiteral("\""));
        else
            typeKey(view, Qt::Key_Backspace, QString());
        add = !add;
        state.ResumeTiming();
        file.document->highlightNow();
    }
}
BENCHMARK(EditorKeystrokeLargeFileHighlight)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    return runAppBenchmarks(argc, argv);
}
