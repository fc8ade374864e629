#pragma once

#include "app/Editor/CodeLanguage.h"

#include <QString>
#include <vector>

namespace mirovanti {

enum class TokenRole { comment, string, number, keyword, type, function, attribute };

// Turns a text into coloured tokens in one left-to-right pass with
// hand-written character tests: a rule-driven scanner for code and data
// files, a line scanner for Markdown and one for HTML and XML markup.
// Positions and lengths count UTF-16 units. Pure; any thread.
class SyntaxHighlighter {
public:
    struct Token {
        qsizetype location = 0;
        qsizetype length = 0;
        TokenRole role = TokenRole::comment;
        bool operator==(const Token&) const = default;
    };

    // In ascending order of location, never overlapping, always within the text.
    static std::vector<Token> tokens(const QString& text, CodeLanguage language);
};

} // namespace mirovanti
