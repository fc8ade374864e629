/*
 * Turns pull request JSON into plain values and back. Small readers give nothing for a missing or
 * mistyped member, and the fromJson methods put defaults on top of them. Lists go through prList,
 * which gives up the whole list when one element fails to decode. PullRequest::decode passes
 * failures on to its caller, while the decodeList methods turn them into an empty list. fromRollup
 * recasts rollup entries as PRCheck values, so both sources of checks can be handled alike.
 */
#include "core/Git/GitHubPR.h"

#include <QSet>
#include <QUrl>
#include <algorithm>
#include <map>

namespace mirovanti {

namespace {

// ---- Lenient readings ------------------------------------------------------

const Json* prMember(const Json& object, const char* key)
{
    // On a value that is no object find also gives end(), so callers get null there too. The
    // pointer borrows from object and must not outlive it.
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<QString> prText(const Json& object, const char* key)
{
    const Json* value = prMember(object, key);
    if (!value)
        return std::nullopt;
    if (value->is_string())
        return QString::fromStdString(value->get_ref<const std::string&>());
    // The unsigned test comes first because is_number_integer is true for unsigned values as well,
    // and reading a large one as qint64 would change it. Fractions, booleans and null fall through
    // to nothing.
    if (value->is_number_unsigned())
        return QString::number(value->get<quint64>());
    if (value->is_number_integer())
        return QString::number(value->get<qint64>());
    return std::nullopt;
}

// Treats "" like a missing member, so a run whose conclusion is "" can still count as pending.
std::optional<QString> prNonEmptyText(const Json& object, const char* key)
{
    auto text = prText(object, key);
    return text && !text->isEmpty() ? text : std::nullopt;
}

std::optional<qint64> prInteger(const Json& object, const char* key)
{
    const Json* value = prMember(object, key);
    if (!value)
        return std::nullopt;
    if (value->is_number_unsigned()) {
        const quint64 n = value->get<quint64>();
        // A value above the qint64 range counts as missing: 9223372036854775808 gives nothing
        // instead of wrapping to a negative number.
        return n <= quint64(std::numeric_limits<qint64>::max()) ? std::optional(qint64(n)) : std::nullopt;
    }
    if (value->is_number_integer())
        return value->get<qint64>();
    if (!value->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(value->get_ref<const std::string&>());
    // The digits are checked by hand because toLongLong alone would also accept surrounding
    // spaces. "+12" gives 12, while " 12", "1.5" and a lone "-" give nothing.
    QStringView digits(text);
    if (!digits.isEmpty() && (digits.front() == QLatin1Char('+') || digits.front() == QLatin1Char('-')))
        digits = digits.mid(1);
    if (digits.isEmpty()
        || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }))
        return std::nullopt;
    bool ok = false;
    const qint64 n = text.toLongLong(&ok, 10);
    // ok is false when the digits overflow qint64, so such text counts as missing too.
    return ok ? std::optional(n) : std::nullopt;
}

// Reads the login nested in a user object. A null or plain text member gives nothing, which lets
// callers fall back to another reading.
std::optional<QString> prLogin(const Json& object, const char* key)
{
    const Json* value = prMember(object, key);
    if (!value || !value->is_object())
        return std::nullopt;
    return prText(*value, "login");
}

std::optional<bool> prBool(const Json& object, const char* key)
{
    const Json* value = prMember(object, key);
    return value && value->is_boolean() ? std::optional(value->get<bool>()) : std::nullopt;
}

// Stricter than prText: a number is not turned into text here but gives an empty string.
QString prString(const Json& object, const char* key)
{
    const Json* value = prMember(object, key);
    return value && value->is_string() ? QString::fromStdString(value->get_ref<const std::string&>()) : QString();
}

std::optional<QString> prOptionalString(const Json& object, const char* key)
{
    const Json* value = prMember(object, key);
    return value && value->is_string() ? std::optional(QString::fromStdString(value->get_ref<const std::string&>()))
                                       : std::nullopt;
}

// Leaves the key out when there is no value, so the output holds no null for it and reading it
// back gives nothing again.
void prPut(Json& json, const char* key, const std::optional<QString>& value)
{
    if (value)
        json[key] = *value;
}

// Upper-case words that count as failure. A conclusion not listed, such as SKIPPED or NEUTRAL, is
// neither failed nor pending and ends up as "pass" in fromRollup.
const QSet<QString>& failingConclusions()
{
    static const QSet<QString> words {QStringLiteral("FAILURE"), QStringLiteral("ERROR"), QStringLiteral("CANCELLED"),
        QStringLiteral("TIMED_OUT"), QStringLiteral("ACTION_REQUIRED"), QStringLiteral("STARTUP_FAILURE")};
    return words;
}

// Parsed JSON, or nothing for bytes that are not JSON.
std::optional<Json> prParsed(const QByteArray& bytes)
{
    // The last argument turns exceptions off, so malformed input comes back as a discarded value,
    // which is tested next.
    Json json = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    return json;
}

// All or nothing: one element that fails to decode empties the whole result. A null pointer or a
// value that is no array gives an empty list as well.
template <typename T>
std::vector<T> prList(const Json* array)
{
    std::vector<T> list;
    if (!array || !array->is_array())
        return list;
    try {
        const JsonDecoder decoder(*array);
        for (std::size_t i = 0; i < array->size(); ++i)
            list.push_back(T::fromJson(decoder.element(i)));
    } catch (const DecodeError&) {
        return {};
    }
    return list;
}

std::optional<QString> linkSegment(const QString& link, std::initializer_list<const char*> markers)
{
    const QUrl url(link, QUrl::StrictMode);
    // For a full URL only the path is searched, which keeps a query or fragment from sticking to
    // the last number. Text without a scheme is split as it stands.
    const QString path = url.isValid() && !url.scheme().isEmpty() ? url.path(QUrl::FullyDecoded) : link;
    const QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Without an "actions" segment the link is taken to belong elsewhere, even if it has a "job"
    // segment with a number behind it.
    if (!pieces.contains(QStringLiteral("actions")))
        return std::nullopt;
    // Stops one short of the end because each marker needs a segment after it. A marker followed
    // by something other than a number does not end the search.
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
        if (std::none_of(markers.begin(), markers.end(), [&](const char* m) { return pieces[i] == QLatin1String(m); }))
            continue;
        const QString& next = pieces[i + 1];
        if (!next.isEmpty() && std::all_of(next.begin(), next.end(), [](QChar c) { return c.isNumber(); }))
            return next;
    }
    return std::nullopt;
}

} // namespace

