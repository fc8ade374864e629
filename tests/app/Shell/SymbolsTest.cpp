/*
 * Checks that symbol names resolve to images. One test gathers names by running regular
 * expressions over the text of the .cpp and .h files in app/ and core/, adds those of the storage
 * catalogue and asks hasSymbol about each, so a name that fits the patterns is covered without a
 * change here. The other renders a fixed list and the tool symbols, and counts coloured pixels to
 * prove that something is drawn.
 */
#include "core/Render/ToolStyle.h"
#include "core/Storage/StorageCatalogTable.h"
#include "app/Style/Symbols.h"
#include "tests/support/TestEnvironment.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// The symbol names the sources of app/ and core/ pass to the symbol calls or
// return from a function named for a symbol, with the file that names each.
QMap<QString, QString> symbolNamesInSources()
{
    const QString name = QStringLiteral(R"re("([a-z][a-z0-9]*(?:\.[a-z0-9]+)*)")re");
    // The name must come first in the call, bare or in QStringLiteral, with a parenthesis or brace
    // before it; a name held in a variable isn't seen.
    const QRegularExpression call(
        QStringLiteral(R"re(\b(?:symbolIcon|symbolPixmap|symbolLabel|SymbolView|hasSymbol)\s*[({]\s*(?:QStringLiteral\()?)re")
        + name);
    // Stops just after the opening brace of the body, where the brace count below begins.
    // Parameter lists with parentheses of their own don't match.
    const QRegularExpression function(QStringLiteral(R"re(\b\w*[sS]ymbol\w*\s*\([^;{}()]*\)\s*(?:const\s*)?\{)re"));
    const QRegularExpression returned(QStringLiteral(R"re(QStringLiteral\()re") + name + QStringLiteral(R"re(\))re"));
    QMap<QString, QString> names;
    const QString root = test::sourceDir() + QStringLiteral("/..");
    for (const char* folder : { "app", "core" }) {
        QDirIterator files(root + QLatin1Char('/') + QLatin1String(folder), { QStringLiteral("*.cpp"), QStringLiteral("*.h") },
            QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                ADD_FAILURE() << "cannot read " << path.toStdString();
                continue;
            }
            const QString text = QString::fromUtf8(file.readAll());
            const QString shown = path.mid(root.size() + 1);
            // A name used in several files keeps the file inserted last, which is enough to find
            // it from a failure message.
            for (const QRegularExpressionMatch& match : call.globalMatch(text))
                names.insert(match.captured(1), shown);
            for (const QRegularExpressionMatch& head : function.globalMatch(text)) {
                qsizetype end = head.capturedEnd();
                // Starts inside one open brace. For "a{b}c}" the depth goes 2, 1, 0, and end lands
                // past the last brace; an unclosed body runs to the end of the text.
                for (int depth = 1; depth > 0 && end < text.size(); ++end)
                    depth += text[end] == u'{' ? 1 : text[end] == u'}' ? -1 : 0;
                const QString body = text.mid(head.capturedEnd(), end - head.capturedEnd());
                for (const QRegularExpressionMatch& match : returned.globalMatch(body))
                    names.insert(match.captured(1), shown);
            }
        }
    }
    // A tab's state word for tests, not an image: the tab shows its spinner widget.
    names.remove(QStringLiteral("spinner"));
    return names;
}

} // namespace

TEST(Symbols, EveryNameTheSourcesAndTablesUseHasAnImage)
{
    QMap<QString, QString> names = symbolNamesInSources();
    // Many known names: a walk that finds none would pass for nothing.
    EXPECT_GT(names.size(), 80);
    EXPECT_TRUE(names.contains(QStringLiteral("magnifyingglass")));
    for (const StorageCategory& category : StorageCatalog::catalog(QStringLiteral("/home/ann")))
        names.insert(category.symbol, QStringLiteral("the storage catalogue's ") + category.id);
    for (auto it = names.begin(); it != names.end(); ++it)
        EXPECT_TRUE(hasSymbol(it.key())) << it.key().toStdString() << " (" << it.value().toStdString() << ")";
}

TEST(Symbols, EveryNameInUseHasAnImage)
{
    QStringList names {QStringLiteral("plusminus"), QStringLiteral("doc.on.doc"), QStringLiteral("checkmark"),
                       QStringLiteral("checkmark.circle.fill"), QStringLiteral("circle")};
    for (const char* tool : {"Bash", "Read", "Write", "Edit", "Grep", "Glob", "Task", "TodoWrite", "WebFetch",
                             "ToolSearch", "AskUserQuestion", "Other", "mcp__browser__x", "mcp__github__x"})
        names << ToolStyle::symbol(QString::fromLatin1(tool));
    for (const QString& name : names) {
        EXPECT_FALSE(symbolIcon(name).isNull()) << name.toStdString();
        const QImage image = symbolPixmap(name, Qt::red, 16, 2).toImage();
        // A size of 16 at a scale of 2 gives 32 pixels a side.
        ASSERT_EQ(image.size(), QSize(32, 32)) << name.toStdString();
        // Drawn in the colour asked for, and only in it.
        int inked = 0;
        // Transparent pixels are skipped. The bounds are loose by 15 because blended edge pixels
        // may be rounded on the way back from premultiplied alpha.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (const QColor c = image.pixelColor(x, y); c.alpha() > 0) {
                    ++inked;
                    EXPECT_GE(c.red(), 240) << name.toStdString();
                    EXPECT_LE(c.green(), 15) << name.toStdString();
                }
        // More than 20 of 1024 pixels: a blank image has the right size too.
        EXPECT_GT(inked, 20) << name.toStdString();
    }
    EXPECT_TRUE(symbolIcon(QStringLiteral("no.such.symbol")).isNull());
    EXPECT_TRUE(symbolPixmap(QStringLiteral("no.such.symbol"), Qt::red, 16, 1).isNull());
}
