// Canvas, context and frame loop in the page. The loop runs whole game frames of the
// director's interval from a FrameClock on the page's animation frames, so the display's
// refresh rate never changes the game's speed; input events go before the frame they
// belong to.
#include "WebHost.h"

#include <emscripten.h>
#include <engine/Engine.h>
#include <engine/Navigation.h>

#include "DesktopDialogs.h"
#include "GLRenderer.h"
#include "HostSetup.h"
#include "HostTools.h"
#include "PhysicsBuild.h"
#include "PlayerIdentity.h"
#include "PointerInput.h"
#include "StateDump.h"
#include "VerifiedRaces.h"
#include "WebAudioBackend.h"
#include "app/AppEntry.h"
#include "app/AvailableRes.h"
#include "app/FileOperation.h"
#include "app/GameApp.h"
#include "app/ProfileAssets.h"

namespace {

using pointer::kBegan;
using pointer::kEnded;
using pointer::kMoved;
constexpr size_t kFrameTimesKept = 1200; // the last 20 s at 60 frames a second

// The page's layout viewport in CSS pixels.
EM_JS(int, morvasso_viewport_width, (), { return Math.max(1, Math.floor(window.innerWidth)); });
EM_JS(int, morvasso_viewport_height, (), { return Math.max(1, Math.floor(window.innerHeight)); });
// Tells the page the game runs at this size in points, so it can fit the canvas to the
// viewport when the window changes, and hide the loading and rotate screens.
EM_JS(void, morvasso_page_game_started, (int width, int height), {
    if (Module.morvassoGameStarted)
        Module.morvassoGameStarted(width, height);
});

// Whether the art of that profile width is in the resource folder; if not, the page
// starts fetching its pack.
EM_JS(int, morvasso_page_art_ready, (int art),
      { return !Module.morvassoArtReady || Module.morvassoArtReady(art) ? 1 : 0; });

// Focuses (or lets go of) the page's name field, which brings up a phone's keyboard.
EM_JS(void, morvasso_page_wants_text, (int on), {
    if (Module.morvassoWantsText)
        Module.morvassoWantsText(!!on);
});

} // namespace

WebHost::WebHost(const Settings& settings) : settings_(settings) {}

WebHost::~WebHost() {
    if (tools_)
        tools_->stop();
    input_.setDialogs(nullptr);
    input_.closeControllers();
    setup_.reset(); // the game first, then the services it used
    tools_.reset();
    dialogs_.reset();
    engine::Director::getInstance()->setRenderer(nullptr);
    renderer_.reset();
    if (context_)
        SDL_GL_DeleteContext(context_);
    if (window_)
        SDL_DestroyWindow(window_);
    SDL_Quit();
}

bool WebHost::startGame(int width, int height, std::string& error) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) != 0) {
        error = std::string("SDL: ") + SDL_GetError();
        return false;
    }
    // WebGL 1 is OpenGL ES 2.0: the renderer's phone backend.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    window_ = SDL_CreateWindow("Morvasso", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
        error = std::string("no canvas: ") + SDL_GetError();
        return false;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        error = std::string("no WebGL context: ") + SDL_GetError();
        return false;
    }
    SDL_GL_MakeCurrent(window_, context_);
    SDL_StopTextInput(); // wanted only while the name dialog is open
    renderer_ = std::make_unique<engine::GLRenderer>();
    if (!renderer_->init(error))
        return false;
    engine::log("web: drawing with %s", renderer_->driverDescription().c_str());

    SDL_GetWindowSize(window_, &windowW_, &windowH_);
    int drawableW = 0, drawableH = 0;
    SDL_GL_GetDrawableSize(window_, &drawableW, &drawableH);
    engine::View::shared()->setPixelScale(windowW_ > 0 ? float(drawableW) / float(windowW_) : 1.0f);
    engine::Director::getInstance()->setRenderer(renderer_.get());

    setup_ = std::make_unique<HostSetup>();
    setup_->useFolders(settings_.dataDir, settings_.resources);
    setup_->useAudio(std::make_shared<WebAudioBackend>());
    identity_ = &setup_->useLeaderboard(settings_.leaderboard);
    dialogs_ = pointer::nameDialogs(identity_);
    setup_->useDialogs(dialogs_);
    input_.setDialogs(dialogs_.get());
    engine::Platform::setKeyControls(true);
    setup_->useUrlOpener([](const std::string& url) {
        EM_ASM({ window.open(UTF8ToString($0), "_blank", "noopener"); }, url.c_str());
        return true;
    });

    clock_ = std::make_unique<FrameClock>(engine::Director::getInstance()->getAnimationInterval());
    setup_->startGame(windowW_, windowH_);
    gameStarted_ = true;
    tools_ = std::make_unique<HostTools>(FileOperation::getDataDirectory());
    // New bests go out with their races only where a verifier re-simulates this build's
    // physics; a build with no name of its own sends bare scores, which only a development
    // board takes.
    if (setup_->http() && !PhysicsBuild::current().empty())
        VerifiedRaces::attach(*setup_->http(), tools_->recorder());
    else if (setup_->http())
        engine::log("web: no physics build named; scores go out without their races");
    lastTime_ = emscripten_get_now();
    morvasso_page_game_started(windowW_, windowH_);
    engine::log("web: the game runs at %dx%d points, %dx%d pixels", windowW_, windowH_, drawableW, drawableH);
    return true;
}

