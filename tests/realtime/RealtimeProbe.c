/* The counting shim of the real-time host tests (see RealtimeProbe.h). Preloaded, so its definitions come
   before glibc's and libstdc++'s for every library of the process, plug-ins included.

   It must itself stay out of what it counts: the allocator functions go to glibc's own entry points
   (__libc_malloc and friends, no dlsym on the way), the others to the next definition found once with
   dlsym(RTLD_NEXT), and the per-thread state is initial-exec TLS, which never allocates. */

#undef _FORTIFY_SOURCE
#define _GNU_SOURCE

#include "RealtimeProbe.h"

#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <malloc.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

// With initial-exec the offset of a variable from the thread pointer is fixed at load, so reading
// it is a plain memory access. The default model for a shared library may allocate a thread's
// block on first use, which would come back into the malloc below before the state it needs
// exists.
#define PROBE_TLS __thread __attribute__ ((tls_model ("initial-exec")))

// A counter rather than a flag, so nested enter and leave pairs work. It belongs to the calling
// thread: what other threads do meanwhile, such as the message thread of an open editor, is not
// counted.
static PROBE_TLS int depth; /* > 0 between enter and leave */
// Raised around dlsym and the printing of stacks, whose own allocations and writes come through
// the same wrappers and would otherwise be charged to the plug-in.
static PROBE_TLS int busy;  /* > 0 while the shim does work of its own */
// Each thread fills its own copy, so counting needs no lock and no atomics. The list of mutexes is
// an array inside the struct, which lets it grow without allocating.
static PROBE_TLS struct tarvo_rt_counts counts;

// Shared by all threads, unlike the counts, hence the atomic accesses in printStack. Zero, the
// value without the environment variable, prints nothing.
static int backtraceBudget; /* stacks still to print; set before main */

// The test every wrapper's bookkeeping depends on. It reads thread-local values and calls nothing,
// so it can be used inside malloc and at any moment of a thread's life.
static int counting (void) { return depth > 0 && busy == 0; }

//==============================================================================
// The next definitions of the functions that are not allocator functions, looked up once.

#define PROBED_CALLS(X)                                                                                                \
    X (write, NULL)                                                                                                    \
    X (writev, NULL)                                                                                                   \
    X (send, NULL)                                                                                                     \
    X (sendto, NULL)                                                                                                   \
    X (sendmsg, NULL)                                                                                                  \
    X (read, NULL)                                                                                                     \
    X (readv, NULL)                                                                                                    \
    X (recv, NULL)                                                                                                     \
    X (recvfrom, NULL)                                                                                                 \
    X (recvmsg, NULL)                                                                                                  \
    X (poll, NULL)                                                                                                     \
    X (ppoll, NULL)                                                                                                    \
    X (select, NULL)                                                                                                   \
    X (pselect, NULL)                                                                                                  \
    X (epoll_wait, NULL)                                                                                               \
    X (epoll_pwait, NULL)                                                                                              \
    X (nanosleep, NULL)                                                                                                \
    X (clock_nanosleep, NULL)                                                                                          \
    X (usleep, NULL)                                                                                                   \
    X (sleep, NULL)                                                                                                    \
    X (sched_yield, NULL)                                                                                              \
    X (syscall, NULL)                                                                                                  \
    X (pthread_cond_wait, "GLIBC_2.3.2")                                                                               \
    X (pthread_cond_timedwait, "GLIBC_2.3.2")                                                                          \
    X (pthread_cond_clockwait, NULL)                                                                                   \
    X (sem_wait, NULL)                                                                                                 \
    X (sem_timedwait, NULL)                                                                                            \
    X (sem_clockwait, NULL)                                                                                            \
    X (pthread_mutex_lock, NULL)                                                                                       \
    X (pthread_mutex_trylock, NULL)                                                                                    \
    X (pthread_mutex_timedlock, NULL)                                                                                  \
    X (pthread_mutex_clocklock, NULL)                                                                                  \
    X (pthread_rwlock_rdlock, NULL)                                                                                    \
    X (pthread_rwlock_tryrdlock, NULL)                                                                                 \
    X (pthread_rwlock_wrlock, NULL)                                                                                    \
    X (pthread_rwlock_trywrlock, NULL)                                                                                 \
    X (pthread_spin_lock, NULL)                                                                                        \
    X (pthread_spin_trylock, NULL)

