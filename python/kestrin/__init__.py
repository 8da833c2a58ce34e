"""WebP images and animations from Python, over the Kestrin toolkit library.

Images are read from paths (``str`` or ``os.PathLike``), bytes, binary file
objects, Pillow images, numpy arrays and kestrin.Image; pixels come out as
R, G, B, A unless asked otherwise. Failures raise KestrinError (and
FileNotFoundError for a missing file) with the file and the cause in words.
GDI+ sessions and bitmaps are the package's own business.

Example::

    import kestrin
    kestrin.encode("photo.jpg", "photo.webp", quality=80)
    print(kestrin.info("photo.webp"))
    array = kestrin.decode("photo.webp").to_numpy()
    kestrin.animate(pil_frames, 40, "clip.webp", loop=0)
    kestrin.record("screen.webp", region=(0, 0, 640, 480), seconds=3)
"""

__version__ = "0.5.1"

from ._library import ENVIRONMENT_VARIABLE, LibraryNotFoundError
from .diagnostics import LiveObjects, live_objects
from .errors import KestrinError, MissingFileError, SettingsError
from .frames import FRAME_FORMATS, Frame, Frames, extract, frames
from .image import Image
from .info import Info, info
from .limits import Limits, limited_pixels, pixel_limits, set_pixel_limits
from .pillow import save_pil
from .player import Playback, play
from .producers import animate, apng_to_webp, gif_to_webp, reencode_animation
from .recording import RECORD_BACKENDS, record
from .settings import PRESETS, encoder_config
from .still import Distortion, count_colors, decode, diff, encode, quality, resize
from .versions import Versions, version

__all__ = [
    "Distortion", "ENVIRONMENT_VARIABLE", "FRAME_FORMATS", "Frame", "Frames", "Image", "Info", "KestrinError",
    "LibraryNotFoundError", "Limits", "LiveObjects", "MissingFileError", "PRESETS", "Playback", "RECORD_BACKENDS",
    "SettingsError", "Versions", "animate", "apng_to_webp", "count_colors", "decode", "diff", "encode",
    "encoder_config", "extract", "frames", "gif_to_webp", "info", "limited_pixels", "live_objects",
    "pixel_limits", "play", "quality", "record", "reencode_animation", "resize", "save_pil", "set_pixel_limits",
    "version",
]
