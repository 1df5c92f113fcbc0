// Level data: any text either gives a level (bad fields logged and left at their defaults,
// templates looked up in the packaged content) or is refused with a reason.
#include "Game/Level/LevelData.h"
#include "engine/core/core.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    engine::scene::RegisterBuiltinComponents();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Templates the level names are compiled against the sprites of an engine.
    static engine::Engine* running = new engine::Engine();
    (void)running;
    static engine::scene::Content* content = new engine::scene::Content(VELORAN_CONTENT_DIR);
    std::string error;
    auto level = Veloran::LevelData::Parse(*content, fuzz::AsText(data, size), "fuzz", error);
    if (!level) {
        fuzz::Check(!error.empty(), "a refused level data text gives a reason");
        return 0;
    }
    fuzz::Check(level->CarNeeded >= 1, "a level needs at least one car");
    fuzz::Check(!level->Goal().empty(), "a level has a goal text");
    return 0;
}
