#pragma once

// Coalesces the text of a streaming reply: while it streams, the newest text
// is published at most once per 16 ms; when streaming ends, at once. Main
// thread only.

#include <QObject>
#include <QString>

class QTimer;

namespace mirovanti {

class StreamingTextBuffer : public QObject {
    Q_OBJECT
public:
    static constexpr int flushIntervalMs = 16;

    explicit StreamingTextBuffer(const QString& text, QObject* parent = nullptr);

    // The published text.
    const QString& text() const { return m_text; }
    const QString& latest() const { return m_latest; }
    bool isFlushPending() const;

    void update(const QString& text, bool streaming);
    // Cancels the pending flush and publishes the newest text if it differs.
    void flush();

Q_SIGNALS:
    void textChanged(const QString& text);

private:
    QString m_text;
    QString m_latest;
    QTimer* m_scheduled;
};

} // namespace mirovanti
