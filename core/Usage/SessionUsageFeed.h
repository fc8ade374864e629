#pragma once

#include "core/Usage/SessionUsageReader.h"

#include <nlohmann/json_fwd.hpp>

namespace mirovanti {

// The program's one entry for live usage: conversations hand it each
// usage-bearing engine line (and agy's init event) with their descriptor,
// and it passes them to the one reader in the order they arrived. The usage
// badges take their snapshots from the same reader.
class SessionUsageFeed {
public:
    static SessionUsageFeed& shared();

    SessionUsageReader& reader() { return m_reader; }
    // One engine event line (JSON, no line break), dated now.
    void ingest(const QByteArray& line, const SessionUsageDescriptor& descriptor);
    // agy's init event.
    void geminiInit(const nlohmann::json& event, const SessionUsageDescriptor& descriptor);

private:
    SessionUsageFeed();
    SessionUsageReader m_reader;
};

} // namespace mirovanti
