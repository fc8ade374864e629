#pragma once

// Quick answers for a reply that ends in a question: the items of a short
// list the reply gave, or yes/no (in English or Georgian) for a closed
// question; and whether a reply's last sentence is only a polite offer of
// further help.

#include <QStringList>

namespace mirovanti::QuestionOptions {

// The answer options for `question`, which the whole reply `response` contains.
QStringList options(const QString& question, const QString& response);
bool isSmallTalk(const QString& text);

} // namespace mirovanti::QuestionOptions
