/*
 * Reads, writes and holds agent definitions, each kept as one Markdown file whose front matter and
 * body become an AgentDefinition. A library's own file work goes through perform, which pairs the
 * result with a fresh listing and brings both back to the library's thread, where the agents are
 * replaced and agentsChanged is sent. A listing is numbered before its reading starts, and one
 * whose number is not above the number held is dropped, so a late answer cannot undo a newer one.
 * text and parse are the two directions of one format: a change to keys or quoting in one needs
 * the other to follow.
 */
#include "app/Models/AgentLibrary.h"

#include "core/Foundation/ReceivedFuture.h"
#include "core/Harness/HarnessText.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"
#include "core/Models/AppPaths.h"
#include "core/Tasks/ProjectDirectory.h"

#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <algorithm>
#include <atomic>

namespace mirovanti {

namespace {

// The keys parse turns into fields, with "model" read only as a fallback for "role". Other keys
// land in extras, so the key of a new field must join this list, or text would write it twice:
// once from the field and once from the extras.
const QStringList builtInKeys = {QStringLiteral("name"), QStringLiteral("description"), QStringLiteral("role"),
    QStringLiteral("model"), QStringLiteral("kind"), QStringLiteral("icon"), QStringLiteral("tint")};

// Undoes the quoting of frontMatterValue; a value that is not wrapped in double quotes comes back
// as it is.
QString unquoted(QString value)
{
    // A single quote character both starts and ends with a quote, so the size test keeps it from
    // being read as an empty quoted value.
    if (value.size() < 2 || !value.startsWith(QLatin1Char('"')) || !value.endsWith(QLatin1Char('"')))
        return value;
    // Quotes are restored before backslashes, the reverse of the writer's order. A backslash
    // followed by a quote is stored as three backslashes and a quote; the first replacement leaves
    // two and a quote, the second one and a quote.
    return value.mid(1, value.size() - 2)
        .replace(QStringLiteral("\\\""), QStringLiteral("\""))
        .replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
}

// Each word's first letter in upper case, the rest in lower case.
QString capitalized(const QString& text)
{
    QString out = text;
    bool wordStart = true;
    for (QChar& c : out) {
        c = wordStart ? c.toUpper() : c.toLower();
        // Any character that is not a letter starts a new word, digits included: "code-reviewer"
        // gives "Code-Reviewer" and "v2beta" gives "V2Beta".
        wordStart = !c.isLetter();
    }
    return out;
}

// A name or description on one front-matter line, quoted when a reader could
// take it for something else.
QString frontMatterValue(const QString& value)
{
    const auto horizontalSpace = [](QChar c) { return text::isWhiteSpace(c); };
    // parse trims the value it reads and strips a surrounding pair of quotes, so white space at
    // the ends or a leading quote would be lost without quoting.
    const bool quote = value.contains(QLatin1Char(':')) || value.contains(QLatin1Char('#'))
        || value.startsWith(QLatin1Char('[')) || value.startsWith(QLatin1Char('{')) || value.startsWith(QLatin1Char('"'))
        || (!value.isEmpty() && (horizontalSpace(value.front()) || horizontalSpace(value.back())));
    // A line break would end the front-matter line and turn the rest into a line of its own, so
    // both forms store it as a space. Reading does not bring it back.
    if (!quote)
        return QString(value).replace(QLatin1Char('\n'), QLatin1Char(' '));
    QString escaped = value;
    // Backslashes are doubled first; doubling them after the quotes were escaped would also double
    // the backslashes just added. The text Fix: "now" is stored as "Fix: \"now\"".
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('"'), QStringLiteral("\\\""))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// Names compare by their Unicode scalars after canonical normalisation.
std::vector<AgentDefinition> sortedByName(std::vector<AgentDefinition> group)
{
    std::vector<std::pair<QList<uint>, AgentDefinition>> keyed;
    // The sort key is a temporary built from the name before the pair's constructor moves the
    // agent, so the name is still there to read. Building it here also normalises each name once
    // instead of at every comparison.
    for (AgentDefinition& agent : group)
        keyed.emplace_back(agent.name.normalized(QString::NormalizationForm_C).toUcs4(), std::move(agent));
    // Equal names keep the order they came in, which readAgentFolder makes the order of their
    // paths. Case counts: "Zoo" sorts before "ant", since capital letters have lower scalars.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    group.clear();
    for (auto& [key, agent] : keyed)
        group.push_back(std::move(agent));
    return group;
}

// A file name that stays inside its folder.
bool staysInFolder(const QString& slug)
{
    // Guards the paths that are built for removal. A slug taken from a file name need not be in
    // slug form, so this asks only that it is one plain path component.
    return !slug.isEmpty() && slug != QLatin1String(".") && slug != QLatin1String("..")
        && !slug.contains(QLatin1Char('/')) && !slug.contains(QChar(0));
}

std::optional<QString> utf8(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end of the bytes an error, where a stateful
    // decoder would wait for the next piece.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The most an agent definition is read to.
constexpr qint64 definitionLimit = 1'000'000;

// The definitions of one folder, in the order of their paths; none for a
// folder that is missing or cannot be listed.
std::vector<AgentDefinition> readAgentFolder(HostFiles& files, const QString& folder, AgentDefinition::Scope scope)
{
    std::vector<HostFileEntry> entries;
    try {
        entries = files.list(folder);
    } catch (const HostError&) {
        // A folder without definitions is ordinary, so a failed listing counts as empty and load
        // can still return the other scope's agents.
        return {};
    }
    // Only the last suffix counts, and its case matters: "code.reviewer.md" is kept, "notes.MD" is
    // not.
    std::erase_if(entries, [](const HostFileEntry& entry) { return QFileInfo(entry.name).suffix() != QLatin1String("md"); });
    // A host may list in any order. Fixing the order by path first makes the stable sort by name
    // below give the same result for agents that share a name.
    std::sort(entries.begin(), entries.end(),
              [](const HostFileEntry& a, const HostFileEntry& b) { return a.path.toUcs4() < b.path.toUcs4(); });
    std::vector<AgentDefinition> group;
    for (const HostFileEntry& entry : entries)
        if (std::optional<AgentDefinition> agent = AgentLibrary::parse(files, entry.path, scope))
            group.push_back(std::move(*agent));
    return sortedByName(std::move(group));
}

QString projectAgentsFolder(const QString& projectPath, HostFiles& files)
{
    // resolve works through the given files, so this is for code that is already doing file work;
    // folder() takes the quick answer of peek instead.
    return ProjectDirectory::resolve(projectPath, files) + QStringLiteral("/agents");
}

QString globalAgentsFolder()
{
    return AppPaths::support(QStringLiteral("agents"), true);
}

// A file that stays is listed again; the log says which and why.
void removeAgentFile(HostFiles& files, const QString& path)
{
    try {
        files.remove(path);
    } catch (const HostError& error) {
        qWarning("Mirovanti: the agent definition %s could not be removed: %s", qUtf8Printable(path),
                 qUtf8Printable(error.message()));
    }
}

} // namespace

QString AgentDefinition::id() const
{
    // The scope is part of the id because a project agent and a global one may share a slug:
    // "project:reviewer" and "global:reviewer" stay distinct.
    return toString(scope) + QLatin1Char(':') + slug;
}

// None and an empty list differ: a missing or unbracketed value gives none, while "[]" gives a
// list that holds no tool.
std::optional<QStringList> AgentDefinition::tools() const
{
    const auto extra = std::find_if(
        extras.begin(), extras.end(), [](const auto& pair) { return pair.first == QLatin1String("tools"); });
    if (extra == extras.end())
        return std::nullopt;
    const QString& value = extra->second;
    if (!value.startsWith(QLatin1Char('[')) || !value.endsWith(QLatin1Char(']')))
        return std::nullopt;
    QStringList list;
    // The brackets are cut off, then each piece loses its white space and its quotes of either
    // kind: ["Read", 'Grep', ] gives Read and Grep, and the blank piece after the last comma is
    // dropped.
    for (const QString& piece : value.mid(1, value.size() - 2).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        QString tool = text::trimmedWhiteSpace(piece);
        while (tool.startsWith(QLatin1Char('"')) || tool.startsWith(QLatin1Char('\'')))
            tool.remove(0, 1);
        while (tool.endsWith(QLatin1Char('"')) || tool.endsWith(QLatin1Char('\'')))
            tool.chop(1);
        if (!tool.isEmpty())
            list << tool;
    }
    return list;
}

// ---- Files and their text -------------------------------------------------------------------

QString AgentLibrary::folder(AgentDefinition::Scope scope, const QString& projectPath)
{
    if (scope == AgentDefinition::Scope::global)
        return globalAgentsFolder();
    // Named from the host's quick answers: the window's thread never reads or moves the project's folder.
    return ProjectDirectory::peek(projectPath, LocalHost::shared()) + QStringLiteral("/agents");
}

QString AgentLibrary::url(const AgentDefinition& agent, const QString& projectPath)
{
    // Works from the slug alone and does not check that the file exists; the project scope answers
    // for this machine's disk, as folder does.
    return folder(agent.scope, projectPath) + QLatin1Char('/') + agent.slug + QStringLiteral(".md");
}

QString AgentLibrary::slug(const QString& name)
{
    QString out;
    bool keptLast = false;
    // Composing first lets a letter typed with a separate accent give the same slug as its
    // single-character form. Going by scalars rather than UTF-16 units keeps letters outside the
    // basic plane whole.
    for (const uint scalar : name.normalized(QString::NormalizationForm_C).toLower().toUcs4()) {
        const QChar::Category category = QChar::category(scalar);
        const bool mark = category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
            || category == QChar::Mark_Enclosing;
        // A combining mark belongs to the letter before it.
        keptLast = QChar::isLetterOrNumber(scalar) || (mark && keptLast);
        // Every scalar that is not kept becomes a hyphen, and the split below collapses runs and
        // trims the ends: "C++ Tips!" becomes "c---tips-" and then "c-tips". A name of punctuation
        // alone ends up empty.
        out += keptLast ? QString::fromUcs4(reinterpret_cast<const char32_t*>(&scalar), 1) : QStringLiteral("-");
    }
    return out.split(QLatin1Char('-'), Qt::SkipEmptyParts).join(QLatin1Char('-'));
}

QString AgentLibrary::text(const AgentDefinition& agent)
{
    QString out = QStringLiteral("---\n");
    out += QStringLiteral("name: ") + frontMatterValue(agent.name) + QLatin1Char('\n');
    out += QStringLiteral("description: ") + frontMatterValue(agent.description) + QLatin1Char('\n');
    out += QStringLiteral("role: ") + agent.role.stored() + QLatin1Char('\n');
    out += QStringLiteral("kind: ") + toString(agent.kind) + QLatin1Char('\n');
    out += QStringLiteral("icon: ") + agent.icon + QLatin1Char('\n');
    out += QStringLiteral("tint: ") + toString(agent.tint) + QLatin1Char('\n');
    // Extras go out in the order parse found them, except "permission", which parse keeps but a
    // written file no longer carries.
    for (const auto& [key, value] : agent.extras)
        if (key != QLatin1String("permission"))
            out += key + QStringLiteral(": ") + value + QLatin1Char('\n');
    out += QStringLiteral("---\n\n") + agent.instructions + QLatin1Char('\n');
    return out;
}

// Never fails: a missing key gets a default, and text that does not begin with "---" is taken
// whole as the instructions. With an opening "---" but no closing one, the instructions stay empty
// and the lines are read only for keys.
AgentDefinition AgentLibrary::parse(const QString& text, const QString& slug, AgentDefinition::Scope scope)
{
    std::vector<std::pair<QString, QString>> pairs;
    QString body = text;
    if (text.startsWith(QLatin1String("---"))) {
        body.clear();
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QString& line = lines[i];
            if (text::trimmedWhiteSpace(line) == QLatin1String("---")) {
                body = lines.mid(i + 1).join(QLatin1Char('\n'));
                break;
            }
            // Only the first colon splits the line, so "description: Review: fast" keeps "Review:
            // fast" as its value. Lines without a colon are skipped.
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            if (colon < 0)
                continue;
            const QString key = text::trimmedWhiteSpace(QStringView(line).left(colon));
            if (!key.isEmpty())
                pairs.emplace_back(key, unquoted(text::trimmedWhiteSpace(QStringView(line).mid(colon + 1))));
        }
    }
    // The first of several equal keys wins. A key that is present with nothing after it gives an
    // empty text, not none, so the value_or defaults below apply only to absent keys.
    const auto value = [&](const QString& key) -> std::optional<QString> {
        for (const auto& [k, v] : pairs)
            if (k == key)
                return v;
        return std::nullopt;
    };

