#pragma once

#include "core/Sessions/EngineSessionDiscovery.h"
#include "core/Sessions/EngineSessionHomes.h"
#include "tests/app/SessionPane/SessionPaneFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace mirovanti::test {

// The session pane's fixture with what the thread panels' tests share: the
// fake claude's answer and Claude Code transcripts in the account home.
class ThreadPanelFixture : public SessionPaneFixture {
protected:
    static constexpr const char* reply = "The fake engine heard you.";

    // The fake claude answers every message with `reply`.
    void answeringClaude()
    {
        scenario(Json::parse(QByteArray(R"({"claude":{"onUser":[
            {"stdout":{"type":"user","message":{"role":"user","content":"{content}"}}},
            {"stdout":{"type":"assistant","message":{"id":"m1","role":"assistant","content":[{"type":"text","text":"REPLY"}]}}},
            {"stdout":{"type":"result","subtype":"success","is_error":false,"result":"REPLY","num_turns":1}}]}})")
                                 .replace("REPLY", reply)
                                 .toStdString()));
    }

    // A Claude Code transcript of three events (a question, its answer, a
    // thank-you) for session `cliID` of the project, in the shared account home.
    QString writeClaudeTranscript(const QString& cliID) const
    {
        const QString transcript = EngineSessionHomes::sharedHome(HarnessProvider::claude) + "/projects/"
            + EngineSessionDiscovery::claudeSlug(projectPath()) + "/" + cliID + ".jsonl";
        QDir().mkpath(QFileInfo(transcript).path());
        QFile file(transcript);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        const QString cwd = projectPath();
        file.write(QString(
            R"({"type":"user","uuid":"u1","cwd":"%1","message":{"role":"user","content":"Where is the config read?"}})"
            "\n"
            R"({"type":"assistant","uuid":"a1","cwd":"%1","message":{"model":"m","content":[{"type":"text","text":"In Settings.load."}]}})"
            "\n"
            R"({"type":"user","uuid":"u2","cwd":"%1","message":{"role":"user","content":"Thanks."}})"
            "\n")
                       .arg(cwd)
                       .toUtf8());
        return transcript;
    }
};

} // namespace mirovanti::test
