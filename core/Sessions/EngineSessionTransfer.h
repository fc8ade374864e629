#pragma once

#include "core/Foundation/Error.h"
#include "core/Harness/HarnessProvider.h"

#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>

namespace mirovanti {

// Copies one engine session from one account's home into another's, so the
// engine started on the other account resumes the same session id. Never
// writes into the source home, never replaces a destination file that is not
// a beginning of its source, checks that nothing changed underneath it,
// installs every file from a verified staged copy beside it, and undoes
// everything it did when it fails; the receipt undoes a finished copy.
// Blocking file work; any thread.
namespace EngineSessionTransfer {

struct Request {
    HarnessProvider provider = HarnessProvider::claude;
    QString cliID;
    QString sourceHome;
    QString destinationHome;
    QString projectPath;
    // The caller's word that agy's conversation database may be copied as it
    // lies: the agy CLI of that conversation is not running.
    bool allowGeminiDatabaseSnapshot = false;
};

class Failure : public Error {
public:
    enum class Kind {
        unsupported,
        copyFailed,
        sourceMissing,
        sameHome,
        destinationDiverged,
        sourceChanged,
        verificationFailed,
    };

    static Failure unsupported(const QString& why) { return {Kind::unsupported, why}; }
    static Failure copyFailed(const QString& description) { return {Kind::copyFailed, description}; }
    static Failure sourceMissing() { return {Kind::sourceMissing, {}}; }
    static Failure sameHome() { return {Kind::sameHome, {}}; }
    static Failure destinationDiverged() { return {Kind::destinationDiverged, {}}; }
    static Failure sourceChanged() { return {Kind::sourceChanged, {}}; }
    static Failure verificationFailed() { return {Kind::verificationFailed, {}}; }

    Kind kind() const { return m_kind; }
    // Why, for unsupported and copyFailed; empty for the other kinds, whose
    // callers decide what to show.
    const QString& text() const { return m_text; }

    friend bool operator==(const Failure& a, const Failure& b) { return a.m_kind == b.m_kind && a.m_text == b.m_text; }

private:
    Failure(Kind kind, const QString& text);

    Kind m_kind;
    QString m_text;
};

// One version of one regular file: a replaced, rewritten or grown file has
// another stamp.
struct Stamp {
    quint64 size = 0;
    std::chrono::nanoseconds modified {0};
    quint64 identity = 0;

    friend bool operator==(const Stamp&, const Stamp&) = default;
};

// The points at which a transfer calls its hook, with the plan's index.
enum class Step { stage, install };
using Hook = std::function<void(Step step, qsizetype index)>;

class Receipt {
public:
    struct State;
    explicit Receipt(std::shared_ptr<State> state);
    // The destination files installed (created or replaced), in order.
    const QStringList& copied() const { return m_copied; }
    // Every file already stood in the destination with the same content.
    bool wasNoOp() const { return m_copied.isEmpty(); }
    // Puts the destination home back as it was: installed files removed,
    // replaced ones back from their backups, created folders removed when
    // empty. Throws the first file-system error; a second call continues
    // where a failed one stopped. Once the last copy of a receipt goes
    // without a rollback, the backups are deleted.
    void rollback() const;

private:
    std::shared_ptr<State> m_state;
    QStringList m_copied;
};

// Throws Failure; the first agy check's read error is thrown as it came.
Receipt transfer(const Request& request);
// The same, calling `hook` at each step; a throwing hook fails the transfer.
Receipt transfer(const Request& request, const Hook& hook);

// The stamp of the file at `path`, not following a link at its end. Throws
// Failure::sourceMissing for anything but a regular file, and
// std::system_error when its attributes cannot be read.
Stamp stamp(const QString& path);
// Whether the whole of file `a` is the beginning of file `b`, read in
// 65,536-byte chunks. Throws std::system_error when either cannot be read.
bool isPrefix(const QString& a, const QString& b);

} // namespace EngineSessionTransfer
} // namespace mirovanti