// Gives each listed function a slot for its address and the symbol version to ask for. Slots start
// as null, which real() takes to mean not looked up yet. A new wrapper outside the allocator needs
// an entry in PROBED_CALLS before REAL can name it.
#define DECLARE_SLOT(name, version)                                                                                    \
    static void* slot_##name;                                                                                          \
    static const char* const version_##name = version;
PROBED_CALLS (DECLARE_SLOT)

static void writeText (const char* text);

// Finds the definition after this library in search order, which is the one the program would have
// used without the shim. The version matters for the condition waits: glibc keeps an older
// pthread_cond_wait under the same name that treats pthread_cond_t differently, and a lookup by
// name alone may return it.
static void* lookUp (const char* name, const char* version)
{
    ++busy;   // dlsym may allocate
    void* symbol = version != NULL ? dlvsym (RTLD_NEXT, name, version) : NULL;
    // Also the fallback when dlvsym finds nothing, as on architectures where glibc has no symbols
    // of that old version.
    if (symbol == NULL)
        symbol = dlsym (RTLD_NEXT, name);
    --busy;

    if (symbol == NULL)
        abort();   // nothing to forward to: the process cannot go on correctly
    return symbol;
}

// Resolved before main; a call from another library's constructor that runs earlier looks up here.
static void* real (void** slot, const char* name, const char* version)
{
    // Two threads may both find the slot empty and both look the name up. They get the same
    // address and store the same value, so no lock is needed; a lock here would itself go through
    // the wrappers.
    void* symbol = __atomic_load_n (slot, __ATOMIC_ACQUIRE);
    if (symbol == NULL)
    {
        symbol = lookUp (name, version);
        __atomic_store_n (slot, symbol, __ATOMIC_RELEASE);
    }
    return symbol;
}

// Casts the stored address to the type that the system header declares for the function, so
// arguments are checked as in a direct call. REAL (write) (fd, data, size) reaches the next write,
// while a plain write (fd, data, size) here would enter the shim's own wrapper and be counted.
#define REAL(name) ((__typeof__ (&name)) real (&slot_##name, #name, version_##name))

//==============================================================================
// Reporting

static void writeText (const char* text) { REAL (write) (2, text, strlen (text)); }

// Prints the call stack of a counted event to standard error while the budget lasts. The counts do
// not depend on it: once the budget is used up, events are still counted in full.
static void printStack (const char* what)
{
    // The load stops the counter from being lowered for ever once it is used up; the subtraction
    // decides who prints. With a budget of 1, two threads may both load 1, but one gets the old
    // value 1 and prints, while the other gets 0 and returns.
    if (__atomic_load_n (&backtraceBudget, __ATOMIC_RELAXED) <= 0 ||
        __atomic_fetch_sub (&backtraceBudget, 1, __ATOMIC_RELAXED) <= 0)
        return;

    // From here to the matching decrement this thread's wrappers forward without counting. Without
    // it, an allocation or write made while printing would be noted, and so start another
    // printStack inside this one.
    ++busy;
    writeText ("tarvo_rt_probe: ");
    writeText (what);
    writeText (" inside the process call\n");
    void* frames[64];
    const int numFrames = backtrace (frames, 64);
    // Writes straight to the descriptor. backtrace_symbols would return its strings in memory from
    // malloc.
    backtrace_symbols_fd (frames, numFrames, 2);
    --busy;
}

// Reached for each counted event, after its counter has gone up, and whatever the budget is. A
// debugger that breaks here stops on the offending thread, with the wrapper and its caller further
// up the stack.
__attribute__ ((noinline)) void tarvo_rt_probe_event (const char* what)
{
    printStack (what);
    __asm__ volatile("" ::: "memory");   // stays a call of its own for a breakpoint
}

// The common path of the wrappers. They call it before they forward, so a call that then fails or
// blocks has been counted already. The counter must be a field of the calling thread's counts,
// since it is raised without synchronisation.
static void note (unsigned long* counter, const char* what)
{
    if (! counting())
        return;
    ++*counter;
    tarvo_rt_probe_event (what);
}

