// The preview panels beside a conversation, in the built program, opened as
// a person opens them: the Browser card, Ctrl+Alt+P for the phone, the
// Design card; pictured light and, after a restart, dark. A design's page
// live in the Design panel, following its artboards.

#include "tests/app/EndToEnd/EndToEndFixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QUuid>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class PreviewPanelsEndToEnd : public test::EndToEndFixture {
protected:
    void restartDark()
    {
        program->sendSignal(SIGKILL);
        ASSERT_TRUE(program->waitForFinished(20000));
        program.reset();
        ASSERT_NO_FATAL_FAILURE(setDefault("appAppearance", "dark"));
        QFile::remove(home.filePath(QStringLiteral(".local/state/log/mirovanti/context.log")));
    }

    QImage windowPicture(const QString& name)
    {
        saveWindowPicture(name);
        return QImage(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures/") + name + QStringLiteral(".png"));
    }

    // Pictures the window once the panel's middle is drawn differently from before it opened (a dump
    // taken right after the panel is placed may still hold the last frame).
    void picturePanel(const QString& name, const QString& placeKey, const QImage& before)
    {
        const QString place = note(placeKey);
        const QPoint middle(place.section(u',', 0, 0).toInt(), place.section(u',', 1, 1).toInt());
        test::waitUntil([&] {
            const QImage now = windowPicture(name);
            // A window just made again is black until it has drawn.
            const bool drawn = !now.isNull() && now.pixel(2, 2) != qRgb(0, 0, 0);
            return now.isNull() || before.isNull() || !now.rect().contains(middle)
                || (drawn && now.pixel(middle) != before.pixel(middle));
        }, 20000);
    }

    // The open panel is placed, and the columns have stopped moving.
    ::testing::AssertionResult shownInPlace(const QString& card)
    {
        if (test::waitUntil([&] { return note(card).contains(u',') && !arranging(); }, 30000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << card.toStdString() << " is \"" << note(card).toStdString() << "\"";
    }

    ::testing::AssertionResult noteStarts(const QString& key, const QString& prefix)
    {
        if (test::waitUntil([&] { return note(key).startsWith(prefix); }, 30000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << key.toStdString() << " is \"" << note(key).toStdString() << "\"; notes:\n"
                                             << contextLog().toStdString();
    }
};

} // namespace

TEST_F(PreviewPanelsEndToEnd, TheBrowserPhoneAndDesignPanelsOpenFromTheirCardsAndKeys)
{
    seedProject(QStringLiteral("preview"));
    skipEngineSetup();
    for (const char* appearance : {"light", "dark"}) {
        SCOPED_TRACE(appearance);
        if (QLatin1String(appearance) == QLatin1String("dark"))
            ASSERT_NO_FATAL_FAILURE(restartDark());
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("preview"); }, 60000))
            << contextLog().toStdString();
        ASSERT_TRUE(widenForTheLeftColumn(QStringLiteral("Editor")));

        // Ctrl+Alt+P: the phone in its frame, the dot telling that nothing here starts a web app.
        focusWindow();
        QImage before = windowPicture(QStringLiteral("end-to-end-phone-panel-") + QLatin1String(appearance));
        keys(QStringLiteral("ctrl+alt+p"));
        ASSERT_TRUE(noteStarts(QStringLiteral("phonePanel"), QStringLiteral("iPhone 17 Pro · ")));
        EXPECT_EQ(note(QStringLiteral("phonePanel")),
                  QStringLiteral("iPhone 17 Pro · Nothing in this project starts a web app"));
        ASSERT_TRUE(shownInPlace(QStringLiteral("place.phonePanel")));
        picturePanel(QStringLiteral("end-to-end-phone-panel-") + QLatin1String(appearance),
                     QStringLiteral("place.phonePanel"), before);
        // The same keys fold it back to its card.
        keys(QStringLiteral("ctrl+alt+p"));
        ASSERT_TRUE(test::waitUntil([&] { return !note(QStringLiteral("panels")).contains(u"phone"); }, 30000))
            << contextLog().toStdString();

        // The Design card: the picker, nothing to choose in a project without designs.
        before = windowPicture(QStringLiteral("end-to-end-design-panel-") + QLatin1String(appearance));
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.card.design"),
                                    [&] { return note(QStringLiteral("designPanel")) == QLatin1String("Choose a design"); }))
            << contextLog().toStdString();
        ASSERT_TRUE(shownInPlace(QStringLiteral("place.designPanel")));
        picturePanel(QStringLiteral("end-to-end-design-panel-") + QLatin1String(appearance),
                     QStringLiteral("place.designPanel"), before);

        // The Browser card: the project's browser with its tab bar.
        before = windowPicture(QStringLiteral("end-to-end-browser-panel-") + QLatin1String(appearance));
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.card.browser"),
                                    [&] { return note(QStringLiteral("browserPanel")) == QLatin1String("tabs 1"); }))
            << contextLog().toStdString() << programErrors().toStdString();
        ASSERT_TRUE(shownInPlace(QStringLiteral("place.browserPanel")));
        picturePanel(QStringLiteral("end-to-end-browser-panel-") + QLatin1String(appearance),
                     QStringLiteral("place.browserPanel"), before);
        // A page turns the window's drawing to GL; once the panel folds, a blinking caret costs a small
        // flush again, not a composition of the whole window.
        EXPECT_TRUE(test::waitUntil([&] { return note(QStringLiteral("windowDrawing")) == QLatin1String("gl"); }, 30000))
            << contextLog().toStdString();
        focusWindow();
        keys(QStringLiteral("ctrl+alt+b"));
        ASSERT_TRUE(test::waitUntil([&] { return !note(QStringLiteral("panels")).contains(u"browser"); }, 30000))
            << contextLog().toStdString();
        EXPECT_TRUE(
            test::waitUntil([&] { return note(QStringLiteral("windowDrawing")) == QLatin1String("raster"); }, 30000))
            << contextLog().toStdString();
    }
}

