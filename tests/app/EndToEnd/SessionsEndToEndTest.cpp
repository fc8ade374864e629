// A project's session list damaged after a clean quit, then the program
// started and its Sessions opened as a person does: both conversations are
// listed under their titles and the picker says once where the old file is.
// Pictured light and dark.
#include "tests/app/EndToEnd/EndToEndFixture.h"

namespace mirovanti::test {

namespace {

class SessionsEndToEnd : public EndToEndFixture {};

} // namespace

TEST_F(SessionsEndToEnd, ADamagedSessionListIsRebuiltFromTheConversationsAndSaidOnceInThePicker)
{
    skipEngineSetup();
    // Without a keyring the launch's notice moves the content under the places noted before it.
    ASSERT_FALSE(startDesktopKeyring().isEmpty());
    const Project project = seedProject(QStringLiteral("Atlas"));
    const QByteArray conversations = R"([
        {"id": "0a0b0c0d-0000-4000-8000-0000000000c1", "session": "claude-1", "title": "Mock side reply", "model": "opus"},
        {"id": "0a0b0c0d-0000-4000-8000-0000000000c2", "codex": "codex-1", "title": "Codex side task", "model": "gpt-5"}
    ])";
    const QString key = QStringLiteral("harnessConversations.") + uuidText(project.id);
    ASSERT_NO_FATAL_FAILURE(setDefault(key.toUtf8().constData(), {{"$data", conversations.toBase64().toStdString()}}));
    const QString sessions = home.filePath(QStringLiteral(".local/share/Mirovanti/sessions/") + uuidText(project.id));
    for (const char* appearance : {"light", "dark"}) {
        SCOPED_TRACE(appearance);
        ASSERT_NO_FATAL_FAILURE(setDefault("appAppearance", appearance));
        QDir().mkpath(sessions);
        QFile index(sessions + QStringLiteral("/index.json"));
        ASSERT_TRUE(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
        index.write(R"({"garbage": [1,2)");
        index.close();
        const QStringList before = QDir(sessions).entryList({QStringLiteral("index.json.unreadable-*")});

        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_TRUE(press(QStringLiteral("sessionsChip")));
        ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("sessionPicker")).startsWith(QLatin1String("2 sessions")); },
                                    20000))
            << contextLog().toStdString();
        const QString listed = note(QStringLiteral("sessionPicker"));
        EXPECT_TRUE(listed.contains(QLatin1String("Mock side reply")) && listed.contains(QLatin1String("Codex side task")))
            << listed.toStdString();
        QStringList kept = QDir(sessions).entryList({QStringLiteral("index.json.unreadable-*")});
        for (const QString& old : before)
            kept.removeOne(old);
        ASSERT_EQ(kept.size(), 1) << kept.join(QStringLiteral(", ")).toStdString();
        EXPECT_EQ(note(QStringLiteral("sessionsNotice")),
                  QStringLiteral("The session list could not be read and was rebuilt; the old file was kept as ")
                      + sessions + QLatin1Char('/') + kept[0] + QLatin1Char('.'));
        saveScreenPicture(QStringLiteral("end-to-end-sessions-rebuilt-") + QLatin1String(appearance));
        keys(QStringLiteral("Escape"));
        quitProgram();
    }
}

// A settings file cut short: the program starts with every setting fresh and
// says so once across the window, naming where the old file was kept.
TEST_F(SessionsEndToEnd, ADamagedSettingsFileIsKeptAsideAndSaidOnceAcrossTheWindow)
{
    skipEngineSetup();
    ASSERT_FALSE(startDesktopKeyring().isEmpty());
    seedProject(QStringLiteral("Atlas"));
    ASSERT_NO_FATAL_FAILURE(setDefault("appAppearance", "dark"));
    QFile settings(defaultsPath());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray damaged = settings.readAll().left(20);
    settings.close();
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    settings.write(damaged);
    settings.close();

    ASSERT_NO_FATAL_FAILURE(startProgram());
    const QFileInfo path(defaultsPath());
    ASSERT_TRUE(test::waitUntil([&] { return !note(QStringLiteral("settingsNotice")).isEmpty(); }, 20000))
        << contextLog().toStdString();
    const QStringList kept = QDir(path.path()).entryList({path.fileName() + QStringLiteral(".unreadable-*")});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(note(QStringLiteral("settingsNotice")),
              QStringLiteral("The settings file could not be read, so every setting started fresh. It was kept as ")
                  + path.path() + QLatin1Char('/') + kept[0] + QLatin1Char('.'));
    QFile aside(path.path() + QLatin1Char('/') + kept[0]);
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), damaged);
    ASSERT_NO_FATAL_FAILURE(saveSettledWindowPicture(QStringLiteral("end-to-end-settings-started-fresh")));
    quitProgram();
}

} // namespace mirovanti::test
