// Cutting a path to a width: at its separators, keeping its ends.

#include "core/Foundation/PathText.h"

#include <gtest/gtest.h>

using namespace mirovanti;

TEST(PathText, AMiddleCutFallsAtSeparators)
{
    // One unit per character, so a width is a count of characters.
    const auto characters = [](const QString& text) { return qreal(text.size()); };
    struct Case {
        const char* path;
        qreal width;
        const char* shown;
    };
    const Case cases[] = {
        {"~/Developer/cutoff", 40, "~/Developer/cutoff"},
        {"~/Developer/clients/northwind/storefront", 30, "~/…/northwind/storefront"},
        {"~/Developer/clients/northwind/storefront", 16, "~/…/storefront"},
        {"/srv/projects/clients/northwind/storefront", 28, "/srv/…/northwind/storefront"},
        // Too narrow for the first folder: the last one alone; the view cuts its end.
        {"~/Developer/clients/northwind/storefront", 8, "…/storefront"},
        {"storefront-with-a-long-name", 10, "storefront-with-a-long-name"},
        {"~/storefront-with-a-long-name", 10, "~/storefront-with-a-long-name"},
    };
    for (const Case& c : cases) {
        const QString shown = middleCutPath(QString::fromUtf8(c.path), c.width, characters);
        EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.path << " in " << c.width;
    }
}

TEST(PathText, AHeadCutKeepsTheLastFolders)
{
    const auto characters = [](const QString& text) { return qreal(text.size()); };
    struct Case {
        const char* path;
        qreal width;
        const char* shown;
    };
    const Case cases[] = {
        {"~/Developer/cutoff", 40, "~/Developer/cutoff"},
        {"~/Developer/clients/northwind/storefront", 30, "…/clients/northwind/storefront"},
        {"~/Developer/clients/northwind/storefront", 22, "…/northwind/storefront"},
        {"/srv/projects/clients/northwind/storefront", 14, "…/storefront"},
        // Too narrow for the last folder: it alone; the view cuts it further.
        {"~/Developer/clients/northwind/storefront", 8, "…/storefront"},
        {"/srv/projects/storefront", 21, "…/projects/storefront"},
        {"/srv/projects/storefront", 20, "…/storefront"},
        {"storefront-with-a-long-name", 10, "storefront-with-a-long-name"},
    };
    for (const Case& c : cases) {
        const QString shown = headCutPath(QString::fromUtf8(c.path), c.width, characters);
        EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.path << " in " << c.width;
    }
}
