#pragma once
// A small sprite-like component for the tests: it keeps what the animation tracks and tweens
// write into it.
#include <string>

#include "engine/anim/anim.h"

namespace animtest {

class TestSprite : public engine::Component,
                   public engine::anim::ColorTarget,
                   public engine::anim::SpriteTarget,
                   public engine::anim::FloatPropertyTarget {
  public:
    engine::Color GetColor() const override { return color; }
    void SetColor(engine::Color c) override {
        color = c;
        ++colorWrites;
    }
    void SetSprite(const std::string& name) override {
        sprite = name;
        ++spriteWrites;
    }
    float GetFloat(std::string_view property) const override {
        return property == "_Blur" ? blur : 0.0f;
    }
    void SetFloat(std::string_view property, float value) override {
        if (property == "_Blur") blur = value;
    }

    engine::Color color;
    std::string sprite;
    float blur = 0;
    int colorWrites = 0;
    int spriteWrites = 0;
};

}  // namespace animtest
