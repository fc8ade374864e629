// Page templates: the catalogue, applying one to a design, and the two template tools.
#include "core/Design/DesignFiles.h"
#include "core/Design/DesignLint.h"
#include "core/Design/DesignPages.h"
#include "core/Design/DesignStudioMCP.h"
#include "core/Design/DesignTemplates.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Exercises template listing, applying and the two tools on throwaway folders, by swapping the
// catalogue directory through a mutable static. SetUp points that static at a folder filled by
// addTemplate, and TearDown puts the former value back, so the fixture's tests share no files but
// do share one global. Applying copies a page from the templates folder into the artboards folder
// of the design root and records it in the page list there. The tests read both back through
// DesignFiles and DesignPages. The last test works without the fixture and points the same static
// at the resource tree.
class DesignTemplateCatalogue : public ::testing::Test {
protected:
    // Must stay above templates and root: members are initialised in declaration order, and both
    // of those call it.
    QTemporaryDir folder;
    QString templates = folder.filePath(QStringLiteral("templates"));
    // Only the existing temporary folder is made canonical, because canonicalPath gives an empty
    // string for a path that is not there yet. The design part is appended afterwards.
    QString root = QDir(folder.path()).canonicalPath() + QStringLiteral("/design");
    // The directory value found at SetUp, which may itself be unset.
    std::optional<QString> shipped;

    void SetUp() override
    {
        // Saved before the assignment below, as directory() hands out the static itself. In the
        // other order TearDown would restore the temporary folder.
        shipped = DesignTemplates::directory();
        DesignTemplates::directory() = templates;
        addTemplate("saas", "saas-landing", "SaaS landing", "desktop", R"(["Hero","Pricing"])", R"(["fade-up hero"])");
        addTemplate("mobile", "mobile-app", "Mobile app", "phone", R"(["Tabs"])", "[]");
        // These two pages already carry a device line, one agreeing with the phone record and one
        // contradicting it.
        addTemplate("mobile", "declared", "Declared", "phone", "[]", "[]", "// @device: phone\nexport default function A() {}\n");
        addTemplate("mobile", "desktop-said", "Said desktop", "phone", "[]", "[]", "// @device: desktop\nexport default function A() {}\n");
        // Shares its id with the saas record above, so a lookup by id has two candidates while the
        // listing shows both.
        addTemplate("docs", "saas-landing", "Docs twin", "desktop", "[]", "[]");
        // A record that names other folders than its own is never served.
        addTemplate("event", "stray", "Stray", "desktop", "[]", "[]", "x", "event", "elsewhere");
        // A lone brace is no JSON document, so this record cannot be read and the type news must
        // not show up anywhere.
        DesignFiles(templates).write("{", QStringLiteral("news/broken/template.json"));
        DesignFiles(root).write("{}", QStringLiteral("theme.json"));
    }
    // Runs after a failed test too, so later tests in the same process do not look for templates
    // in a deleted folder.
    void TearDown() override { DesignTemplates::directory() = shipped; }

    // Writes template.json and page.tsx below type/id. The recordType and recordID arguments
    // change what the JSON claims but not the folder, which is how the stray record sits in
    // event/stray and calls itself event/elsewhere.
    void addTemplate(const char* type, const char* id, const char* title, const char* device, const char* sections,
                     const char* motion, const char* page = "export default function Page() { return null; }\n",
                     const char* recordType = nullptr, const char* recordID = nullptr)
    {
        const QString folderPath = QStringLiteral("%1/%2/").arg(QLatin1String(type), QLatin1String(id));
        // The sections and motion texts are parsed so that they go in as arrays, not as strings.
        // The empty patternTitle is why the list tool's text ends its pattern line with an empty
        // pair of brackets.
        const Json record {{"id", recordID ? recordID : id}, {"type", recordType ? recordType : type}, {"title", title},
                           {"device", device}, {"sections", Json::parse(sections)}, {"pattern", "guide:patterns/saas.md"},
                           {"patternTitle", ""}, {"uses", {"Button"}}, {"motion", Json::parse(motion)}};
        DesignFiles(templates).write(QByteArray::fromStdString(record.dump()), folderPath + QStringLiteral("template.json"));
        DesignFiles(templates).write(page, folderPath + QStringLiteral("page.tsx"));
    }
    QString pageOf(const QString& path) { return DesignFiles(root).readText(path); }
    // The text in brackets tells an action that threw nothing from one that threw an empty
    // message. Exceptions not derived from Error pass through and fail the test.
    static QString failureOf(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const Error& error) {
            return error.message();
        }
        return QStringLiteral("(no failure)");
    }
    // Calls the tool in process on the same root as the direct calls, so both see the same
    // artboards.
    Json tool(const char* name, const Json& arguments)
    {
        return DesignStudioMCP::call(QString::fromLatin1(name), arguments, DesignStudioMCP::Context {root, {}});
    }
};

