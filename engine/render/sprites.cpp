// Sprites defined as vector shapes in JSON, rasterized once with anti-aliasing.
//
// A definition:
//   { "size": [w, h],             world units of the sprite
//     "pivot": [0.5, 0.5],        0..1 from the bottom left
//     "pixelsPerUnit": 64,        raster density before the library's raster scale
//     "shapes": [ shape, ... ] }  painted in order, each over the ones before
// Shape coordinates are world units from the sprite's bottom-left corner, y up:
//   { "type": "rect", "center": [x, y], "size": [w, h], "radius": r (optional, rounds corners) }
//   { "type": "circle", "center": [x, y], "radius": r }
//   { "type": "polygon", "points": [[x, y], ...] }                       (even-odd fill)
//   { "type": "polyline", "points": [[x, y], ...], "width": w, "closed": false }
// Every shape takes a paint, "fill": "#rrggbb" | "#rrggbbaa" | {"from": [x, y], "to": [x, y],
// "colors": ["#..", "#.."]} (a linear gradient), and optionally "outline": {"color": "#..",
// "width": w} drawn centred on its edge.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/engine.h"
#include "engine/core/json.h"
#include "engine/platform/platform.h"
#include "engine/render/render.h"

namespace engine::render {

namespace {

using json = nlohmann::json;

struct Paint {
    bool gradient = false;
    Color color = Color::White();
    // Ends of the gradient axis, in the same bottom-up pixel space as the shapes.
    Vec2 from, to;  // pixels
    std::vector<Color> stops;

    // Projects the point onto the axis and blends the two nearest stops, which are spaced evenly.
    // Points beyond either end take the end colour, and an axis of no length gives the first stop.
    Color At(Vec2 p) const {
        if (!gradient) return color;
        Vec2 d = to - from;
        float len2 = d.SqrLength();
        float t = len2 > 1e-6f ? Mathf::Clamp01(Vec2::Dot(p - from, d) / len2) : 0.0f;
        // Must come before the index arithmetic: with one stop, size() - 2 would wrap around.
        // ReadPaint already rejects an empty list.
        if (stops.size() == 1) return stops[0];
        float f = t * static_cast<float>(stops.size() - 1);
        // With three stops, t = 0.75 gives f = 1.5, so stops 1 and 2 are mixed half and half. At t
        // = 1, f is 2 but i is held at 1, so the blend ends exactly on stop 2.
        size_t i = std::min(static_cast<size_t>(f), stops.size() - 2);
        return Color::Lerp(stops[i], stops[i + 1], f - static_cast<float>(i));
    }
};

/// Premultiplied float canvas the shapes are painted into.
struct Canvas {
    int w, h;
    std::vector<float> px;  // r, g, b, a premultiplied
    Canvas(int w_, int h_) : w(w_), h(h_), px(static_cast<size_t>(w_) * h_ * 4, 0.0f) {}
    // Source-over blending on premultiplied values. Opaque red at coverage 0.5 on an empty pixel
    // gives r = 0.5, a = 0.5; opaque blue at 0.5 on top gives r = 0.25, b = 0.5, a = 0.75. The
    // caller must keep x and y inside the canvas.
    void Blend(int x, int y, Color c, float coverage) {
        float a = c.a * coverage;
        if (a <= 0) return;
        float* d = &px[(static_cast<size_t>(y) * w + x) * 4];
        float k = 1.0f - a;
        d[0] = c.r * a + d[0] * k;
        d[1] = c.g * a + d[1] * k;
        d[2] = c.b * a + d[2] * k;
        d[3] = a + d[3] * k;
    }
};

float SegmentDistance(Vec2 p, Vec2 a, Vec2 b) {
    Vec2 ab = b - a;
    float len2 = ab.SqrLength();
    // Clamping t makes points past an end measure to that end, which rounds the caps of polylines.
    // A segment of no length counts as the point a.
    float t = len2 > 1e-9f ? Mathf::Clamp01(Vec2::Dot(p - a, ab) / len2) : 0.0f;
    return (p - (a + ab * t)).Length();
}

/// A shape as a signed distance in pixels (negative inside) and its pixel bounds.
struct Shape {
    enum Kind { Rect, Circle, Polygon, Polyline } kind = Rect;
    Vec2 center, halfSize;
    // Both in pixels. The width is used by polylines alone; an outline's width is kept in Op
    // instead.
    float radius = 0, width = 0;
    std::vector<Vec2> points;
    bool closed = false;

