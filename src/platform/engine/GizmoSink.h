#pragma once

#include <vector>

#include "platform/math/Color.h"
#include "platform/math/Vector3.h"

namespace velmora {

/// Editor drawing: records the lines and wire spheres that components draw, each in the colour set last.
class GizmoSink {
public:
    struct Line {
        Vector3 from;
        Vector3 to;
        Color color;
    };
    struct Sphere {
        Vector3 center;
        float radius;
        Color color;
    };

    void SetColor(Color color) { color_ = color; }
    Color color() const { return color_; }
    void DrawLine(Vector3 from, Vector3 to) { lines_.push_back({from, to, color_}); }
    void DrawWireSphere(Vector3 center, float radius) { spheres_.push_back({center, radius, color_}); }

    const std::vector<Line>& lines() const { return lines_; }
    const std::vector<Sphere>& spheres() const { return spheres_; }
    void Clear() {
        lines_.clear();
        spheres_.clear();
    }

private:
    Color color_ = Color::White();
    std::vector<Line> lines_;
    std::vector<Sphere> spheres_;
};

}  // namespace velmora