void WebHost::animationFrame() {
    if (failed_)
        return;
    if (!gameStarted_) {
        const int w = morvasso_viewport_width(), h = morvasso_viewport_height();
        if (w < h)
            return; // portrait: the page asks for the device to be turned
        const AvailableRes profile(AvailableRes::forWindow(engine::Size(float(w), float(h))));
        if (!morvasso_page_art_ready(profile_assets::profileWidthFor(profile.getWidth())))
            return; // the window's profile is not the one the page loaded: its art is on the way
        std::string error;
        if (!startGame(w, h, error)) {
            engine::log("web: cannot start: %s", error.c_str());
            failed_ = true;
            return;
        }
    }
    engine::Director* director = engine::Director::getInstance();
    SDL_Event e;
    while (SDL_PollEvent(&e))
        handle(e);
    const double now = emscripten_get_now();
    const int due = backgrounded_ ? 0 : clock_->advance((now - lastTime_) / 1000.0);
    lastTime_ = now;
    const float frameSeconds = float(clock_->interval());
    const std::unique_ptr<TouchDriver> toolTouches =
        pointer::toolTouches([this](int phase, int id, const engine::Vec2& p) { touchGame(phase, id, p); });
    for (int i = 0; i < due && !director->isEnded(); ++i) {
        const double begin = emscripten_get_now();
        input_.update();
        dialogs_->attachToRunningScene();
        tools_->beforeFrame(*toolTouches);
        director->mainLoop(frameSeconds);
        tools_->frameEnded();
        ++frames_;
        const double end = emscripten_get_now();
        recordFrameTime(end - begin);
        if (firstFrameAt_ == 0)
            firstFrameAt_ = end;
    }
    if (pointer::followTextInput(dialogs_->wantsText(), textInput_))
        morvasso_page_wants_text(textInput_ ? 1 : 0);
}

std::string WebHost::stateLine() const {
    if (!gameStarted_)
        return "{}";
    nlohmann::ordered_json doc = nlohmann::ordered_json::parse(StateDump::line());
    nlohmann::ordered_json dialog; // null while none is open
    if (dialogs_ && dialogs_->isOpen()) {
        static const char* const kinds[] = {"none", "progress",  "error",       "submitting",
                                            "user", "publishOk", "publishError"};
        dialog["kind"] = kinds[int(dialogs_->kind())];
        dialog["message"] = dialogs_->message();
        dialog["name"] = dialogs_->typedName();
        dialog["buttons"] = nlohmann::ordered_json::array();
        for (const DesktopDialogs::Button& b : dialogs_->buttons())
            dialog["buttons"].push_back({{"text", b.text},
                                         {"x", b.rect.origin.x},
                                         {"y", b.rect.origin.y},
                                         {"w", b.rect.size.width},
                                         {"h", b.rect.size.height}});
    }
    doc["dialog"] = dialog;
    return doc.dump();
}

void WebHost::recordFrameTime(double ms) {
    if (frameTimes_.size() < kFrameTimesKept) {
        frameTimes_.push_back(ms);
        return;
    }
    frameTimes_[nextFrameTime_] = ms;
    nextFrameTime_ = (nextFrameTime_ + 1) % kFrameTimesKept;
}

void WebHost::touchGame(int phase, int id, const engine::Vec2& p) {
    if (phase == kBegan)
        engine::Navigator::shared().setFocusShown(false); // a finger is in use: no focus ring
    pointer::deliver(phase, id, p, dialogs_.get(), tools_.get());
}

void WebHost::handle(const SDL_Event& e) {
    // The canvas is the game: its points are the game's, but for y, which SDL counts down
    // from the top and the game up from the bottom.
    if (pointer_.handle(e, float(windowW_), float(windowH_), [this](int phase, int id, float x, float y) {
            touchGame(phase, id, engine::Vec2(x, float(windowH_) - y));
            return true;
        }))
        return;
    switch (e.type) {
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_HIDDEN)
            background(true);
        else if (e.window.event == SDL_WINDOWEVENT_SHOWN)
            background(false);
        break;
    case SDL_TEXTINPUT:
        if (dialogs_ && dialogs_->wantsText())
            dialogs_->typeText(e.text.text);
        break;
    default:
        input_.handle(e);
        break;
    }
}

void WebHost::typeText(const std::string& utf8) {
    if (dialogs_ && dialogs_->wantsText())
        dialogs_->typeText(utf8);
}

void WebHost::background(bool goingAway) {
    if (goingAway == backgrounded_ || !gameStarted_)
        return;
    backgrounded_ = goingAway;
    // A tab the player left is a window that lost the focus: a race on screen pauses (the
    // player resumes it), held keys are let go, and no frame runs until the tab is back.
    // The page suspends the sound meanwhile.
    input_.releaseAll();
    engine::log("web: %s", goingAway ? "tab hidden" : "tab shown");
    if (goingAway)
        morvassoFocusLost();
    else
        lastTime_ = emscripten_get_now(); // the hidden time is not owed to the game
}
