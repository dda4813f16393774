#pragma once

#include <array>
#include <cstddef>
#include <cstring>

// The factory presets: the one table from which the VST3 preset files, the LV2 preset bundle,
// `tarnwell render --preset` and the demo are all made. Plain data, so that the test host, which
// builds its own copy of the framework, can read it too.
//
// A preset's id is permanent: LV2 hosts store the preset URI made from it. Its name is what hosts
// show (the VST3 file name and the LV2 label). The values are in the parameters' own units and on
// their steps; curve numbers 0 to 4 show as A to E (Beauty) and V to Z (Beast), and a cutoff at the
// top of its range (10000 and 8000 Hz) switches the stage's tone filter off.
struct FactoryPreset
{
    const char* id;
    const char* name;
    const char* description;

    float beauty, beautyType, beautyFilter, beast, beastType, beastFilter, output;

    // In the parameters' layout order: beauty, beautyType, beautyFilter, beast, beastType,
    // beastFilter, output.
    std::array<float, 7> values() const
    {
        return { beauty, beautyType, beautyFilter, beast, beastType, beastFilter, output };
    }
};

inline constexpr FactoryPreset factoryPresets[] {
    //  id, name, description
    //  beauty  type   filter    beast  type   filter   output
    { "gentle-warmth", "Gentle Warmth", "A little of Beauty's softest curve: mostly second harmonic, warmer at the same level",
        30.0f,  0.0f, 10000.0f,   0.0f, 0.0f, 8000.0f,   0.0f },
    { "tube-glow", "Tube Glow", "Beauty driven on curve B through its tone filter: a hot preamp for vocals and keys",
        55.0f,  1.0f,  8000.0f,   0.0f, 0.0f, 8000.0f,  -1.0f },
    { "tape-glue", "Tape Glue", "Beauty lightly through a 7 kHz tone filter, level kept: saturated and rounded, for a bus or a mix",
        15.0f,  1.0f,  7000.0f,   0.0f, 0.0f, 8000.0f,  -3.0f },
    { "beauty-alone", "Beauty Alone", "Beauty at 70 % on curve D, Beast off: the asymmetric stage on its own, strong even harmonics",
        70.0f,  3.0f, 10000.0f,   0.0f, 0.0f, 8000.0f,   0.0f },
    { "beast-alone", "Beast Alone", "Beast at 60 % on curve W, Beauty off: the symmetric tanh stage on its own, odd harmonics",
         0.0f,  0.0f, 10000.0f,  60.0f, 1.0f, 8000.0f,  -1.0f },
    { "both-stages", "Both Stages", "Beauty C into Beast Z, half each, no tone filters: the whole chain at a moderate drive",
        50.0f,  2.0f, 10000.0f,  50.0f, 4.0f, 8000.0f,  -2.0f },
    { "bass-thickener", "Bass Thickener", "Beauty B under a 2 kHz cutoff, level kept: weight and growl for bass without fizz",
        40.0f,  1.0f,  2000.0f,   0.0f, 0.0f, 8000.0f,  -6.0f },
    { "hard-drive", "Hard Drive", "Beast at 85 % on curve X over a little Beauty: an overdriven amplifier for guitars and drums",
        20.0f,  4.0f, 10000.0f,  85.0f, 2.0f, 8000.0f,  -3.0f },
    { "lo-fi-crunch", "Lo-Fi Crunch", "Both stages driven hard through narrow tone filters: a small, broken speaker",
        40.0f,  3.0f,  3000.0f,  70.0f, 3.0f, 1500.0f,  -4.0f },
    { "dark-fuzz", "Dark Fuzz", "Everything at full drive under low cutoffs: a thick, dark fuzz",
        60.0f,  4.0f,  2500.0f, 100.0f, 4.0f, 1200.0f,  -6.0f },
};

inline constexpr std::size_t numFactoryPresets = std::size (factoryPresets);

// The preset with this id (compared exactly), or nullptr: what hosts store and load presets by.
inline const FactoryPreset* findFactoryPresetById (const char* id)
{
    for (const auto& preset : factoryPresets)
        if (id != nullptr && std::strcmp (preset.id, id) == 0)
            return &preset;

    return nullptr;
}

// The preset with this id or this name (both compared exactly), or nullptr.
inline const FactoryPreset* findFactoryPreset (const char* idOrName)
{
    for (const auto& preset : factoryPresets)
        if (std::strcmp (preset.id, idOrName) == 0 || std::strcmp (preset.name, idOrName) == 0)
            return &preset;

    return nullptr;
}
