/*
 * Logs how long after its construction a turn reached each phase. receive derives phases from
 * engine events and passes them to mark, which drops a phase already seen, so callers may report
 * the same one repeatedly.
 */
#include "core/Session/TurnLatency.h"

#include <QDateTime>
#include <QDebug>
#include <chrono>

namespace mirovanti {

namespace {
double uptimeSeconds()
{
    // The steady clock does not follow changes of the system time, so differences stay valid; the
    // value itself is no calendar time.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

bool TurnLatency::enabled()
{
    return qgetenv("MIROVANTI_TURN_TIMING") == "1";
}

TurnLatency::TurnLatency() : m_id(uuidText(QUuid::createUuid())), m_start(uptimeSeconds())
{
    mark(QStringLiteral("enter"));
}

void TurnLatency::mark(const QString& phase, const Json& values)
{
    if (!enabled() || m_recorded.contains(phase))
        return;
    m_recorded.insert(phase);
    // Anything but an object is replaced, since keys cannot be set on an array or a string. The
    // four keys below overwrite values of the same name.
    Json line = values.is_object() ? values : Json::object();
    line["turn"] = m_id;
    line["phase"] = phase;
    // Elapsed time is in milliseconds, the timestamp in seconds.
    line["elapsed_ms"] = (uptimeSeconds() - m_start) * 1000.0;
    line["timestamp"] = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    try {
        // The strict handler makes dump throw on invalid UTF-8, which the catch absorbs.
        qInfo("MIROVANTI_TIMING %s", line.dump(-1, ' ', false, Json::error_handler_t::strict).c_str());
    } catch (const Json::exception&) {
        // Text that is not UTF-8 is not logged.
    }
}

void TurnLatency::receive(const Json& event)
{
    if (!event.is_object() || !event.contains("type") || !event["type"].is_string())
        return;
    const std::string& type = event["type"].get_ref<const std::string&>();
    // Types starting with an underscore do not count as the first event.
    if (!type.starts_with('_'))
        mark(QStringLiteral("first_event"));
    if (type == "system") {
        const auto servers = event.find("mcp_servers");
        // An empty list passes this test and is logged as 0 of 0.
        if (servers != event.end() && servers->is_array()
            && std::all_of(servers->begin(), servers->end(), [](const Json& s) { return s.is_object(); })) {
            const auto connected = std::count_if(servers->begin(), servers->end(), [](const Json& server) {
                const auto status = server.find("status");
                return status != server.end() && status->is_string() && *status == "connected";
            });
            mark(QStringLiteral("configuration"), {{"mcp_servers", servers->size()}, {"mcp_connected", connected}});
        }
    } else if (type == "stream_event") {
        mark(QStringLiteral("first_stream_event"));
        const auto inner = event.find("event");
        if (inner != event.end() && inner->is_object()) {
            const auto delta = inner->find("delta");
            if (delta != inner->end() && delta->is_object() && delta->value("type", Json()) == "text_delta") {
                const auto text = delta->find("text");
                if (text != delta->end() && text->is_string() && !text->get_ref<const std::string&>().empty())
                    mark(QStringLiteral("first_text_token"));
            }
        }
    } else if (type == "result") {
        mark(QStringLiteral("finish"));
    }
}

} // namespace mirovanti
