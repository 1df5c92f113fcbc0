#pragma once
// Decides when each of a group of extra vehicles may run. The vehicles are this object's own
// and its active descendants' IVehicleMove components, taken over at creation so that none
// schedules itself. At fixed random intervals one decision is made: in the default mode the
// first free vehicle runs (none while all are busy); with SpawnAlternate the vehicles run
// strictly in turn.
#include <memory>
#include <vector>

#include "Game/ExtraVehicles/IVehicleMove.h"
#include "ViruVeveva/Helper.h"
#include "engine/core/core.h"
#include "engine/scene/scene.h"

namespace Veloran {

class ControlExtraVehicleSpawn : public engine::Behaviour {
  public:
    // ---- authored ----
    /// Seconds between two scheduling decisions, drawn anew each time.
    ViruVeveva::Helper::Range TimeDelayRange{10, 20};
    /// Run the vehicles strictly in turn instead of the first free one.
    bool SpawnAlternate = false;
    /// Make copies of the first vehicle at creation.
    bool CreateCopy = false;
    int copiesCount = 1;
    /// The template the copies are built from (the first vehicle's own template); a live
    /// object cannot be copied, so CreateCopy needs it.
    std::shared_ptr<const engine::Template> CopyTemplate;

    /// One scheduling decision, then the next one is timed.
    void StartSpawing();
    float RandomTime() const { return TimeDelayRange.Random(); }

    /// The controlled vehicles in order (vehicles that have gone are skipped).
    std::vector<VehicleUtilites::IVehicleMove*> Controlled() const;
    int NextSpawnIndex() const { return _nextSpawnIndex; }

    void OnCreate() override;
    void Start() override;

    static void Describe(engine::scene::FieldList<ControlExtraVehicleSpawn>& f) {
        f.Field("TimeDelayRange", &ControlExtraVehicleSpawn::TimeDelayRange);
        f.Field("SpawnAlternate", &ControlExtraVehicleSpawn::SpawnAlternate);
        f.Field("CreateCopy", &ControlExtraVehicleSpawn::CreateCopy);
        f.Field("copiesCount", &ControlExtraVehicleSpawn::copiesCount);
        f.Field("CopyTemplate", &ControlExtraVehicleSpawn::CopyTemplate);
    }
    void Validate(engine::scene::ValidationContext& ctx) const;

  private:
    void MakeCopies();
    static VehicleUtilites::IVehicleMove* AsVehicle(const engine::Ref<engine::Component>& ref);

    std::vector<engine::Ref<engine::Component>> _toControl;
    int _nextSpawnIndex = 0;
    bool collected = false;
};

}  // namespace Veloran
