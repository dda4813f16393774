#pragma once

#include <cstdint>
#include <cstring>

// What a host must see of each parameter, written out here independently of the plug-in's code,
// for the test hosts of every format. The texts are the plug-in's own (VST3 and CLAP hosts ask the
// plug-in for them); LV2 hosts know only numbers.
namespace tarnwell::testhost
{
struct ExpectedParameter
{
    const char* id;
    const char* name;
    float start, end, interval, skew, defaultValue;
    const char* textAtStart;
    const char* textAtEnd;
    const char* textAtDefault;
    // The number a CLAP host stores automation against: permanent once hosts have stored it.
    std::uint32_t clapId;
};

inline constexpr ExpectedParameter expectedParameters[] {
    { "beauty", "Beauty", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f, "0.00", "100.00", "0.00", 2901938300u },
    { "beautyType", "Beauty Type", 0.0f, 4.0f, 1.0f, 1.0f, 0.0f, "A", "E", "A", 1500214742u },
    { "beautyFilter", "Beauty Filter", 200.0f, 10000.0f, 1.0f, 0.5f, 10000.0f, "200 Hz", "OFF", "OFF", 2476636948u },
    { "beast", "Beast", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f, "0.00", "100.00", "0.00", 93610847u },
    { "beastType", "Beast Type", 0.0f, 4.0f, 1.0f, 1.0f, 0.0f, "V", "Z", "V", 2483920697u },
    { "beastFilter", "Beast Filter", 500.0f, 8000.0f, 1.0f, 0.5f, 8000.0f, "500 Hz", "OFF", "OFF", 2925254583u },
    { "output", "Output", -36.0f, 0.0f, 0.01f, 1.0f, 0.0f, "-36.00", "0", "0", 3289454849u },
};

// The expected parameter with this ID, or nullptr.
inline const ExpectedParameter* findExpectedParameter (const char* id)
{
    for (const auto& wanted : expectedParameters)
        if (std::strcmp (wanted.id, id) == 0)
            return &wanted;

    return nullptr;
}
} // namespace tarnwell::testhost
