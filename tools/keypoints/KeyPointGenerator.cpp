// Draws the four built-in hill tables by the level rule with a fixed seed and writes them
// as C++ constant data. Every draw that would make a pinned point (the opening rows, the
// power-up points, the last point) unreachable is drawn again, so the tables obey the rule
// and still pass through the pinned values.
//
// Usage: morvasso_keypoints <output.cpp>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kPoints = 1000;
constexpr int kUnit = 10;      // every step is a multiple of it
constexpr int kMinHeight = 61; // 60 < y < 186.67 in whole pixels
constexpr int kMaxHeight = 186;
constexpr int kMinRise = 80;
constexpr int kRiseChoices = 50; // 80 + k, k in 0..49

enum class ShortSteps { Never, FromEven, Coin };

struct Pin {
    int x, y;
};

struct TableRule {
    const char* name;
    int longStep;
    ShortSteps shortSteps;
    std::map<int, Pin> pins; // index -> fixed point
};

// Which steps from index i the pattern allows (in design pixels).
std::vector<int> allowedSteps(const TableRule& rule, int i) {
    const std::vector<int> shorts = {150, 200, 250};
    std::vector<int> steps;
    bool canShort = false, canLong = true;
    switch (rule.shortSteps) {
    case ShortSteps::Never:
        break;
    case ShortSteps::FromEven:
        canShort = i % 2 == 0;
        canLong = !canShort;
        break;
    case ShortSteps::Coin: {
        const bool multipleOf3 = i % 3 == 0, even = i % 2 == 0;
        canShort = multipleOf3 || even;
        canLong = !(multipleOf3 && even);
        break;
    }
    }
    if (canShort)
        steps.insert(steps.end(), shorts.begin(), shorts.end());
    if (canLong)
        steps.push_back(rule.longStep);
    return steps;
}

class Generator {
  public:
    explicit Generator(uint32_t seed) : random_(seed) {}

    double uniform() { return (random_() >> 8) * (1.0 / 16777216.0); }
    int rise() { return kMinRise + static_cast<int>(random_() % kRiseChoices); }

    // One step drawn by the pattern: the coin (level 3), then the short-step draw.
    int drawStep(const TableRule& rule, int i) {
        bool isShort = false;
        switch (rule.shortSteps) {
        case ShortSteps::Never:
            break;
        case ShortSteps::FromEven:
            isShort = i % 2 == 0;
            break;
        case ShortSteps::Coin:
            isShort = (random_() & 1) ? i % 3 == 0 : i % 2 == 0;
            break;
        }
        if (!isShort)
            return rule.longStep;
        const double u = uniform();
        if (u > 0 && u < 0.3)
            return 150;
        if (u < 0.6)
            return 200;
        return 250;
    }

  private:
    std::mt19937 random_;
};

// reachableX[i][x / kUnit]: from x at index i every later pin can still be hit.
std::vector<std::vector<bool>> reachableX(const TableRule& rule) {
    const int maxUnits = rule.pins.at(kPoints - 1).x / kUnit;
    std::vector<std::vector<bool>> ok(kPoints, std::vector<bool>(maxUnits + 1, false));
    ok[kPoints - 1][maxUnits] = true;
    for (int i = kPoints - 2; i >= 1; --i) {
        const std::vector<int> steps = allowedSteps(rule, i);
        for (int u = 0; u <= maxUnits; ++u) {
            auto pin = rule.pins.find(i);
            if (pin != rule.pins.end() && pin->second.x != u * kUnit)
                continue;
            for (int s : steps) {
                const int next = u + s / kUnit;
                if (next <= maxUnits && ok[i + 1][next])
                    ok[i][u] = true;
            }
        }
    }
    return ok;
}

int nextHeight(int y, int i, int rise) {
    return i % 2 == 1 ? y - rise : y + rise;
}
bool inRange(int y) {
    return y >= kMinHeight && y <= kMaxHeight;
}

// reachableY[i][y]: from height y at index i every later pinned height can still be hit.
std::vector<std::vector<bool>> reachableY(const TableRule& rule) {
    std::vector<std::vector<bool>> ok(kPoints, std::vector<bool>(kMaxHeight + 1, false));
    ok[kPoints - 1][rule.pins.at(kPoints - 1).y] = true;
    for (int i = kPoints - 2; i >= 1; --i) {
        for (int y = kMinHeight; y <= kMaxHeight; ++y) {
            auto pin = rule.pins.find(i);
            if (pin != rule.pins.end() && pin->second.y != y)
                continue;
            for (int k = 0; k < kRiseChoices; ++k) {
                const int next = nextHeight(y, i, kMinRise + k);
                if (inRange(next) && ok[i + 1][next])
                    ok[i][y] = true;
            }
        }
    }
    return ok;
}

