#pragma once

// What the engine MCP tests share: a keychain stand-in for project tokens,
// the fakes' scenario and log, and waiting for an adapter's answer.

#include "core/Agent/ProjectMCPTokens.h"
#include "core/Foundation/Json.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QFuture>
#include <QMap>
#include <gtest/gtest.h>

namespace mirovanti::test {

// An in-memory stand-in for the keychain, by account.
struct TokenVault {
    QMap<QString, QString> items;
    bool failWrites = false;
    ProjectMCPTokens tokens {[this](const QString& account) -> std::optional<QString> {
                                 const auto it = items.constFind(account);
                                 return it == items.constEnd() ? std::nullopt : std::optional(*it);
                             },
                             [this](const std::optional<QString>& text, const QString& account) {
                                 if (failWrites)
                                     throw Error(QStringLiteral("The keychain is locked."));
                                 if (text)
                                     items.insert(account, *text);
                                 else
                                     items.remove(account);
                             }};
};

// The answer of an adapter's command, once it came (the event loop runs meanwhile).
template <typename T>
T awaitMCP(QFuture<T> future, int timeoutMs = 30000)
{
    EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, timeoutMs));
    return future.result();
}

// The fake engines read FAKE_SCENARIO and write FAKE_LOG; each test gets its own.
inline void useMCPFakes(const QString& folder, const Json& scenario)
{
    const QString scenarioPath = folder + QStringLiteral("/scenario.json");
    QFile file(scenarioPath);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(dumpJson(scenario));
    file.close();
    qputenv("FAKE_SCENARIO", scenarioPath.toUtf8());
    qputenv("FAKE_LOG", (folder + QStringLiteral("/engine.log")).toUtf8());
}

// The fakes' log lines of one event.
inline std::vector<Json> fakeEvents(const QString& folder, const std::string& event)
{
    std::vector<Json> out;
    QFile file(folder + QStringLiteral("/engine.log"));
    if (!file.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty()) {
            const Json entry = Json::parse(line.toStdString());
            if (entry.value("event", "") == event)
                out.push_back(entry);
        }
    return out;
}

inline QByteArray readAllOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace mirovanti::test
