#pragma once

namespace mirovanti {

struct InlineText;

// Optional styling of replies that sets the first letters of each word in
// bold. Text already bold and inline code are left alone.
struct ReadingEmphasis {
    // How many leading characters of a word of `length` characters are emphasised.
    static int lead(int length);
    // Adds the strong intent to the lead of every word, run by run: a word
    // that crosses runs counts as one word per run.
    static void apply(InlineText& text);
};

} // namespace mirovanti
