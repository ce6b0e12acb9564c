// Where the bench's threads run. Every thread that does a run's work (the DLL's worker,
// a fair ceiling's loop) runs on one CPU, the same for all of them; the host's thread
// runs on the others. A thread left to the scheduler may spend a stretch of its run on
// a CPU that is slower just then (its other hardware thread busy, a lower clock), and
// in a pair only one side would pay for it: the two sides of a pair in lockstep take
// turns, so on one CPU they meet the same CPU, and runs one after the other meet it at
// least in the same state of the scheduler.
#pragma once

// The calling thread, once: to the work CPU. Never the thread that first called
// PinHostThread.
void PinWorkThread();

// The calling thread becomes the host's: it runs on every CPU of the process but the
// work CPU (on all of them when there is only one).
void PinHostThread();
