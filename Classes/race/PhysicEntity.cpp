// One part of the car; it owns the Box2D definitions it was built from.
#include "race/PhysicEntity.h"

PhysicEntity::PhysicEntity() {
    bodyDef = new b2BodyDef();
    bodyDef->userData.pointer = reinterpret_cast<uintptr_t>(this);
    fixtureDef = new b2FixtureDef();
    fixtureDef->density = 1.0f;
    fixtureDef->friction = 0.5f;
    fixtureDef->restitution = 0.3f;
}

PhysicEntity::~PhysicEntity() {
    delete bodyDef;
    delete fixtureDef;
}