    float Distance(Vec2 p) const {
        switch (kind) {
            case Rect: {
                // The corner radius cannot exceed half the shorter side; at that limit the ends
                // become half circles.
                float r = std::min(radius, std::min(halfSize.x, halfSize.y));
                float qx = std::fabs(p.x - center.x) - halfSize.x + r;
                float qy = std::fabs(p.y - center.y) - halfSize.y + r;
                float outside = Vec2{std::max(qx, 0.0f), std::max(qy, 0.0f)}.Length();
                // The first part measures outside the rectangle shrunk by r, the second inside it,
                // and r then grows it back. With half size (10, 5) and r = 2, a point 12 right of
                // the centre gives qx = 4, qy = -3 and distance 2; the centre itself gives -3 - 2
                // = -5.
                return outside + std::min(std::max(qx, qy), 0.0f) - r;
            }
            case Circle:
                return (p - center).Length() - radius;
            case Polygon: {
                float d = 1e30f;
                bool inside = false;
                size_t n = points.size();
                // j trails i by one and starts at the last point, so the closing edge is included
                // without repeating the first point.
                for (size_t i = 0, j = n - 1; i < n; j = i++) {
                    Vec2 a = points[j], b = points[i];
                    d = std::min(d, SegmentDistance(p, a, b));
                    // Counts the edges crossed by a ray to the right, each crossing flipping the
                    // state. The first test holds only when the edge has one end above p and one
                    // not, so the division by a.y - b.y cannot be by zero.
                    if ((b.y > p.y) != (a.y > p.y) &&
                        p.x < (a.x - b.x) * (p.y - b.y) / (a.y - b.y) + b.x)
                        inside = !inside;
                }
                return inside ? -d : d;
            }
            case Polyline: {
                float d = 1e30f;
                size_t n = points.size();
                for (size_t i = 0; i + 1 < n; ++i)
                    d = std::min(d, SegmentDistance(p, points[i], points[i + 1]));
                // Two points have no separate closing segment, so closing needs at least three.
                if (closed && n > 2) d = std::min(d, SegmentDistance(p, points[n - 1], points[0]));
                // A single point has no segments; it becomes a dot whose diameter is the line
                // width.
                if (n == 1) d = (p - points[0]).Length();
                return d - width * 0.5f;
            }
        }
        return 1e30f;
    }

    /// The pixel columns [x0, x1] of row y, within [lo, hi], whose centres lie at least `m`
    /// pixels inside a rectangle or circle (Distance <= -m), found from the shape shrunk by m;
    /// false when none (and always for other shapes). A small margin keeps the row's ends on
    /// the exact path.
    bool InsideSpan(int y, float m, int lo, int hi, int& x0, int& x1) const {
        m += 0.05f;
        const float dy = std::fabs(y + 0.5f - center.y);
        float reach = -1;
        if (kind == Rect) {
            const float r = std::min(radius, std::min(halfSize.x, halfSize.y));
            const float h = halfSize.x - m, v = halfSize.y - m, ri = std::max(r - m, 0.0f);
            if (h <= 0 || v <= 0 || dy > v) return false;
            const float e = dy - (v - ri);
            reach = e <= 0 ? h : h - ri + std::sqrt(std::max(ri * ri - e * e, 0.0f));
        } else if (kind == Circle) {
            const float ri = radius - m;
            if (ri <= 0 || dy > ri) return false;
            reach = std::sqrt(ri * ri - dy * dy);
        } else {
            return false;
        }
        if (!(reach >= 0)) return false;
        // Clamped as floats first: a shape far larger than the canvas must not overflow an int.
        const float flo = static_cast<float>(lo), fhi = static_cast<float>(hi);
        x0 = static_cast<int>(std::clamp(std::ceil(center.x - reach - 0.5f), flo, fhi + 1));
        x1 = static_cast<int>(std::clamp(std::floor(center.x + reach - 0.5f), flo - 1, fhi));
        return x0 <= x1;
    }

