/*
 * Checks when a text buffer publishes. While text is streaming, updates are gathered and published
 * together when a short window ends; an update that ends the streaming is published at once. The
 * second argument of update says whether the text is still streaming, and flush shows the latest
 * text without waiting for the window.
 */
#include "tests/support/TestEnvironment.h"
#include "core/Transcript/StreamingTextBuffer.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// The texts a buffer published, in order.
QStringList& publications(StreamingTextBuffer& buffer)
{
    // On the heap because the connected lambdas outlive this function. The list is deleted with
    // the buffer, so the returned reference is valid only while the buffer lives.
    auto* seen = new QStringList;
    QObject::connect(&buffer, &QObject::destroyed, [seen] { delete seen; });
    QObject::connect(&buffer, &StreamingTextBuffer::textChanged, [seen](const QString& text) { *seen << text; });
    return *seen;
}

} // namespace

TEST(StreamingTextBuffer, FinishedTextIsShownAtOnce)
{
    StreamingTextBuffer buffer(QStringLiteral("Hello"));
    QStringList& published = publications(buffer);
    buffer.update(QStringLiteral("Hello world"), false);
    EXPECT_EQ(buffer.text(), "Hello world");
    EXPECT_EQ(published.size(), 1);
    EXPECT_FALSE(buffer.isFlushPending());
}

TEST(StreamingTextBuffer, ManyFragmentsWhileStreamingPublishOnce)
{
    StreamingTextBuffer buffer {QString()};
    QStringList& published = publications(buffer);
    QString text;
    for (int n = 0; n < 50; ++n) {
        text += QStringLiteral("word ");
        buffer.update(text, true);
    }
    EXPECT_TRUE(buffer.isFlushPending());
    EXPECT_EQ(buffer.text(), QString()) << "nothing before the window ends";
    ASSERT_TRUE(test::waitUntil([&] { return !published.isEmpty(); }));
    EXPECT_EQ(published.size(), 1);
    // The one publication carries all 50 fragments, not the text as it stood when the flush was
    // scheduled.
    EXPECT_EQ(published.front(), text);
}

TEST(StreamingTextBuffer, TextAlreadyShownSchedulesNothing)
{
    StreamingTextBuffer buffer(QStringLiteral("same"));
    buffer.update(QStringLiteral("same"), true);
    EXPECT_FALSE(buffer.isFlushPending());
}

TEST(StreamingTextBuffer, EndOfStreamingPublishesAndCancelsThePendingFlush)
{
    StreamingTextBuffer buffer(QStringLiteral("a"));
    QStringList& published = publications(buffer);
    buffer.update(QStringLiteral("ab"), true);
    buffer.update(QStringLiteral("abc"), false);
    EXPECT_EQ(buffer.text(), "abc");
    EXPECT_FALSE(buffer.isFlushPending());
    QElapsedTimer waited;
    waited.start();
    // The result does not matter: this lets a little over 60 ms pass, so that a flush firing in
    // that time would show as a second publication.
    test::waitUntil([&] { return waited.elapsed() > 60; }, 200);
    EXPECT_EQ(published.size(), 1) << "the cancelled flush publishes nothing";
}

TEST(StreamingTextBuffer, FlushBringsTheTextUpToDate)
{
    StreamingTextBuffer buffer {QString()};
    buffer.update(QStringLiteral("partial"), true);
    buffer.flush();
    EXPECT_EQ(buffer.text(), "partial");
    EXPECT_FALSE(buffer.isFlushPending());
}
