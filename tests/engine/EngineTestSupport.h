// Shared pieces of the engine tests: a fixture that gives each test a clean director at
// the default 480 x 320 window, a renderer that remembers what it was asked to draw, and
// a node that notes when it is drawn.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Director.h"
#include "engine/Node.h"
#include "engine/Renderer.h"

namespace enginetest {

constexpr float kFrame = 1.0f / 60.0f;

class DirectorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        director()->reset();
        director()->setView(nullptr);
        director()->setRenderer(nullptr);
    }
    void TearDown() override {
        director()->reset();
        director()->setRenderer(nullptr);
        director()->setPostDrawHook(nullptr);
    }
    static engine::Director* director() { return engine::Director::getInstance(); }
    static void frames(int n, float dt = kFrame) {
        for (int i = 0; i < n; ++i)
            director()->mainLoop(dt);
    }
    // A fresh scene, already running.
    engine::Scene* runScene() {
        auto scene = engine::Scene::create();
        director()->runWithScene(scene);
        return scene.get();
    }
};

struct DrawnStrip {
    std::vector<engine::Vertex> vertices;
    bool textured = false;
};

class RecordingRenderer : public engine::NullRenderer {
  public:
    void drawTriangleStrip(engine::Texture2D* texture, const engine::BlendFunc& blend,
                           const engine::Vertex* v, size_t count) override {
        strips.push_back(DrawnStrip{std::vector<engine::Vertex>(v, v + count), texture != nullptr});
        NullRenderer::drawTriangleStrip(texture, blend, v, count);
    }
    void beginFrame(const engine::Size& points, const engine::Size& pixels) override {
        strips.clear();
        NullRenderer::beginFrame(points, pixels);
    }
    std::vector<DrawnStrip> strips;
};

// Appends its name to a shared list whenever it is drawn.
class DrawProbe : public engine::Node {
  public:
    DrawProbe(std::vector<std::string>* out, std::string label) : out_(out), label_(std::move(label)) {}
    void draw(engine::Renderer&, const engine::AffineTransform&) override { out_->push_back(label_); }

  private:
    std::vector<std::string>* out_;
    std::string label_;
};

} // namespace enginetest
