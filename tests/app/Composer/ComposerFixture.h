/*
 * Builds composers over test sessions and keeps both the widgets and the texts they send. A test
 * makes a session, passes it to composer(), acts through type(), press() or the composer itself,
 * and reads the result from the sent list or the session. The sessions come from the base fixture,
 * which is torn down after the composers.
 */
#pragma once

#include "tests/app/Harness/HarnessFixture.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Views/Composer/ComposerSendButton.h"
#include "app/Views/Composer/HarnessComposer.h"
#include "app/Views/Composer/HarnessComposerEditor.h"
#include "app/Harness/Parts/HarnessTextImports.h"

#include <QApplication>
#include <QTest>

namespace mirovanti::test {

// A composer over a conversation of the fake engines, shown offscreen, that
// records what it sends.
class ComposerFixture : public HarnessFixture {
protected:
    HarnessComposer& composer(HarnessSession& session, HarnessComposer::Inputs inputs = {})
    {
        // A caller's own onSend is kept, and then nothing is recorded in the list.
        if (!inputs.onSend)
            inputs.onSend = [this](const QString& text) { sent << text; };
        composers.push_back(std::make_unique<HarnessComposer>(session, std::move(inputs)));
        HarnessComposer& made = *composers.back();
        made.resize(560, 200);
        made.show();
        // Focus and key handling depend on an active window, so the composer is activated and
        // pending events are run before it is returned.
        QApplication::setActiveWindow(&made);
        made.activateWindow();
        QApplication::processEvents();
        return made;
    }

    void TearDown() override
    {
        // Composers refer to their sessions, so they have to go first.
        composers.clear();
        HarnessFixture::TearDown();
    }

    // Types text into the editor as keystrokes.
    static void type(HarnessComposer& box, const QString& text) { QTest::keyClicks(box.editor(), text); }
    static void press(HarnessComposer& box, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(box.editor(), key, modifiers);
    }
    // Also true when the session has no imports.
    static bool prepared(HarnessSession& session)
    {
        const auto& entries = session.textImports().entries();
        return std::all_of(entries.begin(), entries.end(), [](const auto& e) { return !e.isPreparing(); });
    }

    QStringList sent;
    // Held by pointer, so references returned earlier stay valid when the vector grows.
    std::vector<std::unique_ptr<HarnessComposer>> composers;
};

} // namespace mirovanti::test
