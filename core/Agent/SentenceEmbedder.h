#pragma once

// Turns texts into unit-length sentence vectors with a sentence model. This
// system ships no model: without one every call fails with
// `embeddingsUnavailable`, and a search that wanted vectors ranks lexically.

#include "core/Foundation/Error.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace mirovanti {

class RAGError : public Error {
public:
    enum class Kind { embeddingsUnavailable };
    explicit RAGError(Kind kind);
    Kind kind;
};

class SentenceEmbedder {
public:
    // One text's vector (any length), or none when the model cannot embed it.
    using Model = std::function<std::optional<std::vector<double>>(const QString&)>;

    SentenceEmbedder(QString identifier, int batchSize, Model model);
    virtual ~SentenceEmbedder() = default;

    const QString& identifier() const { return m_identifier; }
    int batchSize() const { return m_batchSize; }
    // One unit-length vector per text, in order; blocks. Throws RAGError.
    virtual std::vector<std::vector<float>> vectors(const QStringList& texts);

    // The vector scaled to length 1; all zeros and empty stay as they are.
    static std::vector<float> unitLength(std::vector<float> values);

private:
    const QString m_identifier;
    const int m_batchSize;
    const Model m_model;
    std::mutex m_lock; // around every call into the model
};

} // namespace mirovanti
