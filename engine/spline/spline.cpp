// Centripetal Catmull-Rom curve with an arc-length table.
#include "engine/spline/spline.h"

#include <algorithm>
#include <cmath>

namespace engine::spline {

namespace {

// Evaluates a smooth curve through control points and measures it, so that callers can ask for
// positions by share of length. Setters only mark the length table stale; a query calls
// EnsureTable, which rebuilds it through Build when the points or the transform changed. ParamAt
// then turns a length fraction into a curve parameter, and AtParam turns that into a world point
// through EvalLocal. ParamAt reads the table as it stands, so EnsureTable has to run before it.
float Knot(Vec3 a, Vec3 b) {
    // Centripetal parameterisation: the square root of the chord length. Coincident points get
    // a tiny interval so the divisions below stay finite.
    return std::max(std::sqrt((b - a).Length()), 1e-3f);
}

Vec3 Mix(Vec3 a, Vec3 b, float ta, float tb, float t) {
    // The weight may leave 0..1: EvalLocal evaluates a1 past its own interval and a3 before it, so
    // this extrapolates as well. The interval must not be empty, which the minimum in Knot
    // ensures.
    float w = (t - ta) / (tb - ta);
    return a * (1 - w) + b * w;
}

}  // namespace

Spline::Spline(std::vector<Vec3> pts, bool isClosed) : Points(std::move(pts)), IsClosed(isClosed) {}

void Spline::SetControlPoints(std::vector<Vec3> pts, bool isClosed) {
    Points = std::move(pts);
    IsClosed = isClosed;
    dirty = true;
}

void Spline::SetClosed(bool c) {
    IsClosed = c;
    dirty = true;
}

void Spline::SetSamplesPerSegment(int n) {
    // At least one sample, because Build and ParamAt divide by this count.
    samplesPerSegment = std::max(n, 1);
    dirty = true;
}

void Spline::OnCreate() {
    dirty = true;
}

size_t Spline::SegmentCount() const {
    if (Points.size() < 2) return 0;
    // A closed curve has one more segment, from the last point back to the first: 4 points give 4
    // segments closed and 3 open.
    return IsClosed ? Points.size() : Points.size() - 1;
}

Vec3 Spline::EvalLocal(size_t seg, float u) const {
    const size_t n = Points.size();
    auto at = [&](long i) -> Vec3 {
        // Adding n before the second modulo brings negative indices into range: with 4 points, -1
        // becomes 3.
        if (IsClosed)
            return Points[static_cast<size_t>((i % static_cast<long>(n) + static_cast<long>(n)) %
                                              static_cast<long>(n))];
        if (i < 0) return Points[0] * 2 - Points[1];  // mirrored end points of an open curve
        if (i >= static_cast<long>(n)) return Points[n - 1] * 2 - Points[n - 2];
        return Points[static_cast<size_t>(i)];
    };
    const long i = static_cast<long>(seg);
    Vec3 p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
    float t0 = 0;
    float t1 = t0 + Knot(p0, p1);
    float t2 = t1 + Knot(p1, p2);
    float t3 = t2 + Knot(p2, p3);
    // Maps u in 0..1 onto the middle knot interval, so u = 0 gives p1 and u = 1 gives p2; p0 and
    // p3 only shape the tangents.
    float t = t1 + (t2 - t1) * u;
    Vec3 a1 = Mix(p0, p1, t0, t1, t);
    Vec3 a2 = Mix(p1, p2, t1, t2, t);
    Vec3 a3 = Mix(p2, p3, t2, t3, t);
    Vec3 b1 = Mix(a1, a2, t0, t2, t);
    Vec3 b2 = Mix(a2, a3, t1, t3, t);
    return Mix(b1, b2, t1, t2, t);
}

Vec3 Spline::AtParam(float s) const {
    const size_t segs = SegmentCount();
    s = std::clamp(s, 0.0f, static_cast<float>(segs));
    // The curve's end belongs to the last segment: with 3 segments, s = 3 is evaluated as segment
    // 2 at u = 1. At least one segment is required, since segs - 1 would wrap around at zero.
    size_t seg = std::min(static_cast<size_t>(s), segs - 1);
    Vec3 local = EvalLocal(seg, s - static_cast<float>(seg));
    return Object().TransformPoint(local);
}

void Spline::Build() const {
    const size_t segs = SegmentCount();
    // One extra entry holds the end point: 3 segments at 64 samples give 193 entries.
    const size_t samples = segs * static_cast<size_t>(samplesPerSegment) + 1;
    cumulative.resize(samples);
    cumulative[0] = 0;
    Vec3 prev = AtParam(0);
    for (size_t i = 1; i < samples; ++i) {
        Vec3 p = AtParam(static_cast<float>(i) / static_cast<float>(samplesPerSegment));
        cumulative[i] = cumulative[i - 1] + (p - prev).Length();
        prev = p;
    }
    length = cumulative.back();
    dirty = false;
    // Lengths are summed between world points, so they hold just for this transform; EnsureTable
    // compares the version to notice a move.
    builtVersion = Object().TransformVersion();
}

void Spline::EnsureTable() const {
    // Fewer than two points leave no table to build, and Build would call AtParam without a
    // segment.
    if (SegmentCount() == 0) {
        cumulative.clear();
        length = 0;
        return;
    }
    if (dirty || builtVersion != Object().TransformVersion()) Build();
}

float Spline::RecomputeLength() {
    // Points and IsClosed can be edited directly without setting the flag, so the rebuild is
    // forced here.
    dirty = true;
    EnsureTable();
    return length;
}

float Spline::Length() const {
    EnsureTable();
    return length;
}

float Spline::ParamAt(float fraction) const {
    if (IsClosed)
        fraction -= std::floor(fraction);
    else
        fraction = Mathf::Clamp01(fraction);
    const float target = fraction * length;
    // Finds the first sample beyond the target length, so the target lies between it and the
    // sample before. A target at the full length finds none and answers the curve's end.
    auto it = std::upper_bound(cumulative.begin(), cumulative.end(), target);
    size_t hi = static_cast<size_t>(it - cumulative.begin());
    if (hi >= cumulative.size()) return static_cast<float>(SegmentCount());
    if (hi == 0) return 0;
    size_t lo = hi - 1;
    float span = cumulative[hi] - cumulative[lo];
    // Linear interpolation between the samples: lengths 10 and 14 with target 11 give w = 0.25.
    float w = span > 0 ? (target - cumulative[lo]) / span : 0;
    return (static_cast<float>(lo) + w) / static_cast<float>(samplesPerSegment);
}

Vec3 Spline::GetPosition(float fraction) const {
    if (Points.empty()) return Object().Position();
    if (Points.size() == 1) return Object().TransformPoint(Points[0]);
    EnsureTable();
    return AtParam(ParamAt(fraction));
}

Vec2 Spline::GetDirection(float fraction) const {
    if (Points.size() < 2) return Object().Right();
    EnsureTable();
    const float segs = static_cast<float>(SegmentCount());
    const float h = 1e-3f;
    float s = ParamAt(fraction);
    // The direction is a difference across a small parameter step. At the ends of an open curve it
    // becomes one-sided, because the clamp below cuts off one half.
    float a = s - h, b = s + h;
    if (IsClosed) {
        // Wrap around the seam so the direction at 0 and 1 agree.
        auto wrap = [&](float x) { return x < 0 ? x + segs : (x > segs ? x - segs : x); };
        a = wrap(a);
        b = wrap(b);
    } else {
        a = std::max(a, 0.0f);
        b = std::min(b, segs);
    }
    Vec3 d = AtParam(b) - AtParam(a);
    Vec2 dir = d.XY().Normalized();
    // A curve that stands still in x and y here, for example one running along z, has no 2D
    // direction and falls back on the object's right.
    return dir == Vec2{} ? Object().Right() : dir;
}

float Spline::ClosestPointFraction(Vec3 worldPos, int divisions) const {
    if (Points.size() < 2) return 0;
    EnsureTable();
    divisions = std::max(divisions, 1);
    auto dist = [&](float f) {
        Vec3 d = GetPosition(f) - worldPos;
        return d.x * d.x + d.y * d.y + d.z * d.z;
    };
    const float step = 1.0f / static_cast<float>(divisions);
    int best = 0;
    float bestD = dist(0);
    for (int i = 1; i <= divisions; ++i) {
        float d = dist(static_cast<float>(i) * step);
        if (d < bestD) bestD = d, best = i;
    }
    // Golden-section refinement between the neighbours of the best sample.
    float lo = std::max(0.0f, static_cast<float>(best - 1) * step);
    float hi = std::min(1.0f, static_cast<float>(best + 1) * step);
    // With this ratio one of the two probes can be reused after each cut, so a pass needs just one
    // new distance. 24 passes shrink the bracket to about a hundred-thousandth of its width.
    const float g = 0.6180339887f;
    float x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo);
    float d1 = dist(x1), d2 = dist(x2);
    for (int it = 0; it < 24; ++it) {
        if (d1 < d2) {
            hi = x2, x2 = x1, d2 = d1;
            x1 = hi - g * (hi - lo);
            d1 = dist(x1);
        } else {
            lo = x1, x1 = x2, d1 = d2;
            x2 = lo + g * (hi - lo);
            d2 = dist(x2);
        }
    }
    float f = 0.5f * (lo + hi);
    // The bracket may hold several minima, so the refined fraction is used only when it is no
    // worse than the best sample.
    return dist(f) <= bestD ? f : static_cast<float>(best) * step;
}

}  // namespace engine::spline
