#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

namespace mirovanti {

// One search unit of the design knowledge base.
struct DesignKnowledgeChunk {
    QString library;
    QString kind;
    QString title;
    QString body;
    QString tags;
    std::optional<QString> url;
    bool operator==(const DesignKnowledgeChunk&) const = default;
};

// Cuts one Markdown page (curated guide or downloaded documentation) into
// cleaned, titled chunks of bounded size. Pure functions.
namespace DesignKnowledgeChunker {

struct Page {
    QString library;
    std::optional<QString> url;
    QString fallbackTitle;
};

struct Heading {
    int level = 0;
    QString text;
    bool operator==(const Heading&) const = default;
};

struct FrontMatter {
    std::map<QString, QString> values;
    QString body;
};

inline constexpr int maxCharacters = 4000;
inline constexpr int minCharacters = 240;

std::vector<DesignKnowledgeChunk> chunk(const QString& text, const Page& page);
FrontMatter frontmatter(const QString& text);
QString clean(const QString& body);
QString cleanTitle(const QString& title);
QString decodeEntities(QString text);
std::optional<Heading> heading(const QString& line);
QStringList split(const QString& text);
// The text without the blanks and tabs at its ends (line breaks stay).
QStringView trimBlanks(QStringView text);
// User-perceived characters, which every length in the knowledge base counts.
qsizetype characterCount(QStringView text);

} // namespace DesignKnowledgeChunker
} // namespace mirovanti
