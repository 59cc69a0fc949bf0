// The verifier: the reference races end bit for bit as committed, the build's name comes
// from them, a real race re-simulates to exactly its score, and every forged race is
// rejected with its reason.
#include <engine/Log.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <sstream>

#include <engine/Director.h>
#include <engine/Navigation.h>

#include "Autopilot.h"
#include "HeadlessSession.h"
#include "PhysicsBuild.h"
#include "RaceInput.h"
#include "RaceVerifier.h"
#include "ReferenceRaces.h"
#include "ReplayCodec.h"
#include "ReplayRecorder.h"
#include "SessionTouchDriver.h"
#include "TempDataDir.h"
#include "ToolRuns.h"
#include "app/AppEntry.h"

namespace {

// The race logs every frame; these tests read verdicts, not logs.
class QuietLog : public ::testing::Environment {
  public:
    // Runs once before the first test of the program, so the races played by the helpers below are
    // quiet as well. TearDown installs the stderr sink outright, not whichever sink was set
    // before.
    void SetUp() override { engine::setLogSink(nullptr); }
    void TearDown() override { engine::setLogSink(engine::logToStderr); }
};
// The variable exists for its initializer: registration has to happen before RUN_ALL_TESTS.
// GoogleTest takes ownership of the environment and deletes it, so nothing here may.
const ::testing::Environment* const quiet = ::testing::AddGlobalTestEnvironment(new QuietLog);

// Binary mode keeps the bytes as they are for exact comparison. A file that cannot be opened reads
// as an empty string, so a missing file shows up as a failed comparison.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the reference races on first use and keeps the text for the rest of the process. Tests that
// need an independent run must call ReferenceRaces::run themselves.
const std::string& referenceStates() {
    static const std::string states = [] {
        TempDataDir dir;
        return ReferenceRaces::run(dir.path(), "");
    }();
    return states;
}

std::string ownBuild() {
    return ReferenceRaces::buildId(referenceStates(), ReplayCodec::gameVersion());
}

// A juice race the autopilot drives to its game over, as the recorder kept it.
const Replay& realRace() {
    // Played once and shared by the tests, so a test that edits the race must work on a copy. If
    // the bot returns no replay, this is a default-constructed Replay, not a read from an empty
    // vector.
    static const Replay race = [] {
        TempDataDir dir;
        ToolRuns::BotSettings settings;
        settings.mode = kGameModeJuice;
        ToolRuns::BotResult result = ToolRuns::playBot(settings, dir.path());
        return result.replays.empty() ? Replay() : result.replays.front();
    }();
    return race;
}

// Mode and score come from the race, but build and version come from this program. A race whose
// own build or version was edited therefore disagrees with its claim.
RaceVerifier::Claim claimFor(const Replay& race) {
    RaceVerifier::Claim c;
    c.mode = static_cast<int>(race.mode);
    c.score = race.score;
    c.build = ownBuild();
    c.version = ReplayCodec::gameVersion();
    return c;
}

Verdict verify(const Replay& race, const RaceVerifier::Claim& claim,
               const RaceVerifier::Limits& limits = RaceVerifier::Limits()) {
    // A new data directory for each call, so nothing one verification writes there can reach the
    // next.
    TempDataDir dir;
    return RaceVerifier(dir.path(), "").verify(race, claim, limits);
}

} // namespace

TEST(ReferenceRaces, EndBitForBitAsCommitted) {
    // After an intended change to the simulation, record them again:
    //   build/host/verifier/morvasso-verifier --reference > tests/verifier/reference_races.txt
    EXPECT_EQ(referenceStates(), readFile(MORVASSO_REFERENCE_STATES));
}

TEST(ReferenceRaces, RunTheSameTwiceInOneProcess) {
    TempDataDir dir;
    // Even when this test runs alone there are two runs: this one, and the one that fills the
    // cache behind referenceStates().
    EXPECT_EQ(ReferenceRaces::run(dir.path(), ""), referenceStates());
}

