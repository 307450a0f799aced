// The characters Velunora ships, made procedurally and deterministically: "vela" (the built-in ARKit
// character), a VRM 0.x character with Fcl_ blend shapes, a character with a bone-driven face and an
// animated robot. Each comes with what the server's catalogue says about it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace characters {

struct CharacterFile {
    std::string Id;
    std::string FileName;  // "vela.glb", "mika.vrm", …
    std::string Name, Tagline, Persona, Category, Gender;
    int Voice = 1;
    int PriceCredits = 0;
    std::vector<std::uint8_t> Bytes;
};

CharacterFile MakeVela();
CharacterFile MakeMika();
CharacterFile MakeArman();
CharacterFile MakeRobo();

// Small models for tests, one per acceptance rule: a GLB whose only blend shape is jawOpen; a VRM whose
// only Fcl_ shape is Fcl_MTH_A; a face rig whose jaw opens by a negative turn about its local z axis;
// a robot with nothing but an "Idle" clip.
std::vector<std::uint8_t> FixtureJawOpenOnly();
std::vector<std::uint8_t> FixtureVrmMouthAOnly();
std::vector<std::uint8_t> FixtureJawAboutMinusZ();
std::vector<std::uint8_t> FixtureIdleOnlyRobot();

}  // namespace characters
