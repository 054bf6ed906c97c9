#include "platform/foundation/Lifetime.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using foundation::Lifetime;
using foundation::LifetimeHandle;
using foundation::ObjectHandle;

namespace {

// An object that hands out handles to callbacks, as the application's controllers do.
struct CountingOwner {
    std::string name;
    int calls = 0;
    Lifetime lifetime;

    explicit CountingOwner(std::string n) : name(std::move(n)) {}

    // A callback that reaches this counter only while it lives.
    std::function<void()> laterCall()
    {
        return [self = lifetime.handle(this)] {
            if (auto counter = self.lock())
                ++counter->calls;
        };
    }
};

} // namespace

TEST(Lifetime, HandlesExpireWhenTheirObjectIsDestroyedAndNotBefore)
{
    std::vector<std::function<void()>> pending;
    LifetimeHandle plain;
    ObjectHandle<CountingOwner> typed;
    EXPECT_TRUE(plain.expired()) << "a default handle watches nothing";
    EXPECT_FALSE(typed.lock());
    {
        CountingOwner counter("first");
        plain = counter.lifetime.handle();
        typed = counter.lifetime.handle(&counter);
        pending.push_back(counter.laterCall());
        EXPECT_FALSE(plain.expired());
        EXPECT_TRUE(plain.lock());
        ASSERT_TRUE(typed.lock());
        EXPECT_EQ(typed.lock()->name, "first");
        EXPECT_EQ(&*typed.lock(), &counter);

        pending.front()();
        EXPECT_EQ(counter.calls, 1);
    }
    // Still pending when the object died: normal, and it does nothing.
    EXPECT_TRUE(plain.expired());
    EXPECT_TRUE(typed.expired());
    EXPECT_FALSE(typed.lock());
    EXPECT_EQ(typed.lock().get(), nullptr);
    pending.front()();
}

TEST(Lifetime, ACopyOrAMoveOfAnOwnerIsANewObjectWithHandlesOfItsOwn)
{
    std::optional<CountingOwner> original(std::in_place, "original");
    auto call = original->laterCall();
    ObjectHandle<CountingOwner> originalHandle = original->lifetime.handle(&*original);

    CountingOwner copy = *original;
    CountingOwner moved = std::move(*original);
    auto copyCall = copy.laterCall();
    copy.calls = 0;
    moved.calls = 0;

    // The handles made before still reach the object they were made from, and only it.
    call();
    EXPECT_EQ(original->calls, 1);
    EXPECT_EQ(copy.calls, 0);
    EXPECT_EQ(moved.calls, 0);
    EXPECT_EQ(originalHandle.lock().get(), &*original);

    // Once the moved-from object is gone its handles expire, although the copies live on.
    original.reset();
    EXPECT_TRUE(originalHandle.expired());
    call();
    EXPECT_EQ(copy.calls, 0);
    EXPECT_EQ(moved.calls, 0);
    copyCall();
    EXPECT_EQ(copy.calls, 1);

    // Assigning to an owner keeps its identity: its handles still reach it and stay live.
    CountingOwner target("target");
    auto targetCall = target.laterCall();
    target = moved;
    target.calls = 0;
    targetCall();
    EXPECT_EQ(target.calls, 1);
    EXPECT_EQ(moved.calls, 0);
}

TEST(Lifetime, AWeakPointerExpiresWithTheTokenWithoutOwningTheObject)
{
    std::weak_ptr<CountingOwner> weak;
    {
        CountingOwner counter("pointed");
        weak = counter.lifetime.weakPointer(&counter);
        EXPECT_EQ(weak.lock().get(), &counter);
    }
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(weak.lock(), nullptr);
}

TEST(Lifetime, EndingEarlyExpiresHandlesBeforeTheDestructorIsDone)
{
    // A destructor that fails what is still due ends its lifetime first, so that the failures
    // reach no one; the members are still there while it does.
    struct Host {
        std::vector<std::function<void()>> due;
        int answered = 0;
        Lifetime lifetime;
        ~Host()
        {
            lifetime.end();
            for (auto& fail : due)
                fail();
        }
    };
    int reached = 0;
    {
        Host host;
        host.due.push_back([&reached, self = host.lifetime.handle(&host)] {
            if (auto alive = self.lock()) {
                ++alive->answered;
                ++reached;
            }
        });
        host.due.front()();
        EXPECT_EQ(reached, 1);
    }
    EXPECT_EQ(reached, 1);

    Lifetime ended;
    ended.end();
    EXPECT_TRUE(ended.handle().expired());
    int object = 0;
    EXPECT_FALSE(ended.handle(&object).lock());
    EXPECT_TRUE(ended.weakPointer(&object).expired());
}

#ifndef NDEBUG
TEST(LifetimeDeathTest, DestroyingAnObjectWhileACallbackRunsInsideItAsserts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The callback's own work ends up destroying the object it runs in.
    auto runAndDestroy = [] {
        auto counter = std::make_unique<CountingOwner>("doomed");
        auto self = counter->lifetime.handle(counter.get());
        if (auto guard = self.lock())
            counter.reset();
    };
    EXPECT_DEATH(runAndDestroy(), "An object was destroyed while a callback was running inside it");

    auto plainGuard = [] {
        auto counter = std::make_unique<CountingOwner>("doomed");
        LifetimeHandle alive = counter->lifetime.handle();
        auto guard = alive.lock();
        counter.reset();
    };
    EXPECT_DEATH(plainGuard(), "destroyed while a callback was running inside it");

    auto lockedWeakPointer = [] {
        auto counter = std::make_unique<CountingOwner>("doomed");
        std::shared_ptr<CountingOwner> locked = counter->lifetime.weakPointer(counter.get()).lock();
        counter.reset();
    };
    EXPECT_DEATH(lockedWeakPointer(), "destroyed while a callback was running inside it");
}
#endif
