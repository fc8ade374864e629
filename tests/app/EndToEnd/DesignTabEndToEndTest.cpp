// A Work project's Design tab as a new user meets it: the built program under
// a virtual display with a home of its own. The project holds one design with
// one artboard of a known colour; the tab lists it as a card, opening the card
// shows the artboard live in the studio, and the next start reopens it.

#include "tests/app/EndToEnd/EndToEndFixture.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class DesignTabEndToEnd : public test::EndToEndFixture {
protected:
    QImage windowPicture(const QString& name)
    {
        saveWindowPicture(name);
        return QImage(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures/") + name + QStringLiteral(".png"));
    }

    // The artboard's colour at the middle of the live preview, once it is drawn.
    ::testing::AssertionResult showsTheArtboard(const QString& picture)
    {
        QImage shown;
        QPoint middle;
        const bool coloured = test::waitUntil(
            [&] {
                const QString place = note(QStringLiteral("place.designArtboard"));
                if (!place.contains(u','))
                    return false;
                middle = QPoint(place.section(u',', 0, 0).toInt(), place.section(u',', 1, 1).toInt());
                shown = windowPicture(picture);
                return !shown.isNull() && shown.rect().contains(middle) && shown.pixelColor(middle) == QColor(200, 40, 120);
            },
            90000);
        if (coloured)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
            << "the middle of the preview is "
            << (shown.isNull() ? std::string("not pictured") : shown.pixelColor(middle).name().toStdString()) << "; "
            << contextLog().toStdString() << programErrors().toStdString();
    }
};

} // namespace

TEST_F(DesignTabEndToEnd, TheDesignTabListsTheDesignOpensItLiveAndReopensItAfterARestart)
{
    seedProject(QStringLiteral("Atlas"));
    skipEngineSetup();
    // One design in the project's catalog, one artboard all in one colour.
    const QString design = home.filePath(QStringLiteral("Developer/Atlas/.mirovanti/design/landing"));
    ASSERT_TRUE(QDir().mkpath(design + QStringLiteral("/artboards")));
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write(design + QStringLiteral("/design.json"),
          QStringLiteral(R"({"created":"2025-02-01T00:00:00Z","device":"desktop","id":"%1","name":"landing","updated":"2025-02-01T00:00:00Z"})")
              .arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
              .toUtf8());
    write(design + QStringLiteral("/artboards/home.tsx"),
          "export default function Home() {\n"
          "  return <div style={{ height: \"100vh\", background: \"rgb(200, 40, 120)\" }} />;\n"
          "}\n");
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("Atlas"); }, 60000))
        << contextLog().toStdString();
    focusWindow();

    // The tab shows the project's designs as cards, never a placeholder.
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.workTab.Design"),
                                [&] { return note(QStringLiteral("designProjects")) == QLatin1String("landing"); }))
        << note(QStringLiteral("designProjects")).toStdString() << "\n" << contextLog().toStdString()
        << programErrors().toStdString();
    ASSERT_NO_FATAL_FAILURE(saveWindowPicture(QStringLiteral("end-to-end-design-tab-projects")));

    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.designCard.landing"), [&] {
        return note(QStringLiteral("designStudioPane")) == QLatin1String("artboards/home.tsx");
    })) << note(QStringLiteral("designStudioPane")).toStdString() << "\n" << contextLog().toStdString();
    EXPECT_TRUE(showsTheArtboard(QStringLiteral("end-to-end-design-tab-studio")));

    // Quit and start again: the tab and the design come back by themselves.
    program->sendSignal(SIGTERM);
    ASSERT_TRUE(program->waitForFinished(30000));
    program.reset();
    QFile::remove(home.filePath(QStringLiteral(".local/state/log/mirovanti/context.log")));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(test::waitUntil(
        [&] { return note(QStringLiteral("designStudioPane")) == QLatin1String("artboards/home.tsx"); }, 90000))
        << note(QStringLiteral("designStudioPane")).toStdString() << "\n" << contextLog().toStdString()
        << programErrors().toStdString();
    EXPECT_TRUE(showsTheArtboard(QStringLiteral("end-to-end-design-tab-reopened")));
}
