/*
 * Gives retrieval tests real files on disk and sentence vectors that need no language model. A
 * test writes files into a temporary project, passes their list to the code under test, and hands
 * it an embedder whose vectors, failures and call record the test controls.
 */
#pragma once

// A project folder for retrieval tests and an embedder that tests control.

#include "core/Agent/CodebaseRAGIndex.h"
#include "core/Agent/SentenceEmbedder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>

namespace mirovanti::test {

// The folder is deleted with this object, so paths from root() and files() hold only while it
// lives.
class RAGProject {
public:
    QString root() const { return m_dir.path(); }
    void write(const QString& relative, const QByteArray& bytes) const
    {
        const QString path = root() + QLatin1Char('/') + relative;
        // QFile does not create missing parent folders when it opens a file.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
    }
    std::vector<IndexedFile> files(const QStringList& relatives) const
    {
        std::vector<IndexedFile> list;
        for (const QString& relative : relatives)
            list.emplace_back(root() + QLatin1Char('/') + relative, relative);
        return list;
    }

private:
    QTemporaryDir m_dir;
};

// Gives each text a vector of its own from `vectorOf`, and counts its calls.
class RecordingEmbedder : public SentenceEmbedder {
public:
    explicit RecordingEmbedder(std::function<std::vector<float>(const QString&)> vectorOf = {})
        : SentenceEmbedder(QStringLiteral("macOS.NLEmbedding.sentence.english"), 32, {})
        , m_vectorOf(std::move(vectorOf))
    {
    }
    std::vector<std::vector<float>> vectors(const QStringList& texts) override
    {
        // Recorded before the failure check, so a call that throws is counted too.
        batches.push_back(int(texts.size()));
        if (failure)
            throw Error(*failure);
        std::vector<std::vector<float>> found;
        // Without a vectorOf function each text gets the same vector, so all texts are equally
        // similar.
        for (const QString& text : texts)
            found.push_back(unitLength(m_vectorOf ? m_vectorOf(text) : std::vector<float> { 1, 0 }));
        return found;
    }

    std::vector<int> batches;
    std::optional<QString> failure;

private:
    std::function<std::vector<float>(const QString&)> m_vectorOf;
};

} // namespace mirovanti::test
