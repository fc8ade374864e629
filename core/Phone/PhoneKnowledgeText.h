#pragma once

// The answer the phone's voice agent gets to a question about a project:
// at most two memory hits, two documentation excerpts and five commit
// subjects, one labelled line each, in at most 1,500 user-perceived
// characters. The text steps and the file choice; the search is the app's.

#include "core/Agent/IndexedFile.h"

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace mirovanti::PhoneKnowledge {

// A (label, text) pair.
using Item = std::pair<QString, QString>;

// The question trimmed, at most 300 characters.
QString question(const QString& asked);
// The git arguments of the commit search: the question as one literal,
// case-insensitive pattern, at most five subjects.
QStringList commitArguments(const QString& question);
// The prose of Markdown or plain text: fenced blocks and indented code
// dropped, the other lines trimmed and joined with spaces.
QString prose(const QString& text);
// The searchable documents of the project folder: Markdown, text and
// reStructuredText under "docs" (hidden entries skipped), then the read-me
// files at the top; a file whose real place lies outside its folder is left out.
std::vector<IndexedFile> docFiles(const QString& projectPath);
// The answer's lines, each source's placeholder standing in when it found nothing.
QString format(const std::vector<Item>& memory, const std::vector<Item>& docs, const QStringList& commits);

} // namespace mirovanti::PhoneKnowledge