// Called once the mutex is held, so a failed attempt leaves no trace here. It keeps two figures:
// how many times mutexes were locked, and how many different ones. Locking A, B, A gives
// mutex_locks 3 and distinct_mutexes 2.
static void noteMutex (const void* mutex)
{
    if (! counting())
        return;

    ++counts.mutex_locks;
    // Mutexes are told apart by address. A known one returns here without an event, so a lock
    // taken in every block prints at most one stack.
    for (unsigned long i = 0; i < counts.distinct_mutexes; ++i)
        if (counts.mutexes[i] == mutex)
            return;

    // The check keeps distinct_mutexes within the array. Once the list is full, a mutex that is
    // not in it cannot be recognised later, so untracked_mutexes counts locks rather than mutexes:
    // the same unlisted mutex locked three times adds 3.
    if (counts.distinct_mutexes < TARVO_RT_PROBE_MAX_MUTEXES)
        counts.mutexes[counts.distinct_mutexes++] = mutex;
    else
        ++counts.untracked_mutexes;
    tarvo_rt_probe_event ("a mutex not locked before");
}

// Runs when the library is loaded. Looking everything up now means that the first lock or write in
// a process call finds its slot filled and does not pay for dlsym on the audio thread.
__attribute__ ((constructor)) static void startProbe (void)
{
// Calls real() for its side effect of filling the slot; the address it returns is dropped.
#define RESOLVE(name, version) real (&slot_##name, #name, version);
    PROBED_CALLS (RESOLVE)

    const char* budget = getenv ("TARVO_RT_PROBE_BACKTRACES");
    // atoi gives 0 for text that is not a number, so such a value leaves printing off, as a
    // negative one does.
    if (budget != NULL && atoi (budget) > 0)
    {
        // backtrace() loads its unwinder on first use, which allocates: done here, not on an audio thread.
        void* frames[2];
        backtrace (frames, 2);
        // Set after the first backtrace, so printStack cannot reach the unwinder before it is
        // loaded.
        backtraceBudget = atoi (budget);
    }
}

//==============================================================================
// The probe's own interface

void tarvo_rt_probe_enter (void) { ++depth; }
// Must run on the thread that called enter, once for each enter. One leave too many takes depth to
// -1, and the next enter then brings it to 0, where nothing is counted.
void tarvo_rt_probe_leave (void) { --depth; }
// Clears the calling thread's counts and its list of mutexes, so a mutex seen before counts as new
// again. It leaves depth alone, and other threads keep their counts.
void tarvo_rt_probe_reset (void) { memset (&counts, 0, sizeof counts); }
// Copies the calling thread's counts. It has to be called on the thread that made the process
// calls; another thread would get its own figures, not theirs.
void tarvo_rt_probe_read (struct tarvo_rt_counts* out) { *out = counts; }

//==============================================================================
// The allocator: glibc's own entry points, which a replaced malloc is allowed to call.

extern void* __libc_malloc (size_t);
extern void* __libc_calloc (size_t, size_t);
extern void* __libc_realloc (void*, size_t);
extern void __libc_free (void*);
extern void* __libc_memalign (size_t, size_t);
extern void* __libc_valloc (size_t);
extern void* __libc_pvalloc (size_t);

// An allocation that the shim causes itself, for instance in dlsym, comes through here too. busy
// is raised then, so it is forwarded without being counted.
void* malloc (size_t size)
{
    note (&counts.allocations, "malloc");
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    note (&counts.allocations, "calloc");
    // The product of count and size is not checked here, because glibc's calloc refuses one that
    // overflows.
    return __libc_calloc (count, size);
}

// Counts as one allocation whatever it does: growing in place, moving the block or, with size 0,
// releasing it. A move adds nothing to frees, since glibc releases the old block internally.
void* realloc (void* pointer, size_t size)
{
    note (&counts.allocations, "realloc");
    return __libc_realloc (pointer, size);
}

