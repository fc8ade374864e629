#pragma once

// A server for the add-remote-project tests: files under a folder of this
// machine, with its information, git runs and attribute answers set by the test.

#include "tests/support/FakeRemoteHost.h"

#include <QPromise>

namespace mirovanti::test {

class RemoteProjectServer : public FakeRemoteHost {
public:
    using FakeRemoteHost::FakeRemoteHost;

    // What info() answers; a promise the test keeps when set.
    std::optional<QString> projectsRoot;
    std::shared_ptr<QPromise<HostInfo>> heldInfo;
    // What `git init` answers; a real run in the folder when unset.
    std::function<QFuture<HostGitResult>()> gitAnswer;
    // What stat() answers instead of the folder's own attributes.
    std::function<QFuture<HostFileAttributes>(const QString& path)> statAnswer;

    QFuture<HostInfo> info() override
    {
        if (heldInfo)
            return heldInfo->future();
        HostInfo info(id(), id(), QStringLiteral("linux"), QStringLiteral("x86_64"), QStringLiteral("/home/dev"),
                      QStringLiteral("1.4.2"), projectsRoot);
        return QtFuture::makeReadyFuture(info);
    }
    QFuture<HostFileAttributes> stat(const QString& path) override
    {
        if (statAnswer)
            return statAnswer(path);
        return FakeRemoteHost::stat(path);
    }
    QFuture<HostGitResult> git(const QStringList& arguments, const QString& directory,
                               const QMap<QString, QString>& environment, HostTimeLimit limit = defaultRunTimeLimit) override
    {
        gitCalls << arguments.join(u' ') + QStringLiteral(" in ") + directory;
        if (gitAnswer)
            return gitAnswer();
        return LocalHost::shared().git(arguments, local(directory), environment, limit);
    }
    QStringList gitCalls;
};

inline QFuture<HostGitResult> gitExit(int code, const QByteArray& stderrText)
{
    HostGitResult result;
    result.exitCode = code;
    result.stderr = stderrText;
    return QtFuture::makeReadyFuture(result);
}

} // namespace mirovanti::test
