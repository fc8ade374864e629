#pragma once

#include "app/Web/BrowserAgentActivity.h"

#include <QHash>
#include <QRegularExpression>

namespace mirovanti {

// A site an agent's reply names, with the tab the agent used it in.
struct BrowserCitation {
    QString host; // as the step recorded it
    QUuid tabID;
    friend bool operator==(const BrowserCitation&, const BrowserCitation&) = default;
};

// Which of a turn's sites a reply names, in the order the agent visited them.
namespace BrowserCites {

// The host's patterns by lower-cased host, compiled once for a reply.
using Patterns = QHash<QString, QRegularExpression>;

// A successful step with a tab and a host is cited when the reply names its
// host as a whole name (in any case) or holds its address letter for
// letter; each host once, with the tab of its first such step.
std::vector<BrowserCitation> find(const QString& text, const std::vector<BrowserAgentActivity::Step>& steps,
                                  Patterns& patterns);

// The host standing alone: not inside a longer host, a word or a mail address.
QRegularExpression pattern(const QString& host);

} // namespace BrowserCites

} // namespace mirovanti
