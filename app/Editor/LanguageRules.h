#pragma once

#include "app/Editor/CodeLanguage.h"

#include <QSet>
#include <QString>
#include <string>
#include <vector>

namespace mirovanti {

// How the code scanner of the syntax highlighter colours one language: its
// comment and string forms, its words and its switches. Seventeen fixed
// sets, built once on first use and never changed.
struct LanguageRules {
    struct BlockComment {
        std::u16string open;
        std::u16string close;
        bool nests = false; // an opener inside opens a level that needs its own closer
    };
    struct StringDelimiter {
        std::u16string open;
        std::u16string close;
        bool multiline = false; // false: a line feed ends the string
    };

    std::vector<std::u16string> lineComments;
    std::vector<BlockComment> blockComments;
    std::vector<StringDelimiter> strings; // the first whose opener matches wins
    bool escapes = true; // a backslash in a string escapes the unit after it
    QSet<QString> keywords;
    QSet<QString> constants; // coloured as numbers
    bool upperCaseIsType = false;
    std::u16string attributePrefixes; // before a name, "{" or "(" they make an attribute
    bool functions = false; // a word before "(" is a function
    bool propertyKeys = false; // a word or string before a single ":" is a type

    static const LanguageRules& rules(CodeLanguage language);
};

} // namespace mirovanti
