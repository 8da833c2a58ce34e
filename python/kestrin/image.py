"""Decoded pixels: an image's size, channel order and raw bytes."""

from __future__ import annotations

from typing import Any, Optional

from ._foreign import array_mode, pil_rgb
from ._pixels import MODES, check_mode, numpy_or_none, reorder_array, reorder_bytes
from .errors import SettingsError


class Image:
    """Pixels in memory: ``width`` x ``height``, rows top to bottom without
    padding, channels in the order ``mode`` names ("RGBA", "RGB", "BGRA" or
    "BGR") with straight (not premultiplied) alpha. decode() and frames()
    give "RGBA" unless asked for another order.

    Example::

        image = kestrin.decode("photo.webp")
        print(image.size, image.mode, len(image.data))  # (640, 480) RGBA 1228800
    """

    # The pixels are bytes, or a numpy array the package made (so that
    # to_numpy() hands it out without a copy) until `data` is asked for.
    __slots__ = ("width", "height", "mode", "_pixels")

    def __init__(self, width: int, height: int, mode: str, data: Any) -> None:
        if mode not in MODES:
            raise SettingsError(f"unknown image mode {mode!r} (RGBA, RGB, BGRA, BGR)")
        if width < 1 or height < 1:
            raise SettingsError(f"an image of {width} x {height} pixels has no pixels")
        expected = width * height * MODES[mode]
        size = data.nbytes if hasattr(data, "nbytes") and not isinstance(data, memoryview) else len(data)
        if size != expected:
            raise SettingsError(f"{width} x {height} {mode} pixels are {expected} bytes, not {size}")
        self.width = width
        self.height = height
        self.mode = mode
        self._pixels = data if type(data) is bytes else bytes(data)

    @classmethod
    def _over(cls, width: int, height: int, mode: str, pixels: Any) -> "Image":
        """An Image of pixels the package just made (bytes, or a C-contiguous
        height x width x channels uint8 array nobody else holds), not copied."""
        image = cls.__new__(cls)
        image.width, image.height, image.mode, image._pixels = width, height, mode, pixels
        return image

    @property
    def data(self) -> bytes:
        """The pixels' bytes."""
        if type(self._pixels) is not bytes:
            self._pixels = self._pixels.tobytes()
        return self._pixels

    @property
    def size(self) -> tuple[int, int]:
        return self.width, self.height

    @property
    def channels(self) -> int:
        return MODES[self.mode]

    def __repr__(self) -> str:
        return f"<kestrin.Image {self.width}x{self.height} {self.mode}>"

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Image):
            return NotImplemented
        return (self.width, self.height, self.mode, self.data) == (other.width, other.height, other.mode, other.data)

    def __hash__(self) -> int:
        return hash((self.width, self.height, self.mode, self.data))

    def with_mode(self, mode: str) -> "Image":
        """The same pixels in another channel order (alpha 255 where it is added).

        Example::

            bgra = kestrin.decode("photo.webp").with_mode("BGRA")
        """
        if mode == self.mode:
            return self
        check_mode(mode)
        if type(self._pixels) is not bytes:
            return Image._over(self.width, self.height, mode, reorder_array(self._pixels, self.mode, mode))
        return Image._over(self.width, self.height, mode,
                           reorder_bytes(self._pixels, self.width, self.height, self.mode, mode))

    def _buffer(self) -> Any:
        """The pixels as they are held: bytes, or a C-contiguous numpy array."""
        return self._pixels

    def to_pil(self) -> Any:
        """The image as a Pillow image ("RGBA" or "RGB"); needs Pillow.

        Example::

            kestrin.decode("photo.webp").to_pil().save("photo.png")
        """
        try:
            from PIL import Image as PILImage
        except ImportError:
            raise ImportError("Image.to_pil() needs Pillow (Debian: python3-pil; pip: Pillow)") from None
        pil_mode = "RGBA" if self.channels == 4 else "RGB"
        return PILImage.frombytes(pil_mode, self.size, self.data, "raw", self.mode)

    def to_numpy(self, order: Optional[str] = None) -> Any:
        """The pixels as a read-only numpy array of height x width x channels;
        needs numpy. ``order`` is the channel order: "RGBA" (or "RGB" for an
        image without alpha) unless given, as Pillow and imageio give them;
        "BGRA" is the toolkit's own. In the image's own order the array is a
        view of its bytes, otherwise a converted copy; ``.copy()`` makes it
        writable.

        Example::

            array = kestrin.decode("photo.webp").to_numpy()
            print(array.shape, array[0, 0])  # (480, 640, 4) [ 12  34  56 255]
        """
        numpy = numpy_or_none()
        if numpy is None:
            raise ImportError("Image.to_numpy() needs numpy (Debian: python3-numpy; pip: numpy)")
        order = order or ("RGBA" if self.channels == 4 else "RGB")
        check_mode(order)
        if type(self._pixels) is bytes:
            view = numpy.frombuffer(self._pixels, dtype=numpy.uint8).reshape(self.height, self.width, self.channels)
        else:
            view = self._pixels.view()
            view.flags.writeable = False
        if order == self.mode:
            return view
        array = reorder_array(view, self.mode, order)
        array.flags.writeable = False
        return array

    @classmethod
    def from_pil(cls, picture: Any) -> "Image":
        """A Pillow image's pixels: "RGBA" when it has alpha (or a transparent
        colour), else "RGB"; other Pillow modes (P, LA, L, I;16, CMYK ...) are
        converted by Pillow first.

        Example::

            image = kestrin.Image.from_pil(PIL.Image.open("photo.jpg"))
        """
        converted = pil_rgb(picture)
        return cls(converted.width, converted.height, converted.mode, converted.tobytes())

    @classmethod
    def from_numpy(cls, array: Any, mode: Optional[str] = None) -> "Image":
        """Pixels from a height x width x 3 or 4 array of uint8, of any strides:
        ``mode`` gives the channel order, "RGBA" or "RGB" by the channels
        unless given.

        Example::

            image = kestrin.Image.from_numpy(numpy.zeros((30, 40, 3), numpy.uint8))
        """
        mode = array_mode(array, mode)
        height, width = int(array.shape[0]), int(array.shape[1])
        return cls(width, height, mode, array.tobytes())
