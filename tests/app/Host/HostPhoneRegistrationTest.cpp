// A host's phone registration against the fake daemon, with a stand-in for
// this computer's Google account.

#include "app/Host/HostPhoneRegistration.h"
#include "app/Host/HostdHttpClient.h"
#include "tests/support/FakeHostDaemon.h"
#include "tests/support/TestEnvironment.h"

#include <QPromise>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace hostphoneregistration_test {

// The daemon's account answer, in which just the registration flag and the hostname vary. Without
// a hostname the key is left out altogether, and the status line then ends after the tunnel's
// state.
QByteArray account(bool registered, const char* hostname = nullptr)
{
    Json json = parseJson(R"({"computerID":"c1","name":"lab","registered":true,"workerURL":"https://calls.example",
                              "tunnel":{"status":"connected"},"devices":1,"pendingLinks":0})");
    json["registered"] = registered;
    if (hostname)
        json["hostname"] = hostname;
    return HostdWire::encode(json);
}

// Runs the registration on sources that read this fixture's fields at each call, so a test can
// change signedIn, workerURL or names between two refreshes and the next one sees it.
class PhoneRegistrationTest : public ::testing::Test {
protected:
    PhoneRegistrationTest()
    {
        HostPhoneRegistration::Sources sources;
        sources.idToken = [] { return QtFuture::makeReadyFuture(QStringLiteral("id-token")); };
        sources.signedIn = [this] { return signedIn; };
        // A host without an entry goes by its id.
        sources.name = [this](const QString& id) { return names.value(id, id); };
        sources.workerURL = [this] { return workerURL; };
        registration = std::make_unique<HostPhoneRegistration>(std::move(sources));
        // "box" is the one host with a client. Any other id stands for a host that is not
        // connected.
        registration->clients.insert(QStringLiteral("box"), client);
    }
    QString text() const
    {
        const auto it = registration->status().constFind(QStringLiteral("box"));
        // The marker keeps "no state at all" apart from every line a state could give.
        return it == registration->status().cend() ? QStringLiteral("<none>") : HostPhoneRegistration::text(*it);
    }
    // The refresh goes on in the event loop, so the wait has to keep that running. The line is
    // read after it has finished, not before.
    QString settledText(QFuture<void> refresh)
    {
        EXPECT_TRUE(waitUntil([&] { return refresh.isFinished(); }));
        return text();
    }
    Json lastRegistration() const
    {
        const auto sent = daemon.requestsFor(QStringLiteral("/phone/account/register"));
        // Gives an empty Json if nothing was registered, so a comparison with an expected body
        // fails instead of reading past the end.
        return sent.empty() ? Json() : parseJson(sent.back().request.body);
    }

    // Must stay above client, whose initializer asks it for the address.
    FakeHostDaemon daemon;
    std::shared_ptr<HostdHttpClient> client = std::make_shared<HostdHttpClient>(daemon.address(), QStringLiteral("t"));
    bool signedIn = true;
    QString workerURL = QStringLiteral("https://calls.example");
    QHash<QString, QString> names {{QStringLiteral("box"), QStringLiteral("Build box")}};
    // Declared last, so it is destroyed first, while the fields its sources read still exist.
    std::unique_ptr<HostPhoneRegistration> registration;
};

