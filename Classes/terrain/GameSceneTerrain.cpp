// The level's key points, the visible hill mesh and surface, the ground body built from
// it, the battery-bonus rows of juice races and the shaded hill texture.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "app/GameApp.h"
#include "race/GameScene.h"
#include "terrain/HillKeyPoints.h"

namespace {
// Turns a level's table of key points into rolling hills that are drawn, driven on and, in juice
// races, lined with battery bonuses. The key points are scaled to the screen profile, then a
// sliding window of them follows the camera. When the window moves, the stretches between its key
// points are sampled into a textured strip and a surface line, and that line becomes the edges of
// a new Box2D ground body. The steps share the terrain state, so their order counts: camera
// offset, window, mesh, built indices, body. Drawing comes later and copies the strip into its own
// buffer when it is marked stale.
constexpr float kDesignWidth = 480;
constexpr float kDesignHeight = 320;
constexpr float kSampleSpacing = 5;
constexpr float kTextureRepeatWidths = 1.6f;
constexpr float kGroundFriction = 10;
constexpr int kBonusZOrder = 1000;
// A power of two, which OpenGL ES 2.0 requires of a texture that repeats.
constexpr float kHillTextureSize = 128;
// The end wall reaches far above any height the capped upward speed can carry the car.
constexpr float kEndWallWindowHeights = 10;

// Rows are picked with level - 1, so they must stay in level order. The points are in design space
// and are scaled after they have been copied out.
struct LevelPowerUps {
    engine::Point points[4];
};
// Each point is a key point of its level's table: slow power-ups on peaks, speed in valleys.
const LevelPowerUps kLevelPowerUps[] = {
    {{{12600, 165}, {18450, 76}, {25200, 158}, {30150, 91}}},
    {{{12700, 181}, {18200, 79}, {25650, 164}, {30500, 76}}},
    {{{13300, 152}, {18550, 85}, {25600, 175}, {31000, 93}}},
    {{{19380, 162}, {32470, 63}, {61540, 153}, {156230, 81}}},
};
// Entry i is the kind of point i in each row above, so both tables must keep the same order.
constexpr kPowerUp kLevelPowerUpKinds[4] = {kPowerUpSlow, kPowerUpSpeed, kPowerUpSlow, kPowerUpSpeed};

// Converts by way of percentages of the design size. On an 800 x 480 profile, x 12600 is 2625
// percent of 480 and becomes 21000; y 165 is 51.5625 percent of 320 and becomes 247.5.
engine::Point scaleToProfile(const engine::Point& p, const engine::Size& profile) {
    return engine::Point(profile.width * (p.x * 100 / kDesignWidth) / 100,
                         profile.height * (p.y * 100 / kDesignHeight) / 100);
}

// Expects a value from 0 to 1. Halves round up, so 0.5 gives 127.5 and then 128; a value above 1
// would wrap in the cast, 2 giving 510 and then 254.
uint8_t colourByte(float f) {
    return static_cast<uint8_t>(std::lround(f * 255.0f));
}

engine::Vertex colouredVertex(float x, float y, float r, float g, float b, float a) {
    return engine::Vertex{x, y, 0, 0,
                          engine::Color4B(colourByte(r), colourByte(g), colourByte(b), colourByte(a))};
}
} // namespace

