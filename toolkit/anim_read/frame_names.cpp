/*
 * Splits the input and output paths once into a folder, a base name and a digit count, from which
 * FrameName then joins the name of each frame.
 */
#include "anim_read/frame_names.h"

namespace kestrin {

namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

size_t AfterLastSeparator(const std::u16string& path) {
  for (size_t i = path.size(); i > 0; --i)
    if (IsSeparator(path[i - 1])) return i;
  return 0;
}

}  // namespace

FrameNameParts MakeFrameNameParts(const char16_t* inputFile, const char16_t* outputFolder, size_t frameCount) {
  FrameNameParts parts;
  const std::u16string input = inputFile ? inputFile : u"";
  const size_t nameStart = AfterLastSeparator(input);
  if (outputFolder && *outputFolder) {
    parts.folder = outputFolder;
    if (!IsSeparator(parts.folder.back())) parts.folder += u'\\';
  } else {
    parts.folder = input.substr(0, nameStart);
  }
  const std::u16string name = input.substr(nameStart);
  // The first dot counts, not the last: "clip.v2.webp" gives the base "clip.".
  const size_t dot = name.find(u'.');
  parts.base = dot == std::u16string::npos ? name + u'.' : name.substr(0, dot + 1);
  // Starts from the default of 1 and adds one per further digit: 120 leaves 12, then 1, so digits
  // becomes 3.
  for (size_t rest = frameCount / 10; rest > 0; rest /= 10) ++parts.digits;
  return parts;
}

std::u16string FrameName(const FrameNameParts& parts, size_t number, const std::u16string& formatWord) {
  std::u16string digits;
  for (std::string text = std::to_string(number); char c : text) digits += static_cast<char16_t>(c);
  // With digits at 3, 7 becomes "007"; a longer number is kept whole.
  if (digits.size() < parts.digits) digits.insert(0, parts.digits - digits.size(), u'0');
  return parts.folder + digits + u'_' + parts.base + formatWord;
}

}  // namespace kestrin
