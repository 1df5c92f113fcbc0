// Copies of live objects through the registry: every authored field, references into the copy.
#include "engine/physics/physics.h"
#include "test_components.h"

namespace scenetest {
namespace {

using namespace engine::physics;

/// A component the registry does not know; a copy leaves it out.
class Unlisted : public Component {};

// Builds a root with one child, plus an object outside that tree, and copies the root below a
// holder. References between root and child and references to the outside object show which ones
// are redirected.
TEST(CopyObject, CopiesEveryAuthoredFieldAndPointsInsideReferencesAtTheCopy) {
    scene::RegisterBuiltinComponents();
    Engine e;
    e.AddSystem<PhysicsWorld>(e);
    GameObject* outside = e.CreateObject("Outside");
    Light* outsideLight = outside->AddComponent<Light>();

    GameObject* root = e.CreateObject("Entry");
    root->SetTag("Button");
    root->SetLayer(3);
    root->SetLocalPosition(Vec3(1, 2, 0));
    root->SetLocalScale(Vec3(2, 2, 1));
    Light* light = root->AddComponent<Light>();
    light->count = 7;
    light->label = "north";
    light->mode = Mode::Steady;
    light->color = Color(0.25f, 0.5f, 0.75f, 1);
    // Bits 1 and 4 are set, so a mask that was cut down to a single layer would be noticed.
    light->mask = 0x12;
    light->probes = {Probe{Vec2(1, 1), 2}};
    auto* body = root->AddComponent<Rigidbody2D>();
    body->SetMass(3.5f);
    body->SetFreezeRotation(true);
    root->AddComponent<Unlisted>();
    // Created inactive: the copied child must be inactive too, with its component still disabled.
    GameObject* child = e.CreateObject("Lamp", root, false);
    Light* childLight = child->AddComponent<Light>();
    childLight->SetEnabled(false);
    childLight->speed = 4;
    Marker* marker = child->AddComponent<Marker>();
    marker->order = 9;

    // Set only now because both ends have to exist first. Root and child refer to different
    // things, so a reference that was redirected wrongly shows up in one of the checks.
    light->partner = Ref<Light>(childLight);         // inside: follows the copy
    light->target = ObjectRef(child);                // inside: follows the copy
    light->targets = {ObjectRef(child)};             // inside an array: kept as it is
    childLight->partner = Ref<Light>(outsideLight);  // outside: kept
    childLight->target = ObjectRef(outside);         // outside: kept

    GameObject* holder = e.CreateObject("Holder");
    // Takes the parent for the copy as its last argument; the other test passes null.
    GameObject* copy = scene::CopyObject(e, *root, holder);

    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, root);
    EXPECT_EQ(copy->Parent(), holder);
    EXPECT_EQ(copy->Name(), "Entry");
    EXPECT_EQ(copy->Tag(), "Button");
    EXPECT_EQ(copy->Layer(), 3);
    EXPECT_EQ(copy->LocalPosition(), Vec3(1, 2, 0));
    EXPECT_EQ(copy->LocalScale(), Vec3(2, 2, 1));
    // Copying goes through the registry, and Unlisted has no ENGINE_COMPONENT line, so the copy
    // lacks it while the source keeps it.
    EXPECT_EQ(copy->GetComponent<Unlisted>(), nullptr);

    Light* l = copy->GetComponent<Light>();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->count, 7);
    EXPECT_EQ(l->label, "north");
    EXPECT_EQ(l->mode, Mode::Steady);
    EXPECT_EQ(l->color, Color(0.25f, 0.5f, 0.75f, 1));
    EXPECT_EQ(l->mask, 0x12u);
    ASSERT_EQ(l->probes.size(), 1u);
    EXPECT_FLOAT_EQ(l->probes[0].radius, 2);
    auto* b = copy->GetComponent<Rigidbody2D>();
    ASSERT_NE(b, nullptr);
    EXPECT_FLOAT_EQ(b->Mass(), 3.5f);
    EXPECT_TRUE(b->FreezeRotation());

    ASSERT_EQ(copy->Children().size(), 1u);
    GameObject* c = copy->Children()[0];
    EXPECT_EQ(c->Name(), "Lamp");
    EXPECT_FALSE(c->ActiveSelf());
    Light* cl = c->GetComponent<Light>();
    ASSERT_NE(cl, nullptr);
    EXPECT_FALSE(cl->Enabled());
    EXPECT_FLOAT_EQ(cl->speed, 4);
    EXPECT_EQ(c->GetComponent<Marker>()->order, 9);

    // Compared by address: `cl` is the Light on the copied child, so a reference still pointing at
    // `childLight` would fail here.
    EXPECT_EQ(l->partner.Get(), cl);
    EXPECT_EQ(l->target.Get(), c);
    ASSERT_EQ(l->targets.size(), 1u);
    // `target` and `targets[0]` both named the source's child. The single field now names the
    // copied child `c`, while the array element still names the original.
    EXPECT_EQ(l->targets[0].Get(), child);
    EXPECT_EQ(cl->partner.Get(), outsideLight);
    EXPECT_EQ(cl->target.Get(), outside);

    // The source is untouched.
    EXPECT_EQ(light->partner.Get(), childLight);
    // Still one child, so the copy was not attached below its own source.
    EXPECT_EQ(root->Children().size(), 1u);
}

TEST(CopyObject, CallbacksRunOnceTheCopyIsComplete) {
    scene::RegisterBuiltinComponents();
    Engine e;
    e.AddSystem<PhysicsWorld>(e);
    GameObject* root = e.CreateObject("Root");
    root->AddComponent<Marker>()->order = 5;
    GameObject* copy = scene::CopyObject(e, *root, nullptr);
    Marker* m = copy->GetComponent<Marker>();
    ASSERT_NE(m, nullptr);
    // `created` is left out of Marker's Describe, so this 1 is not a copied value: it counts the
    // OnCreate of the copy itself, which ran before CopyObject returned.
    EXPECT_EQ(m->created, 1);
    EXPECT_EQ(m->order, 5);
}

}  // namespace
}  // namespace scenetest
