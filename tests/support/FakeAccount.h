/*
 * Replaces the account classes' asynchronous calls with promises that a test completes by hand.
 * signIn() and computers() return unfinished futures; finishSignIn(), answer() and fail() settle
 * them later, so a test can look at the state in between. Setters of the base classes are made
 * public, which lets a test put a state in place directly.
 */
#pragma once

// The desktop account, the account service and the paired phones as tests
// drive them: what the views asked for is recorded, and the answers come
// when the test gives them.

#include "app/Remote/AccountLinks.h"
#include "app/Remote/GoogleAccount.h"
#include "app/Remote/PhoneAuth.h"
#include "app/Remote/PhoneLinkApprovals.h"
#include "core/Foundation/Error.h"

#include <QPromise>
#include <deque>
#include <memory>

namespace mirovanti::test {

class FakeGoogleAccount : public GoogleAccount {
public:
    using GoogleAccount::GoogleAccount;
    using GoogleAccount::setLastError;
    using GoogleAccount::setProfile;

    static Profile profile(const QString& sub, const QString& email, std::optional<QString> name = std::nullopt,
                           std::optional<QString> picture = std::nullopt)
    {
        return {sub, email, std::move(name), std::move(picture)};
    }

    QFuture<void> signIn(QWidget* window) override
    {
        ++signIns;
        signInWindows.push_back(window);
        // Starting again while a sign-in is open replaces its promise, and Qt cancels the future
        // of a promise destroyed unfinished.
        running = std::make_unique<QPromise<void>>();
        running->start();
        return running->future();
    }
    QFuture<void> signOut() override
    {
        ++signOuts;
        setProfile(std::nullopt);
        return QtFuture::makeReadyFuture();
    }
    // Ends the running sign-in with a profile, or with an error.
    void finishSignIn(const std::optional<Profile>& signedIn, const std::optional<QString>& error = std::nullopt)
    {
        // The error and profile are set before the future finishes, so whoever waits on it finds
        // them in place. A failed sign-in also finishes normally: the failure shows in the last
        // error, not as an exception. Needs an open signIn(), as running is null otherwise.
        setLastError(error);
        if (signedIn)
            setProfile(signedIn);
        running->finish();
        running.reset();
    }

    int signIns = 0;
    int signOuts = 0;
    std::vector<QWidget*> signInWindows;
    std::unique_ptr<QPromise<void>> running;
};

class FakeAccountLinks : public AccountLinks {
public:
    explicit FakeAccountLinks(Defaults& defaults)
        : AccountLinks(Services {.defaults = &defaults})
    {
    }
    using AccountLinks::setComputerID;
    using AccountLinks::setDeciding;
    using AccountLinks::setLastError;
    using AccountLinks::setPending;
    using AccountLinks::setRegistered;

    QFuture<std::vector<Computer>> computers() override
    {
        // Each call gets a promise of its own, so several requests can be open together and be
        // settled one by one, oldest first.
        auto promise = std::make_shared<QPromise<std::vector<Computer>>>();
        promise->start();
        requests.push_back(promise);
        return promise->future();
    }
    QFuture<void> updateComputer() override
    {
        ++updates;
        return QtFuture::makeReadyFuture();
    }
    // Answers the oldest open request.
    void answer(const std::vector<Computer>& computers)
    {
        auto promise = takeRequest();
        promise->addResult(computers);
        promise->finish();
    }
    void fail(const QString& message)
    {
        auto promise = takeRequest();
        // The error travels in the future: whoever takes its result has the Error thrown at them.
        promise->setException(std::make_exception_ptr(Error(message)));
        promise->finish();
    }

    std::deque<std::shared_ptr<QPromise<std::vector<Computer>>>> requests;
    int updates = 0;

private:
    std::shared_ptr<QPromise<std::vector<Computer>>> takeRequest()
    {
        // Needs an open request, since front() on an empty queue is undefined. The entry leaves
        // the queue before it is settled, so a computers() call made in reaction queues up as a
        // new request.
        auto promise = requests.front();
        requests.pop_front();
        return promise;
    }
};

class FakePhoneAuth : public PhoneAuth {
public:
    using PhoneAuth::setDevices;

    void revoke(const QUuid& id) override
    {
        revoked.push_back(id);
        // The base class still does its own work, so the call is recorded in addition to its
        // normal effect.
        PhoneAuth::revoke(id);
    }

    std::vector<QUuid> revoked;
};

class FakePhoneLinkApprovals : public PhoneLinkApprovals {
public:
    using PhoneLinkApprovals::setCards;
};

} // namespace mirovanti::test
