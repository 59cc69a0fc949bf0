// The recorder as the HTTP transport's source of races.
#include "VerifiedRaces.h"

#include "RaceInput.h"
#include "ReplayCodec.h"

// The text is written in full, checksum line included, before it is compressed.
std::string VerifiedRaces::pack(const Replay& race) {
    return RaceInput::compress(ReplayCodec::write(race));
}

void VerifiedRaces::attach(HttpTransport& transport, const ReplayRecorder& recorder) {
    // The recorder is captured by reference and asked anew on each call, so a result that was
    // NotYet can become Found once the race has finished.
    transport.setRaceSource([&recorder](int mode, double result) {
        HttpTransport::RecordedRace out;
        Replay race;
        switch (recorder.raceFor(mode, result, race)) {
        case ReplayRecorder::Lookup::NotYet:
            out.state = HttpTransport::RecordedRace::State::NotYet;
            break;
        case ReplayRecorder::Lookup::None:
            out.state = HttpTransport::RecordedRace::State::None;
            break;
        // Only here has raceFor filled race, so build and bytes stay at their defaults in the
        // other states.
        case ReplayRecorder::Lookup::Found:
            out.state = HttpTransport::RecordedRace::State::Found;
            out.build = race.build;
            out.bytes = pack(race);
            break;
        }
        return out;
    });
}
