// The table of picture kinds: one line for each, its name in code (PictureFormat::NAME, decode/picture_format.h)
// and so its record (kNAMEKind, in its own file under kinds/), in the order the program lists them (the open
// dialog, the batch tool's help). A new kind is its file and its line here.
#pragma once

#define TESSARY_PICTURE_KINDS(KIND) \
  KIND(Jpeg)                        \
  KIND(Bitmap)                      \
  KIND(Tiff)                        \
  KIND(Icon)                        \
  KIND(Metafile)                    \
  KIND(Png)                         \
  KIND(Webp)                        \
  KIND(Gif)                         \
  KIND(Heic)                        \
  KIND(Avif)                        \
  KIND(Jxl)                         \
  KIND(Dib)
