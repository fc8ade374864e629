// The core resource folders beside the executable.
#include "core/Design/DesignResources.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

TEST(DesignResources, FoldersResolveBesideTheBuiltExecutable)
{
    const std::optional<QString> bundle = DesignResources::packagedBundle(QStringLiteral(MIROVANTI_BINARY_DIR "/mirovanti"));
    ASSERT_TRUE(bundle);
    EXPECT_EQ(*bundle, QStringLiteral(MIROVANTI_BINARY_DIR "/Mirovanti_MirovantiCore.resources"));
    for (const char* name : {"DesignRuntime", "DesignTemplates", "DesignKnowledge"})
        EXPECT_EQ(DesignResources::directory(QLatin1String(name), bundle), *bundle + '/' + QLatin1String(name)) << name;
    EXPECT_EQ(DesignResources::directory(QStringLiteral("Missing"), bundle), std::nullopt);
}

TEST(DesignResources, AnExecutableWithoutTheFolderHasNone)
{
    QTemporaryDir folder;
    const std::optional<QString> bundle = DesignResources::packagedBundle(folder.path() + QStringLiteral("/mirovanti"));
    EXPECT_EQ(bundle, std::nullopt);
    EXPECT_EQ(DesignResources::directory(QStringLiteral("DesignTemplates"), bundle), std::nullopt);
    // The test program itself has no resource folder beside it.
    EXPECT_EQ(DesignResources::directory(QStringLiteral("DesignTemplates")), std::nullopt);
}

} // namespace
