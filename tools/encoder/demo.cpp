// Built-in picture generators.
#include "encoder/demo.h"

#include <algorithm>
#include <cmath>

namespace enc {
namespace demo {

namespace {

// Draws short looping animations in memory. Three generators fill 8-bit indexed frames, each with
// its own palette; the fourth fills 15-bit frames directly, and the toRgb functions expand either
// kind to 24 bits. A frame is computed from its index alone, not from the frame before it, and
// each motion, scroll and palette rotation completes a whole number of cycles over the frame
// count, which is what closes the loop. The helpers blend colours, write palette entries and shade
// the balls.
constexpr double kPi = 3.14159265358979323846;

struct Rgb {
    double r, g, b;
};

Rgb mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// A colour along a list of key colours, t in [0, 1]; cyclic: the last key
// blends back into the first.
Rgb along(const std::vector<Rgb>& keys, double t, bool cyclic) {
    // A cyclic list has one segment per key, an open one a segment fewer, so an open list needs at
    // least two keys.
    int n = int(keys.size()) - (cyclic ? 0 : 1);
    double u = std::clamp(t, 0.0, 1.0) * n;
    // At t = 1 the segment is held at the last one: five open keys give n = 4, u = 4, i = 3, and
    // the blend weight 1 yields keys[4] exactly.
    int i = std::min(int(u), n - 1);
    return mix(keys[i], keys[(i + 1) % keys.size()], u - i);
}

void setEntry(Palette& p, int i, Rgb c) {
    // Clamping comes before the rounding half is added, so 255 becomes 255.5 and truncates to 255
    // and cannot pass the byte range.
    p[3 * i] = uint8_t(std::clamp(c.r, 0.0, 255.0) + 0.5);
    p[3 * i + 1] = uint8_t(std::clamp(c.g, 0.0, 255.0) + 0.5);
    p[3 * i + 2] = uint8_t(std::clamp(c.b, 0.0, 255.0) + 0.5);
}

// Toon shade of a sphere at offset (dx, dy) from its centre, radius r:
// -1 outside, else a band 0 (dark) .. bands - 1 (bright), and bands for
// the highlight.
int sphereBand(double dx, double dy, double r, int bands) {
    double nx = dx / r, ny = dy / r, d2 = nx * nx + ny * ny;
    if (d2 > 1.0) return -1;
    // The height of the unit sphere towards the viewer; with nx and ny it forms the surface
    // normal, hence the early return for d2 above 1.
    double nz = std::sqrt(1.0 - d2);
    // The light comes from the upper left and from the front, as y grows downwards. Its length is
    // close to 1, so the dot product serves as a cosine.
    const double lx = -0.45, ly = -0.55, lz = 0.70;
    double diffuse = std::max(0.0, nx * lx + ny * ly + nz * lz);
    // The z part of the light mirrored about the normal, which is how directly it is reflected at
    // the viewer. The high power shrinks the highlight to a small spot.
    double shine = std::pow(std::max(0.0, 2 * nz * (nx * lx + ny * ly + nz * lz) - lz), 24);
    if (shine > 0.5) return bands;
    // Full light gives 1.0 * bands, one too many, hence the min. The 0.15 is light that reaches
    // the dark side too: with 8 bands it gives int(1.2) = 1, with 6 bands int(0.9) = 0.
    return std::min(bands - 1, int((0.15 + 0.85 * diffuse) * bands));
}

// A value that goes 0 -> 1 -> 0 like a bouncing ball, period 1.
double bounce(double t) { return std::fabs(std::sin(kPi * t)); }

}  // namespace

std::vector<Frame> plasma(int w, int h, int frames) {
    const std::vector<Rgb> keys = {{12, 10, 70},   {90, 20, 150},  {220, 40, 140},
                                   {255, 140, 40}, {255, 230, 130}, {30, 170, 170}};
    Palette cycle{};
    // Entries 0..191 are the rotating part. Dividing by 192 rather than 191 leaves the step from
    // the last entry back to the first as small as the others.
    for (int i = 0; i < 192; ++i) setEntry(cycle, i, along(keys, i / 192.0, true));
    Palette fixed{};
    const Rgb ballA[2] = {{90, 10, 20}, {255, 120, 90}}, ballB[2] = {{10, 30, 90}, {120, 230, 255}};
    for (int k = 0; k < 8; ++k) {
        // Each ball owns nine entries from its base, 192 or 208: eight shades and then the
        // highlight, matching what sphereBand returns for 8 bands.
        setEntry(fixed, 192 + k, mix(ballA[0], ballA[1], k / 7.0));
        setEntry(fixed, 208 + k, mix(ballB[0], ballB[1], k / 7.0));
    }
    setEntry(fixed, 192 + 8, {255, 255, 240});
    setEntry(fixed, 208 + 8, {255, 255, 255});

    // The plasma itself never moves; the palette rotation makes it flow.
    std::vector<uint8_t> back(size_t(w) * h);
    // Coordinates are scaled to a width of 320, so the pattern keeps its look at other sizes.
    const double s = 320.0 / w;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double X = x * s, Y = y * s;
            double f = std::sin(X * 0.045) + std::sin(Y * 0.07 + 1.0) + std::sin((X + Y) * 0.03) +
                       std::sin(std::hypot(X - 190, Y - 80) * 0.06);
            // Four sines keep f in -4..4, which maps to 0..384, two trips through the cycle. The
            // modulo also folds the top end back: f = 4 gives 384 and so entry 0.
            back[size_t(y) * w + x] = uint8_t(int((f + 4.0) / 8.0 * 384.0) % 192);
        }

