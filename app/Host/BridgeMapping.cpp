/*
 * Translates addresses and files between this computer and the server for the bridge. Loopback
 * URLs in a request are pointed at local forwards; in a reply, forwarded ports become server ports
 * again, and files it names are read here, handed to an uploader one by one and replaced by the
 * paths it returns. Both kinds of file read resolve links, compare the result with an allowed
 * root, open it without following links and check the opened descriptor. A reply's file that
 * cannot go is left as it was, while a design shot fails with an error.
 */
#include "app/Host/BridgeClient.h"

#include "app/Host/PortForwardTable.h"
#include "core/Design/WorkDesignCatalog.h"
#include "core/Foundation/PrivateRuntimeFolder.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/HostError.h"
#include "core/Models/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirovanti {

namespace {

// Anchored at the start, as the whole string has to be a URL. The lookahead rejects a longer
// number: port 123456 does not match as 12345.
const QRegularExpression& requestURL()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^https?://(?:localhost|127\.0\.0\.1|0\.0\.0\.0):(\d{1,5})(?![\d]))"));
    return pattern;
}

const QRegularExpression& replyURL()
{
    static const QRegularExpression pattern(QStringLiteral(R"(https?://(?:localhost|127\.0\.0\.1):(\d{1,5})(?![\d]))"));
    return pattern;
}

// A value under these keys that is not a string, such as a boolean `ok`, is passed over by
// textAt().
const char* const shippedKeys[] = {"path", "ok"};

// The server port a request URL names, when it is one to forward.
std::optional<int> serverPort(const QString& url)
{
    const QRegularExpressionMatch match = requestURL().match(url);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const int port = match.captured(1).toInt(&ok);
    // Five digits can exceed the port range: 99999 matches the pattern but gives none, and so does
    // 0.
    return ok && port >= 1 && port <= 65535 ? std::optional(port) : std::nullopt;
}

std::optional<QString> textAt(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// Falls back to the URL itself when it is not a loopback one or its port has no forward.
QString local(const QString& url, const PortForwardTable& table)
{
    return serverPort(url) ? table.localURL(url).value_or(url) : url;
}

// Closes the descriptor on each way out, including the exceptions of uploadDesignShot().
class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    const int fd;
};

// The file behind the descriptor up to one byte past `size` (so a file that
// grew shows it); none when reading fails.
std::optional<QByteArray> readAll(int fd, qint64 size)
{
    // The buffer is uninitialized and one byte larger than `size`, so the final truncate() must
    // cut it to what was really read.
    QByteArray bytes(size + 1, Qt::Uninitialized);
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        // A signal interrupted the read before any data came; that is no failure.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            break;
        done += count;
    }
    bytes.truncate(done);
    return bytes;
}

