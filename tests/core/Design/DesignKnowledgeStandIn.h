#pragma once

// A loopback stand-in for one of the documentation sites the knowledge base
// downloads: fixed answers by path, every request remembered, and paths whose
// answers wait until the test releases them.

#include "core/Net/LoopbackHttpServer.h"

#include <QFile>
#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <vector>
#include <sys/stat.h>

namespace mirovanti::test {

struct SiteAnswer {
    int status = 200;
    QByteArray type = "text/markdown";
    QByteArray body;
};

class DocumentationStandIn {
public:
    DocumentationStandIn()
        : server(
            [this](const HttpRequest& request, const HttpReply& reply) {
                requests.push_back(request);
                if (held.contains(request.target)) {
                    waiting.emplace_back(request.target, reply);
                    return;
                }
                answer(request.target, reply);
            },
            HttpHeadVerdict::readOn)
    {
        EXPECT_TRUE(server.listen());
    }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.port()); }
    int count(const QString& target) const
    {
        return int(std::count_if(requests.begin(), requests.end(), [&](const HttpRequest& r) { return r.target == target; }));
    }
    // Answers the requests held so far.
    void release()
    {
        for (const auto& [target, reply] : waiting)
            answer(target, reply);
        waiting.clear();
    }

    std::map<QString, SiteAnswer> answers;
    QSet<QString> held;
    std::vector<std::pair<QString, HttpReply>> waiting;
    std::vector<HttpRequest> requests;
    LoopbackHttpServer server;

private:
    void answer(const QString& target, const HttpReply& reply) const
    {
        const auto found = answers.find(target);
        const SiteAnswer answer = found == answers.end() ? SiteAnswer {404, "text/plain", "missing"} : found->second;
        reply.send({answer.status, answer.status == 200 ? "OK" : "Failed",
                    {{"Content-Type", answer.type}, {"Content-Length", QByteArray::number(answer.body.size())}},
                    answer.body});
    }
};

// True once some process waits for the flock on the file at `path`.
inline bool someoneWaitsForLock(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    const QByteArray inode = ':' + QByteArray::number(quint64(info.st_ino)) + ' ';
    for (const QByteArray& line : locks.readAll().split('\n'))
        if (line.contains("-> FLOCK") && line.contains(inode))
            return true;
    return false;
}

} // namespace mirovanti::test
