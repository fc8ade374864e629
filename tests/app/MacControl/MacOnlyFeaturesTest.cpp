// What exists only on macOS is refused at once, with no process started.
#include "app/MacControl/MacControl.h"
#include "app/MacControl/MacError.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

QString macOnlyRefusalOf(QFuture<QString> future)
{
    // Answered before any child could have been started and waited for.
    EXPECT_TRUE(future.isFinished());
    try {
        future.result();
    } catch (const MacError& error) {
        return error.message();
    }
    return QStringLiteral("(no error)");
}

TEST(MacOnlyFeatures, ScriptsAndShortcutsAreRefused)
{
    const QString scripts = QStringLiteral("AppleScript and JavaScript for Automation are only available on macOS.");
    EXPECT_EQ(macOnlyRefusalOf(MacControl::runScript(QStringLiteral("return 1"),
                                                     MacControl::ScriptLanguage::appleScript, 60)),
              scripts);
    EXPECT_EQ(macOnlyRefusalOf(MacControl::runScript(QStringLiteral("1"), MacControl::ScriptLanguage::javaScript, 60)),
              scripts);
    EXPECT_EQ(macOnlyRefusalOf(MacControl::runShortcut(QStringLiteral("Resize"), QStringLiteral("x"))),
              "Shortcuts are only available on macOS.");
}

} // namespace
