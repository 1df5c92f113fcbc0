#pragma once
// A smooth curve through control points, as a component.
//
// The control points are authored in the local space of the spline's object; queries answer in
// world space. The curve is a centripetal Catmull-Rom spline (it passes through every point and
// makes no loops or cusps inside a segment), open or closed. Positions are asked for by a
// fraction of the curve's length (0 = start, 1 = end), evenly spread by arc length through a
// table of sampled lengths. The table is rebuilt when the points change, on RecomputeLength,
// and whenever the object (or a parent) has moved since the last build.
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine::spline {

class Spline : public Component {
  public:
    Spline() = default;
    explicit Spline(std::vector<Vec3> points, bool closed = false);

    void SetControlPoints(std::vector<Vec3> points, bool closed = false);
    const std::vector<Vec3>& ControlPoints() const { return Points; }
    bool Closed() const { return IsClosed; }
    void SetClosed(bool c);
    /// Arc-length samples per segment (default 64; more gives a finer length table).
    void SetSamplesPerSegment(int n);

    /// Rebuilds the length table from the current points and transform; answers the length.
    float RecomputeLength();
    /// World length of the curve.
    float Length() const;
    /// World position at a fraction of the length (clamped to 0..1 on an open curve, wrapped on
    /// a closed one). No points: the object's position; one point: that point.
    Vec3 GetPosition(float fraction) const;
    /// Unit world direction of travel at a fraction of the length.
    Vec2 GetDirection(float fraction) const;
    /// Fraction (0..1) of the curve point nearest to `worldPos`: the curve is sampled at
    /// `divisions` + 1 evenly spaced fractions, then the best sample is refined between its
    /// neighbours.
    float ClosestPointFraction(Vec3 worldPos, int divisions = 100) const;

    void OnCreate() override;

    // Authored fields (scene files write them before OnCreate). Code that changes them
    // directly afterwards calls RecomputeLength; SetControlPoints does that by itself.
    std::vector<Vec3> Points;  // local space of the object
    bool IsClosed = false;

  private:
    size_t SegmentCount() const;
    Vec3 EvalLocal(size_t segment, float u) const;
    /// World point at a curve parameter s in [0, SegmentCount()].
    Vec3 AtParam(float s) const;
    /// Curve parameter at a fraction of the length.
    float ParamAt(float fraction) const;
    void EnsureTable() const;
    void Build() const;

    int samplesPerSegment = 64;
    mutable std::vector<float> cumulative;  // length up to sample i (i / samplesPerSegment = s)
    mutable float length = 0;
    mutable bool dirty = true;
    mutable uint32_t builtVersion = 0;
};

}  // namespace engine::spline
