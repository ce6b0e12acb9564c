# The tool's portable part: the command line, plans, the job runner and the plan's
# run over a job host, records, the progress view, file checks, numbers and the workers'
# lines. The Windows tool and the native one build these same files, each with its own
# platform part beside them.
set(TOLVAWRITE_PORTABLE_SOURCES
    command_line.cpp numbers.cpp file_checks.cpp job_plan.cpp
    status_reader.cpp progress_view.cpp job_gate.cpp job_runner.cpp plan_run.cpp
    job_record.cpp device_log.cpp worker_protocol.cpp worker_args.cpp fleet.cpp station_loop.cpp line_socket.cpp tool_front.cpp)
