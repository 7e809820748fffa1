#pragma once
// A test seam for the engine tests: makes one allocation of the calling
// thread throw std::bad_alloc. The engine test program replaces the global
// operator new (AllocationFailureTest.cpp) with one that counts down.
//
// Sweeping n = 0, 1, 2, ... until an operation completes without the fault
// firing reaches every allocation it makes, so every failure path runs.

// The allocation after n more (n = 0: the next one) throws; once only.
void failAllocationAfter(long n);
// Disarms; true when the armed failure fired.
bool disarmAllocationFailure();