    AgentDefinition agent;
    agent.slug = slug;
    // Without a name the slug is dressed up as one: "code-reviewer.md" shows as "Code-Reviewer".
    agent.name = value(QStringLiteral("name")).value_or(capitalized(slug));
    agent.description = value(QStringLiteral("description")).value_or(QString());
    agent.instructions = body.trimmed();
    agent.role = ThreadRole::fromStored(
        value(QStringLiteral("role")).value_or(value(QStringLiteral("model")).value_or(QString())));
    agent.kind = threadKindTolerant(value(QStringLiteral("kind")));
    agent.scope = scope;
    agent.icon = value(QStringLiteral("icon")).value_or(QStringLiteral("sparkles"));
    // Both a missing tint and a name the enum does not know end at blue.
    agent.tint = enumFromString<TintColor>(value(QStringLiteral("tint")).value_or(QString())).value_or(TintColor::blue);
    for (const auto& pair : pairs)
        if (!builtInKeys.contains(pair.first))
            agent.extras.push_back(pair);
    return agent;
}

std::optional<AgentDefinition> AgentLibrary::parse(HostFiles& files, const QString& filePath, AgentDefinition::Scope scope)
{
    std::optional<QString> text;
    try {
        text = utf8(files.read(filePath, definitionLimit));
    } catch (const HostError&) {
    }
    if (!text)
        return std::nullopt;
    // Only the last suffix is cut, matching the filter in readAgentFolder, so "code.reviewer.md"
    // has the slug "code.reviewer" and the path can be rebuilt by adding ".md".
    return parse(*text, QFileInfo(filePath).completeBaseName(), scope);
}

std::vector<AgentDefinition> AgentLibrary::load(const QString& projectPath)
{
    HostFiles files(LocalHost::shared(), projectPath);
    return load(projectPath, files);
}

namespace {

// Numbers the listings in the order their reading began, and the lists set from outside the folders.
quint64 nextReading()
{
    static std::atomic<quint64> readings = 0;
    // Starts at 1, above the 0 a new library holds, so its first listing is accepted. The counter
    // is atomic because listings are taken on pool threads while setAgents draws from it too.
    return ++readings;
}

} // namespace

AgentLibrary::Listing AgentLibrary::listing(const QString& projectPath, HostFiles& projectFiles)
{
    // The number must be taken before load. Taken afterwards, a slow reading that began before a
    // change could outrank a quicker one that saw the change.
    const quint64 readAt = nextReading();
    return {readAt, load(projectPath, projectFiles)};
}

std::vector<AgentDefinition> AgentLibrary::load(const QString& projectPath, HostFiles& projectFiles)
{
    // The project's definitions are a project's files: reached without following a link.
    HostFiles confined = projectFiles.below(projectPath);
    std::vector<AgentDefinition> all
        = readAgentFolder(confined, projectAgentsFolder(projectPath, confined), AgentDefinition::Scope::project);
    // The global folder is read from this machine even when projectFiles belongs to another host.
    HostFiles local(LocalHost::shared(), globalAgentsFolder());
    // Global agents go last, so when both scopes hold the same slug, resolve finds the project's
    // first.
    for (AgentDefinition& agent : readAgentFolder(local, globalAgentsFolder(), AgentDefinition::Scope::global))
        all.push_back(std::move(agent));
    return all;
}

std::optional<AgentDefinition> AgentLibrary::resolve(const QString& nameOrSlug, const QString& projectPath)
{
    return resolve(nameOrSlug, load(projectPath));
}

std::optional<AgentDefinition> AgentLibrary::resolve(const QString& nameOrSlug, const std::vector<AgentDefinition>& agents)
{
    const QString wanted = text::trimmedWhiteSpace(nameOrSlug.toLower());
    if (wanted.isEmpty())
        return std::nullopt;
    // All slugs are tried before any name: for "Reviewer", an agent with the slug "reviewer" wins
    // over an earlier one that is merely named "Reviewer".
    for (const auto& match : {&AgentDefinition::slug, &AgentDefinition::name}) {
        const auto found = std::find_if(agents.begin(), agents.end(),
                                        [&](const AgentDefinition& agent) { return (agent.*match).toLower() == wanted; });
        if (found != agents.end())
            return *found;
    }
    return std::nullopt;
}

// ---- The shared libraries ---------------------------------------------------------------------

AgentLibrary::AgentLibrary(QString projectPath, std::shared_ptr<ProjectHost> host)
    : m_projectPath(std::move(projectPath))
    , m_host(std::move(host))
{
}

AgentLibrary& AgentLibrary::library(const QString& projectPath)
{
    return library(projectPath, nullptr);
}

AgentLibrary& AgentLibrary::library(const QString& projectPath, const std::shared_ptr<ProjectHost>& host)
{
    // Per host and path text, for the life of the process.
    static auto* instances = new QHash<QPair<QString, QString>, AgentLibrary*>;
    const bool remote = host && host->isRemote();
    // No host and a host on this machine share one entry. Remote hosts are told apart by their id,
    // so the same path on two servers gives two libraries.
    const QPair<QString, QString> key(remote ? host->id() : QString(), projectPath);
    // A new key gets a null pointer here, and the reference lets the assignment below fill that
    // entry.
    AgentLibrary*& library = (*instances)[key];
    if (!library) {
        library = new AgentLibrary(projectPath, remote ? host : nullptr);
        // reload only starts the reading, so a new library may be returned with no agents yet;
        // agentsChanged tells when they have arrived.
        library->reload();
    }
    return *library;
}

void AgentLibrary::setAgents(std::vector<AgentDefinition> agents)
{
    // A listing whose reading began before this list was set is older than it.
    m_listedAt = nextReading();
    m_agents = std::move(agents);
    Q_EMIT agentsChanged();
}

std::vector<AgentDefinition> AgentLibrary::projectAgents() const
{
    std::vector<AgentDefinition> out;
    std::copy_if(m_agents.begin(), m_agents.end(), std::back_inserter(out),
                 [](const AgentDefinition& agent) { return agent.scope == AgentDefinition::Scope::project; });
    return out;
}

std::vector<AgentDefinition> AgentLibrary::globalAgents() const
{
    std::vector<AgentDefinition> out;
    std::copy_if(m_agents.begin(), m_agents.end(), std::back_inserter(out),
                 [](const AgentDefinition& agent) { return agent.scope == AgentDefinition::Scope::global; });
    return out;
}

// Work runs on the host with files confined to the project and returns a pair: the caller's result
// and a listing read after its changes. It must carry copies of what it needs, since only finish
// may touch the library's members.
template <typename Work> auto AgentLibrary::perform(Work work)
{
    using Outcome = std::invoke_result_t<Work&, HostFiles&>; // (result, fresh listing)
    // Work ends in any order, on every host: a listing never replaces one whose reading began later.
    const auto finish = [this](Outcome outcome) {
        // Say readings 5 and 6 are under way and 6 ends first: it is taken, and 5 is dropped when
        // it comes because 5 is not above 6. The caller of 5 still gets its result; only the list
        // is left alone.
        if (outcome.second.readAt > m_listedAt) {
            m_listedAt = outcome.second.readAt;
            m_agents = std::move(outcome.second.agents);
            Q_EMIT agentsChanged();
        }
        return std::move(outcome.first);
    };
    const auto confined = [work, root = m_projectPath](HostFiles& files) mutable {
        HostFiles projectFiles = files.below(root);
        return work(projectFiles);
    };
    // Passing the library as context makes finish run on its thread, which is why the agents and
    // their number need no lock here.
    return receivedBy(this, withHostFiles(m_host ? m_host : LocalHost::sharedHost(), m_projectPath, confined)).then(this, finish);
}

QFuture<AgentLibrary::SaveResult> AgentLibrary::save(const AgentDefinition& agent,
                                                     const std::optional<AgentDefinition>& replacing)
{
    return perform([agent, replacing, projectPath = m_projectPath](HostFiles& projectFiles) {
        HostFiles local(LocalHost::shared(), globalAgentsFolder());
        const auto filesOf = [&](AgentDefinition::Scope scope) -> HostFiles& {
            return scope == AgentDefinition::Scope::project ? projectFiles : local;
        };
        const auto folderOf = [&](AgentDefinition::Scope scope) {
            return scope == AgentDefinition::Scope::project ? projectAgentsFolder(projectPath, projectFiles)
                                                            : globalAgentsFolder();
        };
        // Refusals carry a listing too, so the agents are refreshed whether or not anything was
        // written.
        const auto outcome = [&](SaveResult result) { return std::pair(result, listing(projectPath, projectFiles)); };

        AgentDefinition saved = agent;
        if (saved.slug.isEmpty())
            saved.slug = slug(saved.name);
        if (saved.slug.isEmpty())
            return outcome({false, tr("An agent's name needs at least one letter or digit.")});
        // A valid slug comes through slug() unchanged, so comparing the two tests the form: "My
        // Agent" would become "my-agent" and is refused.
        if (saved.slug != slug(saved.slug))
            return outcome({false, tr("“%1” can't name an agent file: use lower-case letters, digits and hyphens.")
                                       .arg(saved.slug)});
        HostFiles& files = filesOf(saved.scope);
        const QString folder = folderOf(saved.scope);
        const QString target = folder + QLatin1Char('/') + saved.slug + QStringLiteral(".md");
        // Saving over the file the editor started from is an update. A new agent, a changed slug
        // or a changed scope makes the target another file, which must not exist yet.
        const bool ownFile = replacing && replacing->scope == saved.scope && replacing->slug == saved.slug;
        if (!ownFile && files.exists(target))
            return outcome({false, tr("Another agent is already saved as “%1.md”. Choose another name.")
                                       .arg(saved.slug)});
        try {
            files.createDirectory(folder, true);
        } catch (const HostError&) {
            // The write below says what is wrong.
        }
        try {
            files.write(target, text(saved).toUtf8());
        } catch (const Error& error) {
            return outcome({false, tr("The agent couldn't be saved: %1").arg(error.message())});
        }
        // The old file goes only after the new one was written, so a failed write leaves the
        // earlier definition in place. When both are the same file there is nothing to remove.
        if (replacing && !ownFile && staysInFolder(replacing->slug))
            removeAgentFile(filesOf(replacing->scope),
                            folderOf(replacing->scope) + QLatin1Char('/') + replacing->slug + QStringLiteral(".md"));
        return outcome({true, {}});
    });
}

QFuture<void> AgentLibrary::remove(const AgentDefinition& agent)
{
    return perform([agent, projectPath = m_projectPath](HostFiles& projectFiles) {
        // A slug that is not a plain file name removes nothing, but the listing below is still
        // taken, so the list shows what the folders hold.
        if (staysInFolder(agent.slug)) {
            HostFiles local(LocalHost::shared(), globalAgentsFolder());
            const bool project = agent.scope == AgentDefinition::Scope::project;
            const QString folder = project ? projectAgentsFolder(projectPath, projectFiles) : globalAgentsFolder();
            removeAgentFile(project ? projectFiles : local, folder + QLatin1Char('/') + agent.slug + QStringLiteral(".md"));
        }
        return std::pair(true, listing(projectPath, projectFiles));
    }).then([](bool) {});
}

QFuture<void> AgentLibrary::reload()
{
    return perform([projectPath = m_projectPath](HostFiles& projectFiles) {
        return std::pair(true, listing(projectPath, projectFiles));
    }).then([](bool) {});
}

QFuture<std::vector<AgentDefinition>> AgentLibrary::read()
{
    // A folder that cannot be read lists nothing, as in `agents`: the answer is what the library holds.
    return reload().then(this, [this](QFuture<void>) { return m_agents; });
}

} // namespace mirovanti
