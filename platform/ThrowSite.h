#pragma once
// The stack of a C++ throw, as it was when the exception was thrown. By the time a handler runs
// the thrower's frames are unwound, so the exception report of an exception that leaves a
// guarded routine takes its call stack from here.

#include <cstdint>

// The frames of the exception the calling thread is handling now (innermost first: the function
// that threw, then its callers), or 0 when that exception was not seen being thrown (thrown from
// inside the C++ runtime, or rethrown from an exception_ptr). Only valid inside a catch handler.
int Platform_GetThrowSite(const uintptr_t** ppFrames);
