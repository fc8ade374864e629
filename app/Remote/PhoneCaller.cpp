/*
 * Keeps the call worker's settings and secret, turns them into an HTTP client when one is needed,
 * works out the next evening call, and moves phones' sealed messages from the worker into project
 * conversations. Settings go through save() to Defaults, the secret to the keychain, and api()
 * checks both before it yields a client. Drains pass from queueDrain() through runNextDrain(),
 * which admits one job at a time under m_draining, to drain() and drainEntries(), where a message
 * is opened, delivered and then deleted at the worker. Network steps are chained futures resumed
 * on the caller's thread, so the members need no lock.
 */
#include "app/Remote/PhoneCaller.h"

#include "app/Host/HostPhoneRegistration.h"
#include "app/Models/AppSettings.h"
#include "app/Remote/AccountLinks.h"
#include "app/Remote/PhoneAuth.h"
#include "app/Remote/PhoneConversationAccess.h"
#include "app/Remote/PushCenter.h"
#include "app/Store/ProjectStore.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/TimerClock.h"
#include "core/Host/HostFutures.h"
#include "core/Net/SecureOrigin.h"
#include "core/Phone/CallCrypto.h"
#include "core/Phone/CallWorker.h"
#include "core/Security/KeychainStore.h"
#include "core/System/BootClockTimer.h"
#include "core/System/SleepWatch.h"
#include "core/Voice/LiveVoiceKey.h"

#include <algorithm>