TEST_F(PreviewPanelsEndToEnd, TheDesignCardShowsTheDesignLiveAndFollowsItsArtboards)
{
    seedProject(QStringLiteral("preview"));
    skipEngineSetup();
    // One design in the project's catalog, one artboard all in one colour.
    const QString design = home.filePath(QStringLiteral("Developer/preview/.mirovanti/design/landing"));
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
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("preview"); }, 60000))
        << contextLog().toStdString();
    ASSERT_TRUE(widenForTheLeftColumn(QStringLiteral("Editor")));

    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.card.design"),
                                [&] { return note(QStringLiteral("designPanel")) == QLatin1String("landing"); }))
        << contextLog().toStdString() << programErrors().toStdString();
    ASSERT_TRUE(shownInPlace(QStringLiteral("place.designPanel")));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("designPreview")) == QLatin1String("home"); }, 30000))
        << contextLog().toStdString();
    // The page itself, in its colour, in the middle of the panel.
    const QString place = note(QStringLiteral("place.designPanel"));
    const QPoint middle(place.section(u',', 0, 0).toInt(), place.section(u',', 1, 1).toInt());
    QImage shown;
    const bool coloured = test::waitUntil([&] {
        shown = windowPicture(QStringLiteral("end-to-end-design-live"));
        return !shown.isNull() && shown.rect().contains(middle) && shown.pixelColor(middle) == QColor(200, 40, 120);
    }, 60000);
    EXPECT_TRUE(coloured) << "the middle of the panel is "
                          << (shown.isNull() ? std::string("not pictured")
                                             : shown.pixelColor(middle).name().toStdString())
                          << "; " << programErrors().toStdString();

    // A second artboard written now appears without a click.
    write(design + QStringLiteral("/artboards/about.tsx"), "export default () => <div />;\n");
    EXPECT_TRUE(test::waitUntil([&] { return note(QStringLiteral("designPreview")) == QLatin1String("about, home"); }, 30000))
        << note(QStringLiteral("designPreview")).toStdString();
}

// The browser's page comes and goes with the compact sheet, and with it the window is made anew each time (drawn
// through OpenGL while the page is there): the new window keeps the keys, so the Escape that ends the sheet and
// the first click after it reach the window, not the window system.
TEST_F(PreviewPanelsEndToEnd, AfterTheBrowserSheetEndsWithEscapeTheWindowKeepsTheKeysAndTheFirstClickOpensTheBrain)
{
    seedProject(QStringLiteral("preview"));
    skipEngineSetup();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("sessionPane")) == QLatin1String("strips"); }, 60000))
        << contextLog().toStdString();
    const auto hasTheKeys = [&] {
        QString focused;
        const bool kept = test::waitUntil([&] {
            focused = tool({QStringLiteral("getwindowfocus")}).trimmed();
            return focused == findWindow();
        });
        return kept ? ::testing::AssertionSuccess()
                    : ::testing::AssertionFailure() << "the keys go to window " << focused.toStdString() << ", not to "
                                                    << window.toStdString();
    };
    const QString first = findWindow();
    ASSERT_TRUE(hasTheKeys());

    ASSERT_TRUE(clickCardUntil(QStringLiteral("Browser"),
                               [&] { return note(QStringLiteral("sessionSheet")) == QLatin1String("browser"); }))
        << contextLog().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("windowDrawing")) == QLatin1String("gl"); }, 30000));
    EXPECT_NE(findWindow(), first) << "the page made the window anew";
    EXPECT_TRUE(hasTheKeys()) << "with the page";

    keys(QStringLiteral("Escape"));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("sessionSheet")) == QLatin1String("none"); }, 30000))
        << contextLog().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("windowDrawing")) == QLatin1String("raster"); }, 30000));
    EXPECT_TRUE(hasTheKeys()) << "after the sheet";

    // One click.
    ASSERT_FALSE(clickPlace(QStringLiteral("place.composer.brain")).isEmpty());
    EXPECT_TRUE(test::waitUntil([&] { return note(QStringLiteral("brainWindow")) == QLatin1String("open"); }, 20000))
        << contextLog().toStdString();
}
