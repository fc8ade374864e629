#pragma once

#include "core/Brisenta/BrisentaItem.h"
#include "core/Foundation/Json.h"
#include "core/Harness/CLIEvents/CLIEvent.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QUuid>
#include <functional>
#include <optional>
#include <vector>

namespace mirovanti {

// The rows of a side chat and what turns an engine's output lines (Claude's
// stream JSON, Codex's exec items, agy's steps) and the broker's own lines
// into them. It knows no broker: recorded lines drive it as well as a
// running process. Main thread only.
class BrisentaChat : public QObject {
    Q_OBJECT
public:
    explicit BrisentaChat(QObject* parent = nullptr);

    const std::vector<BrisentaItem>& items() const { return m_items; }
    bool isBusy() const { return m_isBusy; }
    // The engine's own conversation id (Claude session, Codex thread, agy conversation).
    const std::optional<QString>& claudeSessionID() const { return m_claudeSessionID; }
    // The unsent text of the views that show the chat; the chat never reads it.
    const QString& draft() const { return m_draft; }
    void setDraft(const QString& draft);

    // The broker session of the live process.
    const std::optional<QUuid>& sessionID() const { return m_sessionID; }
    bool isRunning() const { return m_sessionID.has_value(); }
    const QString& provider() const { return m_provider; }
    const std::optional<QString>& resuming() const { return m_resuming; }
    const std::optional<QString>& resumeProvider() const { return m_resumeProvider; }
    const QDateTime& lastActivity() const { return m_lastActivity; }

    // Handles one line from the broker, then calls `onUpdate`.
    void consume(const QString& line);
    // Appends a note row; neither the busy flag nor `onUpdate` is touched.
    void note(const QString& text, BrisentaItem::Tone tone);
    // Replaces the row with the same id in place, or appends it.
    void upsert(const BrisentaItem& item);
    // "i" and the next number no row uses.
    QString freshID();
    // An engine turn ended: a lost process is resumed with the next message.
    void completeNativeTurn();

    // The readable text of a tool result.
    static QString textOf(const Json* value);

    // Called after every line has been handled.
    std::function<void()> onUpdate;
    // The time of activity stamps.
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTimeUtc(); };

Q_SIGNALS:
    // The rows, the busy flag, the engine id or the draft changed.
    void changed();

protected:
    void setBusy(bool busy);
    void setClaudeSessionID(const std::optional<QString>& id);
    void setSessionID(const std::optional<QUuid>& id) { m_sessionID = id; }
    void setProvider(const QString& provider) { m_provider = provider; }
    void setResuming(const std::optional<QString>& id, const std::optional<QString>& provider);
    void append(BrisentaItem item);
    // Forgets the conversation: rows, streams, engine ids and the turn.
    void forgetConversation();

private:
    struct Slot {
        QString itemID;
        bool isTool = false;
        QString json;
    };

    void handleClaude(const CLIEvent& event);
    void handleMessage(const Json& object);
    void handleStream(const Json& stream);
    void handle(const Json& object);
    void handleResult(bool isError, const std::optional<QString>& result);
    void handleCodex(const CLIEvent::ItemEvent& event, const Json& raw);
    void handleGemini(const CLIEvent::GeminiEvent& event);
    void startNativeTurn();
    BrisentaItem* row(const QString& id);

    std::vector<BrisentaItem> m_items;
    bool m_isBusy = false;
    std::optional<QString> m_claudeSessionID;
    QString m_draft;
    std::optional<QUuid> m_sessionID;
    QDateTime m_lastActivity;
    QString m_provider = QStringLiteral("claude");
    std::optional<QString> m_resuming;
    std::optional<QString> m_resumeProvider;
    qint64 m_counter = 0;
    QString m_currentMessageID;
    QHash<qint64, QString> m_indexToKey;
    QHash<QString, Slot> m_keyToSlot;
    QString m_nativeTurn;
    qsizetype m_nativeTurnStart = 0;
};

} // namespace mirovanti
