// Writers killed part way: a child process writes one target over and over
// and is killed with SIGKILL at a random moment, many times, and after every
// kill the target must hold one of the contents whole.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kestrin_test {

// `write(i)` writes contents[i] to `target` (true when it reports success).
// The target must already hold one of the contents. Returns "" when every
// kill left a whole file, else what the target held and after which round.
std::string KillWritesAtRandom(const std::string& target, const std::vector<std::vector<uint8_t>>& contents,
                               const std::function<bool(size_t)>& write, int kills);

}  // namespace kestrin_test
