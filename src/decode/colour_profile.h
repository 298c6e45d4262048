// Embedded ICC colour profiles (and HEIF's coded colour descriptions, made into one): the pixels of a picture that
// carries one converted to sRGB with Little CMS, a band at a time in the decoder process, perceptual intent. A
// picture without a profile is taken as sRGB and no conversion runs for it; nor for a profile that describes sRGB
// itself (is_srgb_profile below), one Little CMS cannot read or make a transform from, one that does not describe
// the picture's kind of pixels, or one over kMaxProfileBytes: those pictures are taken as sRGB too, exactly as one
// without a profile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "pixels/image.h"

namespace tessary::decode {

// A larger profile is ignored. Ordinary profiles have a few kilobytes, printers' CMYK profiles up to about 2 MB.
inline constexpr std::size_t kMaxProfileBytes = 4 * 1024 * 1024;

// What Little CMS may allocate to read a profile and make its transform; a profile that needs more is ignored.
inline constexpr std::size_t kMaxProfileMemory = 64 * 1024 * 1024;

// What the pixels hold when they are converted, four bytes each.
enum class ProfiledPixels {
  Rgb,           // 0x00RRGGBB (the fourth byte is left as it is)
  Grey,          // 0x00RRGGBB with R = G = B: the grey level is read from the blue byte
  Cmyk,          // C, M, Y, K bytes in that order, 255 full ink
  InvertedCmyk,  // the same, 255 no ink (Adobe's JPEG files)
};

// The conversion of one picture's pixels from its profile to sRGB, made once per picture. Empty (false) when
// there is nothing to convert: then the pixels are already taken as sRGB.
class ColourConversion {
 public:
  ColourConversion();
  // From the profile's bytes (empty: no profile) for pixels of that kind.
  ColourConversion(std::span<const std::uint8_t> profile, ProfiledPixels pixels);
  ColourConversion(ColourConversion&&) noexcept;
  ColourConversion& operator=(ColourConversion&&) noexcept;
  ~ColourConversion();

  explicit operator bool() const { return transform_ != nullptr; }

  // count pixels in place to 0x00RRGGBB in sRGB (for Rgb and Grey the fourth byte is kept). Only when true.
  void convert(Pixel* pixels, std::size_t count) const;

 private:
  struct Transform;
  std::unique_ptr<Transform> transform_;
};

// One band converted in place from the profile's colours to sRGB: a ColourConversion made and used once, for a
// reader that has the profile and its pixels at hand together. Nothing happens when the conversion is empty.
void convert_to_srgb(std::span<const std::uint8_t> profile, ProfiledPixels kind, Pixel* pixels, std::size_t count);

// Whether the profile's bytes describe sRGB, so that no conversion is needed: an RGB matrix/TRC profile (no
// lookup tables) whose three colorants each lie within 0.001 (in X, Y and Z) of sRGB's, and whose three curves,
// followed by sRGB's inverse curve, move no 8-bit value by half a step or more; or a grey profile whose curve does
// the same. False for bytes Little CMS cannot read.
bool is_srgb_profile(std::span<const std::uint8_t> profile);

// The colours that a pair of ITU-T H.273 code points describes (colour primaries, transfer characteristics: what a
// HEIF file's nclx colr box gives), as the bytes of an RGB matrix/TRC profile Little CMS makes, for
// ColourConversion like any embedded profile. Primaries read: 1 (BT.709, sRGB's), 5 and 6 (BT.601's 625 and 525
// lines), 9 (BT.2020) and 12 (Display P3), all with a D65 white, and 11 (DCI-P3, with DCI's white). Transfer
// read: 13 (sRGB's curve), 1, 6, 14 and 15 (BT.709's), 4 (gamma 2.2), 5 (gamma 2.8), 8 (linear). Any other code,
// unspecified (2) and HDR's PQ (16) and HLG (18) among them, is taken as sRGB's primaries or curve; so 1 with 13
// or 2 makes a profile that is_srgb_profile finds to be sRGB, and nothing converts. Empty only when Little CMS
// fails.
std::vector<std::uint8_t> coded_colour_profile(int primaries, int transfer);

}  // namespace tessary::decode
