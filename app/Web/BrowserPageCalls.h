#pragma once

#include "core/Foundation/Json.h"

#include <QCoreApplication>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

namespace mirovanti {

class WebController;

// Calls into the page an agent drives, each bounded by the page deadline so
// a busy or hung page never holds an agent: script evaluations, element
// descriptions, and the bounded waits after a page moves on. Main thread.
namespace BrowserBridge {

template <typename T>
using Done = std::function<void(T)>;

// 25 s, the host bridge's page step time-out; tests shorten it.
int pageDeadlineMs();
void setPageDeadlineMs(int milliseconds);
// "the page did not answer in time — …".
QString pageNotAnswering();

// Whoever claims it first of a page operation and its deadline answers.
struct PageDeadlineGate {
    bool claimed = false;
};

// Answers with the body's result, or with the fallback once the deadline
// passes first; the body keeps running and its late result is dropped.
template <typename T>
void withPageDeadline(const std::function<void(Done<T>)>& body, T fallback, Done<T> done)
{
    auto gate = std::make_shared<PageDeadlineGate>();
    auto answer = std::make_shared<Done<T>>(std::move(done));
    body([gate, answer](T value) {
        if (std::exchange(gate->claimed, true))
            return;
        (*answer)(std::move(value));
    });
    QTimer::singleShot(pageDeadlineMs(), Qt::PreciseTimer, QCoreApplication::instance(),
                       [gate, answer, fallback = std::move(fallback)] {
                           if (!std::exchange(gate->claimed, true))
                               (*answer)(fallback);
                       });
}

// The script's value as text, "error: …" when it threw or the page did not
// answer; the page may be gone by then.
void evaluate(const QString& script, WebController* controller, Done<QString> done);
// "role name" of a snapshot reference; empty for an unknown one, the
// reference itself when the page did not answer.
void describe(const QString& ref, WebController* controller, Done<QString> done);
// The web view's current address, else the published one.
QString address(const WebController* controller);
QString title(const WebController* controller);
// After a navigation: polls every 150 ms, 40 times at most, while the page
// loads; answers `status` (the note), `url` and `title`.
void settled(WebController* controller, const QString& note, Done<Json> done);
// Waits `pauseMs`, then while the page loads, as `settled` does.
void waitForLoad(WebController* controller, int pauseMs, std::function<void()> done);

} // namespace BrowserBridge
} // namespace mirovanti
