// One physical part of the car: its Box2D body with the definitions it was built from,
// and the sprite that shows it. Never added to the scene itself.
#pragma once
#include <box2d/box2d.h>
#include <engine/Node.h>
#include <engine/Sprite.h>

class PhysicEntity : public engine::Node {
  public:
    PhysicEntity();
    ~PhysicEntity() override;

    engine::Sprite* GetSprite() const { return sprite.get(); }
    void setSprite(engine::Sprite* s) { sprite = engine::RefPtr<engine::Sprite>(s); }

    b2Body* body = nullptr;
    b2BodyDef* bodyDef = nullptr;       // owned
    b2FixtureDef* fixtureDef = nullptr; // owned; density 1, friction 0.5, restitution 0.3
    b2PolygonShape polygonShape;        // chassis only
    b2CircleShape circleShape;          // wheels only
    engine::RefPtr<engine::Sprite> sprite;
};
