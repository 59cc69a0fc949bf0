// Window, context and frame loop. The loop runs whole game frames of the director's
// interval from a FrameClock, so neither the monitor's refresh rate nor vsync changes the
// game's speed; input events are delivered before the frame they belong to.
#include "DesktopHost.h"

#include <engine/Engine.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "DesktopDialogs.h"
#include "FrameCapture.h"
#include "FrameClock.h"
#include "GLRenderer.h"
#include "HostSetup.h"
#include "HostTools.h"
#include "HttpTransport.h"
#include "PlayerIdentity.h"
#include "PointerInput.h"
#include "ReplayCodec.h"
#include "SdlAudioBackend.h"
#include "VerifiedRaces.h"
#include "WindowIcon.h"
#include "app/AppEntry.h"
#include "app/FileOperation.h"
#include "app/GameApp.h"

using pointer::kBegan;
using pointer::kEnded;
using pointer::kMoved;

DesktopHost::DesktopHost(const DesktopOptions& options) : options_(options) {}

DesktopHost::~DesktopHost() {
    shutdown();
}

bool DesktopHost::openWindow(std::string& error) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) != 0) {
        error = std::string("SDL: ") + SDL_GetError();
        return false;
    }
    // A replay needs the window it was recorded in; anything else opens as the player
    // left it last time unless the command line says otherwise.
    const bool replaying = !options_.replay.empty();
    const std::string stateFolder = replaying ? std::string() : WindowState::defaultFolder();
    const std::string stateFile = stateFolder.empty() ? std::string() : WindowState::fileIn(stateFolder);
    std::vector<std::string> warnings;
    const WindowState remembered = stateFile.empty() ? WindowState() : WindowState::load(stateFile, warnings);
    for (const std::string& w : warnings)
        engine::logWarning("desktop: %s", w.c_str());
    const GameWindow::Opening opening = GameWindow::opening(
        options_.width, options_.height, options_.sizeAsked || replaying, options_.fullscreen, remembered,
        replaying ? WindowSize{} : GameWindow::usableArea());
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE;
    if (opening.fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    else if (opening.maximized)
        flags |= SDL_WINDOW_MAXIMIZED;
    // OpenGL ES 2.0 first (what the phones run); OpenGL 2.1 where ES is not offered.
    struct Attempt {
        int profile, major, minor;
        const char* name;
    };
    const Attempt attempts[2] = {{SDL_GL_CONTEXT_PROFILE_ES, 2, 0, "OpenGL ES 2.0"},
                                 {SDL_GL_CONTEXT_PROFILE_COMPATIBILITY, 2, 1, "OpenGL 2.1"}};
    for (const Attempt& a : attempts) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, a.profile);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, a.major);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, a.minor);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        window_ = SDL_CreateWindow("Morvasso", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, opening.width,
                                   opening.height, flags);
        if (!window_) {
            error = std::string("cannot open a window: ") + SDL_GetError();
            return false;
        }
        context_ = SDL_GL_CreateContext(window_);
        if (context_) {
            engine::log("desktop: %s context", a.name);
            break;
        }
        error = std::string("no ") + a.name + " context: " + SDL_GetError();
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    if (!context_)
        return false;
    SDL_GL_MakeCurrent(window_, context_);
    std::string iconError;
    if (!setWindowIcon(window_, options_.resources + "/window_icon.png", iconError))
        engine::logWarning("desktop: no window icon (%s)", iconError.c_str());
    // SDL starts with text input on; it is wanted only while the name dialog is open.
    SDL_StopTextInput();
    // Vsync only saves power here: the frame clock sets the pace either way.
    if (SDL_GL_SetSwapInterval(1) != 0)
        engine::log("desktop: no vsync (%s)", SDL_GetError());
    renderer_ = std::make_unique<engine::GLRenderer>();
    if (!renderer_->init(error))
        return false;
    engine::log("desktop: drawing with %s", renderer_->driverDescription().c_str());

    gameWindow_.attach(window_, stateFile, remembered);
    windowW_ = int(gameWindow_.gameSize().width);
    windowH_ = int(gameWindow_.gameSize().height);
    gameWindow_.place(*renderer_);
    engine::Director::getInstance()->setRenderer(renderer_.get());
    input_.onToggleFullscreen([this] { gameWindow_.toggleFullscreen(); });
    // The keys' finger takes the mouse's road, so races driven with keys are recorded too.
    input_.keys().setTouchSink([this](int phase, int id, const engine::Vec2& p) {
        touchGame(phase == KeyControls::kBegan   ? kBegan
                  : phase == KeyControls::kMoved ? kMoved
                                                 : kEnded,
                  id, p);
    });
    return true;
}

