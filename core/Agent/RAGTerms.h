#pragma once

// The retrieval index's term vocabulary: tokens of UTF-8 bytes folded to
// ASCII lower case, hashed with 64-bit FNV-1a, with the stems and identifier
// pieces they also yield, each occurrence tagged with where it was seen.
// Chunks and queries meet on these keys.

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

namespace mirovanti::RAGTerms {

enum Field : quint8 {
    pathField = 1,
    symbolField = 2,
    codeField = 4,
    commentField = 8,
    literalField = 16,
    exactBit = 32,
    derivedBit = 64,
};

quint64 fnv1a(QByteArrayView bytes);

// A chunk's terms: sorted keys, no key twice, with their field bits and counts (at most 255).
struct TermIndex {
    std::vector<quint64> keys;
    std::vector<quint8> masks;
    std::vector<quint8> counts;
    bool operator==(const TermIndex&) const = default;
    // The position of a key, or -1.
    qsizetype find(quint64 key) const;
};

struct Weight {
    quint8 mask = 0;
    int count = 0;
};

struct TermCollector {
    QHash<quint64, Weight> weights;
    int codeTokens = 0;
    int commentTokens = 0;
    int literalTokens = 0;
    int literalStopWords = 0;

    void add(QByteArrayView slice, quint8 field);
    void note(quint64 key, quint8 bits);
    TermIndex index() const;
};

struct Prepared {
    TermIndex terms;
    QString descriptor;
    float proseFactor = 1;
};

// The normalised form of a raw token ("_" dropped, A-Z lowered); empty when it records nothing.
QByteArray normalised(QByteArrayView token);
// Whether a byte belongs to a token.
bool isWordByte(char byte);
std::vector<QByteArray> stems(QByteArrayView word);
std::vector<QByteArray> pieces(QByteArrayView token);
bool isStopWord(quint64 key);
QStringList declaredSymbols(const QStringList& lines);
QString descriptor(const QString& path, const QStringList& symbols, const QStringList& documentation);
float proseFactor(const TermCollector& collector);
Prepared prepare(const QString& path, const QString& text, bool insideLiteral, const QString& symbolsOverride);

} // namespace mirovanti::RAGTerms
