#include "app/Meet/MeetSession.h"
#include "app/Style/AppPalette.h"
#include "app/Views/Meet/MeetControlButton.h"
#include "app/Views/Meet/MeetNotesPanel.h"
#include "app/Views/Meet/MeetPalette.h"
#include "core/Host/LocalHost.h"
#include "tests/support/WidgetPicture.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace mirovanti {
namespace {

TEST(MeetControlButtonTest, ADisabledButtonRunsNothingAndAnIconOnlyOneIsACircle)
{
    int runs = 0;
    MeetControlButton button(QStringLiteral("mic"), QString(), MeetControlButton::Style::on, false, true);
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++runs; });
    button.resize(button.sizeHint());
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    EXPECT_EQ(button.size(), QSize(44, 44));
    EXPECT_EQ(button.accessibleName(), QString());
    EXPECT_EQ(button.toolTip(), QString());
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    button.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
}

TEST(MeetControlButtonTest, AWideButtonGrowsWithItsLabel)
{
    MeetControlButton shortOne(QStringLiteral("mic"), QStringLiteral("Mute"), MeetControlButton::Style::on, true, true);
    MeetControlButton longOne(QStringLiteral("mic"), QStringLiteral("Stop sharing browser"), MeetControlButton::Style::on, true, true);
    EXPECT_EQ(shortOne.sizeHint().height(), 44);
    EXPECT_EQ(longOne.sizeHint().height(), 44);
    EXPECT_GT(longOne.sizeHint().width(), shortOne.sizeHint().width());
    EXPECT_EQ(longOne.accessibleName(), QStringLiteral("Stop sharing browser"));
    EXPECT_EQ(longOne.toolTip(), QStringLiteral("Stop sharing browser"));
}

TEST(MeetPaletteTest, TheAdaptiveAccentFollowsTheAppearance)
{
    EXPECT_EQ(MeetPalette::accentTextAdaptive(appPalette(ColorScheme::dark)).name(), QStringLiteral("#6ee7b7"));
    EXPECT_EQ(MeetPalette::accentTextAdaptive(appPalette(ColorScheme::light)).name(), QStringLiteral("#059669"));
    EXPECT_EQ(MeetPalette::stage.name(), QStringLiteral("#0e0f11"));
    EXPECT_EQ(MeetPalette::pointer.name(), QStringLiteral("#e08a6b"));
}

class MeetNotesPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        project.name = QStringLiteral("Atlas");
        project.path = dir.path();
        session = std::make_unique<MeetSession>(project,
            std::shared_ptr<ProjectHost>(&LocalHost::shared(), [](ProjectHost*) {}), true, std::nullopt,
            MeetStore { dir.path() + QStringLiteral("/meetings") });
        panel = std::make_unique<MeetNotesPanel>(*session, true);
        panel->resize(380, 420);
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    }

    QAbstractButton* rowButton(const char* name, int row)
    {
        const QList<QAbstractButton*> buttons = panel->findChildren<QAbstractButton*>(QString::fromLatin1(name));
        QList<QAbstractButton*> shown;
        for (QAbstractButton* button : buttons)
            if (button->isVisibleTo(panel.get()))
                shown << button;
        return row < shown.size() ? shown[row] : nullptr;
    }

    QTemporaryDir dir;
    Project project;
    std::unique_ptr<MeetSession> session;
    std::unique_ptr<MeetNotesPanel> panel;
};

TEST_F(MeetNotesPanelTest, EmptyNotesShowThePlaceholderAndDisableTheMenuItems)
{
    EXPECT_EQ(panel->editor()->placeholderText(), QStringLiteral("Write meeting notes…"));
    EXPECT_FALSE(panel->copyAction()->isEnabled());
    EXPECT_FALSE(panel->clearAction()->isEnabled());

    panel->editor()->setFocus();
    QTest::keyClicks(panel->editor(), QStringLiteral("  "));
    EXPECT_EQ(session->notes(), QStringLiteral("  "));
    EXPECT_TRUE(panel->copyAction()->isEnabled());
    EXPECT_TRUE(panel->clearAction()->isEnabled());

    QTest::keyClicks(panel->editor(), QStringLiteral("Ship it"));
    panel->copyAction()->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("  Ship it"));
    panel->clearAction()->trigger();
    EXPECT_EQ(session->notes(), QString());
    EXPECT_EQ(panel->editor()->toPlainText(), QString());
    EXPECT_FALSE(panel->copyAction()->isEnabled());
}