void* reallocarray (void* pointer, size_t count, size_t size)
{
    note (&counts.allocations, "reallocarray");
    size_t bytes = 0;
    // Without this check 2^61 elements of 8 bytes would wrap to 0 bytes, and realloc would release
    // the block instead of failing. On overflow the old block stays valid and still belongs to the
    // caller.
    if (__builtin_mul_overflow (count, size, &bytes))
    {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_realloc (pointer, bytes);
}

void free (void* pointer)
{
    // Freeing null does nothing, and destructors do it often, so it is not an event.
    if (pointer != NULL)
        note (&counts.frees, "free");
    __libc_free (pointer);
}

void* memalign (size_t alignment, size_t size)
{
    note (&counts.allocations, "memalign");
    return __libc_memalign (alignment, size);
}

// Takes the same entry point as memalign. Blocks from all these functions come from glibc's one
// allocator, so free can hand any of them to __libc_free.
void* aligned_alloc (size_t alignment, size_t size)
{
    note (&counts.allocations, "aligned_alloc");
    return __libc_memalign (alignment, size);
}

void* valloc (size_t size)
{
    note (&counts.allocations, "valloc");
    return __libc_valloc (size);
}

void* pvalloc (size_t size)
{
    note (&counts.allocations, "pvalloc");
    return __libc_pvalloc (size);
}

int posix_memalign (void** result, size_t alignment, size_t size)
{
    note (&counts.allocations, "posix_memalign");
    // All three tests are needed. With 8-byte pointers, 4 fails the first; 24 passes it but 24 &
    // 23 is 16, so it is no power of two; 0 passes both and is caught by the last. The call has
    // been counted by then, even if it is refused.
    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0 || alignment == 0)
        return EINVAL;

    const int savedErrno = errno;   // posix_memalign reports through its result, never errno
    void* pointer = __libc_memalign (alignment, size);
    errno = savedErrno;
    // The caller's pointer is left as it was on failure; it is written only when there is a block
    // to give.
    if (pointer == NULL)
        return ENOMEM;
    *result = pointer;
    return 0;
}

//==============================================================================
// C++ operator new and delete (the Itanium ABI names). align_val_t is passed as a size_t.

typedef void (*NewHandler) (void);
// Weak, because the shim is also loaded into programs without libstdc++. There the addresses are
// null instead of the load failing, so each must be tested before it is called.
extern NewHandler _ZSt15get_new_handlerv (void) __attribute__ ((weak));
extern void _ZSt17__throw_bad_allocv (void) __attribute__ ((weak, noreturn));

// Does the work of the throwing forms of operator new. An alignment of 0 stands for the plain
// forms and selects malloc. It calls glibc's entry points and not the malloc above, so that one
// new is counted once.
static void* allocateOrThrow (size_t size, size_t alignment)
{
    for (;;)
    {
        // Operator new must return a usable, distinct pointer even for 0 bytes, so it asks for 1.
        void* pointer =
            alignment != 0 ? __libc_memalign (alignment, size == 0 ? 1 : size) : __libc_malloc (size == 0 ? 1 : size);
        if (pointer != NULL)
            return pointer;

        // The C++ rule for a failed new: call the handler, which may free memory, install another
        // handler, throw or end the program, then try again. It is fetched in each round because
        // it may have changed. With no handler, bad_alloc is thrown through these C frames, which
        // takes unwind tables for them.
        NewHandler handler = _ZSt15get_new_handlerv != NULL ? _ZSt15get_new_handlerv() : NULL;
        if (handler != NULL)
            handler();
        else if (_ZSt17__throw_bad_allocv != NULL)
            _ZSt17__throw_bad_allocv();
        else
            abort();
    }
}

// The nothrow forms answer null at once: a C frame cannot catch what a new-handler throws.
static void* allocateOrNull (size_t size, size_t alignment)
{
    // Zero bytes become 1 here as well, so null means failure and nothing else.
    return alignment != 0 ? __libc_memalign (alignment, size == 0 ? 1 : size) : __libc_malloc (size == 0 ? 1 : size);
}

// Shared by every form of operator delete. Size and alignment are not needed, because __libc_free
// takes blocks from malloc and memalign alike. It does not go through free above, which would
// count the same release twice.
static void deallocate (void* pointer)
{
    if (pointer != NULL)
        note (&counts.frees, "operator delete");
    __libc_free (pointer);
}

