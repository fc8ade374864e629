// The desktop agent panel in the built program under a virtual X display,
// driven by xdotool as a person would: the menu's shortcut turns it on, and
// with another application's window in front and holding the keyboard, the
// pointer pushed against the middle of the right screen edge brings the
// panel out without taking the keyboard; moving away sends it back.
// Pictured light and dark.

#include "tests/app/EndToEnd/EndToEndFixture.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class AgentPanelEndToEnd : public test::EndToEndFixture {
protected:
    void TearDown() override
    {
        if (logo) {
            logo->sendSignal(SIGTERM);
            logo->waitForFinished(5000);
        }
        EndToEndFixture::TearDown();
    }

    // A plain window of another program, in front and holding the keyboard; its id.
    QString startOtherApplication()
    {
        ChildProcess::Options options;
        options.executable = QStandardPaths::findExecutable(QStringLiteral("xlogo"));
        options.arguments = { QStringLiteral("-geometry"), QStringLiteral("400x300+200+200") };
        options.environment = environment();
        logo = ChildProcess::start(options);
        QString id;
        test::waitUntil(
            [&] {
                id = tool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                              QStringLiteral("^xlogo$") })
                         .section(u'\n', 0, 0);
                return !id.isEmpty();
            },
            20000);
        if (!id.isEmpty())
            tool({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), id });
        return id;
    }

    QString focused() { return tool({ QStringLiteral("getwindowfocus") }); }

    // From off the card to the middle of the right edge.
    bool pushAgainstTheEdge()
    {
        tool({ QStringLiteral("mousemove"), QStringLiteral("600"), QStringLiteral("540") });
        tool({ QStringLiteral("mousemove"), QStringLiteral("1919"), QStringLiteral("540") });
        return test::waitUntil([&] { return panelIs("open"); }, 20000);
    }

    bool panelIs(const char* state) const { return note(QStringLiteral("agentPanel")) == QLatin1String(state); }

    std::unique_ptr<ChildProcess> logo;
};

} // namespace

TEST_F(AgentPanelEndToEnd, TheMenuTurnsItOnAndTheRightEdgeBringsItOutOverAnotherApplication)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xlogo")).isEmpty())
        SKIP_MISSING("xlogo is needed (scripts/install-deps installs x11-apps)");
    skipEngineSetup();
    for (const char* appearance : { "light", "dark" }) {
        SCOPED_TRACE(appearance);
        ASSERT_NO_FATAL_FAILURE(setDefault("appAppearance", appearance));
        ASSERT_NO_FATAL_FAILURE(setDefault("macAgentEnabled", false));
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_TRUE(test::waitUntil([&] { return panelIs("off"); }, 20000)) << contextLog().toStdString();

        // The menu's "Computer Agent": Ctrl+Alt+Shift+M here.
        for (int attempt = 0; attempt < 3 && !panelIs("closed"); ++attempt) {
            focusWindow();
            keys(QStringLiteral("ctrl+alt+shift+m"));
            test::waitUntil([&] { return panelIs("closed"); }, 10000);
        }
        ASSERT_TRUE(panelIs("closed")) << contextLog().toStdString();

        const QString other = startOtherApplication();
        ASSERT_FALSE(other.isEmpty()) << "xlogo showed no window";
        ASSERT_TRUE(test::waitUntil([&] { return focused() == other; }));

        // The top of the edge does nothing; its middle brings the panel out.
        tool({ QStringLiteral("mousemove"), QStringLiteral("1919"), QStringLiteral("100") });
        tool({ QStringLiteral("mousemove"), QStringLiteral("1000"), QStringLiteral("540") });
        EXPECT_TRUE(panelIs("closed"));
        tool({ QStringLiteral("mousemove"), QStringLiteral("1919"), QStringLiteral("540") });
        ASSERT_TRUE(test::waitUntil([&] { return panelIs("open"); }, 20000)) << contextLog().toStdString();
        EXPECT_EQ(focused(), other) << "the panel came out without taking the keyboard";
        // Onto the card, where the pointer keeps it out.
        tool({ QStringLiteral("mousemove"), QStringLiteral("1700"), QStringLiteral("540") });
        ASSERT_TRUE(
            test::waitUntil([&] { return note(QStringLiteral("agentPanel.card")) == QLatin1String("in"); }, 20000));
        saveScreenPicture(QStringLiteral("end-to-end-agent-panel-") + QLatin1String(appearance));
        EXPECT_TRUE(panelIs("open"));

        tool({ QStringLiteral("mousemove"), QStringLiteral("600"), QStringLiteral("540") });
        ASSERT_TRUE(test::waitUntil([&] { return panelIs("closed"); }, 20000)) << contextLog().toStdString();
        EXPECT_EQ(focused(), other);

        // A click in the card takes the keyboard; handing it back to the other window closes the panel,
        // though the pointer is still on the card.
        ASSERT_TRUE(pushAgainstTheEdge());
        tool({ QStringLiteral("mousemove"), QStringLiteral("1700"), QStringLiteral("540"), QStringLiteral("click"),
            QStringLiteral("1") });
        ASSERT_TRUE(test::waitUntil([&] { return focused() != other; }, 20000)) << "the click took no focus";
        tool({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), other });
        ASSERT_TRUE(test::waitUntil([&] { return panelIs("closed"); }, 20000)) << contextLog().toStdString();

        // Escape in the panel closes it.
        ASSERT_TRUE(pushAgainstTheEdge());
        tool({ QStringLiteral("mousemove"), QStringLiteral("1700"), QStringLiteral("540"), QStringLiteral("click"),
            QStringLiteral("1") });
        ASSERT_TRUE(test::waitUntil([&] { return focused() != other; }, 20000));
        tool({ QStringLiteral("key"), QStringLiteral("Escape") });
        ASSERT_TRUE(test::waitUntil([&] { return panelIs("closed"); }, 20000)) << contextLog().toStdString();

        logo->sendSignal(SIGTERM);
        ASSERT_TRUE(logo->waitForFinished(10000));
        logo.reset();
        focusWindow();
        keys(QStringLiteral("ctrl+q"));
        ASSERT_TRUE(
            test::waitUntil([&] { return note(QStringLiteral("alert")) == QLatin1String("Quit Mirovanti?"); }, 20000));
        keys(QStringLiteral("Return"));
        ASSERT_TRUE(program->waitForFinished(30000));
        program.reset();
    }
}