void GameScene::generateHills() {
    const int count = kMaxHillKeyPoints;
    bool hasPowerUps = true;
    // Practice drives on the level 3 hills whatever the level is, and leaves the power-up points
    // untouched.
    if (mode == kGameModePractice) {
        PopulateHillKeyPointsLevel3(terrain.hillKeyPoints, count);
        hasPowerUps = false;
    } else {
        switch (level) {
        case 1:
            PopulateHillKeyPointsLevel1(terrain.hillKeyPoints, count);
            break;
        case 2:
            PopulateHillKeyPointsLevel2(terrain.hillKeyPoints, count);
            break;
        case 3:
            PopulateHillKeyPointsLevel3(terrain.hillKeyPoints, count);
            break;
        case 4:
            PopulateHillKeyPointsLevel5(terrain.hillKeyPoints, count);
            break;
        default:
            engine::log("GameScene :: generateHills. no terrain for level %d", level);
            // Must be cleared here, because level - 1 would index outside the power-up table.
            hasPowerUps = false;
            break;
        }
        if (hasPowerUps) {
            for (int i = 0; i < 4; ++i) {
                powerUps.powerUpPoints.points[i] = kLevelPowerUps[level - 1].points[i];
                powerUps.powerUpKinds[i] = kLevelPowerUpKinds[i];
            }
        }
    }

    GameApp* app = GameApp::sharedDelegate();
    const engine::Size profile = app ? app->getSize() : engine::Size(kDesignWidth, kDesignHeight);
    if (hasPowerUps) {
        for (engine::Point& p : powerUps.powerUpPoints.points)
            p = scaleToProfile(p, profile);
    }
    // Scaling overwrites the points in place, so it is right once per fill: the populate calls
    // above put design-space values back first.
    for (engine::Point& p : terrain.hillKeyPoints)
        p = scaleToProfile(p, profile);
}

// Slides the window of key points to the camera and rebuilds mesh and body when either end has
// moved. The window indices go forward and not back, so a camera that moves left keeps the ground
// already reached.
void GameScene::resetHillVertices() {
    const engine::Size win = engine::Director::getInstance()->getWinSize();
    const float W = win.width;
    const float s = getScaleX();
    constexpr int last = kMaxHillKeyPoints - 1;

    bonusRows.upperBonusCounter = 0;
    bonusRows.lowerBonusCounter = 0;

    // The ground starts an eighth of a screen behind the camera, and never after the wall
    // that stops a car rolling back: a car held by the wall stands on ground, not past its
    // end. (The wall keeps a short distance behind the camera; a screen is the most it
    // reaches.)
    const float firstX =
        std::min(terrain.offsetX + (-W / 8) / s, std::max(wallLineX(), terrain.offsetX - W / s));
    // Stops at the last key point that is still left of firstX, so the first interval begins at or
    // before the place where ground is needed. The bound on the index leaves at least one
    // interval.
    while (terrain.windowFirstKeyPoint + 1 < last &&
           terrain.hillKeyPoints[terrain.windowFirstKeyPoint + 1].x < firstX) {
        ++terrain.windowFirstKeyPoint;
    }
    // The camera offset is shown an eighth of a screen from the left edge, so the right edge is
    // 7/8 of a screen ahead and this reaches a quarter screen beyond it. With W 800, scale 1 and
    // offset 1000 the ground must reach x 1900, or groundAheadX if that is farther.
    const float lastX = std::max(terrain.offsetX + (W * 9 / 8) / s, terrain.groundAheadX);
    while (terrain.windowLastKeyPoint < last && terrain.hillKeyPoints[terrain.windowLastKeyPoint].x < lastX) {
        ++terrain.windowLastKeyPoint;
    }
    if (terrain.windowFirstKeyPoint == terrain.builtFirstKeyPoint &&
        terrain.windowLastKeyPoint == terrain.builtLastKeyPoint)
        return;

    buildHillMesh();
    // Set before the body is made, since resetBox2DBody reads the last built index to decide
    // whether the end wall is due.
    terrain.builtFirstKeyPoint = terrain.windowFirstKeyPoint;
    terrain.builtLastKeyPoint = terrain.windowLastKeyPoint;
    ++terrain.rebuildCount;
    resetBox2DBody();
}