    std::vector<Frame> out;
    const double r = h * 0.11;
    for (int i = 0; i < frames; ++i) {
        double t = double(i) / frames;
        Frame f;
        // One full turn of the 192 entries per loop: with 64 frames, each frame advances by 3.
        int shift = i * 192 / frames;
        for (int k = 0; k < 192; ++k)
            for (int c = 0; c < 3; ++c) f.palette[3 * k + c] = cycle[3 * ((k + shift) % 192) + c];
        // The ball colours are copied unrotated, or the balls would change colour along with the
        // plasma.
        std::copy(fixed.begin() + 3 * 192, fixed.end(), f.palette.begin() + 3 * 192);
        f.pixels = back;
        const struct {
            double cx, cy;
            int base;
        } ball[2] = {
            {w / 2.0 + (w / 2.0 - r - 6) * std::sin(2 * kPi * t), h - r - 4 - h * 0.55 * bounce(2 * t), 192},
            {w / 2.0 - (w / 2.0 - r - 6) * std::sin(2 * kPi * t + 1.3), h - r - 4 - h * 0.4 * bounce(3 * t + 0.3),
             208},
        };
        // Only the box around the ball is visited, clipped to the picture. The second ball is
        // drawn later and covers the first where they meet.
        for (const auto& b : ball)
            for (int y = std::max(0, int(b.cy - r) - 1); y < std::min(h, int(b.cy + r) + 2); ++y)
                for (int x = std::max(0, int(b.cx - r) - 1); x < std::min(w, int(b.cx + r) + 2); ++x) {
                    int band = sphereBand(x + 0.5 - b.cx, y + 0.5 - b.cy, r, 8);
                    if (band >= 0) f.pixels[size_t(y) * w + x] = uint8_t(b.base + band);
                }
        out.push_back(std::move(f));
    }
    return out;
}

std::vector<Frame> sunset(int w, int h, int frames) {
    const double sx = w / 640.0, sy = h / 480.0;
    const int horizon = int(h * 0.62);
    Palette base{};
    const std::vector<Rgb> sky = {{18, 8, 48}, {70, 24, 110}, {170, 50, 120}, {250, 110, 70}, {255, 190, 120}};
    // Palette layout: sky 0..99, sun 100..115, far mountains 116 and 117, near mountains 120 and
    // 121, water 124..187, reflection 188..251. The drawing code below uses these numbers
    // directly.
    for (int i = 0; i < 100; ++i) setEntry(base, i, along(sky, i / 99.0, false));
    for (int i = 0; i < 16; ++i) setEntry(base, 100 + i, mix({255, 240, 150}, {255, 70, 90}, i / 15.0));
    setEntry(base, 116, {92, 30, 96});
    setEntry(base, 117, {70, 22, 80});
    setEntry(base, 120, {34, 10, 42});
    setEntry(base, 121, {24, 6, 30});
    // Water and the sun's reflection: cyclic patterns, rotated one entry a
    // frame.
    Palette water{}, glow{};
    for (int k = 0; k < 64; ++k) {
        // Two whole sine waves over the 64 entries, so the pattern has no seam when it is rotated.
        double v = 0.5 + 0.5 * std::sin(2 * kPi * k * 2 / 64.0);
        Rgb c = mix({22, 14, 58}, {70, 40, 115}, v);
        if (v > 0.93) c = {190, 100, 130};
        setEntry(water, k, c);
        double g = 0.5 + 0.5 * std::sin(2 * kPi * k * 2 / 64.0);
        // Squaring g narrows the bright part of the wave, leaving thinner glints between darker
        // stretches.
        setEntry(glow, k, mix({170, 50, 70}, {255, 215, 130}, g * g));
    }

    // Gives the y of a mountain crest at column x. The waves run 1, 3 and 7 times per period, so
    // moving off by one period brings back the same outline.
    auto ridge = [&](double x, double period, double off, double base, double a1, double a2) {
        double u = 2 * kPi * (x + off) / period;
        return base + a1 * std::sin(u) + a2 * std::sin(3 * u + 1.0) + a2 * 0.5 * std::sin(7 * u + 2.0);
    };

    std::vector<Frame> out;
    const double sunR = 0.17 * h, sunX = w / 2.0, sunY = horizon - 0.15 * h;
    for (int i = 0; i < frames; ++i) {
        Frame f;
        f.palette = base;
        int shift = i * 64 / frames;
        for (int k = 0; k < 64; ++k)
            for (int c = 0; c < 3; ++c) {
                f.palette[3 * (124 + k) + c] = water[3 * ((k + shift) % 64) + c];
                // The reflection turns twice as fast as the water: two full turns per loop against
                // one.
                f.palette[3 * (188 + k) + c] = glow[3 * ((k + 2 * shift) % 64) + c];
            }
        f.pixels.assign(size_t(w) * h, 0);
        // Each range scrolls by exactly its own period per loop, so the near one, with twice the
        // period, moves twice as fast and looks closer.
        const double farOff = double(i) * 256 * sx / frames, nearOff = double(i) * 512 * sx / frames;
        // The gaps repeat every 12 rows, so 24 rows of travel per loop end where they began.
        const int gapPhase = i * 24 / frames;
        for (int y = 0; y < h; ++y) {
            uint8_t* line = &f.pixels[size_t(y) * w];
            if (y < horizon) {
                std::fill(line, line + w, uint8_t(y * 99 / horizon));
                // The sun, with bands cut out of its lower half that slide down.
                double dy = y + 0.5 - sunY;
                // Gaps widen downwards: 1 row in 12 where they start at 0.3 radii above the
                // centre, up to 7 in 12 at the bottom edge.
                bool gap = dy > -0.3 * sunR && ((y + 12 - gapPhase) % 12) < int(1 + 5 * (dy / sunR + 0.3));
                if (std::fabs(dy) < sunR && !gap) {
                    // Half the width of the sun's disc on this row; the test on dy above keeps the
                    // root's argument positive.
                    double half = std::sqrt(sunR * sunR - dy * dy);
                    int band = std::clamp(int((dy + sunR) / (2 * sunR) * 16), 0, 15);
                    for (int x = std::max(0, int(sunX - half)); x < std::min(w, int(sunX + half)); ++x)
                        line[x] = uint8_t(100 + band);
                }
                for (int x = 0; x < w; ++x) {
                    double far = ridge(x, 256 * sx, farOff, horizon - 0.13 * h, 0.05 * h, 0.025 * h);
                    double near = ridge(x, 512 * sx, nearOff, horizon - 0.06 * h, 0.035 * h, 0.015 * h);
                    // The near range is tested first because it hides the far one, and both
                    // overwrite the sun. The topmost rows of each get the lighter crest colour.
                    if (y >= near)
                        line[x] = y - near < 3 * sy ? 120 : 121;
                    else if (y >= far)
                        line[x] = y - far < 3 * sy ? 116 : 117;
                }
            } else {
                // Waves in perspective: rows and cells grow towards the viewer.
                double depth = (y - horizon + 1) / double(h - horizon);
                int row = int(std::sqrt(y - horizon) * 4.0);
                double cellW = (12 + 90 * depth) * sx;
                double spread = sunR * (0.5 + 0.6 * depth);
                for (int x = 0; x < w; ++x) {
                    int cell = int((x + row * 17 * sx) / cellW);
                    // A scrambled value 0..4 per cell that moves the reflection's edge between
                    // 0.75 and 0.95 of its spread, making it ragged.
                    int wobble = (cell * 7 + row * 3) % 5;
                    if (std::fabs(x - sunX) < spread * (0.75 + 0.05 * wobble))
                        line[x] = uint8_t(188 + (row * 3 + cell * 5) % 64);
                    else
                        line[x] = uint8_t(124 + (row * 2 + wobble * 3 + cell) % 64);
                }
            }
        }
        out.push_back(std::move(f));
    }
    (void)sy;
    return out;
}

std::vector<Frame> render(int w, int h, int frames) {
    // Entries 0..127: the background ramp, 128..255: the sphere's shades.
    Palette pal{};
    for (int i = 0; i < 128; ++i) setEntry(pal, i, along({{8, 12, 40}, {40, 70, 110}, {150, 170, 190}}, i / 127.0, false));
    for (int i = 0; i < 128; ++i)
        setEntry(pal, 128 + i, along({{30, 8, 4}, {190, 80, 30}, {255, 200, 120}, {255, 255, 240}}, i / 127.0, false));
    // Noise fixed to the scene (not the screen), periodic over the pan so
    // that the last frame leads back into the first.
    const int period = std::max(1, frames) * 5;
    // A hash of the position, giving 0..1 and the same value for the same arguments in every
    // frame. The arithmetic is unsigned, so overflow simply wraps.
    auto noise = [](uint32_t x, uint32_t y) {
        uint32_t v = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
        v ^= v >> 15;
        v *= 0x2C1B3C6Du;
        v ^= v >> 12;
        return double(v & 0xFFFF) / 65535.0;
    };
    std::vector<Frame> out;
    for (int f = 0; f < frames; ++f) {
        double t = double(f) / std::max(1, frames);
        Frame fr;
        fr.palette = pal;
        fr.pixels.resize(size_t(w) * h);
        const double r = 0.28 * h;
        const double cx = w / 2.0 + 0.25 * w * std::sin(2 * kPi * t), cy = h / 2.0 + 0.1 * h * std::cos(2 * kPi * t);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The sky above the horizon pans; the floor below it stays.
                const bool sky = y < int(0.4 * h);
                uint32_t sx = uint32_t((x + (sky ? f * 5 : 0)) % period);
                double d = noise(sx, uint32_t(y));
                double nx = (x + 0.5 - cx) / r, ny = (y + 0.5 - cy) / r, d2 = nx * nx + ny * ny;
                int v;
                if (d2 <= 1.0) {
                    double nz = std::sqrt(1.0 - d2);
                    double light = std::max(0.0, -0.45 * nx - 0.55 * ny + 0.70 * nz);
                    double shine = std::pow(std::max(0.0, 2 * nz * (-0.45 * nx - 0.55 * ny + 0.70 * nz) - 0.70), 20);
                    // Stops at 126 to leave room for the noise of up to 1 added below. That noise
                    // dithers: a level of 60.25 becomes 61 in about a quarter of the pixels and 60
                    // in the rest.
                    double level = std::min(1.0, 0.08 + 0.75 * light + 0.6 * shine) * 126.0;
                    v = 128 + std::clamp(int(level + d), 0, 127);
                } else {
                    // The sky's glow runs one sine over the period, so it joins up where the
                    // column wraps round.
                    double glow = sky ? 0.5 + 0.4 * std::sin(2 * kPi * sx / period) : 0.35 + 0.3 * double(y) / h;
                    double level = std::clamp(glow * (0.4 + 0.6 * double(y) / h), 0.0, 1.0) * 120.0;
                    // The noise is six times stronger than on the sphere, for visible grain. At
                    // most 120 + 6 = 126 results, which stays below the sphere's entries.
                    v = std::clamp(int(level + 6.0 * d), 0, 127);
                }
                fr.pixels[size_t(y) * w + x] = uint8_t(v);
            }
        out.push_back(std::move(fr));
    }
    return out;
}

