// The house rules a design's artboards are checked against.
#include "core/Design/DesignFiles.h"
#include "core/Design/DesignLint.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

const char* const exported = "export default function Page() { return null; }\n";

// Renders the issues of one source text. The file name matters beyond the message, since the rule
// about the default export treats design-system.tsx differently.
QStringList renderedIssues(const QString& source, const QString& file = QStringLiteral("artboards/a.tsx"))
{
    QStringList lines;
    for (const DesignLint::Issue& issue : DesignLint::check(source, file))
        lines.append(issue.rendered());
    return lines;
}

TEST(DesignLintRules, EachLineRuleReportsWhatItFoundOnce)
{
    // The advice that follows the matches in each rule's message, kept apart so that the cases
    // below show just what was found. The viewport rule has two of them, one for `vh` units and
    // one for `-screen` classes.
    const QString raw = QStringLiteral(" \u2014 use theme.json tokens (bg-brand-500, text-ink-700) instead");
    const QString units = QStringLiteral(" \u2014 let height follow content; `min-h-screen` is the only screen height");
    const QString screens = QStringLiteral(" \u2014 only `h-screen` and `min-h-screen` are allowed");
    const QString licence = QStringLiteral(" \u2014 GSAP and Motion+ never run in the builder; use Motion, CSS or WAAPI");
    const QString nav = QStringLiteral(" \u2014 the preview is one screen; use `#anchor` or a button");
    const QString copy = QStringLiteral(" \u2014 write real copy for this project");
    const std::vector<std::pair<QString, QStringList>> cases {
        {"<div className=\"bg-blue-500 text-gray-700 bg-blue-500\">",
         {"artboards/a.tsx:1: raw-color: `bg-blue-500`, `text-gray-700`" + raw}},
        {"bg-brand-500 hover:bg-blue-500x bg-blue-5000", {}},
        {"hover:bg-blue-500 bg-blue-500/50", {"artboards/a.tsx:1: raw-color: `bg-blue-500`" + raw}},
        {"min-h-screen h-screen", {}},
        {"w-screen max-h-screen", {"artboards/a.tsx:1: viewport: `w-screen`, `max-h-screen`" + screens}},
        {"h-[100vh] top-[1.5vh] w-screen",
         {"artboards/a.tsx:1: viewport: `100vh`, `1.5vh`" + units, "artboards/a.tsx:1: viewport: `w-screen`" + screens}},
        {"gsap.to(el, {x: 1})", {"artboards/a.tsx:1: license: `gsap.`" + licence}},
        {"<Ticker speed={2}/> ScrollTrigger", {"artboards/a.tsx:1: license: `ScrollTrigger`, `Ticker`" + licence}},
        {"a Ticker in prose", {}},
        {"<a href=\"/pricing\"> <a href={'/about'}> <a href=\"#pricing\"> <a href=\"\">",
         {"artboards/a.tsx:1: navigation: href `/pricing`, `/about`, ``" + nav}},
        {"Lorem ipsum dolor", {"artboards/a.tsx:1: placeholder: `lorem`, `ipsum`" + copy}},
        {"todo: later", {}},
        {"TODO: later", {"artboards/a.tsx:1: placeholder: `TODO`" + copy}},
    };
    // The cases are written as if the line stood first. Here it follows the exported component, so
    // the expected `a.tsx:1:` is turned into `a.tsx:2:` before comparing.
    for (const auto& [line, issues] : cases)
        EXPECT_EQ(renderedIssues(exported + line), issues.isEmpty() ? QStringList() : [&] {
            QStringList atLineTwo;
            for (QString issue : issues)
                atLineTwo.append(issue.replace(QStringLiteral("a.tsx:1:"), QStringLiteral("a.tsx:2:")));
            return atLineTwo;
        }()) << line.toStdString();
}

