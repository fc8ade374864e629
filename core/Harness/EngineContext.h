#pragma once

// What a conversation tells its engine besides the prompt: one bounded
// context packet per turn, with overflow kept in content-addressed artifact
// files the packet names.

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace mirovanti {

class EngineContext {
public:
    struct Packet {
        QString text;
        // Digest of the retrieval text when the packet carries it for the first time.
        std::optional<QString> retrievalKey;
        friend bool operator==(const Packet&, const Packet&) = default;
    };

    static constexpr qsizetype defaultLimit = 16000;
    static constexpr qsizetype minimumBudget = 512;

    // Creates nothing on disk until an artifact is written.
    explicit EngineContext(QString directory);

    const QString& directory() const { return m_directory; }
    // Byte budget of a packet (UTF-8).
    qsizetype limit() const { return m_limit; }
    void setLimit(qsizetype limit) { m_limit = limit; }

    // SHA-256 of the UTF-8 bytes, lower-case hexadecimal.
    static QString digest(const QString& text);
    // Stores the text once under its digest; returns the file's path. Throws Error.
    QString artifact(const QString& text, const QString& suffix) const;
    // Fits the text into the budget (UTF-8 bytes, at least 512), cutting it and
    // naming the artifact that holds the whole. Throws Error.
    QString bounded(const QString& text, std::optional<qsizetype> budget = std::nullopt) const;
    // The thread-updates block and any retrieval not yet delivered. Throws Error.
    Packet prepare(const QStringList& notes, const QString& retrieval) const;
    void committed(const Packet& packet);
    // The engine may have lost what it was told: send retrieval again.
    void reset() { m_sentRetrieval.clear(); }

private:
    QString m_directory;
    qsizetype m_limit = defaultLimit;
    QSet<QString> m_sentRetrieval;
};

} // namespace mirovanti
