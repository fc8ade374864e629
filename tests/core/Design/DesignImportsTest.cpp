// An artboard's import lines: checked, blanked, and turned into a preamble of preview globals.
#include "core/Design/DesignImports.h"

#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::DesignImports;
using Kind = Problem::Kind;

namespace {

// The line that ends a preamble when no import has claimed one of these names. A name claimed by
// an import is left out of it, since declaring the same const twice is a syntax error in
// JavaScript.
const QString reactLine = QStringLiteral(
    "const { Fragment, createContext, forwardRef, memo, useCallback, useContext, useEffect, useId, useLayoutEffect, "
    "useMemo, useReducer, useRef, useState } = React;");
// The hint that the messages for unsupported forms share, kept here so that the table shows only
// what differs.
const QString general = QStringLiteral(
    "Write imports as `import X from \"m\"`, `import { a, b as c } from \"m\"` or `import * as N from \"m\"`.");
const QString allowed = QStringLiteral("`react`, `./design-system`, `motion`, `motion/react`, `motion/react-animate-view`");

// One row of the table below. The expected problems are compared by kind, line and full message,
// so a change of wording in the code has to be repeated here.
struct ImportCase {
    const char* name;
    QString source;
    // The source after the import lines are blanked; text that is not an import line must come
    // back unchanged.
    QString code;
    // Each binding is module, exported name and local name. A default import has "default" as its
    // exported name and a namespace import has "*".
    std::vector<Binding> bindings;
    std::vector<Problem> problems;
    QString preamble; // empty: not checked
};

TEST(DesignImportLines, EachSourceGivesItsCodeBindingsProblemsAndPreamble)
{
    // The place at the end of the message comes from the file name passed to rewrite and the line
    // of the import. The plugin row reuses this text with only the quoted module replaced.
    const QString licence = QStringLiteral(
        "`gsap` is not allowed in the design preview. GSAP's licence forbids running it inside a visual builder (a "
        "preview, canvas or animation editor) without written permission from Webflow; use `motion` / `motion/react`, "
        "CSS or WAAPI here. GSAP may only be written into the person's own project. (a.tsx:1)");
    const std::vector<ImportCase> cases {
        {"named import from motion/react", "import { motion } from \"motion/react\"", "", {{"motion/react", "motion", "motion"}}, {},
         "const { motion } = window.__MOTION_REACT;\n" + reactLine},
        {"react default and renamed hook", "import React, { useState as S } from \"react\";\nexport default 1;",
         "\nexport default 1;", {{"react", "default", "React"}, {"react", "useState", "S"}}, {},
         "const { Fragment, useState: S, createContext, forwardRef, memo, useCallback, useContext, useEffect, useId, "
         "useLayoutEffect, useMemo, useReducer, useRef, useState } = React;"},
        {"namespace", "import * as M from 'motion'", "", {{"motion", "*", "M"}}, {}, "const M = window.__MOTION;\n" + reactLine},
        {"default of motion", "import X from \"motion\"", "", {{"motion", "default", "X"}}, {}, "const X = window.__MOTION;\n" + reactLine},
        {"default named type", "import type from \"react\"", "", {{"react", "default", "type"}}, {}, {}},
        {"type-only gsap", "import type { Tween } from \"gsap\"", "", {}, {}, reactLine},
        {"gsap", "import gsap from \"gsap\"", "", {}, {{Kind::license, 1, licence}}, {}},
        {"gsap plugin", "import { ScrollTrigger } from \"gsap/ScrollTrigger\"", "", {},
         {{Kind::license, 1, QString(licence).replace(QStringLiteral("`gsap`"), QStringLiteral("`gsap/ScrollTrigger`"))}}, {}},
        {"design system", "  import { Button } from \"./design-system\"", "", {}, {}, {}},
        {"stylesheet", "import \"./styles.css\"", "", {},
         {{Kind::unknown, 1, "`./styles.css` is not available in the design preview. Allowed imports: " + allowed + ". (a.tsx:1)"}}, {}},
        {"framer-motion", "import { motion } from \"framer-motion\"", "", {},
         {{Kind::unknown, 1, "`framer-motion` is not available in the design preview: use `motion/react` instead, it is the "
                             "same library under its current name. (a.tsx:1)"}}, {}},
        {"three-line import", "const a = 1;\nimport {\n  a,\n} from \"motion/react\"\nx();", "const a = 1;\n\n\n\nx();", {},
         {{Kind::multiline, 2, "Imports must be on one line: write `import { a, b } from \"motion/react\"` on a single line (a.tsx:2)."}}, {}},
        {"multi-line without an end", "import {\nfoo();", "\nfoo();", {},
         {{Kind::multiline, 1, "Imports must be on one line: write `import { a, b } from \"\u2026\"` on a single line (a.tsx:1)."}}, {}},
        {"two imports on a line", "import React from \"react\"; import R from \"react\"", "", {},
         {{Kind::unsupported, 1, "Write one import per line. (a.tsx:1)"}}, {}},
        {"unterminated", "import x from \"motion", "", {},
         {{Kind::unsupported, 1, "This import has an unterminated string. " + general + " (a.tsx:1)"}}, {}},
        {"trailing text", "import x from \"motion\" y", "", {},
         {{Kind::unsupported, 1, "Unexpected text after the import. " + general + " (a.tsx:1)"}}, {}},
        {"not a form", "import { a b } from \"motion\"", "", {}, {{Kind::unsupported, 1, general + " (a.tsx:1)"}}, {}},
        {"dynamic import", "const m = await import(\"motion\")", "const m = await import(\"motion\")", {},
         {{Kind::unknown, 1, "Dynamic `import(\"motion\")` is not available in the design preview. Allowed imports: " + allowed
                                 + ", each on one line at the top of the file. (a.tsx:1)"}}, {}},
        {"dynamic import of a name", "load(import(name))", "load(import(name))", {},
         {{Kind::unknown, 1, "Dynamic `import()` is not available in the design preview. Allowed imports: " + allowed
                                 + ", each on one line at the top of the file. (a.tsx:1)"}}, {}},
        {"a member named import", "foo.import(\"x\"); import.meta", "foo.import(\"x\"); import.meta", {}, {}, {}},
        {"inside a template literal", "const s = `\nimport x from \"gsap\"\n${import(\"y\")}`;",
         "const s = `\nimport x from \"gsap\"\n${import(\"y\")}`;", {},
         {{Kind::unknown, 3, "Dynamic `import(\"y\")` is not available in the design preview. Allowed imports: " + allowed
                                 + ", each on one line at the top of the file. (a.tsx:3)"}}, {}},
        {"inside a block comment", "/*\nimport x from \"gsap\"\n*/ import y from \"motion\"",
         "/*\nimport x from \"gsap\"\n*/ import y from \"motion\"", {}, {}, {}},
        {"a string never opens a comment", "const u = \"/*\";\nimport * as M from \"motion\"", "const u = \"/*\";\n",
         {{"motion", "*", "M"}}, {}, {}},
    };
    // In the renamed hook row, S takes useState under another name, so plain useState is still
    // declared from React. The list is ordered by local name with capitals first, which puts
    // "useState: S" between Fragment and createContext. The default import React needs no
    // declaration, since that name is already in scope.
    for (const ImportCase& c : cases) {
        // Adds the row's name to each failure message, as all rows share one test.
        SCOPED_TRACE(c.name);
        const Result result = rewrite(c.source, QStringLiteral("a.tsx"));
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.bindings, c.bindings);
        // An ASSERT and not an EXPECT, because the loop below indexes the result by the expected
        // count and would run past the end of a shorter list.
        ASSERT_EQ(result.problems.size(), c.problems.size());
        for (size_t i = 0; i < c.problems.size(); ++i) {
            EXPECT_EQ(result.problems[i].kind, c.problems[i].kind);
            EXPECT_EQ(result.problems[i].line, c.problems[i].line);
            EXPECT_EQ(result.problems[i].message, c.problems[i].message);
        }
        // Rows without a preamble skip this check.
        if (!c.preamble.isEmpty())
            EXPECT_EQ(preamble(result.bindings).code, c.preamble);
    }
}

