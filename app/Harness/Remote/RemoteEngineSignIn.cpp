/*
 * Runs an engine's sign-in on a server and follows it by polling until it finishes. start() asks
 * the host to begin, then pollLater() reads the state from the last offset and apply() turns each
 * state into the phase, page, code and screen text shown here. Input travels the other way through
 * send() and submitCode(). Each attempt has a run number, and cancel() raises it so that late
 * replies of an older attempt are dropped. The client pointer is not owned, so liveClient() checks
 * it against the shared accounts before later use.
 */
#include "app/Harness/Remote/RemoteEngineSignIn.h"

#include "core/Engines/HostdEngineSignIn.h"
#include "core/Host/HostError.h"
#include "core/Host/HostFutures.h"
#include "core/Host/HostdRoute.h"
#include "app/Host/HostdClient.h"
#include "app/Host/RemoteEngineAccounts.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

namespace mirovanti {

namespace {

// Past this many failed reads in a row the sign-in counts as lost.
constexpr int kSignInSilentFailures = 11;

// Called inside the callers' try blocks, so an exception from decoding is handled like a failed
// request.
HostdEngineSignInState decodeSignInState(const QByteArray& body)
{
    return HostdClient::decodeReply<HostdEngineSignInState>(body, "HostdEngineSignInState");
}

// A question of the engine's own: a y/n prompt, "press enter", a choice or a pointer.
bool asksAQuestion(const QString& screen)
{
    // Matches anywhere on the screen and in any case, so "Continue? [Y/n]" counts. Being static,
    // the pattern is built once.
    static const QRegularExpression question(
        QStringLiteral("(\\[y/n\\]|\\(y/n\\)|press (enter|return)|select|choose|\u276F|\u203A)"),
        QRegularExpression::CaseInsensitiveOption);
    return question.match(screen).hasMatch();
}

} // namespace

// openURL and onSucceeded start with working defaults, so they can be called without a check even
// if nobody replaces them.
RemoteEngineSignIn::RemoteEngineSignIn(RemoteEngineSignInTarget target, HostdClient* client, QObject* parent)
    : QObject(parent)
    , openURL([](const QUrl& url) { QDesktopServices::openUrl(url); })
    , onSucceeded([] {})
    , m_target(std::move(target))
    , m_client(client)
    , m_screenBuffer(std::make_unique<RemoteSignInScreen>())
{
}

RemoteEngineSignIn::~RemoteEngineSignIn() = default;

void RemoteEngineSignIn::setCode(const QString& code)
{
    if (m_code == code)
        return;
    m_code = code;
    Q_EMIT changed();
}

void RemoteEngineSignIn::setShowsOutput(bool shows)
{
    if (m_showsOutput == shows)
        return;
    m_showsOutput = shows;
    Q_EMIT changed();
}

// Only stores the phase. Callers emit changed() themselves, after the other fields of the same
// update are in place.
void RemoteEngineSignIn::setPhase(const Phase& phase)
{
    m_phase = phase;
}

QString RemoteEngineSignIn::describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

void RemoteEngineSignIn::start()
{
    // Starting again while an attempt is under way, or after it has ended, does nothing; retry()
    // first puts the state back to what this line asks for.
    if (m_signInID || m_phase.kind != Phase::Kind::starting || m_polling)
        return;
    if (!m_client) {
        setPhase({Phase::Kind::offline});
        Q_EMIT changed();
        return;
    }
    QPointer<RemoteEngineSignIn> self(this);
    // The terminal's answers go to the server after the feeding, never from inside it.
    m_screenBuffer->onReply = [self](const QByteArray& bytes) {
        // Queuing also lets apply() finish first. On the first state the screen is fed while the
        // phase is still starting, and send() drops bytes unless it is running.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, bytes] {
                if (self)
                    self->send(bytes);
            },
            Qt::QueuedConnection);
    };
    m_polling = true;
    const int run = ++m_run;
    HostdClient* client = m_client;
    const HostdEngineSignInRequest request {toString(m_target.provider), m_target.profile};
    // The continuation runs on the application object rather than on this one, so it still happens
    // after this object is destroyed and can stop the sign-in the host has begun.
    client->sendSignIn(HostdRoutes::signIn(request))
        .then(QCoreApplication::instance(), [self, run, client, host = m_target.hostID](QFuture<QByteArray> done) {
            HostdEngineSignInState state;
            try {
                state = decodeSignInState(awaitHostResult(done));
            } catch (...) {
                if (!self || self->m_run != run)
                    return;
                self->m_polling = false;
                try {
                    // Rethrown to tell the client's own failures from the rest: an unsupported
                    // sign-in asks for a host update, and everything else shows its text.
                    std::rethrow_exception(std::current_exception());
                } catch (const HostdClient::Failure& failure) {
                    self->setPhase(failure.kind() == HostdClient::Failure::Kind::signInUnsupported
                                       ? Phase {Phase::Kind::needsHostUpdate}
                                       : Phase::failed(describe(std::current_exception())));
                } catch (...) {
                    self->setPhase(Phase::failed(describe(std::current_exception())));
                }
                Q_EMIT self->changed();
                return;
            }
            // Nobody follows this sign-in any more: the host stops it.
            if (!self || self->m_run != run) {
                // liveClient() can't be used because this object may be gone. The captured pointer
                // is used only if the accounts still give that same client for the host.
                if (RemoteEngineAccounts::shared().client(host) == client)
                    client->sendSignIn(HostdRoutes::cancelSignIn(state.id));
                return;
            }
            self->m_signInID = state.id;
            self->apply(state);
            self->pollLater(run, 0);
        });
}

