#pragma once

// Waiting for design futures and reading their failures; test files.

#include "core/Host/LocalHost.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <gtest/gtest.h>
#include <memory>

namespace mirovanti::test {

inline std::shared_ptr<ProjectHost> designThisMachine()
{
    return LocalHost::sharedHost();
}

// The future's value once it is done; rethrows its failure.
template <typename T> T awaited(QFuture<T> future)
{
    EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
    if constexpr (std::is_void_v<T>)
        future.waitForFinished();
    else
        return future.result();
}

// The failure's text once the future is done; "" when it succeeds.
template <typename T> QString failureOf(QFuture<T> future)
{
    try {
        awaited(std::move(future));
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// A file's bytes; empty when it cannot be read.
inline QByteArray readTestFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the file, making its folders.
inline void writeTestFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace mirovanti::test
