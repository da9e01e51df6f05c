// What the window's saves ("Un archivo" and Explorar's "Extraer") do with a destination that is no
// file, and what closing the window leaves of a save stuck part-way on a USB stick's filesystem.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "browse/explore_screen.h"
#include "browse/single_file_screen.h"
#include "shell/task.h"
#include "support/fixture_writer.h"
#include "support/fuse_image.h"
#include "support/ui/fake_platform.h"
#include "support/ui/harness.h"
#include "support/ui/task_wait.h"

namespace bvd {
namespace {

namespace fs = std::filesystem;
using namespace fixtures;

constexpr std::string_view PASSPHRASE = "clave";
constexpr std::string_view NOT_A_FILE = "No se pudo guardar: es una tubería, un socket o un dispositivo, no un archivo.";

enum class Screen { SingleFile, Explore };

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
std::string screen_name(Screen s) { return s == Screen::SingleFile ? "UnArchivo" : "Explorar"; }

// Serves a FIFO as a container: every open but the last gets the whole container; the last gets
// its first `part` bytes and then waits for release() before the end of the data it never gets.
// A round after the first waits for next_round(): the reader before must have closed its end.
//
// The screens open a FIFO without waiting for a writer, and a FIFO with no writer reads as its end:
// each round's write end is open before the constructor or next_round() lets the reader come, and
// the round before it is closed by then (a reader that came between would read an empty container).
class FifoContainer {
public:
    FifoContainer(fs::path path, Bytes bytes, int opens, std::size_t part)
        : path_(std::move(path)), bytes_(std::move(bytes)) {
        if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
        feeder_ = std::thread([this, opens, part] {
            for (int round = 0; round < opens; ++round) {
                {
                    std::unique_lock lock(mutex_);
                    changed_.wait(lock, [this, round] { return release_ || rounds_allowed_ > round; });
                    if (rounds_allowed_ <= round) break;  // released before the screen came back for it
                }
                // Read and write: the open does not wait for the reader, and the FIFO has a writer
                // from here on.
                const int fd = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
                if (fd < 0) break;
                {
                    std::lock_guard lock(mutex_);
                    rounds_open_ = round + 1;
                }
                changed_.notify_all();
                const bool last = round + 1 == opens;
                put(fd, std::span<const std::uint8_t>(bytes_.data(), last ? part : bytes_.size()));
                if (last) {
                    std::unique_lock lock(mutex_);
                    changed_.wait(lock, [this] { return release_; });
                }
                ::close(fd);  // the reader meets the end of the file
            }
            std::lock_guard lock(mutex_);
            feeder_ended_ = true;
            changed_.notify_all();
        });
        wait_for_writer(1);
    }
    ~FifoContainer() {
        release();
        feeder_.join();
    }
    void next_round() {
        int round;
        {
            std::lock_guard lock(mutex_);
            round = ++rounds_allowed_;
        }
        changed_.notify_all();
        wait_for_writer(round);
    }
    // Also lets a feeder whose reader stopped reading end: the rest of its data is dropped.
    void release() {
        {
            std::lock_guard lock(mutex_);
            release_ = true;
        }
        changed_.notify_all();
    }
    const fs::path& path() const { return path_; }

private:
    void wait_for_writer(int round) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return rounds_open_ >= round || feeder_ended_; });
        if (rounds_open_ < round) ADD_FAILURE() << "the FIFO's feeder could not open round " << round;
    }
    bool released() {
        std::lock_guard lock(mutex_);
        return release_;
    }
    // The feeder holds a read end too, so a full pipe waits for room rather than failing; a reader
    // that no longer reads is let go by release().
    void put(int fd, std::span<const std::uint8_t> rest) {
        while (!rest.empty()) {
            const ssize_t n = ::write(fd, rest.data(), rest.size());
            if (n > 0) {
                rest = rest.subspan(static_cast<std::size_t>(n));
            } else if (n < 0 && errno == EAGAIN) {
                if (released()) return;
                pollfd room{fd, POLLOUT, 0};
                ::poll(&room, 1, 20);
            } else if (n < 0 && errno != EINTR) {
                return;
            }
        }
    }

    fs::path path_;
    Bytes bytes_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool release_ = false;
    int rounds_allowed_ = 1;
    int rounds_open_ = 0;
    bool feeder_ended_ = false;
    std::thread feeder_;
};