namespace mirovanti {

namespace {

// Earlier deployments of the call worker, on the hosted workers' domain.
const QString retiredWorkersSuffix = QStringLiteral(".workers.dev");
const QString retiredWorkerNames[] = { QStringLiteral("mirovanti-calls"), QStringLiteral("mirovanti-call-worker"),
    QStringLiteral("mirovanti-phone") };

// Moves two indexes inward past characters found in `blanks`: "  ab " gives start 2 and end 4, so
// mid() takes 2 characters. Text of blanks alone makes the indexes meet and yields an empty
// string.
QString trimmedOf(const QString& text, const QString& blanks)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blanks.contains(text[start]))
        ++start;
    while (end > start && blanks.contains(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// A path segment from anywhere stays one segment: what could end it is escaped.
QString encodedSegment(const QString& segment) { return QString::fromLatin1(QUrl::toPercentEncoding(segment)); }

// An empty segment, "." and ".." would name another route however they are written.
bool isSafeSegment(const QString& segment)
{
    return !segment.isEmpty() && segment != QLatin1String(".") && segment != QLatin1String("..");
}

// Calendar weekday numbers: 1 Sunday … 7 Saturday.
int calendarWeekday(const QDate& date) { return date.dayOfWeek() % 7 + 1; }

// The first moment of the day at the time or after it: a time a change of the
// clocks skipped moves to the first minute that exists.
std::optional<QDateTime> localMoment(const QDate& date, const QTime& time)
{
    // Steps a minute at a time: with 02:00 to 03:00 skipped, 02:30 fails, as do the minutes after
    // it, until 03:00 is accepted. The `at >= time` test ends the search if addSecs() wraps past
    // midnight.
    for (QTime at = time; at.isValid() && at >= time; at = at.addSecs(60)) {
        const QDateTime moment(date, at, Qt::LocalTime);
        // The date and time are compared as well as validity, because Qt may answer a skipped time
        // with a shifted one that counts as valid.
        if (moment.isValid() && moment.date() == date && moment.time() == at)
            return moment;
        // 23:59 is the last minute of the day; a further step would wrap to 00:00 of the same
        // date.
        if (at == QTime(23, 59))
            break;
    }
    return std::nullopt;
}

} // namespace

PhoneCaller::WorkerAPI::Failure::Failure(int status)
    : Error(QStringLiteral("the worker answered %1").arg(status))
    , status(status)
{
}

PhoneCaller& PhoneCaller::shared()
{
    // Built on the first call and kept for the rest of the run. Services not named here keep the
    // defaults of the struct, or are filled in by the constructor.
    static PhoneCaller caller({ .defaults = &Defaults::standard(),
        .keychain = &KeychainStore::shared(),
        .transport = NetworkCallerTransport::shared(),
        .devices = [] { return PhoneAuth::shared().devices(); },
        .startLinks = [] { AccountLinks::shared().start(); } });
    return caller;
}

// Members are initialised in the order the class declares them, so the copies out of `services`
// are made before m_services, declared later, takes it by move. Declaring m_services ahead of them
// would have them read a moved-from value.
PhoneCaller::PhoneCaller(Services services, QObject* parent)
    : QObject(parent)
    , transport(services.transport)
    , devices(services.devices)
    , deliver(&PhoneCaller::deliverToMainSession)
    , now(services.now)
    , voiceKey([]() -> std::optional<QString> {
        try {
            return LiveVoiceKey().get();
        } catch (const KeychainStore::Failure&) {
            return std::nullopt;
        }
    })
    , tokenTransport(voiceTokenTransport(services.transport))
    , fallback([](const QString& spoken) { return notifyByNtfy(PushCenter::shared(), spoken); })
    , m_services(std::move(services))
{
    // A timer supplied by the caller is kept; just an empty one is replaced, so both can be called
    // later without a check.
    if (!m_services.after)
        m_services.after = TimerClock::system().after;
    if (!m_services.afterAwakeOrAsleep)
        m_services.afterAwakeOrAsleep = &afterOnBootClock;
    if (Defaults* defaults = m_services.defaults) {
        m_workerURL = defaults->storedString(workerURLKey).value_or(QString());
        // Written straight to Defaults, not through save(): the evening settings are not loaded
        // yet, and save() would overwrite the stored ones with the members' initial values.
        if (const std::optional<QString> migrated = migratedWorkerURL(m_workerURL)) {
            m_workerURL = *migrated;
            defaults->setValue(workerURLKey, m_workerURL);
        }
        m_eveningEnabled = defaults->storedBool(eveningEnabledKey).value_or(false);
        m_eveningHour = int(defaults->storedInteger(eveningHourKey).value_or(21));
        m_eveningMinute = int(defaults->storedInteger(eveningMinuteKey).value_or(0));
        // The list is taken whole or not at all: [1, 7] makes Sunday and Saturday quiet, while [1,
        // "7"] holds a string and leaves no day quiet.
        const QVariant quiet = defaults->value(quietWeekdaysKey);
        if (quiet.metaType().id() == QMetaType::QVariantList) {
            QSet<int> days;
            bool numbers = true;
            for (const QVariant& day : quiet.toList()) {
                const int type = day.metaType().id();
                numbers = numbers
                       && (type == QMetaType::Int || type == QMetaType::UInt || type == QMetaType::LongLong
                           || type == QMetaType::ULongLong);
                days.insert(day.toInt());
            }
            if (numbers)
                m_quietWeekdays = days;
        }
    }
    // A secret found in the settings is taken out of them and handed to setMacSecret(), which
    // stores it in the keychain. It takes precedence: the keychain is read just when the settings
    // hold none.
    const std::optional<QString> former = m_services.defaults ? m_services.defaults->storedString(formerSecretKey)
                                                              : std::nullopt;
    if (former) {
        m_services.defaults->remove(formerSecretKey);
        setMacSecret(*former);
    } else if (m_services.keychain) {
        // A failed read leaves the secret empty, so isConfigured() is false and no client is made
        // until a secret is set.
        try {
            m_macSecret = m_services.keychain->get(keychainService, secretAccount).value_or(QString());
        } catch (const KeychainStore::Failure& failure) {
            qWarning("Phone caller: the secret could not be read: %s", failure.what());
        }
    }
}

PhoneCaller::~PhoneCaller() = default;

void PhoneCaller::shareWorkerAddress(HostPhoneRegistration& registration)
{
    // The address is read at the time of the call, so a later setWorkerURL() is seen without
    // sharing again. The function holds `this`, so it must not be called once the caller is
    // destroyed.
    registration.sources.workerURL = [this] { return m_workerURL; };
}

// The text is kept as typed, blanks included; trimming and checking are left to api().
void PhoneCaller::setWorkerURL(const QString& address)
{
    m_workerURL = address;
    save();
}

// The value in memory changes first, so a keychain that refuses the write still leaves the secret
// usable for this run. An empty secret removes the keychain entry instead of storing an empty one.
// save() does not cover the secret, hence the separate changed().
void PhoneCaller::setMacSecret(const QString& secret)
{
    m_macSecret = secret;
    if (const KeychainStore* keychain = m_services.keychain) {
        try {
            if (secret.isEmpty())
                keychain->remove(keychainService, secretAccount);
            else
                keychain->set(secret, keychainService, secretAccount);
        } catch (const KeychainStore::Failure& failure) {
            qWarning("Phone caller: the secret could not be saved: %s", failure.what());
        }
    }
    Q_EMIT changed();
}

void PhoneCaller::setEveningEnabled(bool enabled)
{
    m_eveningEnabled = enabled;
    save();
    reschedule();
}

// The values are not checked here: 24:00 would be stored as given, and nextCall() would then
// answer none because the QTime is invalid.
void PhoneCaller::setEveningTime(int hour, int minute)
{
    m_eveningHour = hour;
    m_eveningMinute = minute;
    save();
    reschedule();
}

void PhoneCaller::setQuietWeekdays(const QSet<int>& weekdays)
{
    m_quietWeekdays = weekdays;
    save();
    reschedule();
}

// Writes all the settings whichever one changed, so they must have been loaded before the first
// call. The signal goes out even without a Defaults to write to.
void PhoneCaller::save()
{
    if (Defaults* defaults = m_services.defaults) {
        defaults->setValue(workerURLKey, m_workerURL);
        defaults->setValue(eveningEnabledKey, m_eveningEnabled);
        defaults->setValue(eveningHourKey, m_eveningHour);
        defaults->setValue(eveningMinuteKey, m_eveningMinute);
        QList<int> days(m_quietWeekdays.begin(), m_quietWeekdays.end());
        // A QSet has no fixed order; sorting makes the same days always stored as the same list.
        std::sort(days.begin(), days.end());
        QVariantList stored;
        for (int day : days)
            stored.append(day);
        defaults->setValue(quietWeekdaysKey, stored);
    }
    Q_EMIT changed();
}

void PhoneCaller::setLastError(const std::optional<QString>& text)
{
    m_lastError = text;
    Q_EMIT changed();
}

void PhoneCaller::setLastResult(const QString& text)
{
    m_lastResult = text;
    Q_EMIT changed();
}

bool PhoneCaller::isConfigured() const
{
    return !trimmedOf(m_workerURL, QStringLiteral(" \t")).isEmpty() && !m_macSecret.isEmpty();
}

// Each call builds a client holding its own copy of the address and secret, so work already under
// way keeps those it began with when the settings change.
std::optional<PhoneCaller::WorkerAPI> PhoneCaller::api() const
{
    const QString address = trimmedOf(m_workerURL, QStringLiteral(" \t\r\n"));
    if (!isConfigured())
        return std::nullopt;
    // Strict parsing makes a malformed address invalid instead of letting QUrl repair it into a
    // different one.
    const QUrl base(address, QUrl::StrictMode);
    const QString scheme = base.scheme().toLower();
    if (!base.isValid() || base.host().isEmpty())
        return std::nullopt;
    // Neither the secret nor an alert travels in clear beyond this machine.
    if (scheme != QLatin1String("https") && !(scheme == QLatin1String("http") && isLoopbackHost(base.host())))
        return std::nullopt;
    return WorkerAPI { base, m_macSecret, transport };
}

QFuture<QByteArray> PhoneCaller::WorkerAPI::send(const QByteArray& method, const QString& path,
                                                 const std::optional<Json>& body) const
{
    QUrl url = base;
    QString joined = url.path(QUrl::FullyEncoded);
    for (const QString& segment : path.split(QLatin1Char('/'))) {
        // A doubled or leading slash is refused too: "queue//x" splits into "queue", "" and "x",
        // and the empty part fails.
        if (!isSafeSegment(segment))
            return QtFuture::makeExceptionalFuture<QByteArray>(
                std::make_exception_ptr(Error(QStringLiteral("The call worker's path is not valid."))));
        if (!joined.endsWith(QLatin1Char('/')))
            joined += QLatin1Char('/');
        joined += encodedSegment(segment);
    }
    // Both halves are already percent-encoded, so the path is set as encoded text; DecodedMode
    // would escape each "%" a second time.
    url.setPath(joined, QUrl::StrictMode);

    PhoneHttpRequest request { method, url, { { "Authorization", "Bearer " + secret.toUtf8() } }, std::nullopt,
        requestTimeoutMs };
    if (body) {
        // dump() throws on a string that is not valid UTF-8; the exception is caught so that it
        // reaches the caller through the future.
        try {
            request.body = QByteArray::fromStdString(body->dump());
        } catch (const Json::exception& error) {
            return QtFuture::makeExceptionalFuture<QByteArray>(std::make_exception_ptr(Error(QString::fromUtf8(error.what()))));
        }
        request.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
    }
    // Turns a status outside 200 to 299 into an exception, which skips later steps that take a
    // plain value and surfaces where the future itself is examined.
    return transport->perform(request).then([](const PhoneHttpAnswer& answer) {
        if (answer.status < 200 || answer.status > 299)
            throw Failure(answer.status);
        return answer.body;
    });
}

std::vector<Json> PhoneCaller::WorkerAPI::queueEntries(const QByteArray& answer)
{
    // With exceptions off, unparsable text gives a discarded value, neither array nor object,
    // which falls through to the empty result.
    const Json json = Json::parse(answer.begin(), answer.end(), nullptr, false);
    const auto objects = [](const Json& list) {
        return list.is_array() && std::all_of(list.begin(), list.end(), [](const Json& item) { return item.is_object(); });
    };
    // Accepts a bare array or an object with the array under "items". One element that is not an
    // object rejects the list: [{}, 1] gives no entries. Later code relies on this when it calls
    // find() on an entry.
    if (objects(json))
        return std::vector<Json>(json.begin(), json.end());
    if (json.is_object()) {
        const auto items = json.find("items");
        if (items != json.end() && objects(*items))
            return std::vector<Json>(items->begin(), items->end());
    }
    return {};
}

// The 2xx status already counts as success, so just an explicit {"sent": false} means the phone
// was not rung. An empty object, a "sent" of another type or an unreadable body all give true.
bool PhoneCaller::WorkerAPI::callSent(const QByteArray& answer)
{
    const Json json = Json::parse(answer.begin(), answer.end(), nullptr, false);
    if (!json.is_object())
        return true;
    const auto sent = json.find("sent");
    return sent == json.end() || !sent->is_boolean() || sent->get<bool>();
}

QFuture<std::vector<Json>> PhoneCaller::WorkerAPI::queue(const QUuid& phone) const
{
    // Only a malformed body reads as an empty queue; a refused or failed request skips
    // queueEntries() and stays a failure.
    return send("GET", QStringLiteral("queue/") + uuidText(phone)).then(&WorkerAPI::queueEntries);
}

QFuture<bool> PhoneCaller::WorkerAPI::call(const QUuid& phone) const
{
    return send("POST", QStringLiteral("call/") + uuidText(phone)).then(&WorkerAPI::callSent);
}

std::optional<PhoneCaller::QueueItem> PhoneCaller::QueueItem::decode(const QByteArray& plaintext)
{
    const Json json = Json::parse(plaintext.begin(), plaintext.end(), nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    // The contains() test must come first: operator[] on a const Json has undefined behaviour for
    // a key that is absent. The pointers refer into `json` and last no longer than it does.
    const auto member = [&](const char* key) { return json.contains(key) ? &json[key] : nullptr; };
    const Json* v = member("v");
    const Json* at = member("at");
    const Json* project = member("project");
    const Json* text = member("text");
    // A null "project" is treated as absent, while a number there rejects the whole message. "v"
    // may be any integer, but 1.0 is refused as a float.
    if (!v || !v->is_number_integer() || !at || !at->is_string() || !text || !text->is_string()
        || (project && !project->is_string() && !project->is_null()))
        return std::nullopt;
    QueueItem item;
    item.v = v->get<int>();
    item.at = QString::fromStdString(at->get<std::string>());
    if (project && project->is_string())
        item.project = QString::fromStdString(project->get<std::string>());
    item.text = QString::fromStdString(text->get<std::string>());
    return item;
}

// An exception_ptr can be inspected only by rethrowing it; the second handler covers thrown values
// not derived from std::exception.
QString PhoneCaller::describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        return QString::fromUtf8(thrown.what());
    } catch (...) {
        return QStringLiteral("an unknown error");
    }
}

std::optional<QString> PhoneCaller::migratedWorkerURL(const QString& stored)
{
    const std::optional<QString> host = AppSettings::retiredHost(stored);
    if (!host || !host->endsWith(retiredWorkersSuffix))
        return std::nullopt;
    // The added dot makes the name match the whole first label: "mirovanti-calls.team.workers.dev"
    // is migrated, "mirovanti-calls2.team.workers.dev" is not.
    for (const QString& name : retiredWorkerNames)
        if (host->startsWith(name + QLatin1Char('.')))
            return defaultCallWorkerURL;
    return std::nullopt;
}

// Does not look at m_eveningEnabled: it answers when a call would fall, and whether calls are on
// is for its users to test.
std::optional<QDateTime> PhoneCaller::nextCall() const
{
    if (m_quietWeekdays.size() >= 7)
        return std::nullopt;
    const QDateTime current = now().toLocalTime();
    const QTime evening(m_eveningHour, m_eveningMinute);
    if (!evening.isValid())
        return std::nullopt;
    // Eight days, not seven, so that today's weekday is tried twice. On Wednesday at 22:00, with
    // the call at 21:00 and every other day quiet, offset 0 is past, 1 to 6 are quiet and 7 gives
    // next Wednesday.
    for (int offset = 0; offset <= 7; ++offset) {
        const QDate day = current.date().addDays(offset);
        const std::optional<QDateTime> moment = localMoment(day, evening);
        // A moment equal to the current time counts as past, so a timer that fires exactly on time
        // gets a later day when it asks again.
        if (!moment || m_quietWeekdays.contains(calendarWeekday(day)) || *moment <= current)
            continue;
        return moment;
    }
    return std::nullopt;
}

QFuture<void> PhoneCaller::registerDevice(const PairedPhone& phone)
{
    const std::optional<WorkerAPI> worker = api();
    if (!worker || !phone.deviceSecret)
        return QtFuture::makeReadyFuture();
    const Json body = { { "deviceSecret", phone.deviceSecret->toStdString() },
        { "bundleId", phoneAppBundleID.toStdString() }, { "env", "sandbox" } };
    const QString name = phone.name;
    // The step takes the QFuture, not the bytes, so it also runs after a failure, which becomes
    // lastError; the returned future then finishes normally. Passing `this` as context runs it on
    // the caller's thread and drops it if the caller is destroyed.
    return worker->send("PUT", QStringLiteral("devices/") + uuidText(phone.id), body)
        .then(this, [this, name](QFuture<QByteArray> done) {
            try {
                awaitHostResult(done);
                setLastError(std::nullopt);
            } catch (...) {
                setLastError(QStringLiteral("Couldn't register ") + name + QStringLiteral(" with the call worker: ")
                             + describe(std::current_exception()));
            }
        });
}

QFuture<void> PhoneCaller::unregisterDevice(const PairedPhone& phone)
{
    const std::optional<WorkerAPI> worker = api();
    if (!worker)
        return QtFuture::makeReadyFuture();
    // The client is fixed now and handed to the drain, so both it and the DELETE use the same
    // address and secret even if the job has to wait while the settings change. A drain that fails
    // does not hold back the removal.
    return queueDrain({ phone, worker, nullptr })
        .then(this, [this, phone, worker] {
            return worker->send("DELETE", QStringLiteral("devices/") + uuidText(phone.id))
                .then(this, [this, name = phone.name](QFuture<QByteArray> done) {
                    try {
                        awaitHostResult(done);
                    } catch (...) {
                        setLastError(QStringLiteral("Couldn't remove ") + name + QStringLiteral(" from the call worker: ")
                                     + describe(std::current_exception()));
                    }
                });
        })
        .unwrap();
}

// A drain already running is no longer in m_drains, so it is not joined: it may have read a queue
// before the newest message arrived. A waiting job for a single phone is not joined either, since
// it leaves out the others.
QFuture<void> PhoneCaller::drainQueue()
{
    // A drain of every phone still waiting covers this one too.
    for (const DrainJob& waiting : m_drains)
        if (!waiting.phone)
            return waiting.done->wait();
    return queueDrain({ std::nullopt, std::nullopt, nullptr });
}

QFuture<void> PhoneCaller::queueDrain(DrainJob job)
{
    job.done = std::make_shared<FutureWaiters<void>>();
    // Taken before the job is moved into the queue, since `job.done` is empty afterwards and
    // runNextDrain() may already take the job out.
    QFuture<void> done = job.done->wait();
    m_drains.push_back(std::move(job));
    runNextDrain();
    return done;
}

// Starts the oldest waiting job unless one is running. It is called when a job is added and when
// one ends, which keeps the queue moving without a timer.
void PhoneCaller::runNextDrain()
{
    if (m_draining || m_drains.empty())
        return;
    DrainJob job = std::move(m_drains.front());
    m_drains.pop_front();
    m_draining = true;
    // A job without its own client gets the settings in force when it starts, not when it was
    // asked for, and the phone list below is read then too. With no usable worker the job simply
    // finishes.
    const std::optional<WorkerAPI> worker = job.api ? job.api : api();
    QFuture<void> work = !worker ? QtFuture::makeReadyFuture()
                       : job.phone ? drain(*job.phone, *worker)
                                   : drainPhones(devices(), 0, *worker);
    // Taking the QFuture makes this run after a failed drain as well; otherwise m_draining would
    // stay set and block all later jobs. The flag is cleared before finish(), so a drain requested
    // during finish() is able to start.
    work.then(this, [this, done = job.done](QFuture<void>) {
        m_draining = false;
        done->finish();
        runNextDrain();
    });
}

// Handles one phone, then calls itself with the next index, so the queues are read in turn. The
// list is a copy passed along, so pairing or removing a phone midway does not shift the indexes.
QFuture<void> PhoneCaller::drainPhones(std::vector<PairedPhone> phones, std::size_t index, const WorkerAPI& worker)
{
    if (index >= phones.size())
        return QtFuture::makeReadyFuture();
    return drain(phones[index], worker)
        .then(this, [this, phones, index, worker](QFuture<void>) { return drainPhones(phones, index + 1, worker); })
        .unwrap();
}

QFuture<void> PhoneCaller::drain(const PairedPhone& phone, const WorkerAPI& worker)
{
    if (!phone.callKey)
        return QtFuture::makeReadyFuture();
    // Any invalid character rejects the key; the lenient default would skip it and produce
    // different bytes. A phone without a usable key is passed over and its queue stays at the
    // worker.
    const auto key = QByteArray::fromBase64Encoding(phone.callKey->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!key)
        return QtFuture::makeReadyFuture();
    return worker.queue(phone.id)
        .then(this, [this, phone, worker, key = *key](QFuture<std::vector<Json>> done) {
            // A queue that cannot be read is reported and the future still finishes normally, so
            // the remaining phones get their turn.
            try {
                auto entries = std::make_shared<const std::vector<Json>>(awaitHostResult(done));
                return drainEntries(phone, worker, key, entries, 0);
            } catch (...) {
                setLastError(QStringLiteral("Couldn't read ") + phone.name + QStringLiteral("'s queue: ")
                             + describe(std::current_exception()));
                return QtFuture::makeReadyFuture();
            }
        })
        .unwrap();
}

// The loop passes over entries that need no request; a DELETE leaves the loop, and its
// continuation comes back at index + 1. With three entries of which the second cannot be
// delivered, 0 is deleted, 1 is skipped, 2 is deleted, and the call at 3 ends the chain. `entries`
// is shared, so it outlives each step without being copied.
QFuture<void> PhoneCaller::drainEntries(const PairedPhone& phone, const WorkerAPI& worker, const QByteArray& key,
                                        std::shared_ptr<const std::vector<Json>> entries, std::size_t index)
{
    for (; index < entries->size(); ++index) {
        const Json& entry = (*entries)[index];
        const auto item = entry.find("item");
        const QString itemID = item != entry.end() && item->is_string() ? QString::fromStdString(item->get<std::string>())
                                                                        : QString();
        // Without an id that names it alone it cannot be deleted, so it is never taken.
        if (!isSafeSegment(itemID) || itemID.contains(QLatin1Char('/')))
            continue;
        // Stays empty when the blob is absent, does not open with this key or does not decode.
        // Such an entry goes on to the DELETE undelivered, so it does not return with each drain.
        std::optional<QueueItem> message;
        const auto blob = entry.find("blob");
        if (blob != entry.end() && blob->is_string()) {
            try {
                message = QueueItem::decode(CallCrypto::open(QString::fromStdString(blob->get<std::string>()), key));
            } catch (const CallCrypto::Failure&) {
            }
        }
        // Delivery comes before the DELETE, so an interruption between the two repeats a message
        // instead of losing it.
        if (message && !deliver(message->project, message->text))
            continue; // taken by a later drain
        return worker.send("DELETE", QStringLiteral("queue/") + uuidText(phone.id) + QLatin1Char('/') + itemID)
            .then(this, [this, phone, worker, key, entries, index](QFuture<QByteArray>) {
                return drainEntries(phone, worker, key, entries, index + 1);
            })
            .unwrap();
    }
    return QtFuture::makeReadyFuture();
}

// The result decides the entry's fate in drainEntries(): true lets it be deleted, false leaves it
// at the worker for a later drain.
bool PhoneCaller::deliverToMainSession(const std::optional<QString>& reference, const QString& text)
{
    const ProjectStore* store = ProjectStore::current();
    PhoneConversationAccess* conversations = PhoneConversationAccess::installed();
    if (!store || !conversations || store->projects().empty())
        return false;
    const std::vector<Project>& projects = store->projects();
    if (!reference)
        return conversations->sendToMain(projects.front(), text);
    // The reference must equal the name, case included, or the id's text. If several projects
    // match, the first in the store's order receives the message.
    for (const Project& project : projects)
        if (project.name == *reference || uuidText(project.id) == *reference)
            return conversations->sendToMain(project, text);
    // The note's own result is returned, so a message for an unknown project leaves the queue once
    // its text has been noted, and otherwise stays there.
    return conversations->noteInMain(projects.front(), QStringLiteral("A phone message for \"") + *reference
                                         + QStringLiteral("\" was not delivered: no such project. Text: ") + text);
}

} // namespace mirovanti