TEST_F(DesignTemplateCatalogue, ListsReadableRecordsByTypeThenId)
{
    QStringList listed;
    for (const DesignTemplate& entry : DesignTemplates::all())
        listed.append(entry.type + u'/' + entry.id);
    // Seven folders were written and five are listed: stray and broken drop out without stopping
    // the rest. Within mobile the ids are sorted, although mobile-app was written first.
    EXPECT_EQ(listed, (QStringList {"docs/saas-landing", "mobile/declared", "mobile/desktop-said", "mobile/mobile-app",
                                    "saas/saas-landing"}));
    // Types come from the records that can be served, so event and news are missing even though
    // their folders exist.
    EXPECT_EQ(DesignTemplates::types(), (QStringList {"docs", "mobile", "saas"}));
    // Of two templates with one id, the type that sorts first wins.
    EXPECT_EQ(DesignTemplates::templateFor(QStringLiteral("saas-landing"))->title, QStringLiteral("Docs twin"));
    EXPECT_EQ(DesignTemplates::templateFor(QStringLiteral("mobile-app"))->sections, QStringList {"Tabs"});
}

TEST_F(DesignTemplateCatalogue, AnUnnamedApplyNumbersTheArtboardAndListsOnePageAtTheEnd)
{
    DesignPages::write({{"Home", "artboards/home.tsx", std::nullopt}}, root);
    EXPECT_EQ(DesignTemplates::apply(QStringLiteral("mobile-app"), root), QStringLiteral("artboards/mobile-app.tsx"));
    // The plain name is taken, so a number is added starting at 2 instead of failing.
    EXPECT_EQ(DesignTemplates::apply(QStringLiteral("mobile-app"), root), QStringLiteral("artboards/mobile-app-2.tsx"));
    EXPECT_EQ(DesignTemplates::apply(QStringLiteral("mobile-app"), root), QStringLiteral("artboards/mobile-app-3.tsx"));
    // With overwrite and no name the plain file is used again, so no fourth file appears.
    EXPECT_EQ(DesignTemplates::apply(QStringLiteral("mobile-app"), root, std::nullopt, true), QStringLiteral("artboards/mobile-app.tsx"));
    // The list went from home, mobile-app, -2, -3 to home, -2, -3, mobile-app. Overwriting removes
    // the old entry for that path and appends a new one, so the entry moves to the end and is not
    // doubled.
    EXPECT_EQ(DesignPages::read(root),
              (std::vector<DesignPage> {{"Home", "artboards/home.tsx", std::nullopt},
                                        {"Mobile app", "artboards/mobile-app-2.tsx", DesignDevice::phone},
                                        {"Mobile app", "artboards/mobile-app-3.tsx", DesignDevice::phone},
                                        {"Mobile app", "artboards/mobile-app.tsx", DesignDevice::phone}}));
    // The record says phone, but the line put in front of the page uses the word mobile.
    EXPECT_EQ(pageOf(QStringLiteral("artboards/mobile-app.tsx")),
              QStringLiteral("// @device: mobile\nexport default function Page() { return null; }\n"));
}

TEST_F(DesignTemplateCatalogue, OnlyAPhonePageWithoutItsDeviceGainsTheLine)
{
    // The first page names the phone already and stays as it is. The second names the desktop, so
    // the mobile line goes above it and the old line remains. The id saas-landing resolves to the
    // docs record, a desktop template, so nothing is added.
    const std::vector<std::pair<const char*, QString>> cases {
        {"declared", "// @device: phone\nexport default function A() {}\n"},
        {"desktop-said", "// @device: mobile\n// @device: desktop\nexport default function A() {}\n"},
        {"saas-landing", "export default function Page() { return null; }\n"},
    };
    for (const auto& [id, page] : cases)
        EXPECT_EQ(pageOf(DesignTemplates::apply(QString::fromLatin1(id), root)), page) << id;
}

