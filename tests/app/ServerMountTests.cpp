// The server mount on its own: the address kept from the server's answer (escaped as a URL path),
// a failed answer that keeps the previous address, and an answer that comes after the mount is gone.

#include "app/document/ServerMount.h"

#include "DocumentFakes.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

namespace {

using namespace apptest;
using namespace std::chrono_literals;

struct MountWithFakeServer {
    std::shared_ptr<FakeServer> fake = std::make_shared<FakeServer>();
    std::shared_ptr<app::ProjectServer> server = fake;
    int mounted = 0;
    app::ServerMount mount { server, [this] { ++mounted; } };
};

TEST(ServerMountAnswers, TheServedAddressIsKeptEscapedAndAFailedAnswerKeepsThePreviousOne)
{
    MountWithFakeServer m;
    EXPECT_FALSE(m.mount.localUrl());
    m.mount.mount("/projects/Proto é.vorlen");
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_EQ(m.mount.localUrl(), std::optional<std::string>("http://127.0.0.1:9/Proto%20%C3%A9.vorlen"));
    EXPECT_EQ(m.mounted, 1);

    m.fake->error = "the server went away";
    m.mount.mount("/projects/Other.vorlen");
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_EQ(m.mount.localUrl(), std::optional<std::string>("http://127.0.0.1:9/Proto%20%C3%A9.vorlen"));
    EXPECT_EQ(m.mounted, 1);
    EXPECT_EQ(m.fake->mounts.size(), 2u);
}

TEST(ServerMountAnswers, WithoutAServerNothingIsAskedAndALateAnswerFindsNobody)
{
    MountWithFakeServer m;
    std::shared_ptr<app::ProjectServer> none;
    app::ServerMount unserved(none, [] { FAIL() << "nothing was mounted"; });
    unserved.mount("/projects/A.vorlen");
    EXPECT_FALSE(unserved.localUrl());

    int answered = 0;
    auto gone = std::make_unique<app::ServerMount>(m.server, [&] { ++answered; });
    gone->mount("/projects/A.vorlen");
    gone.reset();
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_EQ(answered, 0);
}

} // namespace