TEST_F(MeetNotesPanelTest, SuggestionsAreAddedIntoTheNotesOrDismissed)
{
    EXPECT_EQ(MeetNotesPanel::suggestionText(QStringLiteral("voice"), QStringLiteral("X")), QStringLiteral("Voice: “X”"));
    EXPECT_EQ(MeetNotesPanel::suggestionText(QStringLiteral("Voice"), QStringLiteral("X")), QStringLiteral("Voice: “X”"));
    EXPECT_EQ(MeetNotesPanel::suggestionText(QStringLiteral("VOICE"), QStringLiteral("X")), QStringLiteral("VOICE: “X”"));
    EXPECT_EQ(MeetNotesPanel::suggestionText(QString(), QStringLiteral("X")), QStringLiteral(": “X”"));

    session->setNotes(QStringLiteral("a"));
    session->proposeNote(QStringLiteral("X"), QStringLiteral("voice"));
    session->proposeNote(QStringLiteral("Y"), QStringLiteral("voice"));
    session->proposeNote(QStringLiteral("Z"), QStringLiteral("voice"));
    EXPECT_EQ(panel->suggestionTexts(),
        (QStringList { QStringLiteral("Voice: “X”"), QStringLiteral("Voice: “Y”"), QStringLiteral("Voice: “Z”") }));

    QTest::mouseClick(rowButton("meet-note-add", 0), Qt::LeftButton);
    EXPECT_EQ(session->notes(), QStringLiteral("a\nX"));
    EXPECT_EQ(panel->editor()->toPlainText(), QStringLiteral("a\nX"));

    session->setNotes(QStringLiteral("a\n"));
    ASSERT_NE(rowButton("meet-note-add", 0), nullptr);
    QTest::mouseClick(rowButton("meet-note-add", 0), Qt::LeftButton);
    EXPECT_EQ(session->notes(), QStringLiteral("a\nY"));

    QTest::mouseClick(rowButton("meet-note-dismiss", 0), Qt::LeftButton);
    EXPECT_TRUE(session->suggestedNotes().isEmpty());
    EXPECT_EQ(session->notes(), QStringLiteral("a\nY"));
    EXPECT_TRUE(panel->suggestionTexts().isEmpty());
}

TEST_F(MeetNotesPanelTest, ALongNoticeShowsThreeLinesAtMost)
{
    EXPECT_FALSE(panel->notice()->isVisibleTo(panel.get()));
    // A file where the meetings folder goes: saving fails, and says so.
    QFile blocker(dir.path() + QStringLiteral("/meetings"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    session->start();
    session->leave();
    ASSERT_TRUE(panel->notice()->isVisibleTo(panel.get()));
    EXPECT_TRUE(panel->notice()->text().startsWith(QStringLiteral("Could not save the meeting notes: ")));
    session->setNotes(QStringLiteral("Decided: ship on Friday.\nAsk Dana about the release notes."));
    session->proposeNote(QStringLiteral("Ship Friday"), QStringLiteral("voice"));
    session->proposeNote(QStringLiteral("Tell the team about the new build"), QStringLiteral("voice"));
    test::saveWidgetPictures(*panel, QStringLiteral("meet-notes-panel"));
    panel->resize(160, 420);
    QApplication::processEvents();
    EXPECT_LE(panel->notice()->height(), QFontMetrics(panel->notice()->font()).lineSpacing() * 3);
}

} // namespace
} // namespace mirovanti
