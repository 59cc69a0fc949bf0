// Frame cost: the race's whole frame (tick, display, null-renderer drawing) per level and
// profile, beside a bare Box2D world holding the same bodies, fixtures and joints stepped
// the same way (0.03 s, 8 velocity and 3 position iterations): the physics alone. Both
// are timed interleaved in one run, so the ratio compares like with like (goal <= 1.25).
// The quiet ratio leaves out the frames that rebuild the ground and the frames right after
// them, to show how much of the difference the ground rebuild itself makes.
#include <box2d/box2d.h>
#include <engine/Engine.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>

#include "Autopilot.h"
#include "HeadlessSession.h"
#include "SessionTouchDriver.h"
#include "app/GameApp.h"
#include "race/DriveState.h"
#include "race/GameScene.h"
#include "race/Player.h"

namespace {

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// A copy of the race's world: every body with its state, fixtures and mass, and the
// wheel joints. Wheel torque is applied as the race's drive would.
struct BareWorld {
    std::unique_ptr<b2World> world;
    b2Body* wheels[2] = {nullptr, nullptr};
    float torque = 0;

    explicit BareWorld(const GameScene& race) {
        b2World* source = race.getWorld();
        world = std::make_unique<b2World>(source->GetGravity());
        world->SetAllowSleeping(true);
        world->SetContinuousPhysics(true);
        std::map<const b2Body*, b2Body*> copies;
        for (b2Body* b = source->GetBodyList(); b; b = b->GetNext()) {
            b2BodyDef def;
            def.type = b->GetType();
            def.position = b->GetPosition();
            def.angle = b->GetAngle();
            def.linearVelocity = b->GetLinearVelocity();
            def.angularVelocity = b->GetAngularVelocity();
            def.angularDamping = b->GetAngularDamping();
            def.awake = b->IsAwake();
            b2Body* copy = world->CreateBody(&def);
            for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
                b2FixtureDef fd;
                fd.shape = f->GetShape();
                fd.density = f->GetDensity();
                fd.friction = f->GetFriction();
                fd.restitution = f->GetRestitution();
                fd.filter = f->GetFilterData();
                copy->CreateFixture(&fd);
            }
            if (b->GetType() == b2_dynamicBody) {
                b2MassData mass;
                b->GetMassData(&mass);
                copy->SetMassData(&mass);
            }
            copies[b] = copy;
        }
        for (b2Joint* j = source->GetJointList(); j; j = j->GetNext()) {
            if (j->GetType() != e_revoluteJoint)
                continue;
            b2RevoluteJointDef jd;
            jd.Initialize(copies[j->GetBodyA()], copies[j->GetBodyB()], j->GetAnchorA());
            world->CreateJoint(&jd);
        }
        Player* car = race.getPlayer();
        wheels[0] = copies[car->getWheel(1)];
        wheels[1] = copies[car->getWheel(2)];
        const float t = car->wheelTorque;
        if (!drive::wheelTorque(car->driveState, t, torque))
            torque = 0;
    }

    void step() {
        if (torque != 0)
            for (b2Body* w : wheels)
                w->ApplyTorque(torque, true);
        world->Step(0.03f, 8, 3);
    }
};

} // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 1200;
    engine::setLogSink(nullptr);
    const int sizes[][2] = {{320, 240}, {480, 320}, {800, 480}, {1024, 768}, {1280, 768}};
    std::printf("%-9s %5s %14s %14s %7s %13s\n", "profile", "level", "frame us", "bare step us", "ratio",
                "quiet ratio");
    for (const auto& size : sizes) {
        for (int level = 1; level <= 4; ++level) {
            char dirTemplate[] = "/tmp/morvasso-bench-XXXXXX";
            const std::string dataDir = mkdtemp(dirTemplate);
            double frameTime = 0, bareTime = 0;
            // Quiet frames: no ground rebuild in the frame and none in the frame before
            // (whose new fixtures the broad-phase takes in during this frame's step).
            double quietFrameTime = 0, quietBareTime = 0;
            bool previousRebuilt = false;
            {
                HeadlessSession::Options so;
                so.width = size[0];
                so.height = size[1];
                so.dataDir = dataDir;
                HeadlessSession session(so);
                SessionTouchDriver driver(session);
                session.launch();
                GameApp::sharedDelegate()->setLevel(level);
                GameApp::sharedDelegate()->setTmpScore(0);
                engine::Director::getInstance()->replaceScene(GameScene::scene(kGameModeJuice, true));
                session.advance(1);
                Autopilot pilot;
                for (int done = 0; done < frames;) {
                    GameScene* race = GameScene::sharedScene();
                    if (!race || race->getLevel() != level || pilot.raceOver())
                        break;
                    BareWorld bare(*race);
                    for (int i = 0; i < 60 && done < frames; ++i, ++done) {
                        pilot.update(driver);
                        const GameScene* before = GameScene::sharedScene();
                        const int rebuildsBefore = before ? before->getTerrain().rebuildCount : 0;
                        double t0 = cpuSeconds();
                        session.advance(1);
                        double t1 = cpuSeconds();
                        bare.step();
                        double t2 = cpuSeconds();
                        frameTime += t1 - t0;
                        bareTime += t2 - t1;
                        const GameScene* after = GameScene::sharedScene();
                        const bool rebuilt =
                            after != before || (after && after->getTerrain().rebuildCount != rebuildsBefore);
                        if (!rebuilt && !previousRebuilt) {
                            quietFrameTime += t1 - t0;
                            quietBareTime += t2 - t1;
                        }
                        previousRebuilt = rebuilt;
                    }
                }
            }
            std::filesystem::remove_all(dataDir);
            char profile[16];
            std::snprintf(profile, sizeof profile, "%dx%d", size[0], size[1]);
            std::printf("%-9s %5d %14.1f %14.1f %7.2f %13.2f\n", profile, level, 1e6 * frameTime / frames,
                        1e6 * bareTime / frames, bareTime > 0 ? frameTime / bareTime : 0.0,
                        quietBareTime > 0 ? quietFrameTime / quietBareTime : 0.0);
        }
    }
    return 0;
}