// The path was resolved before, so a link found at its end now was put there since, and O_NOFOLLOW
// makes the open fail. O_NONBLOCK keeps a FIFO from blocking until a writer comes; callers then
// refuse it as not a regular file.
int openNoFollow(const QString& canonical)
{
    return ::open(QFile::encodeName(canonical).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
}

// Both paths must be canonical. The added slash keeps `/a/agent-old` from counting as under
// `/a/agent`, and an empty root is refused because it would otherwise match any absolute path.
bool isUnder(const QString& path, const QString& root)
{
    return !root.isEmpty() && path.startsWith(root + QLatin1Char('/'));
}

// One file to upload: the place in the reply to rewrite, the file name and the bytes, read before
// the first upload starts.
struct ShipJob {
    Json::json_pointer at;
    QString name;
    QByteArray bytes;
};

// Recurses into `results` and extends the pointer on the way, so a file in the first result is
// recorded at `/results/0/path`.
void collectShipments(const Json& reply, const Json::json_pointer& at, std::vector<ShipJob>& jobs)
{
    for (const char* key : shippedKeys)
        if (const auto path = textAt(reply, key))
            if (auto bytes = BridgeClient::readShippable(*path))
                jobs.push_back({at / key, QFileInfo(*path).fileName(), std::move(*bytes)});
    const auto results = reply.find("results");
    if (results == reply.end() || !results->is_array())
        return;
    for (size_t index = 0; index < results->size(); ++index)
        if ((*results)[index].is_object())
            collectShipments((*results)[index], at / "results" / index, jobs);
}

// State of one run of uploads, kept alive by the continuations that share it.
struct Shipping {
    Json reply;
    std::vector<ShipJob> jobs;
    BridgeClient::Uploader upload;
    QPointer<QObject> context;
    QPromise<Json> promise;
};

// Handles the job at `index` and calls itself for the next only when that upload has ended. A
// failure, thrown or delivered by the future, leaves the local path and moves on. Once the context
// is gone, the run ends with the reply as rewritten so far.
void shipNext(const std::shared_ptr<Shipping>& shipping, size_t index)
{
    if (index == shipping->jobs.size() || !shipping->context) {
        shipping->promise.addResult(shipping->reply);
        shipping->promise.finish();
        return;
    }
    QFuture<QString> upload;
    try {
        upload = shipping->upload(shipping->jobs[index].name, shipping->jobs[index].bytes);
    } catch (const std::exception&) {
        shipNext(shipping, index + 1);
        return;
    }
    receivedBy(shipping->context.data(), upload)
        .then(shipping->context.data(),
              [shipping, index](const QString& serverPath) {
                  shipping->reply[shipping->jobs[index].at] = serverPath.toStdString();
                  // Frees up to 32 MiB per file as soon as it is uploaded.
                  shipping->jobs[index].bytes.clear();
                  shipNext(shipping, index + 1);
              })
        .onFailed(shipping->context.data(), [shipping, index] { shipNext(shipping, index + 1); });
}

} // namespace

QFuture<Json> BridgeClient::mapRequest(const Json& body, const std::shared_ptr<PortForwardTable>& table,
                                       QObject* context)
{
    if (!body.is_object())
        return QtFuture::makeReadyFuture(body);
    // Every URL the request rewrites: its own and each step's.
    std::vector<Json::json_pointer> urls;
    if (textAt(body, "url"))
        urls.push_back(Json::json_pointer("/url"));
    if (const auto steps = body.find("steps"); steps != body.end() && steps->is_array())
        for (size_t index = 0; index < steps->size(); ++index)
            if ((*steps)[index].is_object() && textAt((*steps)[index], "url"))
                urls.push_back(Json::json_pointer("/steps") / index / "url");

    // A set, so that three steps on port 3000 open one forward and not three.
    QSet<int> missing;
    for (const Json::json_pointer& at : urls) {
        const QString url = QString::fromStdString(body[at].get<std::string>());
        if (const auto port = serverPort(url); port && !table->localURL(url))
            missing.insert(*port);
    }
    // May stay empty when all forwards exist; whenAll() is then ready at once and the mapping
    // still runs.
    QList<QFuture<std::shared_ptr<HostPortForward>>> opening;
    for (const int port : missing)
        opening.append(table->forward(port, std::nullopt));
    // A forward that cannot open leaves its URL as it was.
    return QtFuture::whenAll(opening.begin(), opening.end())
        .then(context, [body, table, urls](const QList<QFuture<std::shared_ptr<HostPortForward>>>&) {
            Json mapped = body;
            for (const Json::json_pointer& at : urls)
                mapped[at] = local(QString::fromStdString(mapped[at].get<std::string>()), *table).toStdString();
            return mapped;
        });
}

Json BridgeClient::mapValue(const Json& value, const PortForwardTable& table)
{
    if (value.is_string())
        return remoteURLs(QString::fromStdString(value.get<std::string>()), table).toStdString();
    if (!value.is_structured())
        return value;
    Json mapped = value;
    // Visits array elements and the values of objects; object keys are not rewritten.
    for (auto& item : mapped)
        item = mapValue(item, table);
    return mapped;
}

QString BridgeClient::remoteURLs(const QString& text, const PortForwardTable& table)
{
    if (!table.host()->isRemote() || !text.contains(QLatin1String("://")))
        return text;
    std::vector<QRegularExpressionMatch> matches;
    for (auto it = replyURL().globalMatch(text); it.hasNext();)
        matches.push_back(it.next());
    QString mapped = text;
    // Goes from the last match to the first, because a new port can differ in length: turning
    // 54321 into 3000 shortens the text and would shift the positions of later matches, but not of
    // earlier ones.
    for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
        bool ok = false;
        const int localPort = match->captured(1).toInt(&ok);
        const std::optional<int> remote = ok ? table.remotePort(localPort) : std::nullopt;
        if (!remote || *remote == localPort)
            continue;
        mapped.replace(match->capturedStart(1), match->capturedLength(1), QString::number(*remote));
    }
    return mapped;
}

