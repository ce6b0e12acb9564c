# The Linux side's sources: the SG_IO transport, sysfs discovery, the disk judgement and
# the disk, the clock and the files (TOLVA_LINUX_SOURCES); and the library for Linux
# hosts built on them (TOLVA_LIBRARY_SOURCES, in library/).
set(TOLVA_LINUX_SOURCES
    block_disk.cpp block_facts.cpp disk_judgement.cpp disk_view.cpp errno_text.cpp port_slots.cpp
    posix_files.cpp sg_outcome.cpp sg_transport.cpp steady_clock.cpp sysfs_text.cpp system_uses.cpp
    usb_disks.cpp usb_port.cpp)
set(TOLVA_LIBRARY_SOURCES
    library/callback_notifier.cpp library/device_job.cpp library/disk_job.cpp library/exports.cpp
    library/following_transport.cpp library/job_call.cpp library/job_texts.cpp library/job_worker.cpp
    library/library_folder.cpp library/library_state.cpp library/report_store.cpp library/status_callback.cpp)