// Returns the wall's x in points, converted from metres. Without a wall the result is infinity,
// which wins the max in resetHillVertices and so leaves the camera term to win the min. The wall's
// first fixture must be an edge, and the body's angle is not taken into account.
float GameScene::wallLineX() const {
    if (!wallBody || !wallBody->GetFixtureList())
        return std::numeric_limits<float>::infinity();
    const auto* edge = static_cast<const b2EdgeShape*>(wallBody->GetFixtureList()->GetShape());
    return (wallBody->GetPosition().x + edge->m_vertex1.x) * PTM_RATIO;
}

void GameScene::buildHillMesh() {
    const float W = engine::Director::getInstance()->getWinSize().width;
    const float texWidth = kTextureRepeatWidths * W;
    terrain.hillVertexCount = 0;
    terrain.surfaceVertexCount = 0;
    terrain.hillDrawBufferStale = true;

    engine::Point p0 = terrain.hillKeyPoints[terrain.windowFirstKeyPoint];
    for (int i = terrain.windowFirstKeyPoint + 1; i <= terrain.windowLastKeyPoint; ++i) {
        const engine::Point p1 = terrain.hillKeyPoints[i];
        // Rounding down makes each step at least 5 points wide: an interval of 52 gives 10 steps
        // of 5.2, so the last sample lands on the next key point.
        const int n = static_cast<int>(std::floor((p1.x - p0.x) / kSampleSpacing));
        if (n < 1) { // key points that do not advance (an empty table) draw nothing
            p0 = p1;
            continue;
        }
        const float dx = (p1.x - p0.x) / n;
        const float da = static_cast<float>(M_PI / n);
        const float ymid = (p0.y + p1.y) / 2;
        // Half a cosine wave joins the two heights, flat at both ends, so neighbouring intervals
        // meet without a kink. From height 100 to 40 the middle is 70 and the amplitude 30: cos 0
        // gives 100, cos(pi/2) gives 70 and cos(pi) gives 40.
        const float ampl = (p0.y - p1.y) / 2;

        if (!appendSurfaceVertex(p0))
            return;
        engine::Point q0 = p0;
        for (int j = 1; j <= n; ++j) {
            const engine::Point q1(p0.x + j * dx, ymid + ampl * std::cos(j * da));
            if (!appendSurfaceVertex(q1))
                return;
            if (terrain.hillVertexCount + 4 > kMaxHillVertices) {
                engine::log("GameScene :: hill strip full at key point %d", i);
                return;
            }
            // Two points on the base line, then two on the surface, in triangle strip order. The v
            // coordinates follow the same order: 1 at the base and 0 at the surface.
            const engine::Point strip[4] = {{q0.x, 0}, {q1.x, 0}, q0, q1};
            const float t[4] = {1, 1, 0, 0};
            for (int k = 0; k < 4; ++k) {
                terrain.hillVertices[terrain.hillVertexCount] = strip[k];
                // u comes from the world x and not from the window, so the texture stays in place
                // on the hills when the mesh is rebuilt. With W 800 it repeats every 1280 points,
                // and x 1920 gives 1.5.
                terrain.hillTexCoords[terrain.hillVertexCount] = engine::Point(strip[k].x / texWidth, t[k]);
                ++terrain.hillVertexCount;
            }
            q0 = q1;
            if (mode == kGameModeJuice)
                placeBatteryBonuses(q1);
        }
        p0 = p1;
    }
}

bool GameScene::appendSurfaceVertex(const engine::Point& p) {
    if (terrain.surfaceVertexCount >= kMaxSurfaceVertices) {
        engine::log("GameScene :: surface full at x = %f", p.x);
        return false;
    }
    terrain.surfaceVertices[terrain.surfaceVertexCount++] = p;
    return true;
}

