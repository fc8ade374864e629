// Page lists, file names and index sources of the downloaded documentation.
#include "core/Design/DesignKnowledgeStore.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Checks how the links in a page list become page addresses, how those addresses become file
// paths, how an origin is replaced through the environment, and which sources the index is given.
// Each test passes in text and compares the returned list or string, order included, and serves no
// pages itself. The origin test changes an environment variable that the page filter follows too,
// so it has to unset it before it ends.
TEST(DesignKnowledgeStore, GsapPagesAreSiteAbsoluteMarkdownLinksOnOneLine)
{
    const QString list = QStringLiteral("- [Flip](/docs/v3/Plugins/Flip.md)\n- [x](/docs/a.md) and [again](/docs/a.md)\n"
                                        "- [html](/docs/b.html)\n- [split](/docs/\nc.md)\n- [far](https://other/d.md)\n"
                                        "- [space](/docs/Easing Viz.md)\n");
    // The second link to /docs/a.md adds nothing, and the .html page, the link broken over two
    // lines and the link to another host are dropped. The space in the last link is encoded as
    // %20.
    EXPECT_EQ(DesignKnowledgeStore::gsapPages(list),
              (QStringList {"https://gsap.com/docs/v3/Plugins/Flip.md", "https://gsap.com/docs/a.md",
                            "https://gsap.com/docs/Easing%20Viz.md"}));
    // The path is decoded again for the disk, so %20 in the address is a plain space in the file
    // name.
    EXPECT_EQ(DesignKnowledgeStore::gsapLocalPath(QStringLiteral("https://gsap.com/docs/Easing%20Viz.md")),
              QStringLiteral("docs/Easing Viz.md"));
    EXPECT_EQ(DesignKnowledgeStore::gsapLocalPath(QStringLiteral("https://gsap.com/docs/v3/Plugins/Flip.md")),
              QStringLiteral("docs/v3/Plugins/Flip.md"));
}

TEST(DesignKnowledgeStore, MotionPagesAreAbsoluteLinksOnItsSiteWithoutSitemaps)
{
    const QString list = QStringLiteral("[Animate](https://motion.dev/docs/animate)\n[Map](https://motion.dev/sitemap.xml)\n"
                                        "[Other](https://example.com/docs/x)\n[Again](https://motion.dev/docs/animate)\n"
                                        "[Scroll](https://motion.dev/docs/react-scroll-animations/)\n");
    EXPECT_EQ(DesignKnowledgeStore::motionPages(list),
              (QStringList {"https://motion.dev/docs/animate", "https://motion.dev/docs/react-scroll-animations/"}));
    EXPECT_EQ(DesignKnowledgeStore::motionLocalPath(QStringLiteral("https://motion.dev/docs/animate")),
              QStringLiteral("docs/animate.md"));
    // The trailing slash stays in the address but has to go before `.md` is added, or the name
    // would end in `/.md`.
    EXPECT_EQ(DesignKnowledgeStore::motionLocalPath(QStringLiteral("https://motion.dev/docs/react-scroll-animations/")),
              QStringLiteral("docs/react-scroll-animations.md"));
}

TEST(DesignKnowledgeStore, OriginsTakeOnlyHttpsOrLoopbackReplacements)
{
    const std::pair<const char*, const char*> cases[] = {
        {"http://127.0.0.1:8123", "http://127.0.0.1:8123"},
        {"http://localhost:9/", "http://localhost:9"},
        {"https://docs.example", "https://docs.example"},
        {"http://docs.example", "https://motion.dev"},
        {"ftp://127.0.0.1", "https://motion.dev"},
        {"https://docs.example/path", "https://motion.dev"},
        {"not an address", "https://motion.dev"},
    };
    for (const auto& [value, origin] : cases) {
        qputenv("MIROVANTI_DESIGN_KNOWLEDGE_MOTION_ORIGIN", value);
        EXPECT_EQ(DesignKnowledgeStore::motionOrigin(), QString::fromUtf8(origin)) << value;
    }
    qputenv("MIROVANTI_DESIGN_KNOWLEDGE_MOTION_ORIGIN", "http://127.0.0.1:8123");
    // The page filter follows the replaced origin: the link to motion.dev, which passes by
    // default, is now a foreign one.
    EXPECT_EQ(DesignKnowledgeStore::motionPages(QStringLiteral("[a](http://127.0.0.1:8123/docs/a) [b](https://motion.dev/docs/b)")),
              QStringList {"http://127.0.0.1:8123/docs/a"});
    qunsetenv("MIROVANTI_DESIGN_KNOWLEDGE_MOTION_ORIGIN");
    EXPECT_EQ(DesignKnowledgeStore::motionOrigin(), QStringLiteral("https://motion.dev"));
}

TEST(DesignKnowledgeStore, SourcesNameTheGuidesOnlyWhenThereAreAny)
{
    using Source = DesignKnowledgeIndex::Source;
    const Source gsap {"/c/gsap", "gsap", QStringLiteral("https://gsap.com/"), true};
    const Source motion {"/c/motion", "motion", QStringLiteral("https://motion.dev/"), true};
    // Without a guides folder the two downloaded sources stand alone. With one, the guide source
    // comes first.
    EXPECT_EQ(DesignKnowledgeStore::sources(QStringLiteral("/c"), std::nullopt), (std::vector<Source> {gsap, motion}));
    EXPECT_EQ(DesignKnowledgeStore::sources(QStringLiteral("/c"), QStringLiteral("/g")),
              (std::vector<Source> {{"/g", "guide", std::nullopt, false}, gsap, motion}));
}

} // namespace
