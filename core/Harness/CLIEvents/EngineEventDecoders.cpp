/*
 * Turns one line of engine output into a typed event, or refuses it and notes why. The shared
 * decode step parses the line and hands the result to the engine's accept, which refuses it when
 * parsing left a diagnostic. Each refusal becomes a short key, and a set held by the acceptor
 * keeps a repeated key from being logged again.
 */
#include "core/Harness/CLIEvents/EngineEventDecoders.h"

#include <QDebug>

namespace mirovanti {

namespace {

// The tag's first part and, when present, its second, then the diagnostic.
QString fallbackKey(const std::optional<QString>& first, const std::optional<QString>& second,
                    const QString& diagnostic)
{
    // First "item.started", second "plan" and diagnostic "bad" give "item.started/plan: bad"; with
    // neither part the key is "missing: bad".
    QString key = first.value_or(QStringLiteral("missing"));
    if (second)
        key += QLatin1Char('/') + *second;
    return key + QStringLiteral(": ") + diagnostic;
}

} // namespace

std::optional<CLIEvent> EngineEventAcceptor::decode(const QByteArray& line)
{
    CLIEvent::Decoded decoded = CLIEvent::decode(line);
    if (!accept(decoded))
        return std::nullopt;
    // The pointer from accept serves only as a yes or no; the event returned is the one in
    // decoded, moved out after accept has finished reading it.
    return std::move(decoded.event);
}

void EngineEventAcceptor::record(const QString& key)
{
    if (m_diagnostics.contains(key))
        return;
    m_diagnostics.insert(key);
    qInfo().noquote() << QLatin1String(m_logPrefix) + key;
}

const CLIEvent* ClaudeEventDecoder::accept(const CLIEvent::Decoded& decoded)
{
    if (!decoded.diagnostic)
        return &decoded.event;
    record(fallbackKey(CLIEvent::Tag(decoded.original).type, std::nullopt, *decoded.diagnostic));
    return nullptr;
}

const QSet<QString>& CodexEventDecoder::types()
{
    static const QSet<QString> types {
        QStringLiteral("thread.started"), QStringLiteral("turn.started"),   QStringLiteral("turn.completed"),
        QStringLiteral("turn.failed"),    QStringLiteral("item.started"),   QStringLiteral("item.updated"),
        QStringLiteral("item.completed"), QStringLiteral("error"),
    };
    return types;
}

const CLIEvent* CodexEventDecoder::accept(const CLIEvent::Decoded& decoded)
{
    if (!decoded.diagnostic)
        return &decoded.event;
    const CLIEvent::Tag tag(decoded.original);
    record(fallbackKey(tag.type, tag.item, *decoded.diagnostic));
    return nullptr;
}

const CLIEvent* GeminiEventDecoder::accept(const CLIEvent::Decoded& decoded)
{
    if (decoded.diagnostic) {
        const CLIEvent::Tag tag(decoded.original);
        record(fallbackKey(tag.event, tag.step, *decoded.diagnostic));
        return nullptr;
    }
    // An unlisted step type such as "foo" is logged as "step_update/foo: unknown step", but
    // control falls through and the event is still accepted.
    if (const auto* gemini = decoded.event.as<CLIEvent::GeminiEvent>()) {
        if (gemini->step_update && !CLIEvent::GeminiEvent::stepTypes().contains(gemini->step_update->step_type))
            record(QStringLiteral("step_update/") + gemini->step_update->step_type + QStringLiteral(": unknown step"));
    }
    return &decoded.event;
}

} // namespace mirovanti