std::vector<FlhFrame> balls(int w, int h, int frames) {
    auto c15 = [](Rgb c) {
        auto q = [](double v) { return int(std::clamp(v, 0.0, 255.0)) >> 3; };
        return rgb15(q(c.r), q(c.g), q(c.b));
    };
    const int floorY = int(h * 0.52);
    // The still background: sky gradient and a checkered floor fading into
    // a haze towards the horizon.
    std::vector<uint16_t> back(size_t(w) * h);
    // The background is also kept at full precision, so shadows are dimmed from the exact colour
    // and reduced to 5 bits once.
    std::vector<Rgb> backRgb(size_t(w) * h);
    const Rgb haze = {70, 60, 110};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgb c;
            if (y < floorY) {
                c = along({{10, 16, 60}, {40, 50, 120}, {120, 90, 150}}, double(y) / floorY, false);
            } else {
                // Distance by perspective: with h = 480 the floor starts at row 249, so z is 231
                // there and 1 on row 479.
                double z = (h - floorY) / double(y - floorY + 1);  // 1 near the bottom, large at the horizon
                double X = (x - w / 2.0) * z / w * 8.0;
                // The parity of the two tile numbers makes the checker. floor is needed because X
                // is negative left of the centre, where truncation would join the tiles on either
                // side of 0 into one.
                bool dark = ((int(std::floor(X)) + int(std::floor(z * 2.0))) & 1) != 0;
                Rgb tile = dark ? Rgb{30, 90, 80} : Rgb{210, 200, 170};
                // Haze begins at z = 1.5 and is complete at 8.5, hiding tiles that would be too
                // thin to draw.
                double fog = std::clamp((z - 1.5) / 7.0, 0.0, 1.0);
                c = z > 9 ? haze : mix(tile, haze, fog);
            }
            backRgb[size_t(y) * w + x] = c;
            back[size_t(y) * w + x] = c15(c);
        }

    // Listed from far to near by ground line, since later balls are painted over earlier ones.
    // Speeds must be whole numbers, or a ball would not be back in place when the loop ends.
    const struct {
        Rgb dark, light;
        double ground, phase, speed, size;
    } kinds[3] = {
        {{80, 10, 10}, {255, 110, 70}, 0.70, 0.0, 1, 0.075},
        {{10, 40, 20}, {120, 255, 140}, 0.82, 0.33, 2, 0.095},
        {{20, 20, 90}, {130, 170, 255}, 0.95, 0.66, 1, 0.115},
    };
    std::vector<FlhFrame> out;
    for (int i = 0; i < frames; ++i) {
        double t = double(i) / frames;
        FlhFrame f;
        f.pixels = back;
        for (const auto& k : kinds) {
            double r = k.size * h;
            double ground = k.ground * h;
            double cx = w / 2.0 + (w / 2.0 - r - 8) * std::sin(2 * kPi * (k.speed * t + k.phase));
            double cy = ground - r - 0.35 * h * bounce(2 * t + k.phase);
            // The shadow, smaller and fainter the higher the ball.
            double lift = (ground - r - cy) / (0.35 * h);
            double sw = r * (1.1 - 0.4 * lift), sh = r * 0.25 * (1.1 - 0.4 * lift);
            for (int y = std::max(0, int(ground - sh)); y < std::min(h, int(ground + sh) + 1); ++y)
                for (int x = std::max(0, int(cx - sw)); x < std::min(w, int(cx + sw) + 1); ++x) {
                    double u = (x - cx) / sw, v = (y - ground) / sh;
                    if (u * u + v * v <= 1.0) {
                        // Read from the still background and not from the frame, so crossing
                        // shadows do not darken the floor twice.
                        Rgb c = backRgb[size_t(y) * w + x];
                        double dim = 0.45 + 0.3 * lift;
                        f.pixels[size_t(y) * w + x] = c15({c.r * dim, c.g * dim, c.b * dim});
                    }
                }
            // Drawn after its own shadow, which the ball must cover when it is near the ground.
            for (int y = std::max(0, int(cy - r) - 1); y < std::min(h, int(cy + r) + 2); ++y)
                for (int x = std::max(0, int(cx - r) - 1); x < std::min(w, int(cx + r) + 2); ++x) {
                    int band = sphereBand(x + 0.5 - cx, y + 0.5 - cy, r, 6);
                    if (band < 0) continue;
                    // Band 6 is the highlight; bands 0..5 divided by 5 span the whole blend from
                    // dark to light.
                    Rgb c = band == 6 ? Rgb{255, 255, 245} : mix(k.dark, k.light, band / 5.0);
                    f.pixels[size_t(y) * w + x] = c15(c);
                }
        }
        out.push_back(std::move(f));
    }
    return out;
}

