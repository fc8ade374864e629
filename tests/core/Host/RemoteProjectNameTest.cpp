/*
 * Checks how a typed project name becomes a folder name: lower case, with runs of spaces and
 * hyphens as one hyphen, or no name at all when nothing usable is left.
 */
#include "core/Host/RemoteProjectName.h"

#include <gtest/gtest.h>

using namespace mirovanti;

TEST(RemoteProjectName, TypedNamesBecomeSafeFolderNames)
{
    struct Case {
        QString typed;
        std::optional<QString> folder;
    };
    // In the shell-like case the signs vanish and the gaps become hyphens: rm, rf and xy remain,
    // giving rm-rf-xy. A composed é is dropped whole, while a plain e followed by a combining
    // accent loses only the accent. A tab separates words; a line feed just disappears.
    const Case cases[] = {
        {QStringLiteral("My App"), QStringLiteral("my-app")},
        {QStringLiteral("My  App"), QStringLiteral("my-app")},
        {QStringLiteral("My - App"), QStringLiteral("my-app")},
        {QStringLiteral("two\twords"), QStringLiteral("two-words")},
        {QStringLiteral("Release_v2.1"), QStringLiteral("release_v2.1")},
        {QStringLiteral("...hidden"), QStringLiteral("hidden")},
        {QStringLiteral("-dash-"), QStringLiteral("dash")},
        {QStringLiteral("_x_"), QStringLiteral("_x_")},
        {QStringLiteral("  ABC  "), QStringLiteral("abc")},
        {QStringLiteral("Caf\u00e9"), QStringLiteral("caf")},
        {QStringLiteral("Cafe\u0301"), QStringLiteral("cafe")},
        {QStringLiteral("line\nbreak"), QStringLiteral("linebreak")},
        {QStringLiteral("$(rm -rf ~)/x'y"), QStringLiteral("rm-rf-xy")},
        {QStringLiteral("\u10e5\u10d0\u10e0\u10d7\u10e3\u10da\u10d8"), std::nullopt},
        {QStringLiteral(" . - . "), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RemoteProjectName::slug(c.typed), c.folder) << c.typed.toStdString();
}
