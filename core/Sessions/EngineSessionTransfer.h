#pragma once

#include "core/Foundation/Error.h"
#include "core/Harness/HarnessProvider.h"

#include <QStringList>
#include <memory>

namespace mirovanti {

// Copies one engine session from one account's home into another's, so the
// engine started on the other account resumes the same session id. Never
// writes into the source home, never replaces a destination file that is not
// a beginning of its source, and undoes everything it did when it fails; the
// receipt undoes a finished copy. Blocking file work; any thread.
namespace EngineSessionTransfer {

struct Request {
    HarnessProvider provider = HarnessProvider::claude;
    QString cliID;
    QString sourceHome;
    QString destinationHome;
    QString projectPath;
    // agy's conversation database may be copied only while agy is not running.
    bool allowGeminiDatabaseSnapshot = false;
};

class Failure : public Error {
public:
    enum class Kind { sameHome, sourceMissing, conflict, unsupported, fileError };
    Failure(Kind kind, const QString& message) : Error(message), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

class Receipt {
public:
    struct State;
    explicit Receipt(std::shared_ptr<State> state);
    // The destination files installed, in order.
    QStringList copied() const;
    // Puts the destination home back as it was; throws Failure (fileError).
    void rollback() const;

private:
    std::shared_ptr<State> m_state;
};

// Throws Failure.
Receipt transfer(const Request& request);

} // namespace EngineSessionTransfer
} // namespace mirovanti
