// The reference races, their end states and the build name made from them.
#include "ReferenceRaces.h"

#include <cstdio>
#include <cstring>

#include "RaceVerifier.h"
#include "race/GameScene.h"
#include "race/Player.h"

namespace {

// Touches on the joystick (a vertical bar at 90% of the width, centred, a quarter of
// the height either way) as a player makes them: a tap on the prompt, then one finger
// that slides between throttle, idle, reverse and, in the air, the tilts.
struct Script {
    Replay r;
    float x, c, span;
    long frame = 0;
    Script(kGameMode mode, int w, int h, int engine, int tires, long frames) {
        r.width = w;
        r.height = h;
        r.mode = mode;
        r.currentEngine = engine;
        r.currentTires = tires;
        r.purchasedEngines[engine] = true;
        r.purchasedTires[tires] = true;
        r.frames = frames;
        x = 0.9f * w;
        c = h / 2.0f;
        span = 0.25f * h;
        add(Replay::Touch::Began, 0);
        add(Replay::Touch::Ended, 0);
        frame = 1;
        add(Replay::Touch::Began, 0);
    }
    void add(Replay::Touch kind, float stick) { r.events.push_back({frame, kind, x, c + stick * span}); }
    // Holds the stick at `stick` (-1 full reverse .. 1 full throttle) for n frames.
    void hold(float stick, long n) {
        for (long i = 0; i < n && frame < r.frames; ++i, ++frame)
            add(Replay::Touch::Moved, stick);
    }
};

Replay throttle() {
    Script s(kGameModeJuice, 480, 320, 0, 0, 900);
    s.hold(0.6f, 900);
    return s.r;
}

Replay rocking() {
    Script s(kGameModeTimeTrial, 1280, 768, 2, 2, 900);
    for (int i = 0; i < 6; ++i) {
        s.hold(0.9f, 100);
        s.hold(0.3f, 25);
        s.hold(-0.6f, 25);
    }
    return s.r;
}

Replay noseUp() {
    Script s(kGameModeJuice, 800, 480, 1, 1, 700);
    s.hold(0.7f, 300);
    s.hold(0.0f, 60);
    s.hold(-0.8f, 40);
    s.hold(0.75f, 300);
    return s.r;
}

std::string bits(float v) {
    uint32_t u = 0;
    std::memcpy(&u, &v, sizeof u);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08x", u);
    return buf;
}

void body(std::string& out, const char* name, const b2Body* b) {
    if (!b) {
        out += std::string(" ") + name + "=none";
        return;
    }
    const b2Vec2 p = b->GetPosition();
    const b2Vec2 v = b->GetLinearVelocity();
    out += std::string(" ") + name + "=" + bits(p.x) + "," + bits(p.y) + "," + bits(b->GetAngle()) + "," +
           bits(v.x) + "," + bits(v.y) + "," + bits(b->GetAngularVelocity());
}

} // namespace

const std::vector<ReferenceRaces::Race>& ReferenceRaces::races() {
    static const std::vector<Race> list = {
        {"throttle_480x320", throttle()},
        {"rocking_timetrial_1280x768", rocking()},
        {"nose_up_800x480", noseUp()},
    };
    return list;
}

std::string ReferenceRaces::endState() {
    GameScene* race = GameScene::sharedScene();
    Player* car = race ? race->getPlayer() : nullptr;
    if (!car)
        return "no-race";
    std::string out = "level=" + std::to_string(race->getLevel()) + " score=" + std::to_string(car->score) +
                      " distance=" + bits(car->distance) + " flips=" + std::to_string(car->frontFlips) + "," +
                      std::to_string(car->backFlips) + " money=" + std::to_string(car->money);
    body(out, "chassis", car->body);
    body(out, "back", car->getWheel(1));
    body(out, "front", car->getWheel(0));
    return out;
}

std::string ReferenceRaces::run(const std::string& dataDir, const std::string& resources) {
    RaceVerifier verifier(dataDir, resources);
    std::string out;
    for (const Race& r : races())
        out += r.name + " " + verifier.simulate(r.input, false).finalState + "\n";
    return out;
}

std::string ReferenceRaces::buildText(const std::string& endStates, const std::string& version) {
    return "morvasso " + version + "\n" + endStates;
}
