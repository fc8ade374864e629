/*
 * Merges pending phone link requests from this computer and from connected hosts into one list of
 * cards, and decides them. syncLocal() and refreshServers() describe each origin as a
 * PhoneLinkSource; replace() merges its links into m_cards and queues one allowing decision for
 * each card not tried before; decide() sends the answer through the card's source. Because answers
 * arrive later, a source is asked whether it is still current before its result is used, and
 * prune() removes cards whose source is stale.
 */
#include "app/Remote/PhoneLinkApprovals.h"

#include "app/Host/HostRegistry.h"
#include "app/Host/HostdClient.h"
#include "app/Host/RemoteHost.h"
#include "app/Remote/AccountLinks.h"
#include "core/Foundation/Error.h"
#include "core/Host/HostError.h"

#include <QDateTime>
#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace mirovanti {

namespace {

// The line break keeps the two parts apart: without it, source "a" with link "bc" and source "ab"
// with link "c" would share a key.
QString approvalKey(const PhoneLinkApprovals::Card::ID& id)
{
    return id.source + QLatin1Char('\n') + id.link;
}

// Turns an early failure into a future, so callers meet it in onFailed() like a failed request.
// The promise must be started and finished for the exception to be delivered.
template <typename T> QFuture<T> approvalFailed(const QString& message)
{
    QPromise<T> promise;
    promise.start();
    promise.setException(std::make_exception_ptr(Error(message)));
    promise.finish();
    return promise.future();
}

} // namespace

PhoneLinkApprovals& PhoneLinkApprovals::shared()
{
    static PhoneLinkApprovals approvals;
    return approvals;
}

// An empty function means the wall clock in seconds since the epoch, with milliseconds as the
// fraction. Expiry and completion times are compared on this scale.
PhoneLinkApprovals::PhoneLinkApprovals(std::function<double()> now, QObject* parent)
    : QObject(parent)
    , m_now(now ? std::move(now) : [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; })
{
}

// The pointer goes into m_cards and is valid only until the list is next replaced, which
// setCards() does.
const PhoneLinkApprovals::Card* PhoneLinkApprovals::card(const Card::ID& id) const
{
    const auto found = std::find_if(m_cards.begin(), m_cards.end(), [&](const Card& card) { return card.id == id; });
    return found == m_cards.end() ? nullptr : &*found;
}

PhoneLinkApprovals::Card* PhoneLinkApprovals::find(const Card::ID& id)
{
    return const_cast<Card*>(card(id));
}

void PhoneLinkApprovals::syncLocal(AccountLinks& links)
{
    QPointer<AccountLinks> held(&links);
    // Captured by value: once the links move to another generation, this source is no longer
    // current and its cards can't be decided through it.
    const quint64 generation = links.generation();
    PhoneLinkSource source;
    source.id = localSource;
    source.isCurrent = [held, generation] { return held && held->registered() && held->generation() == generation; };
    source.fetch = [held] {
        std::vector<PhoneLinkSummary> summaries;
        if (held)
            for (const LinkRequest& link : held->pending())
                summaries.push_back({ link.id, link.phoneName, link.email, link.created, link.expires });
        return QtFuture::makeReadyFuture(summaries);
    };
    source.decide = [held](const QString& id, bool allow) -> QFuture<void> {
        // Looks the request up afresh on each call, since the pending list can change between
        // asking and answering.
        const auto pendingHas = [held, id]() -> const LinkRequest* {
            if (!held)
                return nullptr;
            const auto& pending = held->pending();
            const auto found
                = std::find_if(pending.begin(), pending.end(), [&](const LinkRequest& link) { return link.id == id; });
            return found == pending.end() ? nullptr : &*found;
        };
        const LinkRequest* link = pendingHas();
        if (!link)
            return approvalFailed<void>(QStringLiteral("The phone link request is no longer pending."));
        return held->decide(*link, allow).then(held.data(), [pendingHas] {
            // The service keeps its own error text; here only the outcome counts.
            if (pendingHas())
                throw Error(QStringLiteral("The phone link request is still pending."));
        });
    };
    std::vector<PhoneLinkSummary> summaries;
    for (const LinkRequest& link : links.pending())
        summaries.push_back({ link.id, link.phoneName, link.email, link.created, link.expires });
    // Merged directly from the list at hand, so the local cards are up to date when this returns;
    // fetch isn't needed for it.
    replace(summaries, source);
}