std::vector<uint8_t> toRgb(const Frame& f, bool six) {
    std::vector<uint8_t> rgb(f.pixels.size() * 3);
    for (size_t i = 0; i < f.pixels.size(); ++i)
        for (int c = 0; c < 3; ++c) {
            uint8_t v = f.palette[3 * f.pixels[i] + c];
            // Repeating the top bits in the low ones stretches 0..63 over the full byte: 63 gives
            // 252 | 3 = 255, where a plain shift would stop at 252.
            rgb[3 * i + c] = six ? uint8_t((v << 2) | (v >> 4)) : v;
        }
    return rgb;
}

std::vector<uint8_t> toRgb(const FlhFrame& f) {
    std::vector<uint8_t> rgb(f.pixels.size() * 3);
    for (size_t i = 0; i < f.pixels.size(); ++i) {
        uint16_t p = f.pixels[i];
        // Red, green, blue from the top down, the order rgb15 packs them in.
        int c5[3] = {(p >> 10) & 31, (p >> 5) & 31, p & 31};
        // The same stretch for 5 bits: 31 gives 248 | 7 = 255, and 16 gives 128 | 4 = 132.
        for (int c = 0; c < 3; ++c) rgb[3 * i + c] = uint8_t((c5[c] << 3) | (c5[c] >> 2));
    }
    return rgb;
}

}  // namespace demo
}  // namespace enc
