#pragma once

#include "core/Foundation/EnumNames.h"
#include "core/Foundation/Json.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QUuid>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

template <typename T>
class QPromise;

namespace mirovanti {

// The browser agent's action journal and approval gate, one per browser
// agent conversation: the turns (one per busy period), the browser steps the
// agent took in them, the mode its browser commands run under, and the
// commands held for the person's decision. Main thread; `changed` tells the
// views, `onJournalChanged` the owner, which stores steps and turns.
class BrowserAgentActivity : public QObject {
    Q_OBJECT

public:
    enum class Mode { readOnly, askFirst, unrestricted };

    struct Turn {
        qint64 index = 0;
        QDateTime started;
        std::optional<QDateTime> ended;

        Json toJson() const;
        static Turn fromJson(const JsonDecoder& decoder);
        friend bool operator==(const Turn&, const Turn&) = default;
    };

    struct Step {
        QUuid id = QUuid::createUuid();
        qint64 turn = 0;
        QString verb;
        QString detail;
        std::optional<QUuid> tabID;
        QString host;
        std::optional<QString> url;
        QDateTime at = QDateTime::currentDateTimeUtc();
        bool ok = true;
        Mode mode = Mode::askFirst;
        // The bridge's refusal text, or "declined"; none when the action ran.
        std::optional<QString> refusal;

        Json toJson() const;
        // A missing "mode" reads as askFirst; an unknown one fails.
        static Step fromJson(const JsonDecoder& decoder);
        friend bool operator==(const Step&, const Step&) = default;
    };

    // A browser command held for the person's decision; memory only.
    struct Approval {
        QUuid id = QUuid::createUuid();
        QString action;
        QString summary;
        QString target;
        QString host;
        std::optional<QUuid> tabID;
        std::optional<QString> ref;
        std::optional<QString> matchedRule;
        QString agentLabel;
        friend bool operator==(const Approval&, const Approval&) = default;
    };

    struct Decision {
        Approval approval;
        bool approved = false;
        friend bool operator==(const Decision&, const Decision&) = default;
    };

    static constexpr std::size_t maxSteps = 500;
    static constexpr std::size_t maxQueued = 8;
    static constexpr std::size_t maxDecided = 20;

    // The newest 500 steps are kept; without turns, the turns are rebuilt
    // from all given steps. No callback is called.
    BrowserAgentActivity(Mode mode, std::vector<Step> steps, std::vector<Turn> turns, QObject* parent = nullptr);
    // Declines every waiting approval first, so no caller waits forever.
    ~BrowserAgentActivity() override;

    // The stored lists read element by element: an unreadable element is
    // left out and described in `skipped`; a value that is no list gives none.
    static std::vector<Step> decodeSteps(const Json& stored, QStringList& skipped);
    static std::vector<Turn> decodeTurns(const Json& stored, QStringList& skipped);
    Json stepsJson() const;
    Json turnsJson() const;

    Mode mode() const { return m_mode; }
    // Tells `onModeChanged` when the mode really changes.
    void setMode(Mode mode);

    const std::vector<Turn>& turns() const { return m_turns; }
    const std::vector<Step>& steps() const { return m_steps; }
    // The latest turn begun or restored; 0 before any.
    qint64 currentTurn() const { return m_currentTurn; }
    // Set exactly while a turn runs.
    const std::optional<QDateTime>& currentTurnStarted() const { return m_currentTurnStarted; }
    const std::optional<Approval>& pending() const { return m_pending; }
    const std::vector<Approval>& queued() const { return m_queued; }
    // The latest decisions, oldest first.
    const std::vector<Decision>& decided() const { return m_decided; }

    void record(const Step& step);
    void beginTurn();
    void endTurn();
    // The tabs the turn's steps ran in, each once, in order of first use.
    std::vector<QUuid> tabsTouched(qint64 turn) const;

    // True when the person approves; false when declined, or at once when
    // eight already queue or the id already waits.
    QFuture<bool> requestApproval(const Approval& approval);
    // Settles a waiting request; an id that does not wait is ignored.
    void resolve(const QUuid& id, bool approved);
    // Declines the pending request, then the queued ones oldest first.
    void declineAll();

    std::function<void()> onModeChanged;
    std::function<void()> onJournalChanged;

Q_SIGNALS:
    // Anything a view shows changed: steps, turns, mode or the gate.
    void changed();

private:
    void journalChanged();

    Mode m_mode;
    std::vector<Turn> m_turns;
    std::vector<Step> m_steps;
    qint64 m_currentTurn = 0;
    std::optional<QDateTime> m_currentTurnStarted;
    std::optional<Approval> m_pending;
    std::vector<Approval> m_queued;
    std::vector<Decision> m_decided;
    std::map<QUuid, std::unique_ptr<QPromise<bool>>> m_waiting;
};

template <>
struct EnumNames<BrowserAgentActivity::Mode> {
    static constexpr std::pair<BrowserAgentActivity::Mode, const char*> table[] = {
        {BrowserAgentActivity::Mode::readOnly, "readOnly"},
        {BrowserAgentActivity::Mode::askFirst, "askFirst"},
        {BrowserAgentActivity::Mode::unrestricted, "unrestricted"},
    };
};

} // namespace mirovanti