// ---- CheckRun ----------------------------------------------------------------

bool CheckRun::isFailed() const
{
    return conclusion && failingConclusions().contains(conclusion->toUpper());
}

// A conclusion settles the matter whatever the status says. With neither conclusion nor status the
// run counts as pending, since the empty text is not COMPLETED.
bool CheckRun::isPending() const
{
    return !conclusion && status.value_or(QString()).toUpper() != QLatin1String("COMPLETED");
}

// Entries that began as commit statuses are written in the check run form too; their context is
// already in name, so fromJson reads them back through its second half.
Json CheckRun::toJson() const
{
    Json json = Json::object();
    json["__typename"] = "CheckRun";
    json["name"] = name;
    prPut(json, "status", status);
    prPut(json, "conclusion", conclusion);
    prPut(json, "detailsUrl", link);
    prPut(json, "workflowName", workflow);
    return json;
}

CheckRun CheckRun::fromJson(const JsonDecoder& decoder)
{
    const Json& o = decoder.keyed().json();
    CheckRun run;
    // The presence of "context" marks a commit status, whose single state is split into the status
    // and conclusion of a check run. SUCCESS becomes COMPLETED with conclusion SUCCESS, and
    // PENDING becomes IN_PROGRESS with no conclusion.
    if (const auto context = prText(o, "context")) {
        run.name = *context;
        const auto state = prText(o, "state");
        if (!state) {
            run.status = QStringLiteral("COMPLETED");
        } else if (*state == QLatin1String("PENDING") || *state == QLatin1String("EXPECTED")) {
            run.status = QStringLiteral("IN_PROGRESS");
        } else {
            run.status = QStringLiteral("COMPLETED");
            run.conclusion = state;
        }
        run.link = prText(o, "targetUrl");
        return run;
    }
    run.name = prText(o, "name").value_or(QString());
    run.status = prText(o, "status");
    run.conclusion = prNonEmptyText(o, "conclusion");
    run.link = prText(o, "detailsUrl");
    // The second key is tried only when the first gives no text; an empty "detailsUrl" is kept.
    if (!run.link)
        run.link = prText(o, "link");
    run.workflow = prText(o, "workflowName");
    if (!run.workflow)
        run.workflow = prText(o, "workflow");
    return run;
}

// ---- PullRequest -------------------------------------------------------------

const QString PullRequest::jsonFields = QStringLiteral(
    "number,title,url,state,isDraft,baseRefName,headRefName,mergeable,reviewDecision,mergeStateStatus,statusCheckRollup");

