// Lock contracts the compiler checks: clang's thread-safety attributes (make lockcheck runs
// clang -Wthread-safety over the Windows sources). Every macro is empty for any other compiler.
#pragma once

#if defined(__clang__)
#define MIVO_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define MIVO_THREAD_ANNOTATION(x)
#endif

// On a lock class; kind names it in messages ("mutex").
#define MIVO_CAPABILITY(kind) MIVO_THREAD_ANNOTATION(capability(kind))
// On an RAII class that holds a lock for its own lifetime.
#define MIVO_SCOPED_CAPABILITY MIVO_THREAD_ANNOTATION(scoped_lockable)

// On data: read or written only while the lock is held (PT_: the data the pointer points at).
#define MIVO_GUARDED_BY(lock) MIVO_THREAD_ANNOTATION(guarded_by(lock))
#define MIVO_PT_GUARDED_BY(lock) MIVO_THREAD_ANNOTATION(pt_guarded_by(lock))

// On a lock member: its place in the lock order (checked with -Wthread-safety-beta only).
#define MIVO_ACQUIRED_BEFORE(...) MIVO_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define MIVO_ACQUIRED_AFTER(...) MIVO_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))

// On functions: the caller must hold (or share) the lock, or must not hold it.
#define MIVO_REQUIRES(...) MIVO_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define MIVO_REQUIRES_SHARED(...) MIVO_THREAD_ANNOTATION(requires_shared_capability(__VA_ARGS__))
#define MIVO_EXCLUDES(...) MIVO_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))

// On functions that take or drop a lock; with no argument, the object's own capability.
#define MIVO_ACQUIRE(...) MIVO_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define MIVO_ACQUIRE_SHARED(...) MIVO_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#define MIVO_RELEASE(...) MIVO_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define MIVO_RELEASE_SHARED(...) MIVO_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
#define MIVO_RELEASE_GENERIC(...) MIVO_THREAD_ANNOTATION(release_generic_capability(__VA_ARGS__))
// First argument: the return value that means the lock was taken.
#define MIVO_TRY_ACQUIRE(...) MIVO_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define MIVO_TRY_ACQUIRE_SHARED(...) MIVO_THREAD_ANNOTATION(try_acquire_shared_capability(__VA_ARGS__))

// On a function that fails unless the lock is held: afterwards the analysis takes it as held.
#define MIVO_ASSERT_CAPABILITY(lock) MIVO_THREAD_ANNOTATION(assert_capability(lock))
#define MIVO_ASSERT_SHARED_CAPABILITY(lock) MIVO_THREAD_ANNOTATION(assert_shared_capability(lock))

// On a getter that returns a lock, so callers that take it are seen taking that lock.
#define MIVO_RETURN_CAPABILITY(lock) MIVO_THREAD_ANNOTATION(lock_returned(lock))

// Turns the analysis off for one function; each use is listed, with its reason, in
// docs/BASECLASSES.md under "Suppressions".
#define MIVO_NO_THREAD_SAFETY_ANALYSIS MIVO_THREAD_ANNOTATION(no_thread_safety_analysis)