    // Gives the pixel box PaintShape has to visit. If it were too small the shape would be cut
    // off; if too large, it would only cost time.
    void Bounds(float grow, float& x0, float& y0, float& x1, float& y1) const {
        if (kind == Rect) {
            x0 = center.x - halfSize.x, x1 = center.x + halfSize.x;
            y0 = center.y - halfSize.y, y1 = center.y + halfSize.y;
        } else if (kind == Circle) {
            x0 = center.x - radius, x1 = center.x + radius;
            y0 = center.y - radius, y1 = center.y + radius;
        } else {
            x0 = y0 = 1e30f, x1 = y1 = -1e30f;
            for (Vec2 q : points) {
                x0 = std::min(x0, q.x), x1 = std::max(x1, q.x);
                y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
            }
            // The points lie on the line's middle, so half its width is added on each side.
            if (kind == Polyline) grow += width * 0.5f;
        }
        x0 -= grow, y0 -= grow, x1 += grow, y1 += grow;
    }
};

/// A number that fits a float (a larger one would be undefined to convert).
float ReadFloat(const json& j, const char* what) {
    const double d = j.is_number() ? j.get<double>() : std::nan("");
    if (!std::isfinite(d) || std::fabs(d) > 1e30)
        throw std::runtime_error(fmt::format("'{}' must be a number of sensible size", what));
    return static_cast<float>(d);
}

float Number(const json& o, const char* key, float fallback) {
    return o.contains(key) ? ReadFloat(o[key], key) : fallback;
}

Vec2 ReadVec(const json& j, const char* what) {
    if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number())
        throw std::runtime_error(fmt::format("'{}' must be [x, y]", what));
    return {ReadFloat(j[0], what), ReadFloat(j[1], what)};
}

Color ReadColor(const json& j) {
    Color c;
    if (!j.is_string() || !ParseColor(j.get<std::string>(), c))
        throw std::runtime_error(fmt::format("bad colour {}", j.dump()));
    return c;
}

// A string is a plain colour; an object is a gradient whose end points are multiplied by ppu.
// Missing keys throw through at().
Paint ReadPaint(const json& j, float ppu) {
    Paint p;
    if (j.is_string()) {
        p.color = ReadColor(j);
        return p;
    }
    if (!j.is_object()) throw std::runtime_error("a paint is a colour or a gradient object");
    p.gradient = true;
    p.from = ReadVec(j.at("from"), "from") * ppu;
    p.to = ReadVec(j.at("to"), "to") * ppu;
    for (const json& c : j.at("colors")) p.stops.push_back(ReadColor(c));
    if (p.stops.empty()) throw std::runtime_error("a gradient needs at least one colour");
    return p;
}

/// The distance of every pixel centre of a box to a polygon's or polyline's segments, measured
/// only near each segment (within `reach` pixels); farther pixels read as 1e30. Each segment
/// visits its own bounding box, so a long outline costs its length, not its bounds times its
/// segment count.
struct SegmentField {
    int x0, y0, w, h;
    std::vector<float> d;
    SegmentField(int x0_, int y0_, int x1, int y1)
        : x0(x0_),
          y0(y0_),
          w(x1 - x0_ + 1),
          h(y1 - y0_ + 1),
          d(static_cast<size_t>(w) * h, 1e30f) {}
    void Add(Vec2 a, Vec2 b, float reach) {
        int sx0 = std::max(x0, static_cast<int>(std::floor(std::min(a.x, b.x) - reach)));
        int sx1 = std::min(x0 + w - 1, static_cast<int>(std::ceil(std::max(a.x, b.x) + reach)));
        int sy0 = std::max(y0, static_cast<int>(std::floor(std::min(a.y, b.y) - reach)));
        int sy1 = std::min(y0 + h - 1, static_cast<int>(std::ceil(std::max(a.y, b.y) + reach)));
        for (int y = sy0; y <= sy1; ++y) {
            float* row = d.data() + static_cast<ptrdiff_t>(y - y0) * w;
            for (int x = sx0; x <= sx1; ++x)
                row[x - x0] = std::min(row[x - x0], SegmentDistance({x + 0.5f, y + 0.5f}, a, b));
        }
    }
    float At(int x, int y) const { return d[static_cast<size_t>(y - y0) * w + (x - x0)]; }
};

void PaintSegments(Canvas& canvas, const Shape& s, const Paint& paint, bool ring, float ringWidth,
                   int ix0, int iy0, int ix1, int iy1) {
    const size_t n = s.points.size();
    const bool line = s.kind == Shape::Polyline;
    // Coverage is partial only within half a pixel of the painted edge; beyond that it is 0 or
    // 1, decided (for a filled polygon) by the inside test alone.
    const float reach = (line ? s.width * 0.5f : 0.0f) + (ring ? ringWidth * 0.5f : 0.0f) + 1.5f;
    SegmentField field(ix0, iy0, ix1, iy1);
    if (line) {
        for (size_t i = 0; i + 1 < n; ++i) field.Add(s.points[i], s.points[i + 1], reach);
        if (s.closed && n > 2) field.Add(s.points[n - 1], s.points[0], reach);
        if (n == 1) field.Add(s.points[0], s.points[0], reach);
    } else {
        for (size_t i = 0, j = n - 1; i < n; j = i++) field.Add(s.points[j], s.points[i], reach);
    }
    std::vector<float> crossings;
    for (int y = iy0; y <= iy1; ++y) {
        const float py = y + 0.5f;
        // Even-odd fill: a pixel is inside when an odd number of edge crossings lie right of it.
        crossings.clear();
        if (!line)
            for (size_t i = 0, j = n - 1; i < n; j = i++) {
                Vec2 a = s.points[j], b = s.points[i];
                if ((b.y > py) != (a.y > py))
                    crossings.push_back((a.x - b.x) * (py - b.y) / (a.y - b.y) + b.x);
            }
        std::sort(crossings.begin(), crossings.end());
        size_t passed = 0;  // crossings at or left of the pixel centre
        for (int x = ix0; x <= ix1; ++x) {
            Vec2 p{x + 0.5f, py};
            while (passed < crossings.size() && !(p.x < crossings[passed])) ++passed;
            float d = field.At(x, y);
            if (line)
                d -= s.width * 0.5f;
            else if ((crossings.size() - passed) % 2 == 1)
                d = -d;
            if (ring) d = std::fabs(d) - ringWidth * 0.5f;
            float cov = Mathf::Clamp01(0.5f - d);
            if (cov <= 0) continue;
            canvas.Blend(x, y, paint.At(p), cov);
        }
    }
}

void PaintShape(Canvas& canvas, const Shape& s, const Paint& paint, bool ring, float ringWidth) {
    float x0, y0, x1, y1;
    s.Bounds(ring ? ringWidth * 0.5f + 1 : 1, x0, y0, x1, y1);
    // Clamped as floats first: a shape far larger than the canvas must not overflow an int.
    auto pixel = [](float v, int hi) {
        return static_cast<int>(std::clamp(v, -1.0f, static_cast<float>(hi) + 1.0f));
    };
    if (std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1)) return;
    int ix0 = std::max(0, pixel(std::floor(x0), canvas.w));
    int ix1 = std::min(canvas.w - 1, pixel(std::ceil(x1), canvas.w));
    int iy0 = std::max(0, pixel(std::floor(y0), canvas.h));
    int iy1 = std::min(canvas.h - 1, pixel(std::ceil(y1), canvas.h));
    if (ix0 > ix1 || iy0 > iy1) return;
    if ((s.kind == Shape::Polygon || s.kind == Shape::Polyline) && !s.points.empty()) {
        PaintSegments(canvas, s, paint, ring, ringWidth, ix0, iy0, ix1, iy1);
        return;
    }
    // Deep inside the shape a fill covers whole pixels and an outline none: only the pixels
    // near the edge need their distance.
    const float deep = ring ? ringWidth * 0.5f + 0.5f : 0.5f;
    const bool opaque = !paint.gradient && paint.color.a >= 1.0f;
    for (int y = iy0; y <= iy1; ++y) {
        int in0 = 0, in1 = 0;
        bool inside = s.InsideSpan(y, deep, ix0, ix1, in0, in1) && in0 <= in1;
        if (!inside) in0 = ix1 + 1, in1 = ix1;  // never reached by x
        for (int x = ix0; x <= ix1; ++x) {
            Vec2 p{x + 0.5f, y + 0.5f};
            if (x == in0) {
                if (!ring && opaque) {
                    // Blending an opaque colour at full coverage is storing it.
                    float* d = &canvas.px[(static_cast<size_t>(y) * canvas.w + x) * 4];
                    for (int k = x; k <= in1; ++k, d += 4)
                        d[0] = paint.color.r, d[1] = paint.color.g, d[2] = paint.color.b, d[3] = 1;
                } else if (!ring) {
                    for (int k = x; k <= in1; ++k) canvas.Blend(k, y, paint.At({k + 0.5f, p.y}), 1);
                }
                x = in1;
                continue;
            }
            float d = s.Distance(p);
            if (ring) d = std::fabs(d) - ringWidth * 0.5f;
            float cov = Mathf::Clamp01(0.5f - d);
            if (cov <= 0) continue;
            // Canvas rows are stored bottom up here and flipped when copied out.
            canvas.Blend(x, y, paint.At(p), cov);
        }
    }
}

