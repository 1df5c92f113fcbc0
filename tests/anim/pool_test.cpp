// Object pool: reuse per template, state kept across lives, returns of unknown or gone objects.
#include <gtest/gtest.h>

#include "engine/core/core.h"
#include "engine/pool/pool.h"

using namespace engine;
using engine::pool::ObjectPool;

namespace {

class Body : public Component {
  public:
    void OnEnable() override { ++enables; }
    int enables = 0;
    int field = 0;
};

// A car-like template: a root with a component and a child.
class CarTemplate : public Template {
  public:
    explicit CarTemplate(std::string n) : name(std::move(n)) {}
    GameObject* Build(Engine& e, GameObject* parent) const override {
        GameObject* root = e.CreateObject(name, parent);
        root->AddComponent<Body>();
        e.CreateObject("Shadow", root);
        ++builds;
        return root;
    }
    const std::string& Name() const override { return name; }
    mutable int builds = 0;

  private:
    std::string name;
};

class PoolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Log::SetStderr(false);
        pool = &e.AddSystem<ObjectPool>();
    }
    Engine e;
    HeadlessDriver d{e, 60};
    ObjectPool* pool = nullptr;
    CarTemplate car{"Car"}, pulse{"Pulse"};
};

TEST_F(PoolTest, ReusedObjectKeepsItsStateAndGetsOnlyPlaceAndActivation) {
    GameObject* a = pool->Spawn(car, {1, 2, 0}, 30);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->ActiveInHierarchy());
    EXPECT_EQ(a->Position(), Vec3(1, 2, 0));
    EXPECT_FLOAT_EQ(a->Rotation(), 30);
    Body* body = a->GetComponent<Body>();
    EXPECT_EQ(body->enables, 1);

    // State of this life.
    a->SetLayer(9);
    a->SetLocalScale({0.5f, 0.5f, 1});
    body->field = 42;
    a->Child(0)->SetActive(false);

    pool->Return(*a);
    EXPECT_FALSE(a->ActiveSelf());
    EXPECT_EQ(pool->AvailableCount(car), 1u);
    pool->Return(*a);  // twice: still one waiting copy
    EXPECT_EQ(pool->AvailableCount(car), 1u);

    EXPECT_NE(pool->Spawn(pulse, {}, 0), a);  // another template builds its own copy

    GameObject* b = pool->Spawn(car, {-3, 4, 0}, -90);
    EXPECT_EQ(b, a);
    EXPECT_EQ(car.builds, 1);
    EXPECT_TRUE(b->ActiveInHierarchy());
    EXPECT_EQ(b->Position(), Vec3(-3, 4, 0));
    EXPECT_FLOAT_EQ(b->Rotation(), -90);
    EXPECT_EQ(b->Layer(), 9);
    EXPECT_EQ(b->LocalScale(), Vec3(0.5f, 0.5f, 1));
    EXPECT_EQ(body->field, 42);
    EXPECT_FALSE(b->Child(0)->ActiveSelf());
    EXPECT_EQ(body->enables, 2);  // reactivation runs the enable callbacks again

    // Two out at once: the second is a new copy.
    GameObject* c = pool->Spawn(car, {}, 0);
    EXPECT_NE(c, a);
    EXPECT_EQ(car.builds, 2);
}

TEST_F(PoolTest, DestroyedAndForeignObjectsAreHandledQuietly) {
    LogCapture log;
    GameObject* a = pool->Spawn(car, {}, 0);
    pool->Return(*a);
    e.Destroy(a);  // gone while waiting (a scene change does this to every pooled copy)
    d.Step();
    GameObject* b = pool->Spawn(car, {}, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->ActiveInHierarchy());
    EXPECT_EQ(car.builds, 2);
    EXPECT_EQ(pool->AvailableCount(car), 0u);

    GameObject* stranger = e.CreateObject("Stranger");
    pool->Return(*stranger);
    EXPECT_FALSE(stranger->ActiveSelf());
    EXPECT_EQ(log.Count(LogLevel::Warning), 1u);
    EXPECT_FALSE(pool->IsPooled(*stranger));
    EXPECT_TRUE(pool->IsPooled(*b));
}

}  // namespace
