#pragma once

#include "core/Foundation/Error.h"

#include <QUuid>
#include <optional>

namespace mirovanti {

// The error detail a host daemon answers with.
struct HostdErrorDetail {
    QString code;
    QString message;
};

// The refusal of a session-runtime operation, the same on this machine and
// from a host daemon: a fixed case with its wire code, HTTP status and
// message. A detail the daemon sent that names no case keeps its own code.
class SessionRuntimeError : public Error {
public:
    enum class Case { noSuchProject, noSuchSession, noSuchQuestion, noSuchTurn, unsupported, invalidAnswer, notConnected, other };

    explicit SessionRuntimeError(HostdErrorDetail detail);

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
        return m_case == other.m_case && m_payload == other.m_payload && m_detail.code == other.m_detail.code;
    }

private:
    SessionRuntimeError(Case kind, QString payload, HostdErrorDetail detail);
    static SessionRuntimeError make(Case kind, const QString& payload);

    Case m_case = Case::other;
    QString m_payload;
    HostdErrorDetail m_detail;
};

} // namespace mirovanti
