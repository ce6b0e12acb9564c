// The vendor commands that reached the Tolva model, one line each, in a text file: the
// CDB, the direction, the length asked for and the data of the data phase (what the
// device received, or what it answered). Every transport writes the same lines, so that
// the same job on the same images gives the same file whichever way it travelled.
#pragma once
#include <cstdio>
#include <string>

#include "tolva_model.h"

class CommandLog {
public:
    CommandLog() = default;
    ~CommandLog();
    CommandLog(const CommandLog&) = delete;
    CommandLog& operator=(const CommandLog&) = delete;

    bool Open(const std::string& path);  // truncates; false when it cannot be written
    void Add(const ModelRequest& request, const ModelAnswer& answer);

private:
    FILE* m_file = nullptr;  // owned; null: nothing is written
};