TEST(DesignImportPreamble, ClaimsOnOneNameBindNeither)
{
    // No bindings at all still gives the React names, so an artboard can use hooks without
    // importing them.
    EXPECT_EQ(preamble({}).code, reactLine);
    // Two modules claim the local name motion. Choosing one would silently change what the
    // artboard gets, so neither is declared and only the React line is left.
    const Preamble both = preamble({{"motion", "motion", "motion"}, {"motion/react", "motion", "motion"}});
    // The line is 0 and the message has no file suffix, because preamble receives bindings only
    // and these carry no position.
    EXPECT_EQ(both.problems,
              (std::vector<Problem> {{Kind::conflict, 0, "`motion` is imported from both `motion` and `motion/react`; rename one with `as`."}}));
    EXPECT_EQ(both.code, reactLine);
    // The third binding repeats the second. The name is still reported once, as a clash between
    // two different exports.
    const Preamble twoExports = preamble({{"motion", "animate", "a"}, {"motion", "scroll", "a"}, {"motion", "scroll", "a"}});
    EXPECT_EQ(twoExports.problems,
              (std::vector<Problem> {{Kind::conflict, 0, "`a` is imported from two different exports of `motion`; rename one with `as`."}}));
}

TEST(DesignImportPreamble, EachBindingIsCheckedAndTheSameOneTwiceIsOneDeclaration)
{
    // The repeated useState gives one declaration and no problem. The module lodash, the invalid
    // name and the reserved name React are each reported in the order given, and none of them
    // stops the valid bindings from being declared.
    const Preamble result = preamble({{"motion/react", "useState", "useState"},
                                      {"motion/react", "useState", "useState"},
                                      {"lodash", "x", "x"},
                                      {"motion", "x", "not-a-name"},
                                      {"motion", "animate", "React"},
                                      {"motion", "default", "M"}});
    EXPECT_EQ(result.problems,
              (std::vector<Problem> {{Kind::unknown, 0, "`lodash` is not available in the design preview."},
                                     {Kind::unsupported, 0, "`not-a-name` is not a JavaScript name; import it under one with `as`."},
                                     {Kind::conflict, 0, "`React` is already in scope; import from `motion` under another name with `as`."}}));
    // Declarations run by module, with the React line last. As useState now comes from
    // motion/react, the React line ends at useRef; keeping it in both would declare the name
    // twice.
    EXPECT_EQ(result.code,
              QStringLiteral("const M = window.__MOTION;\nconst { useState } = window.__MOTION_REACT;\n"
                             "const { Fragment, createContext, forwardRef, memo, useCallback, useContext, useEffect, useId, "
                             "useLayoutEffect, useMemo, useReducer, useRef } = React;"));
}

} // namespace
