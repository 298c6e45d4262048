// Little CMS runs here in a context of its own per picture, whose memory handler counts what it allocates and
// refuses past kMaxProfileMemory: a hostile profile then fails to open or to make its transform, and is ignored.
// Little CMS reports failures by return values (a null profile or transform), never by jumping, and logs nothing
// without a log handler.
#include "decode/colour_profile.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <type_traits>

// Little CMS's headers mark some parameters `register`, which C++17 no longer has; this is the library's own switch
// for leaving the word out.
#define CMS_NO_REGISTER_KEYWORD 1
#include <lcms2.h>
#include <lcms2_plugin.h>

namespace tessary::decode {
namespace {

// The memory handler: each block carries the size it counts against the budget in a 16-byte header (which keeps
// the blocks' alignment). Little CMS allocates and frees its context's own structure through a stand-in context
// whose user data it cannot find (it asks the global context's, null): that block is not counted.
struct Budget {
  std::size_t used = 0;
};
constexpr std::size_t kHeader = 16;

Budget* budget_of(cmsContext context) { return static_cast<Budget*>(cmsGetContextUserData(context)); }

std::size_t counted_size(const void* pointer) {
  std::size_t size = 0;
  std::memcpy(&size, static_cast<const unsigned char*>(pointer) - kHeader, sizeof size);
  return size;
}

void* budget_malloc(cmsContext context, cmsUInt32Number size) {
  Budget* budget = budget_of(context);
  if (budget != nullptr && size > kMaxProfileMemory - budget->used) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(kHeader + size));
  if (block == nullptr) return nullptr;
  const std::size_t counted = budget != nullptr ? size : 0;
  std::memcpy(block, &counted, sizeof counted);
  if (budget != nullptr) budget->used += counted;
  return block + kHeader;
}

void budget_free(cmsContext context, void* pointer) {
  if (pointer == nullptr) return;
  const std::size_t counted = counted_size(pointer);
  if (Budget* budget = budget_of(context); budget != nullptr) budget->used -= counted;
  std::free(static_cast<unsigned char*>(pointer) - kHeader);
}

// Little CMS reallocates only blocks of its own context, which are counted.
void* budget_realloc(cmsContext context, void* pointer, cmsUInt32Number size) {
  void* moved = budget_malloc(context, size);
  if (moved == nullptr || pointer == nullptr) return moved;
  const std::size_t old = counted_size(pointer);
  std::memcpy(moved, pointer, old < size ? old : size);
  budget_free(context, pointer);
  return moved;
}

cmsPluginMemHandler memory_plugin() {
  cmsPluginMemHandler plugin{};
  plugin.base.Magic = cmsPluginMagicNumber;
  plugin.base.ExpectedVersion = LCMS_VERSION;
  plugin.base.Type = cmsPluginMemHandlerSig;
  plugin.MallocPtr = budget_malloc;
  plugin.FreePtr = budget_free;
  plugin.ReallocPtr = budget_realloc;
  return plugin;
}

// Owners of Little CMS's handles.
struct ContextDeleter {
  void operator()(cmsContext context) const { cmsDeleteContext(context); }
};
struct ProfileDeleter {
  void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct CurveDeleter {
  void operator()(cmsToneCurve* curve) const { cmsFreeToneCurve(curve); }
};
using ContextOwner = std::unique_ptr<std::remove_pointer_t<cmsContext>, ContextDeleter>;
using ProfileOwner = std::unique_ptr<void, ProfileDeleter>;
using CurveOwner = std::unique_ptr<cmsToneCurve, CurveDeleter>;

// A context with its budget; the budget outlives it.
struct Context {
  Budget budget;
  ContextOwner context;