Json PullRequest::toJson() const
{
    Json json = Json::object();
    json["number"] = number;
    json["title"] = title;
    json["url"] = url;
    json["state"] = state;
    json["isDraft"] = isDraft;
    json["baseRefName"] = baseRefName;
    json["headRefName"] = headRefName;
    prPut(json, "mergeable", mergeable);
    prPut(json, "reviewDecision", reviewDecision);
    prPut(json, "mergeStateStatus", mergeStateStatus);
    // An absent rollup is left out while an empty one is written as [], so the two stay distinct
    // when read back.
    if (statusCheckRollup) {
        Json rollup = Json::array();
        for (const CheckRun& run : *statusCheckRollup)
            rollup.push_back(run.toJson());
        json["statusCheckRollup"] = std::move(rollup);
    }
    return json;
}

PullRequest PullRequest::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    const Json& o = keyed.json();
    PullRequest pr;
    // The number is the one member with no default: without it the decode throws, whereas the
    // other members fall back to a default or stay unset.
    const auto number = prInteger(o, "number");
    if (!number)
        throw DecodeError(DecodeError::Kind::KeyNotFound, keyed.path(), QStringLiteral("number"), QStringLiteral("number"));
    pr.number = *number;
    pr.title = prText(o, "title").value_or(QString());
    pr.url = prText(o, "url").value_or(QString());
    pr.state = prText(o, "state").value_or(QStringLiteral("OPEN"));
    pr.isDraft = prBool(o, "isDraft").value_or(false);
    pr.baseRefName = prText(o, "baseRefName").value_or(QString());
    pr.headRefName = prText(o, "headRefName").value_or(QString());
    pr.mergeable = prNonEmptyText(o, "mergeable");
    pr.reviewDecision = prNonEmptyText(o, "reviewDecision");
    pr.mergeStateStatus = prNonEmptyText(o, "mergeStateStatus");
    if (const Json* rollup = prMember(o, "statusCheckRollup"); rollup && rollup->is_array()) {
        std::vector<CheckRun> runs = prList<CheckRun>(rollup);
        // prList answers a failed decode with an empty list, so the sizes are compared. With one
        // bad entry among three, 0 differs from 3 and the rollup stays unset; a truly empty array
        // gives an empty rollup.
        if (runs.size() == rollup->size())
            pr.statusCheckRollup = std::move(runs);
    }
    return pr;
}

PullRequest PullRequest::decode(const QByteArray& bytes)
{
    const Json json = parseJson(bytes);
    return fromJson(JsonDecoder(json));
}

// ---- PRCheck -----------------------------------------------------------------

const QString PRCheck::jsonFields = QStringLiteral("name,state,bucket,link,workflow,description,startedAt,completedAt");

Json PRCheck::toJson() const
{
    Json json = Json::object();
    json["name"] = name;
    json["state"] = state;
    json["bucket"] = bucket;
    json["link"] = link;
    json["workflow"] = workflow;
    json["description"] = description;
    prPut(json, "startedAt", startedAt);
    prPut(json, "completedAt", completedAt);
    return json;
}

// The braces fill the members by position, so this order must match their declaration in PRCheck.
// Swapping two text members would still compile and mix up their values.
PRCheck PRCheck::fromJson(const JsonDecoder& decoder)
{
    const Json& o = decoder.keyed().json();
    return {prString(o, "name"), prString(o, "state"), prString(o, "bucket"), prString(o, "link"),
        prString(o, "workflow"), prString(o, "description"), prOptionalString(o, "startedAt"),
        prOptionalString(o, "completedAt")};
}

std::vector<PRCheck> PRCheck::decodeList(const QByteArray& bytes)
{
    const auto json = prParsed(bytes);
    return json ? prList<PRCheck>(&*json) : std::vector<PRCheck>();
}

// Gives one check per entry, in the same order. Description and times stay empty because a
// CheckRun has none.
std::vector<PRCheck> PRCheck::fromRollup(const std::vector<CheckRun>& rollup)
{
    std::vector<PRCheck> checks;
    checks.reserve(rollup.size());
    for (const CheckRun& run : rollup) {
        PRCheck check;
        check.name = run.name;
        check.workflow = run.workflow.value_or(QString());
        check.link = run.link.value_or(QString());
        // The conclusion is preferred as the more final word: a run with only IN_PROGRESS shows
        // that status and lands in "pending", while COMPLETED with FAILURE shows FAILURE and lands
        // in "fail".
        check.state = run.conclusion.value_or(run.status.value_or(QString()));
        check.bucket = run.isFailed() ? QStringLiteral("fail")
            : run.isPending()         ? QStringLiteral("pending")
                                      : QStringLiteral("pass");
        checks.push_back(std::move(check));
    }
    return checks;
}

std::optional<QString> PRCheck::jobID(const QString& link)
{
    return linkSegment(link, {"job", "jobs"});
}

