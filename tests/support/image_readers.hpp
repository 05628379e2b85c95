// Reading picture files back with the standard readers, libpng and giflib, for the tests of
// the files the tools write: the dots as palette indices, and a GIF's frames as shown.
#pragma once

#include <gif_lib.h>
#include <png.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/vga/vga_palette.hpp"
#include "platform/vga/vga_picture.hpp"

namespace image_readers {

struct PngImage {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;  // 3 bytes a pixel
};

// libpng's simplified reader, as any viewer reads the file: nothing when it cannot.
inline std::optional<PngImage> read_png(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  PngImage out{image.width, image.height, std::vector<uint8_t>(PNG_IMAGE_SIZE(image))};
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return out;
}

inline std::vector<uint8_t> rgb_of(const pc::VgaPicture& picture) {
  std::vector<uint8_t> rgb(3 * picture.size());
  pc::vga_picture_to_rgb(picture, rgb);
  return rgb;
}

struct GifFrame {
  int left = 0, top = 0, width = 0, height = 0;  // the stored rectangle
  int delay = 0;                                 // hundredths of a second
  int disposal = 0;
  pc::VgaPicture shown{};  // the whole picture once the frame is drawn
};

struct GifAnimation {
  int width = 0, height = 0;
  std::vector<uint32_t> colours;  // the global colour map, 0xRRGGBB
  bool loops = false;             // a Netscape loop block is there
  std::vector<GifFrame> frames;
};

// giflib's whole-file reader; frames drawn one over the other as a browser draws them
// (every frame of these files keeps the one before, and indices stand for palette colours).
inline std::optional<GifAnimation> read_gif(const std::filesystem::path& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) return std::nullopt;
  if (DGifSlurp(gif) != GIF_OK) {
    DGifCloseFile(gif, &error);
    return std::nullopt;
  }
  GifAnimation out;
  out.width = gif->SWidth;
  out.height = gif->SHeight;
  if (gif->SColorMap != nullptr) {
    for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
      const GifColorType c = gif->SColorMap->Colors[i];
      out.colours.push_back(uint32_t{c.Red} << 16 | uint32_t{c.Green} << 8 | c.Blue);
    }
  }
  // giflib keeps an extension with the image that follows it.
  const auto find_loop = [&out](const ExtensionBlock* blocks, int count) {
    for (int e = 0; e < count; ++e) {
      if (blocks[e].Function == APPLICATION_EXT_FUNC_CODE && blocks[e].ByteCount == 11 &&
          std::string_view(reinterpret_cast<const char*>(blocks[e].Bytes), 11) == "NETSCAPE2.0") {
        out.loops = true;
      }
    }
  };
  find_loop(gif->ExtensionBlocks, gif->ExtensionBlockCount);
  pc::VgaPicture canvas{};
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    find_loop(image.ExtensionBlocks, image.ExtensionBlockCount);
    GifFrame frame{image.ImageDesc.Left, image.ImageDesc.Top, image.ImageDesc.Width,
                   image.ImageDesc.Height};
    GraphicsControlBlock control{};
    if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK) {
      frame.delay = control.DelayTime;
      frame.disposal = control.DisposalMode;
    }
    if (frame.left + frame.width <= pc::vga_picture_width &&
        frame.top + frame.height <= pc::vga_picture_height) {
      for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
          canvas[(frame.top + y) * pc::vga_picture_width + frame.left + x] =
              image.RasterBits[y * frame.width + x];
    }
    frame.shown = canvas;
    out.frames.push_back(frame);
  }
  DGifCloseFile(gif, &error);
  return out;
}

}  // namespace image_readers
