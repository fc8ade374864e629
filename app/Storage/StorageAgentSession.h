#pragma once

// The storage agent of the Storage section: one conversation for the app's
// run with an engine CLI that reads the last scan through its `storage`
// command and files cleanup proposals. It never removes anything itself: the
// person confirms each proposal in the app. The engine and model the person
// chose apply at the next start of a conversation. Main thread only.

#include "app/Engines/EngineAvailability.h"
#include "core/Brisenta/SpawnArgs.h"
#include "core/Harness/HarnessProvider.h"

#include <QObject>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace mirovanti {

class BrisentaAgentSession;

class StorageAgentSession : public QObject {
    Q_OBJECT
public:
    using ModelOption = std::pair<QString, QString>; // id, label

    static inline const QString defaultModel = QStringLiteral("default");

    explicit StorageAgentSession(QObject* parent = nullptr);

    static StorageAgentSession& shared();

    BrisentaAgentSession& transcript() const { return *m_transcript; }

    const QString& model() const { return m_model; }
    void setModel(const QString& model);
    // None: Automatic.
    const std::optional<HarnessProvider>& provider() const { return m_provider; }
    void setProvider(const std::optional<HarnessProvider>& provider);

    // Computed afresh on every read from the availability service's snapshot.
    EngineAvailability::Resolution resolution() const;
    std::vector<ModelOption> modelOptions() const;

    // Goes on with the running conversation, or resolves the engine and
    // starts one; every outcome shows in the transcript.
    void start(const QString& prompt);

    // The storage specialist's instructions with the scan file and the proposals folder.
    static QString systemPrompt(const QString& summaryPath, const QString& proposalsFolder);
    static inline const QString geminiNote = QStringLiteral(
        "On Gemini the assistant can only advise; cleanup proposals are recorded with Claude or Codex.");

Q_SIGNALS:
    // The model or the engine choice changed.
    void changed();

private:
    SpawnArgs spawnArgs(const EngineAvailability::Selection& selection) const;

    BrisentaAgentSession* m_transcript;
    QString m_model = defaultModel;
    std::optional<HarnessProvider> m_provider;
};

} // namespace mirovanti
