/*
 * Keeps tokens in memory in front of a read and a write function that run on a single worker
 * thread. load() fills the memory for keys not yet present, and write() changes it at once and
 * lets the worker follow. The tasks share the state through a shared pointer and take its lock
 * only around map changes, not while reading or writing. The stored map records what was last read
 * or successfully written, and a failed write falls back on it.
 */
#include "app/CLI/ProjectCLITokens.h"

#include <QMutexLocker>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace mirovanti {

ProjectCLITokens::ProjectCLITokens(Read read, Write write)
    : m_read(std::move(read))
    , m_write(std::move(write))
    , m_state(std::make_shared<State>())
{
    // One thread: the keychain sees the calls in the order they were asked for.
    m_worker.setMaxThreadCount(1);
}

ProjectCLITokens::~ProjectCLITokens()
{
    waitForDone();
}

std::optional<std::optional<QString>> ProjectCLITokens::known(const QString& key) const
{
    const QMutexLocker locked(&m_state->lock);
    const auto found = m_state->memory.constFind(key);
    return found == m_state->memory.constEnd() ? std::nullopt : std::optional(*found);
}

QFuture<void> ProjectCLITokens::load(const QStringList& keys)
{
    QStringList unread;
    {
        const QMutexLocker locked(&m_state->lock);
        // Keys are claimed under the lock, so overlapping loads do not read one twice. The later
        // load's task queues behind the earlier one on the single thread.
        for (const QString& key : keys)
            if (!m_state->memory.contains(key) && !m_state->reading.contains(key)) {
                m_state->reading.insert(key);
                unread << key;
            }
    }
    return QtConcurrent::run(&m_worker, [state = m_state, read = m_read, unread] {
        for (const QString& key : unread) {
            std::optional<std::optional<QString>> value;
            try {
                value = read(key);
            } catch (const std::exception&) {
                // Unread still: read again on its next use.
            }
            const QMutexLocker locked(&state->lock);
            state->reading.remove(key);
            if (!value)
                continue;
            // Recorded even when a newer write is already in memory, because that write may still
            // fail and need this value.
            state->stored.insert(key, *value);
            // A write asked for meanwhile is newer than what was read.
            if (!state->memory.contains(key))
                state->memory.insert(key, *value);
        }
    });
}

QFuture<std::optional<QString>> ProjectCLITokens::write(const std::optional<QString>& token, const QString& key)
{
    {
        const QMutexLocker locked(&m_state->lock);
        m_state->memory.insert(key, token);
        ++m_state->pendingWrites[key];
    }
    return QtConcurrent::run(&m_worker, [state = m_state, write = m_write, token, key]() -> std::optional<QString> {
        std::optional<QString> failure;
        try {
            write(token, key);
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        const QMutexLocker locked(&state->lock);
        if (--state->pendingWrites[key] == 0)
            state->pendingWrites.remove(key);
        // With writes A and B queued for one key, a failure of A leaves a count of 1 and memory
        // keeps B. If A succeeds and B fails, the count is 0 and memory returns to A.
        if (!failure)
            state->stored.insert(key, token);
        else if (!state->pendingWrites.contains(key)) {
            // The last write asked for failed: launches get what the keychain holds.
            if (const auto stored = state->stored.constFind(key); stored != state->stored.constEnd())
                state->memory.insert(key, *stored);
            else
                state->memory.remove(key);
        }
        return failure;
    });
}

} // namespace mirovanti
