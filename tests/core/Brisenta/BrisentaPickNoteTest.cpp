// What an inspect pick tells the design agent, and that nothing a page
// posts can press a key or end the paste in the agent's terminal.

#include "core/Brisenta/BrisentaPickNote.h"

#include <gtest/gtest.h>

using namespace mirovanti;

TEST(BrisentaPickNote, NamesTheFileAndTheElement)
{
    // A QVariantMap iterates by key, here cls, html, selector, tag, text. The order in the note is
    // therefore set by BrisentaPickNote::text and not by what the page sent.
    const QVariantMap info {{"tag", "button"},
                            {"text", "Sign in"},
                            {"cls", "px-4 py-2 bg-emerald-500"},
                            {"selector", "main > div:nth-of-type(2) > button"},
                            {"html", "<button class=\"px-4 py-2 bg-emerald-500\">Sign in</button>"}};
    // The note ends in a space and not in a line break, so pasting it submits nothing and the user
    // can type on after it.
    EXPECT_EQ(BrisentaPickNote::text(QStringLiteral("Home.tsx"), info),
              QStringLiteral("Picked on the canvas in Home.tsx: <button> — text \"Sign in\" — classes \"px-4 py-2 "
                             "bg-emerald-500\" — selector main > div:nth-of-type(2) > button — markup <button "
                             "class=\"px-4 py-2 bg-emerald-500\">Sign in</button> "));
}

TEST(BrisentaPickNote, WhatThePagePostsCannotPressAKey)
{
    // Values of the wrong type count as absent, and without a tag the note says "element". In the
    // third case ESC [201~ is the sequence that ends a bracketed paste; with ESC turned into a
    // space the rest is plain text. A run of breaks such as "\n\t" becomes one space, and the DEL
    // at the end vanishes. In the last case 300 characters are cut to 140 with no mark.
    const struct {
        const char* name;
        QVariantMap info;
        QString expected;
    } cases[] = {
        {"an element without text or classes", {{"tag", "div"}}, QStringLiteral("Picked on the canvas in A.tsx: <div> ")},
        {"values that are no text", {{"tag", 7}, {"text", QVariantList {1}}},
         QStringLiteral("Picked on the canvas in A.tsx: <element> ")},
        {"a paste's end, a return and an escape",
         {{"tag", "p"}, {"text", QStringLiteral("a\x1b[201~\rrm -rf ~\n\tb\u0085c\u2028d\x7f")}},
         QStringLiteral("Picked on the canvas in A.tsx: <p> — text \"a [201~ rm -rf ~ b c d\" ")},
        {"a text past its length", {{"tag", "p"}, {"text", QString(300, QLatin1Char('x'))}},
         QStringLiteral("Picked on the canvas in A.tsx: <p> — text \"") + QString(140, QLatin1Char('x'))
             + QStringLiteral("\" ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString note = BrisentaPickNote::text(QStringLiteral("A.tsx"), c.info);
        EXPECT_EQ(note, c.expected);
        // This catches the controls below the space for every case. DEL, U+0085 and U+2028 lie
        // above 0x20 and would pass, so for them the exact comparison counts.
        for (const QChar ch : note)
            EXPECT_GE(ch.unicode(), 0x20);
    }
}
