/*
 * Brings a race to a chosen level and car position through the director and the physics bodies,
 * and reads hill heights back from the polyline that the race holds at that moment.
 */
#include "RaceSetup.h"

#include "app/GameApp.h"
#include "race/Player.h"

GameScene* startLevel(GameHarness& h, kGameMode mode, int level, int carriedScore) {
    h.app()->setLevel(level);
    h.app()->setTmpScore(carriedScore);
    engine::Director::getInstance()->replaceScene(GameScene::scene(mode, level > 1));
    // The director switches scenes with the next frame, so h.race() is read only after it.
    h.advance(1);
    return h.race();
}

void placeCar(GameScene* race, float x, float y) {
    const float ptm = race->getPTM_RATIO();
    b2Body* chassis = race->getPlayer()->body;
    // Taken once, in metres, before the loop moves the chassis; the same shift for all three
    // bodies keeps their distances.
    const b2Vec2 shift = b2Vec2(x / ptm, y / ptm) - chassis->GetPosition();
    for (b2Body* body : {chassis, race->getBackWheel()->body, race->getFrontWheel()->body}) {
        body->SetTransform(body->GetPosition() + shift, body == chassis ? 0.0f : body->GetAngle());
        // A crawl forward: the camera follows only a car that is not rolling back.
        body->SetLinearVelocity(b2Vec2(0.01f, 0));
        body->SetAngularVelocity(0);
    }
}

float surfaceHeightAt(const GameScene* race, float x) {
    for (int k = 0; k + 1 < race->getTerrain().surfaceVertexCount; ++k) {
        const engine::Point a = race->getTerrain().surfaceVertices[k],
                            b = race->getTerrain().surfaceVertices[k + 1];
        // Requiring b.x > a.x skips vertical pieces, which would divide by zero. Between (0, 10)
        // and (10, 20), x = 4 gives 14.
        if (a.x <= x && x <= b.x && b.x > a.x)
            return a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
    }
    // No piece of the polyline covers x.
    return -1;
}
