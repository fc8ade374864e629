#pragma once

// Files the phone uploads before the message that names them: kept under
// "phone-uploads/<project>/<upload>/<name>" in the support folder, owner only.

#include "app/Harness/Parts/HarnessAttachment.h"
#include "core/Phone/PhoneRequest.h"

#include <QFuture>

namespace mirovanti {

class HarnessSession;

namespace PhoneUploads {

// POST "thread/upload": {"id", "name", "bytes"} of the stored file.
PhoneResponse handle(const PhoneRequest& request);
// The attachments of the body's "attachments" upload ids, in order; throws
// a PhoneInput::Problem for an id that names no upload of the project.
std::vector<HarnessAttachment> resolve(const PhoneRequest& request, const QUuid& projectID);
// Sends the text with the attachments from the person; with `resume`, an
// idle conversation with a Claude session resumes it. The desktop
// composer's attachments and draft stay as they were. Whether it was taken,
// once that is known: a restored conversation holds it until its agent is in.
QFuture<bool> send(const QString& text, const std::vector<HarnessAttachment>& attachments, HarnessSession& conversation,
    bool resume);

} // namespace PhoneUploads
} // namespace mirovanti
