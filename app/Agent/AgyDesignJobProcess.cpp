/*
 * Prepares an agy command for an image job and, once it has ended, gathers its images into the
 * requested PNG files. Output picks the conversation id and the last message out of the command's
 * line-by-line JSON; collect then fills missing destinations, first from the staging folder and
 * then from the conversation's own folder. A destination that already exists is left as it is.
 * Success means that every destination exists at the end, and the staging files are removed either
 * way.
 */
#include "app/Agent/AgyDesignJobProcess.h"

#include "core/Design/DesignFiles.h"
#include "core/Design/DesignTeamPrompts.h"
#include "core/Foundation/StoredFile.h"
#include "core/Host/HostFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <memory>

namespace mirovanti {

namespace {

// A generated image larger than this is refused before it is decoded.
constexpr qint64 jpegPixelLimit = 64LL * 1024 * 1024;
// At the pixel limit of 67,108,864, four bytes a pixel take 256 MiB, so an image that passes that
// check fits within this limit.
constexpr int jpegAllocationLimitMiB = 512;

// Drops the folder and only the last suffix: "assets/hero.v2.png" gives "hero.v2", staged as
// "assets/.agy/hero.v2.jpg" or ".png".
QString destinationStem(const QString& destination)
{
    return QFileInfo(destination).completeBaseName();
}

// Writes the image as a new PNG at the destination: a PNG as it is, a JPEG
// re-encoded.
void saveAsPNG(const QByteArray& bytes, const QString& sourceName, const DesignFiles& files, const QString& destination)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The content decides, not the file name: PNG bytes staged under a .jpg name are stored
    // unchanged.
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    if (format != "png" && format != "jpeg")
        throw DesignJobFailure(QStringLiteral("Invalid generated image: ") + sourceName + u'.');
    if (format == "png") {
        files.create(bytes, destination);
        return;
    }
    const QSize size = reader.size();
    // Widened before multiplying, since the product of two ints can overflow. 8192 by 8192 is
    // exactly the limit and passes; 8192 by 8193 is refused.
    if (!size.isValid() || qint64(size.width()) * size.height() > jpegPixelLimit)
        throw DesignJobFailure(QStringLiteral("Could not decode generated JPEG."));
    reader.setAllocationLimit(jpegAllocationLimitMiB);
    const QImage image = reader.read();
    if (image.isNull())
        throw DesignJobFailure(QStringLiteral("Could not decode generated JPEG."));
    QBuffer encoded;
    encoded.open(QIODevice::WriteOnly);
    QImageWriter writer(&encoded, "png");
    if (!writer.canWrite())
        throw DesignJobFailure(QStringLiteral("Could not create PNG output."));
    if (!writer.write(image))
        throw DesignJobFailure(QStringLiteral("Could not encode PNG output."));
    files.create(encoded.data(), destination);
}

// The id becomes one folder name in a path. An empty id or "." would name the parent folder
// itself, ".." the one above it, and a separator would add further levels.
bool usableConversation(const std::optional<QString>& id)
{
    return id && !id->isEmpty() && *id != u"." && *id != u".." && !id->contains(u'/') && !id->contains(u'\\');
}

} // namespace

void AgyDesignJobProcess::Output::read(const QByteArray& line)
{
    const Json object = lineObject(line);
    if (!object.is_object())
        return;
    const Json event = object.value("event", Json());
    if (event == "init")
        conversationID = textMember(object, "conversation_id");
    const Json result = object.value("result", Json());
    // An error wins over a response, and a later result event replaces the message of an earlier
    // one. A result with neither leaves the message empty.
    if (event == "result" && result.is_object())
        lastMessage = textMember(result, "error") ? *textMember(result, "error")
                                                  : textMember(result, "response").value_or(QString());
}

AgyDesignJobProcess::AgyDesignJobProcess(DesignJob job, QString root, ThreadRole role)
    : DesignJobCommand(std::move(job), std::move(root), std::move(role))
{
}

DesignJobCommand::Run AgyDesignJobProcess::prepare()
{
    const QString prompt = DesignTeamPrompts::agyPrompt(m_job, m_root, artDirection(), palette());
    Environment variables = environment();
    // Taken from the environment agy will run with, because collect looks for its conversation
    // folder under that home. It must be read before the variables are moved into run.
    const QString home = variables.contains(QStringLiteral("HOME")) ? variables.value(QStringLiteral("HOME"))
                                                                    : QDir::homePath();
    QStringList arguments {QStringLiteral("-p"),          prompt,       QStringLiteral("--output-format"),
                           QStringLiteral("stream-json"), QStringLiteral("--print-timeout"), QStringLiteral("0s"),
                           QStringLiteral("--add-dir"),   m_root,       QStringLiteral("--dangerously-skip-permissions")};
    if (!m_role.model.isEmpty())
        arguments << QStringLiteral("--model") << m_role.model;
    Run agy = run(QStringLiteral("agy"), arguments, std::move(variables), QStringLiteral("agy"));
    // Copies what collect needs, so the callback does not reach back into this object.
    readInto<Output>(agy, [job = m_job, root = m_root, home](const Output& output, int status) {
        return collect(job, root, home, output, status);
    });
    return agy;
}