std::optional<QByteArray> BridgeClient::readShippable(const QString& path)
{
    // A relative path would depend on the working directory.
    if (!path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    // Empty when the file does not exist.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return std::nullopt;
    // Without a private temporary folder its root is empty, which isUnder() refuses, leaving only
    // the agent folder.
    const std::optional<QString> temporary = privateRuntimeFolder();
    const QString agent = QFileInfo(AppPaths::support(QStringLiteral("agent"), true)).canonicalFilePath();
    if (!isUnder(canonical, temporary ? QFileInfo(*temporary).canonicalFilePath() : QString())
        && !isUnder(canonical, agent))
        return std::nullopt;
    const FileDescriptor file(openNoFollow(canonical));
    struct stat info {};
    // Checked on the descriptor, not the path, so the file examined is the one read below.
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > largestShippedFile)
        return std::nullopt;
    // The file may grow after the check: 33554432 bytes still pass, while the one extra byte
    // readAll() can return gives a larger file away.
    std::optional<QByteArray> bytes = readAll(file.fd, largestShippedFile);
    return bytes && bytes->size() <= largestShippedFile ? bytes : std::nullopt;
}

QFuture<Json> BridgeClient::shipFiles(const Json& reply, const Uploader& upload, QObject* context)
{
    auto shipping = std::make_shared<Shipping>();
    shipping->reply = reply;
    shipping->upload = upload;
    shipping->context = context;
    // A reply that is not an object yields no jobs, and shipNext() finishes at once with it
    // unchanged.
    if (reply.is_object())
        collectShipments(reply, Json::json_pointer(), shipping->jobs);
    QFuture<Json> shipped = shipping->promise.future();
    shipping->promise.start();
    shipNext(shipping, 0);
    return shipped;
}

QFuture<QString> BridgeClient::uploadDesignShot(const QString& file, const QString& designRoot, const Uploader& upload)
{
    try {
        const QString shots = QFileInfo(designRoot + QStringLiteral("/.shots")).canonicalFilePath();
        const QString canonical = QFileInfo(file).canonicalFilePath();
        // Both the given name and the link's target must end in `png`, so a `shot.png` that links
        // to a text file is refused. A missing file or `.shots` folder resolves to an empty path
        // and fails here as well.
        if (!isUnder(canonical, shots) || QFileInfo(file).suffix() != QLatin1String("png")
            || QFileInfo(canonical).suffix() != QLatin1String("png"))
            throw WorkDesignCatalog::Failure::unsafePath(file);
        const FileDescriptor shot(openNoFollow(canonical));
        // The file existed a moment ago, so `notFound` means it vanished between resolving and
        // opening.
        if (shot.fd < 0)
            throw errno == ENOENT ? HostError::notFound(file) : HostError::permissionDenied(file);
        struct stat info {};
        if (::fstat(shot.fd, &info) != 0)
            throw HostError::permissionDenied(file);
        if (!S_ISREG(info.st_mode))
            throw WorkDesignCatalog::Failure::unsafePath(file);
        if (info.st_size > largestShippedFile)
            throw HostError::fileTooLarge(file, info.st_size, largestShippedFile);
        const std::optional<QByteArray> bytes = readAll(shot.fd, largestShippedFile);
        if (!bytes)
            throw HostError::transport(QStringLiteral("could not read ") + file);
        if (bytes->size() > largestShippedFile)
            throw HostError::fileTooLarge(file, bytes->size(), largestShippedFile);
        // Uploaded under the name the caller gave, not that of the link's target. An exception
        // thrown by `upload` itself also ends up in the returned future.
        return upload(QFileInfo(file).fileName(), *bytes);
    } catch (...) {
        return QtFuture::makeExceptionalFuture<QString>(std::current_exception());
    }
}

} // namespace mirovanti