// Offers one surface sample to both rows. On an 800 x 480 screen the upper row waits for a gap of
// 1400 points and hangs 164 above the surface, while the lower row waits for 2000 and sits 4 above
// it.
void GameScene::placeBatteryBonuses(const engine::Point& q) {
    const engine::Size win = engine::Director::getInstance()->getWinSize();
    const float W = win.width, H = win.height;
    placeBonusInRow(q, bonusRows.upperBonusRow, bonusRows.upperBonusCounter, bonusRows.upperBonusLastRunX,
                    bonusRows.upperBonusRecycleIndex, W + W / 2 + W / 4, q.y + H / 120 + H / 3);
    placeBonusInRow(q, bonusRows.lowerBonusRow, bonusRows.lowerBonusCounter, bonusRows.lowerBonusLastRunX,
                    bonusRows.lowerBonusRecycleIndex, W + W + W / 2, q.y + H / 120);
}

// Builds a run of bonuses over successive samples. The counter goes up with each accepted sample,
// and a bonus is due when it is a multiple of DISTANCE_FACTOR_BATTERIES. Reaching
// MAX_COUNTER_BETTERIES ends the run and stores its x, from which the gap to the next run is
// measured.
void GameScene::placeBonusInRow(const engine::Point& q, std::vector<engine::Sprite*>& row, int& counter,
                                float& lastRunX, int& recycleIndex, float gap, float y) {
    if (!(q.x - lastRunX > gap && MAX_COUNTER_BETTERIES >= counter))
        return;
    if (DISTANCE_FACTOR_BATTERIES != 0 && counter % DISTANCE_FACTOR_BATTERIES == 0) {
        bool taken = false;
        for (engine::Sprite* bonus : row) {
            // A rebuild visits the same samples again after the counters were zeroed. Exact
            // comparison works because a sample's x is computed from the same two key points in
            // the same way.
            if (bonus->getPositionX() == q.x)
                taken = true;
        }
        if (!taken) {
            if (row.size() > static_cast<size_t>(kBonusRowCapacity - 1)) {
                // A full row reuses its sprites in turn, beginning with the oldest, and shows them
                // again in case they were hidden.
                engine::Sprite* bonus = row[recycleIndex];
                bonus->setPosition(q.x, y);
                bonus->setVisible(true);
                if (++recycleIndex == kBonusRowCapacity)
                    recycleIndex = 0;
            } else {
                auto bonus = engine::Sprite::createWithSpriteFrameName("game_energy_bar_normal_000.png");
                bonus->setAnchorPoint(engine::Point(0.5f, 0));
                bonus->setPosition(q.x, y);
                addChild(bonus, kBonusZOrder);
                row.push_back(bonus.get());
            }
        }
    }
    ++counter;
    if (counter == MAX_COUNTER_BETTERIES)
        lastRunX = q.x;
}

