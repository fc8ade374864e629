#pragma once

// A document reads and writes its file in the background: a test waits for the answer.

#include "app/Editor/EditorDocument.h"
#include "core/Host/HostFutures.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace mirovanti::test {

// Until the document's read has landed: its text, or why it cannot be shown.
inline bool waitForLoad(const EditorDocument& document)
{
    return waitUntil([&] { return !document.isLoading(); });
}

// The document, once its read has landed.
inline EditorDocument& loaded(EditorDocument& document)
{
    EXPECT_TRUE(waitForLoad(document)) << "the read of " << document.path().toStdString() << " never landed";
    return document;
}

// Saves and waits for the write's answer: whether the file was written.
inline bool saveAndWait(EditorDocument& document)
{
    const QFuture<bool> saved = document.saveFinished();
    if (!waitUntil([&] { return saved.isFinished(); }))
        return false;
    try {
        return awaitHostResult(saved);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace mirovanti::test