bool DesktopHost::startGame(std::string& error) {
    if (!options_.dataDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options_.dataDir, ec);
        if (ec) {
            error = "cannot create " + options_.dataDir + ": " + ec.message();
            return false;
        }
    }
    setup_ = std::make_unique<HostSetup>();
    setup_->useFolders(options_.dataDir, options_.resources);

    std::string audioError;
    std::shared_ptr<engine::AudioBackend> audio = SdlAudioBackend::open(audioError);
    if (!audio) {
        engine::logWarning("desktop: no sound (%s); playing silently", audioError.c_str());
        audio = std::make_shared<engine::RecordingAudioBackend>();
    }
    setup_->useAudio(audio);
    identity_ = &setup_->useLeaderboard(options_.leaderboard);
    http_ = setup_->http();
    dialogs_ = pointer::nameDialogs(identity_);
    setup_->useDialogs(dialogs_);
    input_.setDialogs(dialogs_.get());
    engine::Platform::setKeyControls(true);
    setup_->useUrlOpener([](const std::string& url) {
        if (SDL_OpenURL(url.c_str()) == 0)
            return true;
        engine::logWarning("desktop: cannot open %s: %s", url.c_str(), SDL_GetError());
        return false;
    });

    if (!options_.script.empty()) {
        std::ifstream in(options_.script);
        if (!in) {
            error = "cannot read " + options_.script;
            return false;
        }
        if (!script_.load(in, options_.script, error))
            return false;
        scripted_ = true;
        script_.setToWindow([this](const engine::Vec2& p) { return gameWindow_.frame().toWindow(p); });
        script_.setResize([this](int w, int h) { SDL_SetWindowSize(window_, w, h); });
    }
    setup_->startGame(windowW_, windowH_);
    gameStarted_ = true;
    return true;
}

int DesktopHost::run() {
    std::string error;
    if (!options_.replay.empty()) {
        Replay recorded; // the window must have the recorded size
        if (!ReplayCodec::load(options_.replay, recorded, error)) {
            fprintf(stderr, "morvasso: replay refused: %s\n", error.c_str());
            return 2;
        }
        options_.width = recorded.width;
        options_.height = recorded.height;
        options_.fullscreen = false;
    }
    if (!openWindow(error) || !startGame(error)) {
        fprintf(stderr, "morvasso: %s\n", error.c_str());
        return 1;
    }
    engine::Director* director = engine::Director::getInstance();
    FrameClock clock(director->getAnimationInterval());
    const float frameSeconds = float(clock.interval());
    const auto screenshotNow = [this](const std::string& file, std::string&) {
        pendingShots_.push_back(file);
        return true;
    };
    tools_ = std::make_unique<HostTools>(FileOperation::getDataDirectory());
    if (http_)
        VerifiedRaces::attach(*http_, tools_->recorder()); // new bests go out with their races
    if (!options_.replay.empty() && !tools_->loadReplay(options_.replay, error)) {
        fprintf(stderr, "morvasso: replay refused: %s\n", error.c_str());
        return 2;
    }
    if (options_.demo)
        tools_->startDemo();
    const std::unique_ptr<TouchDriver> toolTouches =
        pointer::toolTouches([this](int phase, int id, const engine::Vec2& p) { touchGame(phase, id, p); });
    renderer_->setSkipUnchangedFrames(true);
    Uint64 last = SDL_GetPerformanceCounter();
    const double ticksPerSecond = double(SDL_GetPerformanceFrequency());
    long frames = 0;
    int exitCode = 0;
    while (!director->isEnded()) {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            handle(e);
        if (director->isEnded())
            break;
        const Uint64 now = SDL_GetPerformanceCounter();
        const int due = clock.advance(double(now - last) / ticksPerSecond);
        last = now;
        if (due == 0) {
            // Asleep until the next frame is due or the player does something; rounded
            // up, so the loop does not wake early only to find nothing to do.
            const int waitMs = int(std::ceil(clock.untilNextFrame() * 1000));
            if (SDL_WaitEventTimeout(&e, std::max(1, waitMs)))
                handle(e);
            continue;
        }
        bool drawn = false;
        for (int i = 0; i < due && !director->isEnded(); ++i) {
            if (scripted_) {
                if (!script_.step(float(windowH_), screenshotNow, error)) {
                    fprintf(stderr, "morvasso: %s\n", error.c_str());
                    exitCode = 2;
                    director->end();
                    break;
                }
            }
            if (director->isEnded())
                break;
            // While the player is away nothing may run: a race that comes up meanwhile
            // (the next level) is paused as well.
            if (focusAway_)
                morvassoFocusLost();
            input_.update();
            dialogs_->attachToRunningScene();
            // Nobody sits at the controls of a demo or a replay: answer the panels with
            // their default so the autopilot's touches reach the game.
            if ((options_.demo || !options_.replay.empty()) && dialogs_->isOpen())
                dialogs_->accept();
            tools_->beforeFrame(*toolTouches);
            gameWindow_.place(*renderer_);
            // A screenshot reads the back buffer: that frame must really be drawn.
            for (const auto& shot : options_.screenshots)
                if (shot.first == frames + 1)
                    renderer_->forceNextFrame();
            if (!pendingShots_.empty())
                renderer_->forceNextFrame();
            const double frameStart = FrameStats::threadSeconds();
            director->mainLoop(frameSeconds);
            GameApp* app = GameApp::sharedDelegate();
            frameStats_->add(app && app->inGameScene, renderer_->lastFrameDrawn(),
                             FrameStats::threadSeconds() - frameStart);
            drawn = drawn || renderer_->lastFrameDrawn();
            tools_->frameEnded();
            ++frames;
            for (const auto& shot : options_.screenshots)
                if (shot.first == frames)
                    pendingShots_.push_back(shot.second);
            for (const std::string& file : pendingShots_) {
                if (!writeScreenshot(file, error)) {
                    fprintf(stderr, "morvasso: %s\n", error.c_str());
                    exitCode = 1;
                }
            }
            pendingShots_.clear();
            // A script's quit waits for this frame, so a screenshot just before it is kept.
            const bool quit = scripted_ && script_.quitRequested();
            if (quit || (options_.quitAfter >= 0 && frames >= options_.quitAfter))
                director->end();
        }
        pointer::followTextInput(dialogs_->wantsText(), textInput_);
        // A frame that matched the one on screen was not drawn: the screen keeps it.
        if (drawn)
            SDL_GL_SwapWindow(window_);
    }
    tools_->stop();
    engine::log("desktop: ended after %ld frames; %s", frames, frameStats_->summary().c_str());
    return exitCode;
}