TEST_F(AgentPanelEndToEnd, TheSettingsPaneSwitchesItOnAndThePanelChatsWithTheAgent)
{
    skipEngineSetup();
    ASSERT_NO_FATAL_FAILURE(setDefault("mirovanti.devFeatures", true));
    for (const char* appearance : { "light", "dark" }) {
        SCOPED_TRACE(appearance);
        ASSERT_NO_FATAL_FAILURE(setDefault("appAppearance", appearance));
        ASSERT_NO_FATAL_FAILURE(setDefault("macAgentEnabled", false));
        ASSERT_NO_FATAL_FAILURE(startProgram());

        // The settings' "Computer Agent": the real pane, with the screen readable in this X11 session.
        focusWindow();
        keys(QStringLiteral("ctrl+comma"));
        ASSERT_TRUE(test::waitUntil([&] { return !note(QStringLiteral("settingsPane")).isEmpty(); }, 20000));
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("settingsRow.macAgent"), [&] {
            return note(QStringLiteral("settingsPane")) == QLatin1String("Computer Agent");
        })) << contextLog().toStdString();
        ASSERT_TRUE(test::waitUntil(
            [&] { return note(QStringLiteral("macAgentPane.screenRecording")) == QLatin1String("Granted"); }, 20000))
            << contextLog().toStdString();
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("macAgentPane.switch"), [&] { return panelIs("closed"); }))
            << contextLog().toStdString();
        saveWindowPicture(QStringLiteral("end-to-end-computer-agent-settings-") + QLatin1String(appearance));

        // Out at the edge: a click into the composer, a message, Return; the fake engine answers in the panel.
        ASSERT_TRUE(pushAgainstTheEdge()) << contextLog().toStdString();
        QString composer;
        ASSERT_TRUE(test::waitUntil(
            [&] { return (composer = note(QStringLiteral("place.agentPanel.composer"))).contains(u','); }, 20000));
        tool({ QStringLiteral("mousemove"), composer.section(u',', 0, 0), composer.section(u',', 1, 1),
            QStringLiteral("click"), QStringLiteral("1") });
        type(QStringLiteral("Open the mail"));
        keys(QStringLiteral("Return"));
        ASSERT_TRUE(test::waitUntil(
            [&] { return note(QStringLiteral("agentPanel.transcript")).contains(QLatin1String(test::fakeReply)); },
            60000))
            << contextLog().toStdString();
        EXPECT_TRUE(note(QStringLiteral("agentPanel.transcript")).startsWith(QStringLiteral("user:Open the mail")));
        saveScreenPicture(QStringLiteral("end-to-end-agent-panel-chat-") + QLatin1String(appearance));

        focusWindow();
        keys(QStringLiteral("ctrl+q"));
        ASSERT_TRUE(
            test::waitUntil([&] { return note(QStringLiteral("alert")) == QLatin1String("Quit Mirovanti?"); }, 20000));
        keys(QStringLiteral("Return"));
        ASSERT_TRUE(program->waitForFinished(30000));
        program.reset();
    }
}
