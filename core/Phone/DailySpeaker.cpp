/*
 * Asks a command-line engine for the spoken summary of a day's facts. speak() puts the instruction
 * before the facts, takes the given command or builds claude's, runs it once while the caller
 * waits, and sorts the outcome into a text or an exception. The speaker holds only its limit and
 * its optional command, and a run changes neither.
 */
#include "core/Phone/DailySpeaker.h"

#include "core/Agent/ShellEnvironment.h"
#include "core/Sessions/OneShotRun.h"

namespace mirovanti {

// The status shows only in the message for failed. The command's error text stays out of the
// message and is had from error().
ClaudePrintSpeaker::Failure::Failure(Kind kind, int status, QString error)
    : Error(kind == Kind::failed     ? QStringLiteral("The summary command failed with status %1.").arg(status)
            : kind == Kind::timedOut ? QStringLiteral("The summary command ran out of time.")
                                     : QStringLiteral("The summary command printed nothing."))
    , m_kind(kind)
    , m_status(status)
    , m_error(std::move(error))
{
}

const QString& ClaudePrintSpeaker::instruction()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The closing blank line parts the instruction from the facts.
    static const QString text = QStringLiteral(
        "შენ ხარ Mirovanti, და საღამოს ზარში მომხმარებელს დღის შეჯამებას უყვები. ქვემოთ არის დღის ფაქტები. "
        "დაწერე ქართულად, სალაპარაკო ენით, თითქოს ტელეფონში ლაპარაკობ: მოკლედ, მთავარი პირველი, პროექტების "
        "მიხედვით. არაუმეტეს 900 სიმბოლოსი. კოდი, ფაილების ბილიკები, hash-ები და სიმბოლოები არ თქვა. ბოლოს ღია "
        "კითხვები ცალკე ახსენე. დააბრუნე მხოლოდ ის ტექსტი, რაც უნდა ითქვას.\n\n");
    return text;
}

const QString& ClaudePrintSpeaker::fallback()
{
    static const QString text = QStringLiteral("\n\nშეჯამების გენერაცია ვერ მოხერხდა; ზემოთ მოცემულია დღის ფაქტები.");
    return text;
}

ClaudePrintSpeaker::ClaudePrintSpeaker(double timeoutSeconds, std::optional<OneShotEngine::Command> command)
    : m_timeout(timeoutSeconds)
    , m_command(std::move(command))
{
}

QString ClaudePrintSpeaker::speak(const QString& facts) const
{
    const QString prompt = instruction() + facts;
    OneShotEngine::Command command;
    // A given command is used as it stands, so the prompt reaches it only through run() below.
    if (m_command) {
        command = *m_command;
    } else {
        Environment environment = processEnvironment();
        environment.insert(QStringLiteral("PATH"), ShellEnvironment::path());
        command = OneShotEngine::command(HarnessProvider::claude, QString(), prompt, environment);
    }
    OneShotRun run;
    run.executable = command.executable;
    run.arguments = command.arguments;
    run.environment = command.environment;
    run.timeoutSeconds = m_timeout;
    run.purpose = QStringLiteral("summary");
    run.inputOnStandardInput = OneShotEngine::readsStandardInput(command);
    run.keepError = true;
    const OneShotRun::Outcome outcome = run.run(prompt.toUtf8());
    // A run that did not start throws a plain Error, which a handler for Failure alone does not
    // catch. The other two ends carry a status and are judged after the switch.
    switch (outcome.end) {
    case OneShotRun::Outcome::End::notRun:
        throw Error(outcome.problem);
    case OneShotRun::Outcome::End::timedOut:
        throw Failure(Failure::Kind::timedOut);
    case OneShotRun::Outcome::End::signaled:
    case OneShotRun::Outcome::End::exited:
        break;
    }
    // A signal's number stands for the status of a child it ended.
    if (outcome.end == OneShotRun::Outcome::End::signaled || outcome.status != 0)
        throw Failure(Failure::Kind::failed, outcome.status, QString::fromUtf8(outcome.error));
    // Success with nothing but whitespace printed counts as empty, so the caller does not get a
    // blank text to speak.
    const QString spoken = QString::fromUtf8(outcome.output).trimmed();
    if (spoken.isEmpty())
        throw Failure(Failure::Kind::empty);
    return spoken;
}

} // namespace mirovanti
