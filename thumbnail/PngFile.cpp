/*
 * Writes and reads 8-bit RGBA images as PNG through libpng, with text chunks beside the pixels.
 * Both directions have the same shape: an outer function owns the libpng structs and buffers, and
 * an inner one holds the setjmp and makes the calls that may jump back to it. Reading from a file
 * and from memory meet in readFrom, which differs only in where libpng gets its bytes, and then
 * copies the result out before the structs are freed.
 */
#include "thumbnail/PngFile.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "platform/Platform.h"

namespace thumbnail {
namespace {

// libpng reports an error by a long jump back to the setjmp of the call that
// started the work; these hold what the caller's frame must keep across it.
struct PngWriter {
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Runs on every return from the owning function; libpng passes over structs that were never
    // created.
    ~PngWriter() { png_destroy_write_struct(&png, &info); }
};

struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReader() { png_destroy_read_struct(&png, &info, nullptr); }
};

// Keeps libpng's message for the caller instead of letting it print to the console.
void keepError(png_structp png, png_const_charp message) {
    // The string handed over when the struct was created. It lives in a frame outside the setjmp,
    // so the message survives the jump.
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    if (error != nullptr) *error = message;
    // libpng requires that an error handler does not return.
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

// Only plain types below the setjmp: a long jump skips no destructor.
bool writeImage(PngWriter& writer, std::FILE* file, const Image& image, png_text* texts, int textCount,
                png_bytep* rows) {
    // setjmp gives 0 on the first pass; a later error in the calls below returns here with 1, and
    // the function reports false.
    if (setjmp(png_jmpbuf(writer.png))) return false;
    png_init_io(writer.png, file);
    png_set_IHDR(writer.png, writer.info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height),
                 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_text(writer.png, writer.info, texts, textCount);
    png_write_info(writer.png, writer.info);
    png_write_image(writer.png, rows);
    png_write_end(writer.png, writer.info);
    return true;
}

// PNG bytes in memory, as libpng reads them.
struct PngBytes {
    const std::string& bytes;
    std::size_t at = 0;
};

void readFromBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* source = static_cast<PngBytes*>(png_get_io_ptr(png));
    // Compared with what is left rather than by adding to `at`, so a huge length cannot wrap
    // around: with 100 bytes and `at` at 90, a request for 20 fails. png_error does not return, so
    // the copy is not reached.
    if (length > source->bytes.size() - source->at) png_error(png, "truncated PNG");
    std::memcpy(data, source->bytes.data() + source->at, length);
    source->at += length;
}

// From the file, or from the bytes when there is no file.
bool readImage(PngReader& reader, std::FILE* file, PngBytes* bytes, int maxSide) {
    if (setjmp(png_jmpbuf(reader.png))) return false;
    if (file != nullptr) {
        png_init_io(reader.png, file);
    } else {
        png_set_read_fn(reader.png, bytes, readFromBytes);
    }
    // Set before reading starts, so a picture with a longer side is refused at its header, before
    // memory is taken for its pixels.
    png_set_user_limits(reader.png, static_cast<png_uint_32>(maxSide), static_cast<png_uint_32>(maxSide));
    // The transforms bring palette, grey, low-bit and 16-bit pictures to 8-bit RGB, with alpha
    // where the file has transparency, so `decoded` has only 3 or 4 channels to handle.
    png_read_png(reader.png, reader.info,
                 PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_STRIP_16 | PNG_TRANSFORM_GRAY_TO_RGB | PNG_TRANSFORM_PACKING,
                 nullptr);
    return true;
}

}  // namespace

bool writePng(std::FILE* file, const Image& image, const PngTexts& texts, std::string& error) {
    // The row pointers below are computed from width and height, so the buffer must hold exactly
    // that many pixels or libpng would read past its end.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
        error = "no image to write";
        return false;
    }
    PngWriter writer;
    writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, keepError, ignoreWarning);
    if (writer.png != nullptr) writer.info = png_create_info_struct(writer.png);
    // `info` stays null when either struct could not be created, so one test covers both.
    if (writer.info == nullptr) {
        error = "out of memory";
        return false;
    }
    std::vector<png_text> chunks(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
        // png_text has no const members, hence the casts; the strings belong to `texts`, which
        // outlives the write.
        chunks[i].key = const_cast<char*>(texts[i].first.c_str());
        chunks[i].text = const_cast<char*>(texts[i].second.c_str());
        chunks[i].text_length = texts[i].second.size();
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
    // Rows point into the image without a copy: at a width of 128, row 2 starts at byte 1024.
    for (std::size_t row = 0; row < rows.size(); ++row)
        rows[row] = const_cast<png_bytep>(image.rgba.data() + row * static_cast<std::size_t>(image.width) * 4);
    if (!writeImage(writer, file, image, chunks.data(), static_cast<int>(chunks.size()), rows.data())) return false;
    // Bytes may still sit in the stdio buffer; flushing now lets a full disk be reported here. The
    // file stays open for the caller.
    if (std::fflush(file) != 0 || std::ferror(file)) {
        error = "write failed";
        return false;
    }
    return true;
}

namespace {

// The image libpng read, in 8-bit RGBA, and its text chunks.
std::optional<Image> decoded(PngReader& reader, std::map<std::string, std::string>& texts) {
    png_textp chunks = nullptr;
    const int count = png_get_text(reader.png, reader.info, &chunks, nullptr);
    // The chunks belong to the reader's structs, so their text is copied. Of two chunks with the
    // same key, the later one wins.
    for (int i = 0; i < count; ++i) texts[chunks[i].key] = std::string(chunks[i].text, chunks[i].text_length);

    Image image;
    image.width = static_cast<int>(png_get_image_width(reader.png, reader.info));
    image.height = static_cast<int>(png_get_image_height(reader.png, reader.info));
    const int channels = png_get_channels(reader.png, reader.info);
    if (channels != 3 && channels != 4) return std::nullopt;
    png_bytepp rows = png_get_rows(reader.png, reader.info);
    image.rgba.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4);
    unsigned char* out = image.rgba.data();
    for (int row = 0; row < image.height; ++row) {
        const png_bytep in = rows[row];
        for (int column = 0; column < image.width; ++column, out += 4) {
            const png_bytep pixel = in + column * channels;
            out[0] = pixel[0];
            out[1] = pixel[1];
            out[2] = pixel[2];
            // A picture without alpha becomes fully opaque.
            out[3] = channels == 4 ? pixel[3] : 255;
        }
    }
    return image;
}

std::optional<Image> readFrom(std::FILE* file, PngBytes* bytes, int maxSide,
                              std::map<std::string, std::string>& texts) {
    PngReader reader;
    // Takes libpng's message, which goes no further: callers learn only that there is no picture.
    std::string ignored;
    reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ignored, keepError, ignoreWarning);
    if (reader.png != nullptr) reader.info = png_create_info_struct(reader.png);
    if (reader.info == nullptr || !readImage(reader, file, bytes, maxSide)) return std::nullopt;
    return decoded(reader, texts);
}

}  // namespace

// Text chunks are added to `texts`, which is not cleared first.
std::optional<Image> readPng(const std::string& path, std::map<std::string, std::string>& texts, int maxSide) {
    const platform::ReadableFile opened = platform::openRegularFile(path);
    if (!opened.file) return std::nullopt;
    return readFrom(opened.file.get(), nullptr, maxSide, texts);
}

std::optional<Image> readPngBytes(const std::string& bytes, int maxSide) {
    PngBytes source{bytes};
    std::map<std::string, std::string> texts;
    return readFrom(nullptr, &source, maxSide, texts);
}

}  // namespace thumbnail
