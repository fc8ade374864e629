/*
 * Turns what is typed for a server project into names, paths and messages, and makes a new
 * project's folder through the host. createProject() chains asynchronous steps: look at the path,
 * make the directory, run git init. An exception in the first two ends the chain and reaches the
 * caller's future, while a failed git init is turned into a warning on an otherwise good result.
 */
#include "app/Views/RemoteProjects/AddRemoteProjectModel.h"

#include "app/Host/HostRegistry.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/HostError.h"
#include "core/Host/HostFutures.h"
#include "core/Host/ProjectHost.h"
#include "core/Host/RemoteProjectName.h"

#include <QCoreApplication>

namespace mirovanti::AddRemoteProjectModel {

namespace {

// The tab is tested by itself because Unicode classes it as a control character, not a space
// separator.
bool isBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

} // namespace

QString label(Mode mode)
{
    return mode == Mode::existing ? QStringLiteral("Existing Folder") : QStringLiteral("New Project");
}

QString trimBlanks(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    // For text of blanks alone, first runs up to last, the second loop has nothing left to do and
    // the result is empty.
    while (first < last && isBlank(text.at(first)))
        ++first;
    while (last > first && isBlank(text.at(last - 1)))
        --last;
    return text.mid(first, last - first);
}

QString targetPath(const QString& location, const QString& folder)
{
    QString parent = trimBlanks(location);
    // "/srv/apps//" becomes "/srv/apps". The length test keeps a lone "/", which is handled below
    // so that the result is "/demo" and not "//demo"; an empty location gives "/demo" too.
    while (parent.size() > 1 && parent.endsWith(u'/'))
        parent.chop(1);
    if (parent == QLatin1String("/") || parent.isEmpty())
        return u'/' + folder;
    return parent + u'/' + folder;
}

QString defaultName(const QString& path)
{
    QString trimmed = trimBlanks(path);
    // With no length test here, "/" shrinks to nothing and gives an empty name. "/srv/app/" gives
    // "app", and text without a slash comes back whole, since lastIndexOf() is -1 and the copy
    // starts at 0.
    while (trimmed.endsWith(u'/'))
        trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

QString message(const std::exception& error, const QString& hostName)
{
    if (const auto* host = dynamic_cast<const HostError*>(&error)) {
        switch (host->kind()) {
        case HostError::Kind::NotFound: return QStringLiteral("No such folder on ") + hostName;
        case HostError::Kind::NotADirectory: return QStringLiteral("That path is a file");
        case HostError::Kind::PermissionDenied: return QStringLiteral("Permission denied on ") + hostName;
        case HostError::Kind::NotConnected: return QStringLiteral("Not connected");
        default: break;
        }
    }
    return HostRegistry::describe(error);
}

QString message(const std::exception_ptr& error, const QString& hostName)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return message(failure, hostName);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QFuture<Created> createProject(const std::shared_ptr<ProjectHost>& host, const QString& name, const QString& location)
{
    const std::optional<QString> slug = RemoteProjectName::slug(name);
    if (!slug)
        return QtFuture::makeExceptionalFuture<Created>(
            std::make_exception_ptr(Problem(QStringLiteral("Enter a name using letters or digits (a–z, 0–9)"))));
    const QString path = targetPath(location, *slug);
    // The host answers from elsewhere; each step goes on here, one after another.
    QObject* here = QCoreApplication::instance();
    return receivedBy(here, receivedBy(here, host->stat(path))
        .then(here,
              [](QFuture<HostFileAttributes> found) {
                  // The test is turned round: a NotFound error is the good case and lets the chain
                  // go on, an answer means the path is taken, and other errors pass through
                  // unchanged.
                  try {
                      awaitHostResult(found);
                  } catch (const HostError& error) {
                      if (error.kind() == HostError::Kind::NotFound)
                          return;
                      throw;
                  }
                  throw Problem(QStringLiteral("A folder with that name already exists"));
              })
        .then(here, [host, path] { return host->createDirectory(path, true); })
        .unwrap())
        .then(here,
              [host, path, here] {
                  return receivedBy(here, host->git({QStringLiteral("init")}, path, {}))
                      .then(here, [path](QFuture<HostGitResult> run) {
                          // From here the folder exists, so nothing git does may fail the future;
                          // both a bad exit code and a thrown error end up in the warning.
                          Created created {path, std::nullopt};
                          try {
                              const HostGitResult result = awaitHostResult(run);
                              if (result.exitCode != 0) {
                                  // Git's own error text is preferred; when it is blank, an exit
                                  // code of 128 reads "git init failed: exit 128".
                                  const QString why = result.err().trimmed();
                                  created.warning = QStringLiteral("git init failed: ")
                                      + (why.isEmpty() ? QStringLiteral("exit ") + QString::number(result.exitCode)
                                                       : why);
                              }
                          } catch (const std::exception& error) {
                              created.warning = QStringLiteral("git init failed: ") + HostRegistry::describe(error);
                          }
                          return created;
                      });
              })
        .unwrap();
}

} // namespace mirovanti::AddRemoteProjectModel