TEST_F(DesignTemplateCatalogue, AGivenNameIsCheckedAndATakenOneNeedsOverwrite)
{
    // Surrounding blanks, the folder and the extension are all optional, so the four spellings
    // mean one file. Overwrite is needed because the second spelling already meets the file
    // written by the first.
    for (const char* name : {" artboards/x.tsx ", "x", "x.tsx", "\tx "})
        EXPECT_EQ(DesignTemplates::apply(QStringLiteral("mobile-app"), root, QString::fromLatin1(name), true),
                  QStringLiteral("artboards/x.tsx")) << name;
    // Eighty characters is the longest name accepted; the list below shows 81 being refused.
    const QString eighty(80, u'a');
    EXPECT_EQ(DesignTemplates::apply(QStringLiteral("mobile-app"), root, eighty), QStringLiteral("artboards/") + eighty + ".tsx");
    // One name for each rule: a blank inside, a leading dash, a leading dot, a further folder, and
    // one character too many.
    for (const QString& name : {QStringLiteral("a b"), QStringLiteral("-a"), QStringLiteral(".a"), QStringLiteral("artboards/a/b"),
                                QString(81, u'a')})
        EXPECT_EQ(failureOf([&] { DesignTemplates::apply(QStringLiteral("mobile-app"), root, name); }),
                  name + QStringLiteral(" is not an artboard name: use letters, digits, - and _"));
    // Relies on x.tsx from the first loop. A name that was asked for is never numbered, unlike the
    // one derived from the id.
    EXPECT_EQ(failureOf([&] { DesignTemplates::apply(QStringLiteral("mobile-app"), root, QStringLiteral(" x ")); }),
              QStringLiteral("artboards/x.tsx already exists \u2014 pass overwrite: true to replace it, or another name"));
    // The message lists ids in catalogue order, docs first and saas last, which is why
    // saas-landing appears twice.
    EXPECT_EQ(failureOf([&] { DesignTemplates::apply(QStringLiteral("nope"), root); }),
              QStringLiteral("No template nope \u2014 templates: saas-landing, declared, desktop-said, mobile-app, saas-landing"));
    // The file was written four times under four spellings, and the refused call added nothing, so
    // one entry must remain.
    int xEntries = 0;
    for (const DesignPage& page : DesignPages::read(root))
        xEntries += page.artboard == u"artboards/x.tsx";
    EXPECT_EQ(xEntries, 1);
}

TEST_F(DesignTemplateCatalogue, AnUnreadablePagesFileFailsTheApplyAndStaysAsItWas)
{
    // Cut-off JSON. Treating it as an empty list would make the apply replace the user's pages
    // with a single entry.
    DesignFiles(root).write("{\"pages\": 3", QStringLiteral("pages.json"));
    EXPECT_NE(failureOf([&] { DesignTemplates::apply(QStringLiteral("mobile-app"), root); }), QStringLiteral("(no failure)"));
    EXPECT_EQ(DesignFiles(root).read(QStringLiteral("pages.json")), QByteArray("{\"pages\": 3"));
    // The artboard is written before the page list is updated, so it is on disk even though the
    // apply failed.
    EXPECT_TRUE(DesignFiles(root).exists(QStringLiteral("artboards/mobile-app.tsx")));
}

TEST_F(DesignTemplateCatalogue, TheListToolShowsEachTemplateAndFiltersByType)
{
    // A tool answers with an array of content parts, and the text is in the first one.
    const auto text = [&](const Json& arguments) {
        return QString::fromStdString(tool("design_template_list", arguments)[0]["text"].get<std::string>());
    };
    EXPECT_EQ(text({{"type", "saas"}}),
              QStringLiteral("Templates (1):\n- saas-landing \u2014 SaaS landing \u00B7 saas \u00B7 desktop 1200\n"
                             "  sections: Hero, Pricing\n  motion: fade-up hero\n  pattern: guide:patterns/saas.md ()\n\n"
                             "Get the pattern with design-knowledge `get <pattern>` before applying."));
    // A blank type counts as no filter.
    EXPECT_TRUE(text({{"type", " "}}).startsWith(QStringLiteral("Templates (5):\n")));
    // An empty motion list is printed as none, and the number after the device follows the device:
    // 390 for phone, 1200 for desktop.
    EXPECT_TRUE(text({{"type", "mobile"}}).contains(QStringLiteral("- mobile-app \u2014 Mobile app \u00B7 mobile \u00B7 phone 390\n"
                                                                   "  sections: Tabs\n  motion: none\n")));
    try {
        // Types are matched with their case, and an unknown one is an error that names the known
        // types, not an empty list.
        tool("design_template_list", {{"type", "Saas"}});
        // Reached when nothing was thrown; without it a missing error would pass unnoticed.
        ADD_FAILURE();
    } catch (const MCPError& error) {
        EXPECT_EQ(error.text(), QStringLiteral("No templates of type Saas \u2014 types: docs, mobile, saas"));
    }
}