  Context() {
    cmsPluginMemHandler plugin = memory_plugin();
    context.reset(cmsCreateContext(&plugin, &budget));
  }
  cmsContext get() const { return context.get(); }
};

// sRGB's curve, from linear light to the encoded value.
double srgb_encode(double linear) {
  if (linear <= 0.0031308) return 12.92 * linear;
  return 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

// The curve followed by sRGB's inverse moves no 8-bit value by half a step or more.
bool is_srgb_curve(const cmsToneCurve* curve) {
  if (curve == nullptr) return false;
  for (int v = 0; v < 256; ++v) {
    const double linear = cmsEvalToneCurveFloat(curve, static_cast<cmsFloat32Number>(v / 255.0));
    if (std::fabs(srgb_encode(std::fmax(0.0, linear)) * 255 - v) >= 0.5) return false;
  }
  return true;
}

bool near(const cmsCIEXYZ* a, const cmsCIEXYZ& b) {
  return a != nullptr && std::fabs(a->X - b.X) <= 0.001 && std::fabs(a->Y - b.Y) <= 0.001 &&
         std::fabs(a->Z - b.Z) <= 0.001;
}

bool has_tables(cmsHPROFILE profile) {
  for (const cmsTagSignature tag : {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag, cmsSigDToB0Tag, cmsSigDToB1Tag,
                                    cmsSigDToB2Tag})
    if (cmsIsTag(profile, tag)) return true;
  return false;
}

bool describes_srgb(cmsContext context, cmsHPROFILE profile) {
  if (has_tables(profile)) return false;
  if (cmsGetColorSpace(profile) == cmsSigGrayData)
    return is_srgb_curve(static_cast<const cmsToneCurve*>(cmsReadTag(profile, cmsSigGrayTRCTag)));
  if (cmsGetColorSpace(profile) != cmsSigRgbData || !cmsIsMatrixShaper(profile)) return false;
  const ProfileOwner srgb(cmsCreate_sRGBProfileTHR(context));
  if (!srgb) return false;
  for (const cmsTagSignature tag : {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag}) {
    const auto* ours = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tag));
    const auto* reference = static_cast<const cmsCIEXYZ*>(cmsReadTag(srgb.get(), tag));
    if (reference == nullptr || !near(ours, *reference)) return false;
  }
  for (const cmsTagSignature tag : {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag})
    if (!is_srgb_curve(static_cast<const cmsToneCurve*>(cmsReadTag(profile, tag)))) return false;
  return true;
}

ProfileOwner open_profile(cmsContext context, std::span<const std::uint8_t> bytes) {
  if (context == nullptr || bytes.empty() || bytes.size() > kMaxProfileBytes) return nullptr;
  return ProfileOwner(cmsOpenProfileFromMemTHR(context, bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
}

// The profile's colour space for the pixels, and Little CMS's description of their bytes.
cmsColorSpaceSignature space_of(ProfiledPixels pixels) {
  switch (pixels) {
    case ProfiledPixels::Rgb: return cmsSigRgbData;
    case ProfiledPixels::Grey: return cmsSigGrayData;
    case ProfiledPixels::Cmyk:
    case ProfiledPixels::InvertedCmyk: return cmsSigCmykData;
  }
  return cmsSigRgbData;
}

cmsUInt32Number format_of(ProfiledPixels pixels) {
  switch (pixels) {
    case ProfiledPixels::Rgb: return TYPE_BGRA_8;
    case ProfiledPixels::Grey: return COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | BYTES_SH(1) | EXTRA_SH(3);
    case ProfiledPixels::Cmyk: return TYPE_CMYK_8;
    case ProfiledPixels::InvertedCmyk: return TYPE_CMYK_8_REV;
  }
  return TYPE_BGRA_8;
}

// The white and the red, green and blue primaries (CIE 1931 x, y) of H.273's colour primaries code points.
struct Primaries {
  cmsCIExyY white;
  cmsCIExyYTRIPLE rgb;
};
constexpr cmsCIExyY kD65 = {0.3127, 0.3290, 1.0};

Primaries primaries_of(int code) {
  switch (code) {
    case 5: return {kD65, {{0.640, 0.330, 1.0}, {0.290, 0.600, 1.0}, {0.150, 0.060, 1.0}}};
    case 6: return {kD65, {{0.630, 0.340, 1.0}, {0.310, 0.595, 1.0}, {0.155, 0.070, 1.0}}};
    case 9: return {kD65, {{0.708, 0.292, 1.0}, {0.170, 0.797, 1.0}, {0.131, 0.046, 1.0}}};
    case 11: return {{0.314, 0.351, 1.0}, {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}}};
    case 12: return {kD65, {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}}};
    default: return {kD65, {{0.640, 0.330, 1.0}, {0.300, 0.600, 1.0}, {0.150, 0.060, 1.0}}};  // 1, and sRGB's
  }
}

// The curve from the coded value to linear light of H.273's transfer characteristics code points, as one of
// Little CMS's parametric curves: type 1 is Y = X^g; type 4 is Y = (aX + b)^g from X = d up, Y = cX below.
// BT.709's curve V = alpha L^0.45 - (alpha - 1) from L = beta up, V = 4.5 L below, turned round: g = 1 / 0.45,
// a = 1 / alpha, b = (alpha - 1) / alpha, c = 1 / 4.5, d = 4.5 beta (alpha and beta as BT.2020 gives them).
CurveOwner transfer_curve(cmsContext context, int code) {
  constexpr double kAlpha = 1.09929682680944, kBeta = 0.018053968510807;
  const auto gamma = [context](double g) { return CurveOwner(cmsBuildGamma(context, g)); };
  const auto parametric = [context](std::initializer_list<double> gabcd) {
    return CurveOwner(cmsBuildParametricToneCurve(context, 4, gabcd.begin()));
  };
  switch (code) {
    case 1:
    case 6:
    case 14:
    case 15: return parametric({1 / 0.45, 1 / kAlpha, (kAlpha - 1) / kAlpha, 1 / 4.5, 4.5 * kBeta});
    case 4: return gamma(2.2);
    case 5: return gamma(2.8);
    case 8: return gamma(1.0);
    default: return parametric({2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045});  // 13, and sRGB's
  }
}

}  // namespace