bool drawTable(const TableRule& rule, Generator& gen, std::vector<Pin>& out) {
    const auto okX = reachableX(rule);
    const auto okY = reachableY(rule);
    out.assign(kPoints, Pin{0, 0});
    out[0] = rule.pins.at(0);
    out[1] = rule.pins.at(1);
    if (!okX[1][out[1].x / kUnit] || !okY[1][out[1].y])
        return false;
    for (int i = 1; i + 1 < kPoints; ++i) {
        int x, y;
        do {
            x = out[i].x + gen.drawStep(rule, i);
        } while (x / kUnit >= static_cast<int>(okX[i + 1].size()) || !okX[i + 1][x / kUnit]);
        do {
            y = nextHeight(out[i].y, i, gen.rise());
        } while (!inRange(y) || !okY[i + 1][y]);
        out[i + 1] = Pin{x, y};
    }
    return true;
}

std::map<int, Pin> pinsOf(std::initializer_list<std::pair<const int, Pin>> rows) {
    return rows;
}

void writeTable(FILE* f, const TableRule& rule, const std::vector<Pin>& points) {
    std::fprintf(f, "const int k%s[kPoints][2] = {\n", rule.name);
    for (int i = 0; i < kPoints; ++i) {
        if (i % 8 == 0)
            std::fprintf(f, "   ");
        std::fprintf(f, " {%d, %d},", points[i].x, points[i].y);
        if (i % 8 == 7 || i == kPoints - 1)
            std::fprintf(f, "\n");
    }
    std::fprintf(f, "};\n\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.cpp>\n", argv[0]);
        return 2;
    }
    const std::vector<TableRule> rules = {
        {"Level1", 450, ShortSteps::Never,
         pinsOf({{0, {-450, 80}},
                 {1, {0, 160}},
                 {2, {450, 71}},
                 {3, {900, 154}},
                 {4, {1350, 62}},
                 {5, {1800, 151}},
                 {29, {12600, 165}},
                 {42, {18450, 76}},
                 {57, {25200, 158}},
                 {68, {30150, 91}},
                 {999, {449100, 148}}})},
        {"Level2", 450, ShortSteps::FromEven,
         pinsOf({{0, {-450, 80}},
                 {1, {0, 160}},
                 {2, {450, 72}},
                 {3, {650, 174}},
                 {4, {1100, 66}},
                 {5, {1350, 155}},
                 {39, {12700, 181}},
                 {56, {18200, 79}},
                 {79, {25650, 164}},
                 {94, {30500, 76}},
                 {999, {326850, 153}}})},
        {"Level3", 450, ShortSteps::Coin,
         pinsOf({{0, {-450, 80}},
                 {1, {0, 160}},
                 {2, {450, 71}},
                 {3, {650, 154}},
                 {4, {800, 62}},
                 {5, {1050, 151}},
                 {39, {13300, 152}},
                 {54, {18550, 85}},
                 {75, {25600, 175}},
                 {90, {31000, 93}},
                 {999, {349700, 173}}})},
        {"Level5", 170, ShortSteps::Never,
         pinsOf({{0, {-170, 80}},
                 {1, {0, 160}},
                 {2, {170, 66}},
                 {3, {340, 169}},
                 {4, {510, 86}},
                 {5, {680, 177}},
                 {115, {19380, 162}},
                 {192, {32470, 63}},
                 {363, {61540, 153}},
                 {920, {156230, 81}},
                 {999, {169660, 184}}})},
    };

    FILE* f = std::fopen(argv[1], "w");
    if (!f) {
        std::fprintf(stderr, "%s: cannot open for writing\n", argv[1]);
        return 1;
    }
    std::fprintf(f, "// The built-in hill key points of the four level tables, drawn once by\n"
                    "// tools/keypoints (fixed seed) and kept here as constant data.\n"
                    "// Written by morvasso_keypoints; do not edit by hand.\n"
                    "// clang-format off\n"
                    "#include \"terrain/HillKeyPoints.h\"\n\n"
                    "namespace {\n"
                    "constexpr int kPoints = 1000;\n\n");
    Generator gen(20121222u);
    for (const TableRule& rule : rules) {
        std::vector<Pin> points;
        if (!drawTable(rule, gen, points)) {
            std::fprintf(stderr, "%s: the pinned points cannot all be reached\n", rule.name);
            std::fclose(f);
            return 1;
        }
        writeTable(f, rule, points);
    }
    std::fprintf(
        f,
        "void copyTable(const int (&table)[kPoints][2], engine::Point* dest) {\n"
        "    for (int i = 0; i < kPoints; ++i) {\n"
        "        dest[i] = engine::Point(static_cast<float>(table[i][0]), static_cast<float>(table[i][1]));\n"
        "    }\n"
        "}\n"
        "} // namespace\n\n");
    for (const TableRule& rule : rules) {
        std::fprintf(f, "void PopulateHillKeyPoints%s(engine::Point* dest, int) { copyTable(k%s, dest); }\n",
                     rule.name, rule.name);
    }
    std::fclose(f);
    return 0;
}
