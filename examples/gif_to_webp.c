/* Converts an animated GIF into an animated WebP, lossy at quality 75,
   showing the progress.

     gif_to_webp clip.gif clip.webp */
#include <kestrin/kernel/utf16.h> /* MultiByteToWideChar: file names are UTF-16 */
#include <kestrin/kestrin.h>

#include <stdio.h>
#include <webp/encode.h>

static int32_t ShowProgress(int32_t percent, int32_t unused) {
  (void)unused;
  fprintf(stderr, "\r%3d %%", (int)percent);
  return 1; /* 0 would stop, keeping the frames so far */
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s INPUT.gif OUTPUT.webp\n", argv[0]);
    return 2;
  }
  WCHAR input[1024], output[1024];
  if (MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, input, 1024) <= 0 ||
      MultiByteToWideChar(CP_UTF8, 0, argv[2], -1, output, 1024) <= 0) {
    fprintf(stderr, "file names must be UTF-8\n");
    return 2;
  }
  WebPConfig config;
  if (!WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, 75.0f)) return 2;
  const int32_t result = WebP_ConvertGIF2WebP(input, output, 0 /* loop forever */, &config, ShowProgress);
  fprintf(stderr, "\n");
  if (result != 1) {
    fprintf(stderr, "%s: not converted (code %d)\n", argv[1], (int)result);
    return 1;
  }
  AnimFileInfo info;
  if (WebP_GetAnimFileInfo(output, &info) == 1)
    printf("%s: %ux%u, %u frames, %d ms\n", argv[2], info.canvasWidth, info.canvasHeight, info.frameCount,
           info.totalDurationMs);
  return 0;
}
