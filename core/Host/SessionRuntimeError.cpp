/*
 * Keeps one table of refusal cases with their wire code, HTTP status and message, and uses it in
 * both directions. The named factories go through make, which builds the message from a row and
 * the payload. fromWire finds a row by its code, takes the payload back out of the message and
 * calls make again, so a received error has the same shape as a local one. A new case needs a
 * table row and a branch in the fromWire switch besides its enum value.
 */
#include "core/Host/SessionRuntimeError.h"

#include "core/Foundation/Json.h"

namespace mirovanti {

namespace {

struct RuntimeErrorRow {
    SessionRuntimeError::Case kind;
    const char* code;
    int status;
    const char* prefix; // of the message; the whole message for a case without payload
};

const RuntimeErrorRow runtimeErrorRows[] = {
    {SessionRuntimeError::Case::noSuchProject, "no_such_project", 404, "No such project: "},
    {SessionRuntimeError::Case::noSuchSession, "no_such_session", 404, "No such session: "},
    {SessionRuntimeError::Case::noSuchQuestion, "no_such_question", 404, "No such question: "},
    {SessionRuntimeError::Case::noSuchTurn, "no_such_turn", 404, "No such uncertain turn: "},
    {SessionRuntimeError::Case::unsupported, "unsupported", 501, ""},
    {SessionRuntimeError::Case::invalidAnswer, "invalid_answer", 400, "Answer every question."},
    {SessionRuntimeError::Case::notConnected, "not_connected", 503, "The session runtime is not connected."},
};

const RuntimeErrorRow& runtimeErrorRow(SessionRuntimeError::Case kind)
{
    for (const RuntimeErrorRow& row : runtimeErrorRows)
        if (row.kind == kind)
            return row;
    // Index 4 is the unsupported row, so a case without a row reports 501. Moving rows in the
    // table changes this fallback.
    return runtimeErrorRows[4];
}

} // namespace

// The base class is initialised before the members, so it reads the message before detail is moved
// from.
SessionRuntimeError::SessionRuntimeError(Case kind, QString payload, HostdErrorDetail detail)
    : Error(detail.message)
    , m_case(kind)
    , m_payload(std::move(payload))
    , m_detail(std::move(detail))
{
}

// The payload is appended to the prefix, so a case whose prefix is already the whole message must
// come with an empty payload.
SessionRuntimeError SessionRuntimeError::make(Case kind, const QString& payload)
{
    const RuntimeErrorRow& row = runtimeErrorRow(kind);
    return {kind, payload, {QString::fromLatin1(row.code), QString::fromLatin1(row.prefix) + payload, {}, {}, {}}};
}

SessionRuntimeError SessionRuntimeError::noSuchProject(const QUuid& project)
{
    return make(Case::noSuchProject, uuidText(project));
}

SessionRuntimeError SessionRuntimeError::noSuchSession(const QUuid& session)
{
    return make(Case::noSuchSession, uuidText(session));
}

SessionRuntimeError SessionRuntimeError::noSuchQuestion(const QString& question)
{
    return make(Case::noSuchQuestion, question);
}

SessionRuntimeError SessionRuntimeError::noSuchTurn(const QUuid& turn)
{
    return make(Case::noSuchTurn, uuidText(turn));
}

SessionRuntimeError SessionRuntimeError::unsupported(const QString& text)
{
    return make(Case::unsupported, text);
}

SessionRuntimeError SessionRuntimeError::invalidAnswer()
{
    return make(Case::invalidAnswer, {});
}

SessionRuntimeError SessionRuntimeError::notConnected()
{
    return make(Case::notConnected, {});
}

int SessionRuntimeError::httpStatus() const
{
    return runtimeErrorRow(m_case).status;
}

std::optional<SessionRuntimeError> SessionRuntimeError::fromWire(const QString& code, const QString& message)
{
    for (const RuntimeErrorRow& row : runtimeErrorRows) {
        if (code != QLatin1String(row.code))
            continue;
        const QString prefix = QString::fromLatin1(row.prefix);
        // A message without the expected prefix is taken whole, so a bare UUID still parses.
        const QString rest = message.startsWith(prefix) ? message.mid(prefix.size()) : message;
        switch (row.kind) {
        case Case::noSuchProject:
        case Case::noSuchSession:
        case Case::noSuchTurn: {
            const auto id = parseUuid(rest);
            if (!id)
                return std::nullopt;
            // Writing the parsed identifier out again gives the payload the form the factories
            // use, so it compares equal to a locally made error.
            return make(row.kind, uuidText(*id));
        }
        case Case::noSuchQuestion:
            return make(row.kind, rest);
        case Case::unsupported:
            return make(row.kind, message);
        case Case::invalidAnswer:
        case Case::notConnected:
            // The received text is dropped: these cases carry no payload and their message comes
            // from the table.
            return make(row.kind, {});
        }
    }
    return std::nullopt;
}

} // namespace mirovanti
