#pragma once

#include "core/Phone/PhoneLinkSummary.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace mirovanti {

class AccountLinks;
class HostRegistry;

// One place phone link requests come from: this computer ("mac") or a
// connected server ("host:<id>").
struct PhoneLinkSource {
    QString id;
    // The server's name; none for this computer.
    std::optional<QString> name;
    // Whether this value still speaks for the connection it was made for.
    std::function<bool()> isCurrent;
    std::function<QFuture<std::vector<PhoneLinkSummary>>()> fetch;
    std::function<QFuture<void>(const QString& link, bool allow)> decide;
};

// The phone link cards over the main window: every pending request of this
// computer and of each connected server, approved automatically once, then
// shown connecting, connected (for 1.5 s) or failed with a retry. Nothing is
// kept across launches; every reading of the time goes through the clock.
class PhoneLinkApprovals : public QObject {
    Q_OBJECT
public:
    struct Card {
        struct ID {
            QString source;
            QString link;
            bool operator==(const ID&) const = default;
        };
        ID id;
        PhoneLinkSummary link;
        std::optional<QString> serverName;
        bool working = false;
        std::optional<QString> error;
        std::optional<double> completedAt; // seconds since 1970
        bool allowed = false;

        bool operator==(const Card&) const = default;
    };

    static inline const QString failedMessage = QStringLiteral("Couldn’t connect this phone. Try again.");
    static inline const QString localSource = QStringLiteral("mac");

    static PhoneLinkApprovals& shared();

    // `now` gives seconds since 1970; none: the system clock.
    explicit PhoneLinkApprovals(std::function<double()> now = {}, QObject* parent = nullptr);

    const std::vector<Card>& cards() const { return m_cards; }
    const Card* card(const Card::ID& id) const;

    // Merges this computer's pending requests at once.
    void syncLocal(AccountLinks& links);
    // Asks every connected server at once and merges each answer as it
    // comes; does nothing while a refresh runs. None: the shared registry.
    QFuture<void> refreshServers(HostRegistry* registry = nullptr);
    // Retires finished, expired and stale cards.
    void prune();
    // Decides one card's request; the outcome shows on the card.
    QFuture<void> decide(const Card::ID& id, bool allow);
    // The merge of one source's list.
    void replace(const std::vector<PhoneLinkSummary>& links, const PhoneLinkSource& source);

Q_SIGNALS:
    void changed();

protected:
    void setCards(std::vector<Card> cards);

private:
    Card* find(const Card::ID& id);
    void complete(const Card::ID& id, bool allow);

    std::function<double()> m_now;
    std::vector<Card> m_cards;
    QHash<QString, PhoneLinkSource> m_sources;
    QHash<QString, double> m_dismissed; // key: source + '\n' + link
    QHash<QString, double> m_attempted;
    bool m_refreshing = false;
};

} // namespace mirovanti
