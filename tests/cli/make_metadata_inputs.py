"""Writes images that carry an ICC profile, EXIF and XMP, with Pillow, into
the folder given: meta.jpg (all three), meta.png (iCCP, eXIf, XMP in iTXt),
meta.tif (ICC and XMP tags), meta.apng (two frames and an iCCP), and the
pieces themselves: profile.icc, exif.bin (without JPEG's "Exif\\0\\0"), xmp.xml."""

import struct
import sys
from pathlib import Path

from PIL import Image, ImageCms, PngImagePlugin

folder = Path(sys.argv[1])
icc = ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes()
exif = Image.Exif()
exif[0x010F] = "Kestrin test camera"
exif[0x0110] = "Model 7"
exif_bytes = exif.tobytes()  # starts with "Exif\0\0"
xmp = ('<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
       '<rdf:Description xmlns:dc="http://purl.org/dc/elements/1.1/" dc:format="image/jpeg"/></rdf:RDF></x:xmpmeta>')

image = Image.linear_gradient("L").resize((96, 64)).convert("RGB")
image.save(folder / "meta.jpg", quality=90, icc_profile=icc, exif=exif_bytes)
# Pillow writes no XMP into a JPEG: an APP1 segment after the start of image.
jpeg = (folder / "meta.jpg").read_bytes()
segment = b"http://ns.adobe.com/xap/1.0/\0" + xmp.encode()
(folder / "meta.jpg").write_bytes(jpeg[:2] + b"\xff\xe1" + struct.pack(">H", len(segment) + 2) + segment + jpeg[2:])

text = PngImagePlugin.PngInfo()
text.add_itxt("XML:com.adobe.xmp", xmp)
image.save(folder / "meta.png", icc_profile=icc, exif=exif_bytes, pnginfo=text)
image.save(folder / "meta.tif", icc_profile=icc, tiffinfo={700: xmp.encode()})
second = image.transpose(Image.Transpose.FLIP_TOP_BOTTOM)
image.save(folder / "meta.apng", format="PNG", save_all=True, append_images=[second], duration=100, icc_profile=icc)

(folder / "profile.icc").write_bytes(icc)
(folder / "exif.bin").write_bytes(exif_bytes[6:])
(folder / "xmp.xml").write_text(xmp)