std::shared_ptr<TextureData> ToTexture(const Canvas& c) {
    auto t = std::make_shared<TextureData>(c.w, c.h);
    auto& out = t->Pixels();
    // As ToBytes does, here where it is inlined (this runs for every pixel of every sprite).
    auto byte = [](float v) { return static_cast<uint8_t>(Mathf::Clamp01(v) * 255.0f + 0.5f); };
    for (int y = 0; y < c.h; ++y) {
        const float* s = &c.px[static_cast<size_t>(y) * c.w * 4];
        uint8_t* d = &out[static_cast<size_t>(c.h - 1 - y) * c.w * 4];
        for (int x = 0; x < c.w; ++x, s += 4, d += 4) {
            float a = s[3];
            if (a > 1e-6f) {
                d[0] = byte(s[0] / a), d[1] = byte(s[1] / a), d[2] = byte(s[2] / a), d[3] = byte(a);
            } else {
                d[0] = d[1] = d[2] = d[3] = 0;
            }
        }
    }
    // Give fully transparent pixels the colour of a covered neighbour, so filtering at the
    // shape's edge does not darken it.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<uint8_t> copy = out;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                uint8_t* d = &out[(static_cast<size_t>(y) * c.w + x) * 4];
                if (d[3] != 0 || (d[0] | d[1] | d[2]) != 0) continue;
                for (int k = 0; k < 4; ++k) {
                    int nx = x + (k == 0) - (k == 1), ny = y + (k == 2) - (k == 3);
                    if (nx < 0 || ny < 0 || nx >= c.w || ny >= c.h) continue;
                    const uint8_t* n = &copy[(static_cast<size_t>(ny) * c.w + nx) * 4];
                    if ((n[0] | n[1] | n[2]) != 0 || n[3] != 0) {
                        d[0] = n[0], d[1] = n[1], d[2] = n[2];
                        break;
                    }
                }
            }
    }
    return t;
}

