#include "core/Agent/CodebaseRAGIndex.h"
#include "core/Models/AppPaths.h"

#include <gtest/gtest.h>

#include <QFileInfo>

using namespace mirovanti;

TEST(CodebaseRAGCache, TheCacheOfARootIsNamedAfterItsPathsDigest)
{
    // The first 12 bytes of SHA-256("/home/dev/Atlas"), in lower-case hex.
    EXPECT_EQ(CodebaseRAGIndex::cacheURL("/home/dev/Atlas"),
              AppPaths::support() + "/rag/090ed1128cc9eaad1a51f834.json");
    EXPECT_NE(CodebaseRAGIndex::cacheURL("/home/dev/Atlas/.mirovanti/memory"),
              CodebaseRAGIndex::cacheURL("/home/dev/Atlas"));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(CodebaseRAGIndex::cacheURL("/x")).path())) << "only the location";
}
