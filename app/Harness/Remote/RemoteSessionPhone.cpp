// Phone requests about a server project's conversations, forwarded to the
// host's daemon when it serves them.

#include "app/Harness/Session/RemoteSessionBinding.h"

#include "app/Harness/Parts/FutureOutcome.h"
#include "app/Harness/Session/RemoteSessionLoading.h"
#include "app/Host/HostdClient.h"
#include "app/Models/Project.h"
#include "core/Host/HostFutures.h"
#include "core/Host/HostdBrainCatalog.h"
#include "core/Phone/PhoneWire.h"

namespace mirovanti {

QFuture<PhoneResponse> RemoteSessionBinding::phoneControl(const PhoneRequest& request, const QUuid& projectID,
                                                          const std::optional<QUuid>& conversation)
{
    const quint64 run = m_run;
    return readCapabilities(true)
        .then(this,
              [this, request, projectID, conversation, run](const CapabilityState& capabilities) -> QFuture<PhoneResponse> {
                  if (!capabilities.has(QLatin1String(HostdBrainCatalog::capability)) || !client)
                      return QtFuture::makeReadyFuture(PhoneResponse {501, "Not Implemented", PhoneWire::macOnlyBody()});
                  return client->phoneControl(request, projectID, conversation)
                      .then(this,
                            [this, request, projectID, run](QFuture<PhoneResponse> forwarded) -> QFuture<PhoneResponse> {
                                PhoneResponse answer;
                                try {
                                    answer = awaitHostResult(forwarded);
                                } catch (...) {
                                    return QtFuture::makeReadyFuture(PhoneResponse {
                                        502, "Bad Request", {{"error", failureText(std::current_exception())}}});
                                }
                                const std::optional<Project> known = current(run) ? project(projectID) : std::nullopt;
                                if (request.method != QLatin1String("POST") || answer.status != 200 || !known)
                                    return QtFuture::makeReadyFuture(answer);
                                // A change the daemon made shows in the list before the phone hears back.
                                QFuture<void> refreshed = refresh(*known);
                                return refreshed.then(this, [this, answer, projectID, run](QFuture<void> done) {
                                    if (const std::exception_ptr failure = futureFailure(done); failure && current(run))
                                        RemoteSessionLoading::state(projectID).setList(
                                            RemoteSessionLoading::Phase::failed(failureText(failure)));
                                    return answer;
                                });
                            })
                      .unwrap();
              })
        .unwrap();
}

} // namespace mirovanti