// The two screens that save a container, driven through their actions as the view calls them.
struct Saver {
    explicit Saver(Screen which) : which(which) {
        single.temporaries = names;
        explore.temporaries = names;
    }
    // Unlocks `container` and answers its save dialog with `destination`; the save then runs.
    void start_save(const fs::path& container, const fs::path& destination, FifoContainer* fifo = nullptr) {
        platform.save_answers.push_back(destination);
        if (which == Screen::SingleFile) {
            single.chosen = container;  // as choose_file, without its read of the header
            single.passphrase.assign(PASSPHRASE);
            single.decrypt();
            // The unlock ends, the dialog answers, the save starts.
            for (int i = 0; i < 20000 && !single.decrypting.active() && single.busy(); ++i) {
                single.take_outcomes();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return;
        }
        explore.pick_container(container);
        explore.passphrase.assign(PASSPHRASE);
        explore.open_selected();
        testing::finish_tasks(explore);
        ASSERT_TRUE(explore.can_extract()) << explore.status.message;
        if (fifo) fifo->next_round();  // the open's reader is closed: the save reads it again
        explore.extract_opened();
    }
    TaskProgress save_progress() const {
        return which == Screen::SingleFile ? single.decrypting.progress() : explore.saving.progress();
    }
    bool saving() const { return which == Screen::SingleFile ? single.decrypting.active() : explore.saving.active(); }
    // As the frame does: a save that ended shows its status.
    void take_outcomes() { which == Screen::SingleFile ? single.take_outcomes() : explore.take_outcomes(); }
    bool finish() { return which == Screen::SingleFile ? testing::finish_tasks(single, 20) : testing::finish_tasks(explore, 20); }
    const OpStatus& status() const { return which == Screen::SingleFile ? single.status : explore.status; }

    Screen which;
    testing::UiHarness ui;
    testing::FakePlatform platform;
    std::shared_ptr<TemporaryNames> names = std::make_shared<TemporaryNames>();
    SingleFileScreen single{platform};
    ExploreScreen explore{platform};
};

// --- A destination that is no file ---

enum class Odd { Fifo, LinkToFifo, Socket, Device };

struct OddCase {
    Screen screen;
    Odd odd;
};

std::string odd_name(Odd odd) {
    switch (odd) {
        case Odd::Fifo: return "Fifo";
        case Odd::LinkToFifo: return "LinkToFifo";
        case Odd::Socket: return "Socket";
        case Odd::Device: return "Device";
    }
    return "";
}

class OddDestination : public ::testing::TestWithParam<OddCase> {};

// Opening a FIFO to write waits for a reader that never comes: the save must not try.
TEST_P(OddDestination, IsRefusedInSpanishWithoutBeingOpened) {
    const OddCase c = GetParam();
    TempDir dir;
    write_file(dir / "texto.bvd", simple_container(PASSPHRASE, bytes_of("hola mundo"), "nota.txt"));
    fs::path destination = dir / "tuberia";
    int socket_fd = -1;
    switch (c.odd) {
        case Odd::Fifo: ASSERT_EQ(::mkfifo(destination.c_str(), 0600), 0); break;
        case Odd::LinkToFifo:
            ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
            fs::create_symlink(dir / "fifo", destination);
            break;
        case Odd::Socket: {
            socket_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const std::string where = destination.string();
            ASSERT_LT(where.size(), sizeof address.sun_path);
            std::memcpy(address.sun_path, where.c_str(), where.size() + 1);
            ASSERT_EQ(::bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            break;
        }
        case Odd::Device: destination = "/dev/null"; break;
    }
    const auto before = dir.entries();
    {
        // A writer blocked in open() (on the frame's thread or a worker) is let go by a reader after
        // a while, so that the test fails instead of hanging.
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false, was_blocked = false;
        std::thread watchdog([&] {
            std::unique_lock lock(mutex);
            if (done.wait_for(lock, std::chrono::seconds(10), [&] { return finished; })) return;
            was_blocked = true;
            const int fd = ::open(destination.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            done.wait(lock, [&] { return finished; });
            if (fd >= 0) ::close(fd);
        });
        Saver saver(c.screen);
        saver.start_save(dir / "texto.bvd", destination);
        saver.finish();
        {
            std::lock_guard lock(mutex);
            finished = true;
        }
        done.notify_all();
        watchdog.join();
        EXPECT_FALSE(was_blocked) << "the save waited on the destination";
        EXPECT_EQ(saver.status(), OpStatus::failed(std::string(NOT_A_FILE)));
    }
    EXPECT_EQ(dir.entries(), before) << "nothing was made beside it";
    struct stat st {};
    ASSERT_EQ(::stat(destination.c_str(), &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode)) << "not replaced by a file either";
    if (socket_fd >= 0) ::close(socket_fd);
}

INSTANTIATE_TEST_SUITE_P(WindowSaves, OddDestination,
                         ::testing::Values(OddCase{Screen::SingleFile, Odd::Fifo}, OddCase{Screen::SingleFile, Odd::LinkToFifo},
                                           OddCase{Screen::SingleFile, Odd::Socket}, OddCase{Screen::SingleFile, Odd::Device},
                                           OddCase{Screen::Explore, Odd::Fifo}, OddCase{Screen::Explore, Odd::LinkToFifo},
                                           OddCase{Screen::Explore, Odd::Socket}, OddCase{Screen::Explore, Odd::Device}),
                         [](const auto& info) { return screen_name(info.param.screen) + odd_name(info.param.odd); });

// --- Closing the window while a save is stuck ---

struct CloseCase {
    Screen screen;
    std::string filesystem;  // "local" (the temporary folder's own), "fat", "exfat"
};

class CloseWithStuckSave : public ::testing::TestWithParam<CloseCase> {};

// The container comes through a FIFO that stops half-way, as a stick pulled or a network share gone
// quiet would: the save cannot end, and the window's close gives up waiting for it. On FAT and
// exFAT the plaintext so far sits in a hidden temporary file beside the destination (no unnamed
// files there); the close removes it. Locally the file has no name to leave.
TEST_P(CloseWithStuckSave, LeavesTheDestinationAsItWasAndNoTemporary) {
    const CloseCase c = GetParam();
    TempDir dir;
    std::optional<test_mount::FuseImage> image;
    fs::path out = dir / "out";
    if (c.filesystem != "local") {
        image.emplace(dir.path(), c.filesystem);
        if (!image->mounted()) GTEST_SKIP() << image->why();
        out = image->path();
    } else {
        fs::create_directory(out);
    }
    const fs::path destination = out / "nota.bin";
    write_file(destination, bytes_of("antes"));
    constexpr std::size_t SIZE = 1u << 20;
    const Bytes container = simple_container(PASSPHRASE, pattern(SIZE, 5), "nota.bin");
    // Explorar reads the whole container to open it, then again to save it.
    FifoContainer fifo(dir / "entrada.bvd", container, c.screen == Screen::Explore ? 2 : 1, container.size() / 2);

    Saver saver(c.screen);
    ASSERT_NO_FATAL_FAILURE(saver.start_save(fifo.path(), destination, &fifo));
    // Well into the stream, and every byte the FIFO gave is read: the writer holds what it decrypted
    // so far and waits for more, which a cancel cannot interrupt.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::uint64_t seen = 0;
    auto still_since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < until) {
        saver.take_outcomes();
        if (!saver.saving()) break;  // it ended instead of getting stuck: its status says why
        const std::uint64_t done = saver.save_progress().done;
        if (done != seen) {
            seen = done;
            still_since = std::chrono::steady_clock::now();
        } else if (done >= SIZE / 4 && std::chrono::steady_clock::now() - still_since > std::chrono::milliseconds(300)) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(saver.save_progress().done, SIZE / 4)
        << "status: \"" << saver.status().message << "\", save running: " << saver.saving() << ", tasks running: " << live_task_workers();
    if (c.filesystem != "local") {
        ASSERT_TRUE(test_mount::holds_temporary(out)) << "the stick's save goes through a named temporary";
    }

    EXPECT_FALSE(end_tasks_for_close(*saver.names, std::chrono::milliseconds(100))) << "the save is stuck";
    EXPECT_FALSE(test_mount::holds_temporary(out));
    EXPECT_EQ(read_file(destination), bytes_of("antes"));
    // FUSE keeps a file unlinked while open under ".fuse_hidden…" until it is closed, which the
    // process's end does; the name removed is what counts here.
    std::vector<std::string> left = names_in(out);
    std::erase_if(left, [](const std::string& name) { return name.starts_with(".fuse_hidden"); });
    EXPECT_EQ(left, std::vector<std::string>{"nota.bin"});

    // The process would end here. Let the stuck save go on to its end: it puts nothing back.
    fifo.release();
    EXPECT_TRUE(wait_for_task_workers(std::chrono::seconds(30)));
    saver.finish();
    EXPECT_EQ(names_in(out), std::vector<std::string>{"nota.bin"});
    EXPECT_EQ(read_file(destination), bytes_of("antes"));
}

INSTANTIATE_TEST_SUITE_P(WindowSaves, CloseWithStuckSave,
                         ::testing::Values(CloseCase{Screen::SingleFile, "local"}, CloseCase{Screen::SingleFile, "fat"},
                                           CloseCase{Screen::SingleFile, "exfat"}, CloseCase{Screen::Explore, "local"},
                                           CloseCase{Screen::Explore, "fat"}, CloseCase{Screen::Explore, "exfat"}),
                         [](const auto& info) { return screen_name(info.param.screen) + "_" + info.param.filesystem; });

}  // namespace
}  // namespace bvd
