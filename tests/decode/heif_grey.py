"""Grey HEIC files (one luma plane, chroma 4:0:0, and an alpha plane if asked) encoded by Debian's libheif1 with
its x265 encoder, through ctypes: heif-enc makes a colour picture even of a grey PNG. Used by
make_format_files.py."""
import ctypes

HEVC = 1  # heif_compression_HEVC
MONOCHROME_COLORSPACE = 2  # heif_colorspace_monochrome
MONOCHROME_CHROMA = 0  # heif_chroma_monochrome
Y, ALPHA = 0, 6  # heif_channel_Y, heif_channel_Alpha


class HeifError(ctypes.Structure):
    _fields_ = [("code", ctypes.c_int), ("subcode", ctypes.c_int), ("message", ctypes.c_char_p)]


_lib = ctypes.CDLL("libheif.so.1")
for _name in ("heif_init", "heif_context_get_encoder_for_format", "heif_encoder_set_lossy_quality",
              "heif_image_create", "heif_image_add_plane", "heif_context_encode_image",
              "heif_context_write_to_file"):
    getattr(_lib, _name).restype = HeifError
_lib.heif_context_alloc.restype = ctypes.c_void_p
_lib.heif_context_free.argtypes = [ctypes.c_void_p]
_lib.heif_context_get_encoder_for_format.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.POINTER(ctypes.c_void_p)]
_lib.heif_encoder_set_lossy_quality.argtypes = [ctypes.c_void_p, ctypes.c_int]
_lib.heif_encoder_release.argtypes = [ctypes.c_void_p]
_lib.heif_image_create.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                   ctypes.POINTER(ctypes.c_void_p)]
_lib.heif_image_add_plane.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_int]
_lib.heif_image_get_plane.restype = ctypes.POINTER(ctypes.c_uint8)
_lib.heif_image_get_plane.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
_lib.heif_image_release.argtypes = [ctypes.c_void_p]
_lib.heif_context_encode_image.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p,
                                           ctypes.c_void_p]
_lib.heif_context_write_to_file.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
_lib.heif_init.argtypes = [ctypes.c_void_p]


def _check(error):
    if error.code != 0:
        raise RuntimeError("libheif: %s" % error.message.decode())


def _fill(image, channel, width, height, samples):
    _check(_lib.heif_image_add_plane(image, channel, width, height, 8))
    stride = ctypes.c_int()
    plane = _lib.heif_image_get_plane(image, channel, ctypes.byref(stride))
    for y in range(height):
        for x in range(width):
            plane[y * stride.value + x] = samples[y * width + x]


def write_grey_heic(path, width, height, luma, alpha=None, quality=90):
    """luma (and alpha): width * height samples of 0..255, row after row."""
    _check(_lib.heif_init(None))
    context = _lib.heif_context_alloc()
    encoder = ctypes.c_void_p()
    image = ctypes.c_void_p()
    try:
        _check(_lib.heif_context_get_encoder_for_format(context, HEVC, ctypes.byref(encoder)))
        _check(_lib.heif_encoder_set_lossy_quality(encoder, quality))
        _check(_lib.heif_image_create(width, height, MONOCHROME_COLORSPACE, MONOCHROME_CHROMA, ctypes.byref(image)))
        _fill(image, Y, width, height, luma)
        if alpha is not None:
            _fill(image, ALPHA, width, height, alpha)
        _check(_lib.heif_context_encode_image(context, image, encoder, None, None))
        _check(_lib.heif_context_write_to_file(context, path.encode()))
    finally:
        if image:
            _lib.heif_image_release(image)
        if encoder:
            _lib.heif_encoder_release(encoder)
        _lib.heif_context_free(context)
