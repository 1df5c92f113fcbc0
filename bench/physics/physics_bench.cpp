// Physics cost of a busy level: N cars (dynamic 0.9 x 0.45 boxes) steered every step, one
// static 3 x 3 trigger area per 5 cars, about 12 square units of road per car, one r = 0.5
// area query per car per step, 50 steps a second.
//   BM_RawBox2D/N       the same work written directly against Box2D
//   BM_EnginePhysics/N  engine objects and components, the engine's query and event delivery
// One iteration is an episode of kSteps fixed steps from a freshly built scene (built outside
// the timing), so both variants simulate exactly the same thing whatever the iteration count;
// the "step" counter gives the time of one fixed step.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/physics/physics.h"

namespace {

// Length of one step in seconds. The raw scene passes it to world.Step and the engine scene to
// Frame, so both advance by the same amount and their times can be compared.
constexpr float kDt = 0.02f;
constexpr float kSpeed = 3.0f;
constexpr float kQueryRadius = 0.5f;
constexpr int kSteps = 100;

// headings runs parallel to cars: entry i of both belongs to car i.
struct Layout {
    float side = 0;
    std::vector<b2Vec2> cars, headings, areas;
};

// Cars on a jittered grid with fixed pseudo-random headings; areas on their own grid.
Layout MakeLayout(int n) {
    Layout l;
    // Gives each car 12 square units. For n = 100 the side is sqrt(1200) = 34.64, perRow is 10 and
    // a cell is 3.46 wide, with car i at the centre of its cell. n must be at least 1, as perRow
    // is a divisor.
    l.side = std::sqrt(12.0f * static_cast<float>(n));
    const int perRow = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(n))));
    const float cell = l.side / static_cast<float>(perRow);
    // The seed is fixed, so every call with the same n returns the same layout, and both variants
    // start from equal scenes.
    uint32_t seed = 12345;
    auto rnd = [&] {
        seed = seed * 1664525u + 1013904223u;
        // The low 8 bits are dropped. The 24 that remain fit a float exactly, so the result is at
        // least 0 and stays below 1.
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    for (int i = 0; i < n; ++i) {
        const float x = (static_cast<float>(i % perRow) + 0.5f) * cell;
        const float y = (static_cast<float>(i / perRow) + 0.5f) * cell;
        l.cars.emplace_back(x, y);
        const float a = rnd() * 6.2831853f;
        l.headings.emplace_back(std::cos(a), std::sin(a));
    }
    // At least one area, even below five cars. For n = 100 there are 20 areas in rows of 5 with
    // cells of 6.93, so the 3 x 3 boxes do not overlap.
    const int areas = std::max(1, n / 5);
    const int areaRow = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(areas))));
    const float areaCell = l.side / static_cast<float>(areaRow);
    for (int i = 0; i < areas; ++i)
        l.areas.emplace_back((static_cast<float>(i % areaRow) + 0.3f) * areaCell,
                             (static_cast<float>(i / areaRow) + 0.7f) * areaCell);
    return l;
}

// Keeps a car inside the square: its heading turns back at the edges.
b2Vec2 Steer(b2Vec2 pos, b2Vec2& heading, float side) {
    // Turns only a heading that points outward. A car at x = -0.1 with heading.x = -0.5 gets 0.5
    // and keeps it if it is still outside on the next step; testing the position alone would flip
    // it back. The new heading is stored through the reference.
    if ((pos.x < 0 && heading.x < 0) || (pos.x > side && heading.x > 0)) heading.x = -heading.x;
    if ((pos.y < 0 && heading.y < 0) || (pos.y > side && heading.y > 0)) heading.y = -heading.y;
    return kSpeed * heading;
}

// ---- raw Box2D ----------------------------------------------------------------------------------

struct RawListener : b2ContactListener {
    // Contacts are recorded while world.Step runs and counted by RawScene::Step afterwards. The
    // fixture pointers stay valid because no body is destroyed during an episode.
    struct Event {
        b2Fixture* a;
        b2Fixture* b;
        bool enter;
    };
    std::vector<Event> events;
    void BeginContact(b2Contact* c) override {
        events.push_back({c->GetFixtureA(), c->GetFixtureB(), true});
    }
    void EndContact(b2Contact* c) override {
        // Only the end of an overlap with a sensor is recorded. Counts therefore go up and down
        // for areas but only up for contacts between cars, as in Driver, which has no handler for
        // the end of a contact.
        if (c->GetFixtureA()->IsSensor() || c->GetFixtureB()->IsSensor())
            events.push_back({c->GetFixtureA(), c->GetFixtureB(), false});
    }
};