struct ColourConversion::Transform {
  Context context;
  cmsHTRANSFORM transform = nullptr;

  ~Transform() {
    if (transform != nullptr) cmsDeleteTransform(transform);
  }
};

ColourConversion::ColourConversion() = default;
ColourConversion::ColourConversion(ColourConversion&&) noexcept = default;
ColourConversion& ColourConversion::operator=(ColourConversion&&) noexcept = default;
ColourConversion::~ColourConversion() = default;

ColourConversion::ColourConversion(std::span<const std::uint8_t> bytes, ProfiledPixels pixels) {
  if (bytes.empty() || bytes.size() > kMaxProfileBytes) return;
  auto made = std::make_unique<Transform>();
  const cmsContext context = made->context.get();
  const ProfileOwner profile = open_profile(context, bytes);
  if (!profile || cmsGetColorSpace(profile.get()) != space_of(pixels)) return;
  switch (cmsGetDeviceClass(profile.get())) {
    case cmsSigInputClass:
    case cmsSigDisplayClass:
    case cmsSigOutputClass:
    case cmsSigColorSpaceClass: break;
    default: return;  // device links, abstract and named-colour profiles describe no picture's pixels
  }
  if (describes_srgb(context, profile.get())) return;
  const ProfileOwner srgb(cmsCreate_sRGBProfileTHR(context));
  if (!srgb) return;
  made->transform = cmsCreateTransformTHR(context, profile.get(), format_of(pixels), srgb.get(), TYPE_BGRA_8,
                                          INTENT_PERCEPTUAL, 0);
  if (made->transform != nullptr) transform_ = std::move(made);
}

void ColourConversion::convert(Pixel* pixels, std::size_t count) const {
  // In place: each pixel is four bytes in and four out. At most 2^32 - 1 pixels a call.
  constexpr std::size_t kStep = 1 << 30;
  for (std::size_t done = 0; done < count; done += kStep) {
    const std::size_t n = count - done < kStep ? count - done : kStep;
    cmsDoTransform(transform_->transform, pixels + done, pixels + done, static_cast<cmsUInt32Number>(n));
  }
}

void convert_to_srgb(std::span<const std::uint8_t> profile, ProfiledPixels kind, Pixel* pixels, std::size_t count) {
  const ColourConversion conversion(profile, kind);
  if (conversion) conversion.convert(pixels, count);
}

bool is_srgb_profile(std::span<const std::uint8_t> bytes) {
  const Context context;
  const ProfileOwner profile = open_profile(context.get(), bytes);
  return profile && describes_srgb(context.get(), profile.get());
}

std::vector<std::uint8_t> coded_colour_profile(int primaries, int transfer) {
  const Context context;
  const Primaries chosen = primaries_of(primaries);
  const CurveOwner curve = transfer_curve(context.get(), transfer);
  if (!curve) return {};
  cmsToneCurve* const curves[3] = {curve.get(), curve.get(), curve.get()};
  const ProfileOwner profile(cmsCreateRGBProfileTHR(context.get(), &chosen.white, &chosen.rgb, curves));
  cmsUInt32Number size = 0;
  if (!profile || !cmsSaveProfileToMem(profile.get(), nullptr, &size)) return {};
  std::vector<std::uint8_t> bytes(size);
  if (!cmsSaveProfileToMem(profile.get(), bytes.data(), &size)) return {};
  bytes.resize(size);
  return bytes;
}

}  // namespace tessary::decode