// The names are what the linker matches: nw and na are new and new[], dl and da are delete and
// delete[], and m is unsigned long, the size_t of 64-bit Linux. A misspelt name would leave that
// operator to libstdc++, whose allocation would then show up as a plain malloc.
void* _Znwm (size_t size);
void* _Znam (size_t size);
void* _ZnwmRKSt9nothrow_t (size_t size, const void* tag);
void* _ZnamRKSt9nothrow_t (size_t size, const void* tag);
void* _ZnwmSt11align_val_t (size_t size, size_t alignment);
void* _ZnamSt11align_val_t (size_t size, size_t alignment);
void* _ZnwmSt11align_val_tRKSt9nothrow_t (size_t size, size_t alignment, const void* tag);
void* _ZnamSt11align_val_tRKSt9nothrow_t (size_t size, size_t alignment, const void* tag);
void _ZdlPv (void* pointer);
void _ZdaPv (void* pointer);
void _ZdlPvm (void* pointer, size_t size);
void _ZdaPvm (void* pointer, size_t size);
void _ZdlPvRKSt9nothrow_t (void* pointer, const void* tag);
void _ZdaPvRKSt9nothrow_t (void* pointer, const void* tag);
void _ZdlPvSt11align_val_t (void* pointer, size_t alignment);
void _ZdaPvSt11align_val_t (void* pointer, size_t alignment);
void _ZdlPvmSt11align_val_t (void* pointer, size_t size, size_t alignment);
void _ZdaPvmSt11align_val_t (void* pointer, size_t size, size_t alignment);
void _ZdlPvSt11align_val_tRKSt9nothrow_t (void* pointer, size_t alignment, const void* tag);
void _ZdaPvSt11align_val_tRKSt9nothrow_t (void* pointer, size_t alignment, const void* tag);

void* _Znwm (size_t size)
{
    note (&counts.allocations, "operator new");
    return allocateOrThrow (size, 0);
}

void* _Znam (size_t size)
{
    note (&counts.allocations, "operator new[]");
    return allocateOrThrow (size, 0);
}

// The tag is the std::nothrow reference, passed as a pointer. It selects this overload and carries
// no data.
void* _ZnwmRKSt9nothrow_t (size_t size, const void* tag)
{
    (void) tag;
    note (&counts.allocations, "operator new (nothrow)");
    return allocateOrNull (size, 0);
}

void* _ZnamRKSt9nothrow_t (size_t size, const void* tag)
{
    (void) tag;
    note (&counts.allocations, "operator new[] (nothrow)");
    return allocateOrNull (size, 0);
}

// C++17 code calls this form for types aligned more strictly than plain new guarantees. The
// alignment is a power of two and so not 0, which makes allocateOrThrow take memalign.
void* _ZnwmSt11align_val_t (size_t size, size_t alignment)
{
    note (&counts.allocations, "operator new (aligned)");
    return allocateOrThrow (size, alignment);
}

void* _ZnamSt11align_val_t (size_t size, size_t alignment)
{
    note (&counts.allocations, "operator new[] (aligned)");
    return allocateOrThrow (size, alignment);
}

void* _ZnwmSt11align_val_tRKSt9nothrow_t (size_t size, size_t alignment, const void* tag)
{
    (void) tag;
    note (&counts.allocations, "operator new (aligned, nothrow)");
    return allocateOrNull (size, alignment);
}

void* _ZnamSt11align_val_tRKSt9nothrow_t (size_t size, size_t alignment, const void* tag)
{
    (void) tag;
    note (&counts.allocations, "operator new[] (aligned, nothrow)");
    return allocateOrNull (size, alignment);
}

void _ZdlPv (void* pointer) { deallocate (pointer); }
void _ZdaPv (void* pointer) { deallocate (pointer); }
// The sized forms are what compilers usually call when the type is complete. They have to be
// replaced together with the plain ones, so that memory from the operators above comes back to
// deallocate.
void _ZdlPvm (void* pointer, size_t size)
{
    (void) size;
    deallocate (pointer);
}
void _ZdaPvm (void* pointer, size_t size)
{
    (void) size;
    deallocate (pointer);
}
void _ZdlPvRKSt9nothrow_t (void* pointer, const void* tag)
{
    (void) tag;
    deallocate (pointer);
}
void _ZdaPvRKSt9nothrow_t (void* pointer, const void* tag)
{
    (void) tag;
    deallocate (pointer);
}
void _ZdlPvSt11align_val_t (void* pointer, size_t alignment)
{
    (void) alignment;
    deallocate (pointer);
}
void _ZdaPvSt11align_val_t (void* pointer, size_t alignment)
{
    (void) alignment;
    deallocate (pointer);
}
void _ZdlPvmSt11align_val_t (void* pointer, size_t size, size_t alignment)
{
    (void) size;
    (void) alignment;
    deallocate (pointer);
}
void _ZdaPvmSt11align_val_t (void* pointer, size_t size, size_t alignment)
{
    (void) size;
    (void) alignment;
    deallocate (pointer);
}
// The nothrow forms of delete run when a constructor throws inside a new (std::nothrow)
// expression, so they are rare but must accept the same blocks.
void _ZdlPvSt11align_val_tRKSt9nothrow_t (void* pointer, size_t alignment, const void* tag)
{
    (void) alignment;
    (void) tag;
    deallocate (pointer);
}
void _ZdaPvSt11align_val_tRKSt9nothrow_t (void* pointer, size_t alignment, const void* tag)
{
    (void) alignment;
    (void) tag;
    deallocate (pointer);
}

