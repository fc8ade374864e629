#pragma once

#include "core/Foundation/Error.h"

#include <QFuture>
#include <QString>
#include <array>
#include <exception>
#include <memory>
#include <optional>

namespace mirovanti {

class ProjectHost;

// The rules of adding a project that lives on a server: the two ways of
// adding one, how a new project's folder path is made, which names are
// taken, how the folder is made on the server, and the one line a failure
// is shown as. Main thread.
namespace AddRemoteProjectModel {

enum class Mode { existing, new_ };
inline constexpr std::array<Mode, 2> allModes {Mode::existing, Mode::new_};
// "Existing Folder" or "New Project".
QString label(Mode mode);

// A rule the model itself refuses; what() is its message.
class Problem : public Error {
public:
    using Error::Error;
};

struct Created {
    QString path;
    // Why the folder has no git repository.
    std::optional<QString> warning;
};

// The location, blanks and trailing slashes taken off, and the folder after one "/".
QString targetPath(const QString& location, const QString& folder);
// The last component of the path; empty for the root or nothing.
QString defaultName(const QString& path);
// The line the sheet shows for a failure on the named host.
QString message(const std::exception& error, const QString& hostName);
QString message(const std::exception_ptr& error, const QString& hostName);
// Makes "<location>/<slug of name>" on the host with a git repository in it;
// fails with a Problem when the name has no slug or something stands there,
// or with the host's own error. A failed git init is only the warning.
QFuture<Created> createProject(const std::shared_ptr<ProjectHost>& host, const QString& name, const QString& location);

// The text without blanks (spaces, tabs and other space separators) at
// either end; line breaks stay.
QString trimBlanks(const QString& text);

} // namespace AddRemoteProjectModel
} // namespace mirovanti
