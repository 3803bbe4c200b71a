#pragma once

/* The counting shim of the real-time host tests, preloaded with LD_PRELOAD: it stands in for the allocator,
   the system calls that write, read, poll or sleep, and the locking and waiting calls, and counts them on
   a thread that has said it is inside a plug-in's process call. Everything else passes straight through.

   The tests find these functions with dlsym, so that a run without the shim fails instead of passing on
   zero counts. Set TARVO_RT_PROBE_BACKTRACES=<n> to print the stacks of the first n counted calls, or
   break on tarvo_rt_probe_event in gdb. */

#ifdef __cplusplus
extern "C"
{
#endif

#define TARVO_RT_PROBE_MAX_MUTEXES 16

    struct tarvo_rt_counts
    {
        unsigned long allocations;       /* malloc, calloc, realloc, the memalign family, operator new */
        unsigned long frees;             /* free and operator delete of a non-null pointer */
        unsigned long writes;            /* write, writev, send, sendto, sendmsg */
        unsigned long reads;             /* read, readv, recv, recvfrom, recvmsg */
        unsigned long polls;             /* poll, ppoll, select, pselect, epoll_wait, epoll_pwait */
        unsigned long sleeps;            /* nanosleep, clock_nanosleep, usleep, sleep, sched_yield */
        unsigned long syscalls;          /* syscall(), futex or not */
        unsigned long futexes;           /* the syscall() calls among them that are futex operations */
        unsigned long condition_waits;   /* pthread_cond_wait, _timedwait, _clockwait */
        unsigned long semaphore_waits;   /* sem_wait, sem_timedwait, sem_clockwait */
        unsigned long mutex_locks;       /* pthread_mutex_lock, _timedlock, _clocklock and successful _trylock */
        unsigned long contended_locks;   /* mutex, rwlock or spin locks that another thread held at the time */
        unsigned long rwlock_locks;      /* pthread_rwlock_rdlock, _wrlock */
        unsigned long spin_locks;        /* pthread_spin_lock */
        unsigned long distinct_mutexes;  /* how many of mutexes[] are used */
        unsigned long untracked_mutexes; /* locks of further mutexes, once mutexes[] is full */
        const void* mutexes[TARVO_RT_PROBE_MAX_MUTEXES];
    };

    /* The calling thread is inside the plug-in's process call from now on. */
    void tarvo_rt_probe_enter (void);
    /* The calling thread has left the process call. */
    void tarvo_rt_probe_leave (void);
    /* Clears the calling thread's counts. */
    void tarvo_rt_probe_reset (void);
    /* The calling thread's counts since its last reset. */
    void tarvo_rt_probe_read (struct tarvo_rt_counts* counts);
    /* Called for every counted call with its name: a place for a debugger's breakpoint. */
    void tarvo_rt_probe_event (const char* what);

#ifdef __cplusplus
}
#endif
