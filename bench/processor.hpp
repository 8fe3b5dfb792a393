// The processor the benchmarks run on, named as its figures are quoted: the
// model name and the CPUID family and model, as Linux reports them.
#pragma once

#include <fstream>
#include <string>
#include <string_view>

namespace aquifer2d::bench {

inline std::string processor_name()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string name;
    std::string family;
    std::string model;
    // The first processor's lines; every core reports the same.
    for (std::string line; std::getline(cpuinfo, line) && !line.empty();) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        const std::string_view key = std::string_view(line).substr(0, line.find_first_of("\t:"));
        const std::string value = colon + 2 <= line.size() ? line.substr(colon + 2) : std::string();
        if (key == "model name") {
            name = value;
        } else if (key == "cpu family") {
            family = value;
        } else if (key == "model") {
            model = value;
        }
    }
    if (family.empty() || model.empty()) {
        return name.empty() ? "an unnamed processor" : name;
    }
    return (name.empty() ? std::string() : name + ", ") + "CPUID family " + family + " model " + model;
}

} // namespace aquifer2d::bench