struct RawQuery : b2QueryCallback {
    b2CircleShape circle;
    b2Transform identity;
    uint16 mask = 0;
    std::vector<b2Fixture*> hits;
    bool ReportFixture(b2Fixture* f) override {
        // QueryAABB reports candidates by bounding box, so the exact circle test is still needed.
        // The cheaper mask test comes first and drops the areas, which keep Box2D's default
        // category 1.
        if ((f->GetFilterData().categoryBits & mask) &&
            b2TestOverlap(&circle, 0, f->GetShape(), 0, identity, f->GetBody()->GetTransform()))
            hits.push_back(f);
        // Returning true keeps the query going; false would end it at the first fixture.
        return true;
    }
};

struct RawScene {
    Layout l;
    b2World world{b2Vec2(0, 0)};
    RawListener listener;
    std::vector<b2Body*> cars;
    std::vector<int> counts;
    RawQuery q;
    size_t found = 0;

    explicit RawScene(int n) : l(MakeLayout(n)), counts(static_cast<size_t>(n), 0) {
        world.SetContactListener(&listener);
        for (int i = 0; i < n; ++i) {
            b2BodyDef bd;
            bd.type = b2_dynamicBody;
            bd.position = l.cars[static_cast<size_t>(i)];
            bd.angularDamping = 0.05f;  // the engine's default angular drag
            b2Body* b = world.CreateBody(&bd);
            b2PolygonShape box;
            // SetAsBox takes half extents, so this is the 0.9 x 0.45 box.
            box.SetAsBox(0.45f, 0.225f);
            b2FixtureDef fd;
            fd.shape = &box;
            fd.density = 1;
            fd.friction = 0.4f;
            fd.filter.categoryBits = 2;
            // Stores the index plus one, which leaves 0 to mean "not a car" for the areas. Step
            // subtracts the one again.
            fd.userData.pointer = static_cast<uintptr_t>(i) + 1;
            b->CreateFixture(&fd);
            b2MassData md;
            b->GetMassData(&md);
            md.I /= md.mass;  // a mass of 1, as the engine's default
            md.mass = 1;
            b->SetMassData(&md);
            cars.push_back(b);
        }
        for (b2Vec2 p : l.areas) {
            b2BodyDef bd;
            bd.position = p;
            b2Body* b = world.CreateBody(&bd);
            b2PolygonShape box;
            box.SetAsBox(1.5f, 1.5f);
            b2FixtureDef fd;
            fd.shape = &box;
            fd.isSensor = true;
            b->CreateFixture(&fd);
        }
        // b2Transform's default constructor sets nothing. Identity is right here because the
        // circle's centre is given in world coordinates.
        q.identity.SetIdentity();
        q.circle.m_radius = kQueryRadius;
        q.mask = 2;
    }

    void Step() {
        const size_t n = cars.size();
        for (size_t i = 0; i < n; ++i) {
            b2Body* b = cars[i];
            // Replaces the velocity on every step, so a push from a collision changes a car's
            // course for one step at most. Its rotation is left to the simulation.
            b->SetLinearVelocity(Steer(b->GetPosition(), l.headings[i], l.side));
            // The centre turns with the car and lies 0.45 ahead of its front edge. With a radius
            // of 0.5 the circle also reaches the car's own box, so found includes one hit per car
            // for itself.
            q.circle.m_p = b->GetWorldPoint(b2Vec2(0.9f, 0));
            q.hits.clear();
            b2AABB box;
            box.lowerBound = q.circle.m_p - b2Vec2(kQueryRadius, kQueryRadius);
            box.upperBound = q.circle.m_p + b2Vec2(kQueryRadius, kQueryRadius);
            world.QueryAABB(&q, box);
            found += q.hits.size();
        }
        world.Step(kDt, 8, 3);
        // A contact between two cars changes both their counts; one between a car and an area
        // changes only the car's, as the area's id is 0.
        for (const auto& e : listener.events)
            for (b2Fixture* f : {e.a, e.b})
                if (uintptr_t id = f->GetUserData().pointer) counts[id - 1] += e.enter ? 1 : -1;
        // Without this, old events would be counted again on the next step. The vector keeps its
        // capacity for reuse.
        listener.events.clear();
    }
};

