// Explorar's open and save run off the frame: the preview shows once its own bytes have
// authenticated while the rest still verifies, a failure there takes it away, and a cancelled
// save leaves the destination as it was. Containers arrive through a FIFO where the test must hold
// the stream at a point of its choosing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <future>
#include <thread>

#include "browse/explore_screen.h"
#include "image_fixtures.h"
#include "shell/texts.h"
#include "support/fixture_writer.h"
#include "support/ui/fake_platform.h"
#include "support/ui/harness.h"
#include "support/ui/settle.h"

namespace bvd {
namespace {

namespace fs = std::filesystem;
using fixtures::Bytes;

// Drives opens and saves whose work runs on another thread, and checks what the screen shows
// before, during and after that work. FifoFeed gives a container path that delivers a chosen
// number of bytes and then stalls, so a test can look at a half-read stream for as long as it
// needs and then release the rest. The fixture draws frames until the screen is no longer busy,
// since outcomes are handed over while drawing. After a cancel, the tests release the feed and
// check that the late result changes nothing.
Bytes text_of_size(std::size_t size, char fill = 'a') {
    Bytes out(size, static_cast<std::uint8_t>(fill));
    // Breaks at 80, 161, 242 and so on give lines of 80 characters.
    for (std::size_t i = 80; i < size; i += 81) out[i] = '\n';
    return out;
}

// Feeds `bytes` into a FIFO: the first `hold_at` of them at once, the rest when released.
class FifoFeed {
public:
    // hold_at must not be larger than the byte count. When it is equal, the reader gets all the
    // bytes at once, but the end of the stream still waits for release. The thread starts last,
    // once fd_ is set.
    FifoFeed(const fs::path& fifo, Bytes bytes, std::size_t hold_at) : bytes_(std::move(bytes)) {
        EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // Read and write: the FIFO has a writer before the reader comes, so it never sees an end early.
        fd_ = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(fd_, 0);
        feeder_ = std::thread([this, hold_at] {
            put(0, hold_at);
            release_.get_future().wait();
            put(hold_at, bytes_.size());
            ::close(fd_);  // the reader then sees the end
        });
    }
    // A reader that stopped reading (a cancelled task) does not keep the feeder waiting.
    ~FifoFeed() {
        // Set before the wake-up, so the feeder skips what is left. Without the release, the join
        // would hang on the future.
        stop_ = true;
        release();
        feeder_.join();
    }
    void release() {
        // A promise throws when set twice, and the destructor calls this again after a test
        // already has; exchange lets one call through.
        if (!released_.exchange(true)) release_.set_value();
    }

private:
    void put(std::size_t from, std::size_t to) {
        while (from < to && !stop_) {
            // The descriptor does not block, so a write may take part of the bytes, and from moves
            // on by that much. As it is also open for reading, a reader that goes away leaves the
            // pipe to fill instead of raising SIGPIPE.
            const ssize_t n = ::write(fd_, bytes_.data() + from, to - from);
            if (n > 0) {
                from += static_cast<std::size_t>(n);
            } else if (n < 0 && errno == EAGAIN) {
                // A full pipe is waited on for 20 ms at a time, so stop_ is looked at again even
                // when nobody reads.
                pollfd room{fd_, POLLOUT, 0};
                ::poll(&room, 1, 20);
            } else {
                return;
            }
        }
    }
    std::atomic<bool> stop_{false};
    Bytes bytes_;
    int fd_ = -1;
    std::promise<void> release_;
    std::atomic<bool> released_{false};
    std::thread feeder_;
};

class ExploreStream : public ::testing::Test {
protected:
    void settle() {
        EXPECT_TRUE(testing::run_until([this] { return !explore.busy(); }, [this] { ui.frame(draw); }));
        ui.frame(draw);
    }
    void open(const fs::path& container, std::string_view passphrase = "clave") {
        explore.pick_container(container);
        explore.passphrase.assign(passphrase);
        explore.open_selected();
    }
    // The status an ordinary open of this container file ends with.
    OpStatus status_of_file(const fs::path& container) {
        // A second screen on the same platform, advanced by take_outcomes without drawing. A chime
        // from it would count in platform too, but the one caller passes a damaged container,
        // which plays none.
        ExploreScreen other{platform};
        other.pick_container(container);
        other.passphrase.assign("clave");
        other.open_selected();
        EXPECT_TRUE(testing::run_until([&] { return !other.busy(); }, [&] { other.take_outcomes(); }));
        return other.status;
    }

