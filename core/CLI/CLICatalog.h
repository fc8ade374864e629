#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <variant>
#include <vector>

namespace mirovanti {

// How a tool's project token is obtained.
struct CLITokenCapture {
    // Read after a sign-in from a text file of the tool's folder: the
    // pattern's first capture group.
    struct File {
        QString relativePath;
        QString pattern;
        bool operator==(const File&) const = default;
    };
    // Pasted by the developer; `url` is where such a token is made.
    struct Pasted {
        QString help;
        QUrl url;
        bool operator==(const Pasted&) const = default;
    };

    std::variant<File, Pasted> value;
    bool operator==(const CLITokenCapture&) const = default;
};

// One environment variable that isolates a tool per project.
struct CLIVariable {
    // `name` is the tool's own folder.
    struct Directory {
        QString name;
        bool operator==(const Directory&) const = default;
    };
    // `name` is a file in the tool's own folder.
    struct File {
        QString name;
        QString relativePath;
        bool operator==(const File&) const = default;
    };
    // XDG_CONFIG_HOME is the project's shared folder; the tool keeps its
    // configuration under `subfolder` of it.
    struct XdgConfigHome {
        QString subfolder;
        bool operator==(const XdgConfigHome&) const = default;
    };
    // `name` carries the project's token for the tool.
    struct Token {
        QString name;
        CLITokenCapture capture;
        bool operator==(const Token&) const = default;
    };

    std::variant<Directory, File, XdgConfigHome, Token> value;
    bool operator==(const CLIVariable&) const = default;
};

struct CLIIsolation {
    std::vector<CLIVariable> variables; // in the order they are applied
    std::optional<QString> note;        // what the isolation does not cover
    // Present when the tool cannot be isolated: it then adds nothing to any environment.
    std::optional<QString> unsupportedReason;

    QStringList tokenVariables() const;
    QStringList xdgSubfolders() const;
    bool operator==(const CLIIsolation&) const = default;
};

// A sign-in runs a command in a terminal, or the developer pastes a token.
struct CLISignIn {
    enum class Kind { command, pasteToken };
    Kind kind = Kind::pasteToken;
    QStringList arguments; // of a command sign-in; "<cliDir>" stands for the tool's folder

    static CLISignIn command(QStringList arguments) { return {Kind::command, std::move(arguments)}; }
    static CLISignIn pasteToken() { return {}; }
    bool operator==(const CLISignIn&) const = default;
};

// One tool of the built-in catalog. Its id is also its record id in a
// project, its token's key and its folder's name.
struct CLICatalogEntry {
    QString id;
    QString name;
    QString command; // the executable, looked up on the search path
    CLISignIn signIn;
    std::optional<QStringList> statusCommand;
    std::optional<QString> accountPattern; // group 1 of the trimmed probe output is the account
    std::optional<QStringList> signOutCommand;
    std::optional<QStringList> installCommand;
    QString icon; // empty: the logo is drawn from the name
    // The developer's own credentials of the tool, removed in the project;
    // one ending in "*" stands for every name that begins with the rest.
    QStringList strippedVariables;
    QMap<QString, QString> fixedVariables;
    QStringList keywords;
    CLIIsolation isolation;

    const std::optional<QString>& note() const { return isolation.note; }
    bool isSupported() const { return !isolation.unsupportedReason; }
    QStringList signInCommand() const
    {
        return signIn.kind == CLISignIn::Kind::command ? signIn.arguments : QStringList();
    }
    // Whether the id, name, command or a keyword holds the trimmed query,
    // ignoring case; an empty query matches.
    bool matches(const QString& query) const;
};

namespace CLICatalog {

// The note of a tool whose isolation moves XDG_CONFIG_HOME.
inline const QString xdgNote =
    QStringLiteral("Uses XDG_CONFIG_HOME, which also moves other XDG-aware tools' config in this project's sessions.");

// The whole built-in catalog, in its fixed order.
const std::vector<CLICatalogEntry>& entries();
// The entry with exactly that id (case matters), or none.
const CLICatalogEntry* entry(const QString& id);
// The entries matching the query, in catalog order.
std::vector<const CLICatalogEntry*> search(const QString& query);

} // namespace CLICatalog
} // namespace mirovanti