bool DesktopHost::writeScreenshot(const std::string& file, std::string& error) {
    engine::Image image;
    if (!engine::FrameCapture::captureFramebuffer(*renderer_, image, error))
        return false;
    if (!engine::FrameCapture::writePng(image, file, error))
        return false;
    engine::log("desktop: screenshot %s (%dx%d)", file.c_str(), image.width, image.height);
    return true;
}

bool DesktopHost::touch(int phase, int id, float x, float y) {
    if (phase == kBegan)
        engine::Navigator::shared().setFocusShown(false); // a pointer is in use: no focus ring
    // The window may be larger than the game's picture: the bars around it are not the game.
    bool inside = true;
    engine::Vec2 p = gameWindow_.frame().toGame(x, y, &inside);
    if (phase == kBegan && !inside)
        return false;
    p.x = std::clamp(p.x, 0.0f, float(windowW_));
    p.y = std::clamp(p.y, 0.0f, float(windowH_));
    touchGame(phase, id, p);
    return true;
}

void DesktopHost::touchGame(int phase, int id, const engine::Vec2& p) {
    pointer::deliver(phase, id, p, dialogs_.get(), tools_.get());
}

void DesktopHost::handle(const SDL_Event& e) {
    // Shown, uncovered, resized or restored: what is on screen may be gone, so the next
    // frame is drawn even if it matches the last one.
    if (e.type == SDL_WINDOWEVENT && renderer_)
        renderer_->forceNextFrame();
    if (pointer_.handle(e, gameWindow_.frame().window.width, gameWindow_.frame().window.height,
                        [this](int phase, int id, float x, float y) { return touch(phase, id, x, y); }))
        return;
    switch (e.type) {
    case SDL_QUIT:
        engine::Director::getInstance()->end();
        break;
    case SDL_WINDOWEVENT:
        gameWindow_.handle(e.window);
        if (e.window.event == SDL_WINDOWEVENT_MINIMIZED || e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            focusChanged(true);
        else if (e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
            focusChanged(false);
        else if (e.window.event == SDL_WINDOWEVENT_CLOSE)
            engine::Director::getInstance()->end();
        break;
    case SDL_TEXTINPUT:
        if (dialogs_ && dialogs_->wantsText())
            dialogs_->typeText(e.text.text);
        break;
    default:
        if (gameStarted_)
            input_.handle(e);
        break;
    }
}

void DesktopHost::focusChanged(bool away) {
    if (away == focusAway_ || !gameStarted_)
        return;
    focusAway_ = away;
    engine::log("desktop: %s", away ? "focus lost" : "focus back");
    // The keys and buttons held now are released elsewhere: let go of them here.
    input_.releaseAll();
    if (away)
        morvassoFocusLost();
}

void DesktopHost::shutdown() {
    // The game, the leaderboard client, the dialogs, the browser opener and the sound.
    setup_.reset();
    gameStarted_ = false;
    dialogs_.reset();
    engine::Platform::setKeyControls(false);
    input_.setDialogs(nullptr);
    input_.closeControllers();
    engine::Director::getInstance()->setRenderer(nullptr);
    renderer_.reset();
    gameWindow_.save();
    if (context_)
        SDL_GL_DeleteContext(context_);
    context_ = nullptr;
    if (window_)
        SDL_DestroyWindow(window_);
    window_ = nullptr;
    SDL_Quit();
}