//==============================================================================
// System calls that write, read, poll or sleep

ssize_t write (int fd, const void* data, size_t size)
{
    // Counted whatever the descriptor is, since even a write to a pipe or an eventfd to wake
    // another thread enters the kernel. The shim's own messages use REAL (write) and do not pass
    // here.
    note (&counts.writes, "write");
    return REAL (write) (fd, data, size);
}

ssize_t writev (int fd, const struct iovec* vectors, int count)
{
    note (&counts.writes, "writev");
    return REAL (writev) (fd, vectors, count);
}

ssize_t send (int fd, const void* data, size_t size, int flags)
{
    note (&counts.writes, "send");
    return REAL (send) (fd, data, size, flags);
}

// With _GNU_SOURCE the address parameter is a union of the socket address pointer types in C. The
// definition must use the header's macro, or it would conflict with the declaration.
ssize_t sendto (int fd, const void* data, size_t size, int flags, __CONST_SOCKADDR_ARG to, socklen_t length)
{
    note (&counts.writes, "sendto");
    return REAL (sendto) (fd, data, size, flags, to, length);
}

ssize_t sendmsg (int fd, const struct msghdr* message, int flags)
{
    note (&counts.writes, "sendmsg");
    return REAL (sendmsg) (fd, message, flags);
}

// Reads have a counter apart from writes, though both fail the test, so that a report tells which
// way the data went.
ssize_t read (int fd, void* data, size_t size)
{
    note (&counts.reads, "read");
    return REAL (read) (fd, data, size);
}

ssize_t readv (int fd, const struct iovec* vectors, int count)
{
    note (&counts.reads, "readv");
    return REAL (readv) (fd, vectors, count);
}

ssize_t recv (int fd, void* data, size_t size, int flags)
{
    note (&counts.reads, "recv");
    return REAL (recv) (fd, data, size, flags);
}

// As in sendto, the address type has to be the header's macro.
ssize_t recvfrom (int fd, void* data, size_t size, int flags, __SOCKADDR_ARG from, socklen_t* length)
{
    note (&counts.reads, "recvfrom");
    return REAL (recvfrom) (fd, data, size, flags, from, length);
}

ssize_t recvmsg (int fd, struct msghdr* message, int flags)
{
    note (&counts.reads, "recvmsg");
    return REAL (recvmsg) (fd, message, flags);
}

// A timeout of 0 makes poll return at once, but it is still a system call, so it counts like a
// waiting one.
int poll (struct pollfd* fds, nfds_t count, int timeout)
{
    note (&counts.polls, "poll");
    return REAL (poll) (fds, count, timeout);
}

int ppoll (struct pollfd* fds, nfds_t count, const struct timespec* timeout, const sigset_t* mask)
{
    note (&counts.polls, "ppoll");
    return REAL (ppoll) (fds, count, timeout, mask);
}

// Also used as a sleep, with no descriptors and a timeout; such a call counts under polls, not
// sleeps.
int select (int count, fd_set* readable, fd_set* writable, fd_set* failed, struct timeval* timeout)
{
    note (&counts.polls, "select");
    return REAL (select) (count, readable, writable, failed, timeout);
}

int pselect (int count, fd_set* readable, fd_set* writable, fd_set* failed, const struct timespec* timeout,
             const sigset_t* mask)
{
    note (&counts.polls, "pselect");
    return REAL (pselect) (count, readable, writable, failed, timeout, mask);
}

// The epoll calls share the counter of poll and select. The name passed to note tells them apart
// in a printed stack.
int epoll_wait (int fd, struct epoll_event* events, int count, int timeout)
{
    note (&counts.polls, "epoll_wait");
    return REAL (epoll_wait) (fd, events, count, timeout);
}