TEST(ReferenceRaces, NameTheBuildTheHostsRecordWith) {
    const std::string build = ownBuild();
    EXPECT_EQ(build.size(), 32u);
    EXPECT_TRUE(PhysicsBuild::isValidName(build));
    // The resource file holds the name followed by one newline, which is part of the comparison.
    EXPECT_EQ(readFile(std::string(MORVASSO_RESOURCE_DIR) + "/" + PhysicsBuild::kFileName), build + "\n");
    EXPECT_EQ(realRace().build, build);
    // One changed bit of one end state, or another version, is another build.
    std::string states = referenceStates();
    // "chassis=" is 8 characters, so offset 15 is the eighth character of the value. Flipping its
    // lowest bit turns a '4' into a '5', for example, the smallest change the text can carry.
    states[states.find("chassis=") + 15] ^= 1;
    EXPECT_NE(ReferenceRaces::buildId(states, ReplayCodec::gameVersion()), build);
    EXPECT_NE(ReferenceRaces::buildId(referenceStates(), "0.0.0-other"), build);
}

TEST(RaceVerifier, ARealRaceScoresExactlyWhatItScored) {
    const Replay& race = realRace();
    // Stops here if the bot produced no scoring race; otherwise two zero scores could match and
    // prove nothing.
    ASSERT_GT(race.score, 0);
    const Verdict v = verify(race, claimFor(race));
    EXPECT_TRUE(v.accepted) << v.reason;
    EXPECT_EQ(v.score, race.score);
    EXPECT_EQ(v.frames, race.frames);
    EXPECT_GT(v.stats.touches, 0);
    EXPECT_GT(v.stats.eventsPerSecond, 0);
    EXPECT_GT(v.stats.takeoffs, 0);
}

TEST(RaceVerifier, ATimeTrialAtAnotherSizeScoresExactlyWhatItScored) {
    TempDataDir dir;
    ToolRuns::BotSettings settings;
    settings.mode = kGameModeTimeTrial;
    // claimFor sets no screen size, so the verifier has to take 800x480 from the race itself.
    settings.width = 800;
    settings.height = 480;
    const ToolRuns::BotResult played = ToolRuns::playBot(settings, dir.path());
    ASSERT_EQ(played.replays.size(), 1u);
    const Replay& race = played.replays[0];
    ASSERT_GT(race.score, 0);
    const Verdict v = verify(race, claimFor(race));
    EXPECT_TRUE(v.accepted) << v.reason;
    EXPECT_EQ(v.score, race.score);
    // The same race claimed for the juice board is not a juice race.
    RaceVerifier::Claim juice = claimFor(race);
    juice.mode = 0;
    EXPECT_FALSE(verify(race, juice).accepted);
}

TEST(RaceVerifier, ARaceSentCompressedDecodesToTheSameRace) {
    const Replay& race = realRace();
    const std::string text = ReplayCodec::write(race);
    const std::string packed = RaceInput::compress(text);
    EXPECT_LT(packed.size(), text.size() / 4);
    Replay back;
    std::string error;
    ASSERT_TRUE(RaceInput::decode(packed, back, error)) << error;
    // Comparing the written text covers whatever the codec writes, without listing the fields
    // here.
    EXPECT_EQ(ReplayCodec::write(back), text);
}

