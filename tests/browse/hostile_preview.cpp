// Decrypted content that attacks the preview: a real PNG of more than 100 megapixels (a perfectly
// valid file, not a header that lies), pictures cut at every length, text that is not UTF-8. Each
// gives the pane's fixed message or a correct picture, and the next container opens.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "browse/explore_screen.h"
#include "browse/preview.h"
#include "image_fixtures.h"
#include "support/fixture_writer.h"
#include "support/ui/fake_platform.h"
#include "support/ui/settle.h"

namespace bvd {
namespace {

using fixtures::Bytes;
using fixtures::bytes_of;

void put_be32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void png_chunk(Bytes& out, const char type[4], const Bytes& body) {
    put_be32(out, static_cast<std::uint32_t>(body.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    put_be32(out, crc32(out.data() + start, out.size() - start));
}

// A complete, valid PNG of `width` × `height` one-bit grey pixels (all black), its rows stored in
// uncompressed deflate blocks: about width × height / 8 bytes, however many pixels it holds.
Bytes one_bit_png(std::uint32_t width, std::uint32_t height) {
    const std::size_t row_bytes = 1 + (width + 7) / 8;  // filter byte, then the packed pixels
    Bytes raw(row_bytes * height, 0);
    Bytes zlib{0x78, 0x01};
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    for (std::size_t pos = 0; pos < raw.size() || pos == 0;) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
        const bool last = pos + n == raw.size();
        zlib.push_back(last ? 1 : 0);
        zlib.push_back(static_cast<std::uint8_t>(n));
        zlib.push_back(static_cast<std::uint8_t>(n >> 8));
        zlib.push_back(static_cast<std::uint8_t>(~n));
        zlib.push_back(static_cast<std::uint8_t>(~n >> 8));
        zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
                    raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
        if (last) break;
    }
    put_be32(zlib, (b << 16) | a);

    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    put_be32(ihdr, width);
    put_be32(ihdr, height);
    ihdr.insert(ihdr.end(), {1, 0, 0, 0, 0});  // bit depth 1, grey, deflate, no filter variants, no interlace
    png_chunk(png, "IHDR", ihdr);
    png_chunk(png, "IDAT", zlib);
    png_chunk(png, "IEND", {});
    return png;
}

// The high-water mark of this process's resident memory, restarted from now.
std::uint64_t resident_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::stoull(line.substr(std::string_view(field).size()));
    return 0;
}
bool restart_peak() { return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5"); }

TEST(HostilePreview, ARealPictureAboveOneHundredMegapixelsIsRefusedWithoutDecodingIt) {
    testing::FakePlatform platform;
    // The writer itself is checked on a small one: it makes pictures the decoder shows.
    const PreviewContent small = make_image_preview(platform, "prev-1", one_bit_png(37, 5));
    ASSERT_NE(small.image(), nullptr);
    EXPECT_EQ(small.image()->texture.width(), 37);
    EXPECT_EQ(small.image()->texture.height(), 5);

    const Bytes huge = one_bit_png(10'001, 10'000);  // 100,010,000 pixels in 12.5 MB
    const bool peak_restarted = restart_peak();
    const std::uint64_t before = resident_kib("VmRSS:");
    const PreviewContent refused = make_image_preview(platform, "prev-2", huge);
    ASSERT_NE(refused.message(), nullptr);
    EXPECT_EQ(refused.message()->text, MESSAGE_IMAGE_TOO_LARGE) << "a true picture, only too large to preview";
    EXPECT_EQ(platform.live_textures.size(), 1u) << "only the small picture's texture";
    // Decoding it would have taken 400 MB of RGBA; refusing it takes next to nothing.
    if (peak_restarted) {
        EXPECT_LT(resident_kib("VmHWM:"), before + 64 * 1024);
    }
}

TEST(HostilePreview, PicturesCutAtEveryLengthGiveTheMessageOrTheirOwnSize) {
    const testing::Picture picture = testing::test_picture(24, 16);
    const struct {
        const char* format;
        Bytes file;
        std::size_t refused_below;  // cuts shorter than this must be refused
    } formats[] = {
        // A PNG missing only its closing chunk still holds every pixel; GIF and JPEG decoders may
        // show a cut picture with its missing rows filled.
        {"png", testing::encode_png(picture), testing::encode_png(picture).size() - 12},
        {"gif", testing::encode_gif({picture}), 0},
        {"webp", testing::encode_webp(picture), testing::encode_webp(picture).size()},
        {"bmp", testing::encode_bmp24(picture), testing::encode_bmp24(picture).size()},
        {"jpeg", testing::encode_jpeg(picture), 0},
    };
    testing::FakePlatform platform;
    for (const auto& f : formats) {
        for (std::size_t cut = 0; cut < f.file.size(); ++cut) {
            SCOPED_TRACE(std::string(f.format) + " cut to " + std::to_string(cut) + " bytes");
            const Bytes part(f.file.begin(), f.file.begin() + static_cast<std::ptrdiff_t>(cut));
            const PreviewContent content = make_image_preview(platform, "prev-cut", part);
            if (const auto* image = content.image()) {
                ASSERT_GE(cut, f.refused_below);
                EXPECT_EQ(image->texture.width(), picture.width);
                EXPECT_EQ(image->texture.height(), picture.height);
            } else {
                ASSERT_NE(content.message(), nullptr);
                ASSERT_EQ(content.message()->text, MESSAGE_NOT_IMAGE);
            }
        }
    }
    EXPECT_TRUE(platform.live_textures.empty());
}

// The open runs off the frame: its outcome is taken as a frame would, until it has arrived.
void settle(ExploreScreen& explore) {
    EXPECT_TRUE(testing::run_until([&] { return !explore.busy(); }, [&] { explore.take_outcomes(); }));
}

// The same attacks arriving as containers in the explore pane: each opens (the decryption itself
// succeeded, so the chime sounds), shows its message, and the next container still opens.
TEST(HostilePreview, ExplorePaneShowsMessagesForHostileContentAndCarriesOn) {
    fixtures::TempDir tmp;
    const testing::Picture picture = testing::test_picture(12, 9);
    const Bytes png = testing::encode_png(picture);
    const struct {
        const char* file;
        std::string original_name;
        Bytes plaintext;
        std::string_view message;
    } cases[] = {
        {"huge.bvd", "foto.png", one_bit_png(12'000, 9'000), MESSAGE_IMAGE_TOO_LARGE},
        {"cut.bvd", "foto.png", Bytes(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2)),
         MESSAGE_NOT_IMAGE},
        {"latin1.bvd", "notas.txt", bytes_of("a\xF1o nuevo"), MESSAGE_NOT_TEXT},
        {"surrogate.bvd", "datos.json", bytes_of("{\"a\":\"\xED\xA0\x80\"}"), MESSAGE_NOT_TEXT},
        {"overlong.bvd", "x.md", bytes_of("\xC0\xAF"), MESSAGE_NOT_TEXT},
        {"cut_char.bvd", "x.csv", bytes_of("fin\xE2\x82"), MESSAGE_NOT_TEXT},
    };
    testing::FakePlatform platform;
    ExploreScreen explore{platform};
    int chimes = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        fixtures::write_file(tmp / c.file, fixtures::simple_container("pw", c.plaintext, c.original_name));
        explore.pick_container(tmp / c.file);
        explore.passphrase.assign("pw");
        explore.open_selected();
        settle(explore);
        ASSERT_TRUE(explore.opened.has_value()) << explore.status.message;
        ASSERT_NE(explore.opened->preview.message(), nullptr);
        EXPECT_EQ(explore.opened->preview.message()->text, c.message);
        EXPECT_EQ(platform.chimes, ++chimes);
    }
    fixtures::write_file(tmp / "ok.bvd", fixtures::simple_container("pw", png, "foto.png"));
    explore.pick_container(tmp / "ok.bvd");
    explore.passphrase.assign("pw");
    explore.open_selected();
    settle(explore);
    ASSERT_TRUE(explore.opened.has_value());
    ASSERT_NE(explore.opened->preview.image(), nullptr);
    EXPECT_EQ(explore.opened->preview.image()->texture.width(), 12);
    EXPECT_EQ(platform.live_textures.size(), 1u);
}

}  // namespace
}  // namespace bvd