int epoll_pwait (int fd, struct epoll_event* events, int count, int timeout, const sigset_t* mask)
{
    note (&counts.polls, "epoll_pwait");
    return REAL (epoll_pwait) (fd, events, count, timeout, mask);
}

// The requested time plays no part: even a zero sleep enters the kernel and is counted.
int nanosleep (const struct timespec* duration, struct timespec* remaining)
{
    note (&counts.sleeps, "nanosleep");
    return REAL (nanosleep) (duration, remaining);
}

int clock_nanosleep (clockid_t clock, int flags, const struct timespec* duration, struct timespec* remaining)
{
    note (&counts.sleeps, "clock_nanosleep");
    return REAL (clock_nanosleep) (clock, flags, duration, remaining);
}

int usleep (useconds_t microseconds)
{
    note (&counts.sleeps, "usleep");
    return REAL (usleep) (microseconds);
}

unsigned int sleep (unsigned int seconds)
{
    note (&counts.sleeps, "sleep");
    return REAL (sleep) (seconds);
}

// Counted with the sleeps because it offers the processor to other threads, and the audio thread
// cannot know when it will get it back.
int sched_yield (void)
{
    note (&counts.sleeps, "sched_yield");
    return REAL (sched_yield)();
}

// The arguments a system call may take, all passed on (x86-64 passes them in registers).
long syscall (long number, ...)
{
    va_list list;
    va_start (list, number);
    // Linux system calls take at most six arguments. The wrapper cannot know how many the caller
    // gave, so it reads six; the surplus values are arbitrary, and the kernel ignores them for
    // calls that take fewer.
    long arguments[6];
    for (int i = 0; i < 6; ++i)
        arguments[i] = va_arg (list, long);
    va_end (list);

    note (&counts.syscalls, "syscall");
    // A futex call raises both syscalls and futexes, so futexes is a part of syscalls and not an
    // addition to it. It also makes two events, which may use two stacks of the budget.
    if (number == SYS_futex)
        note (&counts.futexes, "futex");
    return REAL (syscall) (number, arguments[0], arguments[1], arguments[2], arguments[3], arguments[4], arguments[5]);
}

//==============================================================================
// Waiting

int pthread_cond_wait (pthread_cond_t* condition, pthread_mutex_t* mutex)
{
    // Counted even if the condition is signalled at once. The wait gives up the mutex and takes it
    // again inside glibc, not through pthread_mutex_lock, so the second locking does not appear
    // among the mutex counts.
    note (&counts.condition_waits, "pthread_cond_wait");
    return REAL (pthread_cond_wait) (condition, mutex);
}

int pthread_cond_timedwait (pthread_cond_t* condition, pthread_mutex_t* mutex, const struct timespec* deadline)
{
    note (&counts.condition_waits, "pthread_cond_timedwait");
    return REAL (pthread_cond_timedwait) (condition, mutex, deadline);
}

// The form with a choice of clock, which libstdc++ uses for waits on the steady clock where glibc
// has it. Without this wrapper such waits would escape the count.
int pthread_cond_clockwait (pthread_cond_t* condition, pthread_mutex_t* mutex, clockid_t clock,
                            const struct timespec* deadline)
{
    note (&counts.condition_waits, "pthread_cond_clockwait");
    return REAL (pthread_cond_clockwait) (condition, mutex, clock, deadline);
}

// Counted even when the semaphore is free and the call returns immediately: whether it waits
// depends on timing, while that it may wait does not.
int sem_wait (sem_t* semaphore)
{
    note (&counts.semaphore_waits, "sem_wait");
    return REAL (sem_wait) (semaphore);
}

int sem_timedwait (sem_t* semaphore, const struct timespec* deadline)
{
    note (&counts.semaphore_waits, "sem_timedwait");
    return REAL (sem_timedwait) (semaphore, deadline);
}

int sem_clockwait (sem_t* semaphore, clockid_t clock, const struct timespec* deadline)
{
    note (&counts.semaphore_waits, "sem_clockwait");
    return REAL (sem_clockwait) (semaphore, clock, deadline);
}

//==============================================================================
// Locks: counted inside a process call, each tried first so that a lock another thread holds shows.

