/*
 * Runs each text through the model in turn and scales the result to unit length; a single text
 * without a vector makes the whole call throw, and the vectors found so far are dropped.
 */
#include "core/Agent/SentenceEmbedder.h"

#include <cmath>

namespace mirovanti {

RAGError::RAGError(Kind kind)
    : Error(QStringLiteral("Linux sentence embeddings are unavailable on this computer"))
    , kind(kind)
{
}

SentenceEmbedder::SentenceEmbedder(QString identifier, int batchSize, Model model)
    : m_identifier(std::move(identifier))
    , m_batchSize(batchSize)
    , m_model(std::move(model))
{
}

std::vector<std::vector<float>> SentenceEmbedder::vectors(const QStringList& texts)
{
    if (!m_model)
        throw RAGError(RAGError::Kind::embeddingsUnavailable);
    std::vector<std::vector<float>> found;
    for (const QString& text : texts) {
        std::optional<std::vector<double>> vector;
        {
            // Taken for one text at a time, so concurrent callers can alternate between texts, and
            // scaling runs outside the lock.
            const std::lock_guard guard(m_lock);
            vector = m_model(text);
        }
        if (!vector)
            throw RAGError(RAGError::Kind::embeddingsUnavailable);
        found.push_back(unitLength(std::vector<float>(vector->begin(), vector->end())));
    }
    return found;
}

std::vector<float> SentenceEmbedder::unitLength(std::vector<float> values)
{
    float sum = 0;
    for (const float value : values)
        sum += value * value;
    // Dividing an all-zero vector by its length would give NaN. {3, 4} sums to 25 and becomes
    // {0.6, 0.8}.
    if (sum > 0) {
        const float length = std::sqrt(sum);
        for (float& value : values)
            value /= length;
    }
    return values;
}

} // namespace mirovanti
