// Owners of what the system hands out and takes back: a kernel handle (CHandle, closed
// with CloseHandle), a loaded library (CModule, freed with FreeLibrary), a file search
// (CFindHandle, ended with FindClose) and an open registry key (CRegKey, closed with
// RegCloseKey). An owner is the one place that releases its value, once: in Reset, or in
// its destructor. It moves, never copies; a moved-from owner holds nothing. Every program
// of the project releases these through here and nowhere else.
#pragma once
#include <windows.h>

#include <utility>

template <typename Traits> class COwned {
public:
    using Value = typename Traits::Value;

    COwned() = default;
    explicit COwned(Value value) : m_value(value) {}
    ~COwned() { Reset(); }
    COwned(const COwned&) = delete;
    COwned& operator=(const COwned&) = delete;
    COwned(COwned&& other) noexcept : m_value(other.Release()) {}
    // Releases what this owner held, then takes over what `other` held.
    COwned& operator=(COwned&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }

    // Whether `value` is one that gets released (neither of the system's "none" values).
    static bool IsValid(Value value) { return Traits::IsValid(value); }

    Value Get() const { return m_value; }
    explicit operator bool() const { return IsValid(m_value); }
    // Releases the value held, unless it is `value` itself, and holds `value` from now.
    void Reset(Value value = Traits::Empty())
    {
        const Value old = std::exchange(m_value, value);
        if (old != value && IsValid(old))
            Traits::Release(old);
    }
    // Gives the value up without releasing it: the caller owns it from now.
    Value Release() { return std::exchange(m_value, Traits::Empty()); }

private:
    Value m_value = Traits::Empty();
};

// A kernel object's handle. The system answers "none" with INVALID_HANDLE_VALUE (files,
// volumes) or null (threads, duplicates): neither is ever closed. Empty reads as
// INVALID_HANDLE_VALUE.
struct KernelHandleTraits {
    using Value = HANDLE;
    // A function rather than a constant, which would be made at load time, perhaps after
    // the static owners that start out with it.
    static HANDLE Empty() { return INVALID_HANDLE_VALUE; }
    static bool IsValid(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
    static void Release(HANDLE handle) { CloseHandle(handle); }
};

// A library this code loaded itself; null is none.
struct ModuleTraits {
    using Value = HMODULE;
    static HMODULE Empty() { return nullptr; }
    static bool IsValid(HMODULE module) { return module != nullptr; }
    static void Release(HMODULE module) { FreeLibrary(module); }
};

// A search that FindFirstFileA started; INVALID_HANDLE_VALUE is none. Its handle is no
// kernel object: CloseHandle would not end it.
struct FindHandleTraits {
    using Value = HANDLE;
    static HANDLE Empty() { return INVALID_HANDLE_VALUE; }
    static bool IsValid(HANDLE handle) { return handle != INVALID_HANDLE_VALUE; }
    static void Release(HANDLE handle) { FindClose(handle); }
};

// A registry key this code opened; null is none. The predefined roots (HKEY_LOCAL_MACHINE
// and the like) are never put in an owner.
struct RegistryKeyTraits {
    using Value = HKEY;
    static HKEY Empty() { return nullptr; }
    static bool IsValid(HKEY key) { return key != nullptr; }
    static void Release(HKEY key) { RegCloseKey(key); }
};

using CHandle = COwned<KernelHandleTraits>;
using CModule = COwned<ModuleTraits>;
using CFindHandle = COwned<FindHandleTraits>;
using CRegKey = COwned<RegistryKeyTraits>;
