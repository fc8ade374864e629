#pragma once

#include "app/Models/EngineProfileStore.h"

#include <QDir>
#include <QList>
#include <gtest/gtest.h>

namespace mirovanti::test {

// Gives a shared store of accounts the ones a test relies on, whatever earlier tests of the process
// left in it.
struct StoreAccounts : EngineProfileStore {
    // Forgets every account but these.
    static void keepOnly(EngineProfileStore& store, const QList<QUuid>& kept)
    {
        QList<QUuid> others;
        for (const EngineProfile& profile : store.profiles())
            if (!kept.contains(profile.id))
                others << profile.id;
        for (const QUuid& id : others)
            store.remove(id);
    }

    // What earlier checks found of each account's sign-in is forgotten.
    static void forgetSignIns(EngineProfileStore& store)
    {
        for (const EngineProfile& profile : store.profiles()) {
            (store.*&StoreAccounts::nextSignInTicket)(profile.id); // an earlier answer no longer counts
            (store.*&StoreAccounts::forgetSignIn)(profile.id, true);
        }
    }

    // The account with this id, name and home: added when missing, re-pointed when elsewhere.
    static void put(EngineProfileStore& store, const QUuid& id, const QString& name, const QString& home)
    {
        if (store.profile(id).id != id) {
            const std::optional<EngineProfile> added = store.addProfile(name);
            ASSERT_TRUE(added) << name.toStdString();
            // Only the store itself may change an id: reached through this class's view of it.
            (store.*&StoreAccounts::update)(added->id, [&](EngineProfile& profile) { profile.id = id; });
            store.setDirectory(home, id);
            // The home made for the new account is no one's now.
            if (added->resolvedDirectory() != store.profile(id).resolvedDirectory())
                QDir(added->configDirectory).removeRecursively();
        } else if (store.profile(id).configDirectory != home) {
            store.setDirectory(home, id);
        }
    }
};

} // namespace mirovanti::test