QFuture<void> PhoneLinkApprovals::refreshServers(HostRegistry* given)
{
    HostRegistry& registry = given ? *given : HostRegistry::shared();
    // A call during a running refresh returns a finished future at once and starts nothing, so
    // that future doesn't mean the running refresh is done.
    if (m_refreshing)
        return QtFuture::makeReadyFuture();
    m_refreshing = true;
    QPointer<HostRegistry> heldRegistry(&registry);
    std::vector<QFuture<void>> asked;
    for (const HostRecord& host : registry.hosts) {
        if (registry.states.value(host.id).kind != HostConnectionState::Kind::connected)
            continue;
        const auto remote = std::dynamic_pointer_cast<RemoteHost>(registry.liveHost(host.id));
        if (!remote || !remote->client())
            continue;
        const std::shared_ptr<HostdClient> client = remote->client();
        // The source stays in m_sources, so it holds the client weakly and doesn't keep a closed
        // connection alive.
        const std::weak_ptr<HostdClient> weakClient = client;
        const QString hostID = host.id;
        PhoneLinkSource source;
        source.id = QStringLiteral("host:") + host.id;
        source.name = host.displayName;
        // A reconnect makes a new client, so every source of the old one goes stale.
        source.isCurrent = [heldRegistry, hostID, weakClient] {
            if (!heldRegistry || heldRegistry->states.value(hostID).kind != HostConnectionState::Kind::connected)
                return false;
            const auto live = std::dynamic_pointer_cast<RemoteHost>(heldRegistry->liveHost(hostID));
            const std::shared_ptr<HostdClient> now = weakClient.lock();
            return live && now && live->client() == now;
        };
        source.fetch = [weakClient, this]() -> QFuture<std::vector<PhoneLinkSummary>> {
            const std::shared_ptr<HostdClient> client = weakClient.lock();
            if (!client)
                return approvalFailed<std::vector<PhoneLinkSummary>>(QStringLiteral("The server is gone."));
            // The capabilities are asked first: a host without this one gives an empty list
            // instead of an error, which also clears its idle cards in replace().
            return client->info()
                .then(this,
                    [weakClient](const HostdInfo& info) -> QFuture<std::vector<PhoneLinkSummary>> {
                        // Locked again because the client can disappear while info() is under way.
                        const std::shared_ptr<HostdClient> client = weakClient.lock();
                        if (!info.capabilities || !info.capabilities->contains(QLatin1String("phone-link-approval")))
                            return QtFuture::makeReadyFuture(std::vector<PhoneLinkSummary>());
                        if (!client)
                            return approvalFailed<std::vector<PhoneLinkSummary>>(QStringLiteral("The server is gone."));
                        return client->phoneAccountLinks();
                    })
                .unwrap();
        };
        source.decide = [weakClient](const QString& id, bool allow) -> QFuture<void> {
            const std::shared_ptr<HostdClient> client = weakClient.lock();
            if (!client)
                return approvalFailed<void>(QStringLiteral("The server is gone."));
            return client->decidePhoneAccountLink(id, allow);
        };
        QPointer<PhoneLinkApprovals> self(this);
        asked.push_back(source.fetch()
                .then(this,
                    [self, source](const std::vector<PhoneLinkSummary>& links) {
                        if (self)
                            self->replace(links, source);
                    })
                .onFailed(this, [](const std::exception&) {
                    // Skipped for this refresh; its cards stay until a later merge or prune.
                }));
    }
    QPointer<PhoneLinkApprovals> self(this);
    // Each future in the list has handled its own failure, so one unreachable host doesn't hold
    // back the others. With no connected host the list is empty and whenAll() gives a finished
    // future, so m_refreshing is cleared in that case too.
    return QtFuture::whenAll(asked.begin(), asked.end()).then(this, [self](const QList<QFuture<void>>&) {
        if (!self)
            return;
        self->prune();
        self->m_refreshing = false;
    });
}

// Merges one source's current links into the cards. Cards in progress, completed or failed stay
// even when the source no longer lists them; idle ones stay only if listed again. The work is done
// on a copy, so listeners don't see a half-merged list.
void PhoneLinkApprovals::replace(const std::vector<PhoneLinkSummary>& links, const PhoneLinkSource& source)
{
    if (!source.isCurrent())
        return;
    std::vector<Card> cards = m_cards;
    // When the earlier source under this id has gone stale, all its cards go, working ones
    // included, because their requests belong to the old connection. This must precede the insert,
    // which overwrites that source.
    if (const auto earlier = m_sources.constFind(source.id); earlier != m_sources.cend() && !earlier->isCurrent())
        std::erase_if(cards, [&](const Card& card) { return card.id.source == source.id; });
    m_sources.insert(source.id, source);
    std::vector<Card> before;
    std::copy_if(cards.begin(), cards.end(), std::back_inserter(before),
        [&](const Card& card) { return card.id.source == source.id; });
    std::erase_if(cards, [&](const Card& card) {
        return card.id.source == source.id && !card.working && !card.completedAt && !card.error;
    });
    const double now = m_now();
    for (const PhoneLinkSummary& link : links) {
        // An expiry equal to now counts as expired, the same as in prune().
        if (!(now < link.expires))
            continue;
        const Card::ID id { source.id, link.id };
        // A decided link can still be listed after its completed card has been pruned; this keeps
        // it from coming back as a new card.
        if (m_dismissed.contains(approvalKey(id)))
            continue;
        if (std::any_of(cards.begin(), cards.end(), [&](const Card& card) { return card.id == id; }))
            continue;
        const auto kept = std::find_if(before.begin(), before.end(), [&](const Card& card) { return card.id == id; });
        // A link seen before keeps its earlier card; a new one starts idle, with no error and no
        // completion time.
        cards.push_back(kept != before.end() ? *kept : Card { id, link, source.name, false, {}, {}, false });
    }
    // Oldest first; on equal times a server's card before this computer's.
    std::stable_sort(cards.begin(), cards.end(), [](const Card& a, const Card& b) {
        if (a.link.created != b.link.created)
            return a.link.created < b.link.created;
        return a.id.source < b.id.source;
    });
    setCards(std::move(cards));
    prune();
    QPointer<PhoneLinkApprovals> self(this);
    for (const Card& card : m_cards) {
        if (card.id.source != source.id || m_attempted.contains(approvalKey(card.id)))
            continue;
        // Recorded before the decision runs, so another merge in the meantime doesn't queue a
        // second one. The expiry is stored so that prune() can drop the entry.
        m_attempted.insert(approvalKey(card.id), card.link.expires);
        // Deferred to the event loop because decide() prunes and may replace m_cards, which this
        // loop is still walking through.
        QTimer::singleShot(0, this, [self, source, id = card.id] {
            if (self && source.isCurrent())
                self->decide(id, true);
        });
    }
}