// Replaces the whole ground body with one edge per pair of neighbouring surface points. Destroying
// the old body also destroys its fixtures, so the end wall pointer must be cleared with it. Box2D
// copies the shape in CreateFixture, which lets a single edge object serve for each fixture.
void GameScene::resetBox2DBody() {
    if (terrain.groundBody)
        world->DestroyBody(terrain.groundBody);
    b2BodyDef def;
    def.position.Set(0, 0);
    terrain.groundBody = world->CreateBody(&def);
    terrain.endWallFixture = nullptr;

    b2FixtureDef fixture;
    fixture.friction = kGroundFriction;
    fixture.restitution = 0;
    fixture.density = 0;
    b2EdgeShape edge;
    fixture.shape = &edge;
    auto metres = [this](const engine::Point& p) { return b2Vec2(p.x / PTM_RATIO, p.y / PTM_RATIO); };
    // Where two intervals meet, the surface repeats (up to rounding) the same point. An
    // edge that short has no direction: Box2D would give it a zero normal and report the
    // chassis touching it. Such repeats are dropped before the edges are made.
    int pointCount = 0;
    for (int k = 0; k < terrain.surfaceVertexCount; ++k) {
        // Each point is compared with the last one kept, not the last one seen, so a series of
        // tiny steps cannot add up to a lost stretch of ground.
        const b2Vec2 p = metres(terrain.surfaceVertices[k]);
        if (pointCount > 0 &&
            b2DistanceSquared(terrain.groundPoints[pointCount - 1], p) <= b2_linearSlop * b2_linearSlop) {
            continue;
        }
        terrain.groundPoints[pointCount++] = p;
    }
    for (int k = 0; k + 1 < pointCount; ++k) {
        const b2Vec2 v1 = terrain.groundPoints[k];
        const b2Vec2 v2 = terrain.groundPoints[k + 1];
        if (terrain.twoSidedGround) {
            edge.SetTwoSided(v1, v2);
        } else {
            // One-sided edges with the neighbours as ghost vertices: a wheel rolling over
            // the joint of two edges slides on instead of catching the next edge's corner.
            // Box2D collides on the right of v1 -> v2, so each edge runs right to left to
            // face the sky.
            const b2Vec2 before = k > 0 ? terrain.groundPoints[k - 1] : v1 + (v1 - v2);
            const b2Vec2 after = k + 2 < pointCount ? terrain.groundPoints[k + 2] : v2 + (v2 - v1);
            edge.SetOneSided(after, v2, v1, before);
        }
        terrain.groundBody->CreateFixture(&fixture);
    }

    // The wall is due when the window has reached the level's last key point. On a screen 480 high
    // it rises from 0 to 4800.
    if (terrain.builtLastKeyPoint == kMaxHillKeyPoints - 1) {
        const float H = engine::Director::getInstance()->getWinSize().height;
        const engine::Point end = terrain.hillKeyPoints[kMaxHillKeyPoints - 1];
        edge.SetTwoSided(metres(engine::Point(end.x, 0)),
                         metres(engine::Point(end.x, kEndWallWindowHeights * H)));
        terrain.endWallFixture = terrain.groundBody->CreateFixture(&fixture);
    }
}

// Places the node so that world x equals offsetX appears an eighth of the screen from the left:
// with W 800, scale 0.5 and x 1000 the node goes to -400, and 1000 * 0.5 - 400 is 100. The offset
// must be stored first, because resetHillVertices reads it.
void GameScene::setOffsetX(float x) {
    terrain.offsetX = x;
    const float W = engine::Director::getInstance()->getWinSize().width;
    setPosition(W / 8 - terrain.offsetX * getScaleX(), 0);
    resetHillVertices();
}

void GameScene::genBackground() {
    const engine::Color4F white(255 / 255.0f, 255 / 255.0f, 255 / 255.0f, 255 / 255.0f);
    engine::RefPtr<engine::Sprite> sprite = spriteWithColor(white, kHillTextureSize);
    if (sprite && sprite->getTexture()) {
        engine::TexParams params;
        params.minFilter = engine::TexFilter::Linear;
        params.magFilter = engine::TexFilter::Linear;
        // u runs past 1 along the level and has to repeat. v must not, or linear filtering would
        // mix the dark bottom row into the surface edge.
        params.wrapS = engine::TexWrap::Repeat;
        params.wrapT = engine::TexWrap::ClampToEdge;
        sprite->getTexture()->setTexParameters(params);
    }
    terrain.hillTexture = sprite;
}