SpritePtr BuildSprite(const std::string& name, const json& def, float rasterScale,
                      std::string& warning) {
    auto sprite = std::make_shared<Sprite>();
    sprite->name = name;
    sprite->size = ReadVec(def.at("size"), "size");
    if (sprite->size.x <= 0 || sprite->size.y <= 0)
        throw std::runtime_error("'size' must be positive");
    if (sprite->size.x > SpriteLibrary::MaxSize || sprite->size.y > SpriteLibrary::MaxSize)
        throw std::runtime_error(fmt::format("'size' [{}, {}] is larger than {} world units",
                                             sprite->size.x, sprite->size.y,
                                             SpriteLibrary::MaxSize));
    if (def.contains("pivot")) sprite->pivot = ReadVec(def["pivot"], "pivot");
    float density = 64;
    if (def.contains("pixelsPerUnit")) {
        const float asked = ReadFloat(def["pixelsPerUnit"], "pixelsPerUnit");
        if (asked <= 0) throw std::runtime_error("'pixelsPerUnit' must be positive");
        if (asked > SpriteLibrary::MaxPixelsPerUnit)
            warning = fmt::format("'pixelsPerUnit' {} is above {}; drawn at 64", asked,
                                  SpriteLibrary::MaxPixelsPerUnit);
        else
            density = asked;
    }
    float ppu = density * rasterScale;
    int w = std::clamp(static_cast<int>(std::ceil(sprite->size.x * ppu)), 1, 4096);
    int h = std::clamp(static_cast<int>(std::ceil(sprite->size.y * ppu)), 1, 4096);
    // Exact pixels per unit for the rounded raster size.
    float sx = w / sprite->size.x, sy = h / sprite->size.y;
    // Read and check every shape now (a broken sprite must show as one at load); paint them
    // when the pixels are first needed.
    struct Op {
        Shape shape;
        Paint paint;
        bool outline;
        float width;
    };
    std::vector<Op> ops;
    auto toPx = [&](Vec2 v) { return Vec2{v.x * sx, v.y * sy}; };
    float unit = std::sqrt(sx * sy);
    for (const json& js : def.at("shapes")) {
        Shape s;
        std::string type = js.at("type").get<std::string>();
        if (type == "rect" || type == "roundedRect") {
            s.kind = Shape::Rect;
            s.center = toPx(ReadVec(js.at("center"), "center"));
            s.halfSize = toPx(ReadVec(js.at("size"), "size")) * 0.5f;
            s.radius = Number(js, "radius", 0.0f) * unit;
        } else if (type == "circle") {
            s.kind = Shape::Circle;
            s.center = toPx(ReadVec(js.at("center"), "center"));
            s.radius = ReadFloat(js.at("radius"), "radius") * unit;
        } else if (type == "polygon" || type == "polyline") {
            s.kind = type == "polygon" ? Shape::Polygon : Shape::Polyline;
            for (const json& p : js.at("points")) s.points.push_back(toPx(ReadVec(p, "point")));
            if (s.points.empty()) throw std::runtime_error(type + " without points");
            if (s.kind == Shape::Polygon && s.points.size() < 3)
                throw std::runtime_error("a polygon needs at least 3 points");
            s.width = Number(js, "width", 0.05f) * unit;
            s.closed = js.value("closed", false);
        } else {
            throw std::runtime_error(fmt::format("unknown shape type '{}'", type));
        }
        Paint fill;
        fill.color = Color::White();
        bool doFill = !(js.contains("fill") && js["fill"].is_null());
        if (doFill && js.contains("fill")) {
            fill = ReadPaint(js["fill"], 1.0f);
            if (fill.gradient) fill.from = toPx(fill.from), fill.to = toPx(fill.to);
        } else if (js.contains("color")) {
            fill.color = ReadColor(js["color"]);
        }
        if (doFill) ops.push_back({s, fill, false, 0});
        if (js.contains("outline")) {
            const json& o = js["outline"];
            Paint op;
            op.color = ReadColor(o.at("color"));
            ops.push_back({s, op, true, Number(o, "width", 0.05f) * unit});
        }
    }
    sprite->texture = std::make_shared<TextureData>(w, h);
    sprite->texture->SetPainter([ops = std::move(ops), w, h](std::vector<uint8_t>& out) {
        Canvas canvas(w, h);
        for (const Op& op : ops) PaintShape(canvas, op.shape, op.paint, op.outline, op.width);
        out = std::move(ToTexture(canvas)->Pixels());
    });
    return sprite;
}

}  // namespace

