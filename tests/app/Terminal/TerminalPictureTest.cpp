// Pictures of a terminal as the app shows it, light and dark, for a person to look at.
#include "app/Models/AppSettings.h"
#include "app/Terminal/AppTerminalView.h"
#include "app/Terminal/TerminalController.h"
#include "tests/support/HermeticShell.h"
#include "tests/support/TestEnvironment.h"
#include "app/Views/TerminalCard/TerminalHostView.h"
#include "tests/support/WidgetPicture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QVBoxLayout>
#include <cmath>
#include <set>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Puts terminal widgets into known states and saves images of them, first checking text or grid
// size so that no picture shows a screen that is still filling. Two tests start a real shell, type
// into it and wait for the screen's text before the next step; the others feed bytes straight to
// the screen and can check it at once. Card pictures go through one helper that switches the
// application-wide colour scheme and leaves it light. The tests that change the shared settings
// end with a call to clearStandardDefaults.
void writeFile(const QString& path, const QByteArray& bytes = "x", bool executable = false)
{
    QFile file(path);
    // ASSERT_TRUE returns from this helper only: the calling test is marked as failed but runs on
    // without the file.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

// Saves the window light and dark as <name>-light.png and <name>-dark.png.
void saveTerminalPictures(QWidget& window, TerminalController& controller, TerminalHostView& host, const QString& name)
{
    // The same live widgets are pictured twice, so the controller and the host must take up each
    // scheme before the picture is taken.
    for (const auto& [scheme, suffix] : {std::pair {ColorScheme::light, "-light"}, {ColorScheme::dark, "-dark"}}) {
        applyColorScheme(scheme);
        controller.applyAppearance();
        host.refresh();
        // An EXPECT, not an ASSERT, so that a failed save still lets the other scheme be pictured
        // and the light scheme be put back.
        EXPECT_FALSE(test::saveWidgetPicture(window, name + QLatin1String(suffix)).isEmpty());
    }
    // The scheme belongs to the whole application. The listing test takes one more picture after
    // this call and counts on it being light.
    applyColorScheme(ColorScheme::light);
}

} // namespace

