/*
 * Holds the fixed catalogue of settings panes and answers which of them a search lists. Title,
 * subtitle, symbol, search labels and the hidden flag are read from one static table, indexed by
 * the enum value. The group is worked out from the enum position instead. A search is split into
 * words, folded to plain lower case and looked up as substrings, and the sidebar list then filters
 * hidden panes on top of that. Nothing here changes at run time, so the functions can be called in
 * any order.
 */
#include "app/Views/Settings/SettingsPane.h"

#include <QStringList>
#include <algorithm>
#include <utility>

namespace mirovanti {

namespace {

// One row of the catalogue. The pointers refer to string literals, so they stay valid for the
// whole run, and the accessors below build a fresh QString on each call.
struct SettingsPaneText {
    const char* title;
    const char* subtitle;
    const char* symbol;
    const char* labels;
    bool hidden;
};

// Looks the pane up by its enum value, with no search and no range check, so the value must be one
// of the enumerators.
const SettingsPaneText& paneText(SettingsPane pane)
{
    // Rows follow the order of the SettingsPane enum, because the enum value is the index: phone
    // is 11 and takes the twelfth row. A pane inserted or moved in the enum needs the same change
    // here, or the panes after it show each other's texts.
    static const SettingsPaneText table[] = {
        {"Account", "Google account and connected computers", "person.crop.circle",
         "Google name email Computer registration computers phones devices Revoke Sign in Sign out", false},
        {"Appearance", "Light or dark, and the terminal font", "paintpalette", "Appearance Light Dark System Font Size",
         false},
        {"Shell", "Your shell and disk access", "terminal",
         "Shell path Choose Permissions Full Disk Access Open Settings login", true},
        {"Updates", "Version and automatic updates", "arrow.down.circle",
         "Version Installed Check Now Source Check for updates automatically Update server", false},
        {"Engines", "Install and sign in to Claude, Codex and Antigravity", "cpu",
         "Install Login Version Claude Codex Antigravity agy Gemini Accounts Refresh Engines npm", false},
        {"Claude & models", "Which model does what", "sparkle",
         "Claude Code Command Start a Claude Code tab for new projects Compact at tokens Agent builds Limit parallel "
         "builds tests Max parallel builds Which model does what Research Build Execute Design Orchestrate Long Codex "
         "Gemini agents by default New projects Design team Assets Accounts Manage Accounts",
         false},
        {"Conversation", "Long conversations and compacting", "archivebox",
         "Compact Offer to compact long conversations Offer after rows Compact automatically archive native "
         "compaction fresh session summary history",
         false},
        {"Computer Agent", "Desktop assistant and permissions", "desktopcomputer",
         "Panel Slide the agent out from the screen edge Permissions Accessibility Screen Recording Automation Grant "
         "Account Claude Default",
         true},
        {"Voice", "Voice conversations and reply language", "mic.fill",
         "Gemini Live Gemini API key Save key Delete key Keychain Voice Reply language", true},
        {"Browser", "Search, memory and browsing data", "globe",
         "Search engine Google Memory Unload background tabs Reload pinned apps memory low History Bookmarks Clear "
         "History Import bookmarks history Chrome Brave Edge Vivaldi",
         true},
        {"Hosts", "Servers your projects run on", "server.rack",
         "Remote hosts Server SSH Address User Port hostd Key Connect Disconnect Add host Edit Remove Token Linux", false},
        {"Phone", "Pair your phone and notifications", "iphone",
         "Connection Address Tunnel Local socket Pair a phone pairing Show Code Cancel Notifications Notify my "
         "phone when a session finishes Delivered by Topic Send a Test New Topic Evening call Call my phone with the "
         "day's summary At Don't call on Call worker This computer's secret Upload Now Call Now Wake Set Up",
         false},
        {"Usage", "Usage sharing and sync", "chart.bar.fill",
         "Share usage analytics Brisenta account Sign in Sync now Claude Codex Gemini", true},
    };
    return table[static_cast<int>(pane)];
}

// Lower-cased without diacritics: "Général" and "general" read the same.
QString searchFolded(const QString& text)
{
    // Form D splits an accented letter into its base letter and a combining mark: "é" becomes "e"
    // plus an accent. The loop drops the mark and keeps the letter.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            folded.append(c);
    return folded.toCaseFolded();
}

// Splits at whitespace and leaves out empty pieces: "  dark  font " gives "dark" and "font", and a
// text of spaces alone gives an empty list.
QStringList searchWords(const QString& search)
{
    QStringList words;
    QString word;
    for (const QChar c : search) {
        if (c.isSpace()) {
            // The exchange hands the finished word over and leaves an empty one to collect the
            // next.
            if (!word.isEmpty())
                words.append(std::exchange(word, QString()));
        } else {
            word.append(c);
        }
    }
    // The last word has no space after it to end it, so it is added here.
    if (!word.isEmpty())
        words.append(word);
    return words;
}

} // namespace

QString title(SettingsPane pane) { return QString::fromUtf8(paneText(pane).title); }
QString subtitle(SettingsPane pane) { return QString::fromUtf8(paneText(pane).subtitle); }
QString symbol(SettingsPane pane) { return QString::fromLatin1(paneText(pane).symbol); }
QString labels(SettingsPane pane) { return QString::fromUtf8(paneText(pane).labels); }
bool isHidden(SettingsPane pane) { return paneText(pane).hidden; }
// The Gemini key a meeting needs is kept there: a person looks for it.
bool isFoundWhileHidden(SettingsPane pane) { return pane == SettingsPane::voice; }

// Groups are ranges of enum positions: 0 to 3 (account to updates), 4 to 8 (engines to voice), and
// 9 onwards (browser to usage). Adding or moving a pane can shift these limits.
QString group(SettingsPane pane)
{
    const int position = static_cast<int>(pane);
    if (position < 4)
        return QStringLiteral("General");
    return position < 9 ? QStringLiteral("Agents") : QStringLiteral("Connections");
}

bool matches(SettingsPane pane, const QString& search)
{
    // The spaces between the parts keep a word from matching across the end of one part and the
    // start of the next.
    const QString haystack =
        searchFolded(title(pane) + QLatin1Char(' ') + group(pane) + QLatin1Char(' ') + labels(pane));
    const QStringList words = searchWords(search);
    // Both sides are folded the same way, and a word may match inside a longer one: "gem" finds
    // "Gemini". "claude compact" finds the Claude pane but not Conversation, whose texts lack
    // "claude". With an empty list all_of is true.
    return std::all_of(words.begin(), words.end(),
                       [&](const QString& word) { return haystack.contains(searchFolded(word)); });
}

std::vector<SettingsPane> visibleSettingsPanes(const QString& search, bool devFeaturesEnabled)
{
    std::vector<SettingsPane> panes;
    // A hidden voice pane needs real words to appear: with developer features off, "gemini" lists
    // it and a blank search does not. The hidden browser pane stays out even for "chrome".
    for (SettingsPane pane : allCases<SettingsPane>())
        if (matches(pane, search)
            && (devFeaturesEnabled || !isHidden(pane) || (isFoundWhileHidden(pane) && !searchWords(search).isEmpty())))
            panes.push_back(pane);
    return panes;
}

} // namespace mirovanti
