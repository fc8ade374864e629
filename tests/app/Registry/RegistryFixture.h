#pragma once

#include "tests/app/Harness/HarnessFixture.h"
#include "app/Models/AppSettings.h"
#include "core/Foundation/Defaults.h"
#include "app/Models/Project.h"

namespace mirovanti::test {

// For its scope, Codex is switched off app-wide: a thread on it cannot be started.
class CodexSwitchedOff {
public:
    CodexSwitchedOff() { AppSettings::shared().setCodexAgentsEnabled(false); }
    CodexSwitchedOff(const CodexSwitchedOff&) = delete;
    CodexSwitchedOff& operator=(const CodexSwitchedOff&) = delete;
    ~CodexSwitchedOff() { AppSettings::shared().setCodexAgentsEnabled(was); }

private:
    const bool was = AppSettings::shared().codexAgentsEnabled();
};

// Conversations of real projects in the registry, with their stored lists
// in the test's own user defaults.
class RegistryFixture : public HarnessFixture {
protected:
    Project localProject(const QString& name = QStringLiteral("app")) const
    {
        Project project;
        project.name = name;
        project.path = dir.path() + "/" + name;
        QDir().mkpath(project.path);
        return project;
    }

    static QString listKey(const QUuid& projectID) { return "harnessConversations." + uuidText(projectID); }
    static QString selectedKey(const QUuid& projectID) { return "harnessSelected." + uuidText(projectID); }

    // The project's stored list as written, or null without one.
    static Json storedList(const QUuid& projectID)
    {
        const QVariant value = Defaults::standard().value(listKey(projectID));
        return value.isValid() ? parseJson(value.toByteArray()) : Json();
    }

    static void storeList(const QUuid& projectID, const QByteArray& json)
    {
        Defaults::standard().setValue(listKey(projectID), json);
    }

    static QList<QUuid> idsOf(const std::vector<HarnessSession*>& list)
    {
        QList<QUuid> out;
        for (const HarnessSession* session : list)
            out << session->id;
        return out;
    }

    // A stored record with the given id and optional extra keys, as JSON text.
    static std::string record(const QUuid& id, const std::string& extra = {})
    {
        return R"({"id":")" + uuidText(id).toStdString() + "\"" + (extra.empty() ? "" : "," + extra) + "}";
    }

    static QByteArray list(const std::vector<std::string>& records)
    {
        std::string out = "[";
        for (std::size_t i = 0; i < records.size(); ++i)
            out += (i ? "," : "") + records[i];
        return QByteArray::fromStdString(out + "]");
    }
};

} // namespace mirovanti::test
