// Reading host files and the shared real-media fixtures in the media tests.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace media_test {

inline std::vector<uint8_t> read_host_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A file of the shared fixtures, e.g. fixture("k7/xmessner_tests_1bloc.k7").
inline std::string fixture(const std::string &name) { return std::string(SEPTANTE_FIXTURES) + "/" + name; }

}  // namespace media_test