SpriteLibrary& SpriteLibrary::Get() {
    return Engine::Current().Context<SpriteLibrary>();
}

SpriteLibrary::SpriteLibrary() {
    auto w = std::make_shared<Sprite>();
    w->name = "white";
    w->texture = std::make_shared<TextureData>(4, 4);
    std::fill(w->texture->Pixels().begin(), w->texture->Pixels().end(), 255);
    white = w;

    auto p = std::make_shared<Sprite>();
    p->name = "placeholder";
    p->placeholder = true;
    p->texture = std::make_shared<TextureData>(16, 16);
    auto& px = p->texture->Pixels();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t* d = &px[(y * 16 + x) * 4];
            bool dark = ((x / 4) + (y / 4)) % 2 == 1;
            d[0] = dark ? 40 : 255, d[1] = 0, d[2] = dark ? 40 : 255, d[3] = 255;
        }
    placeholder = p;
}

const std::string& SpriteLibrary::ContentRoot() const {
    return platform::Resources::ContentRoot();
}

void SpriteLibrary::SetRasterScale(float scale) {
    rasterScale = scale > 0 ? scale : 1;
    cache.clear();
    problems.clear();
}

std::string SpriteLibrary::Problem(const std::string& path) const {
    auto it = problems.find(path);
    return it == problems.end() ? std::string() : it->second;
}