void BM_RawBox2D(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<RawScene>(n);
        state.ResumeTiming();
        for (int s = 0; s < kSteps; ++s) scene->Step();
        benchmark::DoNotOptimize(scene->found);
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
    // Inverted rate: elapsed time divided by all steps. 10 iterations make 1000 steps, so 2 s in
    // total would show as 2 ms.
    state.counters["step"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kSteps,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// ---- engine -------------------------------------------------------------------------------------

class Driver : public engine::Component {
  public:
    // scratch and found are held by reference and shared by all drivers, so both must outlive the
    // engine. Sharing one result vector lets its storage be reused between queries.
    Driver(b2Vec2 h, float s, std::vector<engine::physics::Collider2D*>& scratch, size_t& found)
        : heading(h), side(s), hits(scratch), total(found) {}
    // Looked up once to spare FixedUpdate a search on every step. FixedUpdate uses it without a
    // null check, so a Driver needs a Rigidbody2D on its object.
    void OnCreate() override { body = GetComponent<engine::physics::Rigidbody2D>(); }
    void FixedUpdate() override {
        engine::physics::Rigidbody2D* rb = body.Get();
        engine::Vec2 p = rb->Position();
        b2Vec2 v = Steer(b2Vec2(p.x, p.y), heading, side);
        rb->SetVelocity({v.x, v.y});
        engine::Vec2 front = Object().TransformPoint(engine::Vec3(0.9f, 0, 0)).XY();
        total += static_cast<size_t>(
            engine::physics::Physics().OverlapCircleAll(front, kQueryRadius, mask, hits));
    }
    void OnTriggerEnter(engine::physics::Collider2D&) override { ++inside; }
    void OnTriggerLeave(engine::physics::Collider2D&) override { --inside; }
    void OnContactEnter(const engine::physics::Contact2D&) override { ++contacts; }
    engine::physics::LayerMask mask;

  private:
    engine::Ref<engine::physics::Rigidbody2D> body;
    b2Vec2 heading;
    float side;
    std::vector<engine::physics::Collider2D*>& hits;
    size_t& total;
    int inside = 0, contacts = 0;
};

// Builds the scene into a fresh engine.
std::unique_ptr<engine::Engine> BuildEngineScene(const Layout& l,
                                                 std::vector<engine::physics::Collider2D*>& scratch,
                                                 size_t& found) {
    auto e = std::make_unique<engine::Engine>();
    e->AddSystem<engine::physics::PhysicsWorld>(*e);
    engine::physics::PhysicsSettings::Load(std::string(VELORAN_CONTENT_DIR) +
                                           "/ProjectSettings/physics.json");
    const int carLayer = engine::physics::NameToLayer("CarCollisionLayer1");
    for (size_t i = 0; i < l.cars.size(); ++i) {
        engine::GameObject* car = e->CreateObject("car");
        car->SetTag("Vehicle");
        car->SetLayer(carLayer);
        car->SetPosition(engine::Vec2{l.cars[i].x, l.cars[i].y});
        car->AddComponent<engine::physics::Rigidbody2D>();
        car->AddComponent<engine::physics::BoxCollider2D>(engine::Vec2{0.9f, 0.45f});
        // The mask is set only after AddComponent returns, so OnCreate must not rely on it.
        // FixedUpdate is its only reader.
        car->AddComponent<Driver>(l.headings[i], l.side, scratch, found)->mask =
            engine::physics::LayerMask::Of(carLayer);
    }
    for (b2Vec2 p : l.areas) {
        engine::GameObject* area = e->CreateObject("area");
        area->SetPosition(engine::Vec2{p.x, p.y});
        area->AddComponent<engine::physics::BoxCollider2D>(engine::Vec2{3, 3})->SetIsTrigger(true);
    }
    e->Frame(0);  // first-frame calls
    return e;
}

void BM_EnginePhysics(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    // One constant layout serves all episodes. Each Driver turns its own copy of the heading, so
    // every episode starts alike.
    const Layout l = MakeLayout(n);
    std::vector<engine::physics::Collider2D*> scratch;
    size_t found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto e = BuildEngineScene(l, scratch, found);
        state.ResumeTiming();
        for (int s = 0; s < kSteps; ++s) e->Frame(kDt);
        state.PauseTiming();
        // Destroys the engine outside the timing and while scratch and found, which its drivers
        // refer to, still exist.
        e.reset();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(found);
    state.counters["step"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kSteps,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The square grows with n, from a side of 34.6 for 100 cars to 154.9 for 2000, so the density
// stays the same and only the scale changes.
BENCHMARK(BM_RawBox2D)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnginePhysics)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
