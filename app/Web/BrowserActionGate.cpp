/*
 * Decides what happens to a browser command and words the question put to the person.
 * gateDecision() sorts commands into acting and reading ones and lets the mode settle the acting
 * ones. The other functions only produce text: elementName(), place() and hostOf() yield pieces
 * that fit the parameters of approvalSummary(), and matchedRule() picks a word to show as the
 * reason. Nothing here keeps state, but place() and hostOf() read the search engine setting on
 * each call.
 */
#include "app/Web/BrowserActionGate.h"

#include "app/Models/AppSettings.h"
#include "app/Models/WebAddress.h"

#include <QSet>

namespace mirovanti::BrowserBridge {

namespace {

// Names are compared exactly and in lower case, so a short form such as "js" has to be turned into
// "eval" before the gate sees it. navigate and newtab are absent because they act only with
// certain addresses, which gateDecision() checks.
const QSet<QString>& actingCommands()
{
    static const QSet<QString> names {QStringLiteral("click"), QStringLiteral("fill"),   QStringLiteral("select"),
                                      QStringLiteral("submit"), QStringLiteral("type"),  QStringLiteral("eval"),
                                      QStringLiteral("closetab"), QStringLiteral("download")};
    return names;
}

// Entries must be lower case, since matchedRule() lowers the text before comparing. Order matters
// too: the first entry found wins, so "Confirm payment" gives "pay", not "payment" or "confirm".
const QStringList targetWords {
    QStringLiteral("buy"),      QStringLiteral("purchase"),    QStringLiteral("order"),    QStringLiteral("checkout"),
    QStringLiteral("pay"),      QStringLiteral("payment"),     QStringLiteral("subscribe"), QStringLiteral("send"),
    QStringLiteral("post"),     QStringLiteral("publish"),     QStringLiteral("tweet"),    QStringLiteral("reply"),
    QStringLiteral("submit"),   QStringLiteral("delete"),      QStringLiteral("remove"),   QStringLiteral("unsubscribe"),
    QStringLiteral("cancel"),   QStringLiteral("transfer"),    QStringLiteral("withdraw"), QStringLiteral("confirm"),
    QStringLiteral("authorize"), QStringLiteral("sign out"),   QStringLiteral("log out"),  QStringLiteral("deactivate"),
};

const QStringList hostWords {
    QStringLiteral("bank"),    QStringLiteral("paypal"),   QStringLiteral("stripe"),  QStringLiteral("coinbase"),
    QStringLiteral("binance"), QStringLiteral("revolut"),  QStringLiteral("wise.com"), QStringLiteral("checkout"),
    QStringLiteral("payment"), QStringLiteral("amazon."),  QStringLiteral("ebay."),
};

// Both display helpers go through this, so the host and the path shown come from the same
// resolution. A setting that names no known engine falls back to google.
std::optional<QUrl> resolved(const QString& address)
{
    const auto engine
        = enumFromString<SearchEngine>(AppSettings::shared().searchEngineName()).value_or(SearchEngine::google);
    return WebAddress::resolve(address, engine);
}

} // namespace

GateDecision gateDecision(const QString& command, const std::optional<QString>& url,
                          const std::optional<QString>& currentURL, BrowserAgentActivity::Mode mode)
{
    // The addresses are compared as plain optional text: navigating to the current address is no
    // action, nor is it when both are missing, while a missing address against a present one is. A
    // newtab without an address opens nothing of the agent's choosing and passes in every mode.
    const bool acts = actingCommands().contains(command)
                      || (command == QLatin1String("navigate") && url != currentURL)
                      || (command == QLatin1String("newtab") && url && !url->isEmpty());
    if (!acts)
        return {};
    switch (mode) {
    case BrowserAgentActivity::Mode::readOnly:
        return {GateDecision::Kind::refuse,
                QStringLiteral("blocked: read-only mode — the person must switch to Ask first or Unrestricted before "
                               "the agent can ")
                    + command};
    case BrowserAgentActivity::Mode::askFirst: return {GateDecision::Kind::ask, {}};
    case BrowserAgentActivity::Mode::unrestricted: break;
    }
    return {};
}

// Words match anywhere in the text, so "Reorder" gives "order". The host is looked at only when no
// target word matched.
std::optional<QString> matchedRule(const QString& target, const QString& host)
{
    const QString lowerTarget = target.toLower();
    for (const QString& word : targetWords)
        if (lowerTarget.contains(word))
            return word;
    const QString lowerHost = host.toLower();
    for (const QString& word : hostWords)
        if (lowerHost.contains(word))
            return word;
    return std::nullopt;
}

// "button  Sign in" gives "Sign in": one split at the first space, extra spaces skipped, later
// spaces kept. "button" and "button " both give "button", and empty text stays empty.
QString elementName(const QString& description)
{
    const auto skipSpaces = [](const QString& text) {
        qsizetype start = 0;
        while (start < text.size() && text[start] == QLatin1Char(' '))
            ++start;
        return text.mid(start);
    };
    const QString first = skipSpaces(description);
    const qsizetype space = first.indexOf(QLatin1Char(' '));
    if (space < 0)
        return first;
    const QString second = skipSpaces(first.mid(space + 1));
    return second.isEmpty() ? first.left(space) : second;
}

QString approvalSummary(const QString& command, const QString& element, const QString& value, const QString& place,
                        const QString& host, qint64 index)
{
    if (command == QLatin1String("navigate") || command == QLatin1String("newtab"))
        return QStringLiteral("Open ") + place;
    if (command == QLatin1String("closetab"))
        return QStringLiteral("Close tab %1").arg(index);
    // Passing both texts to one arg() call fills the markers in a single pass, so a "%2" inside
    // the element's name is shown as it is instead of being replaced by the value.
    if (command == QLatin1String("fill") || command == QLatin1String("type"))
        return QStringLiteral("Fill “%1” with “%2”").arg(element, value);
    if (command == QLatin1String("select"))
        return QStringLiteral("Select “%1” in “%2”").arg(value, element);
    if (command == QLatin1String("eval"))
        return QStringLiteral("Run script on ") + host;
    QString capitalized = command;
    if (!capitalized.isEmpty())
        capitalized[0] = capitalized[0].toUpper();
    return capitalized + QStringLiteral(" “") + element + QStringLiteral("”");
}

QString place(const QString& address)
{
    const std::optional<QUrl> url = resolved(address);
    return url ? url->host() + url->path() : address;
}

// Unlike place(), this gives empty text when the address opens nothing, so unresolved input is not
// mistaken for a host.
QString hostOf(const QString& address)
{
    const std::optional<QUrl> url = resolved(address);
    return url ? url->host() : QString();
}

} // namespace mirovanti::BrowserBridge