SpritePtr SpriteLibrary::WhiteSquare() {
    return white;
}
SpritePtr SpriteLibrary::Placeholder() {
    return placeholder;
}

SpritePtr SpriteLibrary::Load(const std::string& path) {
    if (cachedRoot != ContentRoot()) {
        cache.clear();
        problems.clear();
        cachedRoot = ContentRoot();
    }
    auto it = cache.find(path);
    if (it != cache.end()) return it->second;
    std::string file = cachedRoot + "/" + path;
    if (file.size() < 5 || file.compare(file.size() - 5, 5, ".json") != 0) file += ".json";
    std::ifstream in(file, std::ios::binary);
    SpritePtr result;
    if (!in) {
        Log::Errorf("sprite '{}' not found ({}); drawing a magenta placeholder", path, file);
        result = placeholder;
    } else {
        std::stringstream ss;
        ss << in.rdbuf();
        result = FromJson(path, ss.str());
    }
    cache[path] = result;
    return result;
}

SpritePtr SpriteLibrary::FromJson(const std::string& name, std::string_view text) {
    json def;
    std::string problem;
    if (ParseJson(text, def, problem)) {
        try {
            SpritePtr sprite = BuildSprite(name, def, rasterScale, problem);
            if (problem.empty()) {
                problems.erase(name);
            } else {
                Log::Errorf("sprite '{}': {}", name, problem);
                problems[name] = problem;
            }
            return sprite;
        } catch (const std::exception& e) {
            problem = e.what();
        }
    }
    Log::Errorf("sprite '{}' is broken ({}); drawing a magenta placeholder", name, problem);
    problems[name] = problem;
    return placeholder;
}

}  // namespace engine::render
