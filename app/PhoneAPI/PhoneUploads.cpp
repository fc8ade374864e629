/*
 * Stores files that the phone posts ahead of a message, then turns their ids back into attachments
 * and sends the message with them. Each upload goes into a folder of its own named by a fresh id,
 * so the id given to the phone is all that links the two requests and no list is kept in memory. A
 * later request looks that folder up on disk and takes the single file in it. Sending borrows the
 * conversation's attachment list for one call and then puts the desktop's back.
 */
#include "app/PhoneAPI/PhoneUploads.h"

#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/PhoneAPI/PhoneAPI.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Models/AppPaths.h"
#include "core/Phone/PhoneInput.h"
#include "core/Session/SessionCore.h"

#include <QDir>
#include <QFileInfo>
#include <sys/stat.h>

namespace mirovanti::PhoneUploads {

namespace {

const QString& directory()
{
    static const QString folder = AppPaths::support(QStringLiteral("phone-uploads"), true);
    return folder;
}

// Creates the folder and any missing parent below the uploads folder, owner only.
void makeFolder(const QString& path)
{
    // Walks up from the wanted folder to the first one that exists. Prepending puts parents before
    // children, so "<project>" is made before "<project>/<upload>".
    QStringList missing;
    for (QString at = path; !QFileInfo::exists(at); at = QFileInfo(at).path())
        missing.prepend(at);
    // A failed mkdir is accepted when the folder is there anyway, as when another call made it in
    // between. The mode is given at creation, so the folder is at no moment open to others.
    for (const QString& folder : missing)
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && !QFileInfo(folder).isDir())
            throw Error(QStringLiteral("Could not create the folder %1.").arg(folder));
}

} // namespace

PhoneResponse handle(const PhoneRequest& request)
{
    if (request.method != QLatin1String("POST"))
        return PhoneResponse::error(405, QStringLiteral("Use POST"));
    const Project* project = PhoneAPI::project(request);
    const std::optional<QString> named = request.string("conversation");
    // A missing or unreadable id becomes the null id and is answered like an unknown conversation,
    // before the body's data is decoded.
    const QUuid conversationID = named ? QUuid::fromString(*named) : QUuid();
    if (!project || conversationID.isNull() || !HarnessSession::thread(conversationID, project->id))
        return PhoneResponse::notFound();
    PhoneInput::Upload upload;
    try {
        upload = PhoneInput::upload(request.json);
    } catch (const PhoneInput::Problem& problem) {
        return PhoneResponse::error(problem.status(), problem.message());
    }
    const QString id = uuidText(QUuid::createUuid());
    const QString folder = directory() + u'/' + uuidText(project->id) + u'/' + id;
    try {
        makeFolder(folder);
        writeSupportFile(folder + u'/' + upload.name, upload.data, 0600);
    } catch (const Error& error) {
        return PhoneResponse::error(400, error.message());
    }
    return PhoneResponse::ok({ { "id", id }, { "name", upload.name }, { "bytes", qint64(upload.data.size()) } });
}

std::vector<HarnessAttachment> resolve(const PhoneRequest& request, const QUuid& projectID)
{
    std::vector<HarnessAttachment> attachments;
    for (const QString& named : PhoneInput::attachmentIDs(request.json)) {
        const QUuid id = QUuid::fromString(named);
        // The path is built from the parsed id written out again, not from the phone's own text,
        // so a "/" or ".." in that text cannot reach it.
        const QString folder = directory() + u'/' + uuidText(projectID) + u'/' + uuidText(id);
        // Hidden and system entries count too: an upload whose name starts with a dot is still
        // found, and a second entry of whatever kind makes the id unknown.
        const QFileInfoList entries = id.isNull()
            ? QFileInfoList()
            : supportFolderEntries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        if (entries.size() != 1 || !entries.front().isFile() || entries.front().isSymLink())
            throw PhoneInput::Problem(QStringLiteral("Unknown attachment ID"), 400);
        attachments.push_back(HarnessAttachment::make(QUrl::fromLocalFile(entries.front().filePath())));
    }
    return attachments;
}

QFuture<bool> send(const QString& text, const std::vector<HarnessAttachment>& attachments, HarnessSession& conversation,
    bool resume)
{
    const std::vector<HarnessAttachment> composer = conversation.attachments();
    const QString draft = conversation.draft();
    conversation.setAttachments(attachments);
    const std::optional<QString> session = conversation.claudeSessionID();
    QFuture<bool> taken;
    // The plain send comes first: it also covers a running conversation and one without a Claude
    // session, so the branches below can rely on an idle conversation with a session to resume.
    if (!resume || conversation.isRunning() || !session) {
        taken = conversation.sendTaken(text, false, true);
    } else if (conversation.remoteLink) {
        taken = QtFuture::makeReadyFuture(conversation.remoteLink->say(conversation, text, false, true));
    } else if (conversation.isStrandedRemote()) {
        SessionCore& core = conversation.core();
        core.append(HarnessItem(core.nextID(), HarnessItem::Kind::note, HarnessSession::RemoteOnlyError().message()));
        taken = QtFuture::makeReadyFuture(false);
    } else {
        taken = QtFuture::makeReadyFuture(conversation.enqueueTurn(text, false, session, std::nullopt, true));
    }
    // Restored as soon as the sending call returns, without waiting for `taken`, which may finish
    // much later.
    conversation.setAttachments(composer);
    conversation.setDraft(draft);
    return taken;
}

} // namespace mirovanti::PhoneUploads