TEST(DesignLintRules, EveryAddressThePageWouldFetchOffTheMachineIsReportedOnItsLine)
{
    const QString remote = QStringLiteral(
        " \u2014 the preview has no network; use `/assets/<name>.png`, inline SVG or data written into the file");
    // Pairs of a line and the matches it reports, with an empty text for none. Addresses count
    // with http, https or a bare `//`, in either letter case, but `https:/` with one slash does
    // not. For a name given an address, the address is reported when that name is used in a fetch
    // or src: `fetch(P + "/items")` reports the value of P, while `fetch(Q + "/items")` on the
    // same line reports nothing.
    const std::vector<std::pair<QString, QString>> cases {
        {"<img src=\"https://images.example.com/a.png\" alt=\"\"/>", "`https://images.example.com/a.png`"},
        {"<source src={'http://cdn.example.com/v.webm'} />", "`http://cdn.example.com/v.webm`"},
        {"<video className=\"w-full\" src=`//media.example.com/v.mp4` />", "`//media.example.com/v.mp4`"},
        {"<img SRC=\"x\" src = \"HTTPS://Example.com/B.PNG\">", "`HTTPS://Example.com/B.PNG`"},
        {"style={{backgroundImage: 'url(https://images.example.com/bg.jpg)'}}", "`https://images.example.com/bg.jpg`"},
        {".hero { background: url( \"https://a.example/x.svg\" ) }", "`https://a.example/x.svg`"},
        {"useEffect(() => { fetch(\"https://api.example.com/items\").then(r => r.json()); }, []);",
         "`https://api.example.com/items`"},
        {"fetch(`https://api.example.com/${id}`)", "`https://api.example.com/${id}`"},
        {"<img src=\"https://a.example/1.png\"/> <img src=\"https://a.example/1.png\"/> url(//b.example/2.png)",
         "`https://a.example/1.png`, `//b.example/2.png`"},
        // Channels past the request interceptor or only ever to another host, named wherever they are used.
        {"const socket = new WebSocket(\"wss://live.example.com/feed\");", "`new WebSocket`"},
        {"const feed = new  EventSource('/events'); navigator.sendBeacon(\"/hit\", data);",
         "`new EventSource`, `sendBeacon`"},
        {"const t = new WebTransport(`https://${host}:4433/`); const x = new XMLHttpRequest ();",
         "`new WebTransport`, `XMLHttpRequest`"},
        {"new RTCPeerConnection({iceServers: [{urls: \"stun:stun.example.com:19302\"}, {urls: 'turns:t.example:443'}]})",
         "`stun:stun.example.com:19302`, `turns:t.example:443`"},
        {"const ice = [`turn:relay.example?transport=udp`, \"STUN:upper.example\"];", "`turn:relay.example?transport=udp`, `STUN:upper.example`"},
        // An address built from a name the file gives one.
        {"const P = \"https://api.example.com\"; fetch(P + \"/items\").then(r => r.json());", "`https://api.example.com`"},
        {"let base = '//img.example.com/'; img.src = base + name;", "`//img.example.com/`"},
        {"var CDN = `https://cdn.example.com`; <img src={CDN + \"/a.png\"} />", "`https://cdn.example.com`"},
        // What the preview serves itself, or never fetches.
        {"const P = \"/assets/\"; fetch(P + \"x.json\"); img.src = P + name;", ""},
        {"const P = \"https://api.example.com\"; fetch(Q + \"/items\");", ""},
        {"<img src=\"/assets/hero.png\"/> <img src=\"assets/logo.png\"/>", ""},
        {"<img src=\"data:image/png;base64,AAAA\"/> url(#grad) url(data:image/svg+xml,x)", ""},
        {"<img data-src=\"https://lazy.example/a.png\"/> <a href=\"#top\">https://example.com</a>", ""},
        {"fetch(url); const src = photo;", ""},
        {"<img src=\"https:/one-slash.example/a.png\"/>", ""},
        {"<p>Stun: the word, a WebSocket in prose, sendBeacon as a name, XMLHttpRequest and WebTransport</p>", ""},
    };
    // The matches of a line share one issue, joined by commas, with a repeated address named once.
    for (const auto& [line, found] : cases)
        EXPECT_EQ(renderedIssues(exported + line),
                  found.isEmpty() ? QStringList() : QStringList {"artboards/a.tsx:2: remote: " + found + remote})
            << line.toStdString();
}

