// The canvas projects home in the built program, light and dark: reached from
// the rail, its sidebar lists the recent projects; "New project" opens the
// sheet, which takes a typed name and a location picked in the system's real
// folder dialog; "Create" makes the folder and opens the project in the
// canvas, and back on the home it is listed first.

#include "tests/app/EndToEnd/EndToEndFixture.h"

#include "app/Brisenta/BrisentaProjects.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class CanvasHomeEndToEnd : public test::EndToEndFixture, public ::testing::WithParamInterface<const char*> {};

} // namespace

TEST_P(CanvasHomeEndToEnd, ANewProjectFromTheHomeOpensInTheCanvasAndLeadsTheList)
{
    const QString appearance = QString::fromLatin1(GetParam());
    skipEngineSetup();
    // No launcher pins the canvas yet: the rail is told to.
    ASSERT_NO_FATAL_FAILURE(setDefault("mirovanti.devFeatures", true));
    ASSERT_NO_FATAL_FAILURE(setDefault("pinnedSections", Json::array({"work", "brisenta"})));
    ASSERT_NO_FATAL_FAILURE(setDefault("appAppearance", appearance.toStdString()));
    const QString designs = home.filePath(QStringLiteral("Developer/Designs"));
    {
        BrisentaStore store(home.filePath(QStringLiteral(".local/share/Mirovanti/brisenta/app.db")));
        BrisentaProjects projects(store);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        qint64 stamp = now - 3 * 24 * 3600 * 1000LL;
        projects.clock = [&] { return stamp; };
        for (const auto& [folder, name] : {std::pair {"ceramics", "Ceramics"}, std::pair {"letterpress", "Letterpress"}}) {
            QDir().mkpath(designs + u'/' + QLatin1String(folder));
            projects.add(designs + u'/' + QLatin1String(folder), QString::fromLatin1(name));
            stamp = now - 2 * 3600 * 1000LL;
        }
    }

    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.hideSidebar"),
        [&] { return note(QStringLiteral("control.rail.brisenta")).contains(u','); }))
        << contextLog().toStdString();
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.rail.brisenta"),
        [&] { return note(QStringLiteral("section")) == QLatin1String("brisenta"); }))
        << contextLog().toStdString();
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.rail.sidebar"),
        [&] { return note(QStringLiteral("sidebarColumn")) == QLatin1String("canvas"); }))
        << contextLog().toStdString();
    ASSERT_TRUE(shows(QStringLiteral("canvasHome"),
        [](const QString& listed) { return listed == QStringLiteral("RECENT · 2 | Letterpress | Ceramics"); }));

    // The sheet: a typed name, and a location typed into the real folder dialog.
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.canvas.newProject"),
        [&] { return note(QStringLiteral("sheet")) == QLatin1String("New project"); }))
        << contextLog().toStdString();
    // A card in the window, its name field taking the keys.
    focusWindow();
    type(QStringLiteral("Tide Charts"));
    EXPECT_EQ(note(QStringLiteral("control.canvas.newProject.create")), "off"); // no location yet
    QString dialog;
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.canvas.newProject.choose"),
        [&] { return !(dialog = windowTitled(QStringLiteral("Find Directory"))).isEmpty(); }));
    tool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog});
    type(designs);
    keys(QStringLiteral("Return"));
    // "Create" is pressable once the sheet has both.
    ASSERT_TRUE(shows(QStringLiteral("control.canvas.newProject.create"),
        [](const QString& at) { return at.contains(u','); }));
    ASSERT_NO_FATAL_FAILURE(saveScreenPicture(QStringLiteral("end-to-end-canvas-new-project-") + appearance));

    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.canvas.newProject.create"),
        [&] { return note(QStringLiteral("canvas")) == QLatin1String("project Tide Charts"); }));
    EXPECT_TRUE(QFileInfo(designs + QStringLiteral("/tide-charts")).isDir());
    EXPECT_EQ(note(QStringLiteral("sheet")), "none");

    // Back on the home, it leads the list.
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.canvas.back"),
        [&] { return note(QStringLiteral("canvas")) == QLatin1String("No project open"); }))
        << contextLog().toStdString();
    ASSERT_TRUE(shows(QStringLiteral("canvasHome"), [](const QString& listed) {
        return listed == QStringLiteral("RECENT · 3 | Tide Charts | Letterpress | Ceramics");
    }));
    ASSERT_NO_FATAL_FAILURE(saveSettledWindowPicture(QStringLiteral("end-to-end-canvas-home-three-") + appearance));
}

INSTANTIATE_TEST_SUITE_P(Appearances, CanvasHomeEndToEnd, ::testing::Values("light", "dark"),
                         [](const auto& info) { return std::string(info.param); });