DesignJobResult AgyDesignJobProcess::collect(const DesignJob& job, const QString& root, const QString& home,
                                             const Output& output, int exitStatus)
{
    const DesignFiles files(root);
    const QStringList destinations = job.destinations();
    QStringList staging;
    // Two entries for each destination, JPEG then PNG: destination 1 has staging[2] and
    // staging[3]. The lookup below relies on this layout.
    for (const QString& destination : destinations)
        staging << QStringLiteral("assets/.agy/") + destinationStem(destination) + QStringLiteral(".jpg")
                << QStringLiteral("assets/.agy/") + destinationStem(destination) + QStringLiteral(".png");
    const auto cleanUp = [&] {
        // Each removal has its own try, so one that throws does not keep the rest from being
        // removed. The folder comes after its files.
        for (const QString& path : staging)
            try {
                files.remove(path);
            } catch (const std::exception&) {
            }
        try {
            files.remove(QStringLiteral("assets/.agy"));
        } catch (const std::exception&) {
        }
    };
    // A lambda, so that each early return, failures included, still passes through cleanUp.
    const auto run = [&]() -> DesignJobResult {
        // Checked first: a non-zero status fails the job even if all the images are there.
        if (exitStatus != 0)
            return failed(QStringLiteral("agy exited with status %1.").arg(exitStatus), output.lastMessage);
        try {
            // Contents already in use, so that a second copy of the same image is not given to
            // another destination.
            QList<QByteArray> existing;
            for (const QString& destination : destinations)
                try {
                    existing.append(files.read(destination));
                } catch (const std::exception&) {
                }
            for (qsizetype index = 0; index < destinations.size(); ++index) {
                const QString& destination = destinations[index];
                if (files.exists(destination))
                    continue;
                const QString& jpeg = staging[2 * index];
                const QString& png = staging[2 * index + 1];
                // The JPEG is preferred when both were staged. With neither, the destination is
                // skipped for now and may still be filled below.
                const QString source = files.exists(jpeg) ? jpeg : files.exists(png) ? png : QString();
                if (source.isEmpty())
                    continue;
                const QByteArray bytes = files.read(source);
                // Keeps the source bytes, not the saved ones: a JPEG is re-encoded on saving, so
                // the destination would no longer match its copy in the conversation folder.
                existing.append(bytes);
                saveAsPNG(bytes, QFileInfo(source).fileName(), files, destination);
            }
            const bool complete = std::all_of(destinations.begin(), destinations.end(),
                                              [&](const QString& destination) { return files.exists(destination); });
            if (!complete && usableConversation(output.conversationID)) {
                const QString brain = home + QStringLiteral("/.gemini/antigravity-cli/brain/") + *output.conversationID;
                QList<std::pair<QString, QByteArray>> fresh;
                for (const QString& candidate :
                     freshImages(brain, {QStringLiteral("jpg"), QStringLiteral("png")}, job)) {
                    const std::optional<QByteArray> read
                        = readRegularFile(candidate, HostFiles::largeReadLimit, false);
                    if (!read)
                        continue;
                    const QByteArray bytes = *read;
                    if (existing.contains(bytes))
                        continue;
                    // Also catches duplicates among the candidates themselves.
                    existing.append(bytes);
                    fresh.append({QFileInfo(candidate).fileName(), bytes});
                }
                for (const QString& destination : destinations) {
                    if (files.exists(destination))
                        continue;
                    if (fresh.isEmpty())
                        break;
                    // Images carry no destination here, so they are dealt out in the order found.
                    // With destinations A, B and C, of which only B is missing, the first fresh
                    // image becomes B and any others are left unused.
                    const auto [name, bytes] = fresh.takeFirst();
                    saveAsPNG(bytes, name, files, destination);
                }
            }
        } catch (const std::exception& error) {
            // Destinations written before the exception are not removed here.
            return failed(QString::fromUtf8(error.what()), output.lastMessage);
        }
        // Looks at the files rather than at what was copied, so images agy wrote straight to their
        // destinations count too.
        if (std::all_of(destinations.begin(), destinations.end(),
                        [&](const QString& destination) { return files.exists(destination); }))
            return {destinations, std::nullopt};
        return failed(QStringLiteral("The image job did not produce all requested PNG files."), output.lastMessage);
    };
    const DesignJobResult result = run();
    cleanUp();
    return result;
}

} // namespace mirovanti
