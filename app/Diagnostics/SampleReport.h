#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <span>
#include <vector>

namespace mirovanti {

// The reader of a stack sample report (the format HangSampler writes: an
// analysis line naming the interval, then a call graph per thread whose frame
// lines start with their sample count and mark the program's own frames
// "(in <process name>)"), condensed into the figures of a hang entry. It
// never fails: what it cannot find counts as nothing.
class SampleReport {
public:
    struct Blame {
        QString frame;
        qint64 count = 0;
        bool operator==(const Blame&) const = default;
    };

    // The calls in which the main thread's event loop waits for events.
    static inline const QStringList idleCalls = {QStringLiteral("poll"), QStringLiteral("__poll"),
        QStringLiteral("__GI___poll"), QStringLiteral("ppoll"), QStringLiteral("__ppoll"), QStringLiteral("__GI_ppoll"),
        QStringLiteral("__GI___ppoll")};
    // A source location of the program's own code ("Layout.cpp:40"); code
    // inlined from headers (Qt's templates) is not what a person looks for.
    static inline const QString ownSourceMark = QStringLiteral(".cpp:");

    SampleReport(QString text, QString appName);
    SampleReport(const SampleReport&) = delete;
    SampleReport& operator=(const SampleReport&) = delete;

    // Every line, empty ones kept; views into the one text.
    const std::vector<QStringView>& lines() const { return m_lines; }
    // Samples the tool meant to take in `seconds`, from the analysis line's interval.
    std::optional<qint64> nominalSamples(int seconds) const;
    // The main thread's header and frame lines; empty when there is none.
    std::span<const QStringView> mainThreadStack() const;
    // The first run of number characters of a line, as a decimal integer.
    static std::optional<qint64> count(QStringView line);
    // Main-thread samples spent waiting for events.
    std::optional<qint64> idleSamples() const;
    // The program's busiest frames on the main thread: by source location and
    // name when any frame has a location of the program's own code, else by
    // name; largest first, each count at most the thread's total.
    std::vector<Blame> blame(int limit) const;

private:
    QString m_text;
    QString m_appName;
    std::vector<QStringView> m_lines;
};

} // namespace mirovanti
