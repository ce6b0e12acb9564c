// The host's files as a table of lengths, with the order in which a plan asked for them.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/file_lengths.h"

class FileTable : public core::FileLengths {
public:
    FileTable(std::map<std::string, uint64_t> lengths) : m_lengths(std::move(lengths)) {}

    uint64_t LengthOf(const std::string& path) const override
    {
        m_asked.push_back(path);
        const auto found = m_lengths.find(path);
        return found == m_lengths.end() ? 0 : found->second;
    }
    const std::vector<std::string>& asked() const { return m_asked; }

private:
    std::map<std::string, uint64_t> m_lengths;
    mutable std::vector<std::string> m_asked;
};