TEST(TerminalPicture, ListingWithColoursAndAColouredPrompt)
{
    // It lies directly under the home directory so that \w in the prompt prints it as ~/demo, the
    // text the prompt check below looks for.
    const QString demo = QDir::homePath() + QStringLiteral("/demo");
    QDir().mkpath(demo + QStringLiteral("/src"));
    QDir().mkpath(demo + QStringLiteral("/docs"));
    writeFile(demo + QStringLiteral("/README.md"));
    writeFile(demo + QStringLiteral("/main.cpp"));
    // The one file with its execute bits set. With the directories, the archive, the image and the
    // link it gives ls several kinds of entry to colour differently.
    writeFile(demo + QStringLiteral("/build.sh"), "#!/bin/sh\n", true);
    writeFile(demo + QStringLiteral("/release.tar.gz"));
    writeFile(demo + QStringLiteral("/logo.png"));
    QFile::link(demo + QStringLiteral("/src"), demo + QStringLiteral("/latest"));

    AppSettings& settings = AppSettings::shared();
    settings.setShellPath(test::hermeticShell());
    settings.setFontName(QStringLiteral("DejaVu Sans Mono"));
    TerminalController controller(QUuid::createUuid(), QUuid::createUuid(), SessionSpec::Kind::shell(), demo,
                                  std::nullopt, std::nullopt, HarnessProvider::claude, std::nullopt, std::nullopt);
    QWidget window;
    window.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(12, 12, 12, 12);
    // The layout hands the host to the window, which deletes it. The window is declared after the
    // controller and so is destroyed first, while the controller that the host points to still
    // lives.
    auto* host = new TerminalHostView(&controller);
    layout->addWidget(host);
    window.resize(840, 300);
    window.show();
    controller.applyAppearance();
    controller.start();
    controller.termView()->setFocus();
    // As a person's shell set-up does: colours for ls, a coloured prompt, and
    // a command that shows the text styles.
    controller.termView()->send(QStringLiteral(
        "eval \"$(dircolors -b)\"; "
        "export PS1='\\[\\e[1;32m\\]dev@mirovanti\\[\\e[0m\\]:\\[\\e[1;34m\\]\\w\\[\\e[0m\\]$ '; "
        "styles() { printf '\\e[1mbold\\e[0m \\e[2mdim\\e[0m \\e[3mitalic\\e[0m \\e[4munderline\\e[0m \\e[9mstrike\\e[0m "
        "\\e[7mreverse\\e[0m \\e[31mred\\e[0m \\e[33myellow\\e[0m \\e[38;5;208m256-colour\\e[0m "
        "\\e[38;2;255;105;180mtrue-colour\\e[0m caf\\xc3\\xa9 \\xe2\\x9c\\x93 \\xf0\\x9f\\x9a\\x80\\n'; }; "
        "printf '\\033[H\\033[2J\\033]0;demo\\007'\r"));
    // Each command is typed once the prompt waits for it, as a person would. The prompt is the
    // same whoever runs the test (bash's \$ is # for root).
    const auto prompted = [&] { return controller.termView()->text().trimmed().endsWith(QStringLiteral("~/demo$")); };
    // The set-up line ends by clearing the screen and setting the title to demo. As typed, its
    // escapes are only backslash text, so the title changes when the line has run, not when it is
    // echoed. The prompt check then shows that the shell is ready for the next command.
    ASSERT_TRUE(test::waitUntil([&] { return controller.reportedTitle() == QStringLiteral("demo") && prompted(); }));
    controller.termView()->send(QStringLiteral("ls --color\r"));
    // The prompt alone would not do: it is still on the screen from before, until the echo of ls
    // arrives. The file name is not part of the typed command, so it can come only from the
    // listing.
    ASSERT_TRUE(test::waitUntil([&] { return controller.termView()->text().contains(QStringLiteral("release.tar.gz")) && prompted(); }));
    controller.termView()->send(QStringLiteral("styles\r"));
    // The typed word is just styles, so this text can come only from printf turning its \x escapes
    // into UTF-8 bytes.
    ASSERT_TRUE(test::waitUntil([&] { return controller.termView()->text().contains(QStringLiteral("café ✓")); }));

    saveTerminalPictures(window, controller, *host, QStringLiteral("terminal-ls"));
    // One more picture of the same screen, now in the light scheme and with this setting off. The
    // appearance is applied and the host refreshed again, as after a change of scheme.
    settings.setTerminalUsesAppBackground(false);
    controller.applyAppearance();
    host->refresh();
    EXPECT_FALSE(test::saveWidgetPicture(window, QStringLiteral("terminal-ls-midnight")).isEmpty());
    controller.terminate();
    test::clearStandardDefaults();
}

// A full-screen program with colours: vim with syntax colouring on a source
// file, drawn on the alternate screen.
TEST(TerminalPicture, ViShowsASourceFileInItsSyntaxColours)
{
    // A directory of its own, so that this source file does not turn up in the listing picture of
    // ~/demo.
    const QString demo = QDir::homePath() + QStringLiteral("/vi-demo");
    QDir().mkpath(demo);
    writeFile(demo + QStringLiteral("/main.cpp"), R"(// Prints a greeting for each name given.
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    const std::string greeting = "Hello";
    for (int index = 1; index < argc; ++index) {
        if (argv[index][0] == '-')
            continue; // options are not names
        std::cout << greeting << ", " << argv[index] << "!\n";
    }
    return 0;
}
)");

    AppSettings& settings = AppSettings::shared();
    settings.setShellPath(test::hermeticShell());
    settings.setFontName(QStringLiteral("DejaVu Sans Mono"));
    TerminalController controller(QUuid::createUuid(), QUuid::createUuid(), SessionSpec::Kind::shell(), demo,
                                  std::nullopt, std::nullopt, HarnessProvider::claude, std::nullopt, std::nullopt);
    QWidget window;
    window.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(12, 12, 12, 12);
    auto* host = new TerminalHostView(&controller);
    layout->addWidget(host);
    window.resize(840, 420);
    window.show();
    controller.applyAppearance();
    controller.start();
    controller.termView()->setFocus();
    // No vimrc of the machine's: syntax colouring and line numbers alone.
    controller.termView()->send(
        QStringLiteral("vim -N -u NONE -i NONE -c 'syntax on' -c 'set number ruler laststatus=2' main.cpp\r"));
    // The shell's echo of the command also holds main.cpp, but on the normal screen, so the
    // alternate screen is asked for first. The return statement stands next to the end of the
    // file: once it shows, nearly all the source has been drawn.
    ASSERT_TRUE(test::waitUntil([&] {
        const TerminalScreen& screen = controller.termView()->screen();
        return screen.alternateScreen() && screen.text().contains(QStringLiteral("return 0;"))
            && screen.text().contains(QStringLiteral("main.cpp"));
    }));
    // The keyword and the string literal have colours of their own.
    const TerminalScreen& screen = controller.termView()->screen();
    // A set, so a colour counts once however many cells use it.
    std::set<uint32_t> colours;
    for (int row = 0; row < screen.rows(); ++row) {
        for (const TerminalCell& cell : screen.screenLine(row).cells)
            colours.insert(cell.foreground.value);
    }
    // Four different foregrounds mean at least three besides that of plain text.
    EXPECT_GE(colours.size(), size_t(4));

    saveTerminalPictures(window, controller, *host, QStringLiteral("terminal-vi"));
    // Escape puts vim in normal mode whatever state it was in, and :q! leaves without writing.
    controller.termView()->send(QStringLiteral("\x1b:q!\r"));
    // Leaving the alternate screen is the sign that vim has gone and the shell's own screen is
    // back.
    ASSERT_TRUE(test::waitUntil([&] { return !controller.termView()->screen().alternateScreen(); }));
    controller.terminate();
    test::clearStandardDefaults();
}