engine::RefPtr<engine::Sprite> GameScene::spriteWithColor(const engine::Color4F& colour, float size) {
    engine::RefPtr<engine::RenderTexture> target =
        engine::RenderTexture::create(static_cast<int>(size), static_cast<int>(size));
    if (!target)
        return nullptr;
    target->beginWithClear(colour.r, colour.g, colour.b, colour.a);

    if (engine::Renderer* renderer = engine::Director::getInstance()->getRenderer()) {
        // Darker with depth: each row keeps 1 - 0.7 v / size of its colour.
        const engine::Vertex depth[4] = {
            colouredVertex(0, 0, 0, 0, 0, 0), colouredVertex(size, 0, 0, 0, 0, 0),
            colouredVertex(0, size, 0, 0, 0, 0.7f), colouredVertex(size, size, 0, 0, 0, 0.7f)};
        renderer->drawTriangleStrip(nullptr, engine::kBlendDefault, depth, 4);
        // A bright band just under the surface.
        const engine::Vertex highlight[4] = {
            colouredVertex(0, 0, 1, 1, 1, 0.3f), colouredVertex(size, 0, 1, 1, 1, 0.3f),
            colouredVertex(0, size / 16, 0, 0, 0, 0), colouredVertex(size, size / 16, 0, 0, 0, 0)};
        // This blend multiplies what is already there by source colour + 1 - source alpha: 1 + 0.7
        // = 1.7 at the top row, falling to 1 at row 8 of 128.
        renderer->drawTriangleStrip(
            nullptr, engine::BlendFunc{engine::BlendFactor::DstColor, engine::BlendFactor::OneMinusSrcAlpha},
            highlight, 4);
    }

    char frame[64];
    std::snprintf(frame, sizeof frame, "game_level_%d_texture.png", level);
    engine::RefPtr<engine::Sprite> ground = engine::Sprite::createWithSpriteFrameName(frame);
    // Drawn last and multiplied, so the level's ground picture takes on the shading beneath it
    // instead of covering it.
    ground->setBlendFunc(engine::kBlendMultiply);
    ground->setPosition(size / 2, size / 2);
    target->drawNode(ground.get());
    target->end();
    return engine::Sprite::createWithTexture(target->getTexture());
}

void GameScene::draw(engine::Renderer& renderer, const engine::AffineTransform& nodeToWorld) {
    if (terrain.hillVertexCount <= 0 || !terrain.hillTexture)
        return;
    // The buffer is refilled after a rebuild and reused otherwise; scrolling changes just the
    // node's transform.
    if (terrain.hillDrawBufferStale) {
        const size_t count = static_cast<size_t>(terrain.hillVertexCount);
        engine::Vertex* target = terrain.hillMesh.reset(count);
        const engine::Color4B opaqueWhite(255, 255, 255, 255);
        for (size_t i = 0; i < count; ++i) {
            target[i].x = terrain.hillVertices[i].x;
            target[i].y = terrain.hillVertices[i].y;
            target[i].u = terrain.hillTexCoords[i].x;
            target[i].v = terrain.hillTexCoords[i].y;
            target[i].color = opaqueWhite;
        }
        terrain.hillDrawBufferStale = false;
    }
    renderer.drawStripMesh(terrain.hillTexture->getTexture(), engine::kBlendDefault, terrain.hillMesh,
                           nodeToWorld);
}

// Edges get their sidedness when they are created, so a change takes effect through a new body.
void GameScene::setTwoSidedGround(bool twoSided) {
    terrain.twoSidedGround = twoSided;
    terrain.builtFirstKeyPoint = -1; // forces the rebuild
    resetHillVertices();
}

// Prepares a level but builds nothing: the next setOffsetX or resetHillVertices does that. The
// level must be set before generateHills reads it, and the window must go back to 0 because it
// cannot move backwards by itself.
void GameScene::showLevelTerrain(int newLevel) {
    level = newLevel;
    generateHills();
    terrain.windowFirstKeyPoint = terrain.windowLastKeyPoint = 0;
    terrain.builtFirstKeyPoint = terrain.builtLastKeyPoint = -1;
    terrain.offsetX = 0;
}

// Lays a ground body along the given points, in points rather than metres, and leaves the hill
// mesh as it was. They should run left to right, or one-sided edges would face down. Once the
// window ends beyond key point 0, the next resetHillVertices puts the hills back.
void GameScene::layGround(const std::vector<engine::Point>& surface) {
    terrain.surfaceVertexCount = 0;
    for (const engine::Point& p : surface) {
        if (!appendSurfaceVertex(p))
            break;
    }
    terrain.builtLastKeyPoint = 0; // not the level's end: no end wall
    resetBox2DBody();
}
