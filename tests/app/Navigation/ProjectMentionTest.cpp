/*
 * Checks the "@" mentions of the chat panel in the order a person uses them: finding the mention
 * at the end of the text, matching its letters against project names, and choosing a row from the
 * list. The projects are built in memory, without a store or folders on disk.
 */
#include "app/Views/PanelChat/ProjectMention.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

std::vector<Project> mentionProjects(std::initializer_list<const char*> names)
{
    std::vector<Project> out;
    for (const char* name : names) {
        Project project;
        project.name = QString::fromUtf8(name);
        // Every path contains "work", so a search that looked at paths would find every project
        // for that query.
        project.path = QStringLiteral("/work/") + project.name;
        out.push_back(project);
    }
    return out;
}

QStringList mentionNames(const std::vector<Project>& projects)
{
    QStringList out;
    for (const Project& project : projects)
        out << project.name;
    return out;
}

} // namespace

TEST(ProjectMention, FindsTheMentionTheTextEndsIn)
{
    using Mention = ProjectMention::Mention;
    // A mention starts at an "@" that opens the text or follows white space, and a later space
    // ends it. The number is the index of the "@": in "first line\n@next" the line break is at 10
    // and the "@" at 11.
    const std::pair<const char*, std::optional<Mention>> cases[] = {
        { "@", Mention { 0, {} } },
        { "see @", Mention { 4, {} } },
        { "mail me@home", std::nullopt },
        { "ask @my project", std::nullopt },
        { "ask @my", Mention { 4, QStringLiteral("my") } },
        { "@alpha @be", Mention { 7, QStringLiteral("be") } },
        { "first line\n@next", Mention { 11, QStringLiteral("next") } },
        { "no mention", std::nullopt },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ProjectMention::query(QString::fromUtf8(text)), expected) << text;
}

TEST(ProjectMention, PrefixMatchesComeFirstAndAtMostEight)
{
    const auto projects = mentionProjects({ "Beta Alpha", "Alphabet", "gamma" });
    // "Beta Alpha" was given first but has the letters only inside its name, so it comes after
    // "Alphabet".
    EXPECT_EQ(mentionNames(ProjectMention::matches(QStringLiteral("alp"), projects)),
        (QStringList { "Alphabet", "Beta Alpha" }));
    EXPECT_EQ(mentionNames(ProjectMention::matches(QStringLiteral("ALP"), mentionProjects({ "alphabet" }))),
        QStringList { "alphabet" });
    // Paths never count.
    EXPECT_TRUE(ProjectMention::matches(QStringLiteral("work"), projects).empty());
    std::vector<Project> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.push_back(mentionProjects({ "app" }).front());
    EXPECT_EQ(ProjectMention::matches(QStringLiteral("ap"), twelve).size(), 8u);
    // An empty query matches every project, still cut to eight.
    EXPECT_EQ(ProjectMention::matches(QString(), twelve).size(), 8u);
}

TEST(ProjectMention, ListChoosesTheClickedRow)
{
    std::vector<QString> chosen;
    ProjectMentionList list(mentionProjects({ "one", "two", "three" }), 0, QColor(0, 122, 255),
        [&](const Project& project) { chosen.push_back(project.name); });
    // Nothing else sizes the list here, and the click below needs the third row to lie inside it.
    list.resize(list.sizeHint());
    list.show();
    QTest::mouseClick(&list, Qt::LeftButton, {}, list.rowRect(2).center());
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0], QStringLiteral("three"));
}