// Drops expired cards and those whose source is gone or stale, then forgets dismissed and
// attempted entries past their expiry; replace() rejects such links by their time anyway.
void PhoneLinkApprovals::prune()
{
    const double now = m_now();
    std::vector<Card> cards = m_cards;
    std::erase_if(cards, [&](const Card& card) {
        // Checked first, so a completed card stays visible for 1.5 s even if its link expires or
        // its source goes stale. Completed at 100.0, it goes in the first prune at or after 101.5.
        if (card.completedAt)
            return now - *card.completedAt >= 1.5;
        const auto source = m_sources.constFind(card.id.source);
        return card.link.expires <= now || source == m_sources.cend() || !source->isCurrent();
    });
    setCards(std::move(cards));
    for (QHash<QString, double>* entries : { &m_dismissed, &m_attempted })
        entries->removeIf([now](const QHash<QString, double>::iterator entry) { return entry.value() <= now; });
}

// Sends one decision and tracks it on the card. An unknown, working or completed card, or a stale
// source, gives a finished future without a request, so a finished future alone doesn't prove that
// something was decided.
QFuture<void> PhoneLinkApprovals::decide(const Card::ID& id, bool allow)
{
    // Must come before find(), since pruning can replace m_cards and leave the pointer dangling.
    prune();
    Card* card = find(id);
    if (!card || card->working || card->completedAt)
        return QtFuture::makeReadyFuture();
    const auto found = m_sources.constFind(id.source);
    if (found == m_sources.cend() || !found->isCurrent())
        return QtFuture::makeReadyFuture();
    // Copied, because a merge may overwrite the entry in m_sources while the request is under way.
    const PhoneLinkSource source = *found;
    card->working = true;
    card->error.reset();
    Q_EMIT changed();
    QPointer<PhoneLinkApprovals> self(this);
    return source.decide(id.link, allow)
        .then(this,
            [self, source, id, allow] {
                if (!self)
                    return;
                // The card may have been removed during the request, and complete() needs it to
                // exist.
                if (!self->find(id) || !source.isCurrent()) {
                    self->prune();
                    return;
                }
                self->complete(id, allow);
            })
        .onFailed(this, [self, source, id, allow](const std::exception& error) {
            if (!self)
                return;
            // A server's 409 without a structured body: the decision was made already.
            const auto* host = dynamic_cast<const HostError*>(&error);
            // Only refreshServers() sets a source name, so this branch doesn't apply to the local
            // source.
            if (source.name && host && host->kind() == HostError::Kind::Remote && host->code() == QLatin1String("http_409")) {
                if (!self->find(id) || !source.isCurrent())
                    self->prune();
                else
                    self->complete(id, allow);
                return;
            }
            if (!source.isCurrent()) {
                self->prune();
                return;
            }
            if (Card* card = self->find(id)) {
                // The card can be decided again by hand. Its error keeps it through later merges,
                // and its entry in m_attempted prevents another queued decision.
                card->working = false;
                card->error = failedMessage;
                Q_EMIT self->changed();
            }
        });
}

// The card must be in m_cards; both callers look it up just before.
void PhoneLinkApprovals::complete(const Card::ID& id, bool allow)
{
    Card* card = find(id);
    card->working = false;
    card->completedAt = m_now();
    card->allowed = allow;
    // Remembered until the link expires, which outlasts the 1.5 s the card itself stays.
    m_dismissed.insert(approvalKey(id), card->link.expires);
    Q_EMIT changed();
}

void PhoneLinkApprovals::setCards(std::vector<Card> cards)
{
    // An unchanged list emits nothing, so repeated refreshes and prunes don't wake listeners.
    if (cards == m_cards)
        return;
    m_cards = std::move(cards);
    Q_EMIT changed();
}

} // namespace mirovanti
