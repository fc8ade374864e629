/*
 * The command line shown for a build job joins its arguments with spaces and puts single quotes
 * around those that are empty or hold characters special to a shell.
 */
#include "Agent/BuildJob.h"

#include <gtest/gtest.h>

using namespace mirovanti;

TEST(BuildJob, TheCommandLineQuotesOnlyArgumentsAShellWouldSplitOrExpand)
{
    // A single quote inside an argument closes the quoting, adds an escaped quote and opens it
    // again.
    const struct {
        QStringList args;
        QString shown;
    } cases[] = {
        {{"npm", "run", "build"}, "npm run build"},
        {{"echo", "it's here"}, R"(echo 'it'\''s here')"},
        {{"make", ""}, "make ''"},
        {{"grep", "a|b", "$HOME", "x;y", "*.cpp", "[a]", "{b}", "(c)", "<d>", "e&f", "g?", "`h`", "\"i\"", "j\\k"},
         R"(grep 'a|b' '$HOME' 'x;y' '*.cpp' '[a]' '{b}' '(c)' '<d>' 'e&f' 'g?' '`h`' '"i"' 'j\k')"},
        {{"cargo", "test\tfast", "--jobs=4", "path/to/x.rs"}, "cargo 'test\tfast' --jobs=4 path/to/x.rs"},
        {{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildJob {.args = c.args}.command(), c.shown) << c.shown.toStdString();
}
