// A real GL context without a display, a GL renderer installed in the director, and small
// helpers to draw a node as a whole frame and to read pixels back.
#pragma once
#include <gtest/gtest.h>

#include <engine/Engine.h>

#include <memory>
#include <string>

#include "GLRenderer.h"
#include "OffscreenContext.h"

class GLFixture : public ::testing::Test {
  public:
    static constexpr int kSide = 64;

    static engine::RefPtr<engine::Texture2D> solidTexture(int w, int h, engine::Color4B c) {
        engine::Image image;
        image.width = w;
        image.height = h;
        for (int i = 0; i < w * h; ++i)
            image.rgba.insert(image.rgba.end(), {c.r, c.g, c.b, c.a});
        return engine::Texture2D::createWithImage(image, "solid");
    }

    // Pixel (x, y) of rows stored bottom row first.
    static engine::Color4B at(const std::vector<uint8_t>& pixels, int width, int x, int y) {
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
        return engine::Color4B(pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]);
    }

  protected:
    void SetUp() override {
        std::string error;
        context_ = engine::OffscreenContext::create(kSide, kSide, error);
        if (!context_)
            GTEST_SKIP() << "no offscreen GL context here: " << error;
        renderer_ = std::make_unique<engine::GLRenderer>();
        ASSERT_TRUE(renderer_->init(error)) << error;
        engine::Director::getInstance()->setRenderer(renderer_.get());
    }

    void TearDown() override {
        engine::Director::getInstance()->setRenderer(nullptr);
        renderer_.reset();
        context_.reset();
    }

    // One frame of kSide x kSide points showing node over a clear colour.
    std::vector<uint8_t> drawFrame(engine::Node* node, engine::Color4F clear = {0, 0, 0, 1}) {
        renderer_->beginFrame(engine::Size(kSide, kSide), engine::Size(kSide, kSide));
        renderer_->clear(clear);
        if (node)
            node->visit(*renderer_, engine::AffineTransform::identity());
        renderer_->endFrame();
        int w = 0, h = 0;
        std::vector<uint8_t> pixels = renderer_->readFramebuffer(w, h);
        EXPECT_EQ(w, kSide);
        EXPECT_EQ(h, kSide);
        return pixels;
    }

    std::unique_ptr<engine::OffscreenContext> context_;
    std::unique_ptr<engine::GLRenderer> renderer_;
};

// Colour channels within a tolerance, with the whole colour in the failure message.
inline ::testing::AssertionResult near(engine::Color4B got, engine::Color4B want, int tolerance = 3) {
    auto off = [tolerance](int a, int b) { return a - b > tolerance || b - a > tolerance; };
    if (off(got.r, want.r) || off(got.g, want.g) || off(got.b, want.b) || off(got.a, want.a))
        return ::testing::AssertionFailure()
               << "got (" << int(got.r) << "," << int(got.g) << "," << int(got.b) << "," << int(got.a)
               << ") want (" << int(want.r) << "," << int(want.g) << "," << int(want.b) << "," << int(want.a)
               << ")";
    return ::testing::AssertionSuccess();
}