int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    // Outside a process call the lock is forwarded untouched, so other threads do not get the
    // extra attempt below.
    if (! counting())
        return REAL (pthread_mutex_lock) (mutex);

    // The attempt shows what a plain lock would hide. EBUSY means that this call would wait; a
    // recursive mutex that this thread already holds gives 0, so taking it again is a lock but not
    // contention.
    int result = REAL (pthread_mutex_trylock) (mutex);
    if (result == EBUSY)
    {
        // Noted before the wait starts, so the event appears even if the lock is long in coming. A
        // contended lock that succeeds raises both contended_locks and, through noteMutex,
        // mutex_locks.
        note (&counts.contended_locks, "a contended pthread_mutex_lock");
        result = REAL (pthread_mutex_lock) (mutex);
    }
    if (result == 0)
        noteMutex (mutex);
    return result;
}

int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    const int result = REAL (pthread_mutex_trylock) (mutex);
    // A failed attempt is not counted as contention, because the caller does not wait. A
    // successful one is listed like any other lock, since another thread may now have to wait for
    // it.
    if (result == 0)
        noteMutex (mutex);
    return result;
}

int pthread_mutex_timedlock (pthread_mutex_t* mutex, const struct timespec* deadline)
{
    if (! counting())
        return REAL (pthread_mutex_timedlock) (mutex, deadline);

    // If the mutex is free, the deadline is not looked at, as POSIX allows. It is a point in time
    // and not a duration, so trying first does not lengthen the wait.
    int result = REAL (pthread_mutex_trylock) (mutex);
    if (result == EBUSY)
    {
        note (&counts.contended_locks, "a contended pthread_mutex_timedlock");
        result = REAL (pthread_mutex_timedlock) (mutex, deadline);
    }
    // A wait that runs out returns ETIMEDOUT: it stays in contended_locks but adds no mutex, as
    // none was locked.
    if (result == 0)
        noteMutex (mutex);
    return result;
}

// The same steps as pthread_mutex_timedlock; the clock matters just for the second attempt, which
// may wait.
int pthread_mutex_clocklock (pthread_mutex_t* mutex, clockid_t clock, const struct timespec* deadline)
{
    if (! counting())
        return REAL (pthread_mutex_clocklock) (mutex, clock, deadline);

    int result = REAL (pthread_mutex_trylock) (mutex);
    if (result == EBUSY)
    {
        note (&counts.contended_locks, "a contended pthread_mutex_clocklock");
        result = REAL (pthread_mutex_clocklock) (mutex, clock, deadline);
    }
    if (result == 0)
        noteMutex (mutex);
    return result;
}

int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
{
    if (! counting())
        return REAL (pthread_rwlock_rdlock) (lock);

    // Unlike a mutex, a read-write lock counts from the request on, contended or not, and its
    // address is not kept in the list of mutexes. A contended one adds 1 here and 1 to
    // contended_locks.
    note (&counts.rwlock_locks, "pthread_rwlock_rdlock");
    if (REAL (pthread_rwlock_tryrdlock) (lock) == 0)
        return 0;
    note (&counts.contended_locks, "a contended pthread_rwlock_rdlock");
    // The outcome of the failed attempt is dropped; the caller gets what the blocking call
    // returns.
    return REAL (pthread_rwlock_rdlock) (lock);
}

int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
{
    if (! counting())
        return REAL (pthread_rwlock_wrlock) (lock);

    note (&counts.rwlock_locks, "pthread_rwlock_wrlock");
    // Readers as well as a writer make this attempt fail, so a writer can be contended where
    // another reader would not be.
    if (REAL (pthread_rwlock_trywrlock) (lock) == 0)
        return 0;
    note (&counts.contended_locks, "a contended pthread_rwlock_wrlock");
    return REAL (pthread_rwlock_wrlock) (lock);
}

int pthread_spin_lock (pthread_spinlock_t* lock)
{
    if (! counting())
        return REAL (pthread_spin_lock) (lock);

    // A waiting spin lock does not enter the kernel but burns the audio thread's time until the
    // holder lets go, so each request is counted, even for a free lock.
    note (&counts.spin_locks, "pthread_spin_lock");
    if (REAL (pthread_spin_trylock) (lock) == 0)
        return 0;
    note (&counts.contended_locks, "a contended pthread_spin_lock");
    return REAL (pthread_spin_lock) (lock);
}
