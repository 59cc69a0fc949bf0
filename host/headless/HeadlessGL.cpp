// The headless host's optional GL backend.
#include "HeadlessGL.h"

#include <engine/Engine.h>

#include "FrameCapture.h"
#include "GLRenderer.h"
#include "OffscreenContext.h"

HeadlessGL::HeadlessGL(int width, int height) : width_(width), height_(height) {}

// The order matters: the director lets go of its plain pointer first, then the renderer goes while
// its context still exists, and the context goes last.
HeadlessGL::~HeadlessGL() {
    if (!renderer_)
        return;
    engine::Director::getInstance()->setRenderer(nullptr);
    renderer_.reset();
    context_.reset();
}

bool HeadlessGL::enable(std::string& error) {
    // Makes repeated calls cheap, so screenshot can call this each time.
    if (renderer_)
        return true;
    context_ = engine::OffscreenContext::create(width_, height_, error);
    if (!context_)
        return false;
    auto renderer = std::make_unique<engine::GLRenderer>();
    if (!renderer->init(error)) {
        // Leaves both members empty after a failure, so a later call starts again from the
        // beginning.
        context_.reset();
        return false;
    }
    renderer_ = std::move(renderer);
    engine::Director::getInstance()->setRenderer(renderer_.get());
    engine::log("headless: drawing with %s (%s)", renderer_->driverDescription().c_str(),
                context_->description().c_str());
    return true;
}

bool HeadlessGL::screenshot(const std::string& file, std::string& error) {
    if (!enable(error)) {
        // The right-hand side is built before the assignment, so the reason from enable survives
        // at the end of the message.
        error = "screenshot " + file + " needs GL, which is not available here: " + error;
        return false;
    }
    engine::Image image;
    return engine::FrameCapture::captureRunningScene(*renderer_, image, error) &&
           engine::FrameCapture::writePng(image, file, error);
}
