#pragma once

// Gemini's token service on loopback: records every request and answers from
// a script, one answer per request in turn (the last one repeats), and a
// token transport that sends the minting requests to it.

#include "app/Remote/PhoneCallerTransport.h"
#include "core/Net/LoopbackHttpServer.h"

#include <gtest/gtest.h>
#include <vector>

namespace mirovanti::test {

struct FakeGemini {
    struct Answer {
        int status = 200;
        QByteArray body;
    };

    FakeGemini()
        : server(
            [this](const HttpRequest& request, const HttpReply& reply) {
                requests.push_back(request);
                const Answer given
                    = answers.empty() ? Answer { 200, "{}" } : answers[std::min(requests.size(), answers.size()) - 1];
                reply.send({ .status = given.status,
                    .reason = "X",
                    .headers = { { "Content-Type", "application/json" },
                        { "Content-Length", QByteArray::number(given.body.size()) } },
                    .body = given.body });
            },
            HttpHeadVerdict::readOn)
    {
        EXPECT_TRUE(server.listen());
    }

    // The network's own transport, to this server instead of Google's.
    LiveVoiceToken::Transport transport() const
    {
        const LiveVoiceToken::Transport network = voiceTokenTransport(NetworkCallerTransport::shared());
        const quint16 port = server.port();
        return [network, port](LiveVoiceToken::Request request) {
            EXPECT_EQ(request.url.scheme(), "https");
            EXPECT_EQ(request.url.host(), LiveVoiceToken::apiHost.host());
            request.url.setScheme(QStringLiteral("http"));
            request.url.setHost(QStringLiteral("127.0.0.1"));
            request.url.setPort(port);
            return network(request);
        };
    }

    Json body(std::size_t index) const { return Json::parse(requests.at(index).body.toStdString(), nullptr, false); }

    std::vector<Answer> answers { { 200, R"({"name":"auth_tokens/minted"})" } };
    std::vector<HttpRequest> requests;
    LoopbackHttpServer server;
};

} // namespace mirovanti::test