// Schedules one read, and each read schedules the next, so reads never overlap. The failures
// argument counts the failed reads in a row so far.
void RemoteEngineSignIn::pollLater(int run, int failures)
{
    if (m_run != run || m_phase.isFinished() || !m_signInID) {
        // An outdated run must leave the flag alone, since it may already belong to a newer
        // attempt.
        if (m_run == run)
            m_polling = false;
        return;
    }
    QPointer<RemoteEngineSignIn> self(this);
    QTimer::singleShot(pollInterval, this, [self, run, failures] {
        if (!self || self->m_run != run || !self->m_signInID)
            return;
        HostdClient* client = self->liveClient();
        // A client that is gone counts as a failed read rather than ending the sign-in at once.
        if (!client) {
            self->pollFailed(run, failures, std::make_exception_ptr(HostError::notConnected()));
            return;
        }
        client->sendSignIn(HostdRoutes::signInState(*self->m_signInID, self->m_offset))
            .then(self.data(), [self, run, failures](QFuture<QByteArray> done) {
                if (!self || self->m_run != run)
                    return;
                try {
                    self->apply(decodeSignInState(awaitHostResult(done)));
                } catch (...) {
                    self->pollFailed(run, failures, std::current_exception());
                    return;
                }
                // A good read sets the count back to zero, so only an unbroken row of failures
                // ends the attempt.
                self->pollLater(run, 0);
            });
    });
}

void RemoteEngineSignIn::pollFailed(int run, int failures, const std::exception_ptr& error)
{
    // With a limit of 11, the eleventh failure in a row arrives with failures at 10, and 11 > 11
    // is false, so polling goes on. The twelfth arrives with 11 and ends it.
    if (failures + 1 > kSignInSilentFailures) {
        setPhase(Phase::failed(QStringLiteral("Lost touch with ") + m_target.hostName + QStringLiteral(": ")
                               + describe(error)));
        m_polling = false;
        Q_EMIT changed();
        return;
    }
    pollLater(run, failures + 1);
}

// Compares pointers before anything is called through m_client, so a client the accounts have
// dropped or replaced gives null. Callers ask again for each use instead of keeping the result.
HostdClient* RemoteEngineSignIn::liveClient() const
{
    return m_client && RemoteEngineAccounts::shared().client(m_target.hostID) == m_client ? m_client : nullptr;
}

