#pragma once

#include "core/Foundation/Environment.h"

#include <QString>
#include <QUuid>
#include <functional>
#include <map>
#include <optional>

namespace mirovanti {

// The secrets a project's MCP servers need (header tokens, a server's own
// token variable), kept per project outside the engines' configuration
// files and handed to each engine process of that project through its
// environment only.
class ProjectMCPTokens {
public:
    // Reads the stored record text of one account (the project id); none when
    // nothing is stored. May throw.
    using Read = std::function<std::optional<QString>(const QString& account)>;
    // Stores the record text of one account, or deletes it for none. May throw.
    using Write = std::function<void(const std::optional<QString>& text, const QString& account)>;

    static inline const QString variablePrefix = QStringLiteral("MIROVANTI_MCP_");

    static ProjectMCPTokens& shared();
    ProjectMCPTokens(Read read, Write write);

    // "MIROVANTI_MCP_" + the SHA-256 of "server/header" in upper-case hex.
    static QString variable(const QString& server, const QString& header);

    // Every variable stored for the project; empty when the record cannot be read.
    Environment environment(const QUuid& project) const;
    // Replaces the server's variables (an empty map removes the server).
    // Throws when the record cannot be read, decoded or written.
    void save(const Environment& values, const QString& server, const QUuid& project) const;
    // Strips every token variable (ours and the catalog's sign-in variables)
    // from `environment`, then adds the project's own.
    void apply(Environment& environment, const std::optional<QUuid>& project) const;
    // The same for the project whose folder holds `path`; a project on a
    // server, or no project, only strips.
    void applyForPath(Environment& environment, const std::optional<QString>& path) const;

    // The project a folder belongs to, as the project store knows it.
    struct PathProject {
        QUuid id;
        bool remote = false;
    };
    using ProjectLookup = std::function<std::optional<PathProject>(const QString& path)>;
    // Installed by the application once its project store exists; without
    // it no path names a project.
    static void setProjectLookup(ProjectLookup lookup);

private:
    std::map<QString, Environment> records(const QUuid& project) const;

    Read m_read;
    Write m_write;
};

} // namespace mirovanti
