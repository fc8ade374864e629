#pragma once

#include "tests/app/Registry/ConnectedHost.h"
#include "tests/app/Registry/RegistryFixture.h"

#include "app/Harness/Session/RemoteSessionLoading.h"

#include <memory>

namespace mirovanti::test {

// A server project whose host is connected and whose session list is known.
class ServerProjectFixture : public RegistryFixture {
protected:
    void SetUp() override
    {
        RegistryFixture::SetUp();
        host = std::make_unique<ConnectedHost>();
        RemoteSessionLoading::state(project.id).knowsList = true;
    }
    void TearDown() override
    {
        RegistryFixture::TearDown();
        host.reset();
    }

    Project project = serverProject();
    std::unique_ptr<ConnectedHost> host;
};

} // namespace mirovanti::test
