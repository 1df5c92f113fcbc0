#pragma once
// Shows the message stored under `key` in the player's language on the Text of its object
// (authored labels of the menus: the play button, the back-key hint, the toast).
#include <string>

#include "engine/core/core.h"
#include "engine/scene/scene.h"

class LocalizedText : public engine::Component {
  public:
    std::string key;

    void Start() override;

    static void Describe(engine::scene::FieldList<LocalizedText>& f) {
        f.Field("key", &LocalizedText::key);
    }
    void Validate(engine::scene::ValidationContext& ctx) const;
};

ENGINE_COMPONENT(LocalizedText);