// Takes in one state from the host. Fields are set before the phase, and changed() comes after
// both, so listeners see a consistent whole.
void RemoteEngineSignIn::apply(const HostdEngineSignInState& state)
{
    if (const std::optional<QByteArray> output = state.outputBytes()) {
        m_screenBuffer->feed(*output);
        m_screen = m_screenBuffer->text();
    }
    // The next read asks from this offset, so the screen is fed only output it has not had.
    m_offset = state.offset;
    if (state.url) {
        const QUrl address(*state.url);
        if (address.isValid() && address != m_url) {
            m_url = address;
            m_page = state.pageToOpen();
            // Only the first page of an attempt opens by itself, and only one fit to open.
            if (m_page && !m_openedPage) {
                m_openedPage = true;
                openURL(*m_page);
            }
        }
    }
    // A state without a device code keeps the earlier one, whereas wantsCode follows every state.
    if (state.deviceCode)
        m_deviceCode = state.deviceCode;
    m_wantsCode = state.wantsCode;
    using Server = HostdEngineSignInState::Phase;
    switch (state.phase) {
    case Server::running: setPhase({Phase::Kind::running}); break;
    case Server::verifying: setPhase({Phase::Kind::verifying}); break;
    case Server::failed:
        setPhase(Phase::failed(state.message.value_or(QStringLiteral("Sign-in didn't complete. Try again."))));
        break;
    case Server::cancelled: setPhase(Phase::failed(QStringLiteral("Sign-in was stopped."))); break;
    case Server::timedOut: setPhase(Phase::failed(state.message.value_or(QStringLiteral("Sign-in timed out.")))); break;
    case Server::succeeded: {
        // A repeated success for the same account must not refresh the accounts or call
        // onSucceeded() a second time.
        if (m_phase.kind == Phase::Kind::succeeded && m_phase.account == state.account) {
            Q_EMIT changed();
            return;
        }
        setPhase({Phase::Kind::succeeded, state.account, {}});
        const QString name = m_target.profile.value_or(QString());
        // Only the provider that signed in gets a name, and the others get nothing. For claude
        // without a profile, the refresh receives an empty name, then nothing for codex and
        // gemini.
        const auto asked = [&](HarnessProvider provider) {
            return m_target.provider == provider ? std::optional(name) : std::nullopt;
        };
        RemoteEngineAccounts::shared().refresh(m_target.hostID, asked(HarnessProvider::claude),
                                               asked(HarnessProvider::codex), asked(HarnessProvider::gemini));
        Q_EMIT changed();
        onSucceeded();
        return;
    }
    }
    // Opens the output by itself only when the engine seems to wait for an answer and there is no
    // page, device code or code field to act on instead.
    if (!m_phase.isFinished() && !m_url && !m_deviceCode && !m_screen.isEmpty() && !m_showsOutput && !m_wantsCode
        && asksAQuestion(m_screen))
        m_showsOutput = true;
    Q_EMIT changed();
}

// Passes raw terminal bytes to the engine, and drops them once the sign-in has left the running
// phase or has no live client.
void RemoteEngineSignIn::send(const QByteArray& bytes)
{
    HostdClient* client = liveClient();
    if (m_phase.kind != Phase::Kind::running || !client || !m_signInID || bytes.isEmpty())
        return;
    client->engineSignInInput(*m_signInID, HostdEngineSignInInput {bytes, std::nullopt});
}

bool RemoteEngineSignIn::canSubmitCode() const
{
    return m_phase.kind == Phase::Kind::running && !m_code.trimmed().isEmpty();
}

void RemoteEngineSignIn::submitCode()
{
    HostdClient* client = liveClient();
    if (!canSubmitCode() || !client || !m_signInID)
        return;
    // The code is copied before the field is cleared, and the sent mark is set before the request
    // goes out, so a failure can take it back.
    const QString code = m_code.trimmed();
    m_code.clear();
    m_codeSent = true;
    Q_EMIT changed();
    QPointer<RemoteEngineSignIn> self(this);
    client->engineSignInInput(*m_signInID, HostdEngineSignInInput {std::nullopt, code})
        .onFailed(this, [self] {
            // The person may send it again.
            if (!self)
                return;
            self->m_codeSent = false;
            Q_EMIT self->changed();
        });
}

void RemoteEngineSignIn::cancel()
{
    // If the host has not yet answered start(), there is no id to cancel with. Raising the run
    // makes that reply, when it comes, stop the sign-in instead.
    ++m_run;
    m_polling = false;
    if (m_signInID && !m_phase.isFinished()) {
        const QUuid id = *m_signInID;
        // Dropping the id also ends a poll still waiting on its timer. The phase is left as it
        // was.
        m_signInID.reset();
        if (HostdClient* client = liveClient())
            client->sendSignIn(HostdRoutes::cancelSignIn(id));
    }
}

void RemoteEngineSignIn::retry()
{
    if (!m_phase.isFinished())
        return;
    // The attempt is already finished, so this sends nothing to the host; it raises the run and
    // clears the polling flag that would make start() return early.
    cancel();
    m_signInID.reset();
    m_offset = 0;
    m_url.reset();
    m_page.reset();
    m_deviceCode.reset();
    m_wantsCode = false;
    m_codeSent = false;
    m_screen.clear();
    m_code.clear();
    m_openedPage = false;
    // A new screen keeps the old attempt's text out of the next one. It has no reply handler until
    // start() sets one.
    m_screenBuffer = std::make_unique<RemoteSignInScreen>();
    setPhase({Phase::Kind::starting});
    Q_EMIT changed();
    start();
}

} // namespace mirovanti