std::optional<QString> PRCheck::runID(const QString& link)
{
    return linkSegment(link, {"runs"});
}

// ---- PRReviewComment ---------------------------------------------------------

Json PRReviewComment::toJson() const
{
    Json json = Json::object();
    json["id"] = id;
    json["path"] = path;
    if (line)
        json["line"] = *line;
    json["body"] = body;
    // Nested under "login" because fromJson looks for the author there first.
    json["user"] = Json {{"login", author}};
    json["html_url"] = url;
    prPut(json, "created_at", createdAt);
    if (inReplyTo)
        json["in_reply_to_id"] = *inReplyTo;
    return json;
}

PRReviewComment PRReviewComment::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    const Json& o = keyed.json();
    PRReviewComment comment;
    const auto id = prInteger(o, "id");
    if (!id)
        throw DecodeError(DecodeError::Kind::KeyNotFound, keyed.path(), QStringLiteral("id"), QStringLiteral("id"));
    comment.id = *id;
    comment.path = prText(o, "path").value_or(QString());
    comment.line = prInteger(o, "line");
    // "line" may be null or missing; the comment then keeps its place through "original_line", and
    // has no line only if both give no integer.
    if (!comment.line)
        comment.line = prInteger(o, "original_line");
    comment.body = prText(o, "body").value_or(QString());
    comment.author = prLogin(o, "user").value_or(prText(o, "author").value_or(QString()));
    comment.url = prText(o, "html_url").value_or(prText(o, "url").value_or(QString()));
    comment.createdAt = prText(o, "created_at");
    comment.inReplyTo = prInteger(o, "in_reply_to_id");
    return comment;
}

std::vector<PRReviewComment> PRReviewComment::decodeList(const QByteArray& bytes)
{
    const auto json = prParsed(bytes);
    return json ? prList<PRReviewComment>(&*json) : std::vector<PRReviewComment>();
}

// Collects the comments in a map keyed by path, then sorts each group and moves it out in key
// order.
std::vector<PRReviewComment::Group> PRReviewComment::grouped(const std::vector<PRReviewComment>& comments)
{
    std::map<QList<uint>, Group> groups;
    for (const PRReviewComment& comment : comments) {
        const QString composed = comment.path.normalized(QString::NormalizationForm_C);
        // The key is the composed path as code points. Composing puts "é" written as one character
        // or as "e" plus an accent into one group, and the UTF-32 form avoids UTF-16 order, which
        // would put surrogate pairs before U+E000 to U+FFFF.
        Group& group = groups[composed.toUcs4()];
        // The group shows the path as its first comment spells it, not the composed key.
        if (group.comments.empty())
            group.path = comment.path;
        group.comments.push_back(comment);
    }
    std::vector<Group> result;
    result.reserve(groups.size());
    for (auto& [key, group] : groups) {
        std::stable_sort(group.comments.begin(), group.comments.end(), [](const auto& a, const auto& b) {
            // -1 stands for no line and so sorts ahead of positive line numbers. Comments with
            // equal line and id keep their input order, as the sort is stable.
            const qint64 la = a.line.value_or(-1), lb = b.line.value_or(-1);
            return la != lb ? la < lb : a.id < b.id;
        });
        result.push_back(std::move(group));
    }
    return result;
}

// ---- PRReview ----------------------------------------------------------------

Json PRReview::toJson() const
{
    Json json = Json::object();
    json["id"] = id;
    json["author"] = Json {{"login", author}};
    json["state"] = state;
    json["body"] = body;
    prPut(json, "url", url);
    return json;
}

PRReview PRReview::fromJson(const JsonDecoder& decoder)
{
    const Json& o = decoder.keyed().json();
    PRReview review;
    review.author = prLogin(o, "author").value_or(prText(o, "author").value_or(QString()));
    review.state = prText(o, "state").value_or(QString());
    review.body = prText(o, "body").value_or(QString());
    review.url = prText(o, "url");
    // Author and state must already be set here, since the fallback id is built from them:
    // "octocat/APPROVED/" when the submission time is missing too.
    review.id = prText(o, "id").value_or(
        review.author + QLatin1Char('/') + review.state + QLatin1Char('/') + prText(o, "submittedAt").value_or(QString()));
    return review;
}

std::vector<PRReview> PRReview::decodeList(const QByteArray& bytes)
{
    const auto json = prParsed(bytes);
    if (!json || !json->is_object())
        return {};
    // A missing "reviews" member arrives as a null pointer, which prList answers with an empty
    // list.
    return prList<PRReview>(prMember(*json, "reviews"));
}

} // namespace mirovanti
