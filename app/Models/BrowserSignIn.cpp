#include "app/Models/BrowserSignIn.h"

#include "core/Harness/HarnessText.h"

#include "core/System/ChildProcess.h"
#include "app/Models/SignInProcess.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QTimer>

namespace mirovanti {

namespace {

void deleteSignInProcessLater(SignInProcess* process)
{
    if (process)
        process->deleteLater();
}

} // namespace

BrowserSignIn::BrowserSignIn(EngineProfile profile)
    : m_profile(std::move(profile))
    , m_process(nullptr, deleteSignInProcessLater)
{
}

BrowserSignIn::~BrowserSignIn() = default;

qint32 BrowserSignIn::processID() const
{
    return m_process ? m_process->pid() : 0;
}

void BrowserSignIn::cancel()
{
    if (!m_process)
        return;
    m_process->disconnect(this);
    m_process->terminate();
    m_process->closeInput();
    forgetProcess();
}

QStringList BrowserSignIn::outputLines(const QString& text)
{
    QStringList lines;
    for (const QString& piece : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lines << text::trimmedSpacesAndTabs(piece);
    return lines;
}

void BrowserSignIn::forgetProcess()
{
    m_process.reset();
}

void BrowserSignIn::openInBrowser() const
{
    if (m_authorizeURL && (m_authorizeURL->scheme() == QLatin1String("https") || m_authorizeURL->scheme() == QLatin1String("http")))
        QDesktopServices::openUrl(*m_authorizeURL);
}

void BrowserSignIn::copyURL() const
{
    if (!m_authorizeURL)
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(m_authorizeURL->toString(QUrl::FullyEncoded));
}

bool BrowserSignIn::launch(const QString& executable, const QStringList& arguments, const Environment& environment)
{
    cancel();
    ++m_run;
    m_phase = {};
    m_authorizeURL.reset();
    m_transcript.clear();
    Q_EMIT changed();
    try {
        m_process.reset(new SignInProcess(executable, arguments, environment));
    } catch (const std::exception& error) {
        setPhase(Phase::failed(QStringLiteral("Couldn't start sign-in: ") + QString::fromUtf8(error.what())));
        return false;
    }
    const quint64 run = m_run;
    connect(m_process.get(), &SignInProcess::output, this, [this, run](const QString& chunk) {
        if (run == m_run && !chunk.isEmpty())
            consume(chunk);
    });
    connect(m_process.get(), &SignInProcess::ended, this, [this, run] {
        if (run != m_run)
            return;
        forgetProcess();
        processEnded();
    });
    return true;
}

void BrowserSignIn::setPhase(const Phase& phase)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    Q_EMIT changed();
}

void BrowserSignIn::takeLink(const QString& text, const QString& ends)
{
    if (m_authorizeURL)
        return;
    const qsizetype start = text.indexOf(QLatin1String("https://"));
    if (start < 0)
        return;
    qsizetype end = start;
    while (end < text.size() && !text[end].isSpace() && !ends.contains(text[end]))
        ++end;
    // A link at the very end may still be arriving.
    if (end == text.size())
        return;
    const QUrl url(text.mid(start, end - start));
    if (url.isValid() && !url.host().isEmpty()) {
        m_authorizeURL = url;
        Q_EMIT changed();
    }
}

void BrowserSignIn::confirm(std::function<std::optional<Phase>()> verdict)
{
    auto* timer = new QTimer(this);
    timer->setInterval(confirmIntervalMs);
    // A coarse timer may fire 5 % early: the checks would end before the wait they promise.
    timer->setTimerType(Qt::PreciseTimer);
    // The timer's slot holds the model until the verdict; it goes with the timer.
    connect(timer, &QTimer::timeout, this,
            [this, timer, keep = shared_from_this(), run = m_run, checks = 0, verdict = std::move(verdict)]() mutable {
                if (run != m_run) {
                    timer->stop();
                    timer->deleteLater();
                    return;
                }
                std::optional<Phase> result = verdict();
                if (!result && ++checks >= confirmChecks)
                    result = Phase::failed(timedOutText);
                if (!result)
                    return;
                timer->stop();
                timer->deleteLater();
                setPhase(*result);
            });
    timer->start();
}

} // namespace mirovanti