namespace {

// A terminal card with no program: what it shows is fed to its screen.
struct FedTerminal {
    FedTerminal()
    {
        AppSettings::shared().setFontName(QStringLiteral("DejaVu Sans Mono"));
        window.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->addWidget(host);
        // The members are built before this body runs, so the controller existed before the font
        // was set; applying the appearance comes after that change.
        controller.applyAppearance();
    }
    ~FedTerminal() { test::clearStandardDefaults(); }
    TerminalView& view() { return *controller.termView(); }
    // Takes the place of a program's output. The bytes are handled within the call, so a test can
    // read the screen on its next line.
    void feed(QByteArrayView bytes) { view().session().screen().feed(bytes); }
    // The window's size for a screen of `columns` by `rows`.
    void resizeFor(int columns, int rows)
    {
        // The difference between window and view is whatever surrounds the grid, so the window
        // must have been shown and laid out before this is called. Sizes are rounded up: 80 cells
        // of 8.43 pixels need 674.4, and 674 pixels would hold only 79 whole cells.
        const QSizeF cell = view().cellSize();
        const QSize margins = window.size() - view().size();
        window.resize(int(std::ceil(cell.width() * columns)) + margins.width(),
                      int(std::ceil(cell.height() * rows)) + margins.height());
        // Lets the layout pass the new size on to the view, since callers read the column count
        // straight afterwards.
        QApplication::processEvents();
    }

    // Declared first because the host is made from its address, and so destroyed last, after the
    // window has deleted the host. It is never started.
    TerminalController controller {QUuid::createUuid(), QUuid::createUuid(), SessionSpec::Kind::shell(), QDir::homePath(),
                                   std::nullopt, std::nullopt, HarnessProvider::claude, std::nullopt, std::nullopt};
    QWidget window;
    TerminalHostView* host = new TerminalHostView(&controller);
};

} // namespace

