// What a SafeFileWriter holds, for the writer and for BatchCommit.
#pragma once

#include "bvd/vault.h"

#include <string>
#include <vector>

namespace bvd {

struct SafeFileWriter::State {
    OutputFolder folder;     // the destination's folder, opened once
    std::string name;        // the destination's name inside it
    Replace replace = Replace::Allowed;
    TemporaryNames* temporaries = nullptr;
    int fd = -1;
    bool unnamed = false;    // an O_TMPFILE file: named only by the commit
    bool direct = false;     // a device or pipe, written to as it is
    bool replaces = false;   // a file was there at create (Replace::Allowed)
    std::string temp_name;   // the hidden name inside `folder`, while there is one
    int temp_ticket = -1;    // its registration in `temporaries`
    std::vector<std::uint8_t> buffer;
    std::uint64_t bytes_written = 0;  // to the file so far

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() { discard(); }

    // Closes the file and removes its temporary name; the destination is left as it was.
    void discard();
    // Registers the hidden name before the file is made under it, so a signal never misses one;
    // false once the registry is being emptied (the process is ending): make no file then.
    bool register_temp(const std::string& temp);
    void unregister_temp();
};

}  // namespace bvd
