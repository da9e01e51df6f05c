// Library entry points return every failure as a value, memory running short in the middle of an
// operation included: the caller (a window, a command) must never be ended by an exception.
#pragma once

#include "bvd/vault.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace bvd {

inline void make_out_of_memory(VaultError& e) { e = VaultError::io_errno(ENOMEM); }
inline void make_out_of_memory(FsError& e) { e = FsError::io_errno(ENOMEM); }
inline void make_out_of_memory(std::string& e) { e = std::strerror(ENOMEM); }
inline void make_out_of_memory(ExtractError& e) { make_out_of_memory(e.error); }

inline void make_unexpected(VaultError& e, const char* what) { e = VaultError::io(what); }
inline void make_unexpected(FsError& e, const char* what) { e = FsError::io(what); }
inline void make_unexpected(std::string& e, const char* what) { e = what; }
inline void make_unexpected(ExtractError& e, const char* what) { make_unexpected(e.error, what); }

template <class R>
struct ResultError;
template <class T, class E>
struct ResultError<Result<T, E>> {
    using type = E;
};

// Runs `body` (returning a Result) and turns anything it throws into that Result's error.
template <class F>
auto without_throwing(F&& body) -> decltype(body()) {
    using R = decltype(body());
    using E = typename ResultError<R>::type;
    E error{};
    try {
        return body();
    } catch (const std::bad_alloc&) {
        make_out_of_memory(error);
    } catch (const std::length_error&) {  // a size beyond what any allocation can hold
        make_out_of_memory(error);
    } catch (const std::exception& ex) {
        make_unexpected(error, ex.what());
    }
    return fail(std::move(error));
}

}  // namespace bvd
