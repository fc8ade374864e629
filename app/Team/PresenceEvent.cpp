/*
 * Converts presence messages to and from JSON and checks the values that go into them. Writing is
 * strict by kind and emits only that kind's keys, while reading accepts all kinds and fills
 * whichever fields are there. `taskEvent` and `relative` answer none for input that must not be
 * sent, and `presenceName` makes a received name fit for display.
 */
#include "app/Team/PresenceEvent.h"

#include "core/Foundation/Json.h"

#include <QTextBoundaryFinder>

namespace mirovanti {

namespace {

constexpr qsizetype presenceNameLimit = 80;

// Indexed by Kind in both directions, so the order must match the enum. A kind added to one and
// not the other would shift names or read past the end.
constexpr const char* kindNames[] = {"claim", "release", "task", "snapshot", "error", "handoff"};

Json orNull(const std::optional<QString>& text)
{
    return text ? Json(text->toStdString()) : Json(nullptr);
}

std::optional<QString> presenceText(const KeyedDecoder& keyed, const char* key)
{
    return keyed.decodeIfPresent<QString>(key);
}

// The lists hold whole events, so decoding a snapshot decodes further PresenceEvents inside it.
std::optional<std::vector<PresenceEvent>> presenceEvents(const KeyedDecoder& keyed, const char* key)
{
    return keyed.decodeIfPresent<std::vector<PresenceEvent>>(key);
}

} // namespace

Json PresenceEvent::toJson() const
{
    Json out = Json::object();
    out["type"] = kindNames[int(type)];
    switch (type) {
    case Kind::Claim:
        out["repo"] = orNull(repo);
        out["path"] = orNull(path);
        out["thread"] = thread ? Json {{"id", thread->id.toStdString()},
                                       {"name", thread->name.toStdString()},
                                       {"kind", thread->kind.toStdString()}}
                               : Json(nullptr);
        out["at"] = at ? Json(*at) : Json(nullptr);
        break;
    case Kind::Release:
        out["repo"] = orNull(repo);
        out["path"] = orNull(path);
        break;
    case Kind::Task:
        out["repo"] = orNull(repo);
        out["task"] = orNull(task);
        out["state"] = orNull(state);
        break;
    case Kind::Snapshot:
    case Kind::Error:
    case Kind::Handoff:
        // Thrown rather than returned as a half-filled object, so a kind the app must not send
        // never yields JSON.
        throw Error(QString::fromLatin1(kindNames[int(type)]) + QStringLiteral(" is receive-only"));
    }
    return out;
}

// Only `type` is required. The other fields are read whatever the kind, so a claim without a path
// decodes too, and callers must check the fields they use.
PresenceEvent PresenceEvent::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    const JsonDecoder typeValue = keyed.at("type");
    const QString typeName = typeValue.decode<QString>();
    PresenceEvent event;
    const auto* kind = std::find_if(std::begin(kindNames), std::end(kindNames),
                                    [&](const char* name) { return typeName == QLatin1String(name); });
    if (kind == std::end(kindNames))
        typeValue.fail(DecodeError::Kind::DataCorrupted, QStringLiteral("unknown presence event ") + typeName);
    // The position in the table is the enum's value: "task" is found at index 2, which is
    // Kind::Task.
    event.type = Kind(kind - std::begin(kindNames));
    event.repo = presenceText(keyed, "repo");
    event.path = presenceText(keyed, "path");
    // The thread as a whole may be absent, but once it is there, its id, name and kind are all
    // required. The same goes for `user` below.
    if (keyed.hasValue("thread")) {
        const KeyedDecoder thread = keyed.nested("thread");
        event.thread = Thread {thread.decode<QString>("id"), thread.decode<QString>("name"), thread.decode<QString>("kind")};
    }
    event.at = keyed.decodeIfPresent<qint64>("at");
    event.task = presenceText(keyed, "task");
    event.state = presenceText(keyed, "state");
    if (keyed.hasValue("user")) {
        const KeyedDecoder user = keyed.nested("user");
        event.user = PresenceUser {user.decode<QString>("id"), user.decode<QString>("name")};
    }
    event.client = presenceText(keyed, "client");
    event.claims = presenceEvents(keyed, "claims");
    event.tasks = presenceEvents(keyed, "tasks");
    event.status = keyed.decodeIfPresent<qint64>("status");
    event.error = presenceText(keyed, "error");
    event.id = presenceText(keyed, "id");
    event.to = presenceText(keyed, "to");
    return event;
}

std::optional<PresenceEvent> PresenceEvent::taskEvent(const QString& repo, const QString& id, bool doing)
{
    // Counts UTF-16 units, so an emoji outside the basic plane uses two of the 200.
    if (id.isEmpty() || id.size() > 200)
        return std::nullopt;
    PresenceEvent event;
    event.type = Kind::Task;
    event.repo = repo;
    event.task = id;
    event.state = doing ? QStringLiteral("doing") : QStringLiteral("released");
    return event;
}

std::optional<QString> PresenceEvent::relative(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    // Characters as a person counts them; the first two tell a drive letter.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, path);
    qsizetype count = 0;
    qsizetype firstEnd = -1;
    qsizetype secondEnd = -1;
    for (qsizetype at = graphemes.toNextBoundary(); at != -1; at = graphemes.toNextBoundary()) {
        // Stops at the 513th character, so a very long path is not walked to its end.
        if (++count > 512)
            return std::nullopt;
        if (count == 1)
            firstEnd = at;
        else if (count == 2)
            secondEnd = at;
    }
    // ".." is refused anywhere, not only as a whole path part, so "a..b" is turned down as well.
    if (path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('~')) || path.contains(QLatin1String("..")))
        return std::nullopt;
    for (const QChar c : path)
        if (c == QChar(u'\0') || c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\\'))
            return std::nullopt;
    // "C:/src" gets this far and is refused here: its first character is a letter and its second
    // is ":". "1:a" passes, since a digit is no drive letter. The first character is read as
    // UCS-4, so a letter stored as a surrogate pair is recognised too.
    if (count >= 2 && QStringView(path).mid(firstEnd, secondEnd - firstEnd) == QLatin1String(":")
        && QChar::isLetter(path.left(firstEnd).toUcs4().value(0)))
        return std::nullopt;
    return path;
}

QString presenceName(const QString& name)
{
    QString clean;
    for (const QChar c : name)
        if (c.category() != QChar::Other_Control && c != QChar::LineSeparator && c != QChar::ParagraphSeparator)
            clean.append(c);
    clean = clean.trimmed();
    // Cut to 79 so that the ellipsis makes 80: a name of 100 letters keeps its first 79.
    return clean.size() > presenceNameLimit ? clean.left(presenceNameLimit - 1) + QStringLiteral("…") : clean;
}

} // namespace mirovanti
