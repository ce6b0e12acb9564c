// The host's status callback, as the C header declares it, and how a text reaches it:
// cut as the DLL's status messages cut theirs, to 511 bytes, never inside a UTF-8
// character.
#pragma once
#include <string>

#include "tolvawriter.h"

namespace linuxside {

constexpr size_t STATUS_TEXT_LIMIT = 511;

struct StatusCallback {
    tolva_status_fn function = nullptr;
    void* context = nullptr;

    // Calls the host with `text` (null: empty) and `code`; nothing without a function.
    void Tell(const char* text, int code) const;
};

// `text` cut to STATUS_TEXT_LIMIT bytes at a character's start.
std::string StatusText(const char* text);

}  // namespace linuxside
