/*
 * Turns a server message into meter counts by name and formats the session's state as one label.
 * Top-level members are counted first, then chosen members of serverContent, whose absence ends
 * the count early.
 */
#include "core/Voice/LiveVoiceStatistics.h"

#include "core/Voice/LiveVoiceWire.h"
#include "core/Voice/VoiceMeter.h"

namespace mirovanti::LiveVoiceStatistics {

namespace {

// Keeps free text out of counter names: a digit, space or small letter refuses the text, while an
// empty text passes.
bool onlyUpperAndUnderscore(const QString& text)
{
    for (QChar c : text)
        if (!((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('_')))
            return false;
    return true;
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

void count(const Json& message, VoiceMeter& meter)
{
    if (message.empty())
        meter.count(QStringLiteral("emptyEvent"));
    // A voiceActivity member is counted here by its name and may be counted again below with its
    // type.
    for (const auto& [name, value] : message.items())
        if (name != "serverContent")
            meter.count(QString::fromStdString(name));
    if (const Json* activity = LiveVoiceWire::object(message, "voiceActivity"))
        if (const std::optional<QString> type = LiveVoiceWire::string(*activity, "type");
            type && onlyUpperAndUnderscore(*type))
            meter.count(QStringLiteral("voiceActivity.") + *type);
    const Json* content = LiveVoiceWire::object(message, "serverContent");
    if (!content)
        return;
    if (content->empty())
        meter.count(QStringLiteral("emptyServerContent"));
    for (const char* member : {"inputTranscription", "outputTranscription", "interrupted", "generationComplete",
                               "turnComplete", "waitingForInput"})
        if (content->contains(member))
            meter.count(QString::fromLatin1(member));
    if (const Json* turn = LiveVoiceWire::object(*content, "modelTurn")) {
        // One part that is not an object leaves out the whole tally; otherwise three parts of
        // which two hold inlineData add 2.
        const auto parts = turn->find("parts");
        if (parts != turn->end() && parts->is_array()
            && std::all_of(parts->begin(), parts->end(), [](const Json& p) { return p.is_object(); }))
            meter.count(QStringLiteral("modelAudio"),
                        int(std::count_if(parts->begin(), parts->end(),
                                          [](const Json& p) { return p.contains("inlineData"); })));
    }
}

QString label(bool ready, bool reading, bool generating, qsizetype queue)
{
    // The three words go in by one call, the number by a second, which fills the remaining %4.
    return QStringLiteral("stats ready=%1 reading=%2 generating=%3 queue=%4")
        .arg(yesNo(ready), yesNo(reading), yesNo(generating))
        .arg(queue);
}

} // namespace mirovanti::LiveVoiceStatistics
