// A replaced global operator new (every form: plain and array, throwing and nothrow, aligned)
// that fails the k-th allocation made outside the test's own bookkeeping, and counts what is
// still allocated so a run can show that nothing leaked. Link failing_new.cpp into one program only.
#pragma once

namespace mivo_test {

namespace failing_new {

// From the next allocation on, the one with index k (from 0) fails; -1: none fails.
void FailAt(long k);
long Allocations();        // counted allocations since the last FailAt
long Live();               // counted allocations not yet freed, ever
bool Failed();             // the armed allocation was reached since the last FailAt
const char* FailedStep();  // the step under way when it was
void SetStep(const char* step);
void DumpLive();
// Counted allocations of each step since the last FailAt, as "step n, step n, ...".
const char* StepCounts();

}  // namespace failing_new

}  // namespace mivo_test
