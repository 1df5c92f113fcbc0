#pragma once
// Authoring hints for editors: a min-max slider on a Range field, and an expandable reference.
// They carry data only; nothing reads them at run time.
#include <optional>
#include <string>

namespace ViruVeveva {

struct MinMaxAttribute {
    std::string minName = "$Min";
    std::optional<float> max;
    float min = 0;

    explicit MinMaxAttribute(std::string minName_ = "$Min") : minName(std::move(minName_)) {}
    MinMaxAttribute(float max_, std::string minName_ = "$Min")
        : minName(std::move(minName_)), max(max_), min(0) {}
    MinMaxAttribute(float min_, float max_, std::string minName_ = "$Min")
        : minName(std::move(minName_)), max(max_), min(min_) {}
};

struct ExpandableAttribute {};

}  // namespace ViruVeveva
