// Where the Tolva device is in its life: shared by the model and its transports.
#pragma once

enum class DeviceState {
    Loader,   // takes a program into memory, starts it on CMD_RUN
    Away,     // off the bus after CMD_RUN
    Running,  // running the loaded program: serves the storage areas
};
