/*
 * Turns one transcript line of Claude, Codex or Gemini into at most one usage event. parse first
 * updates the remembered session, project, model and turn, then reads the counts in the provider's
 * own form. Claude and Gemini lines carry the counts of one request, while Codex token counts are
 * running totals that are differenced against the previous ones. Lines must therefore reach the
 * same parser in file order. toJson and fromJson carry the state between runs, so a resumed file
 * keeps its baseline.
 */
#include "core/Usage/UsageParser.h"

#include "core/Foundation/Json.h"
#include "core/Foundation/PathText.h"
#include "core/Harness/JsonFields.h"
#include "core/Harness/CLIEvents/CLIEvent.h"
#include "core/Harness/CLIEvents/EngineEventDecoders.h"

#include <QCryptographicHash>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <array>
#include <cmath>

namespace mirovanti {

namespace {

// The four Codex usage keys, in the order request keys list them.
constexpr std::array<const char*, 4> codexUsageKeys
    = { "input_tokens", "output_tokens", "cached_input_tokens", "cache_write_input_tokens" };
constexpr qint64 usageCountLimit = 1'000'000'000;
constexpr qsizetype usageLabelLength = 160;

const Json& emptyUsageObject()
{
    static const Json empty = Json::object();
    return empty;
}

// The result refers into object or to the shared empty object, so object must outlive it. Lookups
// in a missing block then simply find nothing, and number gives 0.
const Json& usageObject(const Json& object, const char* key)
{
    const Json* value = jsonField::object(object, key);
    return value ? *value : emptyUsageObject();
}

std::optional<QString> usageText(const Json* value)
{
    if (!value || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get_ref<const std::string&>());
}

// The first of the keys present in the object (whatever its kind).
const Json* firstPresentMember(std::initializer_list<std::pair<const Json*, const char*>> candidates)
{
    for (const auto& [object, key] : candidates)
        if (const Json* value = jsonField::member(*object, key))
            return value;
    return nullptr;
}

// Applies the range of number to counts that are already decoded. A value outside it becomes 0 and
// is not cut to the limit: 1,000,000,001 gives 0.
qint64 clampedUsageCount(const std::optional<qint64>& value)
{
    return value && *value >= 0 && *value <= usageCountLimit ? *value : 0;
}

} // namespace

UsageParser::UsageParser()
    : m_claudeDecoder(std::make_shared<ClaudeEventDecoder>())
{
}

QString UsageParser::digest(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

std::optional<qint64> UsageParser::seconds(const Json* value)
{
    const auto text = usageText(value);
    if (!text)
        return std::nullopt;
    const auto date = parseInternetDate(*text);
    if (!date)
        return std::nullopt;
    return date->toMSecsSinceEpoch() / 1000; // truncated toward zero
}

qint64 UsageParser::number(const Json& object, const char* key)
{
    const Json* value = jsonField::member(object, key);
    if (!value || !value->is_number())
        return 0;
    // nlohmann's is_number_integer is also true for unsigned values, so these are taken first.
    // Compared as unsigned, a value above the qint64 range fails the limit test rather than
    // turning negative in a conversion.
    if (value->is_number_unsigned()) {
        const auto count = value->get<std::uint64_t>();
        return count <= std::uint64_t(usageCountLimit) ? qint64(count) : 0;
    }
    if (value->is_number_integer()) {
        const auto count = value->get<std::int64_t>();
        return count >= 0 && count <= usageCountLimit ? count : 0;
    }
    const double count = value->get<double>();
    // The range is tested before the cast, because converting NaN or a double beyond qint64 is
    // undefined. 12.9 becomes 12, and 1,000,000,000.5 becomes 0.
    if (!std::isfinite(count) || count < 0 || count > double(usageCountLimit))
        return 0;
    return qint64(count);
}

qint64 UsageParser::agyOutput(const Json& usage)
{
    const qint64 out = number(usage, "output_tokens");
    const qint64 thinking = number(usage, "thinking_tokens");
    if (thinking == 0)
        return out;
    // With input 100, output 20 and thinking 5, a total of 125 shows thinking counted apart and
    // gives 25. A total of 120, or one that fits neither sum, gives 20.
    if (usage.contains("total_tokens"))
        return number(usage, "input_tokens") + out + thinking == number(usage, "total_tokens") ? out + thinking : out;
    return out + thinking;
}

QString UsageParser::label(const QString& text)
{
    QString cleaned;
    cleaned.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        const auto category = QChar::category(c);
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            continue;
        if (c == U'/' || c == U'\\')
            cleaned += QLatin1Char('_');
        else
            cleaned += QString::fromUcs4(&c, 1);
    }
    // A grapheme takes at least one code unit, so a text this short cannot exceed the limit and
    // needs no boundary search.
    if (cleaned.size() <= usageLabelLength)
        return cleaned;
    // 160 user-perceived characters, not code units.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, cleaned);
    qsizetype count = 0;
    while (graphemes.toNextBoundary() != -1)
        if (++count == usageLabelLength)
            return cleaned.left(graphemes.position());
    return cleaned;
}

bool UsageParser::excluded(const QString& requestDigest, qint64 ts, qint64 after)
{
    // A request can appear on several lines. If one stands at 100 with after at 100, its digest is
    // noted, and a repeat at 105 is refused too, though its own time is later. Without the set,
    // old usage would come back through the repeat.
    if (after >= ts) {
        excludedClaudeMessages.insert(requestDigest);
        return true;
    }
    return excludedClaudeMessages.contains(requestDigest);
}

// Takes session, project and model from the parser's current state, so these must be up to date
// before the call. The id depends on provider and request key alone: lines repeating a request get
// the same id.
UsageEvent UsageParser::event(const QString& provider, const QString& requestKey, qint64 ts) const
{
    UsageEvent event;
    event.id = digest(provider + QLatin1Char(':') + requestKey);
    event.provider = provider;
    event.session = digest(provider + QLatin1Char(':') + session);
    event.project = project.isEmpty() ? QStringLiteral("unknown") : project;
    event.model = model.isEmpty() ? QStringLiteral("unknown") : model;
    event.role = QStringLiteral("unknown");
    event.timestamp = ts;
    return event;
}

namespace {

// The event of a usage object (or of counts made in its form).
std::optional<UsageEvent> usageEventFrom(UsageEvent event, const Json& usage, qint64 after)
{
    // Callers have already updated their state here, so an old line still moves the Codex baseline
    // though it gives no event.
    if (after >= event.timestamp)
        return std::nullopt;
    const bool claude = event.provider == QLatin1String("claude");
    const qint64 writes
        = UsageParser::number(usage, claude ? "cache_creation_input_tokens" : "cache_write_input_tokens");
    const Json& lifetimes = usageObject(usage, "cache_creation");
    // The two parts are capped so that together they stay within the writes: with 100 writes, 80
    // for one hour and 50 for five minutes, 80 and 20 remain. UsagePricing treats any rest as
    // writes of unknown lifetime.
    event.cache1h = std::min(UsageParser::number(lifetimes, "ephemeral_1h_input_tokens"), writes);
    event.cache5m = std::min(UsageParser::number(lifetimes, "ephemeral_5m_input_tokens"), writes - event.cache1h);
    event.input = UsageParser::number(usage, "input_tokens");
    event.output = UsageParser::number(usage, "output_tokens");
    event.cacheRead = UsageParser::number(usage, claude ? "cache_read_input_tokens" : "cached_input_tokens");
    event.cacheWrite = writes;
    // A missing Codex key means unreported, not zero; the flag lets the pricing give a higher
    // upper bound.
    event.writesKnown = claude || usage.contains("cache_write_input_tokens");
    return event;
}

} // namespace

std::optional<UsageEvent> UsageParser::parse(
    QByteArrayView line, const QString& provider, qint64 after, const QString& fallbackSession, bool useTypedClaude)
{
    const Json object = Json::parse(line.begin(), line.end(), nullptr, false);
    if (!object.is_object())
        return std::nullopt;
    const QString type = jsonField::string(object, "type").value_or(QString());
    const Json& payload = usageObject(object, "payload");
    if (const Json* cwd = firstPresentMember({ { &object, "cwd" }, { &payload, "cwd" } }))
        if (const auto path = usageText(cwd))
            project = label(lastPathComponent(*path));

    // The state is updated before the timestamp is looked at, because a line without one can still
    // name the session, model or turn for the lines after it.
    if (provider == QLatin1String("claude")) {
        if (const auto id = jsonField::string(object, "sessionId"))
            session = *id;
    } else if (provider == QLatin1String("gemini")) {
        const Json* result = jsonField::member(object, "result");
        const Json& side = result && result->is_object() ? *result : usageObject(object, "init");
        if (const auto id = usageText(firstPresentMember(
                { { &object, "sessionId" }, { &object, "conversation_id" }, { &side, "conversation_id" } })))
            session = *id;
        auto name = jsonField::string(side, "model");
        if (!name)
            name = jsonField::string(object, "model");
        if (name)
            model = label(*name);
    } else if (type == QLatin1String("session_meta")) {
        if (const auto id = usageText(firstPresentMember({ { &payload, "id" }, { &payload, "session_id" } })))
            session = *id;
    } else if (type == QLatin1String("turn_context")) {
        // A context without a model sets it to unknown, so the model of an earlier turn is not
        // carried over.
        model = label(jsonField::string(payload, "model").value_or(QStringLiteral("unknown")));
        const QString id = jsonField::string(payload, "turn_id").value_or(QString());
        // If the context repeats within a turn, the flag stays. Clearing it then would let
        // turn.completed count the turn a second time.
        if (id != turn) {
            turn = id;
            sawTokenCount = false;
        }
    } else if (type == QLatin1String("turn.started")) {
        // The turn becomes part of the request key in parseCodex, so a line without an id falls
        // back to its start time in seconds, and to 0 when that is missing too.
        if (const auto id = jsonField::string(object, "turn_id"))
            turn = *id;
        else if (const auto started = seconds(jsonField::member(object, "timestamp")))
            turn = QString::number(*started);
        else
            turn = QStringLiteral("0");
        sawTokenCount = false;
    }
    if (session.isEmpty())
        session = fallbackSession;

    const auto ts = seconds(jsonField::member(object, "timestamp"));
    if (!ts)
        return std::nullopt;

    if (provider == QLatin1String("claude")) {
        // Only an assistant line can give an event on either road.
        if (useTypedClaude && type == QLatin1String("assistant"))
            if (const auto decoded = m_claudeDecoder->decode(QByteArray(line.data(), line.size())))
                if (decoded->as<CLIEvent::MessageEvent>())
                    return parseClaude(*decoded, *ts, after);
        // Reached when the typed decoder is off or gave no message. Once it gives one,
        // parseClaude's answer is final, even if that is nothing.
        if (type != QLatin1String("assistant"))
            return std::nullopt;
        const Json* message = jsonField::member(object, "message");
        if (!message || !message->is_object())
            return std::nullopt;
        const auto id = jsonField::string(*message, "id");
        const Json* usage = jsonField::member(*message, "usage");
        if (!id || id->isEmpty() || !usage || !usage->is_object())
            return std::nullopt;
        if (excluded(digest(*id), *ts, after))
            return std::nullopt;
        model = label(jsonField::string(*message, "model").value_or(QStringLiteral("unknown")));
        if (model == QLatin1String("<synthetic>"))
            return std::nullopt;
        return usageEventFrom(event(provider, *id, *ts), *usage, after);
    }
    if (provider == QLatin1String("codex"))
        return parseCodex(type, object, payload, *ts, after);
    if (provider == QLatin1String("gemini"))
        return parseGemini(object, *ts, after);
    return std::nullopt;
}

// Must stay in step with the untyped road in parse, or a line's event would depend on
// useTypedClaude. The caller has already checked that decoded holds a MessageEvent.
std::optional<UsageEvent> UsageParser::parseClaude(const CLIEvent& decoded, qint64 timestamp, qint64 after)
{
    const auto& line = *decoded.as<CLIEvent::MessageEvent>();
    const auto& message = line.message;
    if (line.type != QLatin1String("assistant") || !message.id || message.id->isEmpty() || !message.usage)
        return std::nullopt;
    if (excluded(digest(*message.id), timestamp, after))
        return std::nullopt;
    model = label(message.model.value_or(QStringLiteral("unknown")));
    if (model == QLatin1String("<synthetic>"))
        return std::nullopt;
    UsageEvent out = event(QStringLiteral("claude"), *message.id, timestamp);
    const auto& usage = *message.usage;
    const qint64 writes = clampedUsageCount(usage.cache_creation_input_tokens);
    const auto lifetimes = usage.cache_creation.value_or(CLIEvent::Usage::Cache {});
    out.input = clampedUsageCount(usage.input_tokens);
    out.output = clampedUsageCount(usage.output_tokens);
    out.cacheRead = clampedUsageCount(usage.cache_read_input_tokens);
    out.cacheWrite = writes;
    out.cache1h = std::min(clampedUsageCount(lifetimes.ephemeral_1h_input_tokens), writes);
    out.cache5m = std::min(clampedUsageCount(lifetimes.ephemeral_5m_input_tokens), writes - out.cache1h);
    out.writesKnown = true;
    return out;
}

// Codex usage comes by two roads, cumulative token counts and a finished turn's own usage.
// sawTokenCount keeps a turn from being counted by both, and both advance totals, the common
// baseline.
std::optional<UsageEvent> UsageParser::parseCodex(
    const QString& type, const Json& object, const Json& payload, qint64 ts, qint64 after)
{
    const Json* source = nullptr;
    if (type == QLatin1String("token_count"))
        source = &object;
    else if (type == QLatin1String("event_msg") && jsonField::string(payload, "type") == QLatin1String("token_count"))
        source = &payload;
    if (source) {
        const Json& info = usageObject(*source, "info");
        const Json* total = jsonField::member(info, "total_token_usage");
        if (!total || !total->is_object() || !total->contains("input_tokens") || !total->contains("output_tokens"))
            return std::nullopt;
        std::map<QString, qint64> fresh;
        for (const char* key : codexUsageKeys)
            fresh[QString::fromLatin1(key)] = number(*total, key);
        if (fresh == totals)
            return std::nullopt; // Codex repeats the same totals
        const auto old = [this](const QString& key) {
            const auto found = totals.find(key);
            return found == totals.end() ? qint64(0) : found->second;
        };
        // One falling count is enough to mean that the totals began anew. An input total of 200
        // after 1000 raises reset by one, since a difference against 1000 would say nothing.
        const bool dropped = std::any_of(
            fresh.begin(), fresh.end(), [&](const auto& entry) { return entry.second < old(entry.first); });
        if (dropped)
            ++reset;
        const Json* last = jsonField::member(info, "last_token_usage");
        const bool hasLast = last && last->is_object();
        Json counts = Json::object();
        // The key is made of session, reset and the four totals, so rereading the same line gives
        // the same id. reset keeps apart equal totals reached before and after a drop.
        QStringList keyParts { session, QString::number(reset) };
        for (const char* key : codexUsageKeys) {
            const QString name = QString::fromLatin1(key);
            keyParts << QString::number(fresh[name]);
            // A key left out of the totals stays out of counts, although the request key lists it
            // as 0; usageEventFrom reads the absence as writes not known.
            if (!total->contains(key))
                continue;
            // After a drop the increment comes from last_token_usage if present, else the new
            // totals count in full. Otherwise it is the difference: input going from 1000 to 1300
            // gives 300.
            if (dropped)
                counts[key] = hasLast ? number(*last, key) : fresh[name];
            else
                counts[key] = std::max<qint64>(0, fresh[name] - old(name));
        }
        // Replaced before the boundary test in usageEventFrom: with a total of 1000 recorded
        // before the boundary and 1300 after it, the later line must yield 300, not 1300.
        totals = std::move(fresh);
        sawTokenCount = true;
        return usageEventFrom(event(QStringLiteral("codex"), keyParts.join(QLatin1Char(':')), ts), counts, after);
    }
    if (type == QLatin1String("turn.completed")) {
        if (sawTokenCount)
            return std::nullopt; // the turn was counted from its token counts
        const Json* usage = jsonField::member(object, "usage");
        if (!usage || !usage->is_object() || turn.isEmpty())
            return std::nullopt;
        sawTokenCount = true;
        // Added to the baseline so that a later cumulative count does not charge this turn again:
        // with 500 added here to an empty baseline, a following total of 700 yields 200.
        for (const char* key : codexUsageKeys)
            totals[QString::fromLatin1(key)] += number(*usage, key);
        if (const auto name = jsonField::string(object, "model"))
            model = label(*name);
        return usageEventFrom(
            event(QStringLiteral("codex"), session + QStringLiteral(":turn:") + turn, ts), *usage, after);
    }
    return std::nullopt;
}

// Reads two line forms, a result event and a message with tokens, and rewrites both with the key
// names usageEventFrom expects of providers other than Claude. Cache writes are left out, so
// writesKnown is false.
std::optional<UsageEvent> UsageParser::parseGemini(const Json& object, qint64 ts, qint64 after)
{
    std::optional<Json> counts;
    std::optional<QString> requestID;
    if (jsonField::string(object, "event") == QLatin1String("result")) {
        const Json& result = usageObject(object, "result");
        const Json* usage = jsonField::member(result, "usage");
        auto id = jsonField::string(result, "id");
        if (!id)
            id = jsonField::string(object, "turn_id");
        // A result without usage or an id is not given up yet; the second form is tried below.
        if (usage && usage->is_object() && id) {
            counts = Json { { "input_tokens", number(*usage, "input_tokens") }, { "output_tokens", agyOutput(*usage) },
                { "cached_input_tokens", number(*usage, "cache_read_tokens") } };
            requestID = id;
        }
    }
    if (!counts) {
        const Json* tokens = jsonField::member(object, "tokens");
        const auto id = jsonField::string(object, "id");
        if (jsonField::string(object, "type") != QLatin1String("gemini") || !id || !tokens || !tokens->is_object())
            return std::nullopt;
        counts = Json { { "input_tokens", number(*tokens, "input") },
            { "output_tokens", number(*tokens, "output") + number(*tokens, "thoughts") },
            { "cached_input_tokens", number(*tokens, "cached") } };
        requestID = id;
    }
    // The session is part of the key, so equal request ids in two conversations stay two events.
    const QString requestKey = session + QLatin1Char(':') + *requestID;
    if (excluded(digest(requestKey), ts, after))
        return std::nullopt;
    return usageEventFrom(event(QStringLiteral("gemini"), requestKey, ts), *counts, after);
}

Json UsageParser::toJson() const
{
    Json totalsObject = Json::object();
    for (const auto& [key, value] : totals)
        totalsObject[key.toStdString()] = value;
    // QSet has no fixed order; sorting makes equal states give equal JSON.
    QStringList digests(excludedClaudeMessages.begin(), excludedClaudeMessages.end());
    digests.sort();
    return Json { { "session", session }, { "project", project }, { "model", model }, { "turn", turn },
        { "totals", totalsObject }, { "sawTokenCount", sawTokenCount }, { "reset", reset },
        { "excludedClaudeMessages", digests } };
}

UsageParser UsageParser::fromJson(const JsonDecoder& d)
{
    const KeyedDecoder k = d.keyed();
    UsageParser parser;
    parser.session = k.decode<QString>("session");
    parser.project = k.decode<QString>("project");
    parser.model = k.decode<QString>("model");
    parser.turn = k.decode<QString>("turn");
    const KeyedDecoder totals = k.nested("totals");
    for (const auto& [key, value] : totals.json().items())
        parser.totals[QString::fromStdString(key)] = totals.decode<qint64>(key.c_str());
    parser.sawTokenCount = k.decode<bool>("sawTokenCount");
    parser.reset = k.decode<qint64>("reset");
    for (const QString& digest : k.decode<std::vector<QString>>("excludedClaudeMessages"))
        parser.excludedClaudeMessages.insert(digest);
    return parser;
}

} // namespace mirovanti
