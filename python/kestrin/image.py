"""Decoded pixels: an image's size, channel order and raw bytes."""

from __future__ import annotations

from typing import Any

from .errors import SettingsError

#: Channel orders of 8-bit samples, as the bytes lie in memory.
MODES = {"BGRA": 4, "RGBA": 4, "BGR": 3, "RGB": 3}


class Image:
    """Pixels in memory: ``width`` x ``height``, rows top to bottom without
    padding, channels in the order ``mode`` names ("BGRA", "RGBA", "BGR" or
    "RGB"). The toolkit decodes to "BGRA" with straight (not premultiplied)
    alpha.

    Example::

        image = kestrin.decode("photo.webp")
        print(image.size, image.mode, len(image.data))  # (640, 480) BGRA 1228800
    """

    __slots__ = ("width", "height", "mode", "data")

    def __init__(self, width: int, height: int, mode: str, data: bytes) -> None:
        if mode not in MODES:
            raise SettingsError(f"unknown image mode {mode!r} (BGRA, RGBA, BGR, RGB)")
        if width < 1 or height < 1:
            raise SettingsError(f"an image of {width} x {height} pixels has no pixels")
        expected = width * height * MODES[mode]
        if len(data) != expected:
            raise SettingsError(f"{width} x {height} {mode} pixels are {expected} bytes, not {len(data)}")
        self.width = width
        self.height = height
        self.mode = mode
        self.data = bytes(data)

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

            rgba = kestrin.decode("photo.webp").with_mode("RGBA")
        """
        if mode == self.mode:
            return self
        if mode not in MODES:
            raise SettingsError(f"unknown image mode {mode!r} (BGRA, RGBA, BGR, RGB)")
        source, target = MODES[self.mode], MODES[mode]
        out = bytearray(b"\xff" * (self.width * self.height * target))
        swap = self.mode[0] != mode[0]  # B first against R first
        for channel in range(3):
            taken = 2 - channel if swap else channel
            out[channel::target] = self.data[taken::source]
        if source == 4 and target == 4:
            out[3::4] = self.data[3::4]
        return Image(self.width, self.height, mode, bytes(out))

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

    def to_numpy(self) -> Any:
        """The pixels as a read-only numpy array of height x width x channels,
        in the image's own channel order, over the same bytes; needs numpy.

        Example::

            array = kestrin.decode("photo.webp").with_mode("RGBA").to_numpy()
            print(array.shape)  # (480, 640, 4)
        """
        try:
            import numpy
        except ImportError:
            raise ImportError("Image.to_numpy() needs numpy (Debian: python3-numpy; pip: numpy)") from None
        return numpy.frombuffer(self.data, dtype=numpy.uint8).reshape(self.height, self.width, self.channels)

    @classmethod
    def from_pil(cls, picture: Any) -> "Image":
        """A Pillow image's pixels ("RGBA", or "RGB" when it has no alpha).

        Example::

            kestrin.encode(kestrin.Image.from_pil(PIL.Image.open("photo.jpg")), "photo.webp")
        """
        has_alpha = picture.mode in ("RGBA", "LA", "PA") or "transparency" in picture.info
        mode = "RGBA" if has_alpha else "RGB"
        converted = picture if picture.mode == mode else picture.convert(mode)
        return cls(converted.width, converted.height, mode, converted.tobytes())

    @classmethod
    def from_numpy(cls, array: Any, mode: str = "RGBA") -> "Image":
        """Pixels from a height x width x channels array of uint8.

        Example::

            image = kestrin.Image.from_numpy(numpy.zeros((30, 40, 3), numpy.uint8), mode="RGB")
        """
        if getattr(array, "ndim", None) != 3 or str(array.dtype) != "uint8" or array.shape[2] != MODES.get(mode):
            raise SettingsError(f"a {mode} image needs a height x width x {MODES.get(mode, '?')} array of uint8, "
                                f"not {getattr(array, 'shape', '?')} {getattr(array, 'dtype', '?')}")
        height, width = int(array.shape[0]), int(array.shape[1])
        return cls(width, height, mode, array.tobytes())
