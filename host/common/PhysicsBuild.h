// The physics build this game was made with: a fingerprint of the simulation that
// changes whenever a race could end differently (another compiler, other flags, other
// physics code). The verifier computes it by running the reference races (see
// host/verifier/ReferenceRaces.h) and the build writes it to the resource folder as
// "physics_build", where every host of the same build reads it.
#pragma once
#include <string>

class PhysicsBuild {
  public:
    static constexpr const char* kFileName = "physics_build";
    // The build named in the resource folder, read once per resource folder; empty when
    // the file is missing or is not a build name (such races can never be verified).
    static std::string current();
    // Tests and tools may name it themselves; empty goes back to the file.
    static void setOverride(const std::string& build);
    static bool isValidName(const std::string& build);
};
