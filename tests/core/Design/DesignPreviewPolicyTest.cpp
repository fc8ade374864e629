/*
 * Checks the text of the Content-Security-Policy and its insertion into a page as a meta element.
 * The first test splits the policy into directives and looks at their sources. The second finds
 * the inserted element and compares the text on both sides of it, so a page has to come through
 * otherwise unchanged.
 */
#include "core/Design/DesignPreviewPolicy.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Ends where the policy text begins, so the search does not depend on what the policy says.
const QByteArray meta = QByteArrayLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"");

} // namespace

TEST(DesignPreviewPolicy, AllowsOnlyThePreviewsOwnSchemeForEveryWayOut)
{
    // Entries are compared whole, so one more source in a listed directive would fail the test.
    const QStringList directives = DesignPreviewPolicy::contentSecurityPolicy().split(QStringLiteral("; "));
    for (const char* name : {"default-src", "connect-src", "img-src", "media-src", "font-src", "frame-src",
                             "worker-src", "form-action"})
        EXPECT_TRUE(directives.contains(QString::fromLatin1(name) + QStringLiteral(" designrt: data: blob:"))) << name;
    // Scripts and styles may name only the two addresses the profile answers from shipped copies.
    for (const QString& directive : directives)
        for (const QString& source : directive.split(u' ').mid(1))
            if (source.startsWith(QStringLiteral("http")))
                EXPECT_TRUE(source == QStringLiteral("https://cdn.tailwindcss.com/3.4.10")
                            || source == QStringLiteral("https://fonts.googleapis.com"))
                    << directive.toStdString();
}

TEST(DesignPreviewPolicy, TheMetaComesFirstInTheHeadBeforeAnythingThatLoads)
{
    struct Case {
        QByteArray html;
        QByteArray before; // what precedes the meta
        QByteArray after; // what follows it
    };
    // Tag names match in any case and attributes stay, as <HEAD lang> shows, while <header> must
    // not be taken for a head although it begins with the same letters.
    const std::vector<Case> cases {
        {"<!doctype html>\n<html data-x=\"1\">\n<HEAD lang=\"en\">\n<script>1</script></head>",
         "<!doctype html>\n<html data-x=\"1\">\n<HEAD lang=\"en\">", "\n<script>1</script></head>"},
        // A document without a head gets one, and keeps its doctype first.
        {"<!DOCTYPE html>\n<header>no head</header><script>1</script>", "<!DOCTYPE html><head>",
         "</head>\n<header>no head</header><script>1</script>"},
        {"<p>bare</p>", "<head>", "</head><p>bare</p>"},
    };
    for (const Case& c : cases) {
        const QByteArray served = DesignPreviewPolicy::withPolicy(c.html);
        const qsizetype at = served.indexOf(meta);
        ASSERT_GE(at, 0) << c.html.toStdString();
        EXPECT_EQ(served.left(at), c.before);
        // The first closing bracket after the start ends the element, which holds as long as the
        // policy contains none itself.
        const qsizetype end = served.indexOf('>', at) + 1;
        EXPECT_EQ(served.mid(end), c.after);
        EXPECT_EQ(served.count(meta), 1);
    }
}
