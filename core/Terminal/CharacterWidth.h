#pragma once

namespace mirovanti {

// Columns a character takes on a terminal: 0 for a combining mark or a
// format character, 2 for an East Asian wide or full-width one (emoji
// included), 1 otherwise. Controls are not asked about.
int characterWidth(char32_t character);

} // namespace mirovanti