    fixtures::TempDir dir;
    testing::UiHarness ui;
    testing::FakePlatform platform;
    ExploreScreen explore{platform};
    std::function<void()> draw = [this] { explore.show_pane(); };
};

TEST_F(ExploreStream, ThePreviewShowsOnceItsChunksVerifyAndADamagedLastChunkTakesItAway) {
    // 2 MiB of text in 33 chunks; the last chunk's tag is damaged.
    const Bytes plain = text_of_size(2 * 1024 * 1024 + 100);
    Bytes container = fixtures::simple_container("clave", plain, "largo.txt");
    container[container.size() - 3] ^= 0x40;
    fixtures::write_file(dir / "dañado.bvd", container);
    const OpStatus damaged = status_of_file(dir / "dañado.bvd");
    ASSERT_EQ(damaged.kind, OpStatus::Kind::Failed);

    // Half the container is about 1 MiB, twice what the preview needs and well short of the
    // damaged end.
    FifoFeed feed(dir / "tubo.bvd", container, container.size() / 2);
    open(dir / "tubo.bvd");
    ASSERT_TRUE(testing::run_until([this] { return explore.opened.has_value(); }, [this] { ui.frame(draw); }))
        << explore.status.message;
    ui.frame(draw);
    // Shown while the second half has not even arrived: the first 512 KiB, nothing more kept.
    ASSERT_NE(explore.opened->preview.text(), nullptr);
    EXPECT_TRUE(explore.opened->preview.text()->text ==
                std::string(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(TEXT_PREVIEW_LIMIT)));
    EXPECT_TRUE(explore.busy());
    EXPECT_EQ(platform.chimes, 0) << "the chime waits for the whole stream";
    EXPECT_EQ(explore.passphrase.view(), "clave");
    ASSERT_NE(ui.find("Extraer"), nullptr);
    EXPECT_FALSE(ui.find("Extraer")->enabled) << "nothing is saved before it has all verified";
    EXPECT_TRUE(ui.shows(texts::TASK_CANCEL));
    // Unlocked: the bar is the stream's now, and a FIFO has no total to show bytes against.
    EXPECT_TRUE(ui.shows(texts::TASK_DECRYPTING));
    EXPECT_FALSE(ui.shows(texts::TASK_CHECKING_PASSPHRASE));
    EXPECT_TRUE(ui.shows("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"));

    feed.release();
    settle();
    EXPECT_FALSE(explore.opened);
    EXPECT_EQ(explore.status, damaged);
    EXPECT_EQ(explore.passphrase.view(), "clave");
    EXPECT_EQ(platform.chimes, 0);
    EXPECT_TRUE(ui.shows("Abrir"));
    EXPECT_TRUE(platform.live_textures.empty());
}

TEST_F(ExploreStream, LargeAndOddTextsShowTheirPreviewAndSaveWhole) {
    std::string long_line(20'000, 'x');
    for (std::size_t i = 0; i < long_line.size(); i += 7) long_line[i] = ' ';
    const struct {
        const char* what;
        Bytes plain;
        bool readable;  // shown as its first TEXT_PREVIEW_LIMIT bytes, else "No es texto legible."
    } cases[] = {
        {"512 KiB exactly", text_of_size(TEXT_PREVIEW_LIMIT, 'b'), true},
        {"one byte past the limit", text_of_size(TEXT_PREVIEW_LIMIT + 1, 'c'), true},
        {"a 20,000-character line", fixtures::bytes_of(long_line), true},
        {"a cut inside a character", [] {
             // The limit falls between the two bytes of ñ: after limit - 1 letters, its first byte
             // is inside and its second outside. The preview would end in half a character, and
             // the test expects that to count as unreadable.
             Bytes b(TEXT_PREVIEW_LIMIT - 1, 'd');
             for (const char c : std::string("ñ")) b.push_back(static_cast<std::uint8_t>(c));
             return b;
         }(), false},
        {"empty", {}, true},
    };
    int chimes = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::write_file(dir / "t.bvd", fixtures::simple_container("clave", c.plain, "t.txt"));
        open(dir / "t.bvd");
        settle();
        ASSERT_TRUE(explore.opened) << explore.status.message;
        EXPECT_EQ(platform.chimes, ++chimes);
        EXPECT_TRUE(explore.passphrase.empty());
        const PreviewContent& preview = explore.opened->preview;
        if (!c.readable) {
            ASSERT_NE(preview.message(), nullptr);
            EXPECT_EQ(preview.message()->text, MESSAGE_NOT_TEXT);
        } else {
            ASSERT_NE(preview.text(), nullptr);
            // For the case one byte past the limit this is 524,288 of 524,289 bytes, while the
            // saved file must hold them all.
            const std::size_t shown = std::min(c.plain.size(), TEXT_PREVIEW_LIMIT);
            EXPECT_TRUE(preview.text()->text == std::string(c.plain.begin(), c.plain.begin() + static_cast<std::ptrdiff_t>(shown)))
                << "shown " << preview.text()->text.size() << " bytes";
        }
        ui.frames(2, draw);  // the harness fails a frame past 16-bit indices

        platform.save_answers.push_back(dir / "t.txt");
        explore.extract_opened();
        settle();
        EXPECT_EQ(explore.status, OpStatus::saved(dir / "t.txt"));
        EXPECT_TRUE(fixtures::read_file(dir / "t.txt") == c.plain) << "saved whole";
    }
}

TEST_F(ExploreStream, PicturesAtEverySizeAreDecodedWholeOffTheFrame) {
    const struct {
        const char* what;
        Bytes bytes;
        int width, height;
    } cases[] = {
        {"1 × 1 PNG", testing::encode_png(testing::test_picture(1, 1)), 1, 1},
        {"40 × 20 PNG", testing::encode_png(testing::test_picture(40, 20)), 40, 20},
        {"108-MP JPEG", testing::encode_jpeg_quadrants(12000, 9000), 6000, 4500},
        {"48 MB PNG", testing::encode_png_stored(4000, 3000), 4000, 3000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The JPEG is stored under p.png as well, so the picture has to be recognised by its bytes
        // and not its name.
        fixtures::write_file(dir / "p.bvd", fixtures::simple_container("clave", c.bytes, "p.png"));
        open(dir / "p.bvd");
        settle();
        ASSERT_TRUE(explore.opened) << explore.status.message;
        const auto* image = explore.opened->preview.image();
        ASSERT_NE(image, nullptr) << (explore.opened->preview.message() ? explore.opened->preview.message()->text : "");
        EXPECT_EQ(image->texture.width(), c.width);
        EXPECT_EQ(image->texture.height(), c.height);
        EXPECT_EQ(platform.live_textures.size(), 1u);
    }
    // Checks the fixture: 4000 × 3000 pixels at four bytes each are 48,000,000, and the PNG's own
    // overhead takes the stored file past that.
    EXPECT_GT(testing::encode_png_stored(4000, 3000).size(), 48'000'000u);
}

TEST_F(ExploreStream, CancellingASaveLeavesTheOldFileAndNoTemporary) {
    const Bytes plain = text_of_size(3 * 1024 * 1024, 'e');
    const Bytes container = fixtures::simple_container("clave", plain, "e.txt");
    {
        // This feed holds back nothing but the end of the stream, which comes on leaving the
        // block, after settle. The open therefore has to finish at the container's final chunk,
        // without waiting for the writer to close.
        FifoFeed first(dir / "tubo.bvd", container, container.size());
        open(dir / "tubo.bvd");
        settle();
    }
    // The passphrase is gone after a good open, so the save depends on the key held here.
    ASSERT_TRUE(explore.opened && explore.opened->key) << explore.status.message;
    // mkfifo fails on a path that exists, and the second feed uses the same one.
    fs::remove(dir / "tubo.bvd");

    fixtures::write_file(dir / "antes.txt", fixtures::bytes_of("lo que había"));
    const auto before = dir.entries();
    {
        // The save reads the container again: it gets half, then waits.
        FifoFeed second(dir / "tubo.bvd", container, container.size() / 2);
        platform.save_answers.push_back(dir / "antes.txt");
        explore.extract_opened();
        ASSERT_TRUE(explore.busy());
        ui.frames(3, draw);
        ASSERT_TRUE(explore.busy());
        EXPECT_TRUE(ui.shows(texts::TASK_EXTRACTING));
        ui.click(texts::TASK_CANCEL, draw);
        EXPECT_FALSE(explore.busy());
        second.release();  // the worker wakes, sees the cancel, drops its unnamed file
    }
    ui.frame(draw);
    EXPECT_EQ(explore.status, OpStatus::none());
    EXPECT_TRUE(explore.opened) << "a cancelled save keeps the preview";
    EXPECT_EQ(fixtures::read_file(dir / "antes.txt"), fixtures::bytes_of("lo que había"));
    fs::remove(dir / "tubo.bvd");
    // busy() turned false at the click, while the worker ends in its own time, so the folder is
    // polled instead of read once.
    auto after = dir.entries();
    EXPECT_TRUE(testing::run_until([&] { return (after = dir.entries()) == before || after.size() + 1 == before.size(); },
                                   [] {}));
    std::vector<std::string> without_fifo = before;
    std::erase(without_fifo, "tubo.bvd");
    EXPECT_EQ(after, without_fifo) << "no temporary file left beside it";
}

TEST_F(ExploreStream, EscThroughTheDoorStopsARunningOpenAndKeepsThePassphrase) {
    const Bytes plain = text_of_size(2 * 1024 * 1024, 'o');
    const Bytes container = fixtures::simple_container("clave", plain, "o.txt");
    const auto door = [this] { show_explore_screen(explore); };
    FifoFeed feed(dir / "tubo.bvd", container, container.size() / 2);
    open(dir / "tubo.bvd");
    ASSERT_TRUE(testing::run_until([this] { return explore.opened.has_value(); }, [&] { ui.frame(door); }))
        << explore.status.message;
    ASSERT_TRUE(explore.busy());
    ui.press_key(ImGuiKey_Escape, door);
    EXPECT_FALSE(explore.busy());
    EXPECT_FALSE(explore.opened) << "a cancelled open shows nothing unverified";
    EXPECT_EQ(explore.status, OpStatus::none());
    EXPECT_EQ(explore.passphrase.view(), "clave");
    // Lets the abandoned worker go on; the three frames after it give a late outcome the chance to
    // show up, and it must not.
    feed.release();
    ui.frames(3, door);
    EXPECT_EQ(platform.chimes, 0);
    EXPECT_FALSE(explore.opened);
    EXPECT_TRUE(ui.shows("Abrir"));
}

TEST_F(ExploreStream, PickingAnotherContainerCancelsTheOpenAndItsLateOutcomeIsDropped) {
    const Bytes container = fixtures::simple_container("clave", text_of_size(1024 * 1024), "a.txt");
    fixtures::write_file(dir / "otro.bvd", fixtures::simple_container("clave", fixtures::bytes_of("otro"), "o.txt"));
    // 1000 bytes are less than one 64 KiB chunk, so the open stalls before there is a preview to
    // show.
    FifoFeed feed(dir / "tubo.bvd", container, 1000);
    open(dir / "tubo.bvd");
    ui.frames(2, draw);
    ASSERT_TRUE(explore.busy());
    explore.pick_container(dir / "otro.bvd");
    EXPECT_FALSE(explore.busy());
    // The old worker can resume while the new open runs. If its outcome were taken, the preview
    // would show the filler text or the chime count would reach 2.
    feed.release();
    explore.passphrase.assign("clave");
    explore.open_selected();
    settle();
    ASSERT_TRUE(explore.opened);
    ASSERT_NE(explore.opened->preview.text(), nullptr);
    EXPECT_EQ(explore.opened->preview.text()->text, "otro");
    EXPECT_EQ(platform.chimes, 1) << "the abandoned open never chimes";
}

}  // namespace
}  // namespace bvd
