// The real codex, one `codex exec --json` process per turn as the broker
// launches it, pointed at the stand-in's Responses API through a model
// provider of its own; every line goes through the session core.

#include "tests/core/RealPeer/RealPeerFixture.h"

#include <QRegularExpression>

#include <QTemporaryDir>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

class CodexPeer : public RealPeerFixture {
protected:
    CodexPeer()
        : RealPeerFixture(QStringLiteral("codex"), HarnessProvider::codex)
    {
    }

    // The rows other than notes.
    QStringList rowsWithoutNotes() const
    {
        QStringList out;
        for (const HarnessItem& row : conversation->host.rows)
            if (row.kind() != HarnessItem::Kind::note)
                out << describe(row);
        return out;
    }

    // codex keeps helper files in its home and will not keep them under the
    // system temporary folder.
    QTemporaryDir codexHome { QStringLiteral(MIROVANTI_BINARY_DIR "/realpeer/codex-home-XXXXXX") };
};

TEST_F(CodexPeer, TwoTurnsResumeTheThread)
{
    ASSERT_TRUE(script(Json::array({ { { "text", "Codex here." } },
        { { "tool", { { "name", "exec_command" }, { "input", { { "cmd", "echo codex-ran-$((6*7))" } } } } } },
        { { "text", "It printed codex-ran-42." } } })));
    ASSERT_TRUE(codexHome.isValid());
    conversation->start(codexLaunch(cli, project, codexHome.path(), standIn->url()));

    ASSERT_TRUE(conversation->send(QStringLiteral("Say hi")));
    ASSERT_TRUE(conversation->waitForTurnEnds(1)) << conversation->printed();
    EXPECT_EQ(conversation->turnEnds(), QStringList { "completed" });
    const std::optional<QString> thread = conversation->host.codexThread;
    ASSERT_TRUE(thread && !thread->isEmpty());

    ASSERT_TRUE(conversation->send(QStringLiteral("Run the command")));
    ASSERT_TRUE(conversation->waitForTurnEnds(2)) << conversation->printed();
    EXPECT_EQ(conversation->turnEnds(), (QStringList { "completed", "completed" }));

    // The second turn resumed the first thread: codex reported it again and
    // the model saw the first exchange.
    EXPECT_EQ(conversation->host.codexThread, thread);
    EXPECT_EQ(conversation->lines.filter(QStringLiteral(R"("thread_id":"%1")").arg(*thread)).size(), 2);
    EXPECT_TRUE(conversation->host.calls.filter(QRegularExpression("^settle ")).isEmpty());
    const auto requests = standIn->conversationRequests(QStringLiteral("/v1/responses"));
    ASSERT_EQ(requests.size(), 3u);
    const QString resumed = QString::fromStdString(requests[1].at("body").value("input", Json::array()).dump());
    for (const char* text : { "Say hi", "Codex here.", "Run the command" })
        EXPECT_TRUE(resumed.contains(text)) << text;
    EXPECT_TRUE(QString::fromStdString(requests[2].at("body").dump()).contains("codex-ran-42"));

    const QStringList shown = rowsWithoutNotes();
    ASSERT_EQ(shown.size(), 5) << shown.join("\n").toStdString();
    EXPECT_EQ(shown[0], "user-1|user|Say hi");
    EXPECT_TRUE(shown[1].endsWith("|assistant|Codex here.|folds")) << shown[1].toStdString();
    EXPECT_EQ(shown[2], "user-2|user|Run the command");
    EXPECT_TRUE(shown[3].contains("|tool||Bash|/bin/bash -lc 'echo codex-ran-$((6*7))'|ok|codex-ran-42\n"))
        << shown[3].toStdString();
    EXPECT_TRUE(shown[4].endsWith("|assistant|It printed codex-ran-42.|folds")) << shown[4].toStdString();
    // The only notes are codex's word on the stand-in's unknown model name.
    for (const HarnessItem& row : conversation->host.rows) {
        if (row.kind() == HarnessItem::Kind::note) {
            EXPECT_TRUE(row.text().startsWith("Model metadata for `gpt-test` not found")) << row.text().toStdString();
        }
    }
}

} // namespace
