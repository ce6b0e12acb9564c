# The portable core's sources, one list for both builds of it: the layer of the DLL
# (mingw-w64) and the native library that its unit tests link.
set(TOLVA_CORE_SOURCES
    block_mover.cpp call_refusals.cpp device_channel.cpp device_layout.cpp device_plan.cpp device_runner.cpp
    device_step.cpp device_texts.cpp disk_image.cpp disk_plan.cpp disk_runner.cpp job_report.cpp
    partition_end.cpp sense.cpp step_texts.cpp transfer_buffers.cpp transport.cpp vendor_commands.cpp)
