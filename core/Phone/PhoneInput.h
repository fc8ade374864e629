#pragma once

// The checks of what a paired phone sends, before any handler acts on it.
// Each gives the cleaned value or throws a Problem with the message the
// phone shows and the status it is answered with. Pure but for the folder
// checks, which read the file system.

#include "core/Foundation/Error.h"
#include "core/Foundation/Json.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace mirovanti {
enum class HarnessProvider;
enum class HarnessPermission;
} // namespace mirovanti

namespace mirovanti::PhoneInput {

// A phone request refused for its input: the message and the HTTP status it is answered with.
class Problem : public Error {
public:
    Problem(const QString& message, int status)
        : Error(message)
        , m_status(status)
    {
    }
    int status() const { return m_status; }

private:
    int m_status;
};

// 10 MiB, the largest attachment taken.
constexpr qsizetype uploadLimit = 10 * 1024 * 1024;

struct Upload {
    QString name;
    QString mime;
    QByteArray data;
};

bool boolean(const Json& value, const QString& name);
// The folder with links resolved and the path made standard; inside the home
// folder (resolved too) or the home itself.
QString directory(const QString& path, const QString& home);
// The folder browser's answer: the folder, its parent (null at home) and its
// visible sub-folders in the file manager's order, each marked when it is one
// of the projects. A listing that fails throws its own Error.
Json locations(const QString& path, const QString& home, const QStringList& projectPaths);
Upload upload(const Json& body);
QStringList attachmentIDs(const Json& body);
// The permission block of a thread's options: full access, the one mode offered.
Json permissions(HarnessProvider provider, HarnessPermission current);

} // namespace mirovanti::PhoneInput
