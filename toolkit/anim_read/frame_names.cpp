/*
 * Works out once the path parts that one extraction's frames share, then joins them with a number
 * and format word, so that the same inputs give the same path again when a file must be replaced
 * or deleted.
 */
#include "anim_read/frame_names.h"
#include "kernel/wide_string.h"

namespace kestrin {

namespace {

bool IsSeparator(WCHAR c) { return c == WIDE_TEXT('\\') || c == WIDE_TEXT('/'); }

size_t AfterLastSeparator(const WideString& path) {
  for (size_t i = path.size(); i > 0; --i)
    if (IsSeparator(path[i - 1])) return i;
  return 0;
}

}  // namespace

FrameNameParts MakeFrameNameParts(const WCHAR* inputFile, const WCHAR* outputFolder, size_t frameCount) {
  FrameNameParts parts;
  const WideString input = inputFile ? inputFile : WIDE_TEXT("");
  const size_t nameStart = AfterLastSeparator(input);
  if (outputFolder && *outputFolder) {
    parts.folder = outputFolder;
    if (!IsSeparator(parts.folder.back())) parts.folder += WIDE_TEXT('\\');
  } else {
    parts.folder = input.substr(0, nameStart);
  }
  const WideString name = input.substr(nameStart);
  // The first dot counts, not the last: "clip.v2.webp" gives "clip.".
  const size_t dot = name.find(WIDE_TEXT('.'));
  parts.base = dot == WideString::npos ? name + WIDE_TEXT('.') : name.substr(0, dot + 1);
  // Adds one for each decimal digit after the first: 120 frames leave 12, then 1, so digits is 3
  // and frame 7 becomes 007.
  for (size_t rest = frameCount / 10; rest > 0; rest /= 10) ++parts.digits;
  return parts;
}

WideString FrameName(const FrameNameParts& parts, size_t number, const WideString& formatWord) {
  WideString digits;
  for (std::string text = std::to_string(number); char c : text) digits += static_cast<WCHAR>(c);
  if (digits.size() < parts.digits) digits.insert(0, parts.digits - digits.size(), WIDE_TEXT('0'));
  return parts.folder + digits + WIDE_TEXT('_') + parts.base + formatWord;
}

}  // namespace kestrin
