// A triangle strip kept by the renderer between frames: its vertices are in the owner's
// own coordinates and reach the GPU once per change, and each frame only its transform is
// sent. The race's hill is one: rebuilt when the terrain window moves, drawn every frame.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/Renderer.h"

namespace engine {

class StripMesh {
  public:
    StripMesh();
    ~StripMesh(); // the renderer drops its copy
    StripMesh(const StripMesh&) = delete;
    StripMesh& operator=(const StripMesh&) = delete;

    // Replaces the vertices (local coordinates); allocates only to grow.
    void assign(const Vertex* v, size_t count);
    // Makes room for count vertices to be written through the returned pointer (they count
    // as changed); allocates only to grow.
    Vertex* reset(size_t count);
    Vertex* data() { return vertices_.data(); }
    const Vertex* data() const { return vertices_.data(); }
    size_t size() const { return vertices_.size(); }
    // Call after changing vertices through data().
    void changed() { ++version_; }

    uint64_t id() const { return id_; }
    unsigned version() const { return version_; }

  private:
    uint64_t id_;
    unsigned version_ = 1;
    std::vector<Vertex> vertices_;
};

} // namespace engine
