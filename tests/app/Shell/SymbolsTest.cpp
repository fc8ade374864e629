#include "core/Render/ToolStyle.h"
#include "app/Style/Symbols.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace mirovanti;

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
        ASSERT_EQ(image.size(), QSize(32, 32)) << name.toStdString();
        // Drawn in the colour asked for, and only in it.
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (const QColor c = image.pixelColor(x, y); c.alpha() > 0) {
                    ++inked;
                    EXPECT_GE(c.red(), 240) << name.toStdString();
                    EXPECT_LE(c.green(), 15) << name.toStdString();
                }
        EXPECT_GT(inked, 20) << name.toStdString();
    }
    EXPECT_TRUE(symbolIcon(QStringLiteral("no.such.symbol")).isNull());
    EXPECT_TRUE(symbolPixmap(QStringLiteral("no.such.symbol"), Qt::red, 16, 1).isNull());
}
