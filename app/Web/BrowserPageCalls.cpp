/*
 * Bounds each wait on a page, so that a caller gets an answer even if the page hangs or
 * disappears. `evaluate` sends a script under the page deadline and `describe` builds on it, while
 * `settled` and `waitForLoad` share `poll`, which watches the loading state. Controllers are held
 * by guarded pointers, because a page can go away between a call and its callback.
 */
#include "app/Web/BrowserPageCalls.h"

#include "app/Web/WebController.h"
#include "core/Agent/BrowserPageSnapshot.h"
#include "core/Host/HostdBridgeWire.h"

#include <QPointer>
#include <QWebEngineView>

namespace mirovanti::BrowserBridge {

namespace {

// Handed out by reference so that the setter changes the same value; the time-out is in seconds,
// so 25 becomes 25,000.
int& deadline()
{
    static int milliseconds = HostdBridgeWire::pageStepTimeout * 1000;
    return milliseconds;
}

constexpr int pollMs = 150;
// With 150 ms between polls, 40 of them make about 6 s.
constexpr int maxPolls = 40;

// The first look comes after 150 ms. `done` is called when loading ends, when the page is gone or
// at the fortieth poll, so it does not prove that the page has loaded.
void poll(QPointer<WebController> controller, int polls, std::function<void()> done)
{
    QTimer::singleShot(pollMs, Qt::PreciseTimer, QCoreApplication::instance(),
                       [controller, polls, done = std::move(done)]() mutable {
                           if (controller && controller->isLoading() && polls + 1 < maxPolls)
                               poll(controller, polls + 1, std::move(done));
                           else
                               done();
                       });
}

} // namespace

int pageDeadlineMs()
{
    return deadline();
}

void setPageDeadlineMs(int milliseconds)
{
    deadline() = milliseconds;
}

QString pageNotAnswering()
{
    return HostdBridgeWire::pageNotAnsweringMessage();
}

void evaluate(const QString& script, WebController* controller, Done<QString> done)
{
    const QPointer<WebController> guarded = controller;
    withPageDeadline<QString>(
        [guarded, script](Done<QString> answer) {
            // With the page gone nothing answers here, and the caller gets the fallback once the
            // deadline passes.
            if (guarded)
                guarded->evaluateJS(script, std::move(answer));
        },
        QStringLiteral("error: ") + pageNotAnswering(), std::move(done));
}

void describe(const QString& ref, WebController* controller, Done<QString> done)
{
    evaluate(BrowserPageSnapshot::describeCall(ref), controller, [ref, done = std::move(done)](const QString& text) {
        const Json object = Json::parse(text.toStdString(), nullptr, false);
        // The deadline's error text is not JSON, so it ends here as well.
        if (!object.is_object()) {
            done(ref);
            return;
        }
        const auto field = [&](const char* key) {
            const auto it = object.find(key);
            return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
        };
        // Role "button" and name "Save" give "button Save"; without a name the role stands alone.
        QString description = field("role");
        if (const QString name = field("name"); !name.isEmpty())
            description += QLatin1Char(' ') + name;
        done(description);
    });
}

QString address(const WebController* controller)
{
    if (!controller)
        return {};
    const QUrl url = controller->webView()->url();
    return url.isEmpty() ? controller->address() : url.toString(QUrl::FullyEncoded);
}

QString title(const WebController* controller)
{
    return controller ? controller->pageTitle().value_or(QString()) : QString();
}

void settled(WebController* controller, const QString& note, Done<Json> done)
{
    const QPointer<WebController> guarded = controller;
    // If the page goes away meanwhile, the note is still answered, with an empty address and
    // title.
    poll(guarded, 0, [guarded, note, done = std::move(done)] {
        done(Json {{"status", note.toStdString()},
                   {"url", address(guarded).toStdString()},
                   {"title", title(guarded).toStdString()}});
    });
}

void waitForLoad(WebController* controller, int pauseMs, std::function<void()> done)
{
    const QPointer<WebController> guarded = controller;
    // The pause lets a load begin, as a look taken at once could find the page idle. A pause of
    // 400 ms plus the polls gives about 6.4 s at most.
    QTimer::singleShot(pauseMs, Qt::PreciseTimer, QCoreApplication::instance(),
                       [guarded, done = std::move(done)]() mutable {
                           if (guarded && guarded->isLoading())
                               poll(guarded, 0, std::move(done));
                           else
                               done();
                       });
}

} // namespace mirovanti::BrowserBridge