TEST(DesignLintRules, IssuesOfOneLineComeInRuleOrderAfterTheDefaultExport)
{
    // One line that breaks seven rules at once. It has no exported function either, which is why
    // the default export is reported too.
    const QString line = QStringLiteral(
        "import gsap from \"gsap\"; <a href=\"/x\" className=\"bg-red-500 h-[100vh]\">Lorem</a>; gsap.to(a)");
    QStringList rules;
    for (const DesignLint::Issue& issue : DesignLint::check(line, QStringLiteral("artboards/a.tsx")))
        rules.append(issue.rule + u'@' + QString::number(issue.line));
    // The order is that of the rule names, not of the places in the line: the `href` stands before
    // `gsap.to`, yet license comes before navigation.
    EXPECT_EQ(rules, (QStringList {"default-export@1", "import@1", "license@1", "navigation@1", "placeholder@1",
                                   "raw-color@1", "viewport@1"}));
}

TEST(DesignLintRules, OnlyAnExportedDefaultFunctionCountsAndNeverForTheDesignSystem)
{
    const QString missing = QStringLiteral(
        "artboards/a.tsx:1: default-export: missing `export default function <Name>()` \u2014 the preview renders it");
    // Exporting a name that was defined earlier does not count, even if it is a function.
    EXPECT_EQ(renderedIssues(QStringLiteral("const App = () => null;\nexport default App;")), QStringList {missing});
    // An async function is refused as well.
    EXPECT_EQ(renderedIssues(QStringLiteral("export default async function App() {}")), QStringList {missing});
    // The amount and kind of white space between the words does not matter, so a line break is
    // accepted.
    EXPECT_EQ(renderedIssues(QStringLiteral("export  default\nfunction App() {}")), QStringList());
    // The same kind of source would be reported in an artboard; here the file name exempts it.
    EXPECT_EQ(renderedIssues(QStringLiteral("export const Button = 1;"), QStringLiteral("design-system.tsx")), QStringList());
}

TEST(DesignLintFiles, EveryArtboardThenTheDesignSystemAndAnUnreadableFileIsMissing)
{
    QTemporaryDir folder;
    const QString root = QDir(folder.path()).canonicalPath();
    const DesignFiles files(root);
    files.write(exported, QStringLiteral("artboards/b.tsx"));
    files.write(QByteArray(exported) + "<p>lorem</p>\n", QStringLiteral("artboards/a.tsx"));
    // These two bytes are not valid UTF-8: the file exists and is listed, but cannot be read as
    // text.
    files.write("\xff\xfe", QStringLiteral("artboards/c.tsx"));
    files.write("export const X = 1;\n", QStringLiteral("design-system.tsx"));
    // Artboards come sorted by path, although b.tsx was written first, and the design system
    // follows them.
    EXPECT_EQ(DesignLint::files(root), (QStringList {"artboards/a.tsx", "artboards/b.tsx", "artboards/c.tsx", "design-system.tsx"}));
    QStringList rendered;
    // x.tsx was not written. It is added to the list to show that a name without a file gives an
    // issue instead of stopping the check.
    for (const auto& issue : DesignLint::check(root, DesignLint::files(root) << QStringLiteral("x.tsx")))
        rendered.append(issue.rendered());
    // Issues follow the order of the files passed in. b.tsx and design-system.tsx add nothing, and
    // an undecodable file reads the same as an absent one.
    EXPECT_EQ(rendered, (QStringList {"artboards/a.tsx:2: placeholder: `lorem` \u2014 write real copy for this project",
                                      "artboards/c.tsx:1: missing: cannot read the file",
                                      "x.tsx:1: missing: cannot read the file"}));
}

} // namespace