TEST(RaceVerifier, ForgedRacesAreRejectedWithTheirReason) {
    struct Case {
        const char* name;
        // Edits a copy of the real race, its honest claim or the limits, whichever the case needs.
        // The lambdas must stay free of captures to convert to this plain function pointer.
        void (*forge)(Replay&, RaceVerifier::Claim&, RaceVerifier::Limits&);
        // Text the verdict's reason must contain. Several acceptable texts are separated by '|',
        // and one match is enough.
        const char* reason;
    };
    const Case cases[] = {
        {"carried score, checksum recomputed",
         [](Replay& r, RaceVerifier::Claim& c, RaceVerifier::Limits&) {
             // The carried part, the total and the claim rise together, so they still agree with
             // each other: a race worth 1000 would claim 100000000 with 99999000 of it carried.
             r.tmpScore = 99999000;
             r.score += 99999000;
             c.score = r.score;
         },
         "carries a score"},
        {"started at level 2", [](Replay& r, RaceVerifier::Claim&, RaceVerifier::Limits&) { r.level = 2; },
         "level 2"},
        {"another engine fitted",
         // The stronger car scores otherwise or ends its race elsewhere; either way not as claimed.
         [](Replay& r, RaceVerifier::Claim&, RaceVerifier::Limits&) { r.currentEngine = 2; },
         "not the claimed|inputs lengthened|had not ended"},
        {"a higher claim",
         [](Replay& r, RaceVerifier::Claim& c, RaceVerifier::Limits&) { c.score = r.score = r.score + 1000; },
         "not the claimed"},
        {"the record and the claim disagree",
         [](Replay&, RaceVerifier::Claim& c, RaceVerifier::Limits&) { c.score += 1; },
         "the submission claims"},
        {"inputs cut short",
         [](Replay& r, RaceVerifier::Claim&, RaceVerifier::Limits&) {
             // Frames count from 0, so an event must lie below the length. With 1001 frames the
             // new length is 500: an event at frame 500 goes, one at 499 stays. Popping from the
             // back relies on events being in frame order.
             r.frames /= 2;
             while (!r.events.empty() && r.events.back().frame >= r.frames)
                 r.events.pop_back();
         },
         "had not ended"},
        {"inputs lengthened",
         [](Replay& r, RaceVerifier::Claim&, RaceVerifier::Limits&) {
             // Pushed before the length grows, so the touch falls inside the added stretch: with
             // 5000 frames it lands at 5010 of 5600. After the next line the same expression would
             // put it past the end.
             r.events.push_back({r.frames + 10, Replay::Touch::Began, 10, 10});
             r.frames += 600;
         },
         "inputs lengthened"},
        {"another physics build",
         [](Replay& r, RaceVerifier::Claim&, RaceVerifier::Limits&) {
             r.build = "0123456789abcdef0123456789abcdef";
         },
         "physics build"},
        {"no physics build", [](Replay& r, RaceVerifier::Claim&, RaceVerifier::Limits&) { r.build.clear(); },
         "physics build"},
        {"another game version",
         [](Replay& r, RaceVerifier::Claim&, RaceVerifier::Limits&) { r.version = "0.0.1"; }, "game version"},
        {"past the frame limit",
         [](Replay& r, RaceVerifier::Claim&, RaceVerifier::Limits& l) { l.maxFrames = r.frames - 1; },
         "past the limit"},
        {"submitted to the other board",
         [](Replay&, RaceVerifier::Claim& c, RaceVerifier::Limits&) { c.mode = 1; }, "submitted to board 1"},
        {"a practice race",
         [](Replay& r, RaceVerifier::Claim&, RaceVerifier::Limits&) { r.mode = kGameModePractice; },
         "practice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Replay race = realRace();
        // Taken before forge runs, so a case that edits only the race leaves the claim describing
        // the unedited one.
        RaceVerifier::Claim claim = claimFor(race);
        // Fresh for each case, so the lowered maxFrames of the frame limit case does not carry
        // over into later ones.
        RaceVerifier::Limits limits;
        c.forge(race, claim, limits);
        // Through the file format, as a cheater would hand it in.
        Replay sent;
        std::string error;
        // Each forgery must parse as a well-formed file, so that the rejection below comes from
        // the verifier and not from the parser.
        ASSERT_TRUE(ReplayCodec::parse(ReplayCodec::write(race), "forged", sent, error)) << error;
        const Verdict v = verify(sent, claim, limits);
        EXPECT_FALSE(v.accepted);
        bool named = false;
        // "not the claimed|had not ended" splits into two parts, and finding either in the reason
        // sets named. A reason without '|' is a single part; an empty one would give no parts and
        // fail.
        std::stringstream alternatives(c.reason);
        for (std::string part; std::getline(alternatives, part, '|');)
            named = named || v.reason.find(part) != std::string::npos;
        EXPECT_TRUE(named) << v.reason;
    }
}

TEST(RaceVerifier, StartStateTheRaceDoesNotUseIsRebuiltNotTrusted) {
    // Money, bests and sound settings do not change a race; edited, they change nothing.
    Replay race = realRace();
    race.totalMoney = 5000000;
    race.maxscore = 123;
    race.settingEffect = false;
    const Verdict v = verify(race, claimFor(race));
    EXPECT_TRUE(v.accepted) << v.reason;
    EXPECT_EQ(v.score, realRace().score);
}

TEST(RaceInput, ADecompressionBombStopsAtTheCeiling) {
    // 1 GiB of zeros deflates to about a megabyte.
    z_stream z{};
    ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15, 9, Z_RLE), Z_OK);
    // The same 1 MiB buffer is fed 1024 times, which makes 1 GiB without ever holding it in
    // memory.
    std::string zeros(1 << 20, '\0'), packed;
    char out[1 << 16];
    for (int i = 0; i < 1024; ++i) {
        // deflate advances next_in and counts avail_in down, so both are set again on each pass.
        z.next_in = reinterpret_cast<Bytef*>(&zeros[0]);
        z.avail_in = static_cast<uInt>(zeros.size());
        const int flush = i == 1023 ? Z_FINISH : Z_NO_FLUSH;
        // A completely filled buffer means deflate may have more to give, so it is called again.
        // With 1000 bytes left free, 64536 are appended and the input is used up.
        do {
            z.next_out = reinterpret_cast<Bytef*>(out);
            z.avail_out = sizeof out;
            deflate(&z, flush);
            packed.append(out, sizeof out - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    // The packed input stays under 2 MiB, so only its inflated size, 16 times the ceiling, can
    // trip the limit.
    ASSERT_LT(packed.size(), 2u << 20);
    Replay r;
    std::string error;
    EXPECT_FALSE(RaceInput::decode(packed, r, error));
    EXPECT_NE(error.find("inflates past 64 MiB"), std::string::npos) << error;
}

TEST(RaceInput, DamagedCompressionIsRefused) {
    const std::string packed = RaceInput::compress(ReplayCodec::write(realRace()));
    // The halved stream never reaches its end, while the one with "xyz" ends properly and has
    // bytes left over. The decoder must check both that the stream finished and that it used all
    // its input.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"cut in half", packed.substr(0, packed.size() / 2)},
        {"trailing bytes", packed + "xyz"},
        {"not compressed at all", "hello"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        Replay r;
        std::string error;
        EXPECT_FALSE(RaceInput::decode(c.bytes, r, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

namespace {

// A juice race the autopilot drives to its game over, paused once mid-race with its finger
// on the pedal: paused and resumed by the given calls, and left paused for a while.
struct PausedRace {
    Replay race;
    // Both flags stay false if the race ends before the frame where they are set, so the test can
    // tell that a pause or resume never took place.
    bool pausedWhenAsked = false;
    bool resumedWhenAsked = false;
};

PausedRace racePausedBy(void (*pause)(HeadlessSession&), void (*resume)(HeadlessSession&)) {
    constexpr long kPauseAt = 400;
    // Paused from frame 400 and resumed at frame 490; the loop counter and the session keep
    // advancing in between.
    constexpr long kPausedFrames = 90;
    TempDataDir dir;
    HeadlessSession::Options so;
    so.dataDir = dir.path();
    HeadlessSession session(so);
    PausedRace out;
    ReplayRecorder recorder(dir.path());
    // Supplies the end state kept in the race, which the test later compares with what
    // ToolRuns::playBack returns.
    recorder.setEndStateSource(&ToolRuns::comparableState);
    recorder.setFinishedHandler([&out](const Replay& r, ReplayRecorder::End) {
        // An empty version marks that no race has been kept yet, so a later finish cannot replace
        // the first one.
        if (out.race.version.empty())
            out.race = r;
    });
    session.setObserver(&recorder);
    SessionTouchDriver driver(session);
    Autopilot pilot;
    session.launch();
    session.startRace(kGameModeJuice);
    engine::Director* director = engine::Director::getInstance();
    // Ends at the frame cap, when the pilot sees the race over, or once the recorder has handed
    // over a race, whichever comes first.
    for (long frame = 0;
         frame < RaceVerifier::kDefaultMaxFrames && !pilot.raceOver() && out.race.version.empty(); ++frame) {
        if (frame == kPauseAt) {
            pause(session);
            // Read before this loop advances the session again, so the pause must have taken hold
            // by the time the call returns.
            out.pausedWhenAsked = director->isPaused();
        }
        if (frame == kPauseAt + kPausedFrames) {
            resume(session);
            out.resumedWhenAsked = !director->isPaused();
        }
        // The pilot sends no touches while paused, so its finger stays as it was. The session
        // still advances, as it would for a player looking at the pause menu.
        if (!director->isPaused())
            pilot.update(driver);
        session.advance(1);
    }
    recorder.stop();
    // The recorder is declared after the session and so destroyed first; the session must let go
    // of it before that.
    session.setObserver(nullptr);
    return out;
}

void pauseKey(HeadlessSession&) {
    engine::Navigator::shared().handleKey(engine::NavKey::Pause);
}
void backKey(HeadlessSession&) {
    engine::Navigator::shared().handleKey(engine::NavKey::Back);
}
void focusLost(HeadlessSession&) {
    morvassoFocusLost();
}
// Goes through a tap, so this pause is a touch and can reach the race record, unlike the key and
// focus pauses above.
void pauseButton(HeadlessSession& session) {
    session.tapItem("hud_btn_pause_normal.png");
}
void resumeButton(HeadlessSession& session) {
    session.tapItem("pause_btn_resume_normal.png");
}

} // namespace

// Only the touches reach the race record; a pause that came another way must still freeze
// the replayed race where it froze the player's, or the verifier's car coasts on.
TEST(RaceVerifier, APausedRaceScoresExactlyWhatItScored) {
    struct Case {
        const char* name;
        void (*pause)(HeadlessSession&);
        void (*resume)(HeadlessSession&);
    };
    const Case cases[] = {
        {"pause key, pause key again", pauseKey, pauseKey},
        {"pause key, back key", pauseKey, backKey},
        {"pause button, resume button", pauseButton, resumeButton},
        {"focus lost, resume button", focusLost, resumeButton},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PausedRace paused = racePausedBy(c.pause, c.resume);
        // Without a real pause and resume, the checks below would pass on an ordinary race and say
        // nothing about pausing.
        ASSERT_TRUE(paused.pausedWhenAsked);
        ASSERT_TRUE(paused.resumedWhenAsked);
        const Replay& race = paused.race;
        ASSERT_GT(race.score, 0);
        const Verdict v = verify(race, claimFor(race));
        EXPECT_TRUE(v.accepted) << v.reason;
        EXPECT_EQ(v.score, race.score);

        // Written and read back, the race plays to the very state it was recorded in.
        TempDataDir dir;
        std::string error;
        Replay fromDisk;
        ASSERT_TRUE(ReplayCodec::save(race, dir.file("paused.txt"), error)) << error;
        ASSERT_TRUE(ReplayCodec::load(dir.file("paused.txt"), fromDisk, error)) << error;
        EXPECT_EQ(fromDisk.events, race.events);
        TempDataDir other;
        // Played in its own data directory, so a matching end state has to come from the file and
        // not from anything left by the recording.
        EXPECT_EQ(ToolRuns::playBack(fromDisk, other.path(), ""), race.endState);
    }
}
