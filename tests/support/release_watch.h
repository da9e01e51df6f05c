// A look at heap blocks at the moment they go back to the allocator, for the tests that show
// secrets are wiped before release. While a watch is active, every block this thread gets from
// operator new (or new[]) is recorded; when it is deleted, it is searched for each needle just
// before it is freed. Nothing ever reads memory after it was freed.
//
//   ReleaseWatch watch({key_bytes});
//   { SecretBytes s(32); ... }            // allocations and releases under watch
//   EXPECT_EQ(watch.leaked(), 0u);        // no released block still held a needle
//   EXPECT_GT(watch.released(), 0u);
//
// The program must route its global operator new and delete through the watch: expand
// BVD_RELEASE_WATCH_OPERATORS once, at file scope, in one source file of the test program. (The
// operators cannot live in the support library: every program would then pick them up.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <vector>

namespace bvd::test {

class ReleaseWatch {
public:
    // Needles up to 64 bytes each, at most 8 of them; one watch at a time.
    explicit ReleaseWatch(const std::vector<std::vector<std::uint8_t>>& needles);
    ~ReleaseWatch();
    ReleaseWatch(const ReleaseWatch&) = delete;
    ReleaseWatch& operator=(const ReleaseWatch&) = delete;

    // Watched blocks released so far, and how many of them still held a needle when released.
    std::size_t released() const;
    std::size_t leaked() const;
    // The most bytes held at once in blocks allocated under this watch.
    std::size_t peak_bytes() const;
    // The sizes of the leaking blocks (the first 32).
    std::vector<std::size_t> leaked_sizes() const;
};

// Makes one allocation on this thread fail, the one `skip` allocations from now: operator new
// throws std::bad_alloc, its nothrow forms return null. Memory running short in the middle of an
// operation, on demand (needs the operators of BVD_RELEASE_WATCH_OPERATORS, as the watch does):
//
//   for (std::size_t n = 0;; ++n) {
//       FailingAllocation failing(n);
//       run_the_operation();            // must return an error value, never throw
//       if (!failing.happened()) break; // it finished within n allocations: every one was tried
//   }
class FailingAllocation {
public:
    explicit FailingAllocation(std::size_t skip);
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;

    bool happened() const;
};

void* watched_allocate(std::size_t size) noexcept;
void watched_free(void* p) noexcept;

}  // namespace bvd::test

#define BVD_RELEASE_WATCH_OPERATORS                                                                      \
    void* operator new(std::size_t size) {                                                               \
        if (void* p = ::bvd::test::watched_allocate(size)) return p;                                      \
        throw std::bad_alloc();                                                                          \
    }                                                                                                    \
    void* operator new[](std::size_t size) {                                                             \
        if (void* p = ::bvd::test::watched_allocate(size)) return p;                                      \
        throw std::bad_alloc();                                                                          \
    }                                                                                                    \
    void* operator new(std::size_t size, const std::nothrow_t&) noexcept {                               \
        return ::bvd::test::watched_allocate(size);                                                      \
    }                                                                                                    \
    void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {                             \
        return ::bvd::test::watched_allocate(size);                                                      \
    }                                                                                                    \
    void operator delete(void* p) noexcept { ::bvd::test::watched_free(p); }                             \
    void operator delete[](void* p) noexcept { ::bvd::test::watched_free(p); }                           \
    void operator delete(void* p, std::size_t) noexcept { ::bvd::test::watched_free(p); }                \
    void operator delete[](void* p, std::size_t) noexcept { ::bvd::test::watched_free(p); }              \
    void operator delete(void* p, const std::nothrow_t&) noexcept { ::bvd::test::watched_free(p); }      \
    void operator delete[](void* p, const std::nothrow_t&) noexcept { ::bvd::test::watched_free(p); }
