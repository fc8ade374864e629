// The Claude accounts window as a person reaches it: its shortcut, a name
// typed into its field, and the account kept after quitting.

#include "tests/app/EndToEnd/EndToEndFixture.h"

#include <QDirIterator>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class AccountsEndToEnd : public test::EndToEndFixture {
protected:
    // The Claude profile list as the user defaults keep it (data, in base64).
    QByteArray storedClaudeProfiles() const
    {
        QDirIterator files(home.filePath(QStringLiteral(".config")), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const Json stored = Json::parse(file.readAll().toStdString(), nullptr, false);
            if (stored.is_object() && stored.contains("claudeProfiles"))
                return QByteArray::fromBase64(
                    QByteArray::fromStdString(stored["claudeProfiles"].value("$data", std::string())));
        }
        return {};
    }
};

} // namespace

TEST_F(AccountsEndToEnd, TheShortcutOpensTheClaudeAccountsWhereANewAccountIsAddedAndKept)
{
    skipEngineSetup();
    startProgram();
    focusWindow();
    keys(QStringLiteral("ctrl+alt+shift+a"));
    QString accounts;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            accounts = tool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Claude Accounts$")})
                           .section(u'\n', 0, 0);
            return !accounts.isEmpty();
        },
        30000))
        << "no Claude Accounts window; notes:\n" << contextLog().toStdString();
    ASSERT_TRUE(test::waitUntil(
        [&] { return note(QStringLiteral("accounts")) == QLatin1String("Claude Accounts: Default"); }, 20000))
        << contextLog().toStdString();

    // The name field has the window's first focus.
    tool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), accounts});
    type(QStringLiteral("Work"));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(test::waitUntil(
        [&] { return note(QStringLiteral("accounts")) == QLatin1String("Claude Accounts: Default, Work"); }, 20000))
        << contextLog().toStdString();
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const QString sheet = note(QStringLiteral("sheet"));
            return !sheet.isEmpty() && sheet != QLatin1String("none");
        },
        20000))
        << "no sign-in sheet; notes:\n" << contextLog().toStdString();
    // The sheet is a card over the accounts window, which has the keys: Escape goes to it.
    keys(QStringLiteral("Escape"));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("sheet")) == QLatin1String("none"); }, 20000))
        << contextLog().toStdString();

    focusWindow();
    keys(QStringLiteral("ctrl+q"));
    ASSERT_TRUE(
        test::waitUntil([&] { return note(QStringLiteral("alert")) == QLatin1String("Quit Mirovanti?"); }, 20000));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(program->waitForFinished(30000)) << "the program did not quit";
    const QByteArray stored = storedClaudeProfiles();
    EXPECT_TRUE(stored.contains("\"Work\"")) << stored.toStdString();
}
