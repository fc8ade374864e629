#pragma once

#include "core/Foundation/Error.h"

#include <QString>

namespace mirovanti {

// Why a move did not happen; what() is the sentence the move sheet shows.
class MoveError : public Error {
public:
    enum class Kind {
        invalidDestination,
        destinationNotEmpty,
        transferFailed,
        finishFailed,
        registerFailed,
        busy,
        notLocal,
        notConnected,
        agentsRunning,
        cancelled,
    };

    // The destination as the caller passed it.
    static MoveError invalidDestination(const QString& typed);
    // The resolved destination.
    static MoveError destinationNotEmpty(const QString& path);
    static MoveError transferFailed(const QString& detail);
    static MoveError finishFailed(const QString& detail);
    static MoveError registerFailed(const QString& detail);
    static MoveError busy();
    static MoveError notLocal();
    static MoveError notConnected();
    static MoveError agentsRunning();
    static MoveError cancelled();

    Kind kind() const { return m_kind; }
    // The payload: a destination or a detail; empty for the other cases.
    const QString& detail() const { return m_detail; }
    bool operator==(const MoveError& other) const { return m_kind == other.m_kind && m_detail == other.m_detail; }

private:
    MoveError(Kind kind, const QString& detail, const QString& message);

    Kind m_kind;
    QString m_detail;
};

} // namespace mirovanti
