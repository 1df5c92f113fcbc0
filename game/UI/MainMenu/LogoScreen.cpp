/*
 * Start hides the loading image and hands over to the Run coroutine, which fades the image in from
 * clear to white and starts the asynchronous load of the main menu. The load handle stays in
 * loadLevel, and its activation flag decides when the loaded scene may take over.
 */
#include "UI/MainMenu/LogoScreen.h"

#include "Game/Level/SceneLoader.h"
#include "ViruVeveva/Helper.h"
#include "engine/core/log.h"
#include "engine/platform/platform.h"

namespace Veloran {

namespace {
constexpr const char* UsingCloudKey = "UsingCloud";
}

void LogoScreen::Start() {
    if (engine::ui::Image* img = Loading.Get()) img->Object().SetActive(false);
    StartRoutine(Run());
}

engine::Routine LogoScreen::Run() {
    if (engine::ui::Image* img = Loading.Get()) {
        img->color = _clear;
        img->Object().SetActive(true);
        // The fade goes on after this block has ended, so its callbacks hold a Ref and test it on
        // each use instead of keeping the raw pointer.
        engine::Ref<engine::ui::Image> ref(img);
        ViruVeveva::Helper::ChangeColor([ref] { return ref ? ref->color : _clear; },
                                        [ref](engine::Color c) {
                                            if (engine::ui::Image* x = ref.Get()) x->color = c;
                                        },
                                        {1, 1, 1, 1}, FadeTime, {},
                                        [ref] { return static_cast<bool>(ref); });
    }
    loadLevel = SceneLoader::LoadSceneAsync(SceneLoader::MainMenuIndex);
    if (!loadLevel) {
        engine::Log::Error("LogoScreen: the main-menu scene could not be loaded");
        co_return;
    }
    // With the cloud save switched off there is nothing to wait for.
    const bool cloudOff = engine::platform::Preferences::HasKey(UsingCloudKey) &&
                          engine::platform::Preferences::GetInt(UsingCloudKey, 1) == 0;
    // Only a stored 0 gives true here; a missing key or another value holds the scene back until
    // the wait below is over.
    loadLevel->SetAllowActivation(cloudOff);
    co_await engine::Wait::Seconds(WaitTime);
    loadLevel->SetAllowActivation(true);
}

}  // namespace Veloran
