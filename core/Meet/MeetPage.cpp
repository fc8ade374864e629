/*
 * Reads a browser page given as a text tree and matches what a person said to one of its controls.
 * controls parses the tree into refs, roles and names, control picks one by ref or name, and
 * acting builds the arguments for using it. The other functions read a browser reply for an error
 * or a short page description, and tell whether a control asks for a secret. Nothing is remembered
 * between calls, so the caller passes the parsed controls and the snapshot each time.
 */
#include "core/Meet/MeetPage.h"

#include "core/Harness/HarnessText.h"
#include "core/Meet/MeetStore.h"

#include <QRegularExpression>
#include <QUrl>
#include <functional>

namespace mirovanti::MeetPage {

namespace {

// A reply that is no object, a missing key and a value that is no string all give none, so callers
// need no type checks of their own.
std::optional<QString> stringAt(const Json& reply, const char* key)
{
    if (!reply.is_object())
        return std::nullopt;
    const auto found = reply.find(key);
    if (found == reply.end() || !found->is_string())
        return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

// "e" and a decimal number.
bool isRef(const QString& word)
{
    if (word.size() < 2 || word[0] != QLatin1Char('e'))
        return false;
    for (qsizetype i = 1; i < word.size(); ++i)
        if (word[i] < QLatin1Char('0') || word[i] > QLatin1Char('9'))
            return false;
    return true;
}

// A line such as e12 button "Save" [focused] gives the ref e12, the role button and the name Save,
// and is also kept whole because isSecretField looks for a marker in it. Indentation before the
// ref is skipped. The quoted name must follow the role after exactly one space, or the line is no
// control.
std::optional<PageControl> parsed(const QString& line)
{
    qsizetype at = 0;
    const auto skipSpaces = [&] {
        while (at < line.size() && line[at] == QLatin1Char(' '))
            ++at;
    };
    const auto word = [&] {
        const qsizetype start = at;
        while (at < line.size() && line[at] != QLatin1Char(' '))
            ++at;
        return line.mid(start, at - start);
    };
    skipSpaces();
    const QString ref = word();
    skipSpaces();
    const QString role = word();
    if (ref.isEmpty() || role.isEmpty() || at >= line.size())
        return std::nullopt;
    const QString rest = line.mid(at + 1);
    if (!isRef(ref) || !rest.startsWith(QLatin1Char('"')))
        return std::nullopt;
    const qsizetype close = rest.indexOf(QLatin1Char('"'), 1);
    // Without a closing quote the name runs to the end of the line.
    return PageControl {ref, role, close < 0 ? rest.mid(1) : rest.mid(1, close - 1), line};
}

} // namespace

// Lines that describe no control are left out, among them the empty one that the pattern makes
// between CR and LF. The order of the tree is kept, and control uses it to settle ties.
std::vector<PageControl> controls(const QString& tree)
{
    static const QRegularExpression lineBreak(QStringLiteral("[\\n\\r\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}]"));
    std::vector<PageControl> out;
    for (const QString& line : tree.split(lineBreak))
        if (std::optional<PageControl> control = parsed(line))
            out.push_back(std::move(*control));
    return out;
}

// A ref is tried first, then three rules from strict to loose: the same name, a name containing
// the words said, and a name contained in them. "Save" therefore finds the control Save even if
// "Save as" stands before it, and "the save button" finds it by the last rule.
std::optional<PageControl> control(const QString& said, const std::vector<PageControl>& controls,
    const QSet<QString>& preferred)
{
    static const QString quotes = QStringLiteral("\"\u201C\u201D'");
    QString key = said.trimmed();
    qsizetype start = 0;
    qsizetype end = key.size();
    while (start < end && quotes.contains(key[start]))
        ++start;
    while (end > start && quotes.contains(key[end - 1]))
        --end;
    key = key.mid(start, end - start).toLower();
    if (key.isEmpty())
        return std::nullopt;
    for (const PageControl& control : controls)
        if (control.ref.toLower() == key)
            return control;

    // The last rule asks for names of more than two characters, since one like "Go" would turn up
    // inside unrelated words such as "google".
    const std::function<bool(const PageControl&)> rules[] = {
        [&](const PageControl& c) { return c.name.toLower() == key; },
        [&](const PageControl& c) { return c.name.toLower().contains(key); },
        [&](const PageControl& c) { return text::characterCount(c.name) > 2 && key.contains(c.name.toLower()); },
    };
    for (const auto& admits : rules) {
        std::vector<const PageControl*> admitted;
        for (const PageControl& control : controls)
            if (!control.name.isEmpty() && admits(control))
                admitted.push_back(&control);
        if (admitted.empty())
            continue;
        // Preferred roles decide only among the controls admitted by the same rule. They never
        // bring in a match from a looser one.
        for (const PageControl* control : admitted)
            if (preferred.contains(control->role))
                return *control;
        return *admitted.front();
    }
    return std::nullopt;
}

// The version is copied from the snapshot unchanged, and left out if the snapshot has no integer
// there.
Json acting(const PageControl& control, const Json& snapshot)
{
    Json arguments {{"ref", control.ref.toStdString()}};
    if (snapshot.is_object())
        if (const auto version = snapshot.find("version"); version != snapshot.end() && version->is_number_integer())
            arguments["version"] = *version;
    return arguments;
}

// An "error" string counts whatever it says. Failing that, a result that starts with one of these
// words is taken as an error and returned whole; the comparison heeds case, hence both spellings
// of "error:".
std::optional<QString> browserError(const Json& reply)
{
    if (std::optional<QString> error = stringAt(reply, "error"))
        return error;
    const std::optional<QString> result = stringAt(reply, "result");
    if (!result)
        return std::nullopt;
    for (const char* start : {"stale:", "unknown ref", "ref ", "error:", "Error:", "blocked"})
        if (result->startsWith(QLatin1String(start)))
            return result;
    return std::nullopt;
}

QString pageLine(const Json& reply)
{
    const QString title = MeetStore::oneLine(stringAt(reply, "title").value_or(QString()));
    const std::optional<QString> url = stringAt(reply, "url");
    // Only the host is used, so the path and query of the address do not appear. An address
    // without a host, like about:blank, leaves this empty.
    const QString host = url ? QUrl(*url).host() : QString();
    if (!title.isEmpty() && !host.isEmpty())
        return title + QStringLiteral(" (") + host + QLatin1Char(')');
    if (!title.isEmpty())
        return title;
    if (!host.isEmpty())
        return host;
    return QStringLiteral("a blank page");
}

// The marker in the line decides first; the name is checked for controls without it. The words are
// lower case to suit the lowered name and match anywhere in it, so "otp" also catches longer words
// that contain it.
bool isSecretField(const PageControl& control)
{
    if (control.line.contains(QLatin1String("[password]")))
        return true;
    static const QStringList words {QStringLiteral("password"), QStringLiteral("passcode"), QStringLiteral("passwort"),
        QStringLiteral("პაროლ"), QStringLiteral("one-time"), QStringLiteral("otp"), QStringLiteral("2fa"),
        QStringLiteral("two-factor"), QStringLiteral("verification code"), QStringLiteral("security code"),
        QStringLiteral("auth code"), QStringLiteral("cvv"), QStringLiteral("cvc"), QStringLiteral("card number")};
    const QString name = control.name.toLower();
    return std::any_of(words.cbegin(), words.cend(), [&](const QString& word) { return name.contains(word); });
}

} // namespace mirovanti::MeetPage
