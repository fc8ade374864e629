// The editor's colours after the app's appearance changes while the editor
// view is not on screen.
#include "tests/app/Workspace/WorkspaceFixture.h"

#include "app/Editor/CodeTextView.h"
#include "app/Editor/EditorDocument.h"
#include "app/Editor/EditorRegistry.h"
#include "app/Editor/EditorTheme.h"
#include "app/Style/AppPalette.h"
#include "app/Views/EditorPane/EditorPaneView.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>

using namespace mirovanti;
using test::waitUntil;

namespace {

struct AppearanceSwitch {
    const char* from;
    const char* to;
};

// Each run makes one switch, since a theme could be carried over in one direction and missed in
// the other.
class EditorAppearance : public test::WorkspaceFixture, public ::testing::WithParamInterface<AppearanceSwitch> {
protected:
    // The view goes first because it shows the documents. The registry and the settings are shared
    // by the process, so files and appearance are reset here, or the next test would start with
    // them.
    void TearDown() override
    {
        view.reset();
        for (const QString& path : m_files)
            EditorRegistry::shared().close(path);
        setAppearance("light");
        test::WorkspaceFixture::TearDown();
    }

    // Storing the name and applying it are two steps; both are needed for the colours to change.
    static void setAppearance(const char* name)
    {
        AppSettings::shared().setAppAppearanceName(QLatin1String(name));
        AppSettings::shared().applyAppAppearance();
    }

    // Remembers the path so that TearDown can close the document. The file is closed when this
    // returns, so its text is on disk before an editor opens it.
    QString put(const QString& name, const QByteArray& text)
    {
        const QString path = folder() + u'/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        m_files << path;
        return path;
    }

    // The colour the highlighter gave the first character of the document's first line.
    static QColor firstTokenColor(const EditorDocument& document)
    {
        // A highlighter keeps its colours in the block's layout and not in the text's own format,
        // so they are read there. Until it has run no range starts at 0, and the invalid colour
        // returned keeps a wait going.
        const QTextBlock block = document.textView()->document()->firstBlock();
        for (const QTextLayout::FormatRange& range : block.layout()->formats())
            if (range.start == 0)
                return range.format.foreground().color();
        return {};
    }

    QStringList m_files;
};

} // namespace

TEST_P(EditorAppearance, AnEditorHiddenDuringASwitchShowsTheNewThemeOnceShown)
{
    setAppearance(GetParam().from);
    // Both texts start with a keyword, "def" and "const", so the first character's colour can be
    // compared with the theme's keyword colour.
    const QString python = put(QStringLiteral("main.py"), "def main():\n    return 1\n");
    const QString script = put(QStringLiteral("helpers.ts"), "const answer = 42;\n");
    Project project = makeProject({}, PaneLayout::single, ProjectViewMode::editor);
    project.editorFiles = { python, script };
    store.setProjects({ project });
    show();
    ASSERT_TRUE(waitUntil([&] { return view->editorPane() && view->editorPane()->isVisible(); }));
    EditorDocument* document = EditorRegistry::shared().document(current(), python);
    ASSERT_NE(document, nullptr);
    // The old theme's colour has to be in place before the switch, or the last check could pass on
    // a document that was first highlighted afterwards.
    ASSERT_TRUE(waitUntil([&] { return firstTokenColor(*document) == EditorTheme::current().keyword; }));

    store.setViewMode(ProjectViewMode::agent, projectID);
    // Leaving the editor may remove the pane or only hide it; either will do, as long as it is off
    // screen during the switch.
    ASSERT_TRUE(waitUntil([&] { return !view->editorPane() || !view->editorPane()->isVisible(); }));
    setAppearance(GetParam().to);
    // Compares two truths, so it holds for both directions: the scheme is dark exactly when the
    // target is.
    ASSERT_EQ(currentColorScheme() == ColorScheme::dark, QLatin1String(GetParam().to) == QLatin1String("dark"));
    store.setViewMode(ProjectViewMode::editor, projectID);
    ASSERT_TRUE(waitUntil([&] { return view->editorPane() && view->editorPane()->isVisible(); }));

    // Taken after the switch, so it holds the colours the editors should now have.
    const EditorTheme theme = EditorTheme::current();
    for (const QString& path : { python, script }) {
        const EditorDocument* shown = EditorRegistry::shared().document(current(), path);
        ASSERT_NE(shown, nullptr);
        // The palette has to be right as soon as the pane is visible, so it is checked without
        // waiting. Comparing names ignores how a colour is stored.
        EXPECT_EQ(shown->textView()->palette().color(QPalette::Base).name(), theme.background.name())
            << path.toStdString();
        EXPECT_EQ(shown->textView()->palette().color(QPalette::Text).name(), theme.foreground.name())
            << path.toStdString();
    }
    // Highlighting may finish after the pane appears, so this colour is waited for. The document
    // is the one fetched before the switch, which has to be recoloured in place.
    EXPECT_TRUE(waitUntil([&] { return firstTokenColor(*document) == theme.keyword; }))
        << firstTokenColor(*document).name().toStdString() << " for " << theme.keyword.name().toStdString();
    // Saving does not create folders, so a missing one would fail the check below; an existing one
    // is fine.
    QDir().mkpath(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures"));
    EXPECT_TRUE(view->grab().save(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures/editor-after-a-hidden-switch-to-")
        + QLatin1String(GetParam().to) + QStringLiteral(".png")));
}

INSTANTIATE_TEST_SUITE_P(Table, EditorAppearance,
    testing::Values(AppearanceSwitch { "light", "dark" }, AppearanceSwitch { "dark", "light" }),
    [](const testing::TestParamInfo<AppearanceSwitch>& info) {
        // Test names may hold only letters, digits and underscores; the two names joined give
        // "lightTodark" and "darkTolight".
        return std::string(info.param.from) + "To" + info.param.to;
    });