// vttest's screen of cursor save and restore: the character set comes back
// with the cursor, so each flavour is ten alike.
TEST(TerminalPicture, VttestSaveAndRestoreCursorScreen)
{
    FedTerminal terminal;
    // Only a first size, to have a laid-out window from which resizeFor can measure the margins.
    terminal.window.resize(900, 500);
    terminal.window.show();
    terminal.resizeFor(80, 24);
    ASSERT_EQ(terminal.view().screen().columns(), 80);
    ASSERT_EQ(terminal.view().screen().rows(), 24);
    QFile file(test::fixture(QStringLiteral("terminal")) + QStringLiteral("/vttest-screen.bin"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Finds the first prompt after the heading. If either is missing the result is -1, which the
    // next check stops.
    const qsizetype end = bytes.indexOf("Push <RETURN>", bytes.indexOf("SAVE/RESTORE CURSOR"));
    ASSERT_GT(end, 0);
    // 13 is the length of "Push <RETURN>", so the feed ends just after the prompt and later bytes
    // of the file stay out.
    terminal.feed(bytes.first(end + 13));
    // The line-drawing character set turns the letter q into U+2500. Had the set not come back
    // with the cursor, letters would break the run of ten.
    EXPECT_TRUE(terminal.view().text().contains(QStringLiteral("\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500")));
    saveTerminalPictures(terminal.window, terminal.controller, *terminal.host, QStringLiteral("terminal-vttest-save-restore"));
}

// A pane that goes from side by side to single keeps a long line whole: it
// is laid out again at the wider width, nothing cut at the narrow one.
TEST(TerminalPicture, ALongLineIsLaidOutAgainWhenThePaneWidens)
{
    FedTerminal terminal;
    terminal.window.resize(900, 400);
    terminal.window.show();
    terminal.resizeFor(44, 12);
    QByteArray line;
    for (int word = 0; word < 24; ++word)
        line += "word" + QByteArray::number(word) + ' ';
    // Authors' names with decomposed accents, as other systems write them.
    terminal.feed("dev@mirovanti:~$ git log -3 --format=%an\r\nRene\xcc\x81" "e A\xcc\x8a" "ngstro\xcc\x88" "m\r\nNguye\xcc\x82\xcc\x83n "
                  "q\xcc\x81 e\xcc\xa3\xcc\x81\r\n");
    // The ten short words take 60 characters and the fourteen longer ones 98; with "end" that is
    // 161 cells, as the colour codes take none. This makes four rows at 44 columns and two at 100.
    terminal.feed("dev@mirovanti:~$ cat notes.txt\r\n\x1b[1;34m" + line + "\x1b[0mend\r\ndev@mirovanti:~$ ");
    const QString printed = terminal.view().text();
    saveTerminalPictures(terminal.window, terminal.controller, *terminal.host, QStringLiteral("terminal-side-by-side"));
    terminal.resizeFor(100, 12);
    ASSERT_EQ(terminal.view().screen().columns(), 100);
    // Rows that merely wrap are joined in text(), so the text must be equal at both widths.
    // Trimming drops blank space at the ends.
    EXPECT_EQ(terminal.view().text().trimmed(), printed.trimmed());
    // Rows 0 to 3 hold the first command, the two names and the second command, so the long line
    // starts at row 4. Its first 100 characters end inside word15, after "word1".
    EXPECT_EQ(TerminalScreen::lineText(terminal.view().screen().screenLine(4)).trimmed(),
              QString::fromLatin1(line.first(100)).trimmed());
    saveTerminalPictures(terminal.window, terminal.controller, *terminal.host, QStringLiteral("terminal-single"));
}

// A pane of one column shows the first half of each wide character, and
// widened again it shows them whole.
TEST(TerminalPicture, WideCharactersInOneColumnShowTheirFirstHalf)
{
    // A bare view with no controller: font and colours are set on it directly, and the shared
    // settings stay untouched.
    TerminalView view;
    view.setTerminalFont(QFont(QStringLiteral("DejaVu Sans Mono"), 14));
    const QSizeF cell = view.cellSize();
    view.resize(int(std::ceil(cell.width() * 30)), int(std::ceil(cell.height() * 8)));
    view.show();
    QApplication::processEvents();
    view.session().screen().feed("\r\n\r\n\r\n\xe6\x97\xa5\xe6\x9c\xac\xf0\x9f\x98\x80x");
    const QString printed = view.text().trimmed();
    // One and a half cells: only whole cells count, which leaves one column.
    view.resize(int(std::ceil(cell.width() * 1.5)), view.height());
    QApplication::processEvents();
    // Paints now, at this width, rather than at some later event.
    view.repaint();
    ASSERT_EQ(view.screen().columns(), 1);
    EXPECT_EQ(view.text().trimmed(), printed);
    for (const auto& [background, foreground, name] :
         {std::tuple {QColor(Qt::white), QColor(Qt::black), "terminal-one-column-light"},
          std::tuple {QColor(0x1e, 0x1e, 0x1e), QColor(0xdd, 0xdd, 0xdd), "terminal-one-column-dark"}}) {
        view.setBackgroundColor(background);
        view.setForegroundColor(foreground);
        EXPECT_FALSE(test::saveWidgetPicture(view, QString::fromLatin1(name)).isEmpty());
    }
    view.resize(int(std::ceil(cell.width() * 30)), view.height());
    QApplication::processEvents();
    view.repaint();
    ASSERT_EQ(view.screen().columns(), 30);
    EXPECT_EQ(view.text().trimmed(), printed);
    // The text was equal even at one column, so it cannot show that the characters are whole
    // again; the wide flag on the first cell can. Three line breaks were fed before them, hence
    // row 3.
    EXPECT_TRUE(view.screen().screenLine(3).cells[0].has(TerminalCell::wide));
}
