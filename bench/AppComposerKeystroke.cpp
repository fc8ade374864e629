// One keystroke in the composer holding a 2,000-line draft: the key event,
// the editor's edit and resize, the conversation's draft and the composer's
// re-draw decisions (target: under 5 ms).
#include "bench/AppBenchmarkMain.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Views/Composer/HarnessComposer.h"
#include "app/Views/Composer/HarnessComposerEditor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace mirovanti;

namespace {

void sendKey(QWidget* target, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

void KeystrokeInALongDraft(benchmark::State& state)
{
    QTemporaryDir project;
    HarnessSession session(QUuid::createUuid(), project.path());
    HarnessComposer composer(session, {});
    composer.resize(640, 240);
    composer.show();
    QString draft;
    for (int line = 0; line < 2000; ++line)
        draft += QStringLiteral("line %1 of a long draft that somebody is still writing\n").arg(line);
    // Typed in, not set from outside: a draft set from outside would become an import.
    composer.editor()->setPlainText(draft);
    composer.editor()->moveCursor(QTextCursor::End);
    composer.editor()->setFocus();
    QApplication::processEvents();
    bool add = true;
    for (auto _ : state) {
        if (add)
            sendKey(composer.editor(), Qt::Key_A, QStringLiteral("a"));
        else
            sendKey(composer.editor(), Qt::Key_Backspace, QString());
        add = !add;
    }
    state.counters["draft lines"] = double(session.draft().count(QLatin1Char('\n')) + 1);
}
BENCHMARK(KeystrokeInALongDraft)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runAppBenchmarks(argc, argv);
}
