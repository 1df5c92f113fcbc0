#pragma once
// A level scene for the scenario tests: scene indexes 2 and up hold a GameManager with a
// LevelData of `carsNeeded` cars and the screen fader template; the fader is built from the
// real component on its own top-most canvas.
#include <memory>

#include "Game/Level/GameManager.h"
#include "Game/Level/LevelData.h"
#include "ViruVeveva/ScreenFader.h"
#include "engine/ui/ui.h"
#include "level_fixture.h"

namespace level_test {

/// The screen fader's hierarchy: an overlay canvas with the full-screen cover image.
class FaderTemplate : public engine::Template {
  public:
    engine::GameObject* Build(engine::Engine& e, engine::GameObject* parent) const override {
        engine::GameObject* root = e.CreateObject("ScreenFader", parent);
        root->AddComponent<engine::ui::Canvas>()->sortingOrder = 1000;
        engine::GameObject* cover = e.CreateObject("Fader", root);
        cover->AddComponent<engine::ui::RectTransform>()->Stretch();
        auto* image = cover->AddComponent<engine::ui::Image>();
        image->color = {0, 0, 0, 0};
        image->raycastTarget = false;
        auto* fader = cover->AddComponent<ViruVeveva::ScreenFader>();
        for (const char* name : {"White", "Purple", "Green", "Orange"}) {
            auto sprite = std::make_shared<engine::render::Sprite>();
            sprite->name = name;
            fader->FadeImages.push_back(sprite);
        }
        return root;
    }
    const std::string& Name() const override { return name; }

  private:
    std::string name = "ScreenFader";
};

class LevelWorld : public World {
  public:
    explicit LevelWorld(int sceneCount = 6, int carsNeeded = 5) : World(sceneCount) {
        level = std::make_shared<Veloran::LevelData>();
        level->Location = "City_Test";
        level->CarNeeded = carsNeeded;
        build = [this](engine::Engine& e, int index) {
            ++builds;
            if (onBuild) onBuild(index);
            if (index < 2) return;
            engine::GameObject* o = e.CreateObject("GameManager");
            auto* gm = o->AddComponent<Veloran::GameManager>();
            gm->levelData = level;
            gm->ScreenFaderTemplate = faderTemplate;
        };
    }

    /// Loads a scene at once and runs its first frame.
    Veloran::GameManager& Enter(int sceneIndex) {
        engine.LoadSceneNow(sceneIndex);
        driver.Step();
        return *Veloran::GameManager::Instance();
    }

    std::shared_ptr<Veloran::LevelData> level;
    std::shared_ptr<const engine::Template> faderTemplate = std::make_shared<FaderTemplate>();
    std::function<void(int)> onBuild;
    int builds = 0;
};

}  // namespace level_test