TEST_F(DesignTemplateCatalogue, TheApplyToolWritesAndSaysWhatComesNext)
{
    // The id is trimmed. A name or overwrite of the wrong type is treated as not given, so 3 does
    // not become a file name and the path comes from the id.
    EXPECT_EQ(tool("design_template_apply", {{"id", " mobile-app "}, {"name", 3}, {"overwrite", "yes"}})[0]["text"],
              "Wrote artboards/mobile-app.tsx.\nNext: adapt copy, tokens and sections to brief.md; run design_lint; then "
              "design_shot mobile-app.");
    // The last case needs the file written just above. Its name equals the id, yet giving it
    // openly brings a refusal where leaving it out would bring mobile-app-2.
    for (const auto& [arguments, refusal] :
         std::vector<std::pair<Json, QString>> {{Json::object(), "id is required"},
                                                {{{"id", " "}}, "id is required"},
                                                {{{"id", "mobile-app"}, {"name", "mobile-app"}},
                                                 "artboards/mobile-app.tsx already exists \u2014 pass overwrite: true to replace "
                                                 "it, or another name"}}) {
        try {
            tool("design_template_apply", arguments);
            ADD_FAILURE() << arguments.dump();
        } catch (const MCPError& error) {
            EXPECT_EQ(error.text(), refusal);
        }
    }
}

// The templates that ship, from the source tree: one per page type the list
// tool names, each a page that passes the lint.
TEST(DesignShippedTemplates, EveryTemplateIsACleanPageFollowingAKnowledgePattern)
{
    // The macro has to expand to a string literal, because it is joined to the path behind it at
    // compile time.
    const QString resources = QStringLiteral(MIROVANTI_TEST_SOURCE_DIR "/../resources/Mirovanti_MirovantiCore.resources");
    const std::optional<QString> built = DesignTemplates::directory();
    DesignTemplates::directory() = resources + QStringLiteral("/DesignTemplates");
    const std::vector<DesignTemplate> shipped = DesignTemplates::all();
    // An exact list, so adding or removing a page type in the resources means changing this line
    // as well.
    EXPECT_EQ(DesignTemplates::types(), (QStringList {"dashboard", "docs", "e-commerce", "event", "local-business", "mobile",
                                                      "news", "portfolio", "saas"}));
    EXPECT_TRUE(DesignTemplates::templateFor(QStringLiteral("saas-landing")));
    const QString knowledge = resources + QStringLiteral("/DesignKnowledge");
    // All templates go into this one root, which lets the page list be counted at the end.
    QTemporaryDir folder;
    const QString root = QDir(folder.path()).canonicalPath();
    for (const DesignTemplate& entry : shipped) {
        SCOPED_TRACE(entry.id.toStdString());
        EXPECT_FALSE(entry.sections.isEmpty());
        EXPECT_FALSE(entry.patternTitle.isEmpty());
        // Stops the test here because the next line cuts off six characters, the length of the
        // prefix: guide:patterns/saas.md becomes patterns/saas.md.
        ASSERT_TRUE(entry.pattern.startsWith(QStringLiteral("guide:")));
        EXPECT_TRUE(QFile::exists(knowledge + u'/' + entry.pattern.mid(6)));
        const QString path = DesignTemplates::apply(entry.id, root);
        // Collected as text so that a failure prints the issues themselves and not just their
        // number.
        QStringList issues;
        // Lints the applied artboard and not the template's own file, so a device line added on
        // the way is checked too.
        for (const DesignLint::Issue& issue : DesignLint::check(DesignFiles(root).readText(path), path))
            issues.append(issue.rendered());
        EXPECT_EQ(issues, QStringList());
    }
    EXPECT_EQ(DesignPages::read(root).size(), shipped.size());
    DesignTemplates::directory() = built;
}

} // namespace
