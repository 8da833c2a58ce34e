// The moving scene the benchmarks encode: a gradient backdrop, a band that
// scrolls and a disc that moves, as a screen recording shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench_scene {

// Frame `frame` as R, G, B, A rows of width x height.
void Scene(int width, int height, int frame, std::vector<uint8_t>& rgba);

// 60 frames of 1920 x 1080, 33 ms each, lossy (quality 75, method 2), as
// libwebp's animation encoder makes them; false when it cannot be written.
bool MakeScreenAnimation(const std::string& path);

}  // namespace bench_scene
