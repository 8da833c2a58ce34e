#include "frame/module_state.h"

#include <cstring>
#include <mutex>

#include "kernel/modules.h"

namespace kestrin {

const char* LibraryFileName = "";
RTL_OSVERSIONINFOW OsVersionRecord;
WebPConfig DefaultEncoderConfig;

namespace {

// libwebp's default preset at quality 75, field by field.
void FillDefaultEncoderConfig(WebPConfig& c) {
  std::memset(&c, 0, sizeof c);
  c.lossless = 0;
  c.quality = 75.0f;
  c.method = 4;
  c.image_hint = WEBP_HINT_DEFAULT;
  c.target_size = 0;
  c.target_PSNR = 0.0f;
  c.segments = 4;
  c.sns_strength = 50;
  c.filter_strength = 60;
  c.filter_sharpness = 0;
  c.filter_type = 1;
  c.autofilter = 0;
  c.alpha_compression = 1;
  c.alpha_filtering = 1;
  c.alpha_quality = 100;
  c.pass = 1;
  c.show_compressed = 0;
  c.preprocessing = 0;
  c.partitions = 0;
  c.partition_limit = 0;
  c.emulate_jpeg_size = 0;
  c.thread_level = 0;
  c.low_memory = 0;
  c.near_lossless = 100;
  c.exact = 0;
  c.use_delta_palette = 0;
  c.use_sharp_yuv = 0;
  c.qmin = 0;
  c.qmax = 100;
}

// Its constructor is constexpr, so the flag is ready before load-time code uses it.
std::once_flag started;

__attribute__((constructor)) void RunModuleStartupAtLoad() { ModuleStartup(); }

void RunModuleStartup() {
  LibraryFileName = "_Kestrin_x64" PLATFORM_LIBRARY_SUFFIX;
  std::memset(&OsVersionRecord, 0, sizeof OsVersionRecord);
  OsVersionRecord.dwOSVersionInfoSize = sizeof(RTL_OSVERSIONINFOW);
  RtlGetVersion(&OsVersionRecord);
  FillDefaultEncoderConfig(DefaultEncoderConfig);
}

}  // namespace

void ModuleStartup() { std::call_once(started, RunModuleStartup); }

}  // namespace kestrin
