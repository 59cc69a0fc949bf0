/*
 * Holds strip vertices under an id from an atomic counter, raises a version at each refill, and
 * has the renderer, if there is one, release that id on destruction.
 */
#include "engine/StripMesh.h"

#include <atomic>

#include "engine/Director.h"

namespace engine {

namespace {
std::atomic<uint64_t> gNextMeshId{1};
}

StripMesh::StripMesh() : id_(gNextMeshId++) {}

StripMesh::~StripMesh() {
    if (Renderer* r = Director::getInstance()->getRenderer())
        r->releaseMesh(id_);
}

void StripMesh::assign(const Vertex* v, size_t count) {
    vertices_.assign(v, v + count);
    ++version_;
}

// The version rises before the caller fills the returned array, whose pointer lasts only until a
// later refill reallocates it.
Vertex* StripMesh::reset(size_t count) {
    vertices_.resize(count);
    ++version_;
    return vertices_.data();
}

} // namespace engine
