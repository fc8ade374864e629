#pragma once

#include "core/Foundation/Error.h"
#include "core/Host/HostdErrorBody.h"

#include <QUuid>
#include <optional>

namespace mirovanti {

// The refusal of a session-runtime operation, the same on this machine and
// from a host daemon: a fixed case with its wire code, HTTP status and
// message.
class SessionRuntimeError : public Error {
public:
    enum class Case { noSuchProject, noSuchSession, noSuchQuestion, noSuchTurn, unsupported, invalidAnswer, notConnected };

    // The error a received code and message stand for, with its case and
    // payload; none for a code outside the table or an identifier that is no UUID.
    static std::optional<SessionRuntimeError> fromWire(const QString& code, const QString& message);

    static SessionRuntimeError noSuchProject(const QUuid& project);
    static SessionRuntimeError noSuchSession(const QUuid& session);
    static SessionRuntimeError noSuchQuestion(const QString& question);
    static SessionRuntimeError noSuchTurn(const QUuid& turn);
    static SessionRuntimeError unsupported(const QString& text);
    static SessionRuntimeError invalidAnswer();
    static SessionRuntimeError notConnected();

    Case kind() const { return m_case; }
    // The identifier or text the case carries; empty for the others.
    const QString& payload() const { return m_payload; }
    const HostdErrorDetail& wireDetail() const { return m_detail; }
    int httpStatus() const;

    bool operator==(const SessionRuntimeError& other) const
    {
        return m_case == other.m_case && m_payload == other.m_payload;
    }

private:
    SessionRuntimeError(Case kind, QString payload, HostdErrorDetail detail);
    static SessionRuntimeError make(Case kind, const QString& payload);

    Case m_case;
    QString m_payload;
    HostdErrorDetail m_detail;
};

} // namespace mirovanti