TEST_F(PhoneRegistrationTest, StatesAndTheirLines)
{
    // Built from three parts of the answer: the name "lab", the tunnel's status "connected" and
    // the hostname "lab-tunnel".
    const QString registered = QStringLiteral("Registered as lab · tunnel connected · lab-tunnel");
    // Signed out, the daemon's account is only read.
    signedIn = false;
    daemon.answer(QStringLiteral("/phone/account"), {{200, account(false)}});
    EXPECT_EQ(settledText(registration->refresh(QStringLiteral("box"))), QStringLiteral("Not signed in to Google"));
    daemon.answer(QStringLiteral("/phone/account"), {{200, account(true, "lab-tunnel")}});
    EXPECT_EQ(settledText(registration->refresh(QStringLiteral("box"))), registered);
    EXPECT_TRUE(daemon.requestsFor(QStringLiteral("/phone/account/register")).empty());

    signedIn = true;
    // Once signed in, a refresh posts to the register route and takes its state from that answer.
    // This one has no hostname, so the third part is missing.
    daemon.answer(QStringLiteral("/phone/account/register"), {{200, account(true)}});
    EXPECT_EQ(settledText(registration->refresh(QStringLiteral("box"))), QStringLiteral("Registered as lab · tunnel connected"));
    // The name sent is this computer's name for the host, "Build box", not the "lab" the daemon
    // reports.
    EXPECT_EQ(lastRegistration(), parseJson(R"({"idToken":"id-token","name":"Build box","workerURL":"https://calls.example"})"));
    // A 404 is read as a daemon that does not know the route yet, while the 403 below shows the
    // daemon's own error text.
    daemon.answer(QStringLiteral("/phone/account/register"), {{404, {}}});
    EXPECT_EQ(settledText(registration->refresh(QStringLiteral("box"))), QStringLiteral("Phone access needs a newer mirovanti-hostd"));
    daemon.answer(QStringLiteral("/phone/account/register"), {{403, R"({"error":"token expired"})"}});
    EXPECT_EQ(settledText(registration->refresh(QStringLiteral("box"))), QStringLiteral("token expired"));
}

TEST_F(PhoneRegistrationTest, BlankWorkerAddressRenamedHostAndUnknownHost)
{
    daemon.answer(QStringLiteral("/phone/account/register"), {{200, account(true)}});
    // An address of nothing but white space counts as blank and gives way to the default.
    workerURL = QStringLiteral("  \n ");
    names.insert(QStringLiteral("box"), QStringLiteral("Renamed box"));
    settledText(registration->refresh(QStringLiteral("box")));
    EXPECT_EQ(lastRegistration()["workerURL"], HostPhoneRegistration::defaultWorkerURL.toStdString());
    EXPECT_EQ(lastRegistration()["name"], "Renamed box");

    // Counts requests of all kinds, so that the refresh of an unknown host is shown to send
    // nothing whatever.
    const size_t asked = daemon.received().size();
    settledText(registration->refresh(QStringLiteral("elsewhere")));
    EXPECT_EQ(daemon.received().size(), asked);
    EXPECT_FALSE(registration->status().contains(QStringLiteral("elsewhere")));
}

TEST_F(PhoneRegistrationTest, OnlyTheNewestRefreshShowsAndAForgottenHostHasNoState)
{
    daemon.hold(QStringLiteral("/phone/account/register"));
    daemon.answer(QStringLiteral("/phone/account/register"), {{200, account(true, "first")}});
    QFuture<void> first = registration->refresh(QStringLiteral("box"));
    // The first request has to be at the daemon before the release, so that the hold set after it
    // applies to the second one.
    ASSERT_TRUE(waitUntil([&] { return daemon.requestsFor(QStringLiteral("/phone/account/register")).size() == 1; }));
    daemon.release(QStringLiteral("/phone/account/register"));
    daemon.hold(QStringLiteral("/phone/account/register"));
    daemon.answer(QStringLiteral("/phone/account/register"), {{200, account(false)}});
    QFuture<void> second = registration->refresh(QStringLiteral("box"));
    ASSERT_TRUE(waitUntil([&] { return first.isFinished(); }));
    // The first refresh has finished with a good answer, yet the line stays on the second, which
    // is still under way: an older result must not cover a newer refresh.
    EXPECT_EQ(text(), QStringLiteral("Registering…"));
    daemon.release(QStringLiteral("/phone/account/register"));
    // Signed in here, but an answer that says "registered": false reads the same as being signed
    // out.
    EXPECT_EQ(settledText(second), QStringLiteral("Not signed in to Google"));

    daemon.hold(QStringLiteral("/phone/account/register"));
    QFuture<void> late = registration->refresh(QStringLiteral("box"));
    ASSERT_TRUE(waitUntil([&] { return daemon.requestsFor(QStringLiteral("/phone/account/register")).size() == 3; }));
    // Forgotten while its answer is still held back. When that answer comes, it must not bring the
    // host's state back.
    registration->forget(QStringLiteral("box"));
    daemon.release(QStringLiteral("/phone/account/register"));
    EXPECT_EQ(settledText(late), QStringLiteral("<none>"));
}

} // namespace hostphoneregistration_test
