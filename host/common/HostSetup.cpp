// Installs and removes the services the game runs with.
#include "HostSetup.h"

#ifndef __EMSCRIPTEN__
#include "EmbeddedTransport.h"
#endif
#include "HostDialogs.h"
#include "HttpTransport.h"
#include "PhysicsBuild.h"
#include "ScoreloopClient.h"
#include "app/AppEntry.h"
#include "app/FileOperation.h"

HostSetup::~HostSetup() {
    // The game first: it may still call the client, the dialogs or the sound on its way out.
    if (gameStarted_)
        morvassoShutdown();
    if (leaderboard_)
        ScoreloopClient::shutdown();
    if (urlOpener_)
        engine::Platform::setUrlOpener(nullptr);
    if (dialogs_)
        HostDialogs::install(nullptr);
    if (audio_)
        engine::AudioEngine::shared().setBackend(nullptr);
}

void HostSetup::useFolders(const std::string& dataDir, const std::string& resourceDir) {
    if (!dataDir.empty())
        FileOperation::setDataDirectory(dataDir);
    engine::FileUtils::shared().setResourceRoot(resourceDir);
}

void HostSetup::useAudio(std::shared_ptr<engine::AudioBackend> audio) {
    engine::AudioEngine& audioEngine = engine::AudioEngine::shared();
    audioEngine.setBackend(std::move(audio));
    audioEngine.setBackgroundMusicVolume(1);
    audioEngine.setEffectsVolume(1);
    audio_ = true;
}

PlayerIdentity& HostSetup::useLeaderboard(const std::string& serviceAddress) {
    const std::string dataDir = FileOperation::getDataDirectory();
    PlayerIdentity* identity = nullptr;
    http_.reset();
#ifndef __EMSCRIPTEN__
    if (serviceAddress.empty()) {
        auto transport = std::make_shared<EmbeddedTransport>(dataDir);
        identity = &transport->identity();
        ScoreloopClient::initialize(transport);
    } else
#endif
    {
        // In the browser there is no offline board: an empty address is the service that
        // served the page, reached by paths relative to it.
        HttpTransport::Options http;
        http.baseUrl = serviceAddress;
        http.build = PhysicsBuild::current();
        auto transport = std::make_shared<HttpTransport>(http, dataDir);
        identity = &transport->identity();
        http_ = transport;
        ScoreloopClient::initialize(transport);
    }
    leaderboard_ = true;
    return *identity;
}

void HostSetup::useDialogs(std::shared_ptr<HostDialogs> dialogs) {
    HostDialogs::install(std::move(dialogs));
    dialogs_ = true;
}

void HostSetup::useUrlOpener(std::function<bool(const std::string&)> opener) {
    engine::Platform::setUrlOpener(std::move(opener));
    urlOpener_ = true;
}

void HostSetup::startGame(int width, int height) {
    morvassoSurfaceCreated(width, height);
    gameStarted_ = true;
}
