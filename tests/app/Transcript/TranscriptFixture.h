#pragma once

#include "tests/app/Harness/HarnessFixture.h"
#include "app/Harness/Session/HarnessSession.h"
#include "core/Session/SessionCore.h"
#include "tests/support/TestEnvironment.h"
#include "app/Views/Transcript/HarnessChatView.h"

#include <QApplication>
#include <QScrollBar>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWheelEvent>
#include <optional>

namespace mirovanti::test {

// Transcripts of conversations over the fake engines, shown offscreen.
class TranscriptFixture : public HarnessFixture {
protected:
    void TearDown() override
    {
        views.clear();
        HarnessFixture::TearDown();
    }

    HarnessChatView& chat(HarnessSession& session, QSize size = {720, 560}, qreal bottomInset = 12)
    {
        views.push_back(std::make_unique<HarnessChatView>(session, TintColor::blue, bottomInset));
        HarnessChatView& view = *views.back();
        view.resize(size);
        view.show();
        settle(view);
        return view;
    }

    // Lets queued rebuilds, layouts and the pending scroll to the end run.
    static void settle(HarnessChatView& view)
    {
        QApplication::processEvents();
        EXPECT_TRUE(waitUntil([&] { return !view.isScrollPending(); })) << "the scroll to the end never ran";
        view.flush();
        QApplication::processEvents();
        view.flush();
    }

    static QStringList recorded(const QString& name) { return fixtureLines(QStringLiteral("transcript/") + name); }

    // The engine's recorded output read into the conversation, as if it ran.
    static void replay(HarnessSession& session, const QStringList& lines)
    {
        for (const QString& line : lines)
            session.core().ingest(line);
    }

    // A wheel turned by the person over a point of the viewport (its centre
    // by default): the widget there gets it first and passes on what it
    // does not take, as with a real wheel.
    static void wheel(HarnessChatView& view, int delta, Qt::ScrollPhase phase = Qt::NoScrollPhase,
                      std::optional<QPoint> over = std::nullopt)
    {
        const QPoint at = over.value_or(view.viewport()->rect().center());
        QWidget* under = view.viewport()->childAt(at);
        QWidget* target = under ? under : view.viewport();
        QWheelEvent event(target->mapFrom(view.viewport(), QPointF(at)), view.viewport()->mapToGlobal(QPointF(at)),
                          QPoint(0, 0), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, phase, false);
        // Sent as the window system sends it (sendEvent would make it the
        // program's own, which goes to the first widget only).
        QSpontaneKeyEvent::setSpontaneous(&event);
        qApp->notify(target, &event);
        settle(view);
    }

    // Wheel movements up until the top of the transcript is in view.
    static void wheelToTop(HarnessChatView& view)
    {
        for (int n = 0; n < 5000 && view.verticalScrollBar()->value() > 0; ++n)
            wheel(view, 1200);
    }

    static HarnessItem note(const QString& id, const QString& text = QStringLiteral("note"))
    {
        return HarnessItem(id, HarnessItem::Kind::note, text);
    }

    std::vector<std::unique_ptr<HarnessChatView>> views;
};

} // namespace mirovanti::test
