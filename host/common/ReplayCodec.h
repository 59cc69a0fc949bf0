// The replay file: a small line-based text format, versioned and checksummed.
//
//   MORVASSO-REPLAY 1
//   key=value            header lines: version, optionally build (the physics build),
//   ...                  the race's start (RaceStart), frames, optionally score (the score
//                        it ended with) and end (the recorded final state)
//   t <frame> <touch|move|release> <x> <y>
//   ...
//   checksum <crc32 of every byte before this line, 8 lower-case hex digits>
//
// Replay files come from outside (players share them), so the reader checks everything
// and answers with a message naming the file and the line instead of trusting any of it.
// The checksum only finds damage: anyone can recompute it, so nothing that matters is
// ever believed because of it (the leaderboard re-simulates the race from a start it
// builds itself).
#pragma once
#include <string>

#include "Replay.h"

class ReplayCodec {
  public:
    static constexpr const char* kMagic = "MORVASSO-REPLAY";
    static constexpr int kFormat = 1;
    static constexpr long kMaxFrames = 100000000L; // about 19 days at 60 frames a second
    static constexpr size_t kMaxEvents = 2000000;
    static constexpr size_t kMaxFileBytes = 64u << 20;

    static std::string write(const Replay& replay);
    // Format and checksum only; false with "<source>:<line>: <problem>".
    static bool parse(const std::string& text, const std::string& source, Replay& out, std::string& error);
    // Reads, parses and refuses a replay recorded by another version of the game.
    static bool load(const std::string& path, Replay& out, std::string& error);
    static bool save(const Replay& replay, const std::string& path, std::string& error);

    static const char* gameVersion();
    static unsigned long crc(const std::string& bytes);
};
